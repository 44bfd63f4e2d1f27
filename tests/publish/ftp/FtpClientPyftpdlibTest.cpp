// The FTP client against a real server: pyftpdlib started on 127.0.0.1 with
// a temporary home, uploads in both modes compared byte for byte.

#include "FtpTestSupport.h"
#include "PyftpdlibServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for a running FTP server shared by the suite; SetUp stops each test when s_ok is false,
// printing s_why, and points a fresh client at the server's port with its test user and password.
class Pyftpdlib : public WithFtpServer<::testing::Test> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(s_ok) << s_why;
        m_Client.SetHostName("127.0.0.1");
        m_Client.SetPort(std::to_string(s_server->Port()));
        m_Client.SetUserName(PyftpdlibServer::kUser);
        m_Client.SetPassWord(PyftpdlibServer::kPass);
    }

    // Gives the call that starts a request, and a time limit in milliseconds, to m_Rec, and
    // returns the RequestDone it reports.
    RequestDone Run(const std::function<void()>& start, int ms = 30000) {
        return m_Rec.Run(start, ms);
    }
    std::string WriteLocal(const QString& name, const QByteArray& data) {
        return WriteTestFile(m_Local.filePath(name), data);
    }

    // Reads straight from the server's home folder on disk, not over FTP, and gives "(missing)"
    // when the file cannot be opened so the comparison fails.
    static QByteArray ReadRemote(const QString& path) {
        QFile f(s_server->Home() + "/" + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    TFtpClient m_Client;
    // Declared after m_Client because it is built from it, and members are built in declaration
    // order.
    FtpRecorder m_Rec{m_Client};
    QTemporaryDir m_Local;
};

// The parameter is true for passive mode, false for active.
class PyftpdlibSession : public Pyftpdlib, public ::testing::WithParamInterface<bool> {};

TEST_P(PyftpdlibSession, MakesAFolderEntersItAndUploadsFilesIntact) {
    const bool passive = GetParam();
    // Each mode uploads into its own folder, so the two instances of the test do not meet on the
    // shared server.
    const QString folder = passive ? "passive" : "active";
    m_Client.SetPassive(passive);

    EXPECT_EQ(Run([&] { m_Client.Connect(); }), (RequestDone{rqConnect, 0}))
        << m_Client.ErrorMessage();
    EXPECT_TRUE(m_Client.Connected());
    EXPECT_EQ(Run([&] { m_Client.Pwd(); }), (RequestDone{rqPwd, 0}));
    EXPECT_EQ(m_Client.DirResult(), "/");
    m_Client.SetHostFileName(folder.toStdString());
    EXPECT_EQ(Run([&] { m_Client.Mkd(); }), (RequestDone{rqMkd, 0})) << m_Client.ErrorMessage();
    EXPECT_EQ(m_Client.DirResult(), "/" + folder.toStdString());
    m_Client.SetHostDirName(folder.toStdString());
    EXPECT_EQ(Run([&] { m_Client.Cwd(); }), (RequestDone{rqCwd, 0})) << m_Client.ErrorMessage();
    EXPECT_EQ(m_Client.DirResult(), "/" + folder.toStdString());
    EXPECT_EQ(Run([&] { m_Client.TypeSet(); }), (RequestDone{rqTypeSet, 0}));

    // An empty file, CRLF text and a 20 MiB random file; all are compared byte for byte after
    // upload, so line ends must survive the transfer type set above.
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"empty.bin", QByteArray()},
        {"page.html", "<html>\r\n<body>site map</body>\r\n</html>\r\n"},
        {"big.bin", RandomBytes(20 * 1024 * 1024, 11)},
    };
    for (const auto& [name, data] : files) {
        m_Client.SetLocalFileName(WriteLocal(name, data));
        m_Client.SetHostFileName(name.toStdString());
        EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, 0}))
            << name.toStdString() << ": " << m_Client.ErrorMessage();
        EXPECT_EQ(m_Client.ByteCount(), data.size());
    }
    EXPECT_EQ(Run([&] { m_Client.Quit(); }), (RequestDone{rqQuit, 0}));
    EXPECT_FALSE(m_Client.Connected());
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
    // Checked only after Quit, when every upload has ended.
    for (const auto& [name, data] : files)
        EXPECT_TRUE(ReadRemote(folder + "/" + name) == data) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, PyftpdlibSession, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(Pyftpdlib, WrongPasswordFailsTheLoginWithTheServersReply) {
    m_Client.SetPassWord("wrong");
    // On failure the second field carries the server's reply code, where success gives 0, and
    // ErrorMessage holds the reply text.
    EXPECT_EQ(Run([&] { m_Client.Connect(); }), (RequestDone{rqConnect, 530}));
    EXPECT_EQ(m_Client.ErrorMessage(), "530 Authentication failed.");
}

TEST_F(Pyftpdlib, MissingFolderGives550) {
    EXPECT_EQ(Run([&] { m_Client.Connect(); }), (RequestDone{rqConnect, 0}));
    m_Client.SetHostDirName("no/such/folder");
    EXPECT_EQ(Run([&] { m_Client.Cwd(); }), (RequestDone{rqCwd, 550}));
    EXPECT_EQ(m_Client.ErrorMessage().substr(0, 4), "550 ");
    EXPECT_EQ(Run([&] { m_Client.Quit(); }), (RequestDone{rqQuit, 0}));
}

} // namespace
