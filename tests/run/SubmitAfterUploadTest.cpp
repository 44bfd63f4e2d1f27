// A run with nobody there that uploads the maps and then tells IndexNow, as
// "tessaly -auto" and "tessaly map" take it: the key file goes with the
// maps (or to the folder that serves the site's root), the changed pages
// are sent, and a submission that fails fails the run. The site is served by
// nginx from the FTP server's folder, so the endpoint fetches the key file
// the run uploaded.
#include "FileRoutines.h"
#include "IndexNowTestEndpoint.h"
#include "MapRun.h"
#include "NginxServer.h"
#include "ProfileFile.h"
#include "ProfileOptions.h"
#include "PyftpdlibServer.h"
#include "ScriptedPrompts.h"
#include "ServerStore.h"
#include "TempConfigHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class Notes : public TRunReporter {
  public:
    void lookingIn(const std::string&) override {}
    void fileFound(const std::string&) override {}
    void fileCount(int) override {}
    void logLine(const std::string&) override {}
    void letEventsRun() override { QCoreApplication::processEvents(); }
    void note(const std::string& line) override { lines.push_back(line); }
    void problem(const std::string& line) override { lines.push_back("problem: " + line); }
    bool Said(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

class SubmitAfterUploadNginx : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.valid());
        std::string why;
        if (!ftp.Start(why))
            GTEST_SKIP() << why;
        const std::string started = nginx.Start();
        if (!started.empty())
            GTEST_SKIP() << "nginx does not run here: " << started;
        // nginx serves what the FTP server received.
        const QString served = nginx.Site("");
        QDir(served).removeRecursively();
        ASSERT_TRUE(QFile::link(ftp.Home(), served.chopped(1)));
        QFile::setPermissions(ftp.Home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup);
        ASSERT_EQ(endpoint.Start(), "");

        site = home.path("site/");
        fs::copy(TESSALY_TEST_DATA "/localsite", site, fs::copy_options::recursive);
        fs::create_directories(site + "maps");
        TServerData s;
        s.ItemName = "Local FTP";
        s.HostName = "127.0.0.1";
        s.Port = ftp.Port();
        s.Username = PyftpdlibServer::kUser;
        s.Password = PyftpdlibServer::kPass;
        s.SavePassword = true;
        s.PassiveMode = true;
        s.Timeout = 10;
        std::vector<TServerData> list = {s};
        std::string error;
        ASSERT_TRUE(Store().SaveProfiles(list, error)) << error;

        profile.setSpiderType(mstLocal);
        profile.setFileTypes(kDefaultFileTypes);
        profile.setIndexPage(site + "index.html");
        profile.setWebsite(nginx.Url("/"));
        profile.setOutputFileName(site + "sitemap.html");
        profile.setAddImages(false);
        profile.setServerName("Local FTP");
        profile.setSubmitAfterUpload(true);
        profile.setIndexNowEndpoint(endpoint.Url("/indexnow"));
    }
    TServerStore Store() const {
        return TServerStore(TUserStore(home.path("config/user-store.reg")));
    }
    // Writes the profile and runs every step of it, nobody being there.
    TRunOutcome RunAll() {
        const std::string file = home.path("site.qvt");
        profile.setFileName(file);
        WriteFileText(ProfileToBytes(profile), file);
        TMapProfile open;
        TSiteTree tree;
        TMapRun run(open, tree, notes);
        run.SetUnattended(true);
        run.SetStore(Store());
        TRunOutcome outcome = run.RunAll(file);
        profile = ReadProfileFile(file, TMapProfile());
        return outcome;
    }

    TempConfigHome home;
    ScriptedPrompts prompts;
    PyftpdlibServer ftp;
    NginxServer nginx;
    IndexNowTestEndpoint endpoint;
    Notes notes;
    std::string site;
    TMapProfile profile;
};

TEST_F(SubmitAfterUploadNginx, TheKeyFileGoesWithTheMapsAndChangedPagesAreSent) {
    TRunOutcome first = RunAll();
    ASSERT_TRUE(first.Success) << first.Message;
    // The key was made once and kept in the profile; its file was sent.
    const std::string key = profile.IndexNowKey();
    ASSERT_EQ(key.size(), 32u);
    QFile keyFile(ftp.Home() + "/" + QString::fromStdString(key) + ".txt");
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll().toStdString(), key);
    auto logged = endpoint.Requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].Status, 200);
    const int pages = int(logged[0].Body["urlList"].toArray().size());
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(notes.Said("IndexNow: " + std::to_string(pages) + " addresses sent to "));

    // Nothing changed: nothing is sent, and the run succeeds with the same key.
    notes.lines.clear();
    // (The key file is not in the site's folders, so the scan does not
    // list it as a page.)
    TRunOutcome second = RunAll();
    ASSERT_TRUE(second.Success) << second.Message;
    EXPECT_EQ(profile.IndexNowKey(), key);
    EXPECT_EQ(endpoint.Requests().size(), 1u);
    EXPECT_TRUE(notes.Said("Nothing to submit"));

    // Two pages changed: exactly those two are sent.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(24);
    fs::last_write_time(site + "about.HTML", later);
    fs::last_write_time(site + "secret.html", later);
    TRunOutcome third = RunAll();
    ASSERT_TRUE(third.Success) << third.Message;
    logged = endpoint.Requests();
    ASSERT_EQ(logged.size(), 2u);
    std::vector<std::string> sent;
    for (const QJsonValue& v : logged[1].Body["urlList"].toArray())
        sent.push_back(v.toString().toStdString());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent,
              (std::vector<std::string>{nginx.Url("/about.HTML"), nginx.Url("/secret.html")}));
}

TEST_F(SubmitAfterUploadNginx, MapsBelowTheRootNeedTheRootsFolder) {
    profile.setOutputFileName(site + "maps/sitemap.html");
    profile.setServerDir("/maps");
    TRunOutcome unnamed = RunAll();
    EXPECT_FALSE(unnamed.Success);
    EXPECT_EQ(unnamed.Step, TRunStep::Upload);
    EXPECT_EQ(unnamed.ExitStatus(), 1);
    EXPECT_FALSE(unnamed.Sent.empty()) << "the maps were sent all the same";
    EXPECT_NE(unnamed.Message.find("names no folder that serves the root"), std::string::npos)
        << unnamed.Message;
    EXPECT_TRUE(endpoint.Requests().empty());

    profile.setSiteRootFolder("/");
    TRunOutcome named = RunAll();
    ASSERT_TRUE(named.Success) << named.Message;
    EXPECT_TRUE(
        QFile::exists(ftp.Home() + "/" + QString::fromStdString(profile.IndexNowKey()) + ".txt"));
    EXPECT_TRUE(QFile::exists(ftp.Home() + "/maps/sitemap.xml"));
    ASSERT_EQ(endpoint.Requests().size(), 1u);
    EXPECT_EQ(endpoint.Requests()[0].Status, 200);
}

TEST_F(SubmitAfterUploadNginx, ARefusedSubmissionFailsTheRun) {
    profile.setIndexNowEndpoint(endpoint.Url("/answer/429"));
    TRunOutcome outcome = RunAll();
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_NE(outcome.Message.find("IndexNow: Too many requests (429)"), std::string::npos)
        << outcome.Message;
    EXPECT_TRUE(notes.Said("problem: IndexNow: Too many requests"));

    // Without the setting nothing is submitted.
    profile.setSubmitAfterUpload(false);
    profile.setIndexNowEndpoint(endpoint.Url("/indexnow"));
    TRunOutcome off = RunAll();
    ASSERT_TRUE(off.Success) << off.Message;
    EXPECT_EQ(endpoint.Requests().size(), 1u);
}

} // namespace
} // namespace tessaly
