#include "ItemPropertiesDialog.h"
#include "MainWindowFixture.h"
#include "ModalHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <algorithm>

using namespace tessaly;
using namespace tessaly::test;

class ResultsTree : public MainWindowTest {
  protected:
    using Node = TSiteTree::Node;
    // Goes to the results page and fills the tree:
    // Home / docs (folder) / guide.html, logo.png; about.html
    void SetUp() override {
        MainWindowTest::SetUp();
        openOnResultsPage();
        TSiteTree& t = window->tree();
        home = t.addItem(nullptr, item("Home", "/www/", "/www/"), iconFolder);
        docs = t.addItem(home, item("docs", "/www/docs/", "/www/docs/"), iconFolder);
        guide = t.addItem(docs, item("Guide", "/www/docs/Guide.html", "/www/docs/"), iconPage);
        logo = t.addItem(docs, item("logo.png", "/www/docs/logo.png", "/www/docs/"), iconImage);
        about = t.addItem(home, item("About", "/www/About.html", "/www/"), iconPage);
        tree()->expandAll();
        window->profile().Modified = false;
    }
    static TDataRec item(const char* text, const char* file, const char* folder) {
        TDataRec r;
        r.LinkText = text;
        r.FilePath = file;
        r.FolderPath = folder;
        return r;
    }
    QTreeView* tree() { return find<QTreeView>("tvMap"); }
    void select(std::initializer_list<Node*> nodes) {
        tree()->clearSelection();
        for (Node* n : nodes)
            tree()->selectionModel()->select(window->ViewIndexOf(n), QItemSelectionModel::Select);
    }
    // Opens the context menu on a node; returns the enabled state of its items
    // as a string of 1s and 0s in menu order.
    std::string menuOn(Node* n) {
        QRect r = tree()->visualRect(window->ViewIndexOf(n));
        emit tree()->customContextMenuRequested(r.center());
        auto* menu = find<QMenu>("pumResults");
        std::string s;
        for (const char* name :
             {"miAddIgnoreFolder", "miIgnoreFile", "miDelete", "miRename", "miProperties"})
            s += menu->findChild<QAction*>(name)->isEnabled() ? '1' : '0';
        menu->hide();
        return s;
    }
    std::string texts() {
        std::string s;
        window->tree().forEach([&](Node& n) { s += n.data.LinkText + " "; });
        return s;
    }
    Node* node(const std::string& text) {
        Node* found = nullptr;
        window->tree().forEach([&](Node& n) {
            if (n.data.LinkText == text)
                found = &n;
        });
        return found;
    }
    Node *home, *docs, *guide, *logo, *about;
};

TEST_F(ResultsTree, ContextMenuEnablesCommandsByItemAndSelection) {
    struct Case {
        const char* on;
        std::vector<const char*> selected;
        std::string enabled; // miAddIgnoreFolder .. miProperties
    };
    const Case cases[] = {
        {"Home", {"Home"}, "00011"},          {"docs", {"docs"}, "10111"},
        {"Guide", {"Guide"}, "01111"},        {"logo.png", {"logo.png"}, "01111"},
        {"docs", {"docs", "About"}, "00101"}, {"About", {"docs", "About"}, "00101"},
        {"Home", {"Home", "About"}, "00001"},
    };
    for (const auto& c : cases) {
        tree()->clearSelection();
        for (const char* s : c.selected)
            tree()->selectionModel()->select(window->ViewIndexOf(node(s)),
                                             QItemSelectionModel::Select);
        EXPECT_EQ(menuOn(node(c.on)), c.enabled) << c.on << " with " << c.selected.size();
    }
}

TEST_F(ResultsTree, ContextMenuOnEmptySpaceShowsNothing) {
    emit tree()->customContextMenuRequested(QPoint(5, tree()->viewport()->height() - 2));
    EXPECT_FALSE(find<QMenu>("pumResults")->isVisible());
}

TEST_F(ResultsTree, IgnoreListCommandsStoreThePathsAndRemoveTheItems) {
    select({docs});
    menuOn(docs);
    find<QAction>("miAddIgnoreFolder")->trigger();
    EXPECT_EQ(window->profile().IgnoreFolders(), "/www/docs/\r\n");
    EXPECT_EQ(texts(), "Home About ");
    EXPECT_TRUE(window->profile().Modified);

    select({about});
    menuOn(about);
    find<QAction>("miIgnoreFile")->trigger();
    EXPECT_EQ(window->profile().IgnoreFiles(), "/www/about.html\r\n");
    EXPECT_EQ(texts(), "Home ");
}

TEST_F(ResultsTree, DeleteAsksFirstAndTakesSubitems) {
    select({docs});
    prompts.answer(No);
    QTest::keyClick(tree(), Qt::Key_Delete);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Confirm Removal");
    EXPECT_EQ(prompts.messages[0].text,
              "Do you wish to remove the selected site map nodes from the tree?");
    EXPECT_EQ(prompts.messages[0].buttons, Yes | No);
    EXPECT_EQ(texts(), "Home docs Guide logo.png About ");

    prompts.answer(Yes);
    QTest::keyClick(tree(), Qt::Key_Delete);
    EXPECT_EQ(texts(), "Home About ");
    EXPECT_FALSE(window->profile().Modified);
}

TEST_F(ResultsTree, DeleteWithoutConfirmationAndOnTheFirstItemEmptiesTheTree) {
    window->profile().setConfirmDelete(false);
    select({home});
    QTest::keyClick(tree(), Qt::Key_Delete);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(window->tree().isEmpty());
}

TEST_F(ResultsTree, StatusLineDescribesNoneOneOrSeveralSelectedItems) {
    QLocale::setDefault(QLocale(QLocale::German));
    guide->data.ChangeFreq = cfWeekly;
    guide->data.Priority = 0.8;
    select({guide});
    EXPECT_EQ(text("lblLinkFileName"), "/www/docs/Guide.html  [Change Freq: Weekly Pri: 0,8]");
    QLocale::setDefault(QLocale::c());
    select({guide, about});
    EXPECT_EQ(text("lblLinkFileName"), "Multiple Files Selected");
    // Nothing selected: nothing to describe.
    select({});
    EXPECT_EQ(text("lblLinkFileName"), "");
}

// A page the crawl left out stays in the tree, greyed, with its reason in
// the status line and the properties dialog, whose check box takes it back
// into the maps.
TEST_F(ResultsTree, ALeftOutItemIsGreyedAndCanBeTakenBackIn) {
    guide->data.LeftOut = TLeftOut::NoIndex;
    window->tree().itemChanged(guide);
    const QModelIndex index = window->ViewIndexOf(guide);
    const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>().color(), grey);
    EXPECT_FALSE(window->ViewIndexOf(about).data(Qt::ForegroundRole).isValid());
    select({guide});
    EXPECT_EQ(text("lblLinkFileName"),
              "/www/docs/Guide.html  [Change Freq: Monthly Pri: 0.5]  Left out of the site "
              "maps: the page asks not to be indexed (noindex)");

    // Cancel keeps it out; OK with the box ticked takes it in.
    for (bool ok : {false, true}) {
        QString shown;
        bool boxShown = false;
        OnModal<TfrmSiteMapItemProp>([&](TfrmSiteMapItemProp* d) {
            shown = d->findChild<QLabel*>("lblLeftOut")->text();
            auto* box = d->findChild<QCheckBox*>("chkIncludeInMaps");
            boxShown = box->isVisible();
            box->setChecked(true);
            d->findChild<QPushButton*>(ok ? "btnOk" : "btnCancel")->click();
        });
        window->findChild<QAction*>("miProperties")->trigger();
        EXPECT_EQ(shown, "Left out of the site maps: the page asks not to be indexed (noindex).");
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(guide->data.LeftOut, ok ? TLeftOut::None : TLeftOut::NoIndex);
    }
    EXPECT_FALSE(index.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(text("lblLinkFileName"), "/www/docs/Guide.html  [Change Freq: Monthly Pri: 0.5]");

    // An item that is in the maps shows no such box.
    bool boxShown = true;
    select({about});
    OnModal<TfrmSiteMapItemProp>([&](TfrmSiteMapItemProp* d) {
        boxShown = d->findChild<QCheckBox*>("chkIncludeInMaps")->isVisible();
        d->findChild<QPushButton*>("btnCancel")->click();
    });
    window->findChild<QAction*>("miProperties")->trigger();
    EXPECT_FALSE(boxShown);
}

TEST_F(ResultsTree, InPlaceEditRenamesTheItemAndMakesTheOutputStale) {
    click("btnNext"); // the output run
    ASSERT_EQ(button("btnNext")->text(), "Done");
    select({about});
    QTest::keyClick(tree(), Qt::Key_F2);
    auto* editor = tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "About us");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the edit as a queued call
    EXPECT_EQ(about->data.LinkText, "About us");
    EXPECT_EQ(button("btnNext")->text(), "&Save");
    EXPECT_TRUE(button("btnNext")->isEnabled());
}

// The columns, their sorting and the filter box above the tree.
class ResultsTreeView : public ResultsTree {
  protected:
    void SetUp() override {
        ResultsTree::SetUp();
        contact =
            window->tree().addItem(home, item("Contact", "/www/Contact.html", "/www/"), iconPage);
        set(home, "http://x/", "2024-03-01T08:00:00+00:00", cfDaily, 1.0);
        set(docs, "http://x/docs/", "2024-03-01T10:00:00+00:00", cfWeekly, 0.5);
        set(guide, "http://x/docs/Guide.html", "", cfMonthly, 0.5);
        set(logo, "http://x/docs/logo.png", "", cfYearly, 0.5);
        // 09:00 UTC: earlier than docs, though its text sorts later.
        set(about, "http://x/about.html", "2024-03-01T11:00:00+02:00", cfNothing, 0.9);
        set(contact, "http://x/contact.html", "", cfAlways, 0.1);
        tree()->expandAll();
    }
    void set(Node* n, const char* url, const char* stamp, ChangeFreqType freq, double pri) {
        n->data.LinkURL = url;
        n->data.LastMod = stamp;
        n->data.ChangeFreq = freq;
        n->data.Priority = pri;
        window->tree().itemChanged(n);
    }
    // The captions the view shows, depth first in its order, of the rows
    // it has expanded.
    std::string shown(const QModelIndex& parent = {}) {
        std::string s;
        QAbstractItemModel* m = tree()->model();
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            s += i.data().toString().toStdString() + " ";
            if (tree()->isExpanded(i))
                s += shown(i);
        }
        return s;
    }
    void filter(const char* text) {
        auto* box = find<QLineEdit>("editFilter");
        box->clear();
        // QTest types ASCII keys only; other letters arrive as an input
        // method would give them.
        const QString t = QString::fromUtf8(text);
        if (std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x80; }))
            QTest::keyClicks(box, t);
        else
            box->insert(t);
    }
    QString cell(Node* n, int column) {
        return window->ViewIndexOf(n).siblingAtColumn(column).data().toString();
    }
    Node* contact = nullptr;
};

TEST_F(ResultsTreeView, ColumnsShowAddressStampFrequencyAndPriority) {
    EXPECT_EQ(cell(about, TSiteTreeModel::ColTitle), "About");
    EXPECT_EQ(cell(about, TSiteTreeModel::ColAddress), "http://x/about.html");
    EXPECT_EQ(cell(about, TSiteTreeModel::ColLastMod), "2024-03-01T11:00:00+02:00");
    EXPECT_EQ(cell(about, TSiteTreeModel::ColChangeFreq), "Nothing");
    EXPECT_EQ(cell(docs, TSiteTreeModel::ColChangeFreq), "Weekly");
    EXPECT_EQ(cell(about, TSiteTreeModel::ColPriority), "0.9");
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(cell(about, TSiteTreeModel::ColPriority), "0,9");
    QLocale::setDefault(QLocale::c());
    // An item's changes reach every column.
    set(about, "http://x/company.html", "", cfHourly, 0.25);
    EXPECT_EQ(cell(about, TSiteTreeModel::ColAddress), "http://x/company.html");
    EXPECT_EQ(cell(about, TSiteTreeModel::ColChangeFreq), "Hourly");
    EXPECT_EQ(cell(about, TSiteTreeModel::ColPriority), "0.25");
    // Only the caption is edited in place.
    EXPECT_TRUE(window->ViewIndexOf(about).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(window->ViewIndexOf(about).siblingAtColumn(1).flags() & Qt::ItemIsEditable);
}

TEST_F(ResultsTreeView, SortsByEachColumnBothWaysAndBackToTheTreeOrder) {
    const std::string treeOrder = texts();
    EXPECT_EQ(shown(), "Home docs Guide logo.png About Contact ");
    struct Case {
        int column;
        const char* ascending; // Home's children; descending is the reverse
        const char* descending;
    };
    const Case cases[] = {
        {TSiteTreeModel::ColAddress, "About Contact docs", "docs Contact About"},
        {TSiteTreeModel::ColLastMod, "Contact About docs", "docs About Contact"},
        // Unspecified says nothing of how often: after "never".
        {TSiteTreeModel::ColChangeFreq, "Contact docs About", "About docs Contact"},
        {TSiteTreeModel::ColPriority, "Contact docs About", "About docs Contact"},
        {TSiteTreeModel::ColTitle, "docs About Contact", "Contact About docs"},
    };
    auto children = [&] {
        std::string s;
        const QModelIndex h = window->ViewIndexOf(home);
        for (int r = 0; r < tree()->model()->rowCount(h); ++r)
            s += (s.empty() ? "" : " ") +
                 tree()->model()->index(r, 0, h).data().toString().toStdString();
        return s;
    };
    for (const Case& c : cases) {
        tree()->sortByColumn(c.column, Qt::AscendingOrder);
        EXPECT_EQ(children(), c.ascending) << c.column;
        tree()->sortByColumn(c.column, Qt::DescendingOrder);
        EXPECT_EQ(children(), c.descending) << c.column;
    }
    // A click on the caption header brings the tree's order back; the
    // tree itself, which the writers read, never changed.
    QHeaderView* header = tree()->header();
    tree()->sortByColumn(TSiteTreeModel::ColAddress, Qt::AscendingOrder);
    const int x = header->sectionViewportPosition(TSiteTreeModel::ColTitle) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), TSiteTreeModel::ColTitle);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(shown(), "Home docs Guide logo.png About Contact ");
    EXPECT_EQ(texts(), treeOrder);
}

TEST_F(ResultsTreeView, ColumnsAreResizable) {
    QHeaderView* header = tree()->header();
    EXPECT_FALSE(tree()->isHeaderHidden());
    for (int c = 0; c < TSiteTreeModel::ColCount; ++c) {
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
        header->resizeSection(c, 77);
        EXPECT_EQ(header->sectionSize(c), 77) << c;
    }
}

TEST_F(ResultsTreeView, FilterNarrowsToMatchesWithTheirAncestors) {
    window->tree().addItem(about,
                           item("\xC3\x89"
                                "conomie",
                                "/www/e.html", "/www/"),
                           iconPage);
    tree()->expandAll();
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"guide", "Home docs Guide "},       // title, any case
        {"LOGO.PNG", "Home docs logo.png "}, // address
        {"x/CONTACT", "Home Contact "},      // address, any case
        {"\xC3\xA9"
         "CO",
         "Home About \xC3\x89"
         "conomie "}, // beyond ASCII
        {"no such page", ""},
        {"", "Home docs Guide logo.png About \xC3\x89"
             "conomie Contact "},
    };
    for (const Case& c : cases) {
        filter(c.text);
        EXPECT_EQ(shown(), c.shown) << c.text;
    }
    EXPECT_EQ(find<QLineEdit>("editFilter")->placeholderText(), "Filter by title or address");
}

TEST_F(ResultsTreeView, WithAFilterAndASortOnCommandsActOnTheRightItem) {
    window->profile().setConfirmDelete(false);
    tree()->sortByColumn(TSiteTreeModel::ColPriority, Qt::DescendingOrder);

    // Delete: only the selected match goes.
    filter("logo");
    select({logo});
    EXPECT_EQ(text("lblLinkFileName"), "/www/docs/logo.png  [Change Freq: Yearly Pri: 0.5]");
    QTest::keyClick(tree(), Qt::Key_Delete);
    EXPECT_EQ(texts(), "Home docs Guide About Contact ");

    // Rename in place with F2, and from the context menu.
    filter("contact");
    select({contact});
    QTest::keyClick(tree(), Qt::Key_F2);
    auto rename = [&](const char* to) {
        auto* editor = tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, to);
        QTest::keyClick(editor, Qt::Key_Return);
        // The edit is committed from the event loop; then the closed editor
        // goes, so the next rename finds its own.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    rename("Contact us");
    EXPECT_EQ(contact->data.LinkText, "Contact us");
    filter("guide");
    select({guide});
    EXPECT_EQ(menuOn(guide), "01111");
    find<QAction>("miRename")->trigger();
    rename("Guide book");
    EXPECT_EQ(guide->data.LinkText, "Guide book");
    EXPECT_EQ(texts(), "Home docs Guide book About Contact us ");

    // Properties: the dialog edits the selected item.
    filter("about");
    select({about});
    QString edited;
    OnModal<TfrmSiteMapItemProp>([&](TfrmSiteMapItemProp* d) {
        edited = d->findChild<QLineEdit*>("editLinkText")->text();
        d->findChild<QDoubleSpinBox*>("spinPriority")->setValue(0.2);
        d->findChild<QPushButton*>("btnOk")->click();
    });
    QTest::keyClick(tree(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(edited, "About");
    EXPECT_DOUBLE_EQ(about->data.Priority, 0.2);
    EXPECT_DOUBLE_EQ(guide->data.Priority, 0.5);
    EXPECT_EQ(text("lblLinkFileName"), "/www/About.html  [Change Freq: Nothing Pri: 0.2]");
}
