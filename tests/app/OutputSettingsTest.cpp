/*
 * Drives the main window's results page through its output step and checks what a run leaves
 * behind: the files written, the profile saved beside them, the wizard buttons and the prompts.
 * SetUp opens the window on the results page with a single root item in the tree, so a run has
 * something to write. A click on btnNext starts the run. Prompts go to the fixture's m_Prompts
 * instead of appearing, and each test pre-answers them or reads them back.
 */
#include "MainWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTreeView>

using namespace tessaly;
using namespace tessaly::test;

class OutputSettings : public MainWindowTest {
  protected:
    // The single root item gives every run a non-empty tree to write.
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenOnResultsPage();
        TDataRec home;
        home.LinkText = "Home";
        home.LinkURL = "http://example.com/";
        m_Window->Tree().AddItem(nullptr, home, iconFolder);
    }
};

TEST_F(OutputSettings, SaveWritesTheMapsAndCompletesTheRun) {
    std::string page = Path("Desktop/sitemap.html");
    // By default the page goes to sitemap.html in the test Desktop folder, with the file
    // destination selected and the editor destination greyed.
    EXPECT_EQ(Find<QLineEdit>("editOutputFile")->text().toStdString(), page);
    EXPECT_TRUE(Find<QRadioButton>("rbOutputFile")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("rbOutputEditor")->isEnabled());
    // On the results page btnNext starts the output run, and the checks below read its effects
    // once the click returns.
    Click("btnNext");
    EXPECT_TRUE(FileExists(page));
    EXPECT_TRUE(FileExists(Path("Desktop/sitemap.xml")));
    // The untitled profile was saved beside the page.
    EXPECT_EQ(m_Window->Profile().FileName(), Path("Desktop/sitemap.qvt"));
    EXPECT_TRUE(FileExists(Path("Desktop/sitemap.qvt")));
    // A finished run turns Next into a greyed Done and Cancel into Close, and it enables the FTP
    // menu entry.
    EXPECT_EQ(Button("btnNext")->text(), "Done");
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    EXPECT_EQ(Button("btnCancel")->text(), "&Close");
    EXPECT_TRUE(Find<QAction>("miFTP")->isEnabled());
    // A file output offers its files for upload instead of a message.
    EXPECT_EQ(m_ReqFilesShown, 1);
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

TEST_F(OutputSettings, OtherDestinationsEndWithTheMessage) {
    // With the clipboard as destination the run ends the other way: it shows the completion
    // message and offers no files for upload.
    m_Window->Profile().SetOutputType(moutClipboard);
    Click("btnNext");
    EXPECT_EQ(m_ReqFilesShown, 0);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Text, "Process Complete. Now upload your files using the built "
                                          "in uploader or use your own FTP Client.");
}

TEST_F(OutputSettings, AFailedWriteIsShownAndTheRunStillCompletes) {
    // The test never creates a gone folder, so writing the page fails with the system's
    // no-such-file text.
    std::string page = Path("gone/sitemap.html");
    Find<QLineEdit>("editOutputFile")->setText(QString::fromStdString(page));
    // While the run is under way (its error message is up) the tree cannot be
    // edited and the wizard cannot move; afterwards both are as before.
    std::vector<bool> duringRun;
    // The hook runs while the error message is up, which is during the run, so it records the
    // enabled states at that moment; the checks after Click see them restored.
    m_Prompts.OnMessage = [&](const PromptMessage&) {
        duringRun = {Find<QTreeView>("tvMap")->isEnabled(), Button("btnBack")->isEnabled(),
                     Button("btnNext")->isEnabled()};
    };
    Click("btnNext");
    EXPECT_EQ(duringRun, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(Find<QTreeView>("tvMap")->isEnabled());
    EXPECT_TRUE(Button("btnBack")->isEnabled());
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Error");
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "Cannot create file \"" + page + "\". No such file or directory");
    // A failed write still ends the run as Done, with FTP enabled.
    EXPECT_EQ(Button("btnNext")->text(), "Done");
    EXPECT_TRUE(Find<QAction>("miFTP")->isEnabled());
}

TEST_F(OutputSettings, BrowseChoosesTheOutputFileAndMakesTheOutputStale) {
    // A first run makes the output current (Done), so the browse below can show it going stale.
    Click("btnNext");
    ASSERT_EQ(Button("btnNext")->text(), "Done");
    // The next file request will return map.html, as if the user picked it in the save dialog.
    m_Prompts.ChooseFileNext(Path("map.html"));
    Click("btnOutputFileBrowse");
    ASSERT_EQ(m_Prompts.FileRequests.size(), 1u);
    const FileRequest& req = m_Prompts.FileRequests[0];
    EXPECT_EQ(req.Kind, FileRequest::Save);
    EXPECT_EQ(req.Filter, "HTML Files (*.htm, *.html)|*.htm;*.html");
    // The dialog opens on the current output path, split into its file name and its folder with a
    // trailing slash.
    EXPECT_EQ(req.FileName, "sitemap.html");
    EXPECT_EQ(req.InitialFolder, Path("Desktop/"));
    EXPECT_EQ(m_Window->Profile().OutputFileName(), Path("map.html"));
    // A new output file makes the earlier run stale, so Next offers Save again and is enabled.
    EXPECT_EQ(Button("btnNext")->text(), "&Save");
    EXPECT_TRUE(Button("btnNext")->isEnabled());
}

TEST_F(OutputSettings, InsertInstructionsCopyTheMarkers) {
    // Yes answers the question at the end of the instructions, which asks whether to copy the
    // markers.
    m_Prompts.Answer(Yes);
    m_Window->lblOutputInsertHowToClick();
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "File Insert Instructions");
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "To insert the site map HTML into an existing file, simply place the following "
              "HTML comments in the document:\n\n<!-- sitemap -->\n<!-- sitemap end -->\n\nWhen "
              "the file is saved, all existing text between these markers will be replaced with "
              "the currently generated site map.\n\nWould you like to copy these HTML comments to "
              "the clipboard at this time?");
    // The message puts a blank line between the markers using \n, but the clipboard gets them
    // joined by a single CRLF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "<!-- sitemap -->\r\n<!-- sitemap end -->");
}
