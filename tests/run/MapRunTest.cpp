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
#include <stdexcept>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Stands in for the window's reporter. It keeps each step started and each note, and lets a test
// act at three points: when a file is found, when the run lets events run, and when a step starts.
class RecordingReporter : public TRunReporter {
  public:
    void LookingIn(const std::string&) override {}
    void FileFound(const std::string&) override {
        if (OnFile)
            OnFile();
    }
    void FileCount(int) override {}
    void LogLine(const std::string&) override {}
    // Pending Qt events are handled before OnEvents is called. A cancel that a test makes here
    // therefore happens inside the run's own event pump, as it would when a signal arrives during
    // the write.
    void LetEventsRun() override {
        QCoreApplication::processEvents();
        if (OnEvents)
            OnEvents();
    }
    void StepStarted(TRunStep step) override {
        // The step is pushed before OnStep runs. A run cancelled at a step still has that step as
        // the last entry in Steps.
        Steps.push_back(step);
        if (OnStep)
            OnStep(step);
    }
    void Note(const std::string& line) override { Notes.push_back(line); }

    std::vector<TRunStep> Steps;
    std::vector<std::string> Notes;
    std::function<void(TRunStep)> OnStep;
    std::function<void()> OnFile;
    std::function<void()> OnEvents;
};

class MapRunTest : public ::testing::Test {
  public:
    // Each test gets a fresh temporary home with a copy of the local test site under site/. The
    // profile walks that folder from its index.html and writes sitemap.html beside it. Image
    // adding is off. The ASSERT stops the test before any copying if the home could not be made.
    void SetUp() override {
        ASSERT_TRUE(Home.Valid());
        Root = Home.Path();
        Site = Root + "site/";
        fs::copy(TESSALY_TEST_DATA "/localsite", Site, fs::copy_options::recursive);
        Profile.SetSpiderType(mstLocal);
        Profile.SetFileTypes(kDefaultFileTypes);
        Profile.SetIndexPage(Site + "index.html");
        Profile.SetWebsite("http://www.example.com/");
        Profile.SetOutputFileName(Site + "sitemap.html");
        Profile.SetAddImages(false);
        ProfileFile = Root + "site.qvt";
    }

    // A new store is built on each call from the same user-store file under config/. A site saved
    // by SaveSite is seen by every run that takes Store() afterwards.
    TServerStore Store() const { return TServerStore(TUserStore(Root + "config/user-store.reg")); }
    // Saves a list holding only this site, on loopback with the test FTP user. The password is
    // saved, passive mode is on and the timeout is 10. A failed save stops the test with the
    // store's error.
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
        // The file name is set before the profile is turned into bytes, so the written profile
        // names its own path.
        Profile.SetFileName(ProfileFile);
        WriteFileText(ProfileToBytes(Profile), ProfileFile);
        // The run gets an empty profile plus a path to load. What it uses is what was written to
        // disk, not the fixture's Profile object.
        TMapProfile open;
        TSiteTree tree;
        TMapRun run(open, tree, Reporter);
        run.SetUnattended(true);
        run.SetStore(Store());
        // When CancelAt is set, the run is cancelled as soon as that step starts. Because
        // StepStarted records before calling OnStep, the cancelled step is still in Steps.
        if (CancelAt)
            Reporter.OnStep = [&](TRunStep step) {
                if (step == *CancelAt)
                    run.Cancel();
            };
        TRunOutcome outcome = run.RunAll(file.empty() ? ProfileFile : file);
        // The hook captures the local run by reference. It is cleared before returning so no later
        // step callback can reach a destroyed run.
        Reporter.OnStep = nullptr;
        return outcome;
    }

    TempConfigHome Home;
    ScriptedPrompts Prompts;
    RecordingReporter Reporter;
    std::string Root, Site, ProfileFile;
    TMapProfile Profile;
    std::optional<TRunStep> CancelAt;
};

TEST_F(MapRunTest, ALocalRunTakesEveryStepAndWritesTheMaps) {
    // The profile has no server name, yet the Upload step is still started. It has nothing to
    // send.
    TRunOutcome outcome = RunAll();
    EXPECT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Step, TRunStep::Finished);
    EXPECT_EQ(outcome.ExitStatus(), 0);
    // More than three files are expected. This count depends on what the localsite test data
    // holds.
    EXPECT_GT(outcome.Found, 3);
    EXPECT_EQ(Reporter.Steps,
              (std::vector<TRunStep>{TRunStep::Open, TRunStep::Check, TRunStep::Search,
                                     TRunStep::Write, TRunStep::Upload, TRunStep::Finished}));
    EXPECT_NE(std::find(outcome.Written.begin(), outcome.Written.end(), Site + "sitemap.html"),
              outcome.Written.end());
    EXPECT_NE(std::find(outcome.Written.begin(), outcome.Written.end(), Site + "sitemap.xml"),
              outcome.Written.end());
    // The profile names no site: nothing is sent and nothing is said of it.
    EXPECT_TRUE(outcome.Sent.empty());
    EXPECT_TRUE(Prompts.Messages.empty());
    EXPECT_TRUE(fs::exists(Site + "sitemap.xml"));
}

TEST_F(MapRunTest, EachFailureEndsTheRunAtItsStepWithItsReason) {
    // A loopback port with no listener, so both the HTTP fetch and the FTP connection to it are
    // refused.
    const quint16 closed = UnusedLoopbackPort();
    struct Case {
        const char* What;
        std::function<void(MapRunTest&)> Change;
        TRunStep Step;
        std::string Message; // a part of the outcome's message
        // Only failures at Upload leave the maps, because Write has already finished by then.
        // Every earlier failure must leave no sitemap.xml.
        bool MapsWritten;
    };
    const Case cases[] = {
        {"the profile file is missing",
         [](MapRunTest& t) { t.ProfileFile = t.Root + "missing.qvt"; }, TRunStep::Open,
         "Cannot open file", false},
        {"the map goes to the editor", [](MapRunTest& t) { t.Profile.SetOutputType(moutEditor); },
         TRunStep::Open, "shows its site map in the editor", false},
        {"the index page's folder is gone",
         [](MapRunTest& t) { t.Profile.SetIndexPage(t.Root + "gone/index.html"); }, TRunStep::Check,
         "The Index Page folder cannot be found", false},
        {"the website address is no address",
         [](MapRunTest& t) {
             t.Profile.SetSpiderType(mstWebsite);
             t.Profile.SetWebsite("ftp://x");
         },
         TRunStep::Check, "must begin with \"http://\" or \"https://\"", false},
        {"the start page cannot be fetched",
         [closed](MapRunTest& t) {
             t.Profile.SetSpiderType(mstWebsite);
             t.Profile.SetWebsite("http://127.0.0.1:" + std::to_string(closed) + "/");
         },
         TRunStep::Search, "The site maps were not written.", false},
        {"the walk of the folder fails part-way",
         [](MapRunTest& t) {
             t.Reporter.OnFile = [] { throw std::runtime_error("No memory left for the walk"); };
         },
         TRunStep::Search, "No memory left for the walk", false},
        {"the output folder does not exist",
         [](MapRunTest& t) { t.Profile.SetOutputFileName(t.Root + "nowhere/sitemap.html"); },
         TRunStep::Write, "nowhere/sitemap", false},
        {"the site is not in the store", [](MapRunTest& t) { t.Profile.SetServerName("Nowhere"); },
         TRunStep::Upload, "the site \"Nowhere\" does not exist or has no host name", true},
        {"the server refuses the connection",
         [closed](MapRunTest& t) {
             t.SaveSite("Down", closed, "secret");
             t.Profile.SetServerName("Down");
         },
         TRunStep::Upload, "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TMapProfile saved = Profile;
        std::string savedFile = ProfileFile;
        // Each case edits the fixture, is run, and is then undone. The cases run in turn on the
        // same fixture and folder.
        c.Change(*this);
        // The profile file is written where the case says; a missing one is not.
        std::string run = ProfileFile;
        // ProfileFile is put back before RunAll, so the profile is always written to the usual
        // path. Only the run is handed the case's path; for the missing-file case that is a path
        // never written.
        ProfileFile = savedFile;
        TRunOutcome outcome = RunAll(run);
        // The profile and the throwing OnFile hook are restored, so the next case starts from the
        // fixture's state.
        Profile = saved;
        Reporter.OnFile = nullptr;
        fs::remove(Site + "sitemap.html");
        // The sitemap's presence is read before it is removed. That way it shows what this case's
        // run left, not what an earlier case did.
        bool written = fs::exists(Site + "sitemap.xml");
        fs::remove(Site + "sitemap.xml");
        EXPECT_FALSE(outcome.Success);
        EXPECT_FALSE(outcome.Cancelled);
        EXPECT_EQ(outcome.Step, c.Step) << RunStepName(outcome.Step);
        // Every failure, whatever its step, gives exit status 1.
        EXPECT_EQ(outcome.ExitStatus(), 1);
        EXPECT_NE(outcome.Message.find(c.Message), std::string::npos) << outcome.Message;
        EXPECT_EQ(written, c.MapsWritten);
    }
}

TEST_F(MapRunTest, CancelAtEachStepEndsTheRunThereAsCancelled) {
    for (TRunStep step :
         {TRunStep::Open, TRunStep::Check, TRunStep::Search, TRunStep::Write, TRunStep::Upload}) {
        SCOPED_TRACE(RunStepName(step));
        // CancelAt is reassigned on each pass. Each run is cancelled only at its own step.
        CancelAt = step;
        TRunOutcome outcome = RunAll();
        EXPECT_FALSE(outcome.Success);
        EXPECT_TRUE(outcome.Cancelled);
        EXPECT_EQ(outcome.Step, step) << RunStepName(outcome.Step);
        EXPECT_EQ(outcome.ExitStatus(), 1);
        // Only a run cancelled once its maps were written leaves them.
        EXPECT_EQ(fs::exists(Site + "sitemap.xml"), step == TRunStep::Upload);
        fs::remove(Site + "sitemap.html");
        fs::remove(Site + "sitemap.xml");
    }
}

// The command line's outputs: the sitemap where it is named, with or
// without the page; a choice that would make one file of both is refused
// before anything is written.
TEST_F(MapRunTest, ChosenOutputFilesAreWhatIsWrittenAndSent) {
    struct Case {
        const char* What;
        bool Page;
        std::string Sitemap; // relative to root; empty: beside the page
        std::string PageFile;
        std::vector<std::string> Written; // relative to root
        std::string Error;                // a part of the write's message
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
    // The maps folder must exist for the "elsewhere" cases. The site's sitemap.html is removed so
    // the check on the page file sees only what this loop writes.
    fs::create_directories(Root + "maps");
    fs::remove(Site + "sitemap.html");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TMapProfile p = Profile;
        // The page path goes on a copy of the profile. RunFrom(Check) skips Open, so no profile
        // file is read.
        p.SetOutputFileName(Root + c.PageFile);
        TSiteTree tree;
        TMapRun run(p, tree, Reporter);
        run.SetUnattended(true);
        // An empty Sitemap passes an empty path, which puts the sitemap beside the page. For
        // site/sitemap.html that is site/sitemap.xml. For site/map.xml it is that same file, which
        // is why that case is refused.
        run.SetOutputFiles(c.Page, c.Sitemap.empty() ? "" : Root + c.Sitemap);
        TRunOutcome outcome = run.RunFrom(TRunStep::Check);
        std::vector<std::string> written;
        for (const std::string& file : c.Written)
            written.push_back(Root + file);
        // Written must list exactly these files in this order: the page first, then the sitemap.
        EXPECT_EQ(outcome.Written, written);
        if (c.Error.empty()) {
            EXPECT_TRUE(outcome.Success) << outcome.Message;
            for (const std::string& file : written)
                EXPECT_TRUE(fs::exists(file)) << file;
            // The page file exists only when the case asked for the page.
            EXPECT_EQ(fs::exists(Root + c.PageFile), c.Page);
        } else {
            EXPECT_EQ(outcome.Step, TRunStep::Write);
            EXPECT_NE(outcome.Message.find(c.Error), std::string::npos) << outcome.Message;
            // A refused choice writes nothing, not even the page.
            EXPECT_FALSE(fs::exists(Root + c.PageFile));
        }
        // All three possible outputs are removed, so each case starts with none of them present.
        for (const char* file : {"site/sitemap.html", "site/sitemap.xml", "maps/s.xml"})
            fs::remove(Root + file);
    }
}

TEST_F(MapRunTest, CancelDuringTheScanStopsItAndWritesNothing) {
    // Three hundred extra pages make the walk long enough that a cancel at the tenth file ends it
    // well short of them all.
    for (int i = 0; i < 300; ++i)
        WriteFileText("<title>p</title>", Site + "extra" + std::to_string(i) + ".html");
    TMapProfile open;
    TSiteTree tree;
    TMapRun run(open, tree, Reporter);
    run.SetUnattended(true);
    int seen = 0;
    Reporter.OnFile = [&] {
        // The run is cancelled when the tenth file is found. The Found count must stay under 100.
        if (++seen == 10)
            run.Cancel();
    };
    Profile.SetFileName(ProfileFile);
    WriteFileText(ProfileToBytes(Profile), ProfileFile);
    TRunOutcome outcome = run.RunAll(ProfileFile);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Step, TRunStep::Search);
    EXPECT_LT(outcome.Found, 100);
    EXPECT_FALSE(fs::exists(Site + "sitemap.xml"));
}

// A Cancel that comes while the map is being built (a signal seen when the
// write lets events run) ends the write before it puts anything in place:
// the maps of the run before stay as they were.
TEST_F(MapRunTest, CancelDuringTheWriteLeavesTheEarlierMaps) {
    // A sitemap from an earlier run. After the cancelled write it must still hold exactly this
    // text.
    const std::string earlier = "<?xml version=\"1.0\"?><urlset></urlset>\n";
    WriteFileText(earlier, Site + "sitemap.xml");
    fs::remove(Site + "sitemap.html");
    TMapProfile open;
    TSiteTree tree;
    TMapRun run(open, tree, Reporter);
    run.SetUnattended(true);
    bool writing = false;
    // Tracks whether the step now running is Write. Events pumped during the Open, Check or Search
    // steps do not cancel.
    Reporter.OnStep = [&](TRunStep step) { writing = step == TRunStep::Write; };
    Reporter.OnEvents = [&] {
        if (writing)
            run.Cancel();
    };
    Profile.SetFileName(ProfileFile);
    WriteFileText(ProfileToBytes(Profile), ProfileFile);
    TRunOutcome outcome = run.RunAll(ProfileFile);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Step, TRunStep::Write);
    EXPECT_TRUE(outcome.Written.empty());
    EXPECT_EQ(ReadFileText(Site + "sitemap.xml"), earlier);
    EXPECT_FALSE(fs::exists(Site + "sitemap.html"));
    // Collects any other file in the site folder whose name contains "sitemap". That would be a
    // leftover from the cancelled write. The message that reads front() is only streamed when the
    // check fails, so the list is never empty then.
    std::vector<std::string> temporary;
    for (const auto& entry : fs::directory_iterator(Site))
        if (entry.path().filename().string().find("sitemap") != std::string::npos &&
            entry.path().filename() != "sitemap.xml")
            temporary.push_back(entry.path().filename().string());
    EXPECT_TRUE(temporary.empty()) << temporary.front();
}

TEST_F(MapRunTest, AWebsiteRunCrawlsAndWritesWhatItFound) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Listening());
    // Builds a full 200 response with a Content-Length equal to the body's size. For
    // "<title>A</title>" that is 16.
    auto page = [](const QByteArray& body) {
        return ScriptedHttpServer::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                         "Content-Length: " +
                                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    server.Script("/", {page("<title>Home</title><a href=\"/a.html\">A</a>")});
    server.Script("/a.html", {page("<title>A</title>")});
    // robots.txt is scripted to answer 404 with an empty body.
    server.Script("/robots.txt", {ScriptedHttpServer::Plain(
                                     "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")});
    Profile.SetSpiderType(mstWebsite);
    Profile.SetWebsite(server.Url("/"));
    TRunOutcome outcome = RunAll();
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    // Two pages are expected: the start page and the one page it links to.
    EXPECT_EQ(outcome.Found, 2);
    std::string xml = ReadFileText(Site + "sitemap.xml");
    EXPECT_NE(xml.find(server.Url("/a.html")), std::string::npos) << xml;
}

// The same fixture, with a pyftpdlib server shared through s_server, s_ok and s_why.
class PyftpdlibMapRun : public WithFtpServer<MapRunTest> {};

TEST_F(PyftpdlibMapRun, UploadSendsWhatWasWrittenAndCancelEndsIt) {
    // If the FTP server could not be started, the test fails with the reason given.
    ASSERT_TRUE(s_ok) << s_why;
    SaveSite("Local FTP", s_server->Port(), PyftpdlibServer::kPass);
    Profile.SetServerName("Local FTP");
    Profile.SetServerDir("/maps");
    TRunOutcome outcome = RunAll();
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    // The files uploaded are the files written, in the same order.
    EXPECT_EQ(outcome.Sent, outcome.Written);
    EXPECT_GT(outcome.BytesSent, 0);
    // The uploaded sitemap lands under the profile's server folder in the server's home, and must
    // match the local copy byte for byte.
    QFile sent(s_server->Home() + "/maps/sitemap.xml");
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll().toStdString(), ReadFileText(Site + "sitemap.xml"));

    // Cancelled once the upload has begun talking to the server.
    TMapProfile open;
    TSiteTree tree;
    // This run loads the profile file written by the first RunAll, which names the saved FTP site.
    TMapRun run(open, tree, Reporter);
    run.SetUnattended(true);
    run.SetStore(Store());
    Reporter.OnStep = [&](TRunStep step) {
        if (step == TRunStep::Upload)
            QTimer::singleShot(0, [&] { run.Cancel(); });
    };
    outcome = run.RunAll(ProfileFile);
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_EQ(outcome.Step, TRunStep::Upload);
    EXPECT_EQ(outcome.ExitStatus(), 1);
    // A cancelled upload reports no file as sent.
    EXPECT_TRUE(outcome.Sent.empty());
}

} // namespace
} // namespace tessaly
