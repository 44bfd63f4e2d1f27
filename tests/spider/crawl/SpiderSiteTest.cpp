// The crawl over a fixture site on nginx, compared byte for byte: the tree
// with its texts, icons, order and folder nodes, the count, the status and
// log lines, and the XML sitemap and the page the output writes from it.
#include "CrawlTestSupport.h"
#include "FileRoutines.h"
#include "MapHtml.h"
#include "OutputRun.h"
#include "SharedFolderPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

const std::map<std::string, std::string> kSite = {
    {"index.html", R"html(<html><head><title>Home &amp; Garden</title></head><body>
<a href="about.html#team">About</a> <a href="docs">Docs</a> <a href="#top">Top</a>
<a href="mailto:me@example.com">Mail</a> <a href="HTTP://127.0.0.1/caps.html">Caps</a>
<a href="http://other.example/page.html">Other host</a> <a href="logo.png?v=2">Logo</a>
<a href="list.php?sort=name">Sorted</a> <a href="list.php?id=5">Script page</a>
<a href="missing.html">Broken</a>
<a rel="NOFOLLOW" href="nofollow.html">Not followed</a> <a href="nofollow.html">Followed</a>
<a rel="nofollow" href="hidden.html">Hidden</a>
<a href="notes.txt">Notes</a> <a href="a+b.html">Plus</a> <a href="space page.html">Space</a>
<a href="SKIP.html">Skip</a> <a href="ignored/">Ignored</a> <a href="notitle/">No title</a>
<!-- <a href="comment.html">Comment</a> -->
<script>document.write('<a href="script.html">Script</a>');</script>
<iframe src="frame.html"></iframe>
<a href="about.html">About again</a> <a href="Case.html">Upper</a> <a href="case.html">lower</a>
</body></html>)html"},
    {"about.html", "<title>About <us></title><a href=\"index.html\">Home</a>"},
    {"docs/index.html",
     "<title>Docs</title><a href=\"guide.html\">Guide</a> <a href=\"sub/\">Sub</a> "
     "<a href=\"../about.html\">About</a>"},
    {"docs/guide.html", "<base href=\"%P%docs/sub/\"><a href=\"deep.html\">Deep</a>"},
    {"docs/sub/index.html", "<title>Sub</title>"},
    {"docs/sub/deep.html", "<title>Deep</title><a href=\"/CASE.HTML\">Case</a>"},
    {"notitle/index.html", "<p>no title here</p>"},
    {"ignored/index.html", "<title>Ignored</title><a href=\"inner/page.html\">Inner</a>"},
    {"ignored/inner/page.html", "<title>Inner</title>"},
    {"list.php", "<title>List</title><a href=\"docs/sub/deep.html\">Deep</a>"},
    {"nofollow.html", "<title>Case of nofollow</title>"},
    {"hidden.html", "<title>Hidden</title>"},
    {"notes.txt", "just notes"},
    {"space page.html", "<title>Space</title>"},
    {"SKIP.html", "<title>Skip</title>"},
    {"frame.html", "<title>Frame</title>"},
    {"Case.html", "<title>Upper</title>"},
    {"case.html", "<title>lower</title>"},
    {"a+b.html", "<title>Plus</title>"},
};

// Run with one fetch at a time, and with pages fetched ahead: the results
// are the same.
class SpiderSite : public ::testing::TestWithParam<int> {
  protected:
    // Serve returns an error text that is empty on success, so the assertion prints nginx's
    // complaint if the fixture site fails to start. The extra location block makes nginx answer
    // list.php as text/html, so it is read as a page. Fixing the clock keeps any stamp the crawl
    // takes from it the same on every run, which the byte-for-byte dump below relies on.
    void SetUp() override {
        const std::string error =
            m_Site.Serve(kSite, "location /list.php { default_type text/html; }");
        ASSERT_TRUE(error.empty()) << error;
        Clock::SetFixed(TestNow());
        // The types admit notes.txt and list.php but not logo.png. Of the two list.php links, only
        // list.php?id=5 appears in the request lists below; list.php?sort=name is never requested.
        m_Profile.SetFileTypes(
            "*.htm;*.html;*.shtm;*.shtml;*.txt;*.php;*.php4;*.php5;*.pdf;*.swf;*.asp;*.cfm;");
        m_Profile.SetFollowQueryParts({"sort="});
        // These defaults are checked on every node after the crawl.
        m_Profile.SetDefFreq(cfWeekly);
        m_Profile.SetDefPri(0.7);
    }
    // Releases the fixed clock so later tests see real time again.
    void TearDown() override { Clock::SetFixed(std::nullopt); }

    UtcZone m_Zone;
    FixtureSite m_Site;
    TMapProfile m_Profile;
    TSiteTree m_Tree;
    RecordingReporter m_Reporter;
    // Starts at -1 so that reading 19 afterwards shows the spider wrote the count.
    int m_Found = -1;
};

} // namespace

TEST_P(SpiderSite, CrawlGivesTheTreeTheCountAndTheLog) {
    const std::string p = m_Site.Url("/");
    // The lists decide only about items. The folder's own page ("Ignored") is left out of the
    // tree, but the folder is still crawled and its inner page kept. The file entry is lower case
    // yet drops SKIP.html, which is still fetched and logged.
    const std::vector<std::string> ignoreFolders = {p + "ignored/"};
    const std::vector<std::string> ignoreFiles = {p + "skip.html"};
    TSpider spider(m_Profile, m_Tree, ignoreFolders, ignoreFiles, m_Reporter, m_Found);
    // The parameter is 0 or 4, from the instantiation at the end of the file.
    spider.SetFetchAhead(GetParam());
    spider.RunSpider(p);

    // Each folder, the home page included, is a node holding its index page. Pages without a title
    // show their address: guide.html, notes.txt and notitle/. "&amp;" in the home title comes out
    // as "&". Case.html and case.html stay two items. nofollow.html is present because a plain
    // link also points to it. hidden.html, linked only with rel=nofollow, is neither listed nor
    // requested. The commented and scripted links never appear, while the iframe's frame.html
    // does.
    EXPECT_EQ(
        DumpTree(m_Tree, p),
        "[0] Home & Garden | P/ | P/ | folder | 2021-03-04T05:19:07+00:00\n"
        "  [1] About <us> | P/about.html | P/ | 2021-03-04T05:09:07+00:00\n"
        "  [0] docs | P/docs/ | P/docs/ | folder | 2024-05-06T07:08:09+00:00\n"
        "    [1] Docs | P/docs/ | P/docs/ | folder | 2021-03-04T05:12:07+00:00\n"
        "    [1] P/docs/guide.html | P/docs/guide.html | P/docs/ | 2021-03-04T05:11:07+00:00\n"
        "    [0] sub | P/docs/sub/ | P/docs/sub/ | folder | 2024-05-06T07:08:09+00:00\n"
        "      [1] Sub | P/docs/sub/ | P/docs/sub/ | folder | 2021-03-04T05:14:07+00:00\n"
        "      [1] Deep | P/docs/sub/deep.html | P/docs/sub/ | 2021-03-04T05:13:07+00:00\n"
        "  [1] Case of nofollow | P/nofollow.html | P/ | 2021-03-04T05:21:07+00:00\n"
        "  [1] P/notes.txt | P/notes.txt | P/ | 2021-03-04T05:22:07+00:00\n"
        "  [1] Space | P/space%20page.html | P/ | 2021-03-04T05:24:07+00:00\n"
        "  [0] notitle | P/notitle/ | P/notitle/ | folder | 2024-05-06T07:08:09+00:00\n"
        "    [0] P/notitle/ | P/notitle/ | P/notitle/ | folder | 2021-03-04T05:23:07+00:00\n"
        "  [1] Frame | P/frame.html | P/ | 2021-03-04T05:15:07+00:00\n"
        "  [1] Upper | P/Case.html | P/ | 2021-03-04T05:06:07+00:00\n"
        "  [1] lower | P/case.html | P/ | 2021-03-04T05:10:07+00:00\n"
        "  [0] ignored | P/ignored/ | P/ignored/ | folder | 2024-05-06T07:08:09+00:00\n"
        "    [0] inner | P/ignored/inner/ | P/ignored/inner/ | folder | "
        "2024-05-06T07:08:09+00:00\n"
        "      [1] Inner | P/ignored/inner/page.html | P/ignored/inner/ | "
        "2021-03-04T05:18:07+00:00\n");
    EXPECT_EQ(m_Found, 19);
    // Looking is expected to hold the start address after the run.
    EXPECT_EQ(m_Reporter.Looking, p);
    EXPECT_EQ(m_Reporter.Counts.size(), 19u);
    // The other host and the address with "+" were taken but not counted.
    EXPECT_EQ(Replaced(m_Reporter.Found.back(), p, "P/"), "P/ignored/inner/page.html");
    // The port-bearing prefix is replaced with "P/" so the expected log does not depend on the
    // port nginx got.
    std::string log;
    for (const auto& line : m_Reporter.Log)
        log += Replaced(line, p, "P/") + "\n";
    // Accepted pages (ignored ones too: the lists decide only about items)
    // and the broken page with its status.
    EXPECT_EQ(log, "P/about.html\n"
                   "P/docs/\n"
                   "Cannot fetch P/missing.html: HTTP 404 Not Found\n"
                   "P/nofollow.html\n"
                   "P/notes.txt\n"
                   "P/space%20page.html\n"
                   "P/SKIP.html\n"
                   "P/ignored/\n"
                   "P/notitle/\n"
                   "P/frame.html\n"
                   "P/Case.html\n"
                   "P/case.html\n"
                   // Its bytes are the home page's: listed once, as P/.
                   "Listed as P/: P/index.html\n"
                   "P/docs/guide.html\n"
                   "P/docs/sub/\n"
                   "P/docs/sub/deep.html\n"
                   "P/ignored/inner/page.html\n");
    // RunSpider has returned by here, so the crawl must report no start-page error and no longer
    // be running.
    EXPECT_TRUE(spider.StartPageError().empty());
    EXPECT_FALSE(spider.SpiderRunning());
    // Each node's link must equal its path, carry the profile's weekly frequency and 0.7 priority,
    // and have no delete mark.
    m_Tree.ForEach([](TSiteTree::Node& n) {
        EXPECT_EQ(n.Data.LinkURL, n.Data.Path());
        EXPECT_EQ(n.Data.ChangeFreq, cfWeekly);
        EXPECT_EQ(n.Data.Priority, 0.7);
        EXPECT_FALSE(n.Data.DeleteMark);
    });
    EXPECT_TRUE(FolderPathsAreShared(m_Tree));
    // Each page requested once, in the order of the queue; the folder
    // address without its slash was sent on to the one with it.
    std::vector<std::string> logged;
    // nginx logs a request once its answer has gone: the last may lag.
    (void)QTest::qWaitFor([&] { return (logged = m_Site.Server().Requests()).size() >= 21; }, 3000);
    // Pages fetched ahead are requested concurrently, in any order.
    if (GetParam() > 0)
        std::sort(logged.begin(), logged.end());
    std::string requests;
    for (const auto& r : logged)
        requests += r + " ";
    // One at a time, robots.txt comes first, then the home page, then its links in document order,
    // then /index.html, then the deeper pages. /docs is requested before /docs/.
    if (GetParam() > 0)
        EXPECT_EQ(requests, "/ /Case.html /SKIP.html /about.html /case.html /docs /docs/ "
                            "/docs/guide.html /docs/sub/ /docs/sub/deep.html /frame.html "
                            "/ignored/ /ignored/inner/page.html /index.html /list.php?id=5 "
                            "/missing.html /nofollow.html /notes.txt /notitle/ /robots.txt "
                            "/space%20page.html ");
    else
        EXPECT_EQ(
            requests,
            "/robots.txt / /about.html /docs /docs/ /list.php?id=5 /missing.html /nofollow.html "
            "/notes.txt /space%20page.html /SKIP.html /ignored/ /notitle/ /frame.html "
            "/Case.html /case.html /index.html /docs/guide.html /docs/sub/ "
            "/docs/sub/deep.html /ignored/inner/page.html ");

    QTemporaryDir out;
    // Only after the crawl are the output settings made. The map is written from the tree as it
    // stands.
    m_Profile.SetAddImages(false);
    m_Profile.SetMakeGoogleSM(true);
    m_Profile.SetWebsite(p);
    m_Profile.SetOutputFileName(out.path().toStdString() + "/sitemap.html");
    // The golden sitemap is in Google's 0.84 protocol, every stamp written.
    m_Profile.SetSitemapProtocol(spGoogle084);
    std::vector<std::string> sitemapFiles;
    // SaveMapToFile fills sitemapFiles with the XML files it wrote; this small site must give
    // exactly one.
    SaveMapToFile(m_Profile, m_Tree, sitemapFiles);
    ASSERT_EQ(sitemapFiles.size(), 1u);
    const std::string sitemapFile = sitemapFiles[0];
    const std::string golden = TESSALY_TEST_DATA "/spider/";
    // Goldens hold this placeholder host, so both outputs are compared after the live prefix is
    // swapped for it.
    const std::string real = "http://127.0.0.1:PORT/";
    EXPECT_EQ(Replaced(ReadFileText(sitemapFile), p, real), ReadFileText(golden + "sitemap.xml"));
    // xmllint exits with 0 only when the sitemap is valid against the 0.84 schema named in the
    // profile.
    EXPECT_EQ(
        QProcess::execute("xmllint", {"--noout", "--schema", TESSALY_TEST_DATA "/sitemap-0.84.xsd",
                                      QString::fromStdString(sitemapFile)}),
        0);
    // The HTML page named by SetOutputFileName is also compared whole against its golden.
    EXPECT_EQ(Replaced(ReadFileText(out.path().toStdString() + "/sitemap.html"), p, real),
              ReadFileText(golden + "sitemap.html"));
}

INSTANTIATE_TEST_SUITE_P(FetchAhead, SpiderSite, ::testing::Values(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The names make test output read "OneAtATime" for 0 and "Ahead4" for
                             // 4.
                             return info.param ? "Ahead" + std::to_string(info.param)
                                               : std::string("OneAtATime");
                         });
