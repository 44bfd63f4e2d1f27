/*
 * Drives the site-map wizard window through the MainWindowTest fixture. The Wizard tests open a
 * window, work its controls by object name, and check three things: what the window shows, the
 * profile behind it, and the prompts and file requests that m_Prompts records. The Wizard helpers
 * read the current page, header and button states into a StepView, so one call checks a whole
 * step. Answers to questions and file choosers are queued on m_Prompts before the click that
 * raises them. Several tests clear the recorded messages after Open so that only the step under
 * test is counted. Loops over cases reset m_Window so each case starts from a new window.
 */
#include "MainWindowFixture.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <fstream>

using namespace tessaly;
using namespace tessaly::test;

namespace {
// Holds what the user sees on the current step; Page is the object name of the stacked widget's
// current page, so steps are matched by name rather than by index.
struct StepView {
    QString Page, Title, Next, Cancel;
    bool BackEnabled, NextEnabled;
};
} // namespace

class Wizard : public MainWindowTest {
  protected:
    // Reads the state afresh at each call, so it reflects the window as the last click left it.
    StepView View() {
        return {Find<QStackedWidget>("pcMain")->currentWidget()->objectName(),
                Text("lblHeader"),
                Button("btnNext")->text(),
                Button("btnCancel")->text(),
                Button("btnBack")->isEnabled(),
                Button("btnNext")->isEnabled()};
    }
    // Compares field by field rather than the whole struct, so a failure names the one value that
    // differs and the other fields are still checked.
    void ExpectView(const StepView& want) {
        StepView v = View();
        EXPECT_EQ(v.Page, want.Page);
        EXPECT_EQ(v.Title, want.Title);
        EXPECT_EQ(v.Next, want.Next);
        EXPECT_EQ(v.Cancel, want.Cancel);
        EXPECT_EQ(v.BackEnabled, want.BackEnabled);
        EXPECT_EQ(v.NextEnabled, want.NextEnabled);
    }
    void TypeWebsite(const QString& t) {
        auto* edit = Find<QLineEdit>("editWebsite");
        edit->clear();
        QTest::keyClicks(edit, t);
    }
};

// On the first step Back is disabled and Cancel reads Close; the index field is disabled while the
// website option is checked, and the FTP item stays disabled until a run has been saved.
TEST_F(Wizard, StartsOnTheInformationPage) {
    auto& w = Open();
    ExpectView({"tsInformation", "Gathering Information", "&Next", "&Close", false, true});
    EXPECT_EQ(w.windowTitle(), "Quorvane Google Tessaly 4.5 - Untitled.qvt");
    EXPECT_EQ(Find<QLineEdit>("editWebsite")->text(), "http://");
    EXPECT_TRUE(Find<QRadioButton>("optWebsite")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>("editIndex")->isEnabled());
    EXPECT_EQ(Find<QAction>("miFTP")->isEnabled(), false);
    EXPECT_EQ(Text("lblStatusBar"),
              QString::fromUtf8("The Google name is a registered trademark of Google\u00AE"));
}

TEST_F(Wizard, WebsiteAddressChecksAtNext) {
    struct Case {
        QString Typed;
        std::string Message; // empty: the search runs
        QString After;       // the address text afterwards
    };
    // The addresses that pass lead to a site the test serves.
    const QString host = QString::fromStdString(SiteAddress()).mid(7).chopped(1);
    const Case cases[] = {
        {host, "", "http://" + host + "/"},
        {"abc.com", "The website address must begin with \"http://\" or \"https://\".", "abc.com"},
        {"HTTP://EXAMPLE.COM", "The website address must begin with \"http://\" or \"https://\".",
         "HTTP://EXAMPLE.COM"},
        {"http://", "Please enter your website address.", "http://"},
        {"   ", "Please enter your website address.", "   "},
        {"http://" + host + "/docs", "", "http://" + host + "/docs"},
        {"http://" + host, "", "http://" + host + "/"},
    };
    for (const auto& c : cases) {
        Open();
        // Drops anything Open may have recorded, so the count below covers only this click.
        m_Prompts.Messages.clear();
        TypeWebsite(c.Typed);
        Click("btnNext");
        // Lets events posted by the click run before the checks.
        QCoreApplication::processEvents();
        if (c.Message.empty()) {
            // The search ends on the results page.
            EXPECT_EQ(m_Window->Step, 2) << c.Typed.toStdString();
            EXPECT_TRUE(m_Prompts.Messages.empty()) << c.Typed.toStdString();
        } else {
            // ASSERT, so index 0 below is read only when exactly one message exists.
            ASSERT_EQ(m_Prompts.Messages.size(), 1u) << c.Typed.toStdString();
            EXPECT_EQ(m_Prompts.Messages[0].Text, c.Message);
            EXPECT_EQ(m_Prompts.Messages[0].Caption, kAppTitle);
            EXPECT_EQ(m_Prompts.Messages[0].Icon, PromptIcon::None);
            EXPECT_EQ(m_Prompts.Messages[0].Buttons, Ok);
            // A refused address leaves the wizard on step 0 and puts the focus back in the address
            // field.
            EXPECT_EQ(m_Window->Step, 0);
            EXPECT_TRUE(Find<QLineEdit>("editWebsite")->hasFocus());
        }
        EXPECT_EQ(Find<QLineEdit>("editWebsite")->text(), c.After) << c.Typed.toStdString();
        // Destroys the window so the next case's Open starts from a fresh one.
        m_Window.reset();
    }
}

TEST_F(Wizard, LocalSearchNeedsAnExistingIndexFolder) {
    Open();
    // Choosing the local option enables the index field.
    QTest::mouseClick(Find<QRadioButton>("optLocal"), Qt::LeftButton);
    EXPECT_TRUE(Find<QLineEdit>("editIndex")->isEnabled());
    QTest::keyClicks(Find<QLineEdit>("editIndex"), "/no/such/folder/index.html");
    // The website address itself is valid, so the refusal below comes from the index folder alone.
    TypeWebsite("http://example.com/");
    Click("btnNext");
    ASSERT_EQ(m_Prompts.Texts(),
              std::vector<std::string>{
                  "The Index Page folder cannot be found, please enter a valid path."});
    EXPECT_EQ(m_Window->Step, 0);

    // Only the folder is tested, not the file; the output file follows the index page.
    m_Prompts.Messages.clear();
    // The folder of this path exists even though index.html need not, so the search goes on to
    // step 2.
    Find<QLineEdit>("editIndex")->setText(QString::fromStdString(Path("index.html")));
    Click("btnNext");
    EXPECT_TRUE(m_Prompts.Messages.empty());
    EXPECT_EQ(m_Window->Step, 2);
}

TEST_F(Wizard, SearchEndsOnTheResultsPageAndBackSkipsTheSearchPage) {
    Open();
    TypeWebsite(QString::fromStdString(SiteAddress()));
    Click("btnNext");
    // On the results step Next turns into Save and Back is enabled.
    ExpectView({"tsResults", "Site Map Results", "&Save", "&Close", true, true});
    EXPECT_EQ(Text("lblStatusTitle"), "Search Complete! Press Next to View Results.");
    EXPECT_EQ(Text("lblTotalFiles"), "Total Files Found: 1");
    EXPECT_EQ(Find<QPlainTextEdit>("memoFiles")->toPlainText(), "Total Files: 1");

    // Back goes straight to step 0 rather than to the search step that lies between.
    Click("btnBack");
    ExpectView({"tsInformation", "Gathering Information", "&Next", "&Close", false, true});
}

TEST_F(Wizard, SaveOnTheResultsPageCompletesTheRun) {
    Open();
    TypeWebsite(QString::fromStdString(SiteAddress()));
    Click("btnNext");
    m_Prompts.Messages.clear();
    // This second Next is the Save button: after it the button reads Done and is disabled, and the
    // FTP item is enabled.
    Click("btnNext");
    ExpectView({"tsResults", "Site Map Results", "Done", "&Close", true, false});
    EXPECT_TRUE(Find<QAction>("miFTP")->isEnabled());
    // The file output offers its files for upload.
    EXPECT_EQ(m_ReqFilesShown, 1);
    EXPECT_TRUE(m_Prompts.Messages.empty());

    // A change that makes the output stale brings Save back.
    m_Window->MarkOutputStale();
    EXPECT_EQ(Button("btnNext")->text(), "&Save");
    EXPECT_TRUE(Button("btnNext")->isEnabled());
    EXPECT_FALSE(Find<QAction>("miFTP")->isEnabled());
}

TEST_F(Wizard, SwitchingSearchTypeByHandEmptiesTheIgnoreLists) {
    auto& w = Open();
    // The lists are set on the profile directly, then the radio is clicked as a user would; the
    // switch by hand empties both.
    w.Profile().SetIgnoreFolders("/www/tmp/\r\n");
    w.Profile().SetIgnoreFiles("/www/a.html\r\n");
    QTest::mouseClick(Find<QRadioButton>("optLocal"), Qt::LeftButton);
    EXPECT_EQ(w.Profile().SpiderType(), mstLocal);
    EXPECT_EQ(w.Profile().IgnoreFolders(), "");
    EXPECT_EQ(w.Profile().IgnoreFiles(), "");
}

TEST_F(Wizard, CloseQueryOnEachAnswer) {
    struct Case {
        PromptButton Answer;
        std::optional<std::string> SaveAs; // the save dialog's answer
        bool Closed;
        bool Written;
    };
    // Answering Yes and then cancelling the save dialog keeps the window open and writes nothing;
    // only Yes with a chosen file both writes and closes; No closes without saving, and Cancel
    // keeps the window.
    const Case cases[] = {
        {No, std::nullopt, true, false},
        {PromptButton::Cancel, std::nullopt, false, false},
        {Yes, std::nullopt, false, false}, // the save dialog is cancelled
        {Yes, "saved.qvt", true, true},
    };
    for (const auto& c : cases) {
        auto& w = Open();
        m_Prompts.Messages.clear();
        // Typing marks the profile modified, which is what makes Cancel ask the question.
        TypeWebsite("http://changed.example/");
        ASSERT_TRUE(w.Profile().Modified);
        m_Prompts.Answer(c.Answer);
        if (c.Answer == Yes)
            m_Prompts.ChooseFileNext(c.SaveAs ? std::optional(Path(*c.SaveAs)) : std::nullopt);
        Click("btnCancel");
        // The question is the first message; only at-least-one is asserted, because the save path
        // may add prompts after it.
        ASSERT_GE(m_Prompts.Messages.size(), 1u);
        EXPECT_EQ(m_Prompts.Messages[0].Caption, "Save Profile");
        EXPECT_EQ(m_Prompts.Messages[0].Text, "The settings for the current profile have changed."
                                              "\n\nDo you wish to save this profile?");
        EXPECT_EQ(m_Prompts.Messages[0].Buttons, Yes | No | PromptButton::Cancel);
        EXPECT_EQ(m_Prompts.Messages[0].Icon, PromptIcon::Question);
        EXPECT_EQ(w.isVisible(), !c.Closed);
        EXPECT_EQ(QFile::exists(QString::fromStdString(Path("saved.qvt"))), c.Written);
        m_Window.reset();
    }
}

// With no change, Cancel closes at once and asks nothing.
TEST_F(Wizard, UnchangedProfileClosesWithoutAQuestion) {
    auto& w = Open();
    Click("btnCancel");
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

// Each command button and the menu item that stands for it run the same
// command: here the ones that ask for a file, answered "cancel".
TEST_F(Wizard, ButtonsAndMenuItemsRunTheirCommands) {
    struct Case {
        const char* Control;
        bool Menu;
        FileRequest::TKind Kind;
        const char* Filter; // the start of the chooser's filter
    };
    const Case cases[] = {
        {"btnOpenProfile", false, FileRequest::Open, "Quorvane Google Tessaly Profile"},
        {"miOpen", true, FileRequest::Open, "Quorvane Google Tessaly Profile"},
        {"btnSaveProfile", false, FileRequest::Save, "Quorvane Google Tessaly Profile"},
        {"miSave", true, FileRequest::Save, "Quorvane Google Tessaly Profile"},
        {"btnSaveProfileAs", false, FileRequest::Save, "Quorvane Google Tessaly Profile"},
        {"btnOutputFileBrowse", false, FileRequest::Save, "HTML Files"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Control);
        // Cleared for each case, so each control must raise exactly one file request of its own.
        m_Prompts.FileRequests.clear();
        if (c.Menu)
            m_Window->findChild<QAction*>(c.Control)->trigger();
        else
            Click(c.Control);
        ASSERT_EQ(m_Prompts.FileRequests.size(), 1u);
        EXPECT_EQ(m_Prompts.FileRequests[0].Kind, c.Kind);
        // rfind from position 0 is a prefix test, so only the start of the filter is compared.
        EXPECT_EQ(m_Prompts.FileRequests[0].Filter.rfind(c.Filter, 0), 0u)
            << m_Prompts.FileRequests[0].Filter;
    }
}

TEST_F(Wizard, HelpOpensTheManualOrSaysWhereItShouldBe) {
    Open();
    // F1 with no manual on disk gives a single message naming the path where it was looked for.
    QTest::keyClick(m_Window.get(), Qt::Key_F1);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "File Not Found");
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "The help file could not be found:\n\n" + Path("Tessaly.html"));

    // The temporary stream closes at the end of this statement, so the file exists before the menu
    // item runs; m_Opened records what the window asked to open.
    std::ofstream(Path("Tessaly.html")) << "<html></html>";
    Find<QAction>("miHelpFile")->trigger();
    EXPECT_EQ(m_Opened, std::vector<std::string>{Path("Tessaly.html")});
}

TEST_F(Wizard, AboutWindowShowsTheProductAndClosesWithOk) {
    Open();
    bool checked = false;
    // The About dialog is modal, so trigger() below does not return until it closes; the
    // zero-delay timer runs inside the dialog's own event loop, checks the dialog, then clicks Ok
    // to end that loop.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), "About");
        EXPECT_EQ(about->size(), QSize(380, 209));
        EXPECT_EQ(about->findChild<QLabel*>("lblAppName")->text(), "Quorvane Google Tessaly");
        EXPECT_EQ(about->findChild<QLabel*>("lblAppVersion")->text(), "Version 4.5");
        EXPECT_FALSE(about->findChild<QLabel*>("imgProduct")->pixmap().isNull());
        // Clicking the link label records its address in m_Opened, which is checked after the
        // dialog has closed.
        QTest::mouseClick(about->findChild<QLabel*>("lblURL"), Qt::LeftButton);
        QTest::mouseClick(about->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        checked = true;
    });
    Find<QAction>("miAbout")->trigger();
    // checked is set only if the timer body ran to its end, that is, the dialog appeared and was
    // closed with Ok.
    EXPECT_TRUE(checked);
    EXPECT_EQ(m_Opened, std::vector<std::string>{"https://quorvane.example/tessaly/"});
}

// A plain test without the window fixture: both embedded pictures must be recognised as jpeg and
// decode to a non-null image, with the reader's error printed on failure.
TEST(Pictures, JpegPicturesDecode) {
    InitResources();
    for (const char* name : {":/images/logo.jpg", ":/images/about.jpg"}) {
        QImageReader reader(name);
        EXPECT_EQ(reader.format(), "jpeg") << name;
        QImage image = reader.read();
        EXPECT_FALSE(image.isNull()) << name << reader.errorString().toStdString();
    }
}

TEST_F(Wizard, ChoosingAnIndexPageOffersToDropIgnoredFoldersOutsideIt) {
    auto& w = Open();
    QTest::mouseClick(Find<QRadioButton>("optLocal"), Qt::LeftButton);
    // One ignored folder lies outside the new index folder; the other matches it only when letter
    // case is ignored.
    w.Profile().SetIgnoreFolders("/old/site/tmp/\r\n" + Path("SITE/drafts/") + "\r\n");
    w.ShowProfile();
    // Creates the site folder, so the chosen index page lies in a folder that exists.
    QDir(QString::fromStdString(Path(""))).mkpath("site");
    m_Prompts.ChooseFileNext(Path("site/index.html"));
    // Yes answers the "Subfolders Invalid" question, which removes the entries judged invalid.
    m_Prompts.Answer(Yes);
    Click("btnBrowseIndex");
    EXPECT_EQ(Find<QLineEdit>("editIndex")->text().toStdString(), Path("site/index.html"));
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Subfolders Invalid");
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "One or more the subfolders in the folder ignore list is no longer valid for the "
              "index file path.\n\nKeeping these in the list won't affect the output.\n\nWould "
              "you like to remove the invalid entries?");
    // Compared without regard to case, so the upper-case entry stays.
    EXPECT_EQ(w.Profile().IgnoreFolders(), Path("SITE/drafts/") + "\r\n");
}
