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

class Pyftpdlib : public WithFtpServer<::testing::Test> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(s_ok) << s_why;
        client.SetHostName("127.0.0.1");
        client.SetPort(std::to_string(s_server->Port()));
        client.SetUserName(PyftpdlibServer::kUser);
        client.SetPassWord(PyftpdlibServer::kPass);
    }

    RequestDone Run(const std::function<void()>& start, int ms = 30000) {
        return rec.Run(start, ms);
    }
    std::string WriteLocal(const QString& name, const QByteArray& data) {
        return WriteTestFile(local.filePath(name), data);
    }

    static QByteArray ReadRemote(const QString& path) {
        QFile f(s_server->Home() + "/" + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    TFtpClient client;
    FtpRecorder rec{client};
    QTemporaryDir local;
};

class PyftpdlibSession : public Pyftpdlib, public ::testing::WithParamInterface<bool> {};

TEST_P(PyftpdlibSession, MakesAFolderEntersItAndUploadsFilesIntact) {
    const bool passive = GetParam();
    const QString folder = passive ? "passive" : "active";
    client.SetPassive(passive);

    EXPECT_EQ(Run([&] { client.Connect(); }), (RequestDone{rqConnect, 0})) << client.ErrorMessage();
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(Run([&] { client.Pwd(); }), (RequestDone{rqPwd, 0}));
    EXPECT_EQ(client.DirResult(), "/");
    client.SetHostFileName(folder.toStdString());
    EXPECT_EQ(Run([&] { client.Mkd(); }), (RequestDone{rqMkd, 0})) << client.ErrorMessage();
    EXPECT_EQ(client.DirResult(), "/" + folder.toStdString());
    client.SetHostDirName(folder.toStdString());
    EXPECT_EQ(Run([&] { client.Cwd(); }), (RequestDone{rqCwd, 0})) << client.ErrorMessage();
    EXPECT_EQ(client.DirResult(), "/" + folder.toStdString());
    EXPECT_EQ(Run([&] { client.TypeSet(); }), (RequestDone{rqTypeSet, 0}));

    const std::vector<std::pair<QString, QByteArray>> files = {
        {"empty.bin", QByteArray()},
        {"page.html", "<html>\r\n<body>site map</body>\r\n</html>\r\n"},
        {"big.bin", RandomBytes(20 * 1024 * 1024, 11)},
    };
    for (const auto& [name, data] : files) {
        client.SetLocalFileName(WriteLocal(name, data));
        client.SetHostFileName(name.toStdString());
        EXPECT_EQ(Run([&] { client.Put(); }), (RequestDone{rqPut, 0}))
            << name.toStdString() << ": " << client.ErrorMessage();
        EXPECT_EQ(client.ByteCount(), data.size());
    }
    EXPECT_EQ(Run([&] { client.Quit(); }), (RequestDone{rqQuit, 0}));
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.ControlConnectionOpen());
    for (const auto& [name, data] : files)
        EXPECT_TRUE(ReadRemote(folder + "/" + name) == data) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, PyftpdlibSession, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_F(Pyftpdlib, WrongPasswordFailsTheLoginWithTheServersReply) {
    client.SetPassWord("wrong");
    EXPECT_EQ(Run([&] { client.Connect(); }), (RequestDone{rqConnect, 530}));
    EXPECT_EQ(client.ErrorMessage(), "530 Authentication failed.");
}

TEST_F(Pyftpdlib, MissingFolderGives550) {
    EXPECT_EQ(Run([&] { client.Connect(); }), (RequestDone{rqConnect, 0}));
    client.SetHostDirName("no/such/folder");
    EXPECT_EQ(Run([&] { client.Cwd(); }), (RequestDone{rqCwd, 550}));
    EXPECT_EQ(client.ErrorMessage().substr(0, 4), "550 ");
    EXPECT_EQ(Run([&] { client.Quit(); }), (RequestDone{rqQuit, 0}));
}

} // namespace
