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
    void LookingIn(const std::string&) override {}
    void FileFound(const std::string&) override {}
    void FileCount(int) override {}
    void LogLine(const std::string&) override {}
    void LetEventsRun() override { QCoreApplication::processEvents(); }
    void Note(const std::string& line) override { Lines.push_back(line); }
    void Problem(const std::string& line) override { Lines.push_back("problem: " + line); }
    bool Said(const std::string& text) const {
        for (const std::string& line : Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> Lines;
};

class SubmitAfterUploadNginx : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Home.Valid());
        std::string why;
        if (!m_Ftp.Start(why))
            GTEST_SKIP() << why;
        const std::string started = m_Nginx.Start();
        if (!started.empty())
            GTEST_SKIP() << "nginx does not run here: " << started;
        // nginx serves what the FTP server received.
        const QString served = m_Nginx.Site("");
        QDir(served).removeRecursively();
        ASSERT_TRUE(QFile::link(m_Ftp.Home(), served.chopped(1)));
        QFile::setPermissions(m_Ftp.Home(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup);
        ASSERT_EQ(m_Endpoint.Start(), "");

        m_Site = m_Home.Path("site/");
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        fs::create_directories(m_Site + "maps");
        TServerData s;
        s.ItemName = "Local FTP";
        s.HostName = "127.0.0.1";
        s.Port = m_Ftp.Port();
        s.Username = PyftpdlibServer::kUser;
        s.Password = PyftpdlibServer::kPass;
        s.SavePassword = true;
        s.PassiveMode = true;
        s.Timeout = 10;
        std::vector<TServerData> list = {s};
        std::string error;
        ASSERT_TRUE(Store().SaveProfiles(list, error)) << error;

        m_Profile.SetSpiderType(mstLocal);
        m_Profile.SetFileTypes(kDefaultFileTypes);
        m_Profile.SetIndexPage(m_Site + "index.html");
        m_Profile.SetWebsite(m_Nginx.Url("/"));
        m_Profile.SetOutputFileName(m_Site + "sitemap.html");
        m_Profile.SetAddImages(false);
        m_Profile.SetServerName("Local FTP");
        m_Profile.SetSubmitAfterUpload(true);
        m_Profile.SetIndexNowEndpoint(m_Endpoint.Url("/indexnow"));
    }
    TServerStore Store() const {
        return TServerStore(TUserStore(m_Home.Path("config/user-store.reg")));
    }
    // Writes the profile and runs every step of it, nobody being there.
    TRunOutcome RunAll() {
        const std::string file = m_Home.Path("site.qvt");
        m_Profile.SetFileName(file);
        WriteFileText(ProfileToBytes(m_Profile), file);
        TMapProfile open;
        TSiteTree tree;
        TMapRun run(open, tree, m_Notes);
        run.SetUnattended(true);
        run.SetStore(Store());
        TRunOutcome outcome = run.RunAll(file);
        m_Profile = ReadProfileFile(file, TMapProfile());
        return outcome;
    }

    TempConfigHome m_Home;
    ScriptedPrompts m_Prompts;
    PyftpdlibServer m_Ftp;
    NginxServer m_Nginx;
    IndexNowTestEndpoint m_Endpoint;
    Notes m_Notes;
    std::string m_Site;
    TMapProfile m_Profile;
};

TEST_F(SubmitAfterUploadNginx, TheKeyFileGoesWithTheMapsAndChangedPagesAreSent) {
    TRunOutcome first = RunAll();
    ASSERT_TRUE(first.Success) << first.Message;
    // The key was made once and kept in the profile; its file was sent.
    const std::string key = m_Profile.IndexNowKey();
    ASSERT_EQ(key.size(), 32u);
    QFile keyFile(m_Ftp.Home() + "/" + QString::fromStdString(key) + ".txt");
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keyFile.readAll().toStdString(), key);
    auto logged = m_Endpoint.Requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].Status, 200);
    const int pages = int(logged[0].Body["urlList"].toArray().size());
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(m_Notes.Said("IndexNow: " + std::to_string(pages) + " addresses sent to "));

    // Nothing changed: nothing is sent, and the run succeeds with the same key.
    m_Notes.Lines.clear();
    // (The key file is not in the site's folders, so the scan does not
    // list it as a page.)
    TRunOutcome second = RunAll();
    ASSERT_TRUE(second.Success) << second.Message;
    EXPECT_EQ(m_Profile.IndexNowKey(), key);
    EXPECT_EQ(m_Endpoint.Requests().size(), 1u);
    EXPECT_TRUE(m_Notes.Said("Nothing to submit"));

    // Two pages changed: exactly those two are sent.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(24);
    fs::last_write_time(m_Site + "about.HTML", later);
    fs::last_write_time(m_Site + "secret.html", later);
    TRunOutcome third = RunAll();
    ASSERT_TRUE(third.Success) << third.Message;
    logged = m_Endpoint.Requests();
    ASSERT_EQ(logged.size(), 2u);
    std::vector<std::string> sent;
    for (const QJsonValue& v : logged[1].Body["urlList"].toArray())
        sent.push_back(v.toString().toStdString());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent,
              (std::vector<std::string>{m_Nginx.Url("/about.HTML"), m_Nginx.Url("/secret.html")}));
}

TEST_F(SubmitAfterUploadNginx, MapsBelowTheRootNeedTheRootsFolder) {
    m_Profile.SetOutputFileName(m_Site + "maps/sitemap.html");
    m_Profile.SetServerDir("/maps");
    TRunOutcome unnamed = RunAll();
    EXPECT_FALSE(unnamed.Success);
    EXPECT_EQ(unnamed.Step, TRunStep::Upload);
    EXPECT_EQ(unnamed.ExitStatus(), 1);
    EXPECT_FALSE(unnamed.Sent.empty()) << "the maps were sent all the same";
    EXPECT_NE(unnamed.Message.find("names no folder that serves the root"), std::string::npos)
        << unnamed.Message;
    EXPECT_TRUE(m_Endpoint.Requests().empty());

    m_Profile.SetSiteRootFolder("/");
    TRunOutcome named = RunAll();
    ASSERT_TRUE(named.Success) << named.Message;
    EXPECT_TRUE(QFile::exists(m_Ftp.Home() + "/" + QString::fromStdString(m_Profile.IndexNowKey()) +
                              ".txt"));
    EXPECT_TRUE(QFile::exists(m_Ftp.Home() + "/maps/sitemap.xml"));
    ASSERT_EQ(m_Endpoint.Requests().size(), 1u);
    EXPECT_EQ(m_Endpoint.Requests()[0].Status, 200);
}

TEST_F(SubmitAfterUploadNginx, ARefusedSubmissionFailsTheRun) {
    m_Profile.SetIndexNowEndpoint(m_Endpoint.Url("/answer/429"));
    TRunOutcome outcome = RunAll();
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.ExitStatus(), 1);
    EXPECT_NE(outcome.Message.find("IndexNow: Too many requests (429)"), std::string::npos)
        << outcome.Message;
    EXPECT_TRUE(m_Notes.Said("problem: IndexNow: Too many requests"));

    // Without the setting nothing is submitted.
    m_Profile.SetSubmitAfterUpload(false);
    m_Profile.SetIndexNowEndpoint(m_Endpoint.Url("/indexnow"));
    TRunOutcome off = RunAll();
    ASSERT_TRUE(off.Success) << off.Message;
    EXPECT_EQ(m_Endpoint.Requests().size(), 1u);
}

} // namespace
} // namespace tessaly
