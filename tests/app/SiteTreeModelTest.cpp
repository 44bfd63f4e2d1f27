// The tree as the view shows it: the model follows the tree's changes,
// edits in place, and keeps very long captions short.
#include "SiteTreeModel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {
TDataRec rec(const std::string& text) {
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
    auto* home = t.addItem(nullptr, rec("Home"), iconFolder);
    auto* a = t.addItem(home, rec("a"), iconFolder);
    t.addItem(a, rec("a1"), iconPage);
    t.addItem(home, rec("b"), iconPage);
    EXPECT_EQ(m.rowCount(m.indexOf(home)), 2);
    EXPECT_EQ(m.parent(m.indexOf(a)), m.indexOf(home));
    a->data.DeleteMark = true;
    t.deleteMarked();
    EXPECT_EQ(m.rowCount(m.indexOf(home)), 1);
    EXPECT_EQ(m.index(0, 0, m.indexOf(home)).data().toString(), "b");
    t.beginBulk();
    t.clear();
    t.addItem(nullptr, rec("New"), iconPage);
    t.endBulk();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.index(0, 0).data().toString(), "New");
}

TEST(SiteTreeModel, InPlaceEditChangesTheItemTextAndIsReported) {
    TSiteTree t;
    TSiteTreeModel m(t);
    auto* home = t.addItem(nullptr, rec("Home"), iconFolder);
    TSiteTree::Node* edited = nullptr;
    QObject::connect(&m, &TSiteTreeModel::itemEdited, [&](TSiteTree::Node* n) { edited = n; });
    EXPECT_TRUE(m.setData(m.indexOf(home), QString("Start"), Qt::EditRole));
    EXPECT_EQ(home->data.LinkText, "Start");
    EXPECT_EQ(edited, home);
    EXPECT_EQ(m.data(m.indexOf(home), TSiteTreeModel::IconRole).toInt(), iconFolder);
}

TEST(SiteTreeModel, AVeryLongTextIsShownCutAndEditedWhole) {
    TSiteTree t;
    TSiteTreeModel m(t);
    // Multi-byte characters, so the cut must fall between characters.
    std::string title;
    for (int i = 0; i < 200000; ++i)
        title += "\xC3\xA9";
    auto* item = t.addItem(nullptr, rec(title), iconPage);
    QString shown = m.data(m.indexOf(item), Qt::DisplayRole).toString();
    EXPECT_LE(shown.size(), 1001);
    EXPECT_EQ(shown.back(), QChar(0x2026));
    EXPECT_EQ(shown.left(3), QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(m.data(m.indexOf(item), Qt::EditRole).toString().size(), 200000);
    auto* shortItem = t.addItem(nullptr, rec("Home"), iconFolder);
    EXPECT_EQ(m.data(m.indexOf(shortItem), Qt::DisplayRole).toString(), "Home");
}
