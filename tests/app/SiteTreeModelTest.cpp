// The tree as the view shows it: the model follows the tree's changes,
// edits in place, and keeps very long captions short.
#include "SiteTreeModel.h"
#include "SiteTreeFilter.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace tessaly;

namespace {
TDataRec Rec(const std::string& text) {
    TDataRec r;
    r.LinkText = text;
    return r;
}
} // namespace

TEST(SiteTreeModel, FollowsAddsDeletesAndResetsOfTheTree) {
    TSiteTree t;
    TSiteTreeModel m(t);
    // Qt's own checker fails the test on any inconsistent report.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    auto* a = t.AddItem(home, Rec("a"), iconFolder);
    t.AddItem(a, Rec("a1"), iconPage);
    t.AddItem(home, Rec("b"), iconPage);
    EXPECT_EQ(m.rowCount(m.IndexOf(home)), 2);
    EXPECT_EQ(m.parent(m.IndexOf(a)), m.IndexOf(home));
    a->Data.DeleteMark = true;
    t.DeleteMarked();
    EXPECT_EQ(m.rowCount(m.IndexOf(home)), 1);
    EXPECT_EQ(m.index(0, 0, m.IndexOf(home)).data().toString(), "b");
    t.BeginBulk();
    t.clear();
    t.AddItem(nullptr, Rec("New"), iconPage);
    t.EndBulk();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.index(0, 0).data().toString(), "New");
}

TEST(SiteTreeModel, InPlaceEditChangesTheItemTextAndIsReported) {
    TSiteTree t;
    TSiteTreeModel m(t);
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    TSiteTree::Node* edited = nullptr;
    QObject::connect(&m, &TSiteTreeModel::ItemEdited, [&](TSiteTree::Node* n) { edited = n; });
    EXPECT_TRUE(m.setData(m.IndexOf(home), QString("Start"), Qt::EditRole));
    EXPECT_EQ(home->Data.LinkText, "Start");
    EXPECT_EQ(edited, home);
    EXPECT_EQ(m.data(m.IndexOf(home), TSiteTreeModel::IconRole).toInt(), iconFolder);
}

TEST(SiteTreeModel, AVeryLongTextIsShownCutAndEditedWhole) {
    TSiteTree t;
    TSiteTreeModel m(t);
    // Multi-byte characters, so the cut must fall between characters.
    std::string title;
    for (int i = 0; i < 200000; ++i)
        title += "\xC3\xA9";
    auto* item = t.AddItem(nullptr, Rec(title), iconPage);
    QString shown = m.data(m.IndexOf(item), Qt::DisplayRole).toString();
    EXPECT_LE(shown.size(), 1001);
    EXPECT_EQ(shown.back(), QChar(0x2026));
    EXPECT_EQ(shown.left(3), QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(m.data(m.IndexOf(item), Qt::EditRole).toString().size(), 200000);
    auto* shortItem = t.AddItem(nullptr, Rec("Home"), iconFolder);
    EXPECT_EQ(m.data(m.IndexOf(shortItem), Qt::DisplayRole).toString(), "Home");
}

TEST(SiteTreeFilter, MatchesIgnoringCaseInAndBeyondAscii) {
    struct Case {
        const char* Text;
        const char* Needle; // as typed
        bool Found;
    };
    const Case cases[] = {
        {"Products Overview", "overVIEW", true},
        {"Products Overview", "views", false},
        {"http://x/A.HTML", "a.html", true},
        {"", "a", false},
        {"anything", "", true},
        {"\xC3\x89"
         "conomie",
         "\xC3\xA9"
         "CON",
         true}, // É found by é
        {"Economie",
         "\xC3\xA9"
         "con",
         false},                                                                // é is not e
        {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\xBF", true}, // Greek
        {"Stra\xC3\x9F"
         "e",
         "STRA\xC3\x9F", true},
        {"short", "longer than the text", false},
    };
    for (const Case& c : cases) {
        const std::string folded = QString::fromUtf8(c.Needle).toCaseFolded().toStdString();
        EXPECT_EQ(TSiteTreeFilter::ContainsFolded(c.Text, folded), c.Found)
            << c.Text << " / " << c.Needle;
    }
}

// With a filter on, the tree still changes (deletions, renames, a new
// search): the filter stays consistent, shows a new match with the folders
// above it, and maps view indexes to the right nodes.
TEST(SiteTreeFilter, StaysConsistentWhileTheTreeChanges) {
    TSiteTree t;
    TSiteTreeModel m(t);
    TSiteTreeFilter f(m);
    QAbstractItemModelTester tester(&f, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    auto* a = t.AddItem(home, Rec("a"), iconFolder);
    auto* a1 = t.AddItem(a, Rec("page one"), iconPage);
    auto* b = t.AddItem(home, Rec("b"), iconPage);
    f.sort(TSiteTreeModel::ColTitle, Qt::DescendingOrder);
    f.SetFilterText("ONE");
    EXPECT_EQ(f.NodeAt(f.IndexOf(a1)), a1);
    EXPECT_EQ(f.rowCount(f.IndexOf(home)), 1);
    EXPECT_FALSE(f.IndexOf(b).isValid());
    EXPECT_EQ(f.NodeAt(f.IndexOf(a1, TSiteTreeModel::ColPriority)), a1);
    EXPECT_EQ(f.NodeAt({}), nullptr);
    EXPECT_EQ(f.NodeAt(m.IndexOf(a1)), nullptr); // not a view index

    // A new match under a folder that was hidden brings the folder.
    auto* c = t.AddItem(home, Rec("c"), iconFolder);
    auto* c1 = t.AddItem(c, Rec("one more"), iconPage);
    EXPECT_TRUE(f.IndexOf(c).isValid());
    EXPECT_EQ(f.NodeAt(f.IndexOf(c1)), c1);
    // Renamed out of the filter, the item and its folder go; renamed into
    // it, an item comes back. A change the filter does not look at keeps it.
    t.SetLinkText(a1, "first page");
    EXPECT_FALSE(f.IndexOf(a).isValid());
    t.SetLinkText(b, "b one");
    EXPECT_TRUE(f.IndexOf(b).isValid());
    b->Data.Priority = 0.1;
    t.ItemChanged(b);
    EXPECT_TRUE(f.IndexOf(b).isValid());
    t.DeleteNode(c);
    EXPECT_EQ(f.rowCount(f.IndexOf(home)), 1); // b alone
    t.BeginBulk();
    t.clear();
    auto* n = t.AddItem(nullptr, Rec("Number one"), iconPage);
    t.EndBulk();
    EXPECT_EQ(f.NodeAt(f.index(0, 0)), n);
    f.SetFilterText("");
    EXPECT_EQ(f.rowCount(), 1);
}

// The filter looks for each text typed a key at a time among the matches of
// the one before, and keeps those it passed on the way: typing a word and
// deleting it again shows at each key what a filter given that text afresh
// shows (the matches, the folders above them, and which folders have rows).
TEST(SiteTreeFilter, TypingAndDeletingShowsWhatAFreshFilterShows) {
    TSiteTree t;
    TSiteTreeModel m(t);
    TSiteTreeFilter typed(m);
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    for (int f = 0; f < 12; ++f) {
        auto* folder = t.AddItem(home, Rec("Section " + std::to_string(f)), iconFolder);
        folder->Data.LinkURL = "http://x/s" + std::to_string(f) + "/";
        for (int p = 0; p < 12; ++p) {
            TDataRec r = Rec((p % 5 == 0 ? "\xC3\x89t\xC3\xA9 " : "Page ") + std::to_string(p) +
                             " of section " + std::to_string(f));
            r.LinkURL = folder->Data.LinkURL + "P" + std::to_string(p) + ".html";
            t.AddItem(folder, r, iconPage);
        }
    }
    // What a view of the filter shows, depth first, with each folder's
    // report of having rows.
    auto shown = [](const TSiteTreeFilter& f) {
        std::string s;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < f.rowCount(parent); ++r) {
                const QModelIndex i = f.index(r, 0, parent);
                s += f.NodeAt(i)->Data.LinkText + (f.hasChildren(i) ? "+ " : " ");
                EXPECT_EQ(f.hasChildren(i), f.rowCount(i) > 0) << s;
                walk(i);
            }
        };
        walk({});
        return s;
    };
    for (const QString word : {"section 1", "P1.HTML", "\u00e9t\u00e9 1", "x/s1"}) {
        std::vector<QString> keys;
        for (qsizetype n = 1; n <= word.size(); ++n)
            keys.push_back(word.left(n));
        for (qsizetype n = word.size() - 1; n >= 0; --n)
            keys.push_back(word.left(n));
        for (const QString& key : keys) {
            typed.SetFilterText(key);
            TSiteTreeFilter fresh(m);
            fresh.SetFilterText(key);
            ASSERT_EQ(shown(typed), shown(fresh)) << key.toStdString();
            EXPECT_EQ(typed.ShownCount(), fresh.ShownCount()) << key.toStdString();
        }
    }
    typed.SetFilterText("\u00c9T\u00c9 5 OF SECTION 11");
    EXPECT_EQ(shown(typed), "Home+ Section 11+ \xC3\x89t\xC3\xA9 5 of section 11 ");
    EXPECT_EQ(typed.ShownCount(), 3u);
}

// A view asks each row whether it can have subitems; a row without any says
// it never has them, until it gets one.
TEST(SiteTreeModel, AnItemWithoutSubitemsSaysSo) {
    TSiteTree t;
    TSiteTreeModel m(t);
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    auto* page = t.AddItem(home, Rec("page"), iconPage);
    EXPECT_FALSE(m.flags(m.IndexOf(home)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(m.flags(m.IndexOf(page)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(m.flags(m.IndexOf(page, TSiteTreeModel::ColPriority)) & Qt::ItemNeverHasChildren);
    t.AddItem(page, Rec("below"), iconPage);
    EXPECT_FALSE(m.flags(m.IndexOf(page)) & Qt::ItemNeverHasChildren);
}

TEST(SiteTreeModel, ColumnsHaveTitlesAndOnlyTheCaptionIsEdited) {
    TSiteTree t;
    TSiteTreeModel m(t);
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    QStringList titles;
    for (int c = 0; c < m.columnCount(); ++c)
        titles << m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles.join('|'), "Title|Address|Last Modified|Change Freq|Priority");
    EXPECT_FALSE(m.setData(m.IndexOf(home, TSiteTreeModel::ColAddress), "x", Qt::EditRole));
    EXPECT_EQ(home->Data.LinkText, "Home");
    EXPECT_TRUE(home->Data.LinkURL.empty());
}

// Stamps sort as the instants they name, whatever their zone.
TEST(SiteTreeModel, StampsSortByTheirInstant) {
    const qint64 noon = TSiteTreeModel::StampOrder("2024-03-01T12:00:00+00:00");
    EXPECT_EQ(noon, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    struct Case {
        const char* Stamp;
        qint64 FromNoon; // milliseconds; kUnknown for no date
    };
    constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();
    const Case cases[] = {
        {"2024-03-01T14:00:00+02:00", 0},
        {"2024-03-01T07:30:00-04:30", 0},
        {"2024-03-01T12:00:00Z", 0},
        {"2024-03-01T12:00Z", 0},
        {"2024-03-01T12:00:01.5+00:00", 1500},
        {"2024-03-01", -12 * 3600 * 1000},
        {"2024-02-29T12:00:00+00:00", -24 * 3600 * 1000}, // a leap day
        {"", kUnknown},
        {"yesterday", kUnknown},
        {"2024-13-01T12:00:00+00:00", kUnknown},
        {"2024-03-01T12:00:00+0200", kUnknown},
        {"2024-03-01T12", kUnknown},
    };
    for (const Case& c : cases) {
        const qint64 got = TSiteTreeModel::StampOrder(c.Stamp);
        EXPECT_EQ(got, c.FromNoon == kUnknown ? kUnknown : noon + c.FromNoon) << c.Stamp;
    }
}
