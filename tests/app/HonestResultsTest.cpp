// The window as people use it: results that say when a search did not
// finish, a log that stays, counts that follow deletions, edits that are not
// thrown away without a question, and a window that keeps its place.
#include "FileRoutines.h"
#include "MainWindowFixture.h"
#include "ModalHelpers.h"
#include "SearchLogDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>

using namespace tessaly;
using namespace tessaly::test;
namespace fs = std::filesystem;

// Each test gets a fresh copy of the small local site under the temporary folder; m_Site keeps
// that folder with a trailing slash so file names can be appended to it directly.
class HonestResults : public MainWindowTest {
  protected:
    // A small site on disk; the window on its information page, local.
    // extraFolders: folders of 200 pages each, so a search takes a while.
    void StartLocal(int extraFolders = 0) {
        m_Site = Path("site/");
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        // With extraFolders at 100 this adds 100 × 200 = 20,000 generated pages, so a full scan
        // would find more than 20,000 files and a cancelled one fewer.
        for (int d = 0; d < extraFolders; ++d) {
            std::string folder = m_Site + "f" + std::to_string(d) + "/";
            fs::create_directories(folder);
            for (int i = 0; i < 200; ++i)
                std::ofstream(folder + "p" + std::to_string(i) + ".html") << "<title>x</title>";
        }
        // Open returns only once the window has been activated, so the clicks and text below reach
        // a live information page.
        Open();
        QTest::mouseClick(Find<QRadioButton>("optLocal"), Qt::LeftButton);
        Find<QLineEdit>("editIndex")->setText(QString::fromStdString(m_Site + "index.html"));
        Find<QLineEdit>("editWebsite")->setText("http://www.example.com/");
        // The output file is set on the profile directly and placed inside the site, so tests can
        // check whether map.html was written.
        m_Window->Profile().SetOutputFileName(m_Site + "map.html");
    }
    // Gives the objectName of the stacked widget's current page, for example "tsInformation" or
    // "tsResults".
    std::string Page() {
        return Find<QStackedWidget>("pcMain")->currentWidget()->objectName().toStdString();
    }
    std::string Notes() { return Text("lblSearchNotes").toStdString(); }
    std::string m_Site;
};

TEST_F(HonestResults, ACancelledSearchSaysSoAndSaveAsksOnce) {
    // The 100 extra folders make the scan long enough for the timer below to fire while it is
    // still running.
    StartLocal(100);
    QTimer cancel;
    // Every 2 ms the handler checks the running count; once a page has been found it stops itself
    // and presses Cancel. It fires only because the scan lets window events run.
    cancel.setInterval(2);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (m_Window->Run().Found() > 0) {
            cancel.stop();
            Click("btnCancel");
        }
    });
    cancel.start();
    Click("btnNext");
    ASSERT_EQ(Page(), "tsResults");
    // The site holds more than 20,000 pages, so a count below 20,000 shows the scan did not run to
    // the end.
    ASSERT_LT(m_Window->FoundCount, 20000);
    // rfind with a start position of 0 only matches at the beginning, so this is a prefix test.
    EXPECT_EQ(Notes().rfind("Search cancelled after ", 0), 0u) << Notes();
    EXPECT_NE(Notes().find(" pages: the maps will list only these."), std::string::npos) << Notes();

    // Save asks; No writes nothing.
    m_Prompts.Answer(No);
    // On the results page Next saves. The scripted No is given before the click because the
    // question is modal.
    Click("btnNext");
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Incomplete Search");
    EXPECT_FALSE(fs::exists(m_Site + "map.html"));
    // Yes writes; the next Save does not ask again.
    m_Prompts.Answer(Yes);
    Click("btnNext");
    EXPECT_TRUE(fs::exists(m_Site + "map.html"));
    // Only prompts raised after this point are checked, so the question answered above is not
    // counted again.
    const std::size_t asked = m_Prompts.Messages.size();
    // Marks the output as needing another write, so the next Next goes through saving again. That
    // makes the loop below a real check that the question is not repeated.
    m_Window->MarkOutputStale();
    Click("btnNext");
    for (std::size_t i = asked; i < m_Prompts.Messages.size(); ++i)
        EXPECT_NE(m_Prompts.Messages[i].Caption, "Incomplete Search");
}

TEST_F(HonestResults, AFinishedSearchSavesWithoutAQuestion) {
    // There are no extra folders, so the search finishes on its own.
    StartLocal();
    Click("btnNext");
    ASSERT_EQ(Page(), "tsResults");
    EXPECT_EQ(Notes().find("Search cancelled"), std::string::npos);
    Click("btnNext");
    // No prompt at all, whatever its number, may be the incomplete-search question.
    for (const PromptMessage& m : m_Prompts.Messages)
        EXPECT_NE(m.Caption, "Incomplete Search");
    EXPECT_TRUE(fs::exists(m_Site + "map.html"));
}

TEST_F(HonestResults, TheSearchLogStaysViewableAndIsSavedAsText) {
    StartLocal();
    Click("btnNext");
    ASSERT_EQ(Page(), "tsResults");
    const std::string saved = Path("log.txt");
    std::string shown;
    // The handler runs when the log dialog opens. It reads the shown text, queues the save file
    // name, saves, then closes the dialog so btnSearchLog returns.
    OnModal<TfrmSearchLog>([&](TfrmSearchLog* log) {
        shown = log->memoLog->toPlainText().toStdString();
        // The file name must be queued before btnSave, because the save dialog is answered by the
        // scripted prompts.
        m_Prompts.ChooseFileNext(saved);
        QTest::mouseClick(log->btnSave, Qt::LeftButton);
        QTest::mouseClick(log->btnClose, Qt::LeftButton);
    });
    Click("btnSearchLog");
    EXPECT_NE(shown.find("Total Files: "), std::string::npos) << shown;
    // The saved file is the shown text followed by exactly one newline.
    EXPECT_EQ(ReadFileText(saved), shown + "\n");
}

TEST_F(HonestResults, TheCountFollowsDeletionsAndBackAsksOnlyAfterEdits) {
    StartLocal();
    // With confirmation off, Delete removes the page without a prompt, so the message count stays
    // at zero until the Back question.
    m_Window->Profile().SetConfirmDelete(false);
    Click("btnNext");
    ASSERT_EQ(Page(), "tsResults");
    const int found = m_Window->FoundCount;
    // Back without edits: no question.
    Click("btnBack");
    EXPECT_EQ(Page(), "tsInformation");
    EXPECT_TRUE(m_Prompts.Messages.empty());
    Click("btnNext");
    ASSERT_EQ(Page(), "tsResults");

    // Delete one page: the count follows.
    TSiteTree::Node* pageItem = nullptr;
    // Takes the first page-icon node that is not the tree's first item, so the count drops by
    // exactly one page.
    m_Window->Tree().ForEach([&](TSiteTree::Node& n) {
        if (!pageItem && n.Icon == iconPage && &n != m_Window->Tree().FirstItem())
            pageItem = &n;
    });
    ASSERT_NE(pageItem, nullptr);
    auto* view = Find<QTreeView>("tvMap");
    view->selectionModel()->select(m_Window->ViewIndexOf(pageItem),
                                   QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Text("lblTotalFiles").toStdString(),
              "Total Files Found: " + std::to_string(found - 1));

    // Back after the edit asks; No stays, Yes goes.
    m_Prompts.Answer(No);
    // The answer No keeps the edited results, so the window stays on tsResults.
    Click("btnBack");
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Discard Changes");
    EXPECT_EQ(Page(), "tsResults");
    m_Prompts.Answer(Yes);
    Click("btnBack");
    EXPECT_EQ(Page(), "tsInformation");
}

TEST_F(HonestResults, EnterInTheAddressStartsTheSearch) {
    StartLocal();
    // Return in the address field acts like pressing Next.
    QTest::keyClick(Find<QLineEdit>("editWebsite"), Qt::Key_Return);
    EXPECT_EQ(Page(), "tsResults");
}

TEST_F(HonestResults, TheTitleMarksChangesAndNamesTheProgramOnce) {
    Open();
    EXPECT_EQ(m_Window->windowTitle(), "Quorvane Google Tessaly 4.5 - Untitled.qvt");
    Find<QLineEdit>("editWebsite")->setText("http://changed.example/");
    // The title is polled for up to 2 s rather than read at once after setText.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_Window->windowTitle() == "Quorvane Google Tessaly 4.5 - Untitled.qvt*"; },
        2000))
        << m_Window->windowTitle().toStdString();
}

TEST_F(HonestResults, TheWindowKeepsItsSizeAcrossStarts) {
    Open();
    m_Window->resize(700, 560);
    // Destroying the window stores its size in the fixture's temporary config folder, and the next
    // Open reads it back.
    m_Window.reset();
    Open();
    EXPECT_EQ(m_Window->size(), QSize(700, 560));
}

// A crawled title is text as people read it: its character references
// decoded in the tree and in the item dialog, and written escaped again.
TEST_F(HonestResults, ACrawledTitleReadsAsTextInTheTreeAndTheDialog) {
    // m_Site is reused here as the output folder, because this test crawls a served site instead
    // of copying files.
    m_Site = Path("out/");
    fs::create_directories(m_Site);
    ScriptedHttpServer server;
    // The served title holds named and numeric character references, including an escaped tag.
    server.Script("/", {ScriptedHttpServer::Plain(
                           HttpReply("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                     "<title>Tom &amp; Jerry &eacute;t&#233; &lt;b&gt;</title>"))});
    Open();
    Find<QLineEdit>("editWebsite")->setText(QString::fromStdString(server.Url("/")));
    m_Window->Profile().SetOutputFileName(m_Site + "map.html");
    Click("btnNext");
    ASSERT_EQ(Page(), "tsResults");
    const QString title = QString::fromUtf8("Tom & Jerry \xC3\xA9t\xC3\xA9 <b>");
    TSiteTree::Node* root = m_Window->Tree().FirstItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(m_Window->ViewIndexOf(root).data().toString(), title);
    auto* view = Find<QTreeView>("tvMap");
    view->selectionModel()->select(m_Window->ViewIndexOf(root),
                                   QItemSelectionModel::ClearAndSelect);
    QString inDialog;
    // A zero-delay timer runs inside the item dialog's modal loop, reads the link text and rejects
    // the dialog so the key click returns.
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            inDialog = dlg->findChild<QLineEdit*>("editLinkText")->text();
            dlg->reject();
        }
    });
    QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(inDialog, title);
    Click("btnNext");
    const std::string written = ReadFileText(m_Site + "map.html");
    // Only &, < and > are escaped again in the written map; the other characters are written as
    // plain UTF-8 bytes.
    EXPECT_NE(written.find("Tom &amp; Jerry \xC3\xA9t\xC3\xA9 &lt;b&gt;"), std::string::npos)
        << written;
}
