// The upload window and the main window's upload commands, against pyftpdlib.
#include "UploadWindow.h"
#include "LoopbackPort.h"
#include "MainWindowFixture.h"
#include "ModalHelpers.h"
#include "ProfileFile.h"
#include "PyftpdlibServer.h"
#include "QuorvaneFtp.h"
#include "ServerManagerDialog.h"
#include "SshdServer.h"
#include "TempConfigHome.h"
#include "UntrustedTlsServer.h"
#include "WaitUntil.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>

using namespace tessaly;
using namespace tessaly::test;

namespace {

using TState = TfrmUploadFile::TState;

// Clicks Close on the next upload window once its run is over.
void CloseWhenOver() {
    OnModal<TfrmUploadFile>([](TfrmUploadFile* w) {
        EXPECT_TRUE(WaitUntil([&] { return w->State() != TState::Running; }, 10000));
        QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    });
}

class UploadWindowTest : public WithFtpServer<::testing::Test> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(s_ok) << s_why;
        for (const char* name : {"a.html", "b.xml"}) {
            QFile f(m_Local.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4000, name[0]));
            m_Files.push_back(f.fileName().toStdString());
        }
    }
    TServerData Site(const std::string& password = PyftpdlibServer::kPass) const {
        TServerData s;
        s.HostName = "127.0.0.1";
        s.Port = s_server->Port();
        s.Username = PyftpdlibServer::kUser;
        s.Password = password;
        s.Timeout = 10;
        return s;
    }
    // Adds a site to the store of the test's configuration folder.
    static void AddStoredSite(const std::string& name, TServerData site) {
        TServerStore store;
        std::vector<TServerData> list;
        ASSERT_TRUE(store.LoadProfiles(list));
        site.ItemName = name;
        list.push_back(site);
        std::string error;
        ASSERT_TRUE(store.SaveProfiles(list, error)) << error;
    }
    static QByteArray Remote(const QString& path) {
        QFile f(s_server->Home() + "/" + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    TempConfigHome m_Home;
    ScriptedPrompts m_Prompts;
    QTemporaryDir m_Local;
    std::vector<std::string> m_Files;
};

// A finished upload says what was sent and stays until it is closed; the
// close counts as success however it is done.
TEST_F(UploadWindowTest, ASuccessSaysWhatWasSentAndWaitsForClose) {
    QDir(s_server->Home()).mkdir("win");
    const std::pair<const char*, Qt::Key> closings[] = {{"Enter", Qt::Key_Return},
                                                        {"Escape", Qt::Key_Escape}};
    for (const auto& [how, key] : closings) {
        SCOPED_TRACE(how);
        std::vector<std::pair<QString, int>> seen; // lblProgress and the overall bar
        OnModal<TfrmUploadFile>([&, key = key](TfrmUploadFile* w) {
            EXPECT_EQ(w->windowTitle(), "Upload File To Server");
            EXPECT_EQ(w->statServer->text(), "My Site");
            EXPECT_EQ(w->btnCancel->text(), "Cancel");
            EXPECT_FALSE(w->btnEditSite->isVisible());
            QObject::connect(w->pbFullStatus, &QProgressBar::valueChanged, w,
                             [&, w](int v) { seen.emplace_back(w->lblProgress->text(), v); });
            ASSERT_TRUE(WaitUntil([&] { return w->State() == TState::Succeeded; }, 10000));
            // Still there, saying so, with Close as the button Enter presses.
            QTest::qWait(50);
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->lblProgress->text(), "Upload complete: 2 files, 8,000 bytes sent.");
            EXPECT_EQ(w->btnCancel->text(), "Close");
            EXPECT_TRUE(w->btnCancel->isDefault());
            EXPECT_FALSE(w->btnEditSite->isVisible());
            EXPECT_EQ(w->pbFullStatus->value(), w->pbFullStatus->maximum());
            QTest::keyClick(w, key);
        });
        EXPECT_TRUE(
            TfrmUploadFile::RunUploadWindow(nullptr, m_Files, "My Site", Site(), "win", false));
        EXPECT_EQ(Remote("win/a.html"), QByteArray(4000, 'a'));
        EXPECT_EQ(Remote("win/b.xml"), QByteArray(4000, 'b'));
        ASSERT_FALSE(seen.empty());
        bool sawBytes = false;
        for (const auto& [label, v] : seen)
            sawBytes |= label.startsWith("Transferring... ") && label.endsWith(" bytes");
        EXPECT_TRUE(sawBytes);
        EXPECT_TRUE(m_Prompts.Messages.empty());
    }
}

// A run that fails shows its reason in the window at once, in the run's
// words, with Close and "Edit site..."; no message box stands in front.
TEST_F(UploadWindowTest, AFailureShowsItsReasonAndOffersCloseAndEditSite) {
    const quint16 closed = UnusedLoopbackPort();
    struct Case {
        const char* Name;
        std::function<void(TServerData&)> Change;
        std::string RemoteDir;
        std::string Shown;
        std::vector<std::string> Asked; // message boxes, answered Yes
    } cases[] = {
        {"wrong password",
         [](TServerData& s) { s.Password = "wrong"; },
         "",
         "Upload failed: Error 530 Authentication failed.",
         {}},
        {"nothing listens",
         [&](TServerData& s) { s.Port = closed; },
         "",
         "Upload failed: Could not connect to 127.0.0.1:" + std::to_string(closed) +
             ": connection refused",
         {}},
        // The reader may not make folders: the refusal of MKD is the reason,
        // not the missing folder that led to it.
        {"folder refused",
         [](TServerData& s) { s.Username = PyftpdlibServer::kReader; },
         "not-made",
         "Upload failed: The server refused to create the folder \"not-made\": 550 Not enough "
         "privileges.",
         {"Host Directory Does not exist. Do you want to create it?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        m_Prompts.Messages.clear();
        for (size_t i = 0; i < c.Asked.size(); ++i)
            m_Prompts.Answer(Yes);
        TServerData site = Site();
        c.Change(site);
        QElapsedTimer clock;
        clock.start();
        OnModal<TfrmUploadFile>([&](TfrmUploadFile* w) {
            ASSERT_TRUE(WaitUntil([&] { return w->State() == TState::Failed; }, 5000));
            EXPECT_LT(clock.elapsed(), 5000);
            EXPECT_EQ(w->lblProgress->text().toStdString(), c.Shown);
            EXPECT_EQ(w->btnCancel->text(), "Close");
            EXPECT_TRUE(w->btnCancel->isDefault());
            EXPECT_TRUE(w->btnEditSite->isVisible());
            EXPECT_TRUE(w->btnEditSite->isEnabled());
            EXPECT_EQ(w->btnEditSite->text(), "Edit site...");
            QTest::qWait(50);
            EXPECT_TRUE(w->isVisible()); // waits for the person
            // The reason is seen whole, however many lines it takes.
            EXPECT_GE(w->lblProgress->height(),
                      w->lblProgress->heightForWidth(w->lblProgress->width()));
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        });
        EXPECT_FALSE(
            TfrmUploadFile::RunUploadWindow(nullptr, m_Files, "S", site, c.RemoteDir, false));
        EXPECT_EQ(m_Prompts.Texts(), c.Asked);
    }
    EXPECT_FALSE(QDir(s_server->Home()).exists("not-made"));
}

// "Edit site..." opens the site manager on the failed site. Left with Close,
// the window still shows the failure; left with "Retry Upload" after the
// password was put right, the upload runs again and succeeds, and the
// manager has saved the site.
TEST_F(UploadWindowTest, EditSiteOpensTheManagerOnTheSiteAndRetries) {
    AddStoredSite("Other", Site());
    TServerData wrong = Site("wrong");
    wrong.SavePassword = true;
    AddStoredSite("My Site", wrong);
    TServerStore store;
    QDir(s_server->Home()).mkdir("retry");
    OnModal<TfrmUploadFile>([&](TfrmUploadFile* w) {
        ASSERT_TRUE(WaitUntil([&] { return w->State() == TState::Failed; }, 10000));
        const QString failure = w->lblProgress->text();
        OnModal<TwinServers>([](TwinServers* m) {
            EXPECT_EQ(m->SelectedName(), "My Site");
            EXPECT_EQ(m->btnOk->text(), "Retry Upload");
            EXPECT_EQ(m->txtPassword->text(), "wrong");
            QTest::mouseClick(m->btnClose, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnEditSite, Qt::LeftButton);
        EXPECT_EQ(w->State(), TState::Failed);
        EXPECT_EQ(w->lblProgress->text(), failure);
        EXPECT_TRUE(w->btnEditSite->isVisible());

        OnModal<TwinServers>([](TwinServers* m) {
            m->txtPassword->clear();
            QTest::keyClicks(m->txtPassword, PyftpdlibServer::kPass);
            QTest::mouseClick(m->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnEditSite, Qt::LeftButton);
        EXPECT_EQ(w->btnCancel->text(), "Cancel"); // running again
        EXPECT_FALSE(w->btnEditSite->isVisible());
        ASSERT_TRUE(WaitUntil([&] { return w->State() == TState::Succeeded; }, 10000));
        EXPECT_EQ(w->lblProgress->text(), "Upload complete: 2 files, 8,000 bytes sent.");
        EXPECT_EQ(w->pbFullStatus->value(), w->pbFullStatus->maximum());
        QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    });
    EXPECT_TRUE(TfrmUploadFile::RunUploadWindow(
        nullptr, m_Files, "My Site", store.LoadServerData("My Site"), "retry", false, &store));
    EXPECT_EQ(Remote("retry/a.html"), QByteArray(4000, 'a'));
    EXPECT_EQ(store.LoadServerData("My Site").Password, PyftpdlibServer::kPass);
    EXPECT_TRUE(m_Prompts.Messages.empty()) << m_Prompts.Texts().front();
}

TEST_F(UploadWindowTest, AMissingFileClosesAtOnceWithItsError) {
    m_Files[1] = m_Local.filePath("gone.xml").toStdString();
    EXPECT_FALSE(TfrmUploadFile::RunUploadWindow(nullptr, m_Files, "S", Site(), "", false));
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Error");
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "Cannot open file \"" + m_Files[1] + "\". No such file or directory");
}

TEST_F(UploadWindowTest, CancelDuringAPutClosesWithoutAMessage) {
    m_Files.push_back(m_Local.filePath("big.bin").toStdString());
    {
        QFile f(QString::fromStdString(m_Files.back()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8 << 20, 'x'));
    }
    OnModal<TfrmUploadFile>([&](TfrmUploadFile* w) {
        ASSERT_TRUE(WaitUntil([&] { return w->pbStatus->value() > 0; }, 10000));
        QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(TfrmUploadFile::RunUploadWindow(nullptr, m_Files, "S", Site(), "", false));
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

TEST_F(UploadWindowTest, ASiteWithoutAPasswordAsksOnceAndKeepsOnlyOneThatWorked) {
    TQuorvaneFTP ftp;
    TServerData s = Site("");
    s.ItemName = "NoPass";
    std::vector<TServerData> list = {s};
    std::string error;
    ASSERT_TRUE(ftp.Store().SaveProfiles(list, error)) << error;
    ftp.SelectedServerName = "NoPass";
    m_Prompts.InputNext(std::nullopt); // the user cancels the question
    EXPECT_FALSE(ftp.UploadFiles(nullptr, m_Files, "", false));
    ASSERT_EQ(m_Prompts.InputRequests.size(), 1u);
    EXPECT_TRUE(m_Prompts.InputRequests[0].Masked);
    m_Prompts.InputNext(std::string(PyftpdlibServer::kPass));
    CloseWhenOver();
    EXPECT_TRUE(ftp.UploadFiles(nullptr, m_Files, "", false));
    CloseWhenOver();
    EXPECT_TRUE(ftp.UploadFiles(nullptr, m_Files, "", false)); // not asked again
    EXPECT_EQ(m_Prompts.InputRequests.size(), 2u);
    // A wrong password is not kept: the next upload asks again.
    TQuorvaneFTP other;
    other.SelectedServerName = "NoPass";
    m_Prompts.InputNext(std::string("wrong"));
    CloseWhenOver();
    EXPECT_FALSE(other.UploadFiles(nullptr, m_Files, "", false));
    m_Prompts.InputNext(std::string(PyftpdlibServer::kPass));
    CloseWhenOver();
    EXPECT_TRUE(other.UploadFiles(nullptr, m_Files, "", false));
    EXPECT_EQ(m_Prompts.InputRequests.size(), 4u);
    // A site that is gone: nothing happens, nothing is shown.
    ftp.SelectedServerName = "Gone";
    EXPECT_FALSE(ftp.UploadFiles(nullptr, m_Files, "", false));
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

class MainWindowUpload : public WithFtpServer<MainWindowTest> {};

TEST_F(MainWindowUpload, UploadNowAfterSaveSendsTheFiveFilesToTheChosenSite) {
    ASSERT_TRUE(s_ok) << s_why;
    // The shipped map images, in the test's program folder.
    QDir().mkpath(QString::fromStdString(Path("smimages")));
    for (const char* img : {"smfolder.gif", "smfile.gif", "smimg.gif"})
        WriteFileText(std::string("GIF89a-") + img, Path("smimages/") + img);
    TServerData s;
    s.ItemName = "Local";
    s.HostName = "127.0.0.1";
    s.Port = s_server->Port();
    s.Username = PyftpdlibServer::kUser;
    s.Password = PyftpdlibServer::kPass;
    s.SavePassword = true;
    s.Timeout = 10;
    std::vector<TServerData> list = {s};
    std::string error;
    ASSERT_TRUE(TServerStore().SaveProfiles(list, error)) << error;

    OpenOnResultsPage();
    TDataRec rec;
    rec.LinkText = "Home";
    rec.LinkURL = "http://example.com/";
    m_Window->Tree().AddItem(nullptr, rec, iconFolder);
    m_ReqFilesCloser.stop();
    OnModal<TwinReqFiles>([](TwinReqFiles* w) {
        EXPECT_EQ(w->lstFiles->count(), 5);
        QTest::mouseClick(w->btnFTPFiles, Qt::LeftButton);
    });
    OnModal<TfrmSiteMapFTP>([](TfrmSiteMapFTP* d) {
        EXPECT_FALSE(d->btnOk->isEnabled()); // the profile names no site yet
        d->cboServer->setCurrentIndex(d->cboServer->findText("Local"));
        d->editRemoteUploadDir->setText("from-window");
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    CloseWhenOver();
    Click("btnNext"); // Save
    EXPECT_EQ(m_Window->Profile().ServerName(), "Local");
    QString page = QString::fromStdString(Path("Desktop/sitemap.html"));
    QFile local(page);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    QFile remote(s_server->Home() + "/from-window/sitemap.html");
    ASSERT_TRUE(remote.open(QIODevice::ReadOnly));
    EXPECT_EQ(remote.readAll(), local.readAll());
    EXPECT_TRUE(QFile::exists(s_server->Home() + "/from-window/sitemap.xml"));
    EXPECT_TRUE(QFile::exists(s_server->Home() + "/from-window/smimg.gif"));
    // Yes at the folder question made the folder.
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "Host Directory Does not exist. Do you want to create it?");

    // FTP Upload... runs it again through the target dialog.
    OnModal<TfrmSiteMapFTP>([](TfrmSiteMapFTP* d) {
        EXPECT_EQ(d->cboServer->currentText(), "Local");
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    Find<QAction>("miFTP")->trigger();
    EXPECT_EQ(m_Prompts.Messages.size(), 1u);

    // Another profile opened afterwards does not upload the sitemap written
    // for the first one: its list has no sitemap until its own run writes one.
    TMapProfile other;
    other.SetWebsite("http://other.example/");
    other.SetOutputFileName(Path("Desktop/other.html"));
    other.SetServerName("Local");
    WriteFileText(ProfileToBytes(other), Path("other.qvt"));
    WriteFileText("<html></html>", Path("Desktop/other.html"));
    m_Window->OpenProfile(Path("other.qvt"));
    OnModal<TfrmSiteMapFTP>([](TfrmSiteMapFTP* d) { QTest::mouseClick(d->btnOk, Qt::LeftButton); });
    EXPECT_FALSE(m_Window->UploadGeneratedFiles());
    ASSERT_EQ(m_Prompts.Messages.size(), 2u);
    EXPECT_EQ(m_Prompts.Messages[1].Text, "Cannot open file \"\". No file name");
}

} // namespace

// A TLS site whose certificate no trusted authority vouches for: the window
// shows the certificate and asks; Cancel sends nothing and stores nothing,
// "Trust this certificate for this site" stores its fingerprint and the
// upload goes on, and the next upload takes it without a question.
TEST_F(UploadWindowTest, AnUntrustedCertificateIsShownAndTrustedOnlyWhenAsked) {
    UntrustedTlsServer tls;
    const std::string made = tls.Make();
    ASSERT_TRUE(made.empty()) << made;
    std::string why;
    if (!tls.Start(why))
        GTEST_SKIP() << why;
    const PyftpdlibServer& server = tls.Server;
    const std::string fingerprint = tls.Fingerprint();
    TServerStore store;
    TServerData s;
    s.ItemName = "TLS site";
    s.HostName = "127.0.0.1";
    s.Port = server.Port();
    s.Username = PyftpdlibServer::kUser;
    s.Password = PyftpdlibServer::kPass;
    s.SavePassword = true;
    s.PassiveMode = true;
    s.Timeout = 10;
    s.Protocol = kProtocolFtpTlsData;
    std::vector<TServerData> list = {s};
    std::string error;
    ASSERT_TRUE(store.SaveProfiles(list, error)) << error;

    for (PromptButton answer : {Cancel, Yes}) {
        SCOPED_TRACE(answer == Yes ? "trust" : "cancel");
        m_Prompts.Messages.clear();
        m_Prompts.Answer(answer);
        if (answer == Yes)
            CloseWhenOver();
        const bool sent = TfrmUploadFile::RunUploadWindow(
            nullptr, m_Files, "TLS site", store.LoadServerData("TLS site"), "", false, &store);
        ASSERT_FALSE(m_Prompts.Messages.empty());
        const PromptMessage& asked = m_Prompts.Messages.front();
        EXPECT_EQ(asked.Caption, "Certificate Not Trusted");
        EXPECT_NE(asked.Text.find("SHA-256 fingerprint: " + fingerprint), std::string::npos)
            << asked.Text;
        EXPECT_EQ(asked.ButtonTexts.size(), 1u);
        EXPECT_EQ(asked.DefaultButton, Cancel);
        EXPECT_EQ(sent, answer == Yes);
        EXPECT_EQ(store.LoadServerData("TLS site").TrustedCertificate,
                  answer == Yes ? fingerprint : "");
    }
    m_Prompts.Messages.clear();
    CloseWhenOver();
    EXPECT_TRUE(TfrmUploadFile::RunUploadWindow(
        nullptr, m_Files, "TLS site", store.LoadServerData("TLS site"), "", false, &store));
    EXPECT_TRUE(m_Prompts.Messages.empty()) << m_Prompts.Texts().front();
}

// An SFTP server whose host key is not yet known: the window shows its
// fingerprint; accepting files it in known_hosts and the files arrive,
// Cancel ends the upload with nothing filed and nothing sent.
TEST(UploadWindowSshd, AnUnknownHostKeyIsShownAndFiledOnlyWhenAccepted) {
    if (!SshdServer::Installed())
        GTEST_SKIP() << "OpenSSH's sshd is not installed (Debian package openssh-server)";
    TempConfigHome home;
    ScriptedPrompts prompts;
    SshdServer server;
    const std::string why = server.Start();
    ASSERT_TRUE(why.empty()) << why;
    QDir().mkpath(server.Files("maps"));
    QTemporaryDir local;
    const std::string file = local.filePath("sitemap.xml").toStdString();
    WriteFileText("<urlset/>\n", file);
    TServerData site;
    site.ItemName = "SFTP site";
    site.HostName = "127.0.0.1";
    site.Port = server.Port();
    site.Username = server.User();
    site.KeyFile = server.PlainKey().toStdString();
    site.Protocol = kProtocolSftp;
    site.Timeout = 10;
    const std::string knownHosts = home.Path(".ssh/known_hosts");
    for (PromptButton answer : {PromptButton::Cancel, Yes}) {
        SCOPED_TRACE(answer == Yes ? "accepted" : "cancelled");
        prompts.Messages.clear();
        prompts.Answer(answer);
        // Cancel closes the window with the question; a finished upload
        // waits for Close.
        if (answer == Yes)
            CloseWhenOver();
        const bool sent =
            TfrmUploadFile::RunUploadWindow(nullptr, {file}, "SFTP site", site, "maps", false);
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_NE(prompts.Messages[0].Text.find(server.HostKeyFingerprint()), std::string::npos)
            << prompts.Messages[0].Text;
        EXPECT_EQ(sent, answer == Yes);
        const bool filed =
            QFile::exists(QString::fromStdString(knownHosts)) &&
            ReadFileText(knownHosts)
                    .find(server.KnownHostsLine().substr(server.KnownHostsLine().find(' '))) !=
                std::string::npos;
        EXPECT_EQ(filed, answer == Yes);
        EXPECT_EQ(QFile::exists(server.Files("maps/sitemap.xml")), answer == Yes);
    }
}
