// The map run without any widget: each step and each way a run can end, with
// its outcome and exit status, as the unattended run and the window use it.
#include "MapRun.h"
#include "FileRoutines.h"
#include "LoopbackPort.h"
#include "ProfileFile.h"
#include "ProfileOptions.h"
#include "PyftpdlibServer.h"
#include "ScriptedHttpServer.h"
#include "ScriptedPrompts.h"
#include "ServerStore.h"
#include "TempConfigHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class RecordingReporter : public TRunReporter {
  public:
    void lookingIn(const std::string&) override {}
    void fileFound(const std::string&) override {
        if (onFile)
            onFile();
    }
    void fileCount(int) override {}
    void logLine(const std::string&) override {}
    void letEventsRun() override {
        QCoreApplication::processEvents();
        if (onEvents)
            onEvents();
    }
    void stepStarted(TRunStep step) override {
        steps.push_back(step);
        if (onStep)
            onStep(step);
    }
    void note(const std::string& line) override { notes.push_back(line); }

    std::vector<TRunStep> steps;
    std::vector<std::string> notes;
    std::function<void(TRunStep)> onStep;
    std::function<void()> onFile;
    std::function<void()> onEvents;
};

class MapRunTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(home.valid());
        root = home.path();
        site = root + "site/";
        fs::copy(TESSALY_TEST_DATA "/localsite", site, fs::copy_options::recursive);
        profile.setSpiderType(mstLocal);
        profile.setFileTypes(kDefaultFileTypes);
        profile.setIndexPage(site + "index.html");
        profile.setWebsite("http://www.example.com/");
        profile.setOutputFileName(site + "sitemap.html");
        profile.setAddImages(false);
        profileFile = root + "site.qvt";
    }

    TServerStore Store() const { return TServerStore(TUserStore(root + "config/user-store.reg")); }
    void SaveSite(const std::string& name, quint16 port, const std::string& password) {
        TServerData s;
        s.ItemName = name;
        s.HostName = "127.0.0.1";
        s.Port = port;
        s.Username = PyftpdlibServer::kUser;
        s.Password = password;
        s.SavePassword = true;
        s.PassiveMode = true;
        s.Timeout = 10;
        std::vector<TServerData> list = {s};
        std::string error;
        ASSERT_TRUE(Store().SaveProfiles(list, error)) << error;
    }
    // Writes the profile file and runs every step of it, nobody being there.
    TRunOutcome RunAll(const std::string& file = {}) {
        profile.setFileName(profileFile);
        WriteFileText(ProfileToBytes(profile), profileFile);
        TMapProfile open;
        TSiteTree tree;
        TMapRun run(open, tree, reporter);
        run.SetUnattended(true);
        run.SetStore(Store());
        if (cancelAt)
            reporter.onStep = [&](TRunStep step) {
                if (step == *cancelAt)
                    run.Cancel();
            };
        TRunOutcome outcome = run.RunAll(file.empty() ? profileFile : file);
        reporter.onStep = nullptr;
        return outcome;
    }

    TempConfigHome home;
    ScriptedPrompts prompts;
    RecordingReporter reporter;
    std::string root, site, profileFile;
    TMapProfile profile;
    std::optional<TRunStep> cancelAt;
};

TEST_F(MapRunTest, ALocalRunTakesEveryStepAndWritesTheMaps) {
    TRunOutcome outcome = RunAll();
    EXPECT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Step, TRunStep::Finished);
    EXPECT_EQ(outcome.ExitStatus(), 0);
    EXPECT_GT(outcome.Found, 3);
    EXPECT_EQ(reporter.steps,
              (std::vector<TRunStep>{TRunStep::Open, TRunStep::Check, TRunStep::Search,
                                     TRunStep::Write, TRunStep::Upload, TRunStep::Finished}));
    EXPECT_NE(std::find(outcome.Written.begin(), outcome.Written.end(), site + "sitemap.html"),
              outcome.Written.end());
    EXPECT_NE(std::find(outcome.Written.begin(), outcome.Written.end(), site + "sitemap.xml"),
              outcome.Written.end());
    // The profile names no site: nothing is sent and nothing is said of it.
    EXPECT_TRUE(outcome.Sent.empty());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(fs::exists(site + "sitemap.xml"));
}

TEST_F(MapRunTest, EachFailureEndsTheRunAtItsStepWithItsReason) {
    const quint16 closed = UnusedLoopbackPort();
    struct Case {
        const char* what;
        std::function<void(MapRunTest&)> change;
        TRunStep step;
        std::string message; // a part of the outcome's message
        bool mapsWritten;
    };
    const Case cases[] = {
        {"the profile file is missing",
         [](MapRunTest& t) { t.profileFile = t.root + "missing.qvt"; }, TRunStep::Open,
         "Cannot open file", false},
        {"the map goes to the editor", [](MapRunTest& t) { t.profile.setOutputType(moutEditor); },
         TRunStep::Open, "shows its site map in the editor", false},
        {"the index page's folder is gone",
         [](MapRunTest& t) { t.profile.setIndexPage(t.root + "gone/index.html"); }, TRunStep::Check,
         "The Index Page folder cannot be found", false},
        {"the website address is no address",
         [](MapRunTest& t) {
             t.profile.setSpiderType(mstWebsite);
             t.profile.setWebsite("ftp://x");
         },
         TRunStep::Check, "must begin with \"http://\" or \"https://\"", false},
        {"the start page cannot be fetched",
         [closed](MapRunTest& t) {
             t.profile.setSpiderType(mstWebsite);
             t.profile.setWebsite("http://127.0.0.1:" + std::to_string(closed) + "/");
         },
         TRunStep::Search, "The site maps were not written.", false},
        {"the output folder does not exist",
         [](MapRunTest& t) { t.profile.setOutputFileName(t.root + "nowhere/sitemap.html"); },
         TRunStep::Write, "nowhere/sitemap", false},
        {"the site is not in the store", [](MapRunTest& t) { t.profile.setServerName("Nowhere"); },
         TRunStep::Upload, "the site \"Nowhere\" does not exist or has no host name", true},
        {"the server refuses the connection",
         [closed](MapRunTest& t) {
             t.SaveSite("Down", closed, "secret");
             t.profile.setServerName("Down");
         },
         TRunStep::Upload, "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMapProfile saved = profile;
        std::string savedFile = profileFile;
        c.change(*this);
        // The profile file is written where the case says; a missing one is not.
        std::string run = profileFile;
        profileFile = savedFile;
        TRunOutcome outcome = RunAll(run);
        profile = saved;
        fs::remove(site + "sitemap.html");
        bool written = fs::exists(site + "sitemap.xml");
        fs::remove(site + "sitemap.xml");
        EXPECT_FALSE(outcome.Success);
        EXPECT_FALSE(outcome.Cancelled);
        EXPECT_EQ(outcome.Step, c.step) << RunStepName(outcome.Step);
        EXPECT_EQ(outcome.ExitStatus(), 1);
        EXPECT_NE(outcome.Message.find(c.message), std::string::npos) << outcome.Message;
        EXPECT_EQ(written, c.mapsWritten);
    }
}

TEST_F(MapRunTest, CancelAtEachStepEndsTheRunThereAsCancelled) {
    for (TRunStep step :
         {TRunStep::Open, TRunStep::Check, TRunStep::Search, TRunStep::Write, TRunStep::Upload}) {
        SCOPED_TRACE(RunStepName(step));
        cancelAt = step;
        TRunOutcome outcome = RunAll();
        EXPECT_FALSE(outcome.Success);
        EXPECT_TRUE(outcome.Cancelled);
        EXPECT_EQ(outcome.Step, step) << RunStepName(outcome.Step);
        EXPECT_EQ(outcome.ExitStatus(), 1);
        // Only a run cancelled once its maps were written leaves them.
        EXPECT_EQ(fs::exists(site + "sitemap.xml"), step == TRunStep::Upload);
        fs::remove(site + "sitemap.html");
        fs::remove(site + "sitemap.xml");
    }
}

// The command line's outputs: the sitemap where it is named, with or
// without the page; a choice that would make one file of both is refused
// before anything is written.
TEST_F(MapRunTest, ChosenOutputFilesAreWhatIsWrittenAndSent) {
    struct Case {
        const char* what;
        bool page;
        std::string sitemap; // relative to root; empty: beside the page
        std::string pageFile;
        std::vector<std::string> written; // relative to root
        std::string error;                // a part of the write's message
    };
    const Case cases[] = {
        {"only the sitemap, elsewhere",
         false,
         "maps/s.xml",
         "site/sitemap.html",
         {"maps/s.xml"},
         ""},
        {"the page, and the sitemap elsewhere",
         true,
         "maps/s.xml",
         "site/sitemap.html",
         {"site/sitemap.html", "maps/s.xml"},
         ""},
        {"the page and the sitemap beside it",
         true,
         "",
         "site/sitemap.html",
         {"site/sitemap.html", "site/sitemap.xml"},
         ""},
        {"a page named like its sitemap", true, "", "site/map.xml", {}, "would both be"},
        {"a sitemap not named .xml",
         false,
         "maps/s.txt",
         "site/sitemap.html",
         {},
         "must end in \".xml\""},
    };
    fs::create_directories(root + "maps");
    fs::remove(site + "sitemap.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMapProfile p = profile;
        p.setOutputFileName(root + c.pageFile);
        TSiteTree tree;
        TMapRun run(p, tree, reporter);
        run.SetUnattended(true);
        run.SetOutputFiles(c.page, c.sitemap.empty() ? "" : root + c.sitemap);
        TRunOutcome outcome = run.RunFrom(TRunStep::Check);
        std::vector<std::string> written;
        for (const std::string& file : c.written)
            written.push_back(root + file);
        EXPECT_EQ(outcome.Written, written);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.Success) << outcome.Message;
            for (const std::string& file : written)
                EXPECT_TRUE(fs::exists(file)) << file;
            EXPECT_EQ(fs::exists(root + c.pageFile), c.page);
        } else {
            EXPECT_EQ(outcome.Step, TRunStep::Write);
            EXPECT_NE(outcome.Message.find(c.error), std::string::npos) << outcome.Message;
            EXPECT_FALSE(fs::exists(root + c.pageFile));
        }
        for (const char* file : {"site/sitemap.html", "site/sitemap.xml", "maps/s.xml"})
            fs::remove(root + file);
    }
}

TEST_F(MapRunTest, CancelDuringTheScanStopsItAndWritesNothing) {
    for (int i = 0; i < 300; ++i)
        WriteFileText("<title>p</title>", site + "extra" + std::to_string(i) + ".html");
    TMapProfile open;
    TSiteTree tree;
    TMapRun run(open, tree, reporter);
    run.SetUnattended(true);
    int seen = 0;
    reporter.onFile = [&] {
        if (++seen == 10)
            run.Cancel();
    };
    profile.setFileName(profileFile);
    WriteFileText(ProfileToBytes(profile), profileFile);
    TRunOutcome outcome = run.RunAll(profileFile);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Step, TRunStep::Search);
    EXPECT_LT(outcome.Found, 100);
    EXPECT_FALSE(fs::exists(site + "sitemap.xml"));
}

// A Cancel that comes while the map is being built (a signal seen when the
// write lets events run) ends the write before it puts anything in place:
// the maps of the run before stay as they were.
TEST_F(MapRunTest, CancelDuringTheWriteLeavesTheEarlierMaps) {
    const std::string earlier = "<?xml version=\"1.0\"?><urlset></urlset>\n";
    WriteFileText(earlier, site + "sitemap.xml");
    fs::remove(site + "sitemap.html");
    TMapProfile open;
    TSiteTree tree;
    TMapRun run(open, tree, reporter);
    run.SetUnattended(true);
    bool writing = false;
    reporter.onStep = [&](TRunStep step) { writing = step == TRunStep::Write; };
    reporter.onEvents = [&] {
        if (writing)
            run.Cancel();
    };
    profile.setFileName(profileFile);
    WriteFileText(ProfileToBytes(profile), profileFile);
    TRunOutcome outcome = run.RunAll(profileFile);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Step, TRunStep::Write);
    EXPECT_TRUE(outcome.Written.empty());
    EXPECT_EQ(ReadFileText(site + "sitemap.xml"), earlier);
    EXPECT_FALSE(fs::exists(site + "sitemap.html"));
    std::vector<std::string> temporary;
    for (const auto& entry : fs::directory_iterator(site))
        if (entry.path().filename().string().find("sitemap") != std::string::npos &&
            entry.path().filename() != "sitemap.xml")
            temporary.push_back(entry.path().filename().string());
    EXPECT_TRUE(temporary.empty()) << temporary.front();
}

TEST_F(MapRunTest, AWebsiteRunCrawlsAndWritesWhatItFound) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    auto page = [](const QByteArray& body) {
        return ScriptedHttpServer::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                         "Content-Length: " +
                                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    server.Script("/", {page("<title>Home</title><a href=\"/a.html\">A</a>")});
    server.Script("/a.html", {page("<title>A</title>")});
    server.Script("/robots.txt", {ScriptedHttpServer::Plain(
                                     "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")});
    profile.setSpiderType(mstWebsite);
    profile.setWebsite(server.Url("/"));
    TRunOutcome outcome = RunAll();
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Found, 2);
    std::string xml = ReadFileText(site + "sitemap.xml");
    EXPECT_NE(xml.find(server.Url("/a.html")), std::string::npos) << xml;
}

class PyftpdlibMapRun : public WithFtpServer<MapRunTest> {};

TEST_F(PyftpdlibMapRun, UploadSendsWhatWasWrittenAndCancelEndsIt) {
    ASSERT_TRUE(s_ok) << s_why;
    SaveSite("Local FTP", s_server->Port(), PyftpdlibServer::kPass);
    profile.setServerName("Local FTP");
    profile.setServerDir("/maps");
    TRunOutcome outcome = RunAll();
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Sent, outcome.Written);
    EXPECT_GT(outcome.BytesSent, 0);
    QFile sent(s_server->Home() + "/maps/sitemap.xml");
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll().toStdString(), ReadFileText(site + "sitemap.xml"));

    // Cancelled once the upload has begun talking to the server.
    TMapProfile open;
    TSiteTree tree;
    TMapRun run(open, tree, reporter);
    run.SetUnattended(true);
    run.SetStore(Store());
    reporter.onStep = [&](TRunStep step) {
        if (step == TRunStep::Upload)
            QTimer::singleShot(0, [&] { run.Cancel(); });
    };
    outcome = run.RunAll(profileFile);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Step, TRunStep::Upload);
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_TRUE(outcome.Sent.empty());
}

} // namespace
} // namespace tessaly
