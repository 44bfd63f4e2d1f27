/*
 * Tests the results page's tree of found pages: its context menu, the ignore and delete commands,
 * the status line, left-out items and in-place renaming. The derived ResultsTreeView fixture adds
 * tests for the columns, sorting and the filter box. The window's TSiteTree is the data the
 * writers read, and the tvMap view shows it through a model that can be sorted or filtered.
 * ViewIndexOf maps a tree node to its index in that view, so selections and menus reach the right
 * node whatever the view order. Checks read either the view (Shown, Cell, menus) or the tree
 * itself (Texts, node data).
 */
#include "FilteredTreeView.h"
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
        OpenOnResultsPage();
        TSiteTree& t = m_Window->Tree();
        // Folders carry their own path as both file and folder, while pages and the image carry
        // their file and the folder that holds it. The mixed case in About.html shows later that
        // ignored files are lower-cased.
        m_Home = t.AddItem(nullptr, Item("Home", "/www/", "/www/"), iconFolder);
        m_Docs = t.AddItem(m_Home, Item("docs", "/www/docs/", "/www/docs/"), iconFolder);
        m_Guide = t.AddItem(m_Docs, Item("Guide", "/www/docs/Guide.html", "/www/docs/"), iconPage);
        m_Logo = t.AddItem(m_Docs, Item("logo.png", "/www/docs/logo.png", "/www/docs/"), iconImage);
        m_About = t.AddItem(m_Home, Item("About", "/www/About.html", "/www/"), iconPage);
        Tree()->expandAll();
        // The flag is cleared after filling, so each test can see which commands mark the profile
        // modified.
        m_Window->Profile().Modified = false;
    }
    static TDataRec Item(const char* text, const char* file, const char* folder) {
        TDataRec r;
        r.LinkText = text;
        r.FilePath = file;
        r.FolderPath = folder;
        return r;
    }
    QTreeView* Tree() { return Find<QTreeView>("tvMap"); }
    void Select(std::initializer_list<Node*> nodes) {
        Tree()->clearSelection();
        // Selection goes through ViewIndexOf because the view's rows need not follow the tree
        // order once sorted or filtered.
        for (Node* n : nodes)
            Tree()->selectionModel()->select(m_Window->ViewIndexOf(n), QItemSelectionModel::Select);
    }
    // Opens the context menu on a node; returns the enabled state of its items
    // as a string of 1s and 0s in menu order.
    std::string MenuOn(Node* n) {
        // The menu is requested at the centre of the node's row, as a right click there would, and
        // hidden again so the next call starts fresh.
        QRect r = Tree()->visualRect(m_Window->ViewIndexOf(n));
        emit Tree()->customContextMenuRequested(r.center());
        auto* menu = Find<QMenu>("pumResults");
        std::string s;
        for (const char* name :
             {"miAddIgnoreFolder", "miIgnoreFile", "miDelete", "miRename", "miProperties"})
            s += menu->findChild<QAction*>(name)->isEnabled() ? '1' : '0';
        menu->hide();
        return s;
    }
    std::string Texts() {
        std::string s;
        m_Window->Tree().ForEach([&](Node& n) { s += n.Data.LinkText + " "; });
        return s;
    }
    Node* NodeCalled(const std::string& text) {
        // Returns the last node whose caption equals text, or nullptr when none does.
        Node* found = nullptr;
        m_Window->Tree().ForEach([&](Node& n) {
            if (n.Data.LinkText == text)
                found = &n;
        });
        return found;
    }
    Node *m_Home, *m_Docs, *m_Guide, *m_Logo, *m_About;
};

TEST_F(ResultsTree, ContextMenuEnablesCommandsByItemAndSelection) {
    struct Case {
        const char* Item;
        std::vector<const char*> Selected;
        std::string Enabled; // miAddIgnoreFolder .. miProperties
    };
    // Each case selects some items and opens the menu on one of them, with flags in the order
    // miAddIgnoreFolder, miIgnoreFile, miDelete, miRename, miProperties. The root alone offers
    // only rename and properties. A folder offers add-ignore-folder but not ignore-file, and a
    // page or image the reverse. A multiple selection drops the ignore commands and rename, and
    // with the root in it also delete.
    const Case cases[] = {
        {"Home", {"Home"}, "00011"},          {"docs", {"docs"}, "10111"},
        {"Guide", {"Guide"}, "01111"},        {"logo.png", {"logo.png"}, "01111"},
        {"docs", {"docs", "About"}, "00101"}, {"About", {"docs", "About"}, "00101"},
        {"Home", {"Home", "About"}, "00001"},
    };
    for (const auto& c : cases) {
        Tree()->clearSelection();
        for (const char* s : c.Selected)
            Tree()->selectionModel()->select(m_Window->ViewIndexOf(NodeCalled(s)),
                                             QItemSelectionModel::Select);
        EXPECT_EQ(MenuOn(NodeCalled(c.Item)), c.Enabled) << c.Item << " with " << c.Selected.size();
    }
}

TEST_F(ResultsTree, ContextMenuOnEmptySpaceShowsNothing) {
    // The point lies just above the bottom of the viewport, below the last of the expanded rows,
    // where there is no item.
    emit Tree()->customContextMenuRequested(QPoint(5, Tree()->viewport()->height() - 2));
    EXPECT_FALSE(Find<QMenu>("pumResults")->isVisible());
}

TEST_F(ResultsTree, IgnoreListCommandsStoreThePathsAndRemoveTheItems) {
    Select({m_Docs});
    MenuOn(m_Docs);
    Find<QAction>("miAddIgnoreFolder")->trigger();
    // The folder is stored as its FolderPath with a CRLF ending, and its whole subtree leaves the
    // tree.
    EXPECT_EQ(m_Window->Profile().IgnoreFolders(), "/www/docs/\r\n");
    EXPECT_EQ(Texts(), "Home About ");
    EXPECT_TRUE(m_Window->Profile().Modified);

    Select({m_About});
    MenuOn(m_About);
    Find<QAction>("miIgnoreFile")->trigger();
    // The file is stored lower-cased: /www/about.html for /www/About.html.
    EXPECT_EQ(m_Window->Profile().IgnoreFiles(), "/www/about.html\r\n");
    EXPECT_EQ(Texts(), "Home ");
}

TEST_F(ResultsTree, DeleteAsksFirstAndTakesSubitems) {
    Select({m_Docs});
    m_Prompts.Answer(No);
    // Answering No keeps every item; the question has Yes and No buttons.
    QTest::keyClick(Tree(), Qt::Key_Delete);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Confirm Removal");
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "Do you wish to remove the selected site map nodes from the tree?");
    EXPECT_EQ(m_Prompts.Messages[0].Buttons, Yes | No);
    EXPECT_EQ(Texts(), "Home docs Guide logo.png About ");

    m_Prompts.Answer(Yes);
    QTest::keyClick(Tree(), Qt::Key_Delete);
    // Yes removes docs together with Guide and logo.png, and removing items does not mark the
    // profile modified.
    EXPECT_EQ(Texts(), "Home About ");
    EXPECT_FALSE(m_Window->Profile().Modified);
}

TEST_F(ResultsTree, DeleteWithoutConfirmationAndOnTheFirstItemEmptiesTheTree) {
    // With confirmation off no question is asked, and the Delete key on the root removes the whole
    // tree, although the context menu shows miDelete disabled for the root alone.
    m_Window->Profile().SetConfirmDelete(false);
    Select({m_Home});
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_TRUE(m_Prompts.Messages.empty());
    EXPECT_TRUE(m_Window->Tree().IsEmpty());
}

TEST_F(ResultsTree, StatusLineDescribesNoneOneOrSeveralSelectedItems) {
    // The German locale prints the priority with a decimal comma. The locale is set back to C
    // right afterwards, so later checks see a point.
    QLocale::setDefault(QLocale(QLocale::German));
    m_Guide->Data.ChangeFreq = cfWeekly;
    m_Guide->Data.Priority = 0.8;
    Select({m_Guide});
    EXPECT_EQ(Text("lblLinkFileName"), "/www/docs/Guide.html  [Change Freq: Weekly Pri: 0,8]");
    QLocale::setDefault(QLocale::c());
    // With two items selected the details give way to a fixed text.
    Select({m_Guide, m_About});
    EXPECT_EQ(Text("lblLinkFileName"), "Multiple Files Selected");
    // Nothing selected: nothing to describe.
    Select({});
    EXPECT_EQ(Text("lblLinkFileName"), "");
}

// A page the crawl left out stays in the tree, greyed, with its reason in
// the status line and the properties dialog, whose check box takes it back
// into the maps.
TEST_F(ResultsTree, ALeftOutItemIsGreyedAndCanBeTakenBackIn) {
    // ItemChanged follows each direct change to node data so the view reads the item again.
    m_Guide->Data.LeftOut = TLeftOut::NoIndex;
    m_Window->Tree().ItemChanged(m_Guide);
    const QModelIndex index = m_Window->ViewIndexOf(m_Guide);
    // A left-out row is painted in the palette's disabled text colour, while a normal row sets no
    // foreground at all.
    const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>().color(), grey);
    EXPECT_FALSE(m_Window->ViewIndexOf(m_About).data(Qt::ForegroundRole).isValid());
    Select({m_Guide});
    // The status line adds the reason after the usual details. Guide shows Monthly and 0.5 because
    // no frequency or priority was set on it.
    EXPECT_EQ(Text("lblLinkFileName"),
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
        m_Window->findChild<QAction*>("miProperties")->trigger();
        EXPECT_EQ(shown, "Left out of the site maps: the page asks not to be indexed (noindex).");
        EXPECT_TRUE(boxShown);
        // The box is ticked in both passes, but only OK applies it, so the item is still NoIndex
        // after Cancel and None after OK.
        EXPECT_EQ(m_Guide->Data.LeftOut, ok ? TLeftOut::None : TLeftOut::NoIndex);
    }
    // Once taken back in, the row loses its grey and the status line loses its reason.
    EXPECT_FALSE(index.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(Text("lblLinkFileName"), "/www/docs/Guide.html  [Change Freq: Monthly Pri: 0.5]");

    // An item that is in the maps shows no such box.
    bool boxShown = true;
    Select({m_About});
    OnModal<TfrmSiteMapItemProp>([&](TfrmSiteMapItemProp* d) {
        boxShown = d->findChild<QCheckBox*>("chkIncludeInMaps")->isVisible();
        d->findChild<QPushButton*>("btnCancel")->click();
    });
    m_Window->findChild<QAction*>("miProperties")->trigger();
    EXPECT_FALSE(boxShown);
}

TEST_F(ResultsTree, InPlaceEditRenamesTheItemAndMakesTheOutputStale) {
    // A run comes first, so the rename can show the output going stale.
    Click("btnNext"); // the output run
    ASSERT_EQ(Button("btnNext")->text(), "Done");
    Select({m_About});
    // F2 opens the view's line editor on the selected row.
    QTest::keyClick(Tree(), Qt::Key_F2);
    auto* editor = Tree()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "About us");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits the edit as a queued call
    EXPECT_EQ(m_About->Data.LinkText, "About us");
    // The rename makes the finished run stale, so Next is Save again and enabled.
    EXPECT_EQ(Button("btnNext")->text(), "&Save");
    EXPECT_TRUE(Button("btnNext")->isEnabled());
}

// The columns, their sorting and the filter box above the tree.
class ResultsTreeView : public ResultsTree {
  protected:
    void SetUp() override {
        ResultsTree::SetUp();
        // A sixth item, Contact, gives Home three children to sort.
        m_Contact = m_Window->Tree().AddItem(m_Home, Item("Contact", "/www/Contact.html", "/www/"),
                                             iconPage);
        // Each item gets an address, a stamp or none, a frequency and a priority, chosen so that
        // each column orders Home's children differently.
        Set(m_Home, "http://x/", "2024-03-01T08:00:00+00:00", cfDaily, 1.0);
        Set(m_Docs, "http://x/docs/", "2024-03-01T10:00:00+00:00", cfWeekly, 0.5);
        Set(m_Guide, "http://x/docs/Guide.html", "", cfMonthly, 0.5);
        Set(m_Logo, "http://x/docs/logo.png", "", cfYearly, 0.5);
        // 09:00 UTC: earlier than docs, though its text sorts later.
        Set(m_About, "http://x/about.html", "2024-03-01T11:00:00+02:00", cfNothing, 0.9);
        Set(m_Contact, "http://x/contact.html", "", cfAlways, 0.1);
        Tree()->expandAll();
    }
    // Sets the fields the columns show and calls ItemChanged, so the view refreshes every column
    // of the row.
    void Set(Node* n, const char* url, const char* stamp, ChangeFreqType freq, double pri) {
        n->Data.LinkURL = url;
        n->Data.LastMod = stamp;
        n->Data.ChangeFreq = freq;
        n->Data.Priority = pri;
        m_Window->Tree().ItemChanged(n);
    }
    // The captions the view shows, depth first in its order, of the rows
    // it has expanded.
    std::string Shown(const QModelIndex& parent = {}) {
        // Recurses only into expanded rows, so a collapsed or filtered-out branch adds nothing.
        std::string s;
        QAbstractItemModel* m = Tree()->model();
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            s += i.data().toString().toStdString() + " ";
            if (Tree()->isExpanded(i))
                s += Shown(i);
        }
        return s;
    }
    void Filter(const char* text) {
        auto* box = Find<QLineEdit>("editFilter");
        // The box is cleared first, so each call sets the whole filter text.
        box->clear();
        // QTest types ASCII keys only; other letters arrive as an input
        // method would give them.
        const QString t = QString::fromUtf8(text);
        // Non-ASCII text is inserted in one piece instead of being typed.
        if (std::all_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x80; }))
            QTest::keyClicks(box, t);
        else
            box->insert(t);
    }
    QString Cell(Node* n, int column) {
        return m_Window->ViewIndexOf(n).siblingAtColumn(column).data().toString();
    }
    Node* m_Contact = nullptr;
};

TEST_F(ResultsTreeView, ColumnsShowAddressStampFrequencyAndPriority) {
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColTitle), "About");
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColAddress), "http://x/about.html");
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColLastMod), "2024-03-01T11:00:00+02:00");
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColChangeFreq), "Nothing");
    EXPECT_EQ(Cell(m_Docs, TSiteTreeModel::ColChangeFreq), "Weekly");
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColPriority), "0.9");
    // The priority column follows the default locale at the time the cell is read.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColPriority), "0,9");
    QLocale::setDefault(QLocale::c());
    // An item's changes reach every column.
    Set(m_About, "http://x/company.html", "", cfHourly, 0.25);
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColAddress), "http://x/company.html");
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColChangeFreq), "Hourly");
    // 0.25 shows with both decimals.
    EXPECT_EQ(Cell(m_About, TSiteTreeModel::ColPriority), "0.25");
    // Only the caption is edited in place.
    EXPECT_TRUE(m_Window->ViewIndexOf(m_About).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(m_Window->ViewIndexOf(m_About).siblingAtColumn(1).flags() & Qt::ItemIsEditable);
}

TEST_F(ResultsTreeView, SortsByEachColumnBothWaysAndBackToTheTreeOrder) {
    // Texts walks the tree itself, not the view, so it records the order that sorting must leave
    // untouched.
    const std::string treeOrder = Texts();
    EXPECT_EQ(Shown(), "Home docs Guide logo.png About Contact ");
    struct Case {
        int Column;
        const char* Ascending; // Home's children; descending is the reverse
        const char* Descending;
    };
    // Traced on Home's children. By address, about.html sorts before contact.html and docs/. By
    // stamp, Contact, which has none, comes first, then About at 11:00+02:00, which is 09:00 UTC,
    // before docs at 10:00 UTC. By priority they run 0.1, 0.5, 0.9. Sorting by title gives the
    // tree order itself (docs, About, Contact), not alphabetical order.
    const Case cases[] = {
        {TSiteTreeModel::ColAddress, "About Contact docs", "docs Contact About"},
        {TSiteTreeModel::ColLastMod, "Contact About docs", "docs About Contact"},
        // Unspecified says nothing of how often: after "never".
        {TSiteTreeModel::ColChangeFreq, "Contact docs About", "About docs Contact"},
        {TSiteTreeModel::ColPriority, "Contact docs About", "About docs Contact"},
        {TSiteTreeModel::ColTitle, "docs About Contact", "Contact About docs"},
    };
    // Reads only Home's direct children, in view order, joined by single spaces.
    auto children = [&] {
        std::string s;
        const QModelIndex h = m_Window->ViewIndexOf(m_Home);
        for (int r = 0; r < Tree()->model()->rowCount(h); ++r)
            s += (s.empty() ? "" : " ") +
                 Tree()->model()->index(r, 0, h).data().toString().toStdString();
        return s;
    };
    for (const Case& c : cases) {
        Tree()->sortByColumn(c.Column, Qt::AscendingOrder);
        EXPECT_EQ(children(), c.Ascending) << c.Column;
        Tree()->sortByColumn(c.Column, Qt::DescendingOrder);
        EXPECT_EQ(children(), c.Descending) << c.Column;
    }
    // A click on the caption header brings the tree's order back; the
    // tree itself, which the writers read, never changed.
    QHeaderView* header = Tree()->header();
    // The view is left sorted by address first, so the header click has an order to undo.
    Tree()->sortByColumn(TSiteTreeModel::ColAddress, Qt::AscendingOrder);
    // The click lands 5 pixels into the title section of the header, half way down.
    const int x = header->sectionViewportPosition(TSiteTreeModel::ColTitle) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), TSiteTreeModel::ColTitle);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(Shown(), "Home docs Guide logo.png About Contact ");
    // The view is back in the tree's order, and the tree itself never changed.
    EXPECT_EQ(Texts(), treeOrder);
}

TEST_F(ResultsTreeView, ColumnsAreResizable) {
    QHeaderView* header = Tree()->header();
    EXPECT_FALSE(Tree()->isHeaderHidden());
    // Each column from 0 to ColCount minus one can be resized by the user and takes a size set in
    // code.
    for (int c = 0; c < TSiteTreeModel::ColCount; ++c) {
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
        header->resizeSection(c, 77);
        EXPECT_EQ(header->sectionSize(c), 77) << c;
    }
}

TEST_F(ResultsTreeView, FilterNarrowsToMatchesWithTheirAncestors) {
    // The caption literal is split after the escape because \x takes every following hex digit,
    // and c is one; joined, the escape would swallow it.
    m_Window->Tree().AddItem(m_About,
                             Item("\xC3\x89"
                                  "conomie",
                                  "/www/e.html", "/www/"),
                             iconPage);
    Tree()->expandAll();
    struct Case {
        const char* Text;
        const char* Shown;
    };
    // Matching covers the title and the address without regard to case, also for the non-ASCII
    // letter. A match brings its ancestors with it but not its siblings, and an empty filter shows
    // every item again.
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
        Filter(c.Text);
        EXPECT_EQ(Shown(), c.Shown) << c.Text;
    }
    EXPECT_EQ(Find<QLineEdit>("editFilter")->placeholderText(), "Filter by title or address");
}

// A filtered tree opens every folder while few items show; on a large one
// only the top level opens, so a keystroke does not wait for the view to lay
// out every row.
TEST_F(ResultsTreeView, OnALargeTreeTheFilterOpensFoldersOnlyWhenFewItemsShow) {
    TSiteTree& t = m_Window->Tree();
    Node* last = nullptr;
    // Each folder brings 50 nodes, itself and 49 pages, and the loop makes one folder more than
    // the limit divided by 50, so the tree passes kOpenEveryFolderUpTo, as the ASSERT checks.
    for (std::size_t f = 0; f <= kOpenEveryFolderUpTo / 50; ++f) {
        const std::string name = "Folder " + std::to_string(f);
        Node* folder = t.AddItem(m_Home, Item(name.c_str(), "/www/f/", "/www/f/"), iconFolder);
        last = folder;
        for (int p = 0; p < 49; ++p)
            t.AddItem(folder, Item(("Page " + std::to_string(p) + " in " + name).c_str(), "", ""),
                      iconPage);
    }
    ASSERT_GT(t.Count(), kOpenEveryFolderUpTo);
    struct Case {
        const char* Text;
        bool FolderOpen;
    };
    // The third case repeats the first after the broad filter, to show folders opening again once
    // few items show. Home, at the top level, is open in every case.
    const Case cases[] = {
        {"page 7 in folder 40", true}, // Home, the last folder and one page
        {"page", false},
        {"page 7 in folder 40", true},
        {"", false},
    };
    for (const Case& c : cases) {
        Filter(c.Text);
        EXPECT_TRUE(Tree()->isExpanded(m_Window->ViewIndexOf(m_Home))) << c.Text;
        EXPECT_EQ(Tree()->isExpanded(m_Window->ViewIndexOf(last)), c.FolderOpen) << c.Text;
    }
    // The narrow filter shows Home, the matching folder and its one page.
    Filter("page 7 in folder 40");
    EXPECT_EQ(Shown(), "Home Folder 40 Page 7 in Folder 40 ");
}

TEST_F(ResultsTreeView, WithAFilterAndASortOnCommandsActOnTheRightItem) {
    m_Window->Profile().SetConfirmDelete(false);
    // A descending priority sort and a filter put the view's rows out of tree order, yet each
    // command must still act on the node selected through ViewIndexOf.
    Tree()->sortByColumn(TSiteTreeModel::ColPriority, Qt::DescendingOrder);

    // Delete: only the selected match goes.
    Filter("logo");
    Select({m_Logo});
    EXPECT_EQ(Text("lblLinkFileName"), "/www/docs/logo.png  [Change Freq: Yearly Pri: 0.5]");
    // Only logo.png goes; its folder and siblings stay.
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(Texts(), "Home docs Guide About Contact ");

    // Rename in place with F2, and from the context menu.
    Filter("contact");
    Select({m_Contact});
    QTest::keyClick(Tree(), Qt::Key_F2);
    auto rename = [&](const char* to) {
        auto* editor = Tree()->findChild<QLineEdit*>();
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
    EXPECT_EQ(m_Contact->Data.LinkText, "Contact us");
    Filter("guide");
    Select({m_Guide});
    // On a filtered page the menu still offers ignore-file, delete, rename and properties.
    EXPECT_EQ(MenuOn(m_Guide), "01111");
    Find<QAction>("miRename")->trigger();
    rename("Guide book");
    EXPECT_EQ(m_Guide->Data.LinkText, "Guide book");
    EXPECT_EQ(Texts(), "Home docs Guide book About Contact us ");

    // Properties: the dialog edits the selected item.
    Filter("about");
    Select({m_About});
    QString edited;
    OnModal<TfrmSiteMapItemProp>([&](TfrmSiteMapItemProp* d) {
        edited = d->findChild<QLineEdit*>("editLinkText")->text();
        d->findChild<QDoubleSpinBox*>("spinPriority")->setValue(0.2);
        d->findChild<QPushButton*>("btnOk")->click();
    });
    // Alt+Return opens the properties of the selected item. The dialog shows About, and the new
    // priority goes to About alone, not to Guide.
    QTest::keyClick(Tree(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(edited, "About");
    EXPECT_DOUBLE_EQ(m_About->Data.Priority, 0.2);
    EXPECT_DOUBLE_EQ(m_Guide->Data.Priority, 0.5);
    // The status line follows the change made in the dialog.
    EXPECT_EQ(Text("lblLinkFileName"), "/www/About.html  [Change Freq: Nothing Pri: 0.2]");
}
