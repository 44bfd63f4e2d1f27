// A folder's address and its index page, both linked and fetched with the
// same bytes, are one page: listed once, under the folder's address, with
// no request made to find that out. Different bytes, or only the index
// page linked, and both stay as they are.
#include "CrawlTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// One crawl per case: the site's files and any extra nginx config it is served with, the tree
// DumpTree should give with the site's address written "P/", and the request targets the server
// should log, in order, each followed by a space.
struct Case {
    const char* Name;
    std::map<std::string, std::string> Files;
    std::string ServerConfig;
    std::string Tree; // as DumpTree shows it
    std::string Requests;
    // A default member initializer, so that only the case that starts elsewhere has to name its
    // start.
    std::string Start = "/"; // where the crawl starts
};

// The clock is fixed at TestNow for every case and released in TearDown, so the stamps of the
// folder nodes made during the crawl match kNow.
class SpiderIndexPage : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { Clock::SetFixed(TestNow()); }
    void TearDown() override { Clock::SetFixed(std::nullopt); }
    UtcZone m_Zone;
};

TEST_P(SpiderIndexPage, TreeAndRequests) {
    const Case& c = GetParam();
    FixtureSite site;
    // Serve returns an error text, which is empty on success; an empty ServerConfig adds no
    // location to the site.
    ASSERT_EQ(site.Serve(c.Files, c.ServerConfig), "");
    TMapProfile profile;
    profile.SetFileTypes("*.htm;*.html;");
    TSiteTree tree;
    RecordingReporter reporter;
    int found = -1;
    TSpider spider(profile, tree, {}, {}, reporter, found);
    // With fetch-ahead at 0, the expected lists give the exact order in which the targets reach
    // the server.
    spider.SetFetchAhead(0);
    const std::string p = site.Url("/");
    spider.RunSpider(site.Url(c.Start));
    EXPECT_EQ(DumpTree(tree, p), c.Tree);
    // Each expected target ends with one space, so the spaces count the requests: "/robots.txt /
    // /index.html " gives 3.
    const size_t count = std::count(c.Requests.begin(), c.Requests.end(), ' ');
    // The wait gives up after 3000 ms, and its result is dropped: a shortfall shows in the
    // comparison below instead.
    std::vector<std::string> logged;
    (void)QTest::qWaitFor([&] { return (logged = site.Server().Requests()).size() >= count; },
                          3000);
    // Joined in the same form as Case::Requests, trailing space included, so the two strings
    // compare directly.
    std::string requests;
    for (const auto& r : logged)
        requests += r + " ";
    EXPECT_EQ(requests, c.Requests);
}

// The tail of a folder node stamped with the present time, as in "folder | " followed by
// kNowStamp.
const std::string kNow = std::string("| ") + kNowStamp + "\n";

// In the last case the node for P/ keeps P/index.html as its second address. The case names become
// test names, so each must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpiderIndexPage,
    ::testing::Values(
        Case{"SameBytesFolderFirst",
             {{"index.html", "<title>Home</title><a href=\"index.html\">Home</a>"}},
             {},
             "[0] Home | P/ | P/ | folder | 2021-03-04T05:06:07+00:00\n",
             "/robots.txt / /index.html "},
        Case{"DifferentBytes",
             {{"index.html", "<title>Home</title><a href=\"index.html\">Home</a>"}},
             "location = / { default_type text/html;"
             " return 200 '<title>Root</title><a href=\"index.html\">Home</a>'; }",
             "[0] Root | P/ | P/ | folder " + kNow +
                 "  [1] Home | P/index.html | P/ | 2021-03-04T05:06:07+00:00\n",
             "/robots.txt / /index.html "},
        Case{"OnlyTheIndexPageLinked",
             {{"index.html", "<title>Home</title><a href=\"docs/index.html\">Docs</a>"},
              {"docs/index.html", "<title>Docs</title>"}},
             {},
             "[0] Home | P/ | P/ | folder | 2021-03-04T05:07:07+00:00\n"
             "  [0] docs | P/docs/ | P/docs/ | folder " +
                 kNow + "    [1] Docs | P/docs/index.html | P/docs/ | 2021-03-04T05:06:07+00:00\n",
             "/robots.txt / /docs/index.html "},
        Case{"SameBytesIndexPageFirst",
             {{"index.html", "<title>Home</title><a href=\"docs/index.html\">Docs</a>"
                             "<a href=\"a.html\">A</a>"},
              {"a.html", "<title>A</title><a href=\"docs/\">Docs folder</a>"},
              {"docs/index.html", "<title>Docs</title>"}},
             {},
             "[0] Home | P/ | P/ | folder | 2021-03-04T05:08:07+00:00\n"
             "  [0] docs | P/docs/ | P/docs/ | folder " +
                 kNow +
                 "    [1] Docs | P/docs/ | P/docs/ | folder | 2021-03-04T05:07:07+00:00\n"
                 "  [1] A | P/a.html | P/ | 2021-03-04T05:06:07+00:00\n",
             "/robots.txt / /docs/index.html /a.html /docs/ "},
        // Started at the index page, which links its folder: still one page.
        Case{"StartedAtTheIndexPage",
             {{"index.html", "<title>Home</title><a href=\"/\">Home</a><a href=\"a.html\">A</a>"},
              {"a.html", "<title>A</title>"}},
             {},
             "[0] Home | P/ | P/index.html | folder | 2021-03-04T05:07:07+00:00\n"
             "  [1] A | P/a.html | P/ | 2021-03-04T05:06:07+00:00\n",
             "/robots.txt /index.html / /a.html ",
             "/index.html"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

} // namespace
