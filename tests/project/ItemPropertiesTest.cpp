/*
 * Tests EditItemProperties, which shows a dialog through a callback and applies the returned
 * ItemEdit to one item or to a selection in a TSiteTree. Returning no ItemEdit cancels the edit.
 * The callback receives a label, link text, URL, frequency and priority; the ItemEdit's last three
 * flags are read in these tests as apply-to-subitems, only-if-default and include-in-maps.
 * LeftOutReasonOf gives the dialog its explanation for items left out of the maps.
 */
#include "ItemProperties.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {
// Tree shape: Home has children A and B, A has A1, and A1 has A1x. Each test builds a fresh
// Fixture, so edits never carry over.
struct Fixture {
    TMapProfile Profile;
    TSiteTree Tree;
    TSiteTree::Node *Home, *A, *A1, *A1x, *B;
    Fixture() {
        auto rec = [](const char* text, ChangeFreqType f, double p) {
            TDataRec r;
            r.LinkText = text;
            r.FilePath = std::string("/www/") + text;
            r.LinkURL = std::string("http://x/") + text;
            r.ChangeFreq = f;
            r.Priority = p;
            return r;
        };
        Home = Tree.AddItem(nullptr, rec("home", cfMonthly, 0.5), iconFolder);
        A = Tree.AddItem(Home, rec("a", cfMonthly, 0.5), iconFolder);
        A1 = Tree.AddItem(A, rec("a1", cfMonthly, 0.9), iconFolder); // default frequency only
        A1x = Tree.AddItem(A1, rec("a1x", cfDaily, 0.5), iconPage);  // default priority only
        B = Tree.AddItem(Home, rec("b", cfNever, 0.1), iconPage);
    }
};
} // namespace

// For a single item, the label shown is the item's file path. A new link ending in '/' turns the
// page icon into a folder icon.
TEST(ItemProperties, OneItemTakesTheEditAndAFolderAddressMakesAFolderItem) {
    Fixture f;
    std::string shownLabel;
    bool changed = EditItemProperties(f.Tree, f.Profile, f.B, {f.B},
                                      [&](const std::string& label, const std::string&,
                                          const std::string&, ChangeFreqType, double) {
                                          shownLabel = label;
                                          return ItemEdit{"B page", "http://x/b/", cfDaily, 0.7,
                                                          false,    false,         false};
                                      });
    EXPECT_TRUE(changed);
    EXPECT_EQ(shownLabel, "/www/b");
    EXPECT_EQ(f.B->Data.LinkText, "B page");
    EXPECT_EQ(f.B->Data.LinkURL, "http://x/b/");
    EXPECT_EQ(f.B->Data.ChangeFreq, cfDaily);
    EXPECT_DOUBLE_EQ(f.B->Data.Priority, 0.7);
    EXPECT_EQ(f.B->Icon, iconFolder);
}

TEST(ItemProperties, ACrawledPageKeepsItsAddressAsPathWhenItsLinkIsEdited) {
    // A crawled page holds its address once, as its link; the path shown
    // must stay the address it was found under after the link changes.
    Fixture f;
    // With no file path, Path() falls back to the link. Path() must still give the old address
    // after LinkURL changes, so the edit has to keep that address apart from the link.
    f.B->Data.FilePath.clear();
    f.B->Data.LinkURL = "http://x/b.html";
    std::string shownLabel;
    EditItemProperties(f.Tree, f.Profile, f.B, {f.B}, [&](const std::string& label, auto&&...) {
        shownLabel = label;
        return ItemEdit{"b", "http://x/moved.html", cfDaily, 0.7, false, false, false};
    });
    EXPECT_EQ(shownLabel, "http://x/b.html");
    EXPECT_EQ(f.B->Data.Path(), "http://x/b.html");
    EXPECT_EQ(f.B->Data.LinkURL, "http://x/moved.html");
}

TEST(ItemProperties, CancelChangesNothing) {
    Fixture f;
    // A callback that returns an empty optional means cancel: the call returns false, and the text
    // and icon are unchanged.
    EXPECT_FALSE(EditItemProperties(f.Tree, f.Profile, f.B, {f.B},
                                    [](auto&&...) { return std::optional<ItemEdit>(); }));
    EXPECT_EQ(f.B->Data.LinkText, "b");
    EXPECT_EQ(f.B->Icon, iconPage);
}

TEST(ItemProperties, ApplyToSubitemsWithAndWithoutOnlyIfDefault) {
    struct Case {
        bool OnlyIfDefault;
        // frequency and priority of a1, a1x afterwards
        ChangeFreqType A1f, A1xf;
        double A1p, A1xp;
    };
    // Without only-if-default, both descendants take yearly/0.2. With it, each field is replaced
    // only where it holds the default. So a1 takes yearly but keeps 0.9, and a1x keeps daily but
    // takes 0.2.
    const Case cases[] = {
        {false, cfYearly, cfYearly, 0.2, 0.2},
        {true, cfYearly, cfDaily, 0.9, 0.2},
    };
    for (const auto& c : cases) {
        Fixture f;
        EditItemProperties(f.Tree, f.Profile, f.A, {f.A}, [&](auto&&...) {
            return std::optional(
                ItemEdit{"a", "http://x/a", cfYearly, 0.2, true, c.OnlyIfDefault, false});
        });
        EXPECT_EQ(f.A->Data.ChangeFreq, cfYearly);
        EXPECT_EQ(f.A1->Data.ChangeFreq, c.A1f);
        EXPECT_EQ(f.A1x->Data.ChangeFreq, c.A1xf);
        EXPECT_DOUBLE_EQ(f.A1->Data.Priority, c.A1p);
        EXPECT_DOUBLE_EQ(f.A1x->Data.Priority, c.A1xp);
        // B is A's sibling, so changes to A's subitems must not reach it.
        EXPECT_EQ(f.B->Data.ChangeFreq, cfNever); // not a subitem
    }
}

// No single item and two selected. Label, text and URL are shown as kMultipleFilesSelected, while
// frequency and priority come from B, the first selected: cfNever, and 0.1 printed by to_string as
// "0.100000".
TEST(ItemProperties, SeveralItemsTakeOnlyFrequencyAndPriority) {
    Fixture f;
    std::vector<std::string> shown;
    EditItemProperties(
        f.Tree, f.Profile, nullptr, {f.B, f.A1x},
        [&](const std::string& label, const std::string& text, const std::string& url,
            ChangeFreqType freq, double pri) {
            shown = {label, text, url, ChangeFreqName(freq), std::to_string(pri)};
            // The edit returns the placeholder label and URL; only frequency and priority are
            // applied, so B's text and link stay as they were.
            return std::optional(ItemEdit{label, url, cfHourly, 1.0, false, false, false});
        });
    EXPECT_EQ(shown, (std::vector<std::string>{kMultipleFilesSelected, kMultipleFilesSelected,
                                               kMultipleFilesSelected, "cfNever", "0.100000"}));
    for (auto* n : {f.B, f.A1x}) {
        EXPECT_EQ(n->Data.ChangeFreq, cfHourly);
        EXPECT_DOUBLE_EQ(n->Data.Priority, 1.0);
    }
    EXPECT_EQ(f.B->Data.LinkText, "b");
    EXPECT_EQ(f.B->Data.LinkURL, "http://x/b");
    // With no item and an empty selection, the call returns false even though the callback would
    // return an edit.
    EXPECT_FALSE(EditItemProperties(f.Tree, f.Profile, nullptr, {},
                                    [](auto&&...) { return std::optional(ItemEdit{}); }));
}

// Items the crawl left out of the maps: the dialog is told why, and its
// check box takes the edited items back in; other items keep their flag.
TEST(ItemProperties, IncludeInMapsTakesLeftOutItemsBackIn) {
    // Runs once as a single-item edit of B and once as a multi-item edit of A and B.
    for (bool several : {false, true}) {
        SCOPED_TRACE(several);
        Fixture f;
        f.A1->Data.LeftOut = TLeftOut::Canonical;
        f.B->Data.LeftOut = TLeftOut::NoIndex;
        f.A1x->Data.LeftOut = TLeftOut::NoIndex;
        std::vector<TSiteTree::Node*> selected{f.A, f.B};
        TSiteTree::Node* item = several ? nullptr : f.B;
        // Either way the reason shown is B's NoIndex: A is not left out, and A1's Canonical does
        // not count because A1 is not selected. A selection with nothing left out gives "".
        EXPECT_EQ(LeftOutReasonOf(item, selected), LeftOutReason(TLeftOut::NoIndex));
        EXPECT_EQ(LeftOutReasonOf(nullptr, {f.A}), "");
        EditItemProperties(f.Tree, f.Profile, item, selected, [](auto&&...) {
            ItemEdit edit{"b", "http://x/b", cfDaily, 0.5, false, false, true};
            return std::optional(edit);
        });
        // The include flag clears B's flag. A1 and A1x sit under the edited A, but
        // apply-to-subitems is off, so they keep theirs.
        EXPECT_EQ(f.B->Data.LeftOut, TLeftOut::None);
        EXPECT_EQ(f.A1->Data.LeftOut, TLeftOut::Canonical); // not edited
        EXPECT_EQ(f.A1x->Data.LeftOut, TLeftOut::NoIndex);  // not edited
    }
}
