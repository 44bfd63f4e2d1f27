/*
 * Checks the HTML that the site-map writer makes from a TSiteTree and a TMapProfile. BuildMapHTML
 * gives the map body; its shape depends on the output format (list, paragraph or collapsible
 * tree), the image, class and folder-link settings, and the destination. BuildMapPage and
 * MakeMapPage wrap a body in a whole page. WriteMapHTML and WriteMapPage hand the same text out in
 * pieces, which must join to what the Build functions return. Expected text is assembled from the
 * short icon and class constants and from Lines. Escaping of titles and links, character
 * references for the insert destination and colour conversion are checked on their own.
 */
#include "MapHtml.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace tessaly;

namespace {

// Prefix written before a folder's text while images are on; PI and II are the page and image
// forms, and each ends in a non-breaking space.
const std::string FI = "<img src=\"smfolder.gif\">&nbsp;";
const std::string PI = "<img src=\"smfile.gif\">&nbsp;";
const std::string II = "<img src=\"smimg.gif\">&nbsp;";
// Class attributes on headings (SC) and links (IC); the default profile has them on, as the first
// worked example shows without setting anything.
const std::string SC = " class=\"mapsection\"";
const std::string IC = " class=\"mapitem\"";

// Puts CRLF before every line, not after it, so Lines({"a", "b"}) is "\r\na\r\nb": it starts with
// CRLF and has none at the end, as the builder's output does.
std::string Lines(std::initializer_list<std::string> ls) {
    std::string s;
    for (const auto& l : ls)
        s += "\r\n" + l;
    return s;
}

// Home / About (u1), docs / Guide (u2), Photo (u3, an image): the files of
// a folder on disk, as the local scan finds them.
struct Example {
    TSiteTree Tree;
    TMapProfile Profile;
    Example() {
        // Local spider type, so the root stays an unlinked heading (see the start-page test
        // below).
        Profile.SetSpiderType(mstLocal);
        auto rec = [](const char* text, const char* url) {
            TDataRec r;
            r.LinkText = text;
            r.LinkURL = url;
            r.FilePath = std::string("/www/") + text;
            return r;
        };
        auto* home = Tree.AddItem(nullptr, rec("Home", "h"), iconFolder);
        Tree.AddItem(home, rec("About", "u1"), iconPage);
        auto* docs = Tree.AddItem(home, rec("docs", "d"), iconFolder);
        Tree.AddItem(docs, rec("Guide", "u2"), iconPage);
        // Photo is added after docs, so in nested formats it follows docs' closed list at Home's
        // level.
        Tree.AddItem(home, rec("Photo", "u3"), iconImage);
    }
};

} // namespace

// Each folder opens a <ul> holding its bold heading; pages are <dt> entries led by two
// non-breaking spaces and indented two spaces per level; a folder's </ul> follows its last child,
// so docs closes before Photo.
TEST(MapHtml, WorkedExampleInTheListFormat) {
    Example e;
    EXPECT_EQ(
        BuildMapHTML(e.Profile, e.Tree),
        Lines({"<ul>" + FI + "<b" + SC + ">Home</b>",
               "  <dt>&nbsp;&nbsp;" + PI + "<a href=\"u1\"" + IC + ">About</a></dt>",
               "  <ul>" + FI + "<b" + SC + ">docs</b>",
               "    <dt>&nbsp;&nbsp;" + PI + "<a href=\"u2\"" + IC + ">Guide</a></dt>", "  </ul>",
               "  <dt>&nbsp;&nbsp;" + II + "<a href=\"u3\"" + IC + ">Photo</a></dt>", "</ul>"}));
}

TEST(MapHtml, WorkedExampleInTheParagraphFormat) {
    Example e;
    // The paragraph format does not nest: each folder heading starts a new <p> and closes the one
    // before, and later items go into the last heading's paragraph, so Photo lands after Guide in
    // docs' paragraph.
    e.Profile.SetOutputFormat(mfmtParagraph);
    e.Profile.SetClassAttribs(false);
    e.Profile.SetAddImages(false);
    EXPECT_EQ(
        BuildMapHTML(e.Profile, e.Tree),
        Lines({"<p><b>Home</b><br>", "  <a href=\"u1\">About</a>", "</p>", "<p><b>docs</b><br>",
               "  <a href=\"u2\">Guide</a><br>", "  <a href=\"u3\">Photo</a><br>", "</p>"}));
}

TEST(MapHtml, WorkedExampleInTheTreeFormat) {
    Example e;
    e.Profile.SetOutputFormat(mfmtTree);
    // The hide style and the toggle script come first, each led by two spaces in the expected
    // lines, so every section starts hidden.
    std::string hide = "\r\n<style>\r\n<!--\r\n.section {display:none;}\r\n-->\r\n</style>\r\n";
    std::string script =
        "<script type=\"text/javascript\">\r\n<!--\r\nfunction show_hide(id)\r\n{\r\n"
        "    var listNum = id;\r\n"
        "    if(!document.all && !document.getElementById) return;\r\n"
        "    listSrc = document.all ? document.all[listNum] : document.getElementById(listNum);\r\n"
        "    if(listSrc.style.display == \"block\")\r\n    {\r\n"
        "        listSrc.style.display = \"none\";\r\n    }\r\n    else\r\n    {\r\n"
        "        listSrc.style.display = \"block\";\r\n    }\r\n}\r\n//--></script>\r\n";
    // Each folder gets a +/- link calling show_hide with its list id, then an opening <ul> of
    // class section with that id; ids run list1, list2 in the order the folders are written.
    auto section = [](int n, const std::string& label) {
        std::string id = "list" + std::to_string(n);
        return "<a href=\"javascript:show_hide('" + id + "');\">+/-</a>&nbsp;" + FI + label +
               "\r\n<ul id=\"" + id + "\" name=\"" + id + "\" class=\"section\">";
    };
    // A nested section is preceded by "<br>", and the home section is closed by the last </ul>.
    EXPECT_EQ(
        BuildMapHTML(e.Profile, e.Tree),
        Lines({"  " + hide, "  " + script, section(1, "<b" + SC + ">Home</b>"),
               "  <dt>&nbsp;&nbsp;" + PI + "<a href=\"u1\"" + IC + ">About</a></dt>",
               "  <br>" + section(2, "<b" + SC + ">docs</b>"),
               "    <dt>&nbsp;&nbsp;" + PI + "<a href=\"u2\"" + IC + ">Guide</a></dt>", "  </ul>",
               "  <dt>&nbsp;&nbsp;" + II + "<a href=\"u3\"" + IC + ">Photo</a></dt>", "</ul>"}));
}

TEST(MapHtml, EmptyTreeInEachFormatAndDestination) {
    struct Case {
        TMapOutputFormat Format;
        TMapOutputType Type;
        bool Prefix; // starts with the style block
        std::string Rest;
    };
    // On an empty tree the list format gives nothing for a file and only the style block for
    // clipboard or insert; the paragraph format gives a lone closing </p>.
    const Case cases[] = {
        {mfmtList, moutFile, false, ""},
        {mfmtList, moutClipboard, true, ""},
        {mfmtList, moutInsert, true, ""},
        {mfmtParagraph, moutFile, false, "\r\n</p>"},
    };
    for (const auto& c : cases) {
        TMapProfile p;
        TSiteTree t;
        p.SetOutputFormat(c.Format);
        p.SetOutputType(c.Type);
        EXPECT_EQ(BuildMapHTML(p, t), (c.Prefix ? MapStyleBlock(p) : "") + c.Rest)
            << c.Format << " " << c.Type;
    }
}

TEST(MapHtml, IconsFollowTheImageSettingsAndOddIconsAddNothing) {
    struct Case {
        bool AddImages, NoFolderImages;
        std::string FolderIcon, PageIcon;
    };
    // AddImages off drops every icon, whatever NoFolderImages says; with it on, NoFolderImages
    // drops only the folder icon.
    const Case cases[] = {
        {true, false, FI, PI}, {true, true, "", PI}, {false, true, "", ""}, {false, false, "", ""}};
    for (const auto& c : cases) {
        TMapProfile p;
        p.SetAddImages(c.AddImages);
        p.SetNoFolderImages(c.NoFolderImages);
        p.SetClassAttribs(false);
        TSiteTree t;
        // Moved in rather than assigned from literals: GCC 12 at -O3 warns
        // falsely (-Wrestrict) about assigning short literals to the fields.
        auto rec = [](std::string text, std::string url) {
            TDataRec r;
            r.LinkText = std::move(text);
            r.LinkURL = std::move(url);
            return r;
        };
        // The node with icon 3 writes no line at all, and the page title's & and angle brackets
        // come out as entities.
        const TDataRec home = rec("H", ""), page = rec("P & <b>", "p"), odd = rec("X", "");
        auto* h = t.AddItem(nullptr, home, iconFolder);
        t.AddItem(h, odd, 3);
        t.AddItem(h, page, iconPage);
        EXPECT_EQ(BuildMapHTML(p, t), Lines({"<ul>" + c.FolderIcon + "<b>H</b>",
                                             "  <dt>&nbsp;&nbsp;" + c.PageIcon +
                                                 "<a href=\"p\">P &amp; &lt;b&gt;</a></dt>",
                                             "</ul>"}));
    }
}

TEST(MapHtml, FolderLinksWhenAskedFor) {
    Example e;
    e.Profile.SetNoFolderLinks(false);
    e.Profile.SetAddImages(false);
    std::string map = BuildMapHTML(e.Profile, e.Tree);
    // rfind at 0 checks that the map starts with the root heading, whose link sits inside the <b>
    // once NoFolderLinks is off.
    EXPECT_EQ(map.rfind("\r\n<ul><b" + SC + "><a href=\"h\">Home</a></b>", 0), 0u) << map;
}

// Pages the crawl left out (noindex, canonical elsewhere) are not written; a
// folder left out keeps its heading, without its link, so what is under it
// stays in place.
TEST(MapHtml, LeftOutItemsAreNotLinked) {
    Example e;
    e.Profile.SetNoFolderLinks(false);
    e.Profile.SetAddImages(false);
    // Marks the About page noindex and the docs folder canonical by matching their URLs; Guide,
    // under docs, still appears in docs' list.
    e.Tree.ForEach([](TSiteTree::Node& n) {
        if (n.Data.LinkURL == "u1")
            n.Data.LeftOut = TLeftOut::NoIndex;
        if (n.Data.LinkURL == "d")
            n.Data.LeftOut = TLeftOut::Canonical;
    });
    EXPECT_EQ(BuildMapHTML(e.Profile, e.Tree),
              Lines({"<ul><b" + SC + "><a href=\"h\">Home</a></b>", "  <ul><b" + SC + ">docs</b>",
                     "    <dt>&nbsp;&nbsp;<a href=\"u2\"" + IC + ">Guide</a></dt>", "  </ul>",
                     "  <dt>&nbsp;&nbsp;<a href=\"u3\"" + IC + ">Photo</a></dt>", "</ul>"}));
}

// A folder with nothing written under it (a crawled folder page without a
// title, an empty folder) closes its own list: the nodes after it stay at
// their level, and every list opened is closed.
TEST(MapHtml, AFolderWithNothingUnderItClosesItsList) {
    struct Case {
        const char* Name;
        // Each node: its parent's index in this list (-1: top level), icon.
        std::vector<std::pair<int, int>> Nodes;
    };
    const Case cases[] = {
        {"empty folder, then a page beside it", {{-1, iconFolder}, {0, iconFolder}, {0, iconPage}}},
        {"empty folder last", {{-1, iconFolder}, {0, iconPage}, {0, iconFolder}}},
        {"empty folder, then a folder with a page",
         {{-1, iconFolder}, {0, iconFolder}, {0, iconFolder}, {2, iconPage}}},
        {"folder holding only a node of another icon",
         {{-1, iconFolder}, {0, iconFolder}, {1, 7}, {0, iconPage}}},
        {"empty folders at the top level", {{-1, iconFolder}, {-1, iconFolder}}},
    };
    for (TMapOutputFormat format : {mfmtList, mfmtTree}) {
        for (const Case& c : cases) {
            TSiteTree tree;
            std::vector<TSiteTree::Node*> made;
            // A parent must come before its children, since its index is read from made; texts and
            // URLs run n0/u0, n1/u1 and so on in list order.
            for (auto [parent, icon] : c.Nodes) {
                TDataRec r;
                const std::string number = std::to_string(made.size());
                r.LinkText = "n";
                r.LinkText += number;
                r.LinkURL = "u";
                r.LinkURL += number;
                made.push_back(
                    tree.AddItem(parent < 0 ? nullptr : made[std::size_t(parent)], r, icon));
            }
            TMapProfile profile;
            profile.SetOutputFormat(format);
            const std::string map = BuildMapHTML(profile, tree);
            // Each search starts one past the last hit; "<ul" never occurs inside "</ul>", so the
            // two counts are openings and closings.
            auto count = [&map](const std::string& what) {
                std::size_t n = 0;
                for (std::size_t at = map.find(what); at != std::string::npos;
                     at = map.find(what, at + 1))
                    ++n;
                return n;
            };
            // The balance must hold in both the list and the tree formats for every case.
            EXPECT_EQ(count("<ul"), count("</ul>")) << c.Name << "\n" << map;
        }
    }
    // The first case in full: the page stands beside the empty folder.
    TSiteTree tree;
    TDataRec r;
    r.LinkText = "Home";
    auto* home = tree.AddItem(nullptr, r, iconFolder);
    r.LinkText = "empty";
    tree.AddItem(home, r, iconFolder);
    r.LinkText = "Page";
    r.LinkURL = "p";
    tree.AddItem(home, r, iconPage);
    TMapProfile profile;
    profile.SetAddImages(false);
    profile.SetClassAttribs(false);
    // The empty folder is written as its heading followed at once by its own </ul>, so Page keeps
    // Home's indentation.
    EXPECT_EQ(BuildMapHTML(profile, tree),
              Lines({"<ul><b>Home</b>", "  <ul><b>empty</b>", "  </ul>",
                     "  <dt>&nbsp;&nbsp;<a href=\"p\">Page</a></dt>", "</ul>"}));
}

TEST(MapHtml, ColorToHTML) {
    struct Case {
        TColor Color;
        const char* Html;
    };
    // TColor holds red in its low byte, so the bytes come out reversed: 0x0000FF gives #FF0000 and
    // 0x123456 gives #563412; 0x800080 reads the same either way, and -1 gives an empty string.
    for (auto c : {Case{-1, ""}, Case{0, "#000000"}, Case{0x0000FF, "#FF0000"},
                   Case{0xFF0000, "#0000FF"}, Case{0x800080, "#800080"}, Case{0x123456, "#563412"}})
        EXPECT_EQ(ColorToHTML(c.Color), c.Html) << c.Color;
    // System colours: the standard light palette's until the window gives
    // its own (a dark one here).
    EXPECT_EQ(ColorToHTML(TColor(0x80000005)), "#FFFFFF"); // clWindow
    EXPECT_EQ(ColorToHTML(TColor(0x80000008)), "#000000"); // clWindowText
    TSystemColors dark = DefaultSystemColors();
    // Table entries are written as they stand, without the byte swap: dark[5] = 0x202124 comes out
    // as #202124.
    dark[5] = 0x202124;
    dark[8] = 0xE8EAED;
    SetSystemColors(dark);
    EXPECT_EQ(ColorToHTML(TColor(0x80000005)), "#202124");
    EXPECT_EQ(ColorToHTML(TColor(0x80000008)), "#E8EAED");
    EXPECT_EQ(ColorToHTML(TColor(0x800000FF)), "#EFEFEF"); // past the table: the background
    // SetSystemColors changes state that later tests share, so the defaults are put back.
    SetSystemColors(DefaultSystemColors());
}

TEST(MapHtml, PageAroundTheMap) {
    TMapProfile p;
    // With the default profile the page is the doctype, the utf-8 meta, the title, a style block
    // for the two classes, and a body tag whose colour attributes are written with no space
    // between them; then come the map and the credit line.
    std::string page = BuildMapPage(p, "\r\nMAP");
    EXPECT_EQ(
        page,
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html>\r\n"
        "<head>\r\n"
        "  <meta charset=\"utf-8\">\r\n"
        "  <title>Site Map</title>\r\n"
        "  <style type=\"text/css\">\r\n"
        "  <!--\r\n"
        "    .mapsection {font-family: Tahoma;font-size: 12px;}\r\n"
        "    .mapitem {font-family: Tahoma;font-size: 10px;}\r\n"
        "  -->\r\n"
        "  </style>\r\n"
        "</head>\r\n"
        "<body bgcolor=\"#FFFFFF\"text=\"#000000\"link=\"#0000FF\"vlink=\"#800080\"alink="
        "\"#FF0000\">\r\n"
        "\r\nMAP\r\n"
        "<div style=\"font:normal 11px arial,sans-serif;text-align:center; margin:1em auto;\">"
        "::: Made with Quorvane : <a href=\"" +
            std::string(kCreditAddress) +
            "\" title=\"HTML - FTP - Flash\" style=\"text-decoration: none\"> Web Design "
            "Software </a> :::</div>\r\n"
            "</body>\r\n"
            "</html>");
    // With classes off the style block goes; a background of -1 leaves bgcolor empty, as
    // ColorToHTML(-1) gives "".
    p.SetClassAttribs(false);
    p.SetclrBackground(-1);
    page = BuildMapPage(p, "");
    EXPECT_EQ(page.find("<style"), std::string::npos);
    EXPECT_NE(page.find("<body bgcolor=\"\"text="), std::string::npos);
}

// A crawl's start page is the root: linked as a page is, whether or not the
// other folders are.
TEST(MapHtml, TheStartPageOfACrawlIsLinked) {
    // In a website crawl the root is linked whether NoFolderLinks is true or false, while the docs
    // folder's link follows the setting.
    for (const bool noFolderLinks : {true, false}) {
        Example e;
        e.Profile.SetSpiderType(mstWebsite);
        e.Profile.SetNoFolderLinks(noFolderLinks);
        e.Profile.SetAddImages(false);
        e.Profile.SetClassAttribs(false);
        const std::string map = BuildMapHTML(e.Profile, e.Tree);
        EXPECT_NE(map.find("<ul><b><a href=\"h\">Home</a></b>"), std::string::npos) << map;
        EXPECT_EQ(map.find("<a href=\"d\">") != std::string::npos, !noFolderLinks) << map;
    }
    // The local scan's root stays a heading while folders are not linked.
    Example local;
    local.Profile.SetAddImages(false);
    local.Profile.SetClassAttribs(false);
    EXPECT_NE(BuildMapHTML(local.Profile, local.Tree).find("<ul><b>Home</b>"), std::string::npos);
}

// Titles are text as people read it: whatever they hold shows as it is.
TEST(MapHtml, TextIsEscapedOnceAsItIsWritten) {
    struct Row {
        const char* Text;
        const char* Url;
        const char* Written;
    };
    // Text is taken literally: an existing "&amp;" is escaped again, tags become text, non-ASCII
    // bytes pass through unchanged on the default destination, and the href escapes &, quotes and
    // angle brackets.
    const Row rows[] = {
        {"Home & Garden", "a.html", "<a href=\"a.html\">Home &amp; Garden</a>"},
        {"&amp; as typed", "b.html", "<a href=\"b.html\">&amp;amp; as typed</a>"},
        {"<b>bold</b> typed", "c.html", "<a href=\"c.html\">&lt;b&gt;bold&lt;/b&gt; typed</a>"},
        {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e",
         "d.html",
         "<a href=\"d.html\">Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e</a>"},
        {"Q", "e.php?a=1&b=\"<x>\"", "<a href=\"e.php?a=1&amp;b=&quot;&lt;x&gt;&quot;\">Q</a>"},
    };
    for (const Row& row : rows) {
        TSiteTree tree;
        TDataRec home;
        home.LinkText = "Home";
        TSiteTree::Node* top = tree.AddItem(nullptr, home, iconFolder);
        TDataRec page;
        page.LinkText = row.Text;
        page.LinkURL = row.Url;
        tree.AddItem(top, page, iconPage);
        TMapProfile profile;
        profile.SetAddImages(false);
        profile.SetClassAttribs(false);
        EXPECT_NE(BuildMapHTML(profile, tree).find(row.Written), std::string::npos) << row.Text;
    }
}

TEST(MapHtml, CharacterReferencesForNonAscii) {
    // ASCII passes unchanged, & and < included, so this step does no escaping. Each well-formed
    // sequence becomes one decimal reference to its code point. Each byte that forms no valid
    // sequence becomes &#65533;: a lead byte followed by a space gives one, and the last two rows
    // give three and two.
    const std::pair<std::string, std::string> rows[] = {
        {"plain <ascii> &amp;", "plain <ascii> &amp;"},
        {"Caf\xC3\xA9", "Caf&#233;"},
        {"\xE2\x82\xAC 5", "&#8364; 5"},
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"bad \xC3 end", "bad &#65533; end"},
        {"\xED\xA0\x80", "&#65533;&#65533;&#65533;"},
        {"\xC0\xAF", "&#65533;&#65533;"},
    };
    for (const auto& [text, written] : rows)
        EXPECT_EQ(WithCharacterReferences(text), written) << text;
}

// The user's own page may declare any encoding: what goes into it is ASCII,
// the other characters as references; the map's own page is UTF-8 and says so.
TEST(MapHtml, TheInsertDestinationGetsAsciiAndTheMapPageDeclaresUtf8) {
    TSiteTree tree;
    TDataRec home;
    home.LinkText = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                    "e";
    TSiteTree::Node* top = tree.AddItem(nullptr, home, iconFolder);
    TDataRec page;
    page.LinkText = "Caf\xC3\xA9 & \xE2\x82\xAC";
    page.LinkURL = "caf\xC3\xA9.html";
    tree.AddItem(top, page, iconPage);
    TMapProfile profile;
    profile.SetAddImages(false);
    profile.SetClassAttribs(false);
    profile.SetSpiderType(mstLocal);
    profile.SetOutputType(moutInsert);
    // For the insert destination every byte must be below 0x80, and the URL is converted as well
    // as the texts.
    const std::string inserted = BuildMapHTML(profile, tree);
    EXPECT_TRUE(std::all_of(inserted.begin(), inserted.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(inserted.find("<b>Cr&#232;me br&#251;l&#233;e</b>"), std::string::npos) << inserted;
    EXPECT_NE(inserted.find("<a href=\"caf&#233;.html\">Caf&#233; &amp; &#8364;</a>"),
              std::string::npos)
        << inserted;

    // The file destination keeps the raw UTF-8 under its utf-8 meta, while & is still escaped.
    profile.SetOutputType(moutFile);
    const std::string written = BuildMapPage(profile, BuildMapHTML(profile, tree));
    EXPECT_NE(written.find("<head>\r\n  <meta charset=\"utf-8\">\r\n"), std::string::npos);
    EXPECT_NE(written.find("Caf\xC3\xA9 &amp; \xE2\x82\xAC"), std::string::npos);
    std::string inPlace = BuildMapHTML(profile, tree);
    // MakeMapPage wraps the body in place and must give the same page as BuildMapPage.
    MakeMapPage(profile, inPlace);
    EXPECT_EQ(inPlace, written);
}

// The map handed out in pieces (the page file is written so) is the map built
// whole, in every format and destination, and no piece cuts a character.
TEST(MapHtml, TheMapInPiecesIsTheMapBuiltWhole) {
    TSiteTree tree;
    TDataRec home;
    home.LinkText = "Home";
    home.LinkURL = "http://www.example.com/";
    TSiteTree::Node* top = tree.AddItem(nullptr, home, iconFolder);
    // One root, 40 folders and 60 pages in each, 2441 nodes in all with non-ASCII in every title:
    // enough text for the writer to hand out more than two pieces.
    for (int f = 0; f < 40; ++f) {
        TDataRec folder = home;
        folder.LinkText = "Section \xC3\xA9t\xC3\xA9 " + std::to_string(f);
        folder.LinkURL += "s" + std::to_string(f) + "/";
        TSiteTree::Node* section = tree.AddItem(top, folder, iconFolder);
        for (int p = 0; p < 60; ++p) {
            TDataRec page = folder;
            page.LinkText = "Caf\xC3\xA9 \xE2\x82\xAC " + std::to_string(p);
            page.LinkURL += "p" + std::to_string(p) + ".html";
            tree.AddItem(section, page, iconPage);
        }
    }
    for (TMapOutputFormat format : {mfmtList, mfmtTree, mfmtParagraph}) {
        for (TMapOutputType destination : {moutFile, moutInsert}) {
            SCOPED_TRACE(std::to_string(int(format)) + "/" + std::to_string(int(destination)));
            TMapProfile profile;
            profile.SetOutputFormat(format);
            profile.SetOutputType(destination);
            std::vector<std::string> pieces;
            WriteMapHTML(profile, tree, [&](std::string_view p) { pieces.emplace_back(p); });
            std::string joined;
            for (const std::string& p : pieces)
                joined += p;
            EXPECT_EQ(joined, BuildMapHTML(profile, tree));
            EXPECT_GT(pieces.size(), 2u);
            // Every piece after the first must start with an ASCII byte, so no cut falls before or
            // inside a multi-byte character.
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
                EXPECT_FALSE(static_cast<unsigned char>(pieces[i + 1].front()) >= 0x80) << i;
            std::string page;
            // The page streamed whole must equal the body built whole and then wrapped.
            WriteMapPage(profile, tree, [&](std::string_view p) { page += p; });
            EXPECT_EQ(page, BuildMapPage(profile, BuildMapHTML(profile, tree)));
        }
    }
}
