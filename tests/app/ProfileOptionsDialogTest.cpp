// "Profile Options" driven through the real dialog, opened from the window.
#include "ProfileOptionsDialog.h"
#include "ColorPickerButton.h"
#include "MainWindowFixture.h"
#include "MapHtml.h"
#include "ModalHelpers.h"
#include "ServerManagerDialog.h"
#include "TempConfigHome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

using namespace tessaly;
using namespace tessaly::test;
namespace fs = std::filesystem;

class ProfileOptionsDialog : public MainWindowTest {
  protected:
    // Builds a small site under site/ with an index page, docs/guide.html and tmp/scratch.html,
    // each with a title, so scans and folder choosers work on real files and folders.
    void SetUp() override {
        MainWindowTest::SetUp();
        m_Site = Path("site/");
        fs::create_directories(m_Site + "docs");
        fs::create_directories(m_Site + "tmp");
        std::ofstream(m_Site + "index.html") << "<title>Home</title>";
        std::ofstream(m_Site + "docs/guide.html") << "<title>Guide</title>";
        std::ofstream(m_Site + "tmp/scratch.html") << "<title>Scratch</title>";
    }
    // Opens the window on a local profile of the site.
    void OpenLocal() {
        Open();
        // Clicking the radio button goes through the window's own handler, as a user would; the
        // output file is set on the profile directly.
        QTest::mouseClick(Find<QRadioButton>("optLocal"), Qt::LeftButton);
        Find<QLineEdit>("editIndex")->setText(QString::fromStdString(m_Site + "index.html"));
        Find<QLineEdit>("editWebsite")->setText("http://www.example.com/");
        m_Window->Profile().SetOutputFileName(m_Site + "sitemap.html");
    }
    // Opens the dialog from the menu and lets act drive it; act closes it.
    void WithOptions(std::function<void(TfrmSiteMapOptions*)> act, int page = -1) {
        // The handler is registered before the trigger because the dialog is modal: trigger and
        // click return only after act has closed it. Page 2 is reached only through btnFtpOptions,
        // since the dialog's FTP tab is hidden.
        OnModal<TfrmSiteMapOptions>(std::move(act));
        if (page == 2)
            m_Window->findChild<QPushButton*>("btnFtpOptions")->click();
        else
            m_Window->findChild<QAction*>("miOptions")->trigger();
    }
    template <class T> static T* In(QWidget* d, const char* name) {
        // A missing child is reported with its name but does not stop the test, and the caller
        // gets nullptr back.
        T* w = d->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Press(QWidget* d, const char* name) {
        QTest::mouseClick(In<QPushButton>(d, name), Qt::LeftButton);
    }
    // Returns the item texts in row order, for comparing a list with a vector.
    static std::vector<std::string> Items(QListWidget* l) {
        std::vector<std::string> out;
        for (int i = 0; i < l->count(); ++i)
            out.push_back(l->item(i)->text().toStdString());
        return out;
    }
    static void PickColor(QWidget* d, const char* picker, const char* action) {
        auto* p = In<ColorPickerButton>(d, picker);
        // Each picker's menu carries named actions such as colorGreen, noColor and moreColors, and
        // triggering one picks the colour as a user would.
        p->menu()->findChild<QAction*>(action)->trigger();
    }
    std::string m_Site;
};

TEST_F(ProfileOptionsDialog, OpensOnTheFirstPageOrOnTheHiddenFtpPage) {
    Open();
    // -1 opens the dialog through the Options menu entry and 2 through the FTP options button;
    // both must give the same dialog with the FTP tab hidden.
    for (int page : {-1, 2}) {
        SCOPED_TRACE(page);
        QString shown;
        bool ftpTab = true;
        WithOptions(
            [&](TfrmSiteMapOptions* d) {
                auto* tabs = In<QTabWidget>(d, "pcMain");
                shown = tabs->currentWidget()->objectName();
                // Even opened on the FTP page, tab 2 itself stays hidden in the tab bar while its
                // page is current and visible.
                ftpTab = tabs->isTabVisible(2);
                EXPECT_EQ(d->windowTitle(), "Profile Options");
                EXPECT_TRUE(tabs->currentWidget()->isVisible());
                Press(d, "btnCancel");
            },
            page);
        EXPECT_EQ(shown, page == 2 ? "tsFTPUpload" : "tsFiles");
        EXPECT_FALSE(ftpTab);
    }
}

TEST_F(ProfileOptionsDialog, OkWritesEveryValueAndCancelNone) {
    OpenLocal();
    TMapProfile& p = m_Window->Profile();
    // The profile starts with tmp/ ignored, an old upload folder and no modification, so the
    // effects of Cancel and of OK can be told apart.
    p.SetIgnoreFolders(m_Site + "tmp/\r\n");
    p.SetServerDir("old/");
    p.Modified = false;
    // The same edits run twice, once ending in Cancel and once in OK. They touch every page,
    // including one picked colour and one cleared colour.
    auto changeEverything = [&](TfrmSiteMapOptions* d) {
        In<QLineEdit>(d, "editFileTypes")->setText("*.html;*.php;");
        auto* folders = In<QListWidget>(d, "lstIgnoreFolders");
        // Selecting tmp/, the only listed folder, lets it be removed, which is what empties
        // IgnoreFolders after OK.
        folders->item(0)->setSelected(true);
        Press(d, "btnRemoveFolder");
        // The chosen file is spelled in mixed case to show that the stored entry is lower-cased.
        m_Prompts.ChooseFilesNext({m_Site + "Docs/Guide.html"});
        Press(d, "btnFileAdd");
        In<QCheckBox>(d, "chkUsePageTitles")->setChecked(false);
        In<QCheckBox>(d, "chkLoadLast")->setChecked(true);
        In<QCheckBox>(d, "chkAddImages")->setChecked(false);
        In<QCheckBox>(d, "chkNoFolderImages")->setChecked(true);
        In<QLineEdit>(d, "editRemoteUploadDir")->setText("maps/");
        In<QCheckBox>(d, "chkSubmitAfterUpload")->setChecked(true);
        In<QComboBox>(d, "cboChangeFreq")->setCurrentIndex(cfWeekly);
        In<QDoubleSpinBox>(d, "spinPriority")->setValue(0.8);
        QTest::keyClicks(In<QLineEdit>(d, "editQueryAdd"), "sort=");
        Press(d, "btnQueryAdd");
        PickColor(d, "cpbLink", "colorGreen");
        PickColor(d, "cpbActive", "noColor");
    };

    WithOptions([&](TfrmSiteMapOptions* d) {
        changeEverything(d);
        Press(d, "btnCancel");
    });
    // Cancel leaves both the profile and the window settings as they were, including LoadLast,
    // which lives in the settings and not in the profile.
    EXPECT_FALSE(p.Modified);
    EXPECT_EQ(p.FileTypes(), kDefaultFileTypes);
    EXPECT_EQ(p.IgnoreFolders(), m_Site + "tmp/\r\n");
    EXPECT_FALSE(m_Window->Settings().LoadLast);
    EXPECT_FALSE(p.SubmitAfterUpload());

    WithOptions([&](TfrmSiteMapOptions* d) {
        changeEverything(d);
        Press(d, "btnOk");
    });
    // OK writes every change and marks the profile modified; LoadLast goes to the window settings.
    EXPECT_TRUE(p.Modified);
    EXPECT_EQ(p.FileTypes(), "*.html;*.php;");
    EXPECT_EQ(p.IgnoreFolders(), "");
    // Chosen files are listed lower-cased, as the scan compares them.
    EXPECT_EQ(p.IgnoreFiles(), LowerCase(m_Site + "docs/guide.html\r\n"));
    EXPECT_FALSE(p.UsePageTitles());
    EXPECT_TRUE(m_Window->Settings().LoadLast);
    // Both image boxes are stored as they stand, although the dialog greys chkNoFolderImages while
    // chkAddImages is off.
    EXPECT_FALSE(p.AddImages());
    EXPECT_TRUE(p.NoFolderImages());
    EXPECT_EQ(p.ServerDir(), "maps/");
    EXPECT_TRUE(p.SubmitAfterUpload());
    EXPECT_EQ(p.ServerName(), ""); // never picked, so as it was
    EXPECT_EQ(p.DefFreq(), cfWeekly);
    EXPECT_DOUBLE_EQ(p.DefPri(), 0.8);
    EXPECT_EQ(p.FollowQueryParts(), std::vector<std::string>{"sort="});
    // colorGreen stores 0x008000 and noColor stores -1, while the untouched background keeps
    // 0xFFFFFF.
    EXPECT_EQ(p.clrLink(), 0x008000);
    EXPECT_EQ(p.clrActive(), -1);
    EXPECT_EQ(p.clrBackground(), 0xFFFFFF);
    // No colour gives an empty attribute in the page's body tag.
    EXPECT_NE(MapBodyTag(p).find("link=\"#008000\"vlink=\"#800080\"alink=\"\">"),
              std::string::npos);

    // The window's ignore lists follow: the next scan finds the folder it
    // ignored before, and leaves out the file; new items take the frequency.
    m_Window->Profile().SetFileTypes("*.html;");
    // The scan started by btnNext, limited to *.html, now finds tmp/scratch.html, whose folder is
    // no longer ignored, and leaves out docs/guide.html, which matches the lower-cased ignored
    // file.
    Click("btnNext");
    std::vector<std::string> texts;
    // Every node the scan adds carries the default frequency set in the dialog, cfWeekly.
    m_Window->Tree().ForEach([&](TSiteTree::Node& n) {
        texts.push_back(n.Data.LinkText);
        EXPECT_EQ(n.Data.ChangeFreq, cfWeekly);
    });
    EXPECT_NE(std::find(texts.begin(), texts.end(), "index.html"), texts.end()); // titles off
    EXPECT_NE(std::find(texts.begin(), texts.end(), "scratch.html"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "guide.html"), texts.end());
}

TEST_F(ProfileOptionsDialog, TheCrawlPageShowsAndWritesTheCrawlSettings) {
    Open();
    TMapProfile& p = m_Window->Profile();
    // The flag is cleared so the first OK, made without any change, can be shown to leave it
    // unmodified.
    p.Modified = false;
    // As a new profile holds them: the page shows the defaults, and OK
    // without a change leaves the profile as it was.
    WithOptions([&](TfrmSiteMapOptions* d) {
        auto* tabs = In<QTabWidget>(d, "pcMain");
        // Crawl is not the first page, so the test selects it by the dialog's own tsCrawl index;
        // its caption carries the & of its access key.
        tabs->setCurrentIndex(TfrmSiteMapOptions::tsCrawl);
        EXPECT_EQ(tabs->currentWidget()->objectName(), "tsCrawl");
        EXPECT_EQ(tabs->tabText(TfrmSiteMapOptions::tsCrawl), "Cra&wl");
        // A new profile obeys robots.txt and leaves out noindex and canonical pages, but does not
        // follow nofollow links.
        for (const char* name : {"chkObeyRobotsTxt", "chkLeaveOutNoindex", "chkLeaveOutCanonical"})
            EXPECT_TRUE(In<QCheckBox>(d, name)->isChecked()) << name;
        EXPECT_FALSE(In<QCheckBox>(d, "chkFollowNofollow")->isChecked());
        // The page limit is shown with the current locale's digit grouping, so the expected text
        // is built with QLocale, not written out.
        EXPECT_EQ(In<QSpinBox>(d, "spinMaxPages")->text(), QLocale().toString(5000000));
        // In a new profile the depth and minutes boxes show No limit as their text, and so does
        // the rate box below.
        for (const char* name : {"spinMaxDepth", "spinMaxMinutes"})
            EXPECT_EQ(In<QSpinBox>(d, name)->text(), "No limit") << name;
        EXPECT_EQ(In<QDoubleSpinBox>(d, "spinMaxRate")->text(), "No limit");
        EXPECT_EQ(In<QSpinBox>(d, "spinConnections")->value(), 5);
        // Connections start at 5 and the box cannot go above 16.
        EXPECT_EQ(In<QSpinBox>(d, "spinConnections")->maximum(), 16);
        Press(d, "btnOk");
    });
    // OK with every value unchanged does not mark the profile modified.
    EXPECT_FALSE(p.Modified);

    auto change = [&](TfrmSiteMapOptions* d) {
        In<QCheckBox>(d, "chkObeyRobotsTxt")->setChecked(false);
        In<QCheckBox>(d, "chkLeaveOutNoindex")->setChecked(false);
        In<QCheckBox>(d, "chkLeaveOutCanonical")->setChecked(false);
        In<QCheckBox>(d, "chkFollowNofollow")->setChecked(true);
        In<QSpinBox>(d, "spinMaxPages")->setValue(1000);
        In<QSpinBox>(d, "spinMaxDepth")->setValue(3);
        In<QSpinBox>(d, "spinMaxMinutes")->setValue(10);
        In<QDoubleSpinBox>(d, "spinMaxRate")->setValue(2.5);
        In<QSpinBox>(d, "spinConnections")->setValue(2);
    };
    WithOptions([&](TfrmSiteMapOptions* d) {
        change(d);
        Press(d, "btnCancel");
    });
    EXPECT_FALSE(p.Modified);
    EXPECT_TRUE(p.ObeyRobotsTxt());
    // After Cancel the page limit is still the profile default.
    EXPECT_EQ(p.MaxPages(), TMapProfile::DefaultMaxPages);

    WithOptions([&](TfrmSiteMapOptions* d) {
        change(d);
        Press(d, "btnOk");
    });
    EXPECT_TRUE(p.Modified);
    EXPECT_FALSE(p.ObeyRobotsTxt());
    EXPECT_FALSE(p.LeaveOutNoindex());
    EXPECT_FALSE(p.LeaveOutCanonical());
    EXPECT_TRUE(p.FollowNofollow());
    EXPECT_EQ(p.MaxPages(), 1000);
    EXPECT_EQ(p.MaxDepth(), 3);
    EXPECT_EQ(p.MaxMinutes(), 10);
    EXPECT_DOUBLE_EQ(p.MaxRate(), 2.5);
    EXPECT_EQ(p.Connections(), 2);

    // A rate with more decimals than the box shows survives an OK untouched.
    p.SetMaxRate(0.25);
    WithOptions([&](TfrmSiteMapOptions* d) { Press(d, "btnOk"); });
    // A rate of 0.25 comes back exactly after OK, not as the shorter value the box displays.
    EXPECT_DOUBLE_EQ(p.MaxRate(), 0.25);
}

TEST_F(ProfileOptionsDialog, ListsButtonsAndKeys) {
    OpenLocal();
    // One file is ignored already, in lower case, so a later pick of the same file in upper case
    // shows how duplicates are handled.
    m_Window->Profile().SetIgnoreFiles(m_Site + "a.html\r\n");
    WithOptions([&](TfrmSiteMapOptions* d) {
        auto* folders = In<QListWidget>(d, "lstIgnoreFolders");
        auto* files = In<QListWidget>(d, "lstIgnoreFiles");
        auto* removeFolder = In<QPushButton>(d, "btnRemoveFolder");
        // Both remove buttons start disabled while nothing is selected.
        EXPECT_FALSE(removeFolder->isEnabled());
        EXPECT_FALSE(In<QPushButton>(d, "btnFileRemove")->isEnabled());

        // Folders: the chooser starts in the index page's folder, then where it was left.
        m_Prompts.ChooseFileNext(m_Site + "docs");
        // The first folder chooser opens in m_Site, the index page's folder, and the second opens
        // where the first choice was, docs/. Chosen folders are listed with a trailing slash.
        Press(d, "btnAddFolder");
        m_Prompts.ChooseFileNext(m_Site + "tmp");
        Press(d, "btnAddFolder");
        ASSERT_EQ(m_Prompts.FileRequests.size(), 2u);
        EXPECT_EQ(m_Prompts.FileRequests[0].Caption, "Select a Folder to Ignore");
        EXPECT_EQ(m_Prompts.FileRequests[0].InitialFolder, m_Site);
        EXPECT_EQ(m_Prompts.FileRequests[1].InitialFolder, m_Site + "docs/");
        EXPECT_EQ(Items(folders), (std::vector<std::string>{m_Site + "docs/", m_Site + "tmp/"}));
        // The same folder in other letter case: the message, the item selected.
        m_Prompts.ChooseFileNext(m_Site + "DOCS");
        // DOCS matches docs/ without regard to case. It brings one message and no new row, and the
        // existing row becomes current, which enables its remove button.
        Press(d, "btnAddFolder");
        EXPECT_EQ(m_Prompts.Texts(),
                  std::vector<std::string>{"The folder you selected is already in the list."});
        EXPECT_EQ(folders->count(), 2);
        EXPECT_EQ(folders->currentRow(), 0);
        EXPECT_TRUE(removeFolder->isEnabled());
        // Delete released on the list removes the selection.
        QTest::keyClick(folders, Qt::Key_Delete);
        EXPECT_EQ(Items(folders), std::vector<std::string>{m_Site + "tmp/"});

        // Three files, one of them listed already in other letter case.
        m_Prompts.ChooseFilesNext({m_Site + "B.html", m_Site + "A.HTML", m_Site + "c.html"});
        // B.html and c.html are added with the whole path lower-cased. A.HTML matches the listed
        // a.html and is dropped with no message, so the message count stays at one, from the
        // folder duplicate.
        Press(d, "btnFileAdd");
        EXPECT_EQ(Items(files),
                  (std::vector<std::string>{m_Site + "a.html", LowerCase(m_Site + "b.html"),
                                            LowerCase(m_Site + "c.html")}));
        // The file chooser lists all files and opens in the index page's folder.
        EXPECT_EQ(m_Prompts.FileRequests.back().Filter, "All Files (*.*)|*.*");
        EXPECT_EQ(m_Prompts.FileRequests.back().InitialFolder, m_Site);
        EXPECT_EQ(m_Prompts.Messages.size(), 1u); // no message for duplicates

        // Images for folders only while images are on; the state is kept.
        auto* addImages = In<QCheckBox>(d, "chkAddImages");
        auto* noFolderImages = In<QCheckBox>(d, "chkNoFolderImages");
        EXPECT_TRUE(noFolderImages->isEnabled());
        // Unticking chkAddImages greys chkNoFolderImages, and OK later stores AddImages as false.
        QTest::mouseClick(addImages, Qt::LeftButton);
        EXPECT_FALSE(noFolderImages->isEnabled());

        // Queries: Enter adds only a text that is not blank, and never closes.
        auto* edit = In<QLineEdit>(d, "editQueryAdd");
        auto* add = In<QPushButton>(d, "btnQueryAdd");
        auto* queries = In<QListWidget>(d, "lstQueries");
        // Return on an empty field adds nothing. Three spaces also add nothing and leave the add
        // button disabled.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "   ");
        EXPECT_FALSE(add->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(queries->count(), 0);
        // Once the text holds non-blank characters it is added as typed, leading spaces included,
        // and Return still leaves the dialog open.
        QTest::keyClicks(edit, "id=");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(Items(queries), std::vector<std::string>{"   id="});
        EXPECT_TRUE(d->isVisible());
        auto* remove = In<QPushButton>(d, "btnQueryRemove");
        // Remove needs a current row, and removing the only entry disables it again.
        EXPECT_FALSE(remove->isEnabled());
        queries->setCurrentRow(0);
        EXPECT_TRUE(remove->isEnabled());
        Press(d, "btnQueryRemove");
        EXPECT_EQ(queries->count(), 0);
        EXPECT_FALSE(remove->isEnabled());
        Press(d, "btnOk");
    });
    EXPECT_FALSE(m_Window->Profile().AddImages());
    // Only tmp/ stays ignored after the Delete key removed docs/, and the stored list ends each
    // entry with CRLF.
    EXPECT_EQ(m_Window->Profile().IgnoreFolders(), m_Site + "tmp/\r\n");
}

TEST_F(ProfileOptionsDialog, QuestionsAndMessagesOfTheFilesPage) {
    OpenLocal();
    m_Window->Profile().SetFileTypes("*.html;");
    // The index page lies in a folder that does not exist, which makes Add Folder refuse to open a
    // chooser.
    m_Window->Profile().SetIndexPage(Path("gone/index.html"));
    WithOptions([&](TfrmSiteMapOptions* d) {
        auto* types = In<QLineEdit>(d, "editFileTypes");
        // No to the reset question keeps the edited types, and Yes restores kDefaultFileTypes.
        m_Prompts.Answer(No);
        Press(d, "btnResetFileTypes");
        EXPECT_EQ(types->text(), "*.html;");
        m_Prompts.Answer(Yes);
        Press(d, "btnResetFileTypes");
        EXPECT_EQ(types->text().toStdString(), kDefaultFileTypes);
        // Messages[0] is the first reset question. It has Yes and No buttons and a question icon,
        // and its text names the default types.
        EXPECT_EQ(m_Prompts.Messages[0].Caption, "Reset File Types");
        EXPECT_EQ(m_Prompts.Messages[0].Icon, PromptIcon::Question);
        EXPECT_EQ(m_Prompts.Messages[0].Buttons, Yes | No);
        EXPECT_EQ(m_Prompts.Messages[0].Text,
                  std::string("Do you wish to reset the File Types to include to the following "
                              "default?\n\n") +
                      kDefaultFileTypes);
        // No index page folder: no folder can be chosen.
        Press(d, "btnAddFolder");
        // Messages[1] is the second reset question, so the Add Folder warning is Messages[2], and
        // no file request was made.
        EXPECT_EQ(m_Prompts.Messages[2].Caption, "Select Index File First");
        EXPECT_EQ(m_Prompts.Messages[2].Icon, PromptIcon::Warning);
        EXPECT_TRUE(m_Prompts.FileRequests.empty());
        Press(d, "btnCancel");
    });
}

TEST_F(ProfileOptionsDialog, WebsiteModeAsksForAddresses) {
    Open();
    Find<QLineEdit>("editWebsite")->setText("http://www.example.com/");
    WithOptions([&](TfrmSiteMapOptions* d) {
        auto* folders = In<QListWidget>(d, "lstIgnoreFolders");
        auto* files = In<QListWidget>(d, "lstIgnoreFiles");
        // Cancel (nullopt), empty text and spaces only are each tried for both lists, and none of
        // them adds an entry.
        for (std::optional<std::string> answer :
             {std::optional<std::string>(), std::optional<std::string>(""),
              std::optional<std::string>("   ")}) {
            m_Prompts.InputNext(answer);
            Press(d, "btnAddFolder");
            m_Prompts.InputNext(answer);
            Press(d, "btnFileAdd");
        }
        EXPECT_EQ(folders->count(), 0);
        EXPECT_EQ(files->count(), 0);
        // In website mode entries are typed, not chosen, and they are compared without regard to
        // case. The second folder brings the duplicate message, the second file is dropped without
        // one, and the first spelling is kept as typed, not lower-cased.
        m_Prompts.InputNext("http://www.example.com/Downloads/");
        Press(d, "btnAddFolder");
        m_Prompts.InputNext("http://www.example.com/downloads/");
        Press(d, "btnAddFolder");
        m_Prompts.InputNext("http://www.example.com/Downloads/a.zip");
        Press(d, "btnFileAdd");
        m_Prompts.InputNext("http://www.example.com/downloads/A.ZIP");
        Press(d, "btnFileAdd");
        EXPECT_EQ(Items(folders), std::vector<std::string>{"http://www.example.com/Downloads/"});
        EXPECT_EQ(Items(files), std::vector<std::string>{"http://www.example.com/Downloads/a.zip"});
        EXPECT_EQ(m_Prompts.Texts(),
                  std::vector<std::string>{"The folder you selected is already in the list."});
        // The first two input requests come from the loop's first pass, one for a folder and then
        // one for a file.
        EXPECT_EQ(m_Prompts.InputRequests[0].Caption, "Enter Folder to Ignore");
        EXPECT_EQ(m_Prompts.InputRequests[0].Label,
                  "Enter the full path of the folder to ignore (IE: "
                  "http://www.example.com/downloads/)");
        EXPECT_EQ(m_Prompts.InputRequests[1].Caption, "Enter File to Ignore");
        Press(d, "btnOk");
    });
    // The stored folder keeps its upper-case letter and ends in CRLF.
    EXPECT_EQ(m_Window->Profile().IgnoreFolders(), "http://www.example.com/Downloads/\r\n");
}

TEST_F(ProfileOptionsDialog, ColoursNoneResetAndThePreview) {
    Open();
    TMapProfile& p = m_Window->Profile();
    // -1 is the no-colour value, which the picker shows as None.
    p.SetclrBackground(-1);
    p.SetclrText(0x00FF00);
    WithOptions([&](TfrmSiteMapOptions* d) {
        auto* background = In<ColorPickerButton>(d, "cpbBackground");
        EXPECT_EQ(background->text(), "None");
        // A picker holding a colour shows no caption text.
        EXPECT_EQ(In<ColorPickerButton>(d, "cpbText")->text(), "");
        // A custom colour from "More Colors...", then "None" again.
        m_Prompts.ChooseColorNext(0x123456);
        // moreColors asks for a colour through the prompts, answered here with 0x123456.
        PickColor(d, "cpbVisited", "moreColors");
        EXPECT_EQ(In<ColorPickerButton>(d, "cpbVisited")->Color(), 0x123456);

        // Reset gives every picker a colour again, so the background loses its None caption.
        Press(d, "btnResetColors");
        EXPECT_EQ(background->text(), "");
        // The preview shows the five colours: background, text and the
        // three link colours, read back from the document it shows.
        auto* preview = In<QTextBrowser>(d, "htmlPreview");
        // With a fixed size, the pixel 5 in from the bottom right corner of the grabbed viewport
        // is read as the preview's background colour.
        preview->resize(300, 200);
        QImage shot = preview->viewport()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 5, shot.height() - 5), QColor("#FFFFFF"));
        QString html = preview->toHtml();
        for (const char* colour : {"#0000ff", "#800080", "#ff0000"})
            EXPECT_TRUE(html.contains(colour, Qt::CaseInsensitive)) << colour;
        // The text colour goes into the document's default style sheet, not into the HTML.
        EXPECT_TRUE(preview->document()->defaultStyleSheet().contains("color: #000000"));

        PickColor(d, "cpbText", "noColor");
        EXPECT_EQ(In<ColorPickerButton>(d, "cpbText")->text(), "None");
        PickColor(d, "cpbBackground", "colorNavy");
        shot = preview->viewport()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() - 5, shot.height() - 5), QColor("#000080"));
        Press(d, "btnOk");
    });
    // Navy, painted as #000080 above, is stored as 0x800000: the profile keeps the colour bytes in
    // the reverse order of the hex the page shows. The link, visited and active values are the
    // ones Reset gave.
    EXPECT_EQ(p.clrBackground(), 0x800000);
    EXPECT_EQ(p.clrText(), -1);
    EXPECT_EQ(p.clrLink(), 0xFF0000);
    EXPECT_EQ(p.clrVisited(), 0x800080);
    EXPECT_EQ(p.clrActive(), 0x0000FF);
    // A text colour of none gives an empty text attribute in the body tag.
    EXPECT_NE(MapBodyTag(p).find("text=\"\""), std::string::npos);
}

TEST_F(ProfileOptionsDialog, TheSiteManagerPicksTheUploadSite) {
    // Two sites are saved through TServerStore, and they are the two entries that cboServer lists
    // below.
    TempConfigHome home;
    TServerStore store;
    std::vector<TServerData> sites(2);
    sites[0].ItemName = "Alpha";
    sites[0].HostName = "a.example";
    sites[1].ItemName = "Beta";
    sites[1].HostName = "b.example";
    std::string error;
    ASSERT_TRUE(store.SaveProfiles(sites, error)) << error;
    Open();
    // The profile names a server that the store does not hold, so the combo box has no current
    // item for it.
    m_Window->Profile().SetServerName("Missing From This Machine");
    m_Window->Profile().Modified = false;

    // Opened and closed with OK: a site this machine does not know stays.
    WithOptions(
        [&](TfrmSiteMapOptions* d) {
            auto* servers = In<QComboBox>(d, "cboServer");
            EXPECT_EQ(servers->count(), 2);
            EXPECT_EQ(servers->currentIndex(), -1);
            // OK with no site picked keeps the unknown name and leaves the profile unmodified.
            Press(d, "btnOk");
        },
        2);
    EXPECT_EQ(m_Window->Profile().ServerName(), "Missing From This Machine");
    EXPECT_FALSE(m_Window->Profile().Modified);

    WithOptions(
        [&](TfrmSiteMapOptions* d) {
            // The site manager is a second modal, opened from BitBtn1 inside the first. Its
            // handler is registered before the press and picks the second site, Beta.
            OnModal<TwinServers>([](TwinServers* m) {
                auto* tree = m->findChild<QTreeWidget*>("tvServers");
                tree->setCurrentItem(tree->topLevelItem(1));
                QTest::mouseClick(m->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
            });
            Press(d, "BitBtn1");
            // OK in the manager puts the chosen site into cboServer, and OK in the dialog writes
            // it to the profile.
            EXPECT_EQ(In<QComboBox>(d, "cboServer")->currentText(), "Beta");
            Press(d, "btnOk");
        },
        2);
    EXPECT_EQ(m_Window->Profile().ServerName(), "Beta");
}
