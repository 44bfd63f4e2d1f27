/*
 * Tests the site tree: items come back parent before children, deleting marked items takes their
 * subitems with them and keeps each item's row matching its place, and item storage is reused
 * after deletions. Each test builds its tree through AddItem and reads it back through ForEach,
 * with Order turning the visiting sequence into a string.
 */
#include "SiteTree.h"

#include <gtest/gtest.h>
#include <set>

using namespace tessaly;

namespace {
// Builds a record whose only set field is the link text, which is what the tests use to name and
// find items.
TDataRec Rec(const std::string& text) {
    TDataRec r;
    r.LinkText = text;
    return r;
}

// Each name is followed by one space, so an empty tree gives "" and a one-item tree gives "Home ".
std::string Order(const TSiteTree& t) {
    std::string s;
    t.ForEach([&](TSiteTree::Node& n) { s += n.Data.LinkText + " "; });
    return s;
}
} // namespace

TEST(SiteTree, TreeOrderIsParentsBeforeChildren) {
    TSiteTree t;
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    auto* a = t.AddItem(home, Rec("a"), iconFolder);
    t.AddItem(a, Rec("a1"), iconPage);
    t.AddItem(home, Rec("b"), iconImage);
    EXPECT_EQ(Order(t), "Home a a1 b ");
    EXPECT_EQ(t.Count(), 4u);
    EXPECT_EQ(t.FirstItem(), home);
    EXPECT_EQ(home->Children.size(), 2u);
    EXPECT_EQ(a->Parent, home);
}

TEST(SiteTree, DeletingMarkedItemsTakesTheirSubitems) {
    struct Case {
        std::vector<std::string> Marked;
        std::string Left;
    };
    // Marking a child as well as its parent ("a" with "a1") leaves the same tree as marking the
    // parent alone, and marking "Home" empties the tree.
    const Case cases[] = {
        {{"a"}, "Home b c "}, {{"a1", "c"}, "Home a a2 b "}, {{"a", "a1"}, "Home b c "},
        {{"Home"}, ""},       {{"b"}, "Home a a1 a2 c "},
    };
    for (const auto& c : cases) {
        TSiteTree t;
        auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
        auto* a = t.AddItem(home, Rec("a"), iconFolder);
        t.AddItem(a, Rec("a1"), iconPage);
        t.AddItem(a, Rec("a2"), iconPage);
        t.AddItem(home, Rec("b"), iconPage);
        t.AddItem(home, Rec("c"), iconPage);
        // The |= lets several names in one case mark several items in a single pass.
        t.ForEach([&](TSiteTree::Node& n) {
            for (const auto& m : c.Marked)
                n.Data.DeleteMark |= n.Data.LinkText == m;
        });
        t.DeleteMarked();
        EXPECT_EQ(Order(t), c.Left);
        // Rows stay consistent with positions after deletions.
        t.ForEach([&](TSiteTree::Node& n) {
            // Indexing the parent's Children by Row must lead back to this node, which holds only
            // if rows are renumbered after earlier siblings are deleted.
            EXPECT_EQ(n.Parent->Children[std::size_t(n.Row)].get(), &n);
        });
    }
}

// The tree keeps its items in blocks of its own and gives a deleted item's
// room to the next: adding and deleting over and over neither grows nor
// hands one slot to two live items.
TEST(SiteTree, ItemsAddedAndDeletedOverAndOverReuseTheirRoom) {
    TSiteTree t;
    auto* home = t.AddItem(nullptr, Rec("Home"), iconFolder);
    std::set<const TSiteTree::Node*> seen;
    for (int round = 0; round < 20; ++round) {
        auto* folder = t.AddItem(home, Rec("folder " + std::to_string(round)), iconFolder);
        for (int p = 0; p < 50; ++p)
            t.AddItem(folder, Rec("page " + std::to_string(p)), iconPage);
        std::set<const TSiteTree::Node*> live;
        t.ForEach([&](TSiteTree::Node& n) {
            EXPECT_TRUE(live.insert(&n).second) << n.Data.LinkText;
            seen.insert(&n);
        });
        EXPECT_EQ(live.size(), 52u);
        EXPECT_EQ(folder->Children.back()->Data.LinkText, "page 49");
        t.DeleteNode(folder);
        EXPECT_EQ(t.Count(), 1u);
    }
    // Twenty rounds each hold 52 live items, so at most 52 distinct addresses means every round
    // reused the room freed by the one before.
    EXPECT_LE(seen.size(), 52u);
    // The tree must still accept items after clear.
    t.clear();
    EXPECT_EQ(t.AddItem(nullptr, Rec("New"), iconPage)->Data.LinkText, "New");
}
