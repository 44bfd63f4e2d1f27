#include "SiteTree.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {
TDataRec rec(const std::string& text) {
    TDataRec r;
    r.LinkText = text;
    return r;
}

std::string order(const TSiteTree& t) {
    std::string s;
    t.forEach([&](TSiteTree::Node& n) { s += n.data.LinkText + " "; });
    return s;
}
} // namespace

TEST(SiteTree, TreeOrderIsParentsBeforeChildren) {
    TSiteTree t;
    auto* home = t.addItem(nullptr, rec("Home"), iconFolder);
    auto* a = t.addItem(home, rec("a"), iconFolder);
    t.addItem(a, rec("a1"), iconPage);
    t.addItem(home, rec("b"), iconImage);
    EXPECT_EQ(order(t), "Home a a1 b ");
    EXPECT_EQ(t.count(), 4u);
    EXPECT_EQ(t.firstItem(), home);
    EXPECT_EQ(home->children.size(), 2u);
    EXPECT_EQ(a->parent, home);
}

TEST(SiteTree, DeletingMarkedItemsTakesTheirSubitems) {
    struct Case {
        std::vector<std::string> marked;
        std::string left;
    };
    const Case cases[] = {
        {{"a"}, "Home b c "}, {{"a1", "c"}, "Home a a2 b "}, {{"a", "a1"}, "Home b c "},
        {{"Home"}, ""},       {{"b"}, "Home a a1 a2 c "},
    };
    for (const auto& c : cases) {
        TSiteTree t;
        auto* home = t.addItem(nullptr, rec("Home"), iconFolder);
        auto* a = t.addItem(home, rec("a"), iconFolder);
        t.addItem(a, rec("a1"), iconPage);
        t.addItem(a, rec("a2"), iconPage);
        t.addItem(home, rec("b"), iconPage);
        t.addItem(home, rec("c"), iconPage);
        t.forEach([&](TSiteTree::Node& n) {
            for (const auto& m : c.marked)
                n.data.DeleteMark |= n.data.LinkText == m;
        });
        t.deleteMarked();
        EXPECT_EQ(order(t), c.left);
        // Rows stay consistent with positions after deletions.
        t.forEach([&](TSiteTree::Node& n) {
            EXPECT_EQ(n.parent->children[std::size_t(n.row)].get(), &n);
        });
    }
}
