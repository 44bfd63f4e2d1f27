// The submission's pieces that need no server: reading sitemaps, robots.txt
// lines, the IndexNow key and requests, what is due and what was submitted,
// and where the maps and the key file are.
#include "FileRoutines.h"
#include "IndexNow.h"
#include "SitemapCheck.h"
#include "SitemapEntries.h"
#include "SubmitAddresses.h"
#include "SubmittedState.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;

// Each case gives the raw bytes, the expected kind, the expected locs in order, and a substring
// the error must contain.
TEST(SubmitLogic, SitemapsAreReadForTheirPagesOrFiles) {
    struct Case {
        const char* Bytes;
        ParsedSitemap::Kind Type;
        std::vector<std::string> Locs;
        const char* Error;
    };
    // In the first case the loc is padded with spaces and is expected back trimmed. The third case
    // lacks its closing urlset tag, the fourth is an HTML page and the fifth is empty; all three
    // must be Invalid with no entries.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
         "<url><loc> http://a.test/ </loc><lastmod>2024-01-02</lastmod></url>"
         "<url><loc>http://a.test/b.html</loc></url></urlset>",
         ParsedSitemap::Urlset,
         {"http://a.test/", "http://a.test/b.html"},
         ""},
        {"<sitemapindex><sitemap><loc>http://a.test/sitemap1.xml</loc></sitemap></sitemapindex>",
         ParsedSitemap::Index,
         {"http://a.test/sitemap1.xml"},
         ""},
        {"<urlset><url><loc>http://a.test/</loc></url>", ParsedSitemap::Invalid, {}, "well-formed"},
        {"<html><body>Not found</body></html>", ParsedSitemap::Invalid, {}, "<html>"},
        {"", ParsedSitemap::Invalid, {}, "well-formed"},
    };
    for (const Case& c : cases) {
        const ParsedSitemap parsed = ParseSitemap(c.Bytes);
        EXPECT_EQ(parsed.Type, c.Type) << c.Bytes;
        std::vector<std::string> locs;
        for (const SitemapEntry& e : parsed.Entries)
            locs.push_back(e.Loc);
        EXPECT_EQ(locs, c.Locs) << c.Bytes;
        // For the valid cases the substring is empty, and find("") returns 0 rather than npos, so
        // this line accepts any message there, including none.
        EXPECT_NE(parsed.Error.find(c.Error), std::string::npos) << parsed.Error;
    }
    // The lastmod is kept exactly as written; the second entry, which has no lastmod, is not
    // checked.
    EXPECT_EQ(ParseSitemap(cases[0].Bytes).Entries[0].LastMod, "2024-01-02");
}

// The index names its files by URLs under /maps/, but the files sit directly beside sitemap.xml.
// The assertions therefore expect each file to be found by its file name in the index's own
// folder.
TEST(SubmitLogic, AnIndexOnDiskGivesThePagesOfItsFiles) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    WriteFileText("<sitemapindex><sitemap><loc>http://a.test/maps/sitemap1.xml</loc></sitemap>"
                  "<sitemap><loc>http://a.test/maps/sitemap2.xml</loc></sitemap></sitemapindex>",
                  folder + "sitemap.xml");
    WriteFileText("<urlset><url><loc>http://a.test/1</loc><lastmod>x</lastmod></url></urlset>",
                  folder + "sitemap1.xml");
    WriteFileText("<urlset><url><loc>http://a.test/2</loc></url></urlset>",
                  folder + "sitemap2.xml");
    std::vector<SitemapEntry> pages;
    std::string error;
    ASSERT_TRUE(ReadSitemapPages(folder + "sitemap.xml", pages, error)) << error;
    // Pages follow the index's order, then the order inside each file; "x" shows that lastmod is
    // passed through unvalidated.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Loc, "http://a.test/1");
    EXPECT_EQ(pages[0].LastMod, "x");
    EXPECT_EQ(pages[1].Loc, "http://a.test/2");
    // A file of the index that is missing fails the whole, naming it.
    QFile::remove(QString::fromStdString(folder + "sitemap2.xml"));
    // The same pages vector and error string are reused, so only the return value and the error
    // text are checked.
    EXPECT_FALSE(ReadSitemapPages(folder + "sitemap.xml", pages, error));
    EXPECT_NE(error.find("sitemap2.xml"), std::string::npos) << error;
}

// The directive name matches regardless of case, with or without a space before the colon. A
// trailing comment and CRLF are tolerated. A commented-out line, another path or a .gz suffix does
// not name the address, and empty text names nothing.
TEST(SubmitLogic, RobotsSitemapLines) {
    const std::string address = "https://a.test/maps/sitemap.xml";
    const struct {
        const char* Robots;
        bool Names;
    } cases[] = {
        {"User-agent: *\nDisallow:\nSitemap: https://a.test/maps/sitemap.xml\n", true},
        {"sitemap:https://a.test/maps/sitemap.xml # ours\r\n", true},
        {"SITEMAP :  https://a.test/maps/sitemap.xml", true},
        {"# Sitemap: https://a.test/maps/sitemap.xml\n", false},
        {"Sitemap: https://a.test/sitemap.xml\n", false},
        {"Sitemap: https://a.test/maps/sitemap.xml.gz\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RobotsNamesSitemap(c.Robots, address), c.Names) << c.Robots;
}

// Keys are 32 lowercase hexadecimal characters, and two calls give different keys. The rejected
// inputs include empty text, a short word, spaces, a path with slashes, and a name with a dot.
TEST(SubmitLogic, KeysAreFreshHexadecimal) {
    const std::string a = NewIndexNowKey(), b = NewIndexNowKey();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
    EXPECT_TRUE(IsIndexNowKey(a));
    for (const char* bad : {"", "short", "has space 123", "../../etc/passwd", "key.txt0000"})
        EXPECT_FALSE(IsIndexNowKey(bad)) << bad;
}

// With 10001 addresses, the first body holds 10000 and the second holds only p10000. An empty list
// yields no body at all, not one with an empty urlList.
TEST(SubmitLogic, RequestsHoldTenThousandAddressesAtMost) {
    std::vector<std::string> addresses;
    for (int i = 0; i < 10001; ++i)
        addresses.push_back("https://a.test/p" + std::to_string(i));
    const auto bodies = IndexNowBodies("a.test", "k", "https://a.test/k.txt", addresses);
    ASSERT_EQ(bodies.size(), 2u);
    const QJsonObject first = QJsonDocument::fromJson(bodies[0]).object();
    const QJsonObject second = QJsonDocument::fromJson(bodies[1]).object();
    EXPECT_EQ(first["host"].toString(), "a.test");
    EXPECT_EQ(first["key"].toString(), "k");
    EXPECT_EQ(first["keyLocation"].toString(), "https://a.test/k.txt");
    EXPECT_EQ(first["urlList"].toArray().size(), 10000);
    ASSERT_EQ(second["urlList"].toArray().size(), 1);
    EXPECT_EQ(second["urlList"].toArray()[0].toString(), "https://a.test/p10000");
    EXPECT_TRUE(IndexNowBodies("a.test", "k", "https://a.test/k.txt", {}).empty());
}

// A page is due when it is absent from before or its lastmod differs. "same" and "nodate" match
// exactly and are skipped, "changed" differs by date, and "new" is absent. "gone" appears only in
// before and is not due. The order follows the sitemap.
TEST(SubmitLogic, OnlyNewAndChangedPagesAreDue) {
    const std::vector<SitemapEntry> pages = {
        {"https://a.test/same", "2024-01-01"},
        {"https://a.test/changed", "2024-02-02"},
        {"https://a.test/new", "2024-01-01"},
        {"https://a.test/nodate", ""},
    };
    const SubmittedPages before = {{"https://a.test/same", "2024-01-01"},
                                   {"https://a.test/changed", "2024-01-01"},
                                   {"https://a.test/nodate", ""},
                                   {"https://a.test/gone", "2023-01-01"}};
    std::vector<std::string> due;
    for (const SitemapEntry& e : PagesToSubmit(pages, before))
        due.push_back(e.Loc);
    EXPECT_EQ(due, (std::vector<std::string>{"https://a.test/changed", "https://a.test/new"}));
}

// Pointing XDG_STATE_HOME at a temporary folder puts the state files under Tessaly/indexnow there.
// Two profiles with the same file name in different folders get different files, both starting
// with "shop-".
TEST(SubmitLogic, SubmittedStateIsKeptPerProfile) {
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const std::string one = SubmittedFile("/home/u/sites/shop.qvt");
    const std::string two = SubmittedFile("/home/u/other/shop.qvt");
    EXPECT_NE(one, two);
    EXPECT_EQ(one.rfind(state.path().toStdString() + "/Tessaly/indexnow/shop-", 0), 0u) << one;
    // A state file that was never written reads as empty.
    EXPECT_TRUE(ReadSubmitted(one).empty());
    const SubmittedPages pages = {{"https://a.test/", "2024-01-01T00:00:00+00:00"},
                                  {"https://a.test/b c", ""}};
    WriteSubmitted(one, pages);
    EXPECT_EQ(ReadSubmitted(one), pages);
    // Only one file exists afterwards: computing the name of the second profile's file created
    // nothing.
    EXPECT_EQ(QDir(state.path() + "/Tessaly/indexnow").entryList(QDir::Files).size(), 1);
    // The variable is removed so later tests in the process do not use a folder that is deleted at
    // the end of this scope.
    qunsetenv("XDG_STATE_HOME");
}

// Each case sets the website, an explicit sitemap address, the output file and the root folder,
// and expects the public sitemap URL, whether the maps sit at the site root, and the key file
// folder.
TEST(SubmitLogic, WhereTheMapsAndTheKeyFileAre) {
    QTemporaryDir dir;
    const std::string site = dir.path().toStdString() + "/site/";
    struct Case {
        const char* Website;
        const char* SitemapAddress;
        std::string Output;
        const char* RootFolder;
        const char* Sitemap;
        bool AtRoot;
        std::optional<std::string> KeyFolder;
    };
    const Case cases[] = {
        {"https://a.test/", "", site + "sitemap.html", "", "https://a.test/sitemap.xml", true,
         "/www"},
        {"https://A.test", "", site + "maps/sitemap.html", "", "https://A.test/maps/sitemap.xml",
         false, std::nullopt},
        {"https://a.test:8443/", "", site + "maps/sitemap.html", "/www",
         "https://a.test:8443/maps/sitemap.xml", false, "/www"},
        // Maps served from another host's root: the upload folder does not
        // serve the website's root.
        {"https://a.test/", "https://cdn.test/sitemap.xml", site + "sitemap.html", "",
         "https://cdn.test/sitemap.xml", false, std::nullopt},
    };
    for (const Case& c : cases) {
        TMapProfile p;
        p.SetSpiderType(mstLocal);
        p.SetIndexPage(site + "index.html");
        p.SetWebsite(c.Website);
        p.SetSitemapAddress(c.SitemapAddress);
        p.SetOutputFileName(c.Output);
        p.SetServerDir("/www");
        p.SetSiteRootFolder(c.RootFolder);
        EXPECT_EQ(PublicSitemapAddress(p), c.Sitemap) << c.Output;
        EXPECT_EQ(MapsAtSiteRoot(p), c.AtRoot) << c.Output;
        EXPECT_EQ(KeyFileFolder(p), c.KeyFolder) << c.Output;
    }
    // The key location is the key plus ".txt" at the root of the sitemap's scheme, host and port,
    // while SiteHost drops the port; robots.txt is likewise taken from the root.
    EXPECT_EQ(KeyLocation("https://a.test:8443/maps/sitemap.xml", "abc"),
              "https://a.test:8443/abc.txt");
    EXPECT_EQ(SiteHost("https://a.test:8443/maps/sitemap.xml"), "a.test");
    EXPECT_EQ(RobotsAddress("http://a.test/maps/sitemap.xml"), "http://a.test/robots.txt");
    // A profile that writes no sitemap file has no address to check.
    TMapProfile clipboard;
    clipboard.SetOutputType(moutClipboard);
    clipboard.SetWebsite("https://a.test/");
    clipboard.SetOutputFileName(site + "sitemap.html");
    EXPECT_EQ(PublicSitemapAddress(clipboard), "");
}
