// The upload's steps against real servers: pyftpdlib for what a willing or
// refusing server does, the scripted server for what pyftpdlib will not do
// on request.
#include "UploadRun.h"
#include "LoopbackPort.h"
#include "PyftpdlibServer.h"
#include "ScriptedFtpServer.h"
#include "WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>

namespace tessaly {
namespace {

// Records what the run shows and answers the folder question from a script.
struct Recorder : TUploadObserver {
    // Each callback appends in the order it is called, so a test can compare whole sequences.
    std::vector<std::string> Statuses, Files, Errors;
    // One entry per ShowProgress call; the tests read .second as the overall total, which must
    // never exceed the bytes of all files.
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
    // The answers are used front first, one per question. Once the queue is empty, every further
    // question is answered no.
    std::deque<bool> FolderAnswers;
    // FinishedCount lets tests check that a run ends exactly once, not just that it ends.
    int Asked = 0, FinishedCount = 0;
    bool Success = false;
    // These hooks let a test act from inside a callback, for example to cancel while a transfer is
    // under way.
    std::function<void()> OnFile;     // runs when a file starts
    std::function<void()> OnProgress; // runs on each progress report

    void ShowStatus(const std::string& text) override { Statuses.push_back(text); }
    void ShowFile(const std::string& path, std::int64_t) override {
        Files.push_back(path);
        if (OnFile)
            OnFile();
    }
    void ShowProgress(std::int64_t f, std::int64_t all) override {
        Progress.emplace_back(f, all);
        if (OnProgress)
            OnProgress();
    }
    // For example, FolderAnswers {true} answers the first question yes, and any later question no.
    bool AskCreateFolder() override {
        ++Asked;
        bool yes = !FolderAnswers.empty() && FolderAnswers.front();
        if (!FolderAnswers.empty())
            FolderAnswers.pop_front();
        return yes;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void Finished(bool ok) override {
        ++FinishedCount;
        Success = ok;
    }
};

// Makes pseudo-random bytes from a fixed seed, so the same seed always gives the same content and
// a failure can be reproduced. Each byte is the low 8 bits of one mt19937 output.
QByteArray Bytes(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray data(qsizetype(size), '\0');
    for (auto& c : data)
        c = char(gen() & 0xff);
    return data;
}

// Five local files in a temporary folder. Paths, Content and the sizes share one index order, so a
// server copy can be checked against its source.
class UploadFiles {
  public:
    // Every file gets its own seed, 1 to 5, so no two contents are alike. The zero-byte smfile.gif
    // tests an empty transfer. Total comes to 70000 + 5000 + 1514 + 0 + 333 = 76847.
    UploadFiles() {
        // The order of the list: page, sitemap, the three images.
        const std::pair<const char*, size_t> wanted[] = {{"sitemap.html", 70000},
                                                         {"sitemap.xml", 5000},
                                                         {"smfolder.gif", 1514},
                                                         {"smfile.gif", 0},
                                                         {"smimg.gif", 333}};
        unsigned seed = 1;
        for (auto [name, size] : wanted) {
            QByteArray data = Bytes(size, seed++);
            QFile f(Dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(data);
            Paths.push_back(f.fileName().toStdString());
            Content.push_back(data);
            Total += std::int64_t(size);
        }
    }
    QTemporaryDir Dir;
    std::vector<std::string> Paths;
    std::vector<QByteArray> Content;
    std::int64_t Total = 0;
};

// Builds a site record for these tests with a fixed timeout of 10 seconds.
TServerData Site(const std::string& host, quint16 port, const std::string& user,
                 const std::string& pass, bool passive = true) {
    TServerData s;
    s.ItemName = "Test site";
    s.HostName = host;
    s.Port = port;
    s.Username = user;
    s.Password = pass;
    s.PassiveMode = passive;
    s.Timeout = 10;
    return s;
}

// The bool parameter is the passive-mode flag: true runs in passive mode, false in active mode.
class UploadAgainstPyftpdlib : public WithFtpServer<::testing::TestWithParam<bool>> {
  protected:
    void SetUp() override { ASSERT_TRUE(s_ok) << s_why; }

    // Pyftpdlib's user that may write, in the mode given by the current parameter.
    TServerData Writer() const {
        return Site("127.0.0.1", s_server->Port(), PyftpdlibServer::kUser, PyftpdlibServer::kPass,
                    GetParam());
    }
    // Runs the upload to its end (or until give-up ms).
    void RunToEnd(TUploadRun& run, int ms = 30000) {
        run.Start();
        EXPECT_TRUE(WaitUntil([&] { return m_Rec.FinishedCount > 0; }, ms));
    }
    static QByteArray Remote(const QString& path) {
        QFile f(s_server->Home() + "/" + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // A folder name of its own for each test and mode.
    std::string Folder(const char* base) const {
        // Both modes share one server home, so "site" becomes "site-pasv" or "site-port" and the
        // two runs never touch each other's files.
        return std::string(base) + (GetParam() ? "-pasv" : "-port");
    }

    Recorder m_Rec;
    UploadFiles m_Files;
};

// The folder is made beforehand, so no folder question may be asked.
TEST_P(UploadAgainstPyftpdlib, AllFilesArriveInOrderByteExact) {
    std::string folder = Folder("site");
    QDir(s_server->Home()).mkdir(QString::fromStdString(folder));
    TUploadRun run(m_Files.Paths, Writer(), folder, m_Rec);
    std::vector<std::string> display;
    // Collects every line of the session display, so the test can check how the password is shown.
    run.Client().OnDisplay = [&](TCustomFtpClient*, std::string& line) { display.push_back(line); };
    RunToEnd(run);
    EXPECT_TRUE(m_Rec.Success) << (m_Rec.Errors.empty() ? "" : m_Rec.Errors[0]);
    EXPECT_TRUE(m_Rec.Errors.empty());
    EXPECT_EQ(m_Rec.Asked, 0);
    // The session display never shows the password.
    EXPECT_NE(std::find(display.begin(), display.end(), "> PASS ****"), display.end());
    for (const std::string& line : display)
        EXPECT_EQ(line.find(PyftpdlibServer::kPass), std::string::npos) << line;
    EXPECT_EQ(m_Rec.FinishedCount, 1);
    // From the last entry to the first: images, then sitemap, then the page.
    std::vector<std::string> order(m_Files.Paths.rbegin(), m_Files.Paths.rend());
    EXPECT_EQ(m_Rec.Files, order);
    for (size_t i = 0; i < m_Files.Paths.size(); ++i) {
        QString name = QFileInfo(QString::fromStdString(m_Files.Paths[i])).fileName();
        EXPECT_EQ(Remote(QString::fromStdString(folder) + "/" + name), m_Files.Content[i])
            << name.toStdString();
    }
    // Here that total is 76847 bytes.
    EXPECT_EQ(run.TotalBytes(), m_Files.Total);
    ASSERT_FALSE(m_Rec.Progress.empty());
    // The last report must reach the total, and no report may ever go past it.
    EXPECT_EQ(m_Rec.Progress.back().second, m_Files.Total); // the overall bar ends at the total
    for (const auto& p : m_Rec.Progress)
        EXPECT_LE(p.second, m_Files.Total);
    EXPECT_EQ(m_Rec.Statuses.front(), "Connecting to 127.0.0.1...");
    // The statuses must be exactly these four, in this order. The front check above gives a
    // shorter message when only the first one differs.
    EXPECT_EQ(m_Rec.Statuses,
              (std::vector<std::string>{"Connecting to 127.0.0.1...", "Connected to 127.0.0.1...",
                                        "Finding Initial Directory...", "Transferring..."}));
}

// With no server folder on the site and an empty folder argument, the file must land in the server
// home itself.
TEST_P(UploadAgainstPyftpdlib, NoFolderAnywhereUploadsIntoTheStartFolder) {
    // This list is replaced below by the renamed copy.
    std::vector<std::string> one = {m_Files.Paths[1]}; // the sitemap alone
    TServerData site = Writer();
    site.HostDirName.clear();
    // A name of its own so both modes can be told apart.
    QString name = GetParam() ? "pasv.xml" : "port.xml";
    // The copy gets a name for each mode, so the passive and active runs do not overwrite each
    // other's file in the shared home.
    QFile::copy(QString::fromStdString(m_Files.Paths[1]), m_Files.Dir.filePath(name));
    one = {m_Files.Dir.filePath(name).toStdString()};
    TUploadRun run(one, site, "", m_Rec);
    RunToEnd(run);
    EXPECT_TRUE(m_Rec.Success);
    EXPECT_EQ(Remote(name), m_Files.Content[1]);
}

// The folder does not exist, so the question comes up; the yes answer makes the folder, and all
// five files must follow into it.
TEST_P(UploadAgainstPyftpdlib, FolderQuestionYesMakesTheFolderAndSendsEveryFile) {
    std::string folder = Folder("made");
    m_Rec.FolderAnswers = {true};
    TUploadRun run(m_Files.Paths, Writer(), folder, m_Rec);
    RunToEnd(run);
    EXPECT_TRUE(m_Rec.Success) << (m_Rec.Errors.empty() ? "" : m_Rec.Errors[0]);
    EXPECT_EQ(m_Rec.Asked, 1);
    EXPECT_EQ(m_Rec.Files.size(), 5u); // no file skipped after the folder was made
    for (size_t i = 0; i < m_Files.Paths.size(); ++i) {
        QString name = QFileInfo(QString::fromStdString(m_Files.Paths[i])).fileName();
        EXPECT_EQ(Remote(QString::fromStdString(folder) + "/" + name), m_Files.Content[i]);
    }
}

// A no answer ends the run unsuccessfully but without an error. No file may be sent and no folder
// made on the server.
TEST_P(UploadAgainstPyftpdlib, FolderQuestionNoQuitsWithoutAnError) {
    std::string folder = Folder("declined");
    m_Rec.FolderAnswers = {false};
    TUploadRun run(m_Files.Paths, Writer(), folder, m_Rec);
    RunToEnd(run);
    EXPECT_FALSE(m_Rec.Success);
    EXPECT_EQ(m_Rec.Asked, 1);
    EXPECT_TRUE(m_Rec.Errors.empty());
    EXPECT_TRUE(m_Rec.Files.empty());
    EXPECT_FALSE(QDir(s_server->Home() + "/" + QString::fromStdString(folder)).exists());
}

// Both refusals come after the connection is made. The read-only user is refused with 550 and the
// wrong password with 530. rfind(prefix, 0) == 0 is a test that the error starts with that prefix.
TEST_P(UploadAgainstPyftpdlib, RefusalsAreReportedOnceAndEndTheRun) {
    struct Case {
        const char* What;
        TServerData Site;
        std::string Folder;
        const char* Start; // the shown error starts so
    } cases[] = {
        {"read-only user",
         Site("127.0.0.1", s_server->Port(), PyftpdlibServer::kReader, PyftpdlibServer::kPass,
              GetParam()),
         "", "Error 550 "},
        {"wrong password",
         Site("127.0.0.1", s_server->Port(), PyftpdlibServer::kUser, "wrong", GetParam()), "",
         "Error 530 "},
    };
    for (Case& c : cases) {
        Recorder r;
        TUploadRun run(m_Files.Paths, c.Site, c.Folder, r);
        run.Start();
        ASSERT_TRUE(WaitUntil([&] { return r.FinishedCount > 0; }, 30000)) << c.What;
        EXPECT_FALSE(r.Success) << c.What;
        ASSERT_EQ(r.Errors.size(), 1u) << c.What;
        EXPECT_EQ(r.Errors[0].rfind(c.Start, 0), 0u) << c.What << ": " << r.Errors[0];
        // A 550 reply to STOR must not be mistaken for a missing folder, so no question may be
        // asked.
        EXPECT_EQ(r.Asked, 0) << c.What; // a refused STOR is no missing folder
        // Nothing more happens afterwards.
        WaitUntil([] { return false; }, 200);
        EXPECT_EQ(r.Errors.size(), 1u);
        EXPECT_EQ(r.FinishedCount, 1);
    }
}

// The run is cancelled at three points: right after Start while the name lookup runs, once the
// client is connected, and from the first progress report. Each must end once, unsuccessfully,
// with no error.
TEST_P(UploadAgainstPyftpdlib, CancelAtEachStageEndsQuietly) {
    enum Stage { Lookup, Login, Put };
    for (Stage stage : {Lookup, Login, Put}) {
        Recorder r;
        TUploadRun run(m_Files.Paths, Writer(), "", r);
        // The hook is set before Start, so it is already in place for the first progress report.
        if (stage == Put)
            r.OnProgress = [&] { run.Cancel(); };
        run.Start();
        if (stage == Lookup)
            run.Cancel(); // before any event: the name lookup is under way
        if (stage == Login) {
            ASSERT_TRUE(WaitUntil([&] { return run.Client().Connected(); }, 10000));
            run.Cancel();
        }
        ASSERT_TRUE(WaitUntil([&] { return r.FinishedCount > 0; }, 10000)) << stage;
        EXPECT_FALSE(r.Success);
        // The streamed text is only evaluated when the check fails, that is when Errors is not
        // empty, so front() always has an element to read.
        EXPECT_TRUE(r.Errors.empty()) << stage << ": " << r.Errors.front();
        EXPECT_EQ(r.FinishedCount, 1);
        WaitUntil([] { return false; }, 100);
        EXPECT_EQ(r.FinishedCount, 1);
        EXPECT_TRUE(r.Errors.empty());
    }
}

// Each test runs twice, named Passive for true and Active for false.
INSTANTIATE_TEST_SUITE_P(Modes, UploadAgainstPyftpdlib, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

// Tests against the scripted server, whose fields, set before a run, decide its greeting and its
// replies.
class UploadAgainstScripted : public ::testing::Test {
  protected:
    TServerData ServerSite() { return Site("127.0.0.1", m_Server.Port(), "user", "pw"); }
    // After the end, Run waits another 100 ms and then checks that Finished came only once.
    void Run(TUploadRun& run, int ms = 15000) {
        run.Start();
        ASSERT_TRUE(WaitUntil([&] { return m_Rec.FinishedCount > 0; }, ms));
        WaitUntil([] { return false; }, 100); // nothing more may follow
        EXPECT_EQ(m_Rec.FinishedCount, 1);
    }
    ScriptedFtpServer m_Server;
    Recorder m_Rec;
    UploadFiles m_Files;
};

// Each case gets a fresh scripted server, set up by its Script before the run starts.
TEST_F(UploadAgainstScripted, ScriptedFailuresGiveTheirMessageOnceAndEnd) {
    struct Case {
        const char* What;
        std::function<void(ScriptedFtpServer&)> Script;
        std::string Folder;
        bool AnswerYes;
        const char* Error;
    } cases[] = {
        {"STOR refused", [](ScriptedFtpServer& s) { s.StorFirstReply = "550 No room\r\n"; }, "",
         false, "Error 550 No room"},
        {"MKD refused",
         [](ScriptedFtpServer& s) {
             // The CWD into "maps" fails, so the question comes and is answered yes. The MKD is
             // then refused, and the shown error must be that 553, not the CWD's 550.
             s.Replies["CWD"] = "550 No such folder\r\n";
             s.Replies["MKD"] = "553 Not allowed\r\n";
         },
         // MKD's own refusal, not the 550 of the CWD before it
         "maps", true, "The server refused to create the folder \"maps\": 553 Not allowed"},
        {"421 greeting", [](ScriptedFtpServer& s) { s.Greeting = "421 Too many users\r\n"; }, "",
         false, "Error 421 Too many users"},
        {"dropped during put", [](ScriptedFtpServer& s) { s.HangUpOn = "STOR"; }, "", false,
         "Error "},
        {"a second 550 after MKD",
         [](ScriptedFtpServer& s) {
             // Here MKD succeeds but the 550 to CWD stays, so the run must end with that 550
             // rather than asking again. Asked ≤ 1 checks that there is no second question.
             s.Replies["CWD"] = "550 No such folder\r\n";
             s.Replies["MKD"] = "257 \"maps\" created\r\n";
         },
         "maps", true, "Error 550 No such folder"},
    };
    for (Case& c : cases) {
        ScriptedFtpServer s;
        c.Script(s);
        Recorder r;
        r.FolderAnswers = {c.AnswerYes};
        TUploadRun run(m_Files.Paths, Site("127.0.0.1", s.Port(), "user", "pw"), c.Folder, r);
        run.Start();
        ASSERT_TRUE(WaitUntil([&] { return r.FinishedCount > 0; }, 15000)) << c.What;
        WaitUntil([] { return false; }, 100);
        EXPECT_FALSE(r.Success) << c.What;
        ASSERT_EQ(r.Errors.size(), 1u) << c.What;
        EXPECT_EQ(r.Errors[0].rfind(c.Error, 0), 0u) << c.What << ": " << r.Errors[0];
        EXPECT_LE(r.Asked, 1) << c.What;
        EXPECT_EQ(r.FinishedCount, 1) << c.What;
    }
}

// An empty greeting leaves the server accepting the connection but saying nothing. With a 1-second
// timeout, the message must name exactly 1 second and the site's port.
TEST_F(UploadAgainstScripted, ASilentServerEndsAfterTheSiteTimeout) {
    m_Server.Greeting = "";
    TServerData site = ServerSite();
    site.Timeout = 1;
    TUploadRun run(m_Files.Paths, site, "", m_Rec);
    Run(run, 10000);
    EXPECT_FALSE(m_Rec.Success);
    ASSERT_EQ(m_Rec.Errors.size(), 1u);
    EXPECT_EQ(m_Rec.Errors[0], "The server at 127.0.0.1:" + std::to_string(site.Port) +
                                   " did not answer for 1 seconds; the upload stopped.");
}

// Each case breaks the folder, the site or the file list. The run must then refuse inside Start,
// before any connection is made, with exactly one error.
TEST_F(UploadAgainstScripted, UnsafeArgumentsSendNothing) {
    struct Case {
        const char* What;
        std::function<void(TServerData&, std::string&, std::vector<std::string>&)> Change;
        const char* Error;
    } cases[] = {
        {"folder with CR LF",
         [](TServerData&, std::string& dir, std::vector<std::string>&) {
             dir = "maps\r\nDELE index.html";
         },
         "Error The remote folder holds a line break or NUL character; nothing was sent."},
        {"password with LF",
         [](TServerData& s, std::string&, std::vector<std::string>&) { s.Password = "pw\nSITE x"; },
         "Error The password holds a line break or NUL character; nothing was sent."},
        {"user with NUL",
         [](TServerData& s, std::string&, std::vector<std::string>&) {
             // The length 3 keeps the embedded NUL, which constructing from the plain literal
             // alone would cut off.
             s.Username = std::string("a\0b", 3);
         },
         "Error The user name holds a line break or NUL character; nothing was sent."},
        {"unknown connection type",
         [](TServerData& s, std::string&, std::vector<std::string>&) { s.Protocol = 7; },
         "Error The site uses an unknown connection type (7); FTP, FTP over TLS and SFTP "
         "uploads are possible. Nothing was sent."},
        {"SFTP key file with LF",
         [](TServerData& s, std::string&, std::vector<std::string>&) {
             s.Protocol = kProtocolSftp;
             s.KeyFile = "/keys/id\nx";
         },
         "Error The key file holds a line break or NUL character; nothing was sent."},
        {"SFTP key file that cannot be read",
         [](TServerData& s, std::string&, std::vector<std::string>&) {
             s.Secure = true;
             // The message must name the unreadable path together with the system's reason.
             s.KeyFile = "/nowhere/id_ed25519";
         },
         "The key file /nowhere/id_ed25519 cannot be read: No such file or directory. Nothing "
         "was sent."},
        {"missing file",
         [](TServerData&, std::string&, std::vector<std::string>& f) { f[1] = "/nowhere/x.xml"; },
         "Cannot open file \"/nowhere/x.xml\". No such file or directory"},
        {"no sitemap written",
         [](TServerData&, std::string&, std::vector<std::string>& f) { f[1].clear(); },
         "Cannot open file \"\". No file name"},
    };
    for (Case& c : cases) {
        TServerData site = ServerSite();
        std::string dir;
        std::vector<std::string> list = m_Files.Paths;
        c.Change(site, dir, list);
        Recorder r;
        TUploadRun run(list, site, dir, r);
        run.Start();
        // This is checked straight after Start with no waiting, so the refusal must happen
        // synchronously.
        EXPECT_EQ(r.FinishedCount, 1) << c.What; // at once, before any connection
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Errors, std::vector<std::string>{c.Error}) << c.What;
    }
    // After all the cases and 100 ms more, the scripted server must have seen no control
    // connection at all.
    WaitUntil([] { return false; }, 100);
    EXPECT_EQ(m_Server.ControlConnections, 0);
}

TEST_F(UploadAgainstScripted, AServerThatIsDownIsReported) {
    quint16 port = m_Server.Port();
    TServerData site = Site("127.0.0.1", port, "u", "p");
    // The port is swapped for one with nothing listening, so the connection is refused.
    site.Port = UnusedLoopbackPort();
    TUploadRun run(m_Files.Paths, site, "", m_Rec);
    Run(run);
    ASSERT_EQ(m_Rec.Errors.size(), 1u);
    EXPECT_EQ(m_Rec.Errors[0], "Could not connect to 127.0.0.1:" + std::to_string(site.Port) +
                                   ": connection refused");
}

} // namespace
} // namespace tessaly
