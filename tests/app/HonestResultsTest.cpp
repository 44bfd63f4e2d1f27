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

class HonestResults : public MainWindowTest {
  protected:
    // A small site on disk; the window on its information page, local.
    // extraFolders: folders of 200 pages each, so a search takes a while.
    void startLocal(int extraFolders = 0) {
        site = path("site/");
        fs::copy(TESSALY_TEST_DATA "/localsite", site, fs::copy_options::recursive);
        for (int d = 0; d < extraFolders; ++d) {
            std::string folder = site + "f" + std::to_string(d) + "/";
            fs::create_directories(folder);
            for (int i = 0; i < 200; ++i)
                std::ofstream(folder + "p" + std::to_string(i) + ".html") << "<title>x</title>";
        }
        open();
        QTest::mouseClick(find<QRadioButton>("optLocal"), Qt::LeftButton);
        find<QLineEdit>("editIndex")->setText(QString::fromStdString(site + "index.html"));
        find<QLineEdit>("editWebsite")->setText("http://www.example.com/");
        window->profile().setOutputFileName(site + "map.html");
    }
    std::string page() {
        return find<QStackedWidget>("pcMain")->currentWidget()->objectName().toStdString();
    }
    std::string notes() { return text("lblSearchNotes").toStdString(); }
    std::string site;
};

TEST_F(HonestResults, ACancelledSearchSaysSoAndSaveAsksOnce) {
    startLocal(100);
    QTimer cancel;
    cancel.setInterval(2);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (window->run().Found() > 0) {
            cancel.stop();
            click("btnCancel");
        }
    });
    cancel.start();
    click("btnNext");
    ASSERT_EQ(page(), "tsResults");
    ASSERT_LT(window->FoundCount, 20000);
    EXPECT_EQ(notes().rfind("Search cancelled after ", 0), 0u) << notes();
    EXPECT_NE(notes().find(" pages: the maps will list only these."), std::string::npos) << notes();

    // Save asks; No writes nothing.
    prompts.answer(No);
    click("btnNext");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Incomplete Search");
    EXPECT_FALSE(fs::exists(site + "map.html"));
    // Yes writes; the next Save does not ask again.
    prompts.answer(Yes);
    click("btnNext");
    EXPECT_TRUE(fs::exists(site + "map.html"));
    const std::size_t asked = prompts.messages.size();
    window->MarkOutputStale();
    click("btnNext");
    for (std::size_t i = asked; i < prompts.messages.size(); ++i)
        EXPECT_NE(prompts.messages[i].caption, "Incomplete Search");
}

TEST_F(HonestResults, AFinishedSearchSavesWithoutAQuestion) {
    startLocal();
    click("btnNext");
    ASSERT_EQ(page(), "tsResults");
    EXPECT_EQ(notes().find("Search cancelled"), std::string::npos);
    click("btnNext");
    for (const PromptMessage& m : prompts.messages)
        EXPECT_NE(m.caption, "Incomplete Search");
    EXPECT_TRUE(fs::exists(site + "map.html"));
}

TEST_F(HonestResults, TheSearchLogStaysViewableAndIsSavedAsText) {
    startLocal();
    click("btnNext");
    ASSERT_EQ(page(), "tsResults");
    const std::string saved = path("log.txt");
    std::string shown;
    OnModal<TfrmSearchLog>([&](TfrmSearchLog* log) {
        shown = log->memoLog->toPlainText().toStdString();
        prompts.chooseFileNext(saved);
        QTest::mouseClick(log->btnSave, Qt::LeftButton);
        QTest::mouseClick(log->btnClose, Qt::LeftButton);
    });
    click("btnSearchLog");
    EXPECT_NE(shown.find("Total Files: "), std::string::npos) << shown;
    EXPECT_EQ(ReadFileText(saved), shown + "\n");
}

TEST_F(HonestResults, TheCountFollowsDeletionsAndBackAsksOnlyAfterEdits) {
    startLocal();
    window->profile().setConfirmDelete(false);
    click("btnNext");
    ASSERT_EQ(page(), "tsResults");
    const int found = window->FoundCount;
    // Back without edits: no question.
    click("btnBack");
    EXPECT_EQ(page(), "tsInformation");
    EXPECT_TRUE(prompts.messages.empty());
    click("btnNext");
    ASSERT_EQ(page(), "tsResults");

    // Delete one page: the count follows.
    TSiteTree::Node* pageItem = nullptr;
    window->tree().forEach([&](TSiteTree::Node& n) {
        if (!pageItem && n.icon == iconPage && &n != window->tree().firstItem())
            pageItem = &n;
    });
    ASSERT_NE(pageItem, nullptr);
    auto* view = find<QTreeView>("tvMap");
    view->selectionModel()->select(window->ViewIndexOf(pageItem),
                                   QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(text("lblTotalFiles").toStdString(),
              "Total Files Found: " + std::to_string(found - 1));

    // Back after the edit asks; No stays, Yes goes.
    prompts.answer(No);
    click("btnBack");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Discard Changes");
    EXPECT_EQ(page(), "tsResults");
    prompts.answer(Yes);
    click("btnBack");
    EXPECT_EQ(page(), "tsInformation");
}

TEST_F(HonestResults, EnterInTheAddressStartsTheSearch) {
    startLocal();
    QTest::keyClick(find<QLineEdit>("editWebsite"), Qt::Key_Return);
    EXPECT_EQ(page(), "tsResults");
}

TEST_F(HonestResults, TheTitleMarksChangesAndNamesTheProgramOnce) {
    open();
    EXPECT_EQ(window->windowTitle(), "Quorvane Google Tessaly 4.5 - Untitled.qvt");
    find<QLineEdit>("editWebsite")->setText("http://changed.example/");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->windowTitle() == "Quorvane Google Tessaly 4.5 - Untitled.qvt*"; },
        2000))
        << window->windowTitle().toStdString();
}

TEST_F(HonestResults, TheWindowKeepsItsSizeAcrossStarts) {
    open();
    window->resize(700, 560);
    window.reset();
    open();
    EXPECT_EQ(window->size(), QSize(700, 560));
}

// A crawled title is text as people read it: its character references
// decoded in the tree and in the item dialog, and written escaped again.
TEST_F(HonestResults, ACrawledTitleReadsAsTextInTheTreeAndTheDialog) {
    site = path("out/");
    fs::create_directories(site);
    ScriptedHttpServer server;
    server.Script("/", {ScriptedHttpServer::Plain(
                           HttpReply("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                     "<title>Tom &amp; Jerry &eacute;t&#233; &lt;b&gt;</title>"))});
    open();
    find<QLineEdit>("editWebsite")->setText(QString::fromStdString(server.Url("/")));
    window->profile().setOutputFileName(site + "map.html");
    click("btnNext");
    ASSERT_EQ(page(), "tsResults");
    const QString title = QString::fromUtf8("Tom & Jerry \xC3\xA9t\xC3\xA9 <b>");
    TSiteTree::Node* root = window->tree().firstItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(window->ViewIndexOf(root).data().toString(), title);
    auto* view = find<QTreeView>("tvMap");
    view->selectionModel()->select(window->ViewIndexOf(root), QItemSelectionModel::ClearAndSelect);
    QString inDialog;
    QTimer::singleShot(0, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            inDialog = dlg->findChild<QLineEdit*>("editLinkText")->text();
            dlg->reject();
        }
    });
    QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(inDialog, title);
    click("btnNext");
    const std::string written = ReadFileText(site + "map.html");
    EXPECT_NE(written.find("Tom &amp; Jerry \xC3\xA9t\xC3\xA9 &lt;b&gt;"), std::string::npos)
        << written;
}
