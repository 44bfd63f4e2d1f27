/*
 * Tests how a TMapProfile and the ProfileOptions values shown to the user pass between each other.
 * LoadProfileOptions copies a profile into an options value, and WriteProfileOptions copies the
 * options back. The profile's Modified flag must turn true only when a stored value really
 * changed. A table of twelve single edits each starts again from the same fixed profile, so each
 * case proves that one value reaches its own field. Smaller tests cover adding ignored files with
 * lower-casing and duplicate removal, and the five-colour preview page.
 */
#include "ProfileOptions.h"

#include "MapHtml.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {
// Builds the same starting profile for every case. Modified is cleared last, so a later true can
// only come from the write under test.
TMapProfile AProfile() {
    TMapProfile p;
    p.SetclrBackground(0x112233);
    p.SetFileTypes("*.html;");
    // The folder list uses CRLF separators while the file list ends in a bare LF. A list that is
    // written back comes out CRLF-joined, while an untouched one keeps its LF, as the last checks
    // show.
    p.SetIgnoreFolders("/www/a/\r\n/www/b/\r\n");
    p.SetIgnoreFiles("/www/x.html\n");
    p.SetServerName("Home Site");
    p.SetServerDir("public_html/");
    p.SetDefPri(0.55);
    p.SetFollowQueryPartsText("sort=\r\n");
    p.Modified = false;
    return p;
}
} // namespace

TEST(ProfileOptions, EveryValueIsLoadedAndWrittenBackAndOnlyChangesMarkTheProfile) {
    // One row per option value: Change edits the loaded options, and Written checks the profile
    // field the edit must land in.
    struct Case {
        const char* Value;
        std::function<void(ProfileOptions&)> Change;
        std::function<bool(const TMapProfile&)> Written;
    };
    const Case cases[] = {
        {"colours", [](ProfileOptions& o) { o.Colors[3] = -1; },
         [](const TMapProfile& p) {
             // Index 3 of Colors reaches clrVisited. The background must still read 0x112233, so
             // editing one index leaves the other colours alone.
             return p.clrVisited() == -1 && p.clrBackground() == 0x112233;
         }},
        {"file types", [](ProfileOptions& o) { o.FileTypes = "*.php;"; },
         [](const TMapProfile& p) { return p.FileTypes() == "*.php;"; }},
        {"ignored folders", [](ProfileOptions& o) { o.IgnoreFolders.pop_back(); },
         [](const TMapProfile& p) { return p.IgnoreFolders() == "/www/a/\r\n"; }},
        {"ignored files", [](ProfileOptions& o) { o.IgnoreFiles.push_back("/www/y.html"); },
         [](const TMapProfile& p) { return p.IgnoreFiles() == "/www/x.html\r\n/www/y.html\r\n"; }},
        {"page titles", [](ProfileOptions& o) { o.UsePageTitles = false; },
         [](const TMapProfile& p) { return !p.UsePageTitles(); }},
        {"priority", [](ProfileOptions& o) { o.DefPri = 0.9; },
         [](const TMapProfile& p) { return p.DefPri() == 0.9; }},
        {"frequency", [](ProfileOptions& o) { o.DefFreq = cfNothing; },
         [](const TMapProfile& p) { return p.DefFreq() == cfNothing; }},
        {"site", [](ProfileOptions& o) { o.ServerName = "Other"; },
         [](const TMapProfile& p) { return p.ServerName() == "Other"; }},
        {"remote folder", [](ProfileOptions& o) { o.ServerDir = "maps/"; },
         [](const TMapProfile& p) { return p.ServerDir() == "maps/"; }},
        {"images", [](ProfileOptions& o) { o.AddImages = false; },
         [](const TMapProfile& p) { return !p.AddImages(); }},
        {"folder images", [](ProfileOptions& o) { o.NoFolderImages = true; },
         [](const TMapProfile& p) { return p.NoFolderImages(); }},
        {"queries",
         [](ProfileOptions& o) {
             o.FollowQueryParts = {"sort=", "page="};
         },
         [](const TMapProfile& p) {
             return p.FollowQueryParts() == std::vector<std::string>{"sort=", "page="};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        TMapProfile p = AProfile();
        // The second argument becomes the loaded LoadLast. It is true here, so the write reports
        // true, as the comment on the next line but one notes.
        ProfileOptions o = LoadProfileOptions(p, true);
        c.Change(o);
        EXPECT_TRUE(WriteProfileOptions(o, p)); // LoadLast comes back as it went in
        EXPECT_TRUE(c.Written(p));
        EXPECT_TRUE(p.Modified);
    }
    // The thirteenth value belongs to the settings.
    TMapProfile p = AProfile();
    // Flipping only LoadLast makes the write report true but leaves Modified false, because that
    // value is loaded from the argument rather than from the profile.
    ProfileOptions o = LoadProfileOptions(p, false);
    o.LoadLast = true;
    EXPECT_TRUE(WriteProfileOptions(o, p));
    EXPECT_FALSE(p.Modified);

    // Nothing changed, nothing picked: the profile stays as it was, its site
    // name included (a site this machine's store may not know).
    p = AProfile();
    // A load followed by a write with no edit must leave every stored text exactly as it was, even
    // forms a write would otherwise normalise.
    WriteProfileOptions(LoadProfileOptions(p, false), p);
    EXPECT_FALSE(p.Modified);
    EXPECT_EQ(p.ServerName(), "Home Site");
    EXPECT_EQ(p.IgnoreFiles(), "/www/x.html\n");
}

TEST(ProfileOptions, IgnoredFilesAreAddedLowerCasedOnce) {
    std::vector<std::string> list = {"/www/old.html"};
    // Two of the three are added. "/WWW/OLD.html" lower-cases to the existing entry and is
    // dropped; the other two are stored lower-cased in input order.
    EXPECT_EQ(AddIgnoredFiles(list, {"/www/New.HTML", "/WWW/OLD.html", "/www/b.html"}), 2u);
    EXPECT_EQ(list, (std::vector<std::string>{"/www/old.html", "/www/new.html", "/www/b.html"}));
    // The lookup ignores letter case and returns the index, here 2, or nullopt when the entry is
    // absent.
    EXPECT_EQ(FindListEntry(list, "/WWW/B.HTML"), 2u);
    EXPECT_EQ(FindListEntry(list, "/www/c.html"), std::nullopt);
}

TEST(ProfileOptions, ThePreviewPageCarriesTheFiveColours) {
    // The array order is background, text, active, visited and link, as the markup shows. Each
    // 0xRRGGBB value is written as #RRGGBB, -1 gives an empty colour, and the body attributes
    // follow one another with no space.
    EXPECT_EQ(
        ColorPreviewPage({0xFFFFFF, 0, 0xFF0000, -1, 0x0000FF}),
        "<html>\r\n"
        "<body bgcolor=\"#FFFFFF\"text=\"#000000\"link=\"#0000FF\"vlink=\"\"alink=\"#FF0000\">\r\n"
        "\r\n"
        "Page Text will look like this!<BR><BR>\r\n"
        "<font color=\"#0000FF\"><u>Links will look like this!</u></font><BR>\r\n"
        "<font color=\"\"><U>Visited Links will look like this!</U></font><BR>\r\n"
        "<font color=\"#FF0000\"><U>Active Links will look like this!</U></font><BR><BR>\r\n"
        "</body>\r\n"
        "</html>\r\n");
}
