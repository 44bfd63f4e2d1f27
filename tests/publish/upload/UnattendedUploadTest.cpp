// The whole unattended run, as a scheduler starts it: tessaly -auto opens the
// profile, scans the site, writes the maps and uploads them to the site the
// profile names; the exit status tells how it went.
#include "FileRoutines.h"
#include "LoopbackPort.h"
#include "PasswordCipher.h"
#include "ProfileFile.h"
#include "PyftpdlibServer.h"
#include "RunTessaly.h"
#include "ServerStore.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Fixture for runs of the program in -auto mode against the shared pyftpdlib server from
// WithFtpServer. Each test gets its own temporary home, holding a copy of the sample site and a
// profile that points at that copy.
class PyftpdlibUnattendedUpload : public WithFtpServer<::testing::Test> {
  protected:
    // Stops the test at once, with the reason, when the shared server did not start. The profile
    // spiders the local copy from index.html and names the site "Local FTP", so an upload finds a
    // site only after SaveSite has stored one under that name.
    void SetUp() override {
        ASSERT_TRUE(s_ok) << s_why;
        m_Home = m_Dir.path().toStdString();
        m_Site = m_Home + "/site/";
        // The target folder does not exist yet, so fs::copy creates it and the recursive option
        // brings the subfolders too.
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        m_Profile.SetSpiderType(mstLocal);
        m_Profile.SetIndexPage(m_Site + "index.html");
        m_Profile.SetWebsite("http://www.example.com/");
        m_Profile.SetOutputFileName(m_Site + "sitemap.html");
        m_Profile.SetServerName("Local FTP");
        // Only the path is set here; Run writes the file, so a test can still change the profile
        // after SetUp.
        m_ProfileFile = m_Home + "/site.qvt";
    }

    // The store the program will read: the same file its configuration
    // folder holds.
    TServerStore Store() const {
        // Builds a new store object on each call rather than keeping one in the fixture.
        return TServerStore(
            TUserStore(m_Home + "/config/Quorvane Software/Tessaly/user-store.reg"));
    }
    void SaveSite(const std::string& name, quint16 port, const std::string& password,
                  bool savePassword = true, int timeout = 10) {
        TServerData s;
        s.ItemName = name;
        s.HostName = "127.0.0.1";
        s.Port = port;
        s.Username = PyftpdlibServer::kUser;
        s.Password = password;
        s.SavePassword = savePassword;
        s.PassiveMode = true;
        s.Timeout = timeout;
        std::vector<TServerData> list = {s};
        std::string error;
        ASSERT_TRUE(Store().SaveProfiles(list, error)) << error;
    }
    // The profile is written just before the launch, so every change a test made after SetUp
    // reaches the program. EXPECT rather than ASSERT lets the caller still check the result of a
    // run that did not end.
    RunResult Run() {
        m_Profile.SetFileName(m_ProfileFile);
        WriteFileText(ProfileToBytes(m_Profile), m_ProfileFile);
        RunResult r = RunTessaly({"-auto", QString::fromStdString(m_ProfileFile)}, m_Dir.path());
        EXPECT_TRUE(r.Ended);
        return r;
    }
    // Reads the server's copy straight from its home folder on disk. "(missing)" makes an absent
    // file fail the comparison with a readable value, instead of matching an empty local file.
    static std::string Remote(const std::string& path) {
        QFile f(s_server->Home() + "/" + QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "(missing)";
    }

    QTemporaryDir m_Dir;
    std::string m_Home, m_Site, m_ProfileFile;
    TMapProfile m_Profile;
};

// Happy path: the site and its password are right, and the profile's server folder "auto-run" has
// to be made by the run itself.
TEST_F(PyftpdlibUnattendedUpload, WritesTheMapsUploadsThemAndExitsZero) {
    SaveSite("Local FTP", s_server->Port(), PyftpdlibServer::kPass);
    m_Profile.SetServerDir("auto-run");
    RunResult r = Run();
    // ASSERT, so that after a failed run the file comparisons below are skipped, and the error
    // output is printed instead.
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Remote("auto-run/sitemap.html"), ReadFileText(m_Site + "sitemap.html"));
    EXPECT_EQ(Remote("auto-run/sitemap.xml"), ReadFileText(m_Site + "sitemap.xml"));
    for (const char* img : {"smfolder.gif", "smfile.gif", "smimg.gif"})
        EXPECT_EQ(Remote(std::string("auto-run/") + img), ReadFileText(m_Site + img)) << img;
    // The folder was made unasked (the question's default answer, logged).
    EXPECT_NE(r.Err.find("Do you want to create it? Yes"), std::string::npos) << r.Err;
}

// Five failure cases run one after another, each from an empty store. Every case must exit
// non-zero, name its reason in the error output, and still leave the written maps behind.
TEST_F(PyftpdlibUnattendedUpload, FailuresExitNonZeroWithTheReason) {
    // Nothing listens on this port, so connecting to it fails with the "Could not connect" case.
    const quint16 downPort = UnusedLoopbackPort();
    // Accepts connections (the system does, into the backlog) and says nothing.
    QTcpServer silent;
    // Port 0 lets the system pick a free port, which serverPort() reads back.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* What;
        std::function<void()> SetUp;
        const char* Reason;
    } cases[] = {
        {"server down", [&] { SaveSite("Local FTP", downPort, PyftpdlibServer::kPass); },
         "Could not connect to 127.0.0.1:"},
        {"wrong password", [&] { SaveSite("Local FTP", s_server->Port(), "wrong"); }, "Error 530"},
        {"silent server",
         [&] { SaveSite("Local FTP", silent.serverPort(), PyftpdlibServer::kPass, true, 2); },
         "did not answer for"},
        {"no saved password", [&] { SaveSite("Local FTP", s_server->Port(), "", false); },
         "no password is saved for the site \"Local FTP\""},
        {"site missing", [&] { SaveSite("Other", s_server->Port(), PyftpdlibServer::kPass); },
         "the site \"Local FTP\" does not exist"},
    };
    // Deleting the store file makes each case start with no saved site, so nothing saved by the
    // case before it is left over.
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(Store().Store().File()));
        c.SetUp();
        RunResult r = Run();
        // EXPECT keeps the loop going after a failing case, and c.What names the case in the
        // message.
        EXPECT_NE(r.Status, 0) << c.What;
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << c.What << ":\n" << r.Err;
        // The maps were written all the same.
        EXPECT_TRUE(FileExists(m_Site + "sitemap.html")) << c.What;
    }
}

// With a blank site name there is nothing to upload. The run must still write the maps and exit 0,
// even though no site is saved at all.
TEST_F(PyftpdlibUnattendedUpload, AProfileWithoutASiteStillExitsZero) {
    m_Profile.SetServerName("");
    RunResult r = Run();
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(FileExists(m_Site + "sitemap.xml"));
}

// 600 folders of 200 pages make 120,000 pages, which must give exactly three numbered sitemap
// files listed by one index.
TEST_F(PyftpdlibUnattendedUpload, ALargeSiteGetsAnIndexAndEveryFileIsUploaded) {
    // 120,000 pages: more than two sitemap files' worth.
    for (int folder = 0; folder < 600; ++folder) {
        std::string path = m_Site + "f" + std::to_string(folder) + "/";
        fs::create_directories(path);
        for (int page = 0; page < 200; ++page)
            std::ofstream(path + "p" + std::to_string(page) + ".html") << "<title>P</title>";
    }
    SaveSite("Local FTP", s_server->Port(), PyftpdlibServer::kPass);
    m_Profile.SetFileTypes("*.html;");
    m_Profile.SetServerDir("large");
    RunResult r = Run();
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The index keeps the plain name sitemap.xml, and the split files are numbered from 1.
    EXPECT_NE(r.Err.find("Sitemap index " + m_Site + "sitemap.xml lists 3 sitemap files."),
              std::string::npos)
        << r.Err;
    // The index and all three numbered files must reach the "large" folder unchanged.
    for (const char* file : {"sitemap.xml", "sitemap1.xml", "sitemap2.xml", "sitemap3.xml"}) {
        std::string local = ReadFileText(m_Site + file);
        EXPECT_EQ(Remote(std::string("large/") + file), local) << file;
    }
    // The main file must be an index, not a plain URL list, and no fourth file may exist.
    EXPECT_NE(ReadFileText(m_Site + "sitemap.xml").find("<sitemapindex"), std::string::npos);
    EXPECT_FALSE(FileExists(m_Site + "sitemap4.xml"));
}

} // namespace
} // namespace tessaly
