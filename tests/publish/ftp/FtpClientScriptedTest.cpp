// The FTP client against a scripted server: login corners, replies that fail
// each request, the upload's data path in both modes, aborts and misuse.

#include "AsyncSocket.h"
#include "FtpTestSupport.h"
#include "LoopbackPort.h"
#include "ScriptedFtpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <netdb.h>

namespace {

// Drives one TFtpClient against a ScriptedFtpServer on the loopback address, with an FtpRecorder
// capturing each completed request, state change and displayed line. The ScriptedFtp fixture
// points the client at the server's port with fixed credentials and passive mode. Its helpers
// connect, write local files into a temporary folder and run one request to completion.
// Parameterized suites feed tables of greetings, replies and upload setups through one test body
// each, comparing the completion code, error text, the commands the server received and the final
// state. Each step waits for the previous completion, because a call made while a request runs
// throws.
class ScriptedFtp : public ::testing::Test {
  protected:
    // Declared first, so it exists before SetUp reads its port, and it is destroyed after the
    // client.
    ScriptedFtpServer m_Server;
    TFtpClient m_Client;
    // Built from m_Client, which is declared above it and so is constructed first; swapping the
    // two declarations would hand the recorder a client that is not yet constructed.
    FtpRecorder m_Rec{m_Client};
    // Holds the local files the uploads read; the folder and its contents go away with the
    // fixture.
    QTemporaryDir m_Tmp;

    // Every test starts from this client setup; passive mode is the default here, and the active
    // upload cases switch it off themselves.
    void SetUp() override {
        m_Client.SetHostName("127.0.0.1");
        // The port is passed as text, the same form as a service name such as the default "ftp".
        m_Client.SetPort(std::to_string(m_Server.Port()));
        m_Client.SetUserName("user");
        m_Client.SetPassWord("secret");
        m_Client.SetPassive(true);
    }

    std::string WriteFile(const QByteArray& data, const QString& name = "up.bin") {
        return WriteTestFile(m_Tmp.filePath(name), data);
    }

    // Counting from the current number of completions lets a test call this again for a second
    // session, as the idle-abort test does. An ASSERT inside this void helper leaves only the
    // helper, not the test.
    void ConnectOk() {
        const size_t before = m_Rec.Done.size();
        m_Client.Connect();
        ASSERT_TRUE(m_Rec.WaitDone(before + 1));
        ASSERT_EQ(m_Rec.Last(), (RequestDone{rqConnect, 0})) << m_Client.ErrorMessage();
    }

    RequestDone Run(const std::function<void()>& start) { return m_Rec.Run(start); }
};

// Returns the exception's text, or a sentinel string when the call returns normally, so a call
// that stops throwing fails the comparison with a readable value; exceptions not derived from
// std::exception pass through.
template <class F> std::string ThrownText(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Chains connect, CWD, TYPE, STOR and QUIT through completion callbacks, then checks the recorded
// states, the commands in order, the uploaded bytes and the log lines.
TEST_F(ScriptedFtp, TypicalUpload_RunsEachStepFromRequestDoneWithTheseStates) {
    const QByteArray data = RandomBytes(10000);
    m_Client.SetHostDirName("/site");
    m_Client.SetLocalFileName(WriteFile(data));
    m_Client.SetHostFileName("a.bin");
    // Each step starts inside the previous step's OnRequestDone, as the
    // upload window does it.
    m_Rec.Next = [&](TFtpRequest rq, int error) {
        // A failed step ends the chain, so WaitDone below times out instead of issuing later
        // commands on a broken session.
        if (error != 0)
            return;
        switch (rq) {
        case rqConnect:
            m_Client.Cwd();
            break;
        case rqCwd:
            m_Client.TypeSet();
            break;
        case rqTypeSet:
            m_Client.Put();
            break;
        case rqPut:
            m_Client.Quit();
            break;
        default:
            break;
        }
    };
    std::vector<int> sessionEvents; // +1 connected, -1 closed
    m_Client.OnSessionConnected = [&](TCustomFtpClient*, int error) {
        // Errors are recorded as 100 and -100 so a failed connect or close shows up as a mismatch
        // instead of passing as +1 or -1.
        sessionEvents.push_back(error == 0 ? 1 : 100);
    };
    m_Client.OnSessionClosed = [&](TCustomFtpClient*, int error) {
        sessionEvents.push_back(error == 0 ? -1 : -100);
    };
    m_Client.Connect();
    // Connect returns before the lookup finishes; the client is already in the lookup state when
    // the call comes back.
    EXPECT_TRUE(m_Client.State() == fsDnsLookup);
    // Five completions: connect, CWD, TYPE, STOR and QUIT.
    ASSERT_TRUE(m_Rec.WaitDone(5));
    // Exactly one session opened and closed, both without error.
    EXPECT_EQ(sessionEvents, (std::vector<int>{1, -1}));

    const std::vector<RequestDone> done = {
        {rqConnect, 0}, {rqCwd, 0}, {rqTypeSet, 0}, {rqPut, 0}, {rqQuit, 0}};
    EXPECT_EQ(m_Rec.Done, done);
    const std::vector<TFtpState> states = {
        // Connect: lookup, connect, greeting, USER, PASS
        fsDnsLookup, fsWaitingBanner, fsConnected, fsInternalReady, fsWaitingResponse,
        fsInternalReady, fsWaitingResponse, fsReady,
        // CWD, TYPE
        fsWaitingResponse, fsReady, fsWaitingResponse, fsReady,
        // PASV, data connection, STOR
        fsWaitingResponse, fsInternalReady, fsWaitingResponse, fsReady,
        // QUIT, then the control connection closes
        fsWaitingResponse, fsNotConnected, fsInternalReady, fsReady};
    // Twenty entries; each request returns to fsReady before the next one is started from its
    // completion.
    EXPECT_EQ(m_Rec.States, states);
    const std::vector<std::string> commands = {"USER user", "PASS secret", "CWD /site", "TYPE I",
                                               "PASV",      "STOR a.bin",  "QUIT"};
    EXPECT_EQ(m_Server.Commands, commands);
    EXPECT_EQ(m_Server.Uploaded, data);
    // DirResult is filled from the CWD reply, as the single-request cases show for 250 against
    // 200.
    EXPECT_EQ(m_Client.DirResult(), "/site");
    EXPECT_EQ(m_Client.ByteCount(), data.size());
    // After QUIT both the session and the control socket are closed.
    EXPECT_FALSE(m_Client.Connected());
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
    EXPECT_EQ(m_Client.ErrorMessage(), "");
    EXPECT_TRUE(m_Rec.Displayed("> STOR a.bin"));
    EXPECT_TRUE(m_Rec.Displayed("< 226 Transfer complete"));
    // The byte count is fixed by the 10000-byte file, but the elapsed seconds vary and the rate in
    // brackets may be absent, so both are matched loosely.
    const QRegularExpression stats(
        "^! 10000 bytes received/sent in \\d+ seconds( \\(\\d+ Bytes/sec\\))?$");
    EXPECT_TRUE(std::any_of(m_Rec.Display.begin(), m_Rec.Display.end(), [&](const std::string& l) {
        return stats.match(QString::fromStdString(l)).hasMatch();
    }));
}

// ------------------------------------------------------------------ login

struct LoginCase {
    // Used as the instantiated test's name, so it must stay a valid gtest name of letters, digits
    // and underscores.
    const char* Name;
    // Raw bytes the server sends on accept, line ends included.
    QByteArray Greeting;
    // Replies keyed by command word that replace the server's defaults.
    std::map<std::string, QByteArray> Replies;
    // Expected code of the connect completion and of RequestResult.
    int Error;
    std::string ErrorMessage;
    // Every command the server should have received, in order.
    std::vector<std::string> Commands;
    bool Connected; // a refused login keeps the connection for QUIT
};

class ScriptedLogin : public ScriptedFtp, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ScriptedLogin, EndsWithCodeAndMessage) {
    const LoginCase& c = GetParam();
    m_Server.Greeting = c.Greeting;
    m_Server.Replies = c.Replies;
    m_Client.Connect();
    // A login that fails still ends with a single connect completion.
    ASSERT_TRUE(m_Rec.WaitDone());
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqConnect, c.Error}));
    EXPECT_EQ(m_Client.RequestResult(), c.Error);
    EXPECT_EQ(m_Client.ErrorMessage(), c.ErrorMessage);
    EXPECT_EQ(m_Server.Commands, c.Commands);
    EXPECT_EQ(m_Client.Connected(), c.Connected);
    EXPECT_EQ(m_Client.ControlConnectionOpen(), c.Connected);
    // Every login outcome, good or bad, leaves the client in fsReady.
    EXPECT_EQ(m_Client.State(), fsReady);
}

// The two commands a full login sends; cases that stop early list fewer.
const std::vector<std::string> kUserPass = {"USER user", "PASS secret"};

// A 230 reply to USER ends the login without PASS, while a 202 reply to PASS counts as a refusal
// with that code. A greeting other than 220 closes the connection before any command, whereas a
// refused USER keeps it open. Lines that do not fit the 4095-byte buffer fail with a 500 reply
// that the client makes itself. Each case is named by its Name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedLogin,
    ::testing::Values(
        // Continuation lines and a line without a code do not count as the
        // greeting; only its last line does.
        LoginCase{"MultiLineGreeting",
                  "220-Welcome\r\n220-second line\r\n 220 indented text\r\n220 ready\r\n",
                  {},
                  0,
                  "",
                  kUserPass,
                  true},
        LoginCase{"UserAnswered230SkipsPass",
                  "220 ready\r\n",
                  {{"USER", "230 No password needed\r\n"}},
                  0,
                  "",
                  {"USER user"},
                  true},
        LoginCase{"PassAnswered202Fails",
                  "220 ready\r\n",
                  {{"PASS", "202 Command not needed\r\n"}},
                  202,
                  "202 Command not needed",
                  kUserPass,
                  true},
        LoginCase{"UserRefused",
                  "220 ready\r\n",
                  {{"USER", "530 Not allowed\r\n"}},
                  530,
                  "530 Not allowed",
                  {"USER user"},
                  true},
        LoginCase{
            "GreetingNot220", "421 Too many users\r\n", {}, 421, "421 Too many users", {}, false},
        // A server that never ends its reply is cut off at 64 KB, however
        // much more it sends.
        LoginCase{"EndlessMultiLineGreeting",
                  QByteArray("220-welcome\r\n").repeated(100000),
                  {},
                  500,
                  "The server sent a reply longer than 64 KB; the connection was closed.",
                  {},
                  false},
        // Terminal controls in a reply are shown escaped, never raw.
        LoginCase{"EscapeSequencesInAReply",
                  "220 ready\r\n",
                  {{"USER", "530 \x1b]0;owned\x07\x1b[2J\x9b no\r\n"}},
                  530,
                  "530 \\x1b]0;owned\\x07\\x1b[2J\\x9b no",
                  {"USER user"},
                  true},
        LoginCase{"GreetingLongerThanTheBuffer",
                  QByteArray(5000, 'x'),
                  {},
                  500,
                  "500 Reply line too long",
                  {},
                  false},
        // 4095 characters and the line feed do not fit in 4095 bytes ...
        LoginCase{"LineOf4095Characters",
                  "220 " + QByteArray(4091, 'x') + "\n",
                  {},
                  500,
                  "500 Reply line too long",
                  {},
                  false},
        // ... 4094 and the line feed do.
        LoginCase{"LineOf4094Characters",
                  "220 " + QByteArray(4090, 'x') + "\n",
                  {},
                  0,
                  "",
                  kUserPass,
                  true}),
    [](const auto& info) { return std::string(info.param.Name); });

// An empty password is not rejected by Connect up front, unlike an empty user name in the misuse
// test; the failure comes back as a connect completion with code 500.
TEST_F(ScriptedFtp, Connect_EmptyPasswordAskedForFailsTheLogin) {
    m_Client.SetPassWord("");
    m_Client.Connect();
    ASSERT_TRUE(m_Rec.WaitDone());
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqConnect, 500}));
    EXPECT_EQ(m_Client.ErrorMessage(), "500 FtpException: Password empty");
}

// The completion code is the socket's errno while StatusCode holds 500; the recorded states
// include no fsConnected because no connection was made.
TEST_F(ScriptedFtp, Connect_RefusedConnectionSaysSoInPlainWords) {
    // UnusedLoopbackPort picks a port nothing listens on, so the connect is refused.
    const quint16 port = UnusedLoopbackPort();
    m_Client.SetPort(std::to_string(port));
    m_Client.Connect();
    ASSERT_TRUE(m_Rec.WaitDone());
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqConnect, ECONNREFUSED}));
    EXPECT_EQ(m_Client.ErrorMessage(),
              "Could not connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
    EXPECT_EQ(m_Client.StatusCode(), 500);
    EXPECT_EQ(m_Rec.States, (std::vector<TFtpState>{fsDnsLookup, fsWaitingBanner, fsReady}));
    EXPECT_FALSE(m_Client.Connected());
}

// The .invalid top-level name is reserved and never resolves. The completion carries the
// resolver's EAI_NONAME while RequestResult is 500, and only the lookup state is passed through.
TEST_F(ScriptedFtp, Connect_UnknownHostNamesTheHostAndTheResolversReason) {
    m_Client.SetHostName("no-such-host.invalid");
    m_Client.Connect();
    ASSERT_TRUE(m_Rec.WaitDone());
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqConnect, EAI_NONAME}));
    EXPECT_EQ(m_Client.ErrorMessage(),
              "Could not find the host no-such-host.invalid: name or service not known");
    EXPECT_EQ(m_Client.RequestResult(), 500);
    EXPECT_EQ(m_Rec.States, (std::vector<TFtpState>{fsDnsLookup, fsReady}));
}

// A name instead of a literal address goes through the lookup before connecting.
TEST_F(ScriptedFtp, Connect_HostNameIsLookedUp) {
    m_Client.SetHostName("localhost");
    ConnectOk();
}

// ------------------------------------------------------- single requests

enum class RequestOp { Cwd, Pwd, TypeSet, Mkd, Quit };

struct RequestCase {
    const char* Name;
    // Selects which client call the shared test body makes.
    RequestOp Op;
    // Command word whose scripted reply is replaced.
    std::string Word;
    QByteArray Reply;
    // Request kind the completion must report.
    TFtpRequest Kind;
    int Error;
    std::string ErrorMessage;
    // DirResult expected afterwards, empty when the reply names no directory.
    std::string DirResult;
};

class ScriptedRequest : public ScriptedFtp, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ScriptedRequest, EndsWithKindCodeAndMessage) {
    const RequestCase& c = GetParam();
    // Set before connecting, so it applies from the first command.
    m_Server.Replies[c.Word] = c.Reply;
    ConnectOk();
    // Both names are set so every operation finds its argument non-empty; an empty HostDirName
    // makes Cwd throw, as the misuse test shows.
    m_Client.SetHostDirName("/d");
    m_Client.SetHostFileName("/n");
    const RequestDone d = Run([&] {
        switch (c.Op) {
        case RequestOp::Cwd:
            m_Client.Cwd();
            break;
        case RequestOp::Pwd:
            m_Client.Pwd();
            break;
        case RequestOp::TypeSet:
            m_Client.TypeSet();
            break;
        case RequestOp::Mkd:
            m_Client.Mkd();
            break;
        case RequestOp::Quit:
            m_Client.Quit();
            break;
        }
    });
    EXPECT_EQ(d, (RequestDone{c.Kind, c.Error}));
    EXPECT_EQ(m_Client.ErrorMessage(), c.ErrorMessage);
    EXPECT_EQ(m_Client.DirResult(), c.DirResult);
    // The client is back in fsReady whether the request succeeded or failed.
    EXPECT_EQ(m_Client.State(), fsReady);
}

// A CWD reply of 250 with a quoted path fills DirResult; 200 succeeds with DirResult empty. In a
// 257 reply doubled quotes stand for one, so "/home/""q""" yields /home/"q". In a multi-line reply
// only the last line's code and text count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedRequest,
    ::testing::Values(
        RequestCase{"Cwd250", RequestOp::Cwd, "CWD", "250 \"/d\" is current\r\n", rqCwd, 0, "",
                    "/d"},
        RequestCase{"Cwd200", RequestOp::Cwd, "CWD", "200 ok\r\n", rqCwd, 0, "", ""},
        RequestCase{"Cwd550", RequestOp::Cwd, "CWD", "550 No such directory\r\n", rqCwd, 550,
                    "550 No such directory", ""},
        RequestCase{"Pwd257", RequestOp::Pwd, "PWD", "257 \"/home/\"\"q\"\"\" is current\r\n",
                    rqPwd, 0, "", "/home/\"q\""},
        RequestCase{"Pwd500", RequestOp::Pwd, "PWD", "500 Unknown\r\n", rqPwd, 500, "500 Unknown",
                    ""},
        RequestCase{"TypeSet200", RequestOp::TypeSet, "TYPE", "200 Type set to I\r\n", rqTypeSet, 0,
                    "", ""},
        RequestCase{"TypeSet504", RequestOp::TypeSet, "TYPE", "504 Not supported\r\n", rqTypeSet,
                    504, "504 Not supported", ""},
        RequestCase{"Mkd257", RequestOp::Mkd, "MKD", "257 \"/n\" created\r\n", rqMkd, 0, "", "/n"},
        // MKD must answer 257; 250 is not accepted.
        RequestCase{"Mkd250", RequestOp::Mkd, "MKD", "250 Directory created\r\n", rqMkd, 250,
                    "250 Directory created", ""},
        RequestCase{"MultiLineReplyCountsAtItsEnd", RequestOp::Pwd, "PWD",
                    "257-first\r\n257-second\r\n257 \"/m\" is current\r\n", rqPwd, 0, "", "/m"},
        // A code that reads as 0 is still a refusal.
        RequestCase{"PwdCodeZero", RequestOp::Pwd, "PWD", "000 odd\r\n", rqPwd, 500, "000 odd", ""},
        RequestCase{"Quit500", RequestOp::Quit, "QUIT", "500 No\r\n", rqQuit, 500, "500 No", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// The refusal of MKD after a refused CWD is MKD's own, not the CWD's.
TEST_F(ScriptedFtp, SingleRequests_ReportTheirOwnError) {
    // Both refusals are scripted up front; each request must report its own code and message.
    m_Server.Replies["CWD"] = "550 Missing\r\n";
    m_Server.Replies["MKD"] = "521 Refused\r\n";
    ConnectOk();
    m_Client.SetHostDirName("/d");
    m_Client.SetHostFileName("/d");
    EXPECT_EQ(Run([&] { m_Client.Cwd(); }), (RequestDone{rqCwd, 550}));
    EXPECT_EQ(m_Client.ErrorMessage(), "550 Missing");
    EXPECT_EQ(Run([&] { m_Client.Mkd(); }), (RequestDone{rqMkd, 521}));
    EXPECT_EQ(m_Client.ErrorMessage(), "521 Refused");
    // RequestResult follows the latest request, not the first failure.
    EXPECT_EQ(m_Client.RequestResult(), 521);
    // Removing the override restores the server's default reply, and a success clears the earlier
    // error text.
    m_Server.Replies.erase("CWD");
    EXPECT_EQ(Run([&] { m_Client.Cwd(); }), (RequestDone{rqCwd, 0}));
    EXPECT_EQ(m_Client.ErrorMessage(), "");
    // A one-byte file is enough to show that an upload after refused requests still succeeds with
    // an empty message.
    m_Client.SetLocalFileName(WriteFile("x"));
    EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, 0}));
    EXPECT_EQ(m_Client.ErrorMessage(), "");
}

TEST_F(ScriptedFtp, OnCommandMayRewriteTheCommandSent) {
    ConnectOk();
    // The command text arrives by reference before it is sent; whatever the handler leaves there
    // is both sent and displayed.
    m_Client.OnCommand = [](TCustomFtpClient*, std::string& cmd) {
        if (cmd == "PWD")
            cmd = "XPWD";
    };
    // The expected 502 differs from a normal PWD's success, showing that the server answered the
    // rewritten word.
    EXPECT_EQ(Run([&] { m_Client.Pwd(); }), (RequestDone{rqPwd, 502}));
    EXPECT_EQ(m_Server.Commands.back(), "XPWD");
    EXPECT_TRUE(m_Rec.Displayed("> XPWD"));
}

TEST_F(ScriptedFtp, ServerHangingUpFailsTheRunningRequest) {
    // The server drops the control connection when CWD arrives.
    m_Server.HangUpOn = "CWD";
    ConnectOk();
    m_Client.SetHostDirName("/d");
    // The lost connection becomes a 500 completion for the request in flight, with the session
    // closed and the client ready again.
    EXPECT_EQ(Run([&] { m_Client.Cwd(); }), (RequestDone{rqCwd, 500}));
    EXPECT_EQ(m_Client.ErrorMessage(), "500 Connection closed by the server");
    EXPECT_FALSE(m_Client.Connected());
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
    EXPECT_EQ(m_Client.State(), fsReady);
}

// ------------------------------------------------------------------ upload

struct UploadCase {
    const char* Name;
    // Chooses PASV or PORT for the data connection.
    bool Passive;
    // When the server sends its final STOR reply, relative to closing the data connection.
    ScriptedFtpServer::TFinalReply FinalReply;
    // File size in bytes; the cases include zero and exactly one block.
    int Size;
};

class ScriptedUpload : public ScriptedFtp, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(ScriptedUpload, SendsTheFileAndCompletesOnce) {
    const UploadCase& c = GetParam();
    m_Server.FinalReply = c.FinalReply;
    m_Client.SetPassive(c.Passive);
    const QByteArray data = RandomBytes(size_t(c.Size));
    m_Client.SetLocalFileName(WriteFile(data));
    m_Client.SetHostFileName("f.bin");
    std::vector<std::int64_t> progress;
    // The abort flag is left untouched, so these uploads run to the end.
    m_Client.OnProgress = [&](TCustomFtpClient*, std::int64_t count, bool&) {
        progress.push_back(count);
    };
    ConnectOk();
    EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, 0})) << m_Client.ErrorMessage();
    // When the final reply comes before the data closes, the completion can arrive before the
    // server has read everything, so the bytes are compared only after it reports the data
    // connection closed.
    EXPECT_TRUE(WaitUntil([&] { return m_Server.DataConnectionClosed; }));
    EXPECT_EQ(m_Server.Uploaded, data);
    EXPECT_EQ(m_Client.ByteCount(), c.Size);
    // Blocks of at most 1514 bytes, one progress event each, the last one
    // reporting the whole file.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), c.Size);
    // For 5000 bytes, (5000 + 1513) / 1514 gives 4 blocks, and adding the initial 0 makes 5
    // events. Zero bytes gives one event, 0, and 1514 gives two, 0 and 1514.
    EXPECT_EQ(progress.size(), size_t(c.Size + 1513) / 1514 + 1);
    // In active mode the third command, after USER and PASS, is PORT with the loopback address and
    // the port split into two byte values.
    if (!c.Passive) {
        const QRegularExpression portCmd("^PORT 127,0,0,1,\\d+,\\d+$");
        EXPECT_TRUE(portCmd.match(QString::fromStdString(m_Server.Commands[2])).hasMatch())
            << m_Server.Commands[2];
    }
    // A second completion of the upload would arrive before this one.
    EXPECT_EQ(Run([&] { m_Client.Pwd(); }), (RequestDone{rqPwd, 0}));
    // Three completions: connect, the upload and the PWD.
    EXPECT_EQ(m_Rec.Done.size(), 3u);
}

using FR = ScriptedFtpServer::TFinalReply;
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedUpload,
    ::testing::Values(UploadCase{"PassiveFinalAfterClose", true, FR::AfterDataClose, 5000},
                      UploadCase{"PassiveFinalBeforeClose", true, FR::WithFirstReply, 5000},
                      UploadCase{"PassiveZeroBytes", true, FR::AfterDataClose, 0},
                      UploadCase{"PassiveExactBlock", true, FR::AfterDataClose, 1514},
                      UploadCase{"ActiveFinalAfterClose", false, FR::AfterDataClose, 5000},
                      UploadCase{"ActiveFinalBeforeClose", false, FR::WithFirstReply, 5000},
                      UploadCase{"ActiveZeroBytes", false, FR::WithFirstReply, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// The server advertises an unrelated address in its 227 reply, yet the upload arrives, so the
// client connects to the control connection's host and uses only the port from the reply.
TEST_F(ScriptedFtp, Put_PassiveIgnoresTheAddressIn227) {
    m_Server.PasvAddress = "10,9,8,7";
    const QByteArray data = RandomBytes(3000);
    m_Client.SetLocalFileName(WriteFile(data));
    m_Client.SetHostFileName("f.bin");
    ConnectOk();
    EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, 0})) << m_Client.ErrorMessage();
    EXPECT_TRUE(WaitUntil([&] { return m_Server.DataConnectionClosed; }));
    EXPECT_EQ(m_Server.Uploaded, data);
    // rfind starting at 0 is a prefix test that returns 0 only when the reply begins with that
    // text; the raw reply is kept with the foreign address.
    EXPECT_EQ(m_Client.PasvResponse().rfind("227 Entering Passive Mode (10,9,8,7,", 0), 0u);
}

struct UploadFailure {
    const char* Name;
    // Runs after the file and names are set and before connecting, so it may change either side.
    std::function<void(ScriptedFtpServer&, TFtpClient&)> Setup;
    int Error;
    std::string ErrorMessage; // "$FILE" stands for the local file's path
    std::string Shown;        // a line OnDisplay must have shown, if any
};

class ScriptedUploadFailure : public ScriptedFtp,
                              public ::testing::WithParamInterface<UploadFailure> {};

TEST_P(ScriptedUploadFailure, EndsWithCodeAndMessage) {
    const UploadFailure& c = GetParam();
    // A 20000-byte file spans many blocks, so the progress abort can trigger partway through.
    const std::string file = WriteFile(RandomBytes(20000));
    m_Client.SetLocalFileName(file);
    m_Client.SetHostFileName("f.bin");
    c.Setup(m_Server, m_Client);
    ConnectOk();
    EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, c.Error}));
    std::string expected = c.ErrorMessage;
    // Only the first $FILE is replaced, 5 being the marker's length; the path is read back from
    // the client because Setup may have changed it.
    if (auto at = expected.find("$FILE"); at != std::string::npos)
        expected.replace(at, 5, m_Client.LocalFileName());
    EXPECT_EQ(m_Client.ErrorMessage(), expected);
    if (!c.Shown.empty()) {
        EXPECT_TRUE(m_Rec.Displayed(c.Shown)) << c.Shown;
    }
    EXPECT_EQ(m_Client.State(), fsReady);
    // Whatever step failed, the data socket is closed afterwards.
    EXPECT_EQ(m_Client.DataSocket().State(), wsClosed);
    // The control connection stays usable.
    EXPECT_EQ(Run([&] { m_Client.Pwd(); }), (RequestDone{rqPwd, 0}));
}

// A failed data connection reports 550 with the socket's errno in the text. A local file that
// cannot be opened, whether missing or a folder, reports 426 with its path. Both cancellation
// hooks end the upload with 426 instead of success.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedUploadFailure,
    ::testing::Values(
        UploadFailure{"PasvRefused",
                      [](ScriptedFtpServer& s, TFtpClient&) {
                          // A refused PASV ends the upload before STOR.
                          s.Replies["PASV"] = "502 No passive mode\r\n";
                      },
                      502, "502 No passive mode", ""},
        UploadFailure{"PortRefused",
                      [](ScriptedFtpServer& s, TFtpClient& c) {
                          // PORT is only sent in active mode, so the refusal needs it switched
                          // off.
                          c.SetPassive(false);
                          s.Replies["PORT"] = "501 Bad address\r\n";
                      },
                      501, "501 Bad address", ""},
        UploadFailure{
            "StorRefused",
            [](ScriptedFtpServer& s, TFtpClient&) { s.StorFirstReply = "553 Not allowed\r\n"; },
            553, "553 Not allowed", ""},
        UploadFailure{
            "FinalReplyFailed",
            [](ScriptedFtpServer& s, TFtpClient&) { s.StorFinalReply = "451 Disk full\r\n"; }, 451,
            "451 Disk full", "! STOR Failed"},
        UploadFailure{
            "DataConnectionRefused",
            [](ScriptedFtpServer& s, TFtpClient&) { s.PasvPort = UnusedLoopbackPort(); }, 550,
            "Unable to establish data connection, error #" + std::to_string(ECONNREFUSED), ""},
        UploadFailure{"LocalFileMissing",
                      [](ScriptedFtpServer&, TFtpClient& c) {
                          // The added suffix names a file that does not exist.
                          c.SetLocalFileName(c.LocalFileName() + ".missing");
                      },
                      426, "426 Unable to open local file $FILE", ""},
        UploadFailure{"LocalFileIsAFolder",
                      [](ScriptedFtpServer&, TFtpClient& c) {
                          const std::string f = c.LocalFileName();
                          // Cutting at the last slash leaves the temporary folder's path.
                          c.SetLocalFileName(f.substr(0, f.rfind('/')));
                      },
                      426, "426 Unable to open local file $FILE", ""},
        UploadFailure{"CancelledBeforeTransmit",
                      [](ScriptedFtpServer&, TFtpClient& c) {
                          c.OnReadyToTransmit = [](TCustomFtpClient*, bool& cancel) {
                              // Setting the flag in this hook cancels the upload with 426.
                              cancel = true;
                          };
                      },
                      426, "426 Transmit cancelled by application",
                      "! 426 Transmit cancelled by application"},
        // Cutting the upload short must not pass for a complete file.
        UploadFailure{"AbortFromProgress",
                      [](ScriptedFtpServer&, TFtpClient& c) {
                          c.OnProgress = [](TCustomFtpClient*, std::int64_t count, bool& abort) {
                              // With 1514-byte blocks the flag is first set at the report of 3028
                              // bytes, well short of the whole file.
                              abort = count >= 3000;
                          };
                      },
                      426, "426 Abort requested", "! Abort requested"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ------------------------------------------------------------------- abort

TEST_F(ScriptedFtp, AbortSession_StopsARequestTheServerNeverAnswers) {
    m_Server.Replies["CWD"] = ""; // silence
    ConnectOk();
    m_Client.SetHostDirName("/d");
    m_Client.Cwd();
    // Three commands (USER, PASS, CWD) mean the CWD has reached the server and is waiting for a
    // reply that never comes.
    ASSERT_TRUE(WaitUntil([&] { return m_Server.Commands.size() == 3; }, 5000));
    // Delivers pending events so that any due completion would be recorded before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_Rec.Done.size(), 1u); // no time limit of its own
    // A one-second limit on the abort itself; the call below returns well inside it.
    m_Client.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    // Returns false because a request was in flight; the client is closed and ready when it
    // returns, and the 426 completion for CWD follows.
    EXPECT_FALSE(m_Client.AbortSession());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(m_Client.State(), fsReady);
    EXPECT_FALSE(m_Client.Connected());
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
    ASSERT_TRUE(m_Rec.WaitDone(2));
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqCwd, 426}));
    EXPECT_EQ(m_Client.ErrorMessage(), "426 Operation aborted.");
}

TEST_F(ScriptedFtp, AbortSession_WhileIdleClosesAndReturnsTrue) {
    ConnectOk();
    // With nothing running, the abort returns true.
    EXPECT_TRUE(m_Client.AbortSession());
    EXPECT_FALSE(m_Client.Connected());
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
    EXPECT_EQ(m_Client.State(), fsReady);
    // A new session can start at once.
    ConnectOk();
    // Two accepted control connections show that the second ConnectOk opened a fresh session.
    EXPECT_EQ(m_Server.ControlConnections, 2);
}

TEST_F(ScriptedFtp, AbortSession_DuringTheGreetingAndDuringAnUpload) {
    // An empty greeting leaves the client waiting for the banner.
    m_Server.Greeting = "";
    m_Client.Connect();
    // Waiting until the server has accepted the connection makes the abort hit the banner wait
    // instead of the lookup or the connect.
    ASSERT_TRUE(WaitUntil([&] { return m_Server.ControlConnections == 1; }, 5000));
    EXPECT_FALSE(m_Client.AbortSession());
    ASSERT_TRUE(m_Rec.WaitDone());
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqConnect, 426}));

    m_Server.Greeting = "220 ready\r\n";
    // The server never sends the final STOR reply, so the upload stays open after all bytes have
    // gone out.
    m_Server.FinalReply = ScriptedFtpServer::TFinalReply::Never;
    m_Client.SetLocalFileName(WriteFile(RandomBytes(4000)));
    m_Client.SetHostFileName("f.bin");
    ConnectOk();
    m_Client.Put();
    // The closed data connection means every byte was sent and only the final reply is
    // outstanding.
    ASSERT_TRUE(WaitUntil([&] { return m_Server.DataConnectionClosed; }, 5000));
    EXPECT_FALSE(m_Client.AbortSession());
    // Three completions: the aborted connect, the second connect and the aborted upload.
    ASSERT_TRUE(m_Rec.WaitDone(3));
    EXPECT_EQ(m_Rec.Last(), (RequestDone{rqPut, 426}));
    EXPECT_EQ(m_Client.ErrorMessage(), "426 Operation aborted.");
}

TEST_F(ScriptedFtp, AbortSession_GivesUpAfterTimeoutWhenTheClientDoesNotSettle) {
    ConnectOk();
    m_Server.Greeting = ""; // from now on a server that never greets
    // A handler that opens a new session as soon as the abort leaves the
    // client ready keeps it from settling.
    bool restarted = false;
    m_Client.OnStateChange = [&](TCustomFtpClient* c) {
        if (c->State() == fsReady && !restarted && !c->Connected()) {
            restarted = true;
            m_Client.Connect();
        }
    };
    // The timeout is in seconds; one second is the bound the waiting time below is checked
    // against.
    m_Client.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Client.AbortSession());
    const auto waited = std::chrono::steady_clock::now() - start;
    // The abort waits out the full second before giving up, and reports this as 426 Timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(m_Client.ErrorMessage(), "426 Timeout");
    EXPECT_EQ(m_Client.RequestResult(), 426);
    EXPECT_EQ(m_Client.State(), fsReady);
    // Even when it gives up, the control connection is closed.
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
}

// ------------------------------------------------------------------ misuse

TEST_F(ScriptedFtp, Misuse_RaisesAtOnceWithItsText) {
    // Before any connect, each request throws at once.
    EXPECT_EQ(ThrownText([&] { m_Client.Cwd(); }), "FTP component not connected");
    EXPECT_EQ(ThrownText([&] { m_Client.Put(); }), "FTP component not connected");
    EXPECT_EQ(ThrownText([&] { m_Client.Quit(); }), "FTP component not connected");
    m_Client.SetUserName("");
    // Connect checks its settings before starting, so these throws leave the recorded states
    // empty.
    EXPECT_EQ(ThrownText([&] { m_Client.Connect(); }), "UserName empty");
    m_Client.SetUserName("user");
    m_Client.SetHostName("");
    EXPECT_EQ(ThrownText([&] { m_Client.Connect(); }), "DNS lookup: invalid host name.");
    m_Client.SetHostName("127.0.0.1");
    EXPECT_EQ(m_Client.State(), fsReady);
    EXPECT_TRUE(m_Rec.States.empty());

    m_Client.Connect();
    // While the connect is still running, another request is refused as not ready.
    EXPECT_EQ(ThrownText([&] { m_Client.Pwd(); }), "FTP component not ready");
    ASSERT_TRUE(m_Rec.WaitDone());
    // After login each call checks its own preconditions; none of these throws produces a
    // completion.
    EXPECT_EQ(ThrownText([&] { m_Client.Connect(); }), "FTP component already connected");
    EXPECT_EQ(ThrownText([&] { m_Client.Cwd(); }), "HostDirName empty");
    EXPECT_EQ(ThrownText([&] { m_Client.Put(); }), "LocalFileName empty");
    // The connection type cannot change while connected and keeps its old value.
    EXPECT_EQ(ThrownText([&] { m_Client.SetConnectionType(ftpSocks5); }),
              "FTP component connected");
    EXPECT_EQ(m_Client.ConnectionType(), ftpDirect);
    // None of them disturbed the session.
    EXPECT_EQ(Run([&] { m_Client.Pwd(); }), (RequestDone{rqPwd, 0}));
    // Two completions, the connect and the PWD; the refused calls added none.
    EXPECT_EQ(m_Rec.Done.size(), 2u);
}

TEST_F(ScriptedFtp, Misuse_InsideOnRequestDoneGoesToOnBgException) {
    std::vector<std::string> caught;
    // Exceptions from calls made inside a completion callback cannot reach the test, so they are
    // passed here.
    m_Client.OnBgException = [&](TCustomFtpClient*, const std::exception& e) {
        caught.push_back(e.what());
    };
    m_Rec.Next = [&](TFtpRequest rq, int) {
        if (rq == rqConnect)
            m_Client.Cwd(); // HostDirName is empty
    };
    ConnectOk();
    ASSERT_TRUE(WaitUntil([&] { return !caught.empty(); }));
    EXPECT_EQ(caught, (std::vector<std::string>{"HostDirName empty"}));
    // Without a handler the exception is dropped and the client carries on.
    m_Client.OnBgException = nullptr;
    m_Rec.Next = [&](TFtpRequest rq, int) {
        if (rq == rqPwd)
            m_Client.Put(); // LocalFileName is empty
    };
    // PWD still completes with 0 although its completion handler's Put threw, and a following CWD
    // works.
    EXPECT_EQ(Run([&] { m_Client.Pwd(); }), (RequestDone{rqPwd, 0}));
    m_Client.SetHostDirName("/d");
    EXPECT_EQ(Run([&] { m_Client.Cwd(); }), (RequestDone{rqCwd, 0}));
}

// A fresh client with no server, showing its property defaults and its state.
TEST(FtpClientDefaults, PublishedPropertiesStartWithTheirDefaults) {
    TFtpClient c;
    EXPECT_EQ(c.Timeout(), 15);
    EXPECT_FALSE(c.MultiThreaded());
    EXPECT_EQ(c.HostName(), "");
    // The default port is the service name, not a number.
    EXPECT_EQ(c.Port(), "ftp");
    EXPECT_TRUE(c.Binary());
    EXPECT_FALSE(c.DisplayFileFlag());
    EXPECT_EQ(c.ShareMode(), ftpShareExclusive);
    // By default Options holds exactly ftpAcceptLF.
    EXPECT_EQ(c.Options(), TFtpOptions(ftpAcceptLF));
    EXPECT_EQ(c.ConnectionType(), ftpDirect);
    EXPECT_EQ(c.State(), fsReady);
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.ControlConnectionOpen());
    // Every connection type but a direct one needs passive mode.
    c.SetConnectionType(ftpProxy);
    c.SetPassive(false);
    EXPECT_TRUE(c.Passive());
    c.SetConnectionType(ftpDirect);
    c.SetPassive(false);
    EXPECT_FALSE(c.Passive());
}

} // namespace
