/*
 * Tests the XML sitemap writer at two levels. BuildGoogleSiteMap turns a TSiteTree into sitemap
 * text in a chosen format. WriteGoogleSiteMap and SitemapWriter put that text on disk, and split
 * it into numbered files with an index when one file would be too big by count or by size.
 * Expected text is assembled from kHead or kHead09, Url and kTail, so comparisons cover the exact
 * bytes, CRLF line ends included. Tests that write files validate them with xmllint against the
 * 0.9 schemas in the test data folder.
 */
#include "XmlSitemap.h"
#include "FileRoutines.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

// Header of the 0.84 format selected by kGoogle084. Each line ends in CRLF and a blank line
// follows.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<urlset xmlns=\"http://www.google.com/schemas/sitemap/0.84\"\r\n"
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
                          "xsi:schemaLocation=\"http://www.google.com/schemas/sitemap/0.84\r\n"
                          "http://www.google.com/schemas/sitemap/0.84/sitemap.xsd\">\r\n"
                          "\r\n";
const std::string kTail = "</urlset>\r\n";

// One 0.84 entry: all four elements are always written, left empty when a value is empty, unlike
// the 0.9 output below.
std::string Url(const std::string& loc, const std::string& lastmod, const std::string& freq,
                const std::string& pri) {
    return "  <url>\r\n    <loc>" + loc + "</loc>\r\n    <lastmod>" + lastmod +
           "</lastmod>\r\n    <changefreq>" + freq + "</changefreq>\r\n    <priority>" + pri +
           "</priority>\r\n  </url>\r\n";
}

// The defaults cover a typical page (monthly, 0.5, a fixed stamp), so each test spells out only
// what differs.
TDataRec Rec(const std::string& address, ChangeFreqType f = cfMonthly, double p = 0.5,
             const std::string& lastmod = "2024-01-02T03:04:05+00:00") {
    TDataRec r;
    r.LinkURL = address;
    r.ChangeFreq = f;
    r.Priority = p;
    r.LastMod = lastmod;
    return r;
}

} // namespace

// An empty tree still yields header and footer, and a single folder node is written as an ordinary
// url.
TEST(XmlSitemap, EmptyTreeAndOneFolderNode) {
    TSiteTree t;
    EXPECT_EQ(BuildGoogleSiteMap(t, kGoogle084), kHead + kTail);
    t.AddItem(nullptr, Rec("http://x/"), iconFolder);
    EXPECT_EQ(BuildGoogleSiteMap(t, kGoogle084),
              kHead + Url("http://x/", "2024-01-02T03:04:05+00:00", "monthly", "0.5") + kTail);
}

TEST(XmlSitemap, WrittenItemsFoldersDuplicatesAndEncoding) {
    TSiteTree t;
    auto* home = t.AddItem(nullptr, Rec("http://x/index.html"), iconFolder);
    auto* docs = t.AddItem(home, Rec("http://x/docs/index.html"), iconFolder);
    // The space becomes %20, the byte 0xE9 becomes %E9 and & becomes &amp;. cfNothing and an empty
    // stamp give empty elements, and 1.0 is written as 1.
    t.AddItem(docs, Rec("http://x/docs/a b/\xE9&c.html", cfNothing, 1.0, ""), iconPage);
    // Differs from the home address only in letter case, so it is dropped as a repeat.
    t.AddItem(docs, Rec("http://x/INDEX.html"), iconPage); // the home page again
    // An existing %20 stays as it is, the tab becomes %09 and the angle brackets become entities.
    t.AddItem(home, Rec("http://x/%20\t<x>.png", cfNever, 0.8), iconImage);
    EXPECT_EQ(BuildGoogleSiteMap(t, kGoogle084),
              kHead + Url("http://x/index.html", "2024-01-02T03:04:05+00:00", "monthly", "0.5") +
                  Url("http://x/docs/a%20b/%E9&amp;c.html", "", "", "1") +
                  Url("http://x/%20%09&lt;x&gt;.png", "2024-01-02T03:04:05+00:00", "never", "0.8") +
                  kTail);
}

// A page left out by the crawl is in neither map, the home page included;
// a later item with the same address is written.
TEST(XmlSitemap, LeftOutPagesAreNotWritten) {
    TSiteTree t;
    TDataRec homeRec = Rec("http://x/");
    // Both NoIndex and Canonical keep an item out of the map.
    homeRec.LeftOut = TLeftOut::NoIndex;
    auto* home = t.AddItem(nullptr, homeRec, iconFolder);
    TDataRec dup = Rec("http://x/a.html");
    dup.LeftOut = TLeftOut::Canonical;
    t.AddItem(home, dup, iconPage);
    t.AddItem(home, Rec("http://x/b.html"), iconPage);
    // Same address as the left-out item: the exclusion must not count that address as already
    // written.
    t.AddItem(home, Rec("http://x/a.html"), iconPage);
    EXPECT_EQ(BuildGoogleSiteMap(t, kGoogle084),
              kHead + Url("http://x/b.html", "2024-01-02T03:04:05+00:00", "monthly", "0.5") +
                  Url("http://x/a.html", "2024-01-02T03:04:05+00:00", "monthly", "0.5") + kTail);
}

TEST(XmlSitemap, EachAddressOnceInTreeOrderAcrossALargeTree) {
    // Addresses are looked up a few at a time; repeats right after their
    // first, far from it, and in other letter case must still go, and the
    // order must stay the tree's.
    TSiteTree t;
    auto* home = t.AddItem(nullptr, Rec("http://x/"), iconFolder);
    std::vector<std::string> added, expected = {"http://x/"};
    for (int i = 0; i < 60; ++i)
        added.push_back("http://x/p" + std::to_string(i) + ".html");
    // Index 16 and 17 repeat 15 right after it, 33 repeats 32 in capitals, 47 repeats 3 from far
    // away and 59 repeats the home address. These five are the ones left out of expected.
    added[16] = added[15];
    added[17] = added[16];
    added[33] = "HTTP://X/P32.HTML";
    added[47] = added[3];
    added[59] = "http://x/";
    for (std::size_t i = 0; i < added.size(); ++i) {
        t.AddItem(home, Rec(added[i]), iconPage);
        if (i != 16 && i != 17 && i != 33 && i != 47 && i != 59)
            expected.push_back(added[i]);
    }
    const std::string xml = BuildGoogleSiteMap(t, kGoogle084);
    std::vector<std::string> written;
    // Collects each loc's text in file order; 5 is the length of "<loc>".
    for (std::size_t at = xml.find("<loc>"); at != std::string::npos;
         at = xml.find("<loc>", at + 1))
        written.push_back(xml.substr(at + 5, xml.find("</loc>", at) - at - 5));
    EXPECT_EQ(written, expected);
}

TEST(XmlSitemap, PriorityTextIgnoresTheLocale) {
    // Saves the C numeric locale to restore later. Under German settings a locale-aware conversion
    // would write 0.8 as 0,8.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    // Values are rounded to 15 significant digits with trailing zeros dropped, so 0.1 + 0.2 gives
    // 0.3. Out-of-range values are clamped, and NaN falls back to 0.5.
    for (auto [p, text] : {std::pair{0.8, "0.8"},
                           {1.0, "1"},
                           {0.0, "0"},
                           {0.1 + 0.2, "0.3"},
                           {0.123456789012345678, "0.123456789012346"},
                           // A profile may hold anything: the protocol's range is kept.
                           {-0.5, "0"},
                           {2.5, "1"},
                           {std::nan(""), "0.5"}})
        EXPECT_EQ(PriorityText(p), text) << p;
    // Resets both global locales so later tests see the defaults again.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(XmlSitemap, FileNameAndWhenNothingIsWritten) {
    // The page's extension is swapped for .xml, or .xml is appended when the name has none. A dot
    // in a folder name does not count as an extension.
    EXPECT_EQ(GoogleSiteMapFileName("/www/sitemap.html"), "/www/sitemap.xml");
    EXPECT_EQ(GoogleSiteMapFileName("/www/map"), "/www/map.xml");
    EXPECT_EQ(GoogleSiteMapFileName("/www/v1.0/map"), "/www/v1.0/map.xml");

    QTemporaryDir dir;
    std::string page = dir.filePath("sitemap.html").toStdString();
    std::string xml = dir.filePath("sitemap.xml").toStdString();
    WriteFileText("earlier", xml);
    TSiteTree t;
    t.AddItem(nullptr, Rec("http://x/"), iconFolder);
    struct Case {
        bool Make;
        std::string Website;
        bool Written;
    };
    for (const auto& c : {Case{false, "http://example.com/", false}, Case{true, "http://", false},
                          Case{true, "", false}, Case{true, "http://x", true}}) {
        TMapProfile p;
        p.SetOutputFileName(page);
        p.SetMakeGoogleSM(c.Make);
        p.SetWebsite(c.Website);
        // Prefilled, so a call that writes nothing can be seen to leave the list untouched.
        std::vector<std::string> files = {"unchanged"};
        EXPECT_EQ(WriteGoogleSiteMap(p, t, files), c.Written) << c.Website;
        EXPECT_EQ(files, std::vector<std::string>{c.Written ? xml : "unchanged"});
        // The earlier file survives exactly when nothing is written.
        EXPECT_EQ(ReadFileText(xml) == "earlier", !c.Written);
    }
}

namespace {
const std::string kHead09 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\r\n"
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
                            "xsi:schemaLocation=\"http://www.sitemaps.org/schemas/sitemap/0.9\r\n"
                            "http://www.sitemaps.org/schemas/sitemap/0.9/sitemap.xsd\">\r\n"
                            "\r\n";

// Returns xmllint's exit status, which is 0 only for a valid file. The schema name is taken
// relative to the test data folder.
int Xmllint(const std::string& schema, const std::string& file) {
    return QProcess::execute("xmllint", {"--noout", "--schema",
                                         QString::fromStdString(TESSALY_TEST_DATA "/" + schema),
                                         QString::fromStdString(file)});
}

// Counts every occurrence, because each search restarts one character after the last hit.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(XmlSitemap, Protocol09LeavesOutWhatIsNotKnown) {
    TSiteTree t;
    // The home folder: no date of its own. A page with its file time. A page
    // whose frequency is unspecified.
    TDataRec home = Rec("http://x/", cfDaily);
    TDataRec page = Rec("http://x/a.html", cfMonthly, 0.8);
    page.LastMod = "2023-05-06T07:08:09+02:00";
    page.LastModKnown = true;
    TDataRec odd = Rec("http://x/b.html", cfNothing, 1, "");
    auto* h = t.AddItem(nullptr, home, iconFolder);
    t.AddItem(h, page, iconPage);
    t.AddItem(h, odd, iconPage);
    const std::string homeUrl = "  <url>\r\n    <loc>http://x/</loc>\r\n";
    const std::string pageUrl = "  <url>\r\n    <loc>http://x/a.html</loc>\r\n";
    const std::string oddUrl = "  <url>\r\n    <loc>http://x/b.html</loc>\r\n";
    EXPECT_EQ(
        BuildGoogleSiteMap(t, {spSitemaps09, true}),
        kHead09 + homeUrl +
            "    <changefreq>daily</changefreq>\r\n    <priority>0.5</priority>\r\n  "
            "</url>\r\n" +
            pageUrl +
            "    <lastmod>2023-05-06T07:08:09+02:00</lastmod>\r\n    "
            "<changefreq>monthly</changefreq>\r\n    <priority>0.8</priority>\r\n  </url>\r\n" +
            oddUrl + "    <priority>1</priority>\r\n  </url>\r\n" + kTail);
    // With the setting off every stamp is written, and still no empty element.
    EXPECT_EQ(
        BuildGoogleSiteMap(t, {spSitemaps09, false}),
        kHead09 + homeUrl +
            "    <lastmod>2024-01-02T03:04:05+00:00</lastmod>\r\n    "
            "<changefreq>daily</changefreq>\r\n    <priority>0.5</priority>\r\n  </url>\r\n" +
            pageUrl +
            "    <lastmod>2023-05-06T07:08:09+02:00</lastmod>\r\n    "
            "<changefreq>monthly</changefreq>\r\n    <priority>0.8</priority>\r\n  </url>\r\n" +
            oddUrl + "    <priority>1</priority>\r\n  </url>\r\n" + kTail);
    // Google 0.84 is written as it always was, whatever the profile says.
    TMapProfile p;
    p.SetSitemapProtocol(spGoogle084);
    // SitemapFormatOf reads the format from the profile; with 0.84 every element is written, even
    // the empty ones.
    EXPECT_EQ(BuildGoogleSiteMap(t, SitemapFormatOf(p)),
              kHead + Url("http://x/", "2024-01-02T03:04:05+00:00", "daily", "0.5") +
                  Url("http://x/a.html", "2023-05-06T07:08:09+02:00", "monthly", "0.8") +
                  Url("http://x/b.html", "", "", "1") + kTail);
}

TEST(XmlSitemap, LargeSitesGetNumberedFilesAndAnIndex) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    TMapProfile p;
    p.SetSpiderType(mstLocal);
    p.SetIndexPage(root + "index.html");
    p.SetWebsite("http://www.example.com/");
    p.SetOutputFileName(root + "sitemap.html");
    // Numbered files left by an earlier, larger run, and a file of the
    // user's own that only has such a name.
    for (const char* stale : {"sitemap4.xml", "sitemap5.xml"})
        WriteFileText("<?xml version=\"1.0\"?>\r\n<urlset>stale</urlset>", root + stale);
    // Has a numbered name but no urlset in it, so the cleanup must leave it alone.
    WriteFileText("my own notes", root + "sitemap7.xml");

    TSiteTree t;
    TDataRec r = Rec("http://www.example.com/");
    r.LastModKnown = true;
    auto* home = t.AddItem(nullptr, r, iconFolder);
    // 120,000 pages plus the home make 120,001 urls: two full files of 50,000 and one of 20,001.
    for (int i = 0; i < 120000; ++i) {
        r.LinkURL = "http://www.example.com/p" + std::to_string(i) + ".html";
        t.AddItem(home, r, iconPage);
    }
    std::vector<std::string> files;
    ASSERT_TRUE(WriteGoogleSiteMap(p, t, files));
    const std::vector<std::string> numbered = {root + "sitemap1.xml", root + "sitemap2.xml",
                                               root + "sitemap3.xml"};
    // The numbered files come first, and the index comes last under the plain sitemap.xml name.
    EXPECT_EQ(files, (std::vector<std::string>{numbered[0], numbered[1], numbered[2],
                                               root + "sitemap.xml"}));
    const std::size_t want[] = {50000, 50000, 20001};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Count(ReadFileText(numbered[i]), "<url>"), want[i]) << numbered[i];
        EXPECT_EQ(Xmllint("sitemap-0.9.xsd", numbered[i]), 0);
    }
    const std::string index = ReadFileText(root + "sitemap.xml");
    EXPECT_EQ(Xmllint("siteindex-0.9.xsd", root + "sitemap.xml"), 0);
    EXPECT_EQ(Count(index, "<sitemap>"), 3u);
    EXPECT_NE(index.find("<loc>http://www.example.com/sitemap2.xml</loc>"), std::string::npos);
    // Stale numbered files beyond the new count are removed, because they hold a urlset.
    EXPECT_FALSE(FileExists(root + "sitemap4.xml"));
    EXPECT_FALSE(FileExists(root + "sitemap5.xml"));
    EXPECT_EQ(ReadFileText(root + "sitemap7.xml"), "my own notes");

    // Small again: one file, and the numbered files go.
    TSiteTree small;
    small.AddItem(nullptr, Rec("http://www.example.com/"), iconFolder);
    // Reusing files shows that the list is replaced, not appended to.
    ASSERT_TRUE(WriteGoogleSiteMap(p, small, files));
    EXPECT_EQ(files, std::vector<std::string>{root + "sitemap.xml"});
    for (const std::string& f : numbered)
        EXPECT_FALSE(FileExists(f)) << f;
    EXPECT_EQ(Xmllint("sitemap-0.9.xsd", root + "sitemap.xml"), 0);
}

TEST(XmlSitemap, AFileFullBySizeIsClosedBeforeItsCount) {
    // Long addresses pass 50 MB long before 50,000 of them.
    QTemporaryDir dir;
    TMapProfile p;
    p.SetWebsite("http://www.example.com/");
    p.SetOutputFileName(dir.filePath("sitemap.html").toStdString());
    TSiteTree t;
    TDataRec r = Rec("http://www.example.com/");
    auto* home = t.AddItem(nullptr, r, iconFolder);
    const std::string padding(1200, 'a');
    // Each address is over 1,200 bytes, so 45,000 entries with their markup pass 50 MB (52,428,800
    // bytes) and must split by size.
    for (int i = 0; i < 45000; ++i) {
        r.LinkURL = "http://www.example.com/" + padding + std::to_string(i) + ".html";
        t.AddItem(home, r, iconPage);
    }
    std::vector<std::string> files;
    ASSERT_TRUE(WriteGoogleSiteMap(p, t, files));
    ASSERT_EQ(files.size(), 3u); // two numbered files and the index
    std::size_t urls = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        std::string text = ReadFileText(files[i]);
        EXPECT_LE(text.size(), 50u * 1024 * 1024);
        EXPECT_TRUE(text.ends_with("</urlset>\r\n"));
        urls += Count(text, "<url>");
    }
    EXPECT_EQ(urls, 45001u);
    // The first file is filled to within 2,000 bytes of the limit, so it is closed only when the
    // next entry will not fit.
    EXPECT_GT(ReadFileText(files[0]).size(), 50u * 1024 * 1024 - 2000);
}

TEST(XmlSitemap, AnAddressLongerThanALocMayBeIsLeftOutAndCounted) {
    // Items edited by hand may hold any address. Its loc text, escaped as
    // written, decides: "'" is "&apos;", six characters.
    QTemporaryDir dir;
    TMapProfile p;
    p.SetWebsite("http://www.example.com/");
    p.SetOutputFileName(dir.filePath("sitemap.html").toStdString());
    const std::string base = "http://www.example.com/";
    // fits is exactly 2,048 characters and over is 2,049. quotes is only 363 raw, but 23 + 340 × 6
    // = 2,063 once escaped.
    const std::string fits = base + std::string(2048 - base.size(), 'a');
    const std::string over = base + std::string(2049 - base.size(), 'a');
    const std::string quotes = base + std::string(340, '\'');
    TSiteTree t;
    auto* home = t.AddItem(nullptr, Rec(base), iconFolder);
    for (const std::string& address : {fits, over, quotes, over})
        t.AddItem(home, Rec(address), iconPage);
    SitemapWriter writer(p);
    writer.Write(t);
    // over appears twice but counts once; together with quotes, two addresses are left out.
    EXPECT_EQ(writer.LeftOut(), 2u); // each address once
    const std::vector<std::string> files = writer.Commit();
    ASSERT_EQ(files.size(), 1u);
    const std::string xml = ReadFileText(files[0]);
    EXPECT_NE(xml.find("<loc>" + fits + "</loc>"), std::string::npos);
    // Only home and fits remain.
    EXPECT_EQ(Count(xml, "<url>"), 2u);
    EXPECT_EQ(Xmllint("sitemap-0.9.xsd", files[0]), 0);
}

TEST(XmlSitemap, TheIndexNamesTheFilesWhereTheSitemapIsServed) {
    struct Case {
        const char* What;
        TMapSpiderType Type;
        std::string Website, Index, Output, Own, Base;
    };
    // A local site maps where the output lies under the index folder onto the website. Output
    // outside the site falls back to the website root. A spidered site uses its start page's
    // folder, and an address the user set wins, cut to its folder.
    const Case cases[] = {
        {"local site, output in a subfolder", mstLocal, "http://www.example.com/",
         "/srv/site/index.html", "/srv/site/maps/sitemap.html", "", "http://www.example.com/maps/"},
        {"local site, output beside the index", mstLocal, "http://www.example.com",
         "/srv/site/index.html", "/srv/site/sitemap.html", "", "http://www.example.com/"},
        {"local site, output elsewhere", mstLocal, "http://www.example.com/",
         "/srv/site/index.html", "/home/me/sitemap.html", "", "http://www.example.com/"},
        {"spidered site", mstWebsite, "http://www.example.com/shop/start.html", "",
         "/home/me/sitemap.html", "", "http://www.example.com/shop/"},
        {"spidered host", mstWebsite, "https://example.com", "", "/home/me/sitemap.html", "",
         "https://example.com/"},
        {"the user's own address", mstWebsite, "http://www.example.com/", "",
         "/home/me/sitemap.html", "http://cdn.example.com/sm/sitemap.xml",
         "http://cdn.example.com/sm/"},
    };
    for (const Case& c : cases) {
        TMapProfile p;
        p.SetSpiderType(c.Type);
        p.SetWebsite(c.Website);
        p.SetIndexPage(c.Index);
        p.SetOutputFileName(c.Output);
        p.SetSitemapAddress(c.Own);
        EXPECT_EQ(SitemapBaseAddress(p), c.Base) << c.What;
    }
    // The number goes before the extension.
    EXPECT_EQ(NumberedSitemapFileName("/a/map.xml", 12), "/a/map12.xml");
}

TEST(XmlSitemap, EveryItemCarriesItsPriorityWhateverCameBefore) {
    // Neighbours that share a priority share its text; no value, the first
    // included, may leave an item without one.
    struct Case {
        std::vector<double> Priorities;
        std::vector<std::string> Written;
    };
    // -1 clamps to 0, 2 to 1, and NaN becomes 0.5. Rows with a repeated or clamped value check
    // that the next item still gets its own text.
    const Case cases[] = {
        {{-1}, {"0"}},
        {{-1, -1}, {"0", "0"}},
        {{0.5, -1, -1, 0.5}, {"0.5", "0", "0", "0.5"}},
        {{std::nan(""), std::nan(""), 1}, {"0.5", "0.5", "1"}},
        {{2, -1, 0.25}, {"1", "0", "0.25"}},
    };
    QTemporaryDir dir;
    const std::string file = dir.filePath("sitemap.xml").toStdString();
    for (const Case& c : cases) {
        TSiteTree t;
        TSiteTree::Node* home = nullptr;
        for (std::size_t i = 0; i < c.Priorities.size(); ++i) {
            TDataRec r =
                Rec("http://www.example.com/" + std::to_string(i), cfMonthly, c.Priorities[i]);
            // The first item becomes the root folder and the rest are pages under it.
            TSiteTree::Node* n = t.AddItem(home, r, home ? iconPage : iconFolder);
            if (!home)
                home = n;
        }
        const std::string xml = BuildGoogleSiteMap(t, SitemapFormat());
        std::vector<std::string> written;
        // Collects each priority's text; 10 is the length of "<priority>".
        for (std::size_t at = xml.find("<priority>"); at != std::string::npos;
             at = xml.find("<priority>", at + 1))
            written.push_back(xml.substr(at + 10, xml.find("</priority>", at) - at - 10));
        EXPECT_EQ(written, c.Written) << xml;
        WriteFileText(xml, file);
        EXPECT_EQ(Xmllint("sitemap-0.9.xsd", file), 0) << xml;
    }
}
