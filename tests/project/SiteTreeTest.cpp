#include "SiteTree.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {
TDataRec Rec(const std::string& text) {
    TDataRec r;
    r.LinkText = text;
    return r;
}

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
        t.ForEach([&](TSiteTree::Node& n) {
            for (const auto& m : c.Marked)
                n.Data.DeleteMark |= n.Data.LinkText == m;
        });
        t.DeleteMarked();
        EXPECT_EQ(Order(t), c.Left);
        // Rows stay consistent with positions after deletions.
        t.ForEach([&](TSiteTree::Node& n) {
            EXPECT_EQ(n.Parent->Children[std::size_t(n.Row)].get(), &n);
        });
    }
}
