// SFTP uploads through the upload run against a real OpenSSH sshd started
// for each test: logins by password and by key (with and without a
// passphrase), host keys known, unknown, hashed, of another type and changed,
// the missing remote folder, a server killed or frozen mid-transfer, Cancel,
// and the connection test. HOME is a temporary folder for every test, so the
// known_hosts read and written is the test's own.
#include "KnownHosts.h"
#include "SshdServer.h"
#include "TempConfigHome.h"
#include "UploadRun.h"
#include "WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace tessaly {
namespace {

// Plays the part of the upload window. It records statuses, progress, errors, the host keys it was
// asked about and the final result. It answers the host-key question with KeyAnswer and folder
// questions from FolderAnswers, and through OnProgress lets a test act from inside a progress
// report.
struct SftpRecorder : TUploadObserver {
    std::vector<std::string> Statuses, Errors;
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
    std::vector<TSshHostKey> Keys;
    // Defaults to Cancel, so a test that sets no answer refuses any unknown key.
    THostKeyAnswer KeyAnswer = THostKeyAnswer::Cancel;
    // Answers are used front first; once the queue is empty, every further question gets no.
    std::deque<bool> FolderAnswers;
    int FolderAsked = 0, FinishedCount = 0;
    bool Success = false;
    std::function<void()> OnProgress;

    void ShowStatus(const std::string& text) override { Statuses.push_back(text); }
    void ShowFile(const std::string&, std::int64_t) override {}
    void ShowProgress(std::int64_t file, std::int64_t all) override {
        Progress.emplace_back(file, all);
        if (OnProgress)
            OnProgress();
    }
    // Every question is counted, even when no answer is queued, so tests can check that the run
    // asked exactly once.
    bool AskCreateFolder() override {
        ++FolderAsked;
        const bool yes = !FolderAnswers.empty() && FolderAnswers.front();
        if (!FolderAnswers.empty())
            FolderAnswers.pop_front();
        return yes;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void Finished(bool ok) override {
        ++FinishedCount;
        Success = ok;
    }
    THostKeyAnswer AskTrustHostKey(const TSshHostKey& key) override {
        Keys.push_back(key);
        return KeyAnswer;
    }
};

// True for any C0 control or DEL, the bytes that escaping must keep out of text shown to the
// person.
bool HoldsControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Each test gets its own home folder, sshd and local folder. SetUp skips the test when sshd is
// missing, starts the server and makes the remote "maps" folder. It then writes three local files,
// one of them empty, and keeps their bytes by name for comparison after upload.
class UploadSftpSshd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!SshdServer::Installed())
            GTEST_SKIP() << "OpenSSH's sshd is not installed (Debian package openssh-server); "
                            "the SFTP upload tests need it";
        ASSERT_TRUE(m_Home.Valid());
        const std::string why = m_Server.Start();
        ASSERT_TRUE(why.empty()) << why;
        QDir().mkpath(m_Server.Files("maps"));
        AddFile("sitemap.html", QByteArray("<html>map</html>\n").repeated(3000));
        AddFile("sitemap.xml", QByteArray("<urlset/>\n").repeated(700));
        AddFile("empty.gif", QByteArray());
    }

    // Writes the file into the local folder and adds its path to the list the run sends. Its bytes
    // are kept under the bare name that ExpectAllArrived looks up remotely.
    void AddFile(const char* name, const QByteArray& bytes) {
        QFile f(m_Local.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        m_Files.push_back(f.fileName().toStdString());
        m_Contents[name] = bytes;
    }

    // The site with the server's host key filed in known_hosts (plain).
    TServerData Site(bool fileHostKey = true) {
        // Filing appends, so calling this twice with true would write the line twice. Tests that
        // may already have filed it pass KnownHosts() == "(missing)" or false instead.
        if (fileHostKey)
            FileHostKey(m_Server.KnownHostsLine());
        // Defaults to a key login with the unprotected key, a 10 second timeout and "maps" as the
        // remote folder; tests overwrite fields as they need.
        TServerData s;
        s.ItemName = "SFTP site";
        s.HostName = "127.0.0.1";
        s.Port = m_Server.Port();
        s.Username = m_Server.User();
        s.KeyFile = m_Server.PlainKey().toStdString();
        s.Protocol = kProtocolSftp;
        s.Timeout = 10;
        s.HostDirName = "maps";
        return s;
    }

    void FileHostKey(const std::string& line) {
        std::string error;
        ASSERT_TRUE(AppendKnownHost(KnownHostsPath(), line, error)) << error;
    }

    // Builds and starts a run, keeps the event loop going until Finished arrives, and checks that
    // Finished came exactly once. The run is a local, so the outcome is read before it is
    // destroyed on return.
    TUploadOutcome Upload(const TServerData& site, SftpRecorder& rec, bool unattended = false,
                          int waitMs = 60000) {
        TUploadRun run(m_Files, site, "", rec);
        run.SetUnattended(unattended);
        run.Start();
        EXPECT_TRUE(WaitUntil([&] { return rec.FinishedCount > 0; }, waitMs));
        EXPECT_EQ(rec.FinishedCount, 1);
        return run.Outcome();
    }

    // "(missing)" marks an absent or unreadable remote file, so callers compare with a single
    // equality.
    QByteArray Remote(const QString& name) const {
        QFile f(m_Server.Files(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // True when the server saw no login attempt at all: no user name, no
    // password, no key.
    bool NoLoginAttempted() const {
        // Looks for "userauth-request" anywhere in the sshd log.
        return m_Server.Log().find("userauth-request") == std::string::npos;
    }

    std::string KnownHosts() const {
        QFile f(QString::fromStdString(KnownHostsPath()));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "(missing)";
    }

    // Compares each kept file byte for byte under the folder and checks that BytesSent equals the
    // sum of their sizes. FilesSent is fixed at the three files SetUp writes.
    void ExpectAllArrived(const TUploadOutcome& out, const QString& folder = "maps/") {
        EXPECT_TRUE(out.Success) << out.Error;
        EXPECT_EQ(out.FilesSent, 3);
        std::int64_t total = 0;
        for (const auto& [name, bytes] : m_Contents) {
            total += bytes.size();
            EXPECT_TRUE(Remote(folder + name) == bytes) << name.toStdString();
        }
        EXPECT_EQ(out.BytesSent, total);
    }

    // Members are built in declaration order, so the temporary home exists before the server and
    // is destroyed after it.
    TempConfigHome m_Home;
    SshdServer m_Server;
    QTemporaryDir m_Local;
    std::vector<std::string> m_Files;
    std::map<QString, QByteArray> m_Contents;
};

// The password case clears KeyFile, and with the protected key the Password field carries the
// passphrase. The password case is skipped where the server cannot take passwords, and the log
// check for a password login is made only then.
TEST_F(UploadSftpSshd, PasswordAndKeyLoginsUpload) {
    const struct {
        const char* What;
        bool Password; // a password login, not a key
        QString Key;
        const char* Secret;
    } cases[] = {
        {"password", true, {}, SshdServer::kPassword},
        {"key without passphrase", false, m_Server.PlainKey(), ""},
        {"key with passphrase in the password field", false, m_Server.ProtectedKey(),
         SshdServer::kPassphrase},
    };
    for (const auto& c : cases) {
        if (c.Password && !m_Server.PasswordLogins()) {
            std::printf("[ NOTE ] %s: sshd cannot be given a test password here (needs root "
                        "and unshare); skipped\n",
                        c.What);
            continue;
        }
        // Empties the remote folder so each case is checked against its own upload alone.
        QDir(m_Server.Files("maps")).removeRecursively();
        QDir().mkpath(m_Server.Files("maps"));
        // Only the first pass to run finds no known_hosts and files the key; later passes reuse
        // that line.
        TServerData site = Site(KnownHosts() == "(missing)");
        site.KeyFile = c.Key.toStdString();
        site.Password = c.Secret;
        SftpRecorder rec;
        const TUploadOutcome out = Upload(site, rec);
        SCOPED_TRACE(c.What);
        ExpectAllArrived(out);
        EXPECT_TRUE(rec.Errors.empty());
        EXPECT_TRUE(rec.Keys.empty());
        ASSERT_FALSE(rec.Statuses.empty());
        EXPECT_EQ(rec.Statuses.front(), "Connecting to 127.0.0.1...");
        EXPECT_NE(std::find(rec.Statuses.begin(), rec.Statuses.end(), "Transferring..."),
                  rec.Statuses.end());
        ASSERT_FALSE(rec.Progress.empty());
        EXPECT_EQ(rec.Progress.back().second, out.BytesSent);
    }
    if (m_Server.PasswordLogins()) {
        EXPECT_NE(m_Server.Log().find("Accepted password for " + m_Server.User()),
                  std::string::npos);
    }
    EXPECT_NE(m_Server.Log().find("Accepted publickey for " + m_Server.User()), std::string::npos);
}

// Each refusal must yield exactly one error, the same text as the outcome's error, holding a
// phrase that tells password, key and passphrase failures apart. Only the wrong-password case has
// no key, so it alone depends on password logins.
TEST_F(UploadSftpSshd, RefusedLoginsSayWhy) {
    const struct {
        const char* What;
        QString Key;
        std::string Secret;
        const char* Error;
    } cases[] = {
        {"wrong password", {}, "not the password", "refused the password"},
        {"key not authorized", m_Server.StrangerKey(), "", "refused the key"},
        {"wrong passphrase", m_Server.ProtectedKey(), "not the passphrase", "passphrase"},
        {"passphrase missing", m_Server.ProtectedKey(), "", "passphrase"},
    };
    // Filed once before the loop, which is why Site(false) is used inside it.
    FileHostKey(m_Server.KnownHostsLine());
    for (const auto& c : cases) {
        if (c.Key.isEmpty() && !m_Server.PasswordLogins())
            continue;
        TServerData site = Site(false);
        site.KeyFile = c.Key.toStdString();
        site.Password = c.Secret;
        SftpRecorder rec;
        const TUploadOutcome out = Upload(site, rec);
        EXPECT_FALSE(out.Success) << c.What;
        EXPECT_EQ(out.FilesSent, 0) << c.What;
        ASSERT_EQ(rec.Errors.size(), 1u) << c.What;
        EXPECT_NE(rec.Errors[0].find(c.Error), std::string::npos)
            << c.What << ": " << rec.Errors[0];
        EXPECT_EQ(rec.Errors[0], out.Error);
    }
    // No case got far enough to write a file.
    EXPECT_EQ(Remote("maps/sitemap.xml"), QByteArray("(missing)"));
}

// An unknown key is put to the person with what OpenSSH shows; accepted, it
// is filed under [host]:port in $HOME/.ssh/known_hosts and the next run
// takes it without asking, unattended too.
TEST_F(UploadSftpSshd, AnAcceptedUnknownKeyIsFiledAsOpenSshFilesIt) {
    SftpRecorder first;
    first.KeyAnswer = THostKeyAnswer::AddToKnownHosts;
    ExpectAllArrived(Upload(Site(false), first));
    ASSERT_EQ(first.Keys.size(), 1u);
    const TSshHostKey& key = first.Keys[0];
    EXPECT_EQ(key.Host, "127.0.0.1");
    EXPECT_EQ(key.Port, m_Server.Port());
    EXPECT_EQ(key.KeyType, "ssh-ed25519");
    EXPECT_EQ(key.Fingerprint, m_Server.HostKeyFingerprint());
    // No key of another type is filed for this host, so OtherTypesKnown is false.
    EXPECT_FALSE(key.OtherTypesKnown);
    // The file holds exactly the server's line in the form KnownHostsLine gives, with a trailing
    // newline.
    EXPECT_EQ(KnownHosts(), m_Server.KnownHostsLine() + "\n");
    // The log line the refusals below look for is there once a login was tried.
    EXPECT_FALSE(NoLoginAttempted());

    SftpRecorder second;
    // This run is unattended, so an unfiled key would fail it; success shows that the filed line
    // is matched.
    ExpectAllArrived(Upload(Site(false), second, true));
    EXPECT_TRUE(second.Keys.empty());
    // Nothing is appended a second time.
    EXPECT_EQ(KnownHosts(), m_Server.KnownHostsLine() + "\n");
}

// The first recorder keeps the default Cancel answer, so the person is asked once and refuses. The
// unattended run asks no one and instead reports the fingerprint together with an ssh-keyscan
// command for filing the key by hand. Neither run writes known_hosts or sends a login to the
// server.
TEST_F(UploadSftpSshd, AnUnknownKeyRefusedOrUnattendedSendsNoLogin) {
    SftpRecorder cancelled;
    const TUploadOutcome out = Upload(Site(false), cancelled);
    EXPECT_FALSE(out.Success);
    EXPECT_EQ(cancelled.Keys.size(), 1u);
    EXPECT_NE(out.Error.find("was not accepted"), std::string::npos) << out.Error;

    SftpRecorder unattended;
    const TUploadOutcome refused = Upload(Site(false), unattended, true);
    EXPECT_FALSE(refused.Success);
    EXPECT_TRUE(unattended.Keys.empty());
    ASSERT_EQ(unattended.Errors.size(), 1u);
    const std::string& text = unattended.Errors[0];
    EXPECT_NE(text.find(m_Server.HostKeyFingerprint()), std::string::npos) << text;
    EXPECT_NE(text.find("ssh-keyscan -p " + std::to_string(m_Server.Port()) +
                        " 127.0.0.1 >> ~/.ssh/known_hosts"),
              std::string::npos)
        << text;

    EXPECT_EQ(KnownHosts(), "(missing)");
    EXPECT_TRUE(NoLoginAttempted()) << m_Server.Log();
    EXPECT_EQ(Remote("maps/sitemap.xml"), QByteArray("(missing)"));
}

// known_hosts holds a foreign key for this host. Whether attended or unattended, the run refuses
// without asking and shows the changed-key warning with the fingerprint and an ssh-keygen -R
// command. The file stays unchanged and the server sees no login.
TEST_F(UploadSftpSshd, AChangedKeyIsRefusedWithOpenSshsWarning) {
    FileHostKey(m_Server.ForeignKnownHostsLine(false));
    const std::string before = KnownHosts();
    for (bool unattended : {false, true}) {
        SftpRecorder rec;
        rec.KeyAnswer = THostKeyAnswer::AddToKnownHosts; // never asked
        const TUploadOutcome out = Upload(Site(false), rec, unattended);
        EXPECT_FALSE(out.Success);
        EXPECT_TRUE(rec.Keys.empty());
        ASSERT_EQ(rec.Errors.size(), 1u);
        const std::string& text = rec.Errors[0];
        EXPECT_NE(text.find("The host key of [127.0.0.1]:" + std::to_string(m_Server.Port()) +
                            " has changed since it was last saved in ~/.ssh/known_hosts"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("intercepting"), std::string::npos);
        EXPECT_NE(text.find(m_Server.HostKeyFingerprint()), std::string::npos);
        EXPECT_NE(
            text.find("ssh-keygen -R \"[127.0.0.1]:" + std::to_string(m_Server.Port()) + "\""),
            std::string::npos);
    }
    EXPECT_EQ(KnownHosts(), before);
    EXPECT_TRUE(NoLoginAttempted()) << m_Server.Log();
}

// Only a key of another type is filed: asked about (and said so), and the
// accepted key is added beside the other one.
TEST_F(UploadSftpSshd, AKeyOfAnotherTypeIsAskedAboutAndAddedBesideIt) {
    FileHostKey(m_Server.ForeignKnownHostsLine(true));
    SftpRecorder rec;
    rec.KeyAnswer = THostKeyAnswer::AddToKnownHosts;
    ExpectAllArrived(Upload(Site(false), rec));
    ASSERT_EQ(rec.Keys.size(), 1u);
    EXPECT_TRUE(rec.Keys[0].OtherTypesKnown);
    // The accepted line is appended after the foreign one, which stays.
    EXPECT_EQ(KnownHosts(),
              m_Server.ForeignKnownHostsLine(true) + "\n" + m_Server.KnownHostsLine() + "\n");
}

// ssh-keygen -H rewrites known_hosts with hashed host names, so the file starts with "|1|" and no
// longer holds the address in plain text. The unattended run must still match the key without
// asking.
TEST_F(UploadSftpSshd, AHashedEntryIsKnown) {
    FileHostKey(m_Server.KnownHostsLine());
    QProcess hash;
    hash.start("/usr/bin/ssh-keygen", {"-H", "-f", QString::fromStdString(KnownHostsPath())});
    ASSERT_TRUE(hash.waitForFinished(20000));
    ASSERT_EQ(hash.exitCode(), 0);
    ASSERT_EQ(KnownHosts().rfind("|1|", 0), 0u) << KnownHosts();
    EXPECT_EQ(KnownHosts().find("127.0.0.1"), std::string::npos);
    SftpRecorder rec;
    ExpectAllArrived(Upload(Site(false), rec, true));
    EXPECT_TRUE(rec.Keys.empty());
}

// Only "new" exists on the server, so "new/deeper" is missing and asked about once on each pass. A
// no ends the run unsuccessfully, with no error shown and no folder made. A yes makes the folder
// and uploads into it.
TEST_F(UploadSftpSshd, AMissingFolderIsMadeOnlyWhenTheAnswerIsYes) {
    for (bool yes : {false, true}) {
        SftpRecorder rec;
        rec.FolderAnswers = {yes};
        TServerData site = Site(KnownHosts() == "(missing)");
        site.HostDirName = "new/deeper";
        QDir().mkpath(m_Server.Files("new"));
        const TUploadOutcome out = Upload(site, rec);
        EXPECT_EQ(rec.FolderAsked, 1);
        if (yes) {
            ExpectAllArrived(out, "new/deeper/");
            EXPECT_NE(std::find(rec.Statuses.begin(), rec.Statuses.end(), "Making Directory..."),
                      rec.Statuses.end());
        } else {
            EXPECT_FALSE(out.Success);
            EXPECT_TRUE(rec.Errors.empty());
            EXPECT_FALSE(QFileInfo::exists(m_Server.Files("new/deeper")));
        }
    }
    // A folder the server cannot make (its parent is missing) is reported.
    SftpRecorder rec;
    rec.FolderAnswers = {true};
    // The key is already filed by the loop above.
    TServerData site = Site(false);
    site.HostDirName = "absent/deeper";
    const TUploadOutcome out = Upload(site, rec);
    EXPECT_FALSE(out.Success);
    EXPECT_NE(out.Error.find("refused to create the folder \"absent/deeper\""), std::string::npos)
        << out.Error;
}

// Server text and names shown back are escaped: a "folder" that is a file
// with control characters in its name.
TEST_F(UploadSftpSshd, NamesShownBackAreEscaped) {
    // The remote entry is a file, not a folder, and its name holds ESC and BEL. The single error
    // must contain neither raw byte but show them as \x1b and \x07.
    const QString name = QString::fromUtf8("map\x1b]0;owned\x07");
    QFile f(m_Server.Files(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SftpRecorder rec;
    TServerData site = Site();
    site.HostDirName = name.toStdString();
    const TUploadOutcome out = Upload(site, rec);
    EXPECT_FALSE(out.Success);
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_FALSE(HoldsControlCharacter(rec.Errors[0])) << rec.Errors[0];
    EXPECT_NE(rec.Errors[0].find("map\\x1b]0;owned\\x07"), std::string::npos) << rec.Errors[0];
}

// A large file, so the run is still sending when the test acts.
class UploadSftpSshdLarge : public UploadSftpSshd {
  protected:
    // Replaces the three small files with one 400 MiB file, written as 400 blocks of 1 MiB, so the
    // transfer is still running at the first progress report. If the base SetUp skipped or failed,
    // the server and folders may not be ready, hence the early return.
    void SetUp() override {
        UploadSftpSshd::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Files.clear();
        m_Contents.clear();
        QFile f(m_Local.filePath("big.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(f.write(block), block.size());
        f.close();
        m_Files = {f.fileName().toStdString()};
    }
    // The size of big.bin: 400 << 20 bytes.
    static constexpr std::int64_t kSize = 400ll << 20;
};

// Cancel is called from inside the first progress report. The run must then finish unsuccessfully
// with "Cancelled" as its error and no error shown, having sent less than the whole file. The run
// is held in a unique_ptr so that its destruction can be timed, and destroying it must take under
// 3 seconds.
TEST_F(UploadSftpSshdLarge, CancelMidTransferEndsAtOnce) {
    SftpRecorder rec;
    std::unique_ptr<TUploadRun> run = std::make_unique<TUploadRun>(m_Files, Site(), "", rec);
    rec.OnProgress = [&] {
        if (rec.Progress.size() == 1)
            run->Cancel();
    };
    run->Start();
    ASSERT_TRUE(WaitUntil([&] { return rec.FinishedCount > 0; }, 60000));
    EXPECT_FALSE(rec.Success);
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(run->Outcome().Error, "Cancelled");
    EXPECT_LT(rec.Progress.front().first, kSize);
    QElapsedTimer gone;
    gone.start();
    run.reset();
    EXPECT_LT(gone.elapsed(), 3000);
    EXPECT_LT(QFileInfo(m_Server.Files("maps/big.bin")).size(), kSize);
}

// Each case starts its own server and files its key, so killing or freezing it leaves the
// fixture's server alone. With a 2 second timeout, the run must end with one error within 15
// seconds: "failed" for a killed server and the timeout text for a frozen one. fresh.Kill() runs
// in both cases before fresh leaves scope.
TEST_F(UploadSftpSshdLarge, AServerKilledOrFrozenMidTransferEndsTheRun) {
    const struct {
        const char* What;
        bool Freeze;
        const char* Error;
    } cases[] = {{"killed", false, "failed"}, {"frozen", true, "did not answer for 2 seconds"}};
    for (const auto& c : cases) {
        SshdServer fresh;
        ASSERT_TRUE(fresh.Start().empty());
        std::string error;
        ASSERT_TRUE(AppendKnownHost(KnownHostsPath(), fresh.KnownHostsLine(), error));
        QDir().mkpath(fresh.Files("maps"));
        TServerData site = Site(false);
        site.Port = fresh.Port();
        site.KeyFile = fresh.PlainKey().toStdString();
        site.Timeout = 2;
        SftpRecorder rec;
        rec.OnProgress = [&] {
            if (rec.Progress.size() == 1)
                c.Freeze ? fresh.Freeze() : fresh.Kill();
        };
        QElapsedTimer took;
        took.start();
        const TUploadOutcome out = Upload(site, rec, false, 30000);
        SCOPED_TRACE(c.What);
        EXPECT_FALSE(out.Success);
        EXPECT_LT(took.elapsed(), 15000);
        ASSERT_EQ(rec.Errors.size(), 1u);
        EXPECT_NE(rec.Errors[0].find(c.Error), std::string::npos) << rec.Errors[0];
        fresh.Kill();
    }
}

// The fixture's server is frozen before the run connects, so no greeting arrives. With a 2 second
// timeout the run must fail within 10 seconds, and its error must name the timeout.
TEST_F(UploadSftpSshd, AServerFrozenBeforeItGreetsEndsWithinTheTimeout) {
    m_Server.Freeze();
    TServerData site = Site();
    site.Timeout = 2;
    SftpRecorder rec;
    QElapsedTimer took;
    took.start();
    const TUploadOutcome out = Upload(site, rec, false, 30000);
    EXPECT_FALSE(out.Success);
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_NE(out.Error.find("did not answer for 2 seconds"), std::string::npos) << out.Error;
}

// Two empty files in "maps" make the listing count 2. The summary names the host, port, user and
// the server-side path of the folder.
TEST_F(UploadSftpSshd, TheConnectionTestListsTheFolder) {
    QFile(m_Server.Files("maps/a.html")).open(QIODevice::WriteOnly);
    QFile(m_Server.Files("maps/b.html")).open(QIODevice::WriteOnly);
    SftpRecorder rec;
    const TUploadOutcome out = TestConnection(Site(), rec);
    EXPECT_TRUE(out.Success) << out.Error;
    EXPECT_EQ(out.Summary, "Logged in to 127.0.0.1:" + std::to_string(m_Server.Port()) + " as " +
                               m_Server.User() + " over SSH (SFTP); the folder \"" +
                               m_Server.Files("maps").toStdString() + "\" lists 2 entries.");

    SftpRecorder unknown;
    TServerData stranger = Site(false);
    stranger.Port = m_Server.Port();
    // With known_hosts deleted, the recorder's default Cancel answer refuses the key it is asked
    // about once, and the test fails.
    QFile::remove(QString::fromStdString(KnownHostsPath()));
    const TUploadOutcome refused = TestConnection(stranger, unknown);
    EXPECT_FALSE(refused.Success);
    EXPECT_EQ(unknown.Keys.size(), 1u);
}

} // namespace
} // namespace tessaly
