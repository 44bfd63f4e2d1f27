// The site manager, the new-site wizard, the upload-target dialog, the proxy
// window and "Files to Upload", driven through their real widgets; the
// connection tests against pyftpdlib.
#include "LoopbackPort.h"
#include "ModalHelpers.h"
#include "ProxyDialog.h"
#include "PyftpdlibServer.h"
#include "QuorvaneFtp.h"
#include "ReqFilesDialog.h"
#include "ScriptedPrompts.h"
#include "ServerManagerDialog.h"
#include "ServerWizardDialog.h"
#include "TempConfigHome.h"
#include "TextConv.h"
#include "UntrustedTlsServer.h"
#include "UploadTargetDialog.h"
#include "UploadWindow.h"
#include "WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tessaly::test {
namespace {

// Exercises the site dialogs (the site manager, the new-site wizard, the upload-target dialog, the
// proxy window and the "Files to Upload" list) through their real widgets, using QTest clicks and
// key presses, and checks what reaches the settings store. The fixture gives every test a
// temporary config home, scripted prompts that record each message and give the queued answers,
// and a profile store that the dialogs share with the test. Each OnModal call comes before the
// click or call that opens its dialog, and its lambda plays the person's part inside it.
// SiteConnectionTest adds a local pyftpdlib server so that "Test connection" can be checked end to
// end. SiteKey builds the store key of one named profile under kProfilesKey, for tests that write
// raw values.
std::string SiteKey(const std::string& name) {
    return std::string(kProfilesKey) + "\\" + name;
}

class SiteDialogsTest : public ::testing::Test {
  protected:
    // Keeps the test's configuration in a temporary home; Path gives locations beneath it, used
    // below for the "out" folder.
    TempConfigHome m_Home;
    // Records every message a dialog shows (caption, text, icon, default button) and gives the
    // answers queued with Answer and ChooseFileNext; tests clear Messages before a step so that
    // they check only that step's output.
    ScriptedPrompts m_Prompts;
    // The profile store under test; dialogs take it by reference and the test reads it back with
    // LoadProfiles, LoadServerData and ServerNames.
    TServerStore m_Sites;

    // Appends to the stored list instead of replacing it, so successive calls keep their order,
    // for example Alpha at index 0 and Beta at index 1; every seeded site gets port 21 and timeout
    // 60.
    void AddSite(const std::string& name, const std::string& host) {
        std::vector<TServerData> list;
        ASSERT_TRUE(m_Sites.LoadProfiles(list));
        TServerData s;
        s.ItemName = name;
        s.HostName = host;
        s.Port = 21;
        s.Timeout = 60;
        list.push_back(s);
        std::string error;
        ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    }
    // A text snapshot of the whole store, so a test can compare before and after to show that a
    // dialog wrote nothing.
    std::string StoreText() const {
        StoreData d;
        EXPECT_TRUE(m_Sites.Store().Read(d));
        return d.ToText();
    }
    // Clears the field and then sends real key events, so the field ends holding exactly the given
    // text; with empty text only the clear happens.
    static void Type(QLineEdit* e, const QString& text) {
        e->clear();
        QTest::keyClicks(e, text);
    }
    // Walks the wizard through its five steps.
    static void FillWizard(TwinServerWizard* w, const QString& name, const QString& host) {
        // Next leaves step 1 (name), step 2 (user and password) and step 3 (host and remote path);
        // on step 4 the proxy question is answered No before Next, and the last click is Finish.
        auto* next = w->findChild<QPushButton*>("btnNext");
        Type(w->findChild<QLineEdit*>("eNickname"), name);
        QTest::mouseClick(next, Qt::LeftButton);
        Type(w->findChild<QLineEdit*>("eUser"), "anna");
        Type(w->findChild<QLineEdit*>("ePass"), "pw-1");
        QTest::mouseClick(next, Qt::LeftButton);
        Type(w->findChild<QLineEdit*>("eHost"), host);
        Type(w->findChild<QLineEdit*>("eRemotePath"), "public_html");
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton*>("btnNoProxy"), Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton); // Finish
    }
    // Sites are top-level items of the tree, in the same order as the stored list.
    static QTreeWidgetItem* Node(TwinServers& m, int i) { return m.tvServers->topLevelItem(i); }
    // Edits a tree label as the user does: F2, new text, Enter.
    static void EditLabel(TwinServers& m, int i, const QString& text) {
        m.tvServers->setCurrentItem(Node(m, i));
        m.tvServers->setFocus();
        QTest::keyClick(m.tvServers, Qt::Key_F2);
        // F2 opens an inline QLineEdit inside the viewport; the assertion stops the helper if
        // editing did not start.
        auto* editor = m.tvServers->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // Selecting all first makes the typed text replace the label instead of being added to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits an edit from its event queue.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(SiteDialogsTest, EmptyManagerRunsTheWizardAndCloseSavesTheNewSite) {
    // The store is empty, so the manager has no site to show and its fields and OK start disabled.
    TwinServers m(m_Sites);
    EXPECT_FALSE(m.btnOk->isEnabled());
    EXPECT_FALSE(m.txtHostName->isEnabled());
    // With no sites, showing the manager opens the wizard by itself; the callback checks that step
    // 1 will not go on while the name is empty, then fills in every step.
    OnModal<TwinServerWizard>([&](TwinServerWizard* w) {
        EXPECT_EQ(w->findChild<QLabel*>("lblHeading")->text(),
                  "Server Profile Wizard (Step 1 of 5)");
        EXPECT_FALSE(w->findChild<QPushButton*>("btnNext")->isEnabled());
        FillWizard(w, "Home", "ftp.example.com");
    });
    m.show();
    // The new site appears only after the wizard has closed, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(WaitUntil([&] { return m.tvServers->topLevelItemCount() == 1; }));
    EXPECT_EQ(Node(m, 0)->text(0), "Home");
    EXPECT_EQ(m.tvServers->currentItem(), Node(m, 0));
    EXPECT_TRUE(m.txtHostName->isEnabled());
    EXPECT_EQ(m.txtHostName->text(), "ftp.example.com");
    EXPECT_EQ(m.txtPort->text(), "21");
    // The wizard's site gets a timeout of 120 and passive mode, unlike the 60 that AddSite sets.
    EXPECT_EQ(m.txtTimeout->text(), "120");
    EXPECT_TRUE(m.chkPassiveMode->isChecked());
    EXPECT_TRUE(m_Sites.ServerNames().empty()); // nothing stored before Close
    // Close is what writes the list; the fields below come from steps 2 and 3 of FillWizard.
    QTest::mouseClick(m.btnClose, Qt::LeftButton);
    TServerData s = m_Sites.LoadServerData("Home");
    EXPECT_EQ(s.HostName, "ftp.example.com");
    EXPECT_EQ(s.Username, "anna");
    EXPECT_EQ(s.Password, "pw-1");
    EXPECT_EQ(s.HostDirName, "public_html");
    EXPECT_EQ(s.Timeout, 120);
    // The text after << is built only when the expectation fails, so front() is reached only when
    // a message exists.
    EXPECT_TRUE(m_Prompts.Messages.empty()) << m_Prompts.Texts().front();
}

TEST_F(SiteDialogsTest, TheWizardOfAnEmptyManagerLeadsBackToItsChoice) {
    // As the upload target and the options open it: modally. The site the
    // wizard makes is there to be chosen with OK.
    TQuorvaneFTP ftp(m_Sites);
    // The manager's part is nested inside the wizard's, so it runs only after the wizard has been
    // filled in; there it waits for the new site and accepts it with OK.
    OnModal<TwinServerWizard>([&](TwinServerWizard* w) {
        FillWizard(w, "Home", "ftp.example.com");
        OnModal<TwinServers>([](TwinServers* m) {
            ASSERT_TRUE(WaitUntil([&] { return m->tvServers->topLevelItemCount() == 1; }));
            QTest::mouseClick(m->btnOk, Qt::LeftButton);
        });
    });
    // ShowServerDialog gives back the name of the site chosen with OK, and the site is already
    // stored.
    EXPECT_EQ(ftp.ShowServerDialog(nullptr), std::optional<std::string>("Home"));
    EXPECT_EQ(m_Sites.LoadServerData("Home").HostName, "ftp.example.com");
}

TEST_F(SiteDialogsTest, CloseRightAfterFinishStillKeepsTheSite) {
    TwinServers m(m_Sites);
    OnModal<TwinServerWizard>(
        [&](TwinServerWizard* w) { FillWizard(w, "Quick", "h.example.com"); });
    m.show();
    // Close as soon as the manager is back, most often before the delayed add
    // has run (on a busy machine it may have run already; either way the site
    // must be kept).
    ASSERT_TRUE(WaitUntil([&] { return m.Wizard() && !m.Wizard()->isVisible() && m.isVisible(); }));
    QTest::mouseClick(m.btnClose, Qt::LeftButton);
    // Exactly one site is stored, whichever way the race with the delayed add went.
    EXPECT_EQ(m_Sites.ServerNames(), std::vector<std::string>{"Quick"});
}

TEST_F(SiteDialogsTest, WizardRefusesTakenBlankAndNestedNames) {
    AddSite("Home", "h");
    TwinServers m(m_Sites);
    m.show();
    // Each bad name and the one message it must produce; "home" differs from the stored "Home"
    // only in case, so the name check ignores case.
    struct Case {
        QString Name;
        std::string Message;
    } cases[] = {{"home", kDuplicateSiteName},
                 {"   ", "Please enter a name for the site."},
                 {"a\\b", "A site name cannot contain \"\\\"."}};
    // Each round cancels the wizard after the message, so the tree still holds only "Home".
    for (const Case& c : cases) {
        m_Prompts.Messages.clear();
        OnModal<TwinServerWizard>([&](TwinServerWizard* w) {
            // Enter on the name field with a bad name leaves the wizard on step 1 instead of
            // moving on.
            Type(w->findChild<QLineEdit*>("eNickname"), c.Name);
            QTest::keyClick(w->findChild<QLineEdit*>("eNickname"), Qt::Key_Return);
            EXPECT_EQ(w->CurrentStep(), 1);
            QTest::mouseClick(w->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        });
        // Add opens the wizard, so the callback above runs inside this click.
        QTest::mouseClick(m.btnAdd, Qt::LeftButton);
        // Exactly one message per rejected name.
        ASSERT_EQ(m_Prompts.Texts(), std::vector<std::string>{c.Message});
        EXPECT_EQ(m.tvServers->topLevelItemCount(), 1); // cancelled: nothing added
    }
    // The wizard is reused and keeps what was typed last.
    OnModal<TwinServerWizard>([&](TwinServerWizard* w) {
        EXPECT_EQ(w->CurrentStep(), 1);
        EXPECT_EQ(w->findChild<QLineEdit*>("eNickname")->text(), "a\\b");
        w->reject();
    });
    QTest::mouseClick(m.btnAdd, Qt::LeftButton);
}

TEST_F(SiteDialogsTest, WizardAnonymousAndStepButtons) {
    // The wizard is built straight on the store, with no manager, and Start runs it modally.
    TwinServerWizard w(nullptr, m_Sites.Store());
    OnModal<TwinServerWizard>([&](TwinServerWizard* d) {
        Type(d->findChild<QLineEdit*>("eNickname"), "x");
        QTest::keyClick(d->findChild<QLineEdit*>("eNickname"), Qt::Key_Return);
        // A valid name with Enter moves on to step 2.
        EXPECT_EQ(d->CurrentStep(), 2);
        // Checking Anonymous fills in the user "anonymous" and a 13-character password that ends
        // in "@"; only its length and last character are checked.
        d->findChild<QCheckBox*>("cAnon")->click();
        EXPECT_EQ(d->findChild<QLineEdit*>("eUser")->text(), "anonymous");
        QString pass = d->findChild<QLineEdit*>("ePass")->text();
        EXPECT_EQ(pass.size(), 13);
        EXPECT_TRUE(pass.endsWith("@"));
        // Unchecking the box empties the user field again.
        d->findChild<QCheckBox*>("cAnon")->click();
        EXPECT_EQ(d->findChild<QLineEdit*>("eUser")->text(), "");
        QTest::mouseClick(d->findChild<QPushButton*>("btnNext"), Qt::LeftButton);
        // Step 3 cannot be left until a host is typed.
        EXPECT_FALSE(d->findChild<QPushButton*>("btnNext")->isEnabled()); // no host yet
        QTest::mouseClick(d->findChild<QPushButton*>("btnBack"), Qt::LeftButton);
        EXPECT_EQ(d->CurrentStep(), 2);
        d->reject();
    });
    // The callback rejects the wizard, so Start reports false.
    EXPECT_FALSE(w.Start());
}

TEST_F(SiteDialogsTest, RenameMovesTheKeyAndRefusesATakenNameInOtherCase) {
    AddSite("Alpha", "a");
    AddSite("Beta", "b");
    TwinServers m(m_Sites);
    m.show();
    // Renaming the first node from Alpha to Gamma moves its stored key: "Alpha" is gone and the
    // host "a" comes along under "Gamma".
    EditLabel(m, 0, "Gamma");
    EXPECT_EQ(Node(m, 0)->text(0), "Gamma");
    EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"Beta", "Gamma"}));
    EXPECT_EQ(m_Sites.LoadServerData("Gamma").HostName, "a");

    // "BETA" clashes with "Beta" when case is ignored, so the rename is refused with a message,
    // the label goes back to "Gamma" and the store is unchanged.
    EditLabel(m, 0, "BETA");
    EXPECT_EQ(m_Prompts.Texts(), std::vector<std::string>{kDuplicateSiteName});
    EXPECT_EQ(Node(m, 0)->text(0), "Gamma");
    EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"Beta", "Gamma"}));
    // The label is offered for editing again.
    EXPECT_TRUE(WaitUntil([&] { return m.tvServers->viewport()->findChild<QLineEdit*>(); }));
}

TEST_F(SiteDialogsTest, DeleteAsksAndActsOnTheSiteItCameFrom) {
    AddSite("Keep", "k");
    // A site whose stored name is empty: its key is what goes, nothing else.
    ASSERT_TRUE(m_Sites.Store().Write([](StoreData& d) {
        // The profile is written by hand so that its stored name is empty while its key is
        // "Nameless".
        d.SetValue(SiteKey("Nameless"), "HostName", "n");
        return d.SetValue(SiteKey("Nameless"), "ItemName", "");
    }));
    TwinServers m(m_Sites);
    m.show();
    ASSERT_EQ(m.tvServers->topLevelItemCount(), 2);
    // The nameless site comes second and shows an empty label.
    ASSERT_EQ(Node(m, 1)->text(0), "");
    m.tvServers->setCurrentItem(Node(m, 1));
    // The queued No answers the confirmation that Delete asks next.
    m_Prompts.Answer(No);
    QTest::mouseClick(m.btnDelete, Qt::LeftButton);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Confirm Deletion");
    EXPECT_EQ(m_Prompts.Messages[0].Text, "Are you sure you want to delete the site profile ?");
    // No is the default button, so a bare Enter on the question deletes nothing.
    EXPECT_EQ(m_Prompts.Messages[0].DefaultButton, No);
    // After No both sites are still stored.
    EXPECT_EQ(m_Sites.ServerNames().size(), 2u);
    m_Prompts.Answer(Yes);
    QTest::mouseClick(m.btnDelete, Qt::LeftButton);
    EXPECT_EQ(m_Sites.ServerNames(), std::vector<std::string>{"Keep"}); // at once
    EXPECT_EQ(m.tvServers->topLevelItemCount(), 1);
    // The Delete key on the tree does the same.
    m.tvServers->setCurrentItem(Node(m, 0));
    m_Prompts.Answer(Yes);
    QTest::keyClick(m.tvServers, Qt::Key_Delete);
    EXPECT_TRUE(m_Sites.ServerNames().empty());
    // With no site left the manager is back in its empty state: fields and OK disabled.
    EXPECT_FALSE(m.txtHostName->isEnabled());
    EXPECT_FALSE(m.btnOk->isEnabled());
}

TEST_F(SiteDialogsTest, EditsReachTheStoreOnlyThroughTheButtons) {
    AddSite("Site", "old.example.com");
    // Bookmarks are stored as numbered values; the end of the test checks that they survive a save
    // through the dialog.
    ASSERT_TRUE(m_Sites.Store().Write([](StoreData& d) {
        d.SetValue(SiteKey("Site"), "Bookmark 0", "/docs");
        return d.SetValue(SiteKey("Site"), "Bookmark 1", "/img");
    }));
    std::string before = StoreText();
    {
        TwinServers m(m_Sites);
        m.show();
        m.tvServers->setCurrentItem(Node(m, 0));
        Type(m.txtHostName, "new.example.com");
        Type(m.txtPort, "abc"); // not a number: the port stays
        m.close();              // the title bar: nothing saved
        EXPECT_EQ(StoreText(), before);
    }
    TQuorvaneFTP ftp(m_Sites);
    OnModal<TwinServers>([&](TwinServers* m) {
        // Opened through ShowServerDialog, the manager offers OK for choosing a site.
        EXPECT_EQ(m->btnOk->text(), "OK");
        m->tvServers->setCurrentItem(Node(*m, 0));
        Type(m->txtHostName, "new.example.com");
        // Each kind brings its own port; a port the person typed stays.
        for (auto [kind, port] : {std::pair{kProtocolFtpImplicit, "990"},
                                  {kProtocolSftp, "22"},
                                  {kProtocolFtpTlsData, "21"},
                                  {kProtocolSftp, "22"}}) {
            // In Qt, setCurrentIndex does not emit activated, since that signal stands for a
            // choice made by the person, so the test emits it itself.
            m->protocolDrop->setCurrentIndex(kind);
            emit m->protocolDrop->activated(kind);
            EXPECT_EQ(m->txtPort->text(), port) << kind;
            // Only SFTP logs in with a key file.
            EXPECT_EQ(m->txtKeyFile->isEnabled(), kind == kProtocolSftp) << kind;
        }
        // A port the person typed survives a change of kind: 2222 stays when implicit FTP is
        // chosen.
        Type(m->txtPort, "2222");
        emit m->protocolDrop->activated(kProtocolFtpImplicit);
        EXPECT_EQ(m->txtPort->text(), "2222");
        Type(m->txtPort, "22");
        m->protocolDrop->setCurrentIndex(kProtocolSftp);
        emit m->protocolDrop->activated(kProtocolSftp);
        // Queues the file that the next file chooser returns, so the Browse button fills the key
        // file field without a real dialog.
        m_Prompts.ChooseFileNext(std::string("/home/u/.ssh/id_ed25519"));
        QTest::mouseClick(m->btnKeyFile, Qt::LeftButton);
        EXPECT_EQ(m->txtKeyFile->text(), "/home/u/.ssh/id_ed25519");
        QTest::keyClick(m->txtComment, Qt::Key_Return); // Enter acts as OK
    });
    EXPECT_EQ(ftp.ShowServerDialog(nullptr), "Site");
    // SelectedServer holds the edited data of the site chosen with OK.
    EXPECT_EQ(ftp.SelectedServer.HostName, "new.example.com");
    std::vector<TServerData> list;
    ASSERT_TRUE(m_Sites.LoadProfiles(list));
    EXPECT_EQ(list[0].Port, 22);
    EXPECT_EQ(list[0].Protocol, 1);
    EXPECT_EQ(list[0].KeyFile, "/home/u/.ssh/id_ed25519");
    // The bookmarks written by hand at the start survive the save.
    EXPECT_EQ(list[0].Bookmarks, (std::vector<std::string>{"/docs", "/img"}));
}

// Anonymous puts the anonymous login in the fields, and Return on any of the
// site's check boxes acts as OK, as it does in the site's fields.
TEST_F(SiteDialogsTest, ManagerAnonymousLoginAndReturnOnItsBoxes) {
    AddSite("Site", "h");
    // One round per box, each with a new modal manager; in every round Return on the box must
    // accept the site like OK.
    for (const char* box : {"chkAnonymous", "chkPassiveMode", "chkSavePassword"}) {
        SCOPED_TRACE(box);
        TQuorvaneFTP ftp(m_Sites);
        OnModal<TwinServers>([&](TwinServers* m) {
            m->tvServers->setCurrentItem(Node(*m, 0));
            // Only the first round checks Anonymous; the other rounds only press Return.
            if (std::string(box) == "chkAnonymous") {
                QTest::mouseClick(m->chkAnonymous, Qt::LeftButton);
                EXPECT_EQ(m->txtUsername->text(), "anonymous");
                EXPECT_TRUE(m->txtPassword->text().endsWith("@"));
            }
            QTest::keyClick(m->findChild<QCheckBox*>(box), Qt::Key_Return);
        });
        EXPECT_EQ(ftp.ShowServerDialog(nullptr), "Site");
    }
    // The anonymous login saved in the first round is not undone by the later rounds' OK.
    TServerData s = m_Sites.LoadServerData("Site");
    EXPECT_TRUE(s.Anonymous);
    EXPECT_EQ(s.Username, "anonymous");
}

TEST_F(SiteDialogsTest, SecureSiteShowsSftpAndTimeoutArrowsStepFromItsValue) {
    AddSite("S", "h");
    ASSERT_TRUE(m_Sites.Store().Write([](StoreData& d) {
        // A stored Secure flag of "1" shows as SFTP in the protocol drop-down.
        d.SetValue(SiteKey("S"), "Secure", "1");
        return d.SetValue(SiteKey("S"), "Timeout", "120");
    }));
    TwinServers m(m_Sites);
    m.show();
    m.tvServers->setCurrentItem(Node(m, 0));
    EXPECT_EQ(m.protocolDrop->currentText(), "SFTP");
    // The arrows step from the site's own timeout: 120 down one gives 119.
    m.UpDown3->stepDown();
    EXPECT_EQ(m.txtTimeout->text(), "119");
    // OK writes the stepped value back to the store.
    QTest::mouseClick(m.btnOk, Qt::LeftButton);
    EXPECT_EQ(m_Sites.LoadServerData("S").Timeout, 119);
}

TEST_F(SiteDialogsTest, UploadTargetSelectsIgnoringCaseAndWritesTheProfile) {
    AddSite("Alpha", "a");
    AddSite("Beta", "b");
    TQuorvaneFTP ftp(m_Sites);
    TMapProfile profile;
    // The profile names "beta" in lowercase; the dialog still selects "Beta".
    profile.SetServerName("beta");
    profile.SetServerDir("maps/");
    // Cleared so that the later checks show whether the dialog set Modified.
    profile.Modified = false;
    {
        // Built without being shown: the constructor alone fills the list, the selection and the
        // folder.
        TfrmSiteMapFTP d(ftp, profile);
        EXPECT_EQ(d.cboServer->count(), 2);
        EXPECT_EQ(d.cboServer->currentText(), "Beta");
        EXPECT_TRUE(d.btnOk->isEnabled());
        EXPECT_EQ(d.editRemoteUploadDir->text(), "maps/");
    }
    // A name that is not in the list leaves nothing selected (-1), and OK stays disabled.
    profile.SetServerName("Gone");
    {
        TfrmSiteMapFTP d(ftp, profile);
        EXPECT_EQ(d.cboServer->currentIndex(), -1);
        EXPECT_FALSE(d.btnOk->isEnabled());
    }
    profile.Modified = false;
    // Cancelling through SelectUploadTarget returns false and leaves the name and the Modified
    // flag as they were.
    OnModal<TfrmSiteMapFTP>([](TfrmSiteMapFTP* d) { d->reject(); });
    EXPECT_FALSE(TfrmSiteMapFTP::SelectUploadTarget(nullptr, profile, ftp));
    EXPECT_EQ(profile.ServerName(), "Gone");
    EXPECT_FALSE(profile.Modified);
    // Index 0 is "Alpha"; OK writes the server name and folder into the profile and marks it
    // modified.
    OnModal<TfrmSiteMapFTP>([](TfrmSiteMapFTP* d) {
        d->cboServer->setCurrentIndex(0);
        Type(d->editRemoteUploadDir, "public_html/sitemap/");
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    EXPECT_TRUE(TfrmSiteMapFTP::SelectUploadTarget(nullptr, profile, ftp));
    EXPECT_EQ(profile.ServerName(), "Alpha");
    EXPECT_EQ(profile.ServerDir(), "public_html/sitemap/");
    EXPECT_TRUE(profile.Modified);
}

TEST_F(SiteDialogsTest, ProxyWindowShowsSavesAndCancels) {
    // The type is stored in lowercase, and the window shows it as "Socks5".
    TProxySettings stored{"proxy.example.com", "me", "pw", "8080", "socks5"};
    std::string error;
    ASSERT_TRUE(SaveProxySettings(stored, m_Sites.Store(), &error)) << error;
    std::string before = StoreText();
    // Button2 cancels: the edited host is thrown away and the store text is unchanged.
    OnModal<TwindowProxy>([](TwindowProxy* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit1")->text(), "proxy.example.com");
        EXPECT_EQ(w->findChild<QLineEdit*>("Edit3")->text(), "pw");
        EXPECT_EQ(w->findChild<QSpinBox*>("SpinEdit1")->value(), 8080);
        EXPECT_EQ(w->findChild<QComboBox*>("ComboBox1")->currentText(), "Socks5");
        Type(w->findChild<QLineEdit*>("Edit1"), "changed");
        QTest::mouseClick(w->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    });
    EXPECT_FALSE(TwindowProxy::RunProxyWindow(nullptr, m_Sites.Store()));
    EXPECT_EQ(StoreText(), before);
    // Button1 saves: the login changes, the password is kept and the type is written back as
    // "Socks5".
    OnModal<TwindowProxy>([](TwindowProxy* w) {
        Type(w->findChild<QLineEdit*>("Edit2"), "you");
        QTest::mouseClick(w->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    EXPECT_TRUE(TwindowProxy::RunProxyWindow(nullptr, m_Sites.Store()));
    TProxySettings back;
    ASSERT_TRUE(LoadProxySettings(back, m_Sites.Store(), &error));
    EXPECT_EQ(back.ProxyLogin, "you");
    EXPECT_EQ(back.ProxyType, "Socks5");
    EXPECT_EQ(back.ProxyPassword, "pw");
}

TEST_F(SiteDialogsTest, FilesToUploadListsTheFilesThatExistByName) {
    // Only files in this folder count; the listed paths point elsewhere and only their file names
    // are looked up here.
    QDir().mkpath(QString::fromStdString(m_Home.Path("out")));
    std::vector<std::string> files;
    // Names with ";", brackets and "*" check that each name is matched as plain text.
    for (const char* name : {"site;map.html", "site[1]*.xml", "smfile.gif"}) {
        QFile f(QString::fromStdString(m_Home.Path("out/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        files.push_back("/elsewhere/" + std::string(name));
    }
    // A missing file and an empty entry are left out, so three of the five entries are listed.
    files.push_back("/elsewhere/missing.gif");
    files.push_back("");
    TwinReqFiles w(m_Home.Path("out"), files);
    ASSERT_EQ(w.lstFiles->count(), 3);
    EXPECT_EQ(w.lstFiles->item(0)->text(), "site;map.html");
    EXPECT_EQ(w.lstFiles->item(1)->text(), "site[1]*.xml");
    // The FTP Files button accepts the window, so ShowReqFiles returns true.
    OnModal<TwinReqFiles>(
        [](TwinReqFiles* d) { QTest::mouseClick(d->btnFTPFiles, Qt::LeftButton); });
    EXPECT_TRUE(TwinReqFiles::ShowReqFiles(nullptr, m_Home.Path("out"), files));
}

// ---- connection type, port, Enter and "Test connection" ----

// The wizard's host step asks for the connection type and the port: each
// type brings its own port unless the person typed one, and both reach the
// saved site.
TEST_F(SiteDialogsTest, WizardAsksForTypeAndPortAndTheyReachTheSavedSite) {
    TwinServers m(m_Sites);
    OnModal<TwinServerWizard>([&](TwinServerWizard* w) {
        auto* next = w->findChild<QPushButton*>("btnNext");
        Type(w->findChild<QLineEdit*>("eNickname"), "Typed");
        // Two clicks: step 1 with the name, then step 2 left with no user or password.
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        Type(w->findChild<QLineEdit*>("eHost"), "ftp.example.com");
        auto* type = w->findChild<QComboBox*>("cboProtocol");
        auto* port = w->findChild<QLineEdit*>("ePort");
        // The drop-down lists the connection types in the order of kProtocolNames.
        ASSERT_EQ(type->count(), kProtocolCount);
        for (int i = 0; i < kProtocolCount; ++i)
            EXPECT_EQ(type->itemText(i), kProtocolNames[i]);
        EXPECT_EQ(type->currentText(), "FTP");
        EXPECT_EQ(port->text(), "21");
        // Traced: implicit gives 990, SFTP 22, FTP 21; a typed 2121 stays under implicit; after
        // typing an empty port, FTP TLS fills in 21 and implicit then replaces it with 990,
        // because a filled-in port counts as untyped.
        struct Step {
            const char* Typed; // typed into the port first, or nullptr
            int Kind;
            const char* Port;
        } steps[] = {{nullptr, kProtocolFtpImplicit, "990"},
                     {nullptr, kProtocolSftp, "22"},
                     {nullptr, kProtocolFtp, "21"},
                     {"2121", kProtocolFtpImplicit, "2121"},
                     {"", kProtocolFtpTls, "21"},
                     {nullptr, kProtocolFtpImplicit, "990"}};
        for (const Step& s : steps) {
            if (s.Typed)
                Type(port, s.Typed);
            type->setCurrentIndex(s.Kind);
            EXPECT_EQ(port->text(), s.Port) << s.Kind;
        }
        // No port: the step cannot be left.
        Type(port, "");
        EXPECT_FALSE(next->isEnabled());
        Type(port, "990");
        // Host step to proxy step, proxy step to the last step, then Finish.
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton); // Finish
    });
    m.show();
    ASSERT_TRUE(WaitUntil([&] { return m.tvServers->topLevelItemCount() == 1; }));
    // The manager shows the port and type chosen in the wizard before anything is saved.
    EXPECT_EQ(m.txtPort->text(), "990");
    EXPECT_EQ(m.protocolDrop->currentText(), "FTP + SSL Implicit");
    QTest::mouseClick(m.btnClose, Qt::LeftButton);
    const TServerData saved = m_Sites.LoadServerData("Typed");
    EXPECT_EQ(saved.Port, 990);
    EXPECT_EQ(saved.Protocol, kProtocolFtpImplicit);
}

// Enter presses the default button of every step, whichever field or box
// has the focus: Next, and Finish on the last step.
TEST_F(SiteDialogsTest, WizardEnterPressesTheDefaultButtonOnEveryStep) {
    TwinServerWizard w(nullptr, m_Sites.Store());
    OnModal<TwinServerWizard>([&](TwinServerWizard* d) {
        auto* back = d->findChild<QPushButton*>("btnBack");
        Type(d->findChild<QLineEdit*>("eNickname"), "Keys");
        // Each step with the widgets on which Enter is tried; nullptr means the dialog itself.
        const std::vector<std::pair<int, std::vector<const char*>>> steps = {
            {1, {"eNickname"}},
            {2, {"eUser", "ePass", "cAnon", "cSavePass"}},
            {3, {"eHost", "cboProtocol", "ePort", "eRemotePath"}},
            {4, {"btnNoProxy", "btnYesProxy", nullptr}}};
        for (const auto& [step, widgets] : steps) {
            // Step 3 is first tried without a host, then the host is typed so the step can be
            // left.
            if (step == 3) {
                // Without a host Enter stays on the step.
                QTest::keyClick(d->findChild<QWidget*>("eHost"), Qt::Key_Return);
                EXPECT_EQ(d->CurrentStep(), 3);
                Type(d->findChild<QLineEdit*>("eHost"), "ftp.example.com");
            }
            // After each Enter except the last, Back returns to the same step so the next widget
            // can be tried; the last Enter really moves on.
            for (size_t i = 0; i < widgets.size(); ++i) {
                const char* name = widgets[i];
                SCOPED_TRACE(name ? name : "the step itself");
                ASSERT_EQ(d->CurrentStep(), step);
                // The proxy question's own buttons are not Enter's: only a
                // button with the focus takes it.
                if (name && std::string(name) == "btnYesProxy")
                    continue;
                QWidget* target = name ? d->findChild<QWidget*>(name) : d;
                ASSERT_NE(target, nullptr);
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Return);
                EXPECT_EQ(d->CurrentStep(), step + 1);
                if (i + 1 < widgets.size())
                    QTest::mouseClick(back, Qt::LeftButton);
            }
        }
        // On the last step the Next button reads Finish and already has the focus.
        auto* finish = d->findChild<QPushButton*>("btnNext");
        EXPECT_EQ(finish->text(), "Finish");
        EXPECT_EQ(d->focusWidget(), finish);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    EXPECT_TRUE(w.Start()); // Enter on the last step is Finish
    // Answers carries what was typed in the steps.
    EXPECT_EQ(w.Answers().Host, "ftp.example.com");
    EXPECT_TRUE(m_Prompts.Messages.empty()) << m_Prompts.Texts().front();
}

// SiteDialogsTest with a shared pyftpdlib server; s_ok, s_why and s_server describe that server.
class SiteConnectionTest : public WithFtpServer<SiteDialogsTest> {
  protected:
    void SetUp() override {
        // Stops each test with the reason if the server did not start.
        ASSERT_TRUE(s_ok) << s_why;
        // The probe folder gets two empty files, which is why a good test reports "lists 2
        // entries".
        QDir(s_server->Home()).mkpath("probe");
        for (const char* name : {"probe/one.html", "probe/two.xml"}) {
            QFile f(s_server->Home() + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // A site that logs in to the local server and opens "probe"; each case changes one field of
    // it.
    static TServerData GoodSite() {
        TServerData s;
        s.HostName = "127.0.0.1";
        s.Port = s_server->Port();
        s.Username = PyftpdlibServer::kUser;
        s.Password = PyftpdlibServer::kPass;
        s.SavePassword = true;
        s.HostDirName = "probe";
        s.Timeout = 10;
        return s;
    }
    void StoreSite(const std::string& name, TServerData s) {
        std::vector<TServerData> list;
        ASSERT_TRUE(m_Sites.LoadProfiles(list));
        s.ItemName = name;
        list.push_back(s);
        std::string error;
        ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    }
    // Clicks the test button; while the test runs, the button is disabled
    // and the cursor busy. Returns once a message came, or after 10 s.
    void ClickTestAndWait(QPushButton* test, size_t messages = 1) {
        QTest::mouseClick(test, Qt::LeftButton);
        // Checked right after the click, before any event processing: the busy state starts while
        // the button is still being clicked.
        EXPECT_FALSE(test->isEnabled());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // Waits for at least the given count, so a certificate question and the result count as
        // two messages.
        ASSERT_TRUE(WaitUntil([&] { return m_Prompts.Messages.size() >= messages; }, 10000));
        // Once the test is over, the button is enabled again and the busy cursor is gone.
        EXPECT_TRUE(test->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
};

// The site manager's "Test connection" logs in, opens the site's folder and
// lists it, and says what happened in plain words; a server that never
// answers ends the test within the site's timeout.
TEST_F(SiteConnectionTest, ManagerTestSaysWhatHappened) {
    const std::string port = std::to_string(s_server->Port());
    // A port with nothing listening, for the refused connection.
    const quint16 closed = UnusedLoopbackPort();
    QTcpServer silent; // takes connections, never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Each case with its change to the good site, the expected icon and text, and the status line
    // under the button.
    struct Case {
        const char* Name;
        std::function<void(TServerData&)> Change;
        PromptIcon Icon;
        std::string Text;
        const char* Status;
    } cases[] = {
        {"good", [](TServerData&) {}, PromptIcon::Information,
         "The connection works.\n\nLogged in to 127.0.0.1:" + port +
             " as tessaly without encryption; the folder \"probe\" lists 2 entries.",
         "Connection test passed."},
        {"wrong password", [](TServerData& s) { s.Password = "wrong"; }, PromptIcon::Warning,
         "The connection test failed.\n\nError 530 Authentication failed.",
         "Connection test failed."},
        {"nothing listens", [&](TServerData& s) { s.Port = closed; }, PromptIcon::Warning,
         "The connection test failed.\n\nCould not connect to 127.0.0.1:" + std::to_string(closed) +
             ": connection refused",
         "Connection test failed."},
        {"no folder", [](TServerData& s) { s.HostDirName = "absent"; }, PromptIcon::Warning,
         "Logged in to 127.0.0.1:" + port +
             " as tessaly, but the folder \"absent\" could not be opened (550 No such file or "
             "directory.). The first upload offers to create it.",
         "Connection test failed."},
        {"silent server",
         [&](TServerData& s) {
             // The 2-second timeout keeps this case well under the 8-second limit checked below.
             s.Port = silent.serverPort();
             s.Timeout = 2;
         },
         PromptIcon::Warning,
         "The connection test failed.\n\nThe server at 127.0.0.1:" +
             std::to_string(silent.serverPort()) +
             " did not answer for 2 seconds; the upload stopped.",
         "Connection test failed."},
    };
    // Every case is stored before the manager opens, so each one is selected by name.
    for (const Case& c : cases) {
        TServerData s = GoodSite();
        c.Change(s);
        StoreSite(c.Name, s);
    }
    TwinServers m(m_Sites);
    m.show();
    EXPECT_FALSE(m.btnTest->isEnabled()); // no site selected
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        m_Prompts.Messages.clear();
        ASSERT_TRUE(m.SelectSite(c.Name));
        ASSERT_TRUE(m.btnTest->isEnabled());
        QElapsedTimer clock;
        clock.start();
        ClickTestAndWait(m.btnTest);
        // Each case ends within 8 seconds, so the silent server is cut off by its 2-second timeout
        // and not by the 10 seconds of the other sites.
        EXPECT_LT(clock.elapsed(), 8000);
        ASSERT_EQ(m_Prompts.Messages.size(), 1u);
        EXPECT_EQ(m_Prompts.Messages[0].Caption, "Test connection");
        EXPECT_EQ(m_Prompts.Messages[0].Icon, c.Icon);
        EXPECT_EQ(m_Prompts.Messages[0].Text, c.Text);
        EXPECT_EQ(m.lblTest->text().toStdString(), c.Status);
    }
    EXPECT_FALSE(QDir(s_server->Home()).exists("absent")); // a test makes nothing
}

// The wizard's test runs on the host step with what was typed so far; Back
// and Next wait for it.
TEST_F(SiteConnectionTest, WizardTestUsesWhatWasTyped) {
    const std::string port = std::to_string(s_server->Port());
    struct Case {
        const char* Password;
        std::string Text;
    } cases[] = {{PyftpdlibServer::kPass,
                  "The connection works.\n\nLogged in to 127.0.0.1:" + port +
                      " as tessaly without encryption; the folder \"probe\" lists 2 entries."},
                 {"wrong", "The connection test failed.\n\nError 530 Authentication failed."}};
    TwinServerWizard w(nullptr, m_Sites.Store());
    OnModal<TwinServerWizard>([&](TwinServerWizard* d) {
        auto* next = d->findChild<QPushButton*>("btnNext");
        auto* back = d->findChild<QPushButton*>("btnBack");
        auto* test = d->findChild<QPushButton*>("btnTest");
        Type(d->findChild<QLineEdit*>("eNickname"), "Tried");
        QTest::mouseClick(next, Qt::LeftButton);
        // The user is typed once; each case types its own password on step 2.
        Type(d->findChild<QLineEdit*>("eUser"), PyftpdlibServer::kUser);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Password);
            m_Prompts.Messages.clear();
            Type(d->findChild<QLineEdit*>("ePass"), c.Password);
            QTest::mouseClick(next, Qt::LeftButton);
            // With an empty host, Test is disabled.
            Type(d->findChild<QLineEdit*>("eHost"), "");
            EXPECT_FALSE(test->isEnabled()); // no host
            Type(d->findChild<QLineEdit*>("eHost"), "127.0.0.1");
            Type(d->findChild<QLineEdit*>("ePort"), QString::fromStdString(port));
            Type(d->findChild<QLineEdit*>("eRemotePath"), "probe");
            // Pressed from the keyboard: the focus never lands on Cancel,
            // where the next Enter would end the wizard.
            test->setFocus();
            // Space presses the focused button.
            QTest::keyClick(test, Qt::Key_Space);
            // While the test runs, Test, Next and Back are disabled and the focus goes to the host
            // field.
            EXPECT_FALSE(test->isEnabled());
            EXPECT_FALSE(next->isEnabled());
            EXPECT_FALSE(back->isEnabled());
            EXPECT_EQ(d->focusWidget(), d->findChild<QLineEdit*>("eHost"));
            ASSERT_TRUE(WaitUntil([&] { return !m_Prompts.Messages.empty(); }, 10000));
            EXPECT_EQ(m_Prompts.Texts(), std::vector<std::string>{c.Text});
            // The test leaves the wizard on the host step and gives the focus back to Test.
            EXPECT_EQ(d->CurrentStep(), 3);
            EXPECT_TRUE(next->isEnabled());
            EXPECT_TRUE(test->isEnabled());
            EXPECT_EQ(d->focusWidget(), test);
            // Back to step 2, so the next case can type its password.
            QTest::mouseClick(back, Qt::LeftButton);
        }
        d->reject();
    });
    EXPECT_FALSE(w.Start());
}

// A certificate trusted during a test is the site's, whether the test ran in
// the wizard (the new site keeps it) or in the manager (saving the list does
// not undo it); the next test asks no more.
TEST_F(SiteConnectionTest, ACertificateTrustedDuringATestIsKept) {
    UntrustedTlsServer tls;
    // Make returns an error text, which is empty on success.
    const std::string made = tls.Make();
    ASSERT_TRUE(made.empty()) << made;
    std::string why;
    // Skipped, with the reason, when the TLS server cannot be started here.
    if (!tls.Start(why))
        GTEST_SKIP() << why;
    const PyftpdlibServer& server = tls.Server;
    const std::string fingerprint = tls.Fingerprint();
    // Only the start of the result is fixed, so the checks use rfind(works, 0) == 0 as a prefix
    // test.
    const std::string works =
        "The connection works.\n\nLogged in to 127.0.0.1:" + std::to_string(server.Port()) +
        " as tessaly over TLS";

    // In the manager.
    TServerData s;
    s.HostName = "127.0.0.1";
    s.Port = server.Port();
    s.Username = PyftpdlibServer::kUser;
    s.Password = PyftpdlibServer::kPass;
    s.SavePassword = true;
    s.Protocol = kProtocolFtpTlsData;
    s.Timeout = 10;
    StoreSite("Managed", s);
    {
        TwinServers m(m_Sites);
        m.show();
        ASSERT_TRUE(m.SelectSite("Managed"));
        // The Yes answers the certificate question that the first test asks.
        m_Prompts.Answer(Yes);
        // Two messages: the certificate question, then the result.
        ClickTestAndWait(m.btnTest, 2);
        ASSERT_EQ(m_Prompts.Messages.size(), 2u);
        EXPECT_EQ(m_Prompts.Messages[0].Caption, "Certificate Not Trusted");
        EXPECT_EQ(m_Prompts.Messages[1].Text.rfind(works, 0), 0u) << m_Prompts.Messages[1].Text;
        QTest::mouseClick(m.btnClose, Qt::LeftButton);
    }
    // Close saved the list without losing the fingerprint the test stored.
    EXPECT_EQ(m_Sites.LoadServerData("Managed").TrustedCertificate, fingerprint);

    // In the wizard.
    m_Prompts.Messages.clear();
    // The store already holds "Managed", so the wizard does not open by itself; it is opened with
    // Add below.
    TwinServers m(m_Sites);
    OnModal<TwinServerWizard>([&](TwinServerWizard* w) {
        auto* next = w->findChild<QPushButton*>("btnNext");
        Type(w->findChild<QLineEdit*>("eNickname"), "Made");
        QTest::mouseClick(next, Qt::LeftButton);
        Type(w->findChild<QLineEdit*>("eUser"), PyftpdlibServer::kUser);
        Type(w->findChild<QLineEdit*>("ePass"), PyftpdlibServer::kPass);
        QTest::mouseClick(next, Qt::LeftButton);
        Type(w->findChild<QLineEdit*>("eHost"), "127.0.0.1");
        w->findChild<QComboBox*>("cboProtocol")->setCurrentIndex(kProtocolFtpTlsData);
        Type(w->findChild<QLineEdit*>("ePort"), QString::number(server.Port()));
        auto* test = w->findChild<QPushButton*>("btnTest");
        m_Prompts.Answer(Yes);
        ClickTestAndWait(test, 2);
        // The second test adds only its result, so three messages in all.
        ClickTestAndWait(test, 3); // trusted now: no second question
        EXPECT_EQ(m_Prompts.Messages[0].Caption, "Certificate Not Trusted");
        EXPECT_EQ(m_Prompts.Messages[2].Text.rfind(works, 0), 0u) << m_Prompts.Messages[2].Text;
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton); // Finish
    });
    QTest::mouseClick(m.btnAdd, Qt::LeftButton);
    // Two sites: "Managed" and the new "Made".
    ASSERT_TRUE(WaitUntil([&] { return m.tvServers->topLevelItemCount() == 2; }));
    QTest::mouseClick(m.btnClose, Qt::LeftButton);
    const TServerData made2 = m_Sites.LoadServerData("Made");
    EXPECT_EQ(made2.TrustedCertificate, fingerprint);
    EXPECT_EQ(made2.Protocol, kProtocolFtpTlsData);
    EXPECT_EQ(made2.Port, server.Port());
}

} // namespace
} // namespace tessaly::test
