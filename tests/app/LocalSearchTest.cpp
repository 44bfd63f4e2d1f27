/*
 * Drives local, on-disk searches through the main window and checks the dialog that edits site-map
 * items. LocalSearch fills the information page for a local site, presses Next and checks the
 * results page, its counts, scan log and tree. One test cancels a 20,001-page scan midway.
 * ItemDialog fills a three-node tree directly on an emptied results page, selects nodes through
 * the tree view and opens the item dialog with Alt+Enter. It then checks what the dialog shows and
 * what OK or Cancel writes back into the nodes.
 */
#include "MainWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

using namespace tessaly;
using namespace tessaly::test;
namespace fs = std::filesystem;

class LocalSearch : public MainWindowTest {
  protected:
    // site must end in "/" because "index.html" is appended to it as a file name.
    void StartLocal(const std::string& site) {
        Open();
        QTest::mouseClick(Find<QRadioButton>("optLocal"), Qt::LeftButton);
        Find<QLineEdit>("editIndex")->setText(QString::fromStdString(site + "index.html"));
        Find<QLineEdit>("editWebsite")->setText("http://www.example.com/");
    }
};

TEST_F(LocalSearch, ScansTheSiteAndShowsTheResults) {
    std::string site = Path("site/");
    fs::copy(TESSALY_TEST_DATA "/localsite", site, fs::copy_options::recursive);
    StartLocal(site);
    // The output file sits inside the scanned folder, so this also checks that the scan skips it.
    m_Window->Profile().SetOutputFileName(site + "sitemap.html");
    Click("btnNext");
    EXPECT_EQ(Find<QStackedWidget>("pcMain")->currentWidget()->objectName(), "tsResults");
    // Default file types: the seven pages and notes.txt, less the output file.
    EXPECT_EQ(m_Window->FoundCount, 7);
    EXPECT_EQ(Text("lblTotalFiles"), "Total Files Found: 7");
    EXPECT_EQ(Text("lblFileCount"), "7");
    // The "looking in" label is cleared once the scan ends.
    EXPECT_EQ(Text("lblLookingIn"), "");
    QString log = Find<QPlainTextEdit>("memoFiles")->toPlainText();
    EXPECT_TRUE(log.startsWith(QString::fromStdString("Scanning Folder: " + site + "\n")));
    EXPECT_TRUE(log.endsWith("Total Files: 7"));
    // The first item is expanded and selected; the pics folder had no page and
    // is gone.
    TSiteTree::Node* home = m_Window->Tree().FirstItem();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->Data.LinkText, "Home");
    EXPECT_TRUE(Find<QTreeView>("tvMap")->isExpanded(m_Window->ViewIndexOf(home)));
    // The label shows the first item's file path, then its change frequency and priority, with two
    // spaces between them.
    EXPECT_EQ(Text("lblLinkFileName").toStdString(), site + "  [Change Freq: Monthly Pri: 0.5]");
    bool pics = false;
    // ForEach visits every node, so any leftover "pics" folder would set the flag.
    m_Window->Tree().ForEach([&](TSiteTree::Node& n) { pics |= n.Data.LinkText == "pics"; });
    EXPECT_FALSE(pics);
}

TEST_F(LocalSearch, CancelShowsWhatWasFoundSoFar) {
    std::string site = Path("big/");
    // 100 folders of 200 pages plus index.html makes 20,001 files. A count below 20,001 means the
    // scan stopped early.
    for (int d = 0; d < 100; ++d) {
        std::string folder = site + "f" + std::to_string(d) + "/";
        fs::create_directories(folder);
        for (int i = 0; i < 200; ++i)
            std::ofstream(folder + "p" + std::to_string(i) + ".html")
                << "<html><title>Page " << i << "</title></html>";
    }
    std::ofstream(site + "index.html") << "<title>Big</title>";
    StartLocal(site);
    // Cancel is pressed as soon as the running scan lets window events run.
    QTimer cancel;
    cancel.setInterval(5);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (m_Window->Run().Found() > 0) {
            cancel.stop();
            Click("btnCancel");
        }
    });
    cancel.start();
    Click("btnNext");
    EXPECT_EQ(Find<QStackedWidget>("pcMain")->currentWidget()->objectName(), "tsResults");
    EXPECT_GT(m_Window->FoundCount, 0);
    EXPECT_LT(m_Window->FoundCount, 20001);
    // The tree is built from the partial results, not left empty.
    EXPECT_EQ(int(m_Window->Tree().Count()) > 0, true);
    EXPECT_TRUE(m_Window->isVisible());
}

class ItemDialog : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The window is left on the results page with an empty tree, so the nodes below are the
        // only ones.
        OpenOnResultsPage();
        auto rec = [](const char* text, ChangeFreqType f, double p) {
            TDataRec r;
            r.LinkText = text;
            r.FilePath = std::string("/www/") + text;
            r.LinkURL = std::string("http://example.com/") + text;
            r.ChangeFreq = f;
            r.Priority = p;
            return r;
        };
        TSiteTree& t = m_Window->Tree();
        m_Home = t.AddItem(nullptr, rec("home", cfMonthly, 0.5), iconFolder);
        m_Page = t.AddItem(m_Home, rec("page.html", cfWeekly, 0.8), iconPage);
        m_Other = t.AddItem(m_Home, rec("other.html", cfDaily, 0.3), iconPage);
        // Expanding makes the two children visible rows in the view before they are selected.
        Find<QTreeView>("tvMap")->expandAll();
    }
    void Select(std::initializer_list<TSiteTree::Node*> nodes) {
        auto* view = Find<QTreeView>("tvMap");
        // The selection is cleared first and each node is then added, so several nodes can be
        // selected together.
        view->clearSelection();
        for (auto* n : nodes)
            view->selectionModel()->select(m_Window->ViewIndexOf(n), QItemSelectionModel::Select);
    }
    // Opens the dialog with Alt+Enter and runs check on it.
    void WithDialog(const std::function<void(QDialog*)>& check) {
        bool ran = false;
        // The key click below blocks while the dialog is modal, so a zero-delay timer runs the
        // check inside it. ASSERT_NE here leaves only this lambda.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            check(dlg);
            ran = true;
        });
        QTest::keyClick(Find<QTreeView>("tvMap"), Qt::Key_Return, Qt::AltModifier);
        // ran stays false if no modal dialog opened, or if the check never finished.
        EXPECT_TRUE(ran);
    }
    TSiteTree::Node *m_Home, *m_Page, *m_Other;
};

TEST_F(ItemDialog, EditsOneItem) {
    Select({m_Page});
    WithDialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Edit Site Map Item");
        EXPECT_EQ(d->findChild<QLabel*>("lblLinkFileName")->text(), "/www/page.html");
        EXPECT_EQ(d->findChild<QComboBox*>("cboChangeFreq")->currentText(), "weekly");
        EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox*>("spinPriority")->value(), 0.8);
        auto* text = d->findChild<QLineEdit*>("editLinkText");
        text->selectAll();
        QTest::keyClicks(text, "Our Page");
        // Return in the link text moves focus to the address; it does not accept the dialog.
        QTest::keyClick(text, Qt::Key_Return); // to the address
        auto* url = d->findChild<QLineEdit*>("editLinkURL");
        EXPECT_EQ(d->focusWidget(), url);
        url->setText("http://example.com/section/");
        // Index 0 is the "Nothing" frequency, cfNothing.
        d->findChild<QComboBox*>("cboChangeFreq")->setCurrentIndex(0);
        d->findChild<QDoubleSpinBox*>("spinPriority")->setValue(1.0);
        QTest::keyClick(url, Qt::Key_Return); // OK
    });
    EXPECT_EQ(m_Page->Data.LinkText, "Our Page");
    EXPECT_EQ(m_Page->Data.ChangeFreq, cfNothing);
    EXPECT_DOUBLE_EQ(m_Page->Data.Priority, 1.0);
    EXPECT_EQ(m_Page->Icon, iconFolder); // an address ending in "/" is a folder's
    // A priority of 1.0 is shown as "1".
    EXPECT_EQ(Text("lblLinkFileName"), "/www/page.html  [Change Freq: Nothing Pri: 1]");
}

TEST_F(ItemDialog, CancelChangesNothing) {
    Select({m_Page});
    WithDialog([](QDialog* d) {
        d->findChild<QLineEdit*>("editLinkText")->setText("changed");
        d->findChild<QLineEdit*>("editLinkURL")->setText("http://changed/");
        d->findChild<QComboBox*>("cboChangeFreq")->setCurrentIndex(1);
        QTest::mouseClick(d->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    });
    EXPECT_EQ(m_Page->Data.LinkText, "page.html");
    EXPECT_EQ(m_Page->Data.LinkURL, "http://example.com/page.html");
    EXPECT_EQ(m_Page->Data.ChangeFreq, cfWeekly);
}

TEST_F(ItemDialog, SeveralItemsShareFrequencyAndPriority) {
    Select({m_Page, m_Other});
    WithDialog([](QDialog* d) {
        for (const char* name : {"editLinkText", "editLinkURL"}) {
            auto* e = d->findChild<QLineEdit*>(name);
            EXPECT_EQ(e->text(), "Multiple Files Selected");
            EXPECT_FALSE(e->isEnabled());
        }
        EXPECT_EQ(d->findChild<QLabel*>("lblLinkFileName")->text(), "Multiple Files Selected");
        // The combo entries follow the order of the enum values, so the value can be used as the
        // index.
        d->findChild<QComboBox*>("cboChangeFreq")->setCurrentIndex(int(cfYearly));
        QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    for (auto* n : {m_Page, m_Other})
        EXPECT_EQ(n->Data.ChangeFreq, cfYearly);
    EXPECT_EQ(m_Page->Data.LinkText, "page.html");
    // other.html had 0.3. The dialog shows m_Page's 0.8 and writes it to both selected items on
    // OK.
    EXPECT_DOUBLE_EQ(m_Other->Data.Priority, 0.8); // the first selected item's priority
}

TEST_F(ItemDialog, OnlyIfDefaultIsEnabledWithApplyToSubitems) {
    Select({m_Home});
    WithDialog([](QDialog* d) {
        auto* apply = d->findChild<QCheckBox*>("chkApplySubProp");
        auto* onlyDef = d->findChild<QCheckBox*>("chkApplySubPropDef");
        // The "only if default" box stays disabled until "apply to subitems" is ticked.
        EXPECT_FALSE(onlyDef->isEnabled());
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(onlyDef->isEnabled());
        d->findChild<QComboBox*>("cboChangeFreq")->setCurrentIndex(int(cfHourly));
        QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    // Both children take the home item's new frequency through the apply-to-subitems option.
    EXPECT_EQ(m_Page->Data.ChangeFreq, cfHourly);
    EXPECT_EQ(m_Other->Data.ChangeFreq, cfHourly);
}
