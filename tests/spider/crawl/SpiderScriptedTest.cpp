// The crawl against a scripted server: Cancel at its three moments, and
// pages whose fetch fails in each way a server can make it fail. Every crawl
// ends, soon, with the outcome the rules give.
#include "CrawlTestSupport.h"
#include "HttpRequestOptions.h"
#include "ScriptedHttpServer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>

using namespace tessaly;
using namespace tessaly::test;
using R = ScriptedHttpServer;

namespace {

// Wraps an HTML body in a 200 OK reply with a text/html type. The "photo" case below uses it for
// binary bytes, and that page is listed by its address because it has no title.
QByteArray Page(const QByteArray& body) {
    return HttpReply("200 OK", "Content-Type: text/html\r\n", body);
}

// A scripted reply with Silent set. With the fixture's 500 ms receive timeout it ends as "no
// answer from the host". With 30000 ms, only Cancel ends it within the tests' bounds.
R::Reply Silent() {
    R::Reply r;
    r.Silent = true;
    return r;
}

// Each test gets one scripted server, an empty tree and a spider built over them. The tests check
// what was requested (Asked), what was kept (Dump) and what was reported (Log).
class SpiderScripted : public ::testing::Test {
  protected:
    // A fixed clock makes every tree line carry the same stamp, N. The file types limit what is
    // listed to .htm and .html pages. The short timeouts keep silent pages from holding the crawl
    // for long.
    void SetUp() override {
        Clock::SetFixed(TestNow());
        m_Profile.SetFileTypes("*.htm;*.html;");
        m_Spider.Fetcher().ConnectTimeout = 2000;
        m_Spider.Fetcher().ReceiveTimeout = 500;
    }
    // Unfixes the clock so later tests do not inherit the fixed time.
    void TearDown() override { Clock::SetFixed(std::nullopt); }
    // Runs the crawl from "/" and returns the milliseconds it took.
    qint64 Crawl(const std::string& start = "/") {
        // RunSpider returns only once the crawl has ended, so the elapsed time covers the whole
        // crawl, Cancel included.
        QElapsedTimer t;
        t.start();
        m_Spider.RunSpider(m_Server.Url(start));
        return t.elapsed();
    }
    // Addresses are written relative to the server's root, so the expected texts do not depend on
    // the port.
    std::string Dump() { return DumpTree(m_Tree, m_Server.Url("/")); }
    // The request targets a server received, in order.
    static std::vector<std::string> Asked(const ScriptedHttpServer& site) {
        // A request's first line splits as method, target, version. value(1) yields an empty text
        // when the line has no space.
        std::vector<std::string> asked;
        for (const QByteArray& head : site.Requests)
            asked.push_back(head.split(' ').value(1).toStdString());
        return asked;
    }
    // The crawl's log, a line each, the server's address written "P/".
    std::string Log() const {
        // Each reporter line has the server's address replaced by "P/". This keeps expectations
        // independent of the port.
        std::string log;
        for (const auto& line : m_Reporter.Log)
            log += Replaced(line, m_Server.Url("/"), "P/") + "\n";
        return log;
    }

    UtcZone m_Zone;
    ScriptedHttpServer m_Server;
    TMapProfile m_Profile;
    TSiteTree m_Tree;
    RecordingReporter m_Reporter;
    // Starts at -1, so a test can tell that the crawl stored a count.
    int m_Found = -1;
    // Declared last because members are built in declaration order. The spider holds the profile,
    // tree, reporter and count declared above, which must exist before it.
    TSpider m_Spider{m_Profile, m_Tree, {}, {}, m_Reporter, m_Found};
};

// The stamp the fixed clock gives, written into every item line of a dump.
const std::string N = kNowStamp;

} // namespace

TEST_F(SpiderScripted, CancelDuringTheFirstFetchLeavesTheTreeEmpty) {
    // The start page never answers, and the receive timeout is raised to 30 s. The timer's Cancel
    // after 100 ms is then the only thing that can end the crawl within 3 s. This works because
    // the crawl keeps the event loop running.
    m_Server.Script("/", {Silent()});
    m_Spider.Fetcher().ReceiveTimeout = 30000;
    QTimer::singleShot(100, [this] { m_Spider.Cancel(); });
    EXPECT_LT(Crawl(), 3000);
    EXPECT_EQ(Dump(), "");
    // The start page is counted as found even though it never arrived, so the count is 1 while the
    // tree stays empty.
    EXPECT_EQ(m_Found, 1);
    EXPECT_TRUE(m_Spider.SpiderCancel());
    EXPECT_FALSE(m_Spider.SpiderRunning());
}

TEST_F(SpiderScripted, CancelDuringALaterFetchKeepsWhatWasFound) {
    m_Server.Script("/", {R::Plain(Page("<title>Home</title><a href=\"p1.html\">1</a>"
                                        "<a href=\"slow.html\">2</a><a href=\"p3.html\">3</a>"))});
    m_Server.Script("/p1.html", {R::Plain(Page("<title>One</title>"))});
    m_Server.Script("/slow.html", {Silent()});
    m_Server.Script("/p3.html", {R::Plain(Page("<title>Three</title>"))});
    m_Spider.Fetcher().ReceiveTimeout = 30000;
    // When slow.html becomes the last address found, Cancel is scheduled 100 ms later, while its
    // silent fetch is pending. Home and p1 stay, and p3 is never fetched. The count of 3 covers
    // home, p1 and slow.
    m_Reporter.OnEvents = [this] {
        if (!m_Reporter.Found.empty() && m_Reporter.Found.back() == m_Server.Url("/slow.html"))
            QTimer::singleShot(100, [this] { m_Spider.Cancel(); });
    };
    EXPECT_LT(Crawl(), 3000);
    EXPECT_EQ(Dump(),
              "[0] Home | P/ | P/ | folder | " + N + "\n  [1] One | P/p1.html | P/ | " + N + "\n");
    EXPECT_EQ(m_Found, 3);
}

TEST_F(SpiderScripted, CancelBetweenFetchesEndsTheLoopAtItsNextTest) {
    m_Server.Script("/", {R::Plain(Page("<title>Home</title><a href=\"a/x.html\">x</a>"
                                        "<a href=\"b.html\">b</a>"))});
    m_Server.Script("/a/x.html", {R::Plain(Page("<title>X</title>"))});
    m_Server.Script("/b.html", {R::Plain(Page("<title>B</title>"))});
    // Pressed while the folder node for a/ is being made.
    m_Reporter.OnEvents = [this] {
        // Two tree nodes means Home and the folder for a/. The SpiderCancel test keeps Cancel from
        // being pressed again on later events. X still lands under a/, but b.html is never taken,
        // so 2 pages are found.
        if (m_Tree.Count() == 2 && !m_Spider.SpiderCancel())
            m_Spider.Cancel();
    };
    Crawl();
    EXPECT_EQ(Dump(), "[0] Home | P/ | P/ | folder | " + N + "\n  [0] a | P/a/ | P/a/ | folder | " +
                          N + "\n    [1] X | P/a/x.html | P/a/ | " + N + "\n");
    EXPECT_EQ(m_Found, 2);
}

TEST_F(SpiderScripted, FailingPagesEndAndGiveTheirOutcome) {
    // Endless keeps sending body bytes after the head. Only the crawl's size limit ends this page,
    // and the page is still listed with its title.
    R::Reply endless;
    endless.Bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<title>Endless</title>";
    endless.Endless = true;
    // A binary body, given its length because it holds zero bytes, then padded with 3000 more
    // bytes.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    m_Server.Script("/", {R::Plain(Page(R"(<title>Home</title>
        <a href="loop">loop</a> <a href="auth">auth</a> <a href="dropped">dropped</a>
        <a href="silent">silent</a> <a href="endless">endless</a> <a href="photo">photo</a>
        <a href="ok.html">ok</a>)"))});
    m_Server.Script("/loop", {R::Plain(HttpReply("302 Found", "Location: /loop\r\n", ""))});
    m_Server.Script("/auth",
                    {R::Plain(HttpReply("401 Unauthorized",
                                        "WWW-Authenticate: Basic realm=\"x\"\r\nContent-Type: "
                                        "text/html\r\n",
                                        "<title>Denied</title><a href=\"secret.html\">s</a>"))});
    m_Server.Script(
        "/dropped",
        {R::Plain(HttpReply("200 OK", "Content-Type: text/html\r\nContent-Length: 500\r\n",
                            "<title>Cut</title>", false),
                  true)});
    m_Server.Script("/silent", {Silent()});
    m_Server.Script("/endless", {endless});
    m_Server.Script("/photo", {R::Plain(Page(png + QByteArray(3000, '\xff')))});
    m_Server.Script("/ok.html", {R::Plain(Page("<title>Fine</title>"))});
    // Peak memory is sampled before and after the crawl. It shows that the endless body is not
    // held whole.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    EXPECT_LT(Crawl(), 15000);
    // A body cut short of its announced length, no answer, an error status
    // and an endless redirect list no page; a body cut at the size limit does.
    EXPECT_EQ(Dump(), "[0] Home | P/ | P/ | folder | " + N +
                          "\n"
                          "  [1] Endless | P/endless | P/ | " +
                          N +
                          "\n"
                          "  [1] P/photo | P/photo | P/ | " +
                          N +
                          "\n"
                          "  [1] Fine | P/ok.html | P/ | " +
                          N + "\n");
    // The home page plus its seven links, failed ones included.
    EXPECT_EQ(m_Found, 8);
    EXPECT_EQ(Log(), "Cannot fetch P/loop: HTTP 302 Found\n"
                     "Cannot fetch P/auth: HTTP 401 Unauthorized\n"
                     "Cannot fetch P/dropped: the connection was lost\n"
                     "Cannot fetch P/silent: no answer from the host\n"
                     "P/endless\n"
                     "P/photo\n"
                     "P/ok.html\n");
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is counted in kilobytes, so the bound is 100 MiB of growth in peak resident size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
}

TEST_F(SpiderScripted, ACookieOfTheStartPageGoesWithEveryPageFetchedAhead) {
    std::string links;
    for (int i = 0; i < 12; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".html";
        links += "<a href=\"" + path + "\">p</a>";
        m_Server.Script(path, {R::Plain(Page("<title>P</title>"))});
    }
    m_Server.Script(
        "/", {R::Plain(HttpReply("200 OK",
                                 "Content-Type: text/html\r\n"
                                 "Set-Cookie: session=abc; Path=/\r\n",
                                 QByteArray::fromStdString("<title>Home</title>" + links)))});
    Crawl();
    // robots.txt, the start page and the pages ahead.
    ASSERT_EQ(m_Server.Requests.size(), 14u);
    // Requests 0 and 1 are robots.txt and the start page, sent before the cookie was set. Every
    // request from index 2 on must carry it.
    for (size_t i = 2; i < m_Server.Requests.size(); ++i)
        EXPECT_TRUE(m_Server.Requests[i].contains("\r\nCookie: session=abc\r\n"))
            << m_Server.Requests[i].toStdString();
}

TEST_F(SpiderScripted, EveryRequestNamesTheCrawlerAsTheProfileSays) {
    m_Server.Script("/", {R::Plain(Page("<title>Home</title><a href=\"p.html\">p</a>"))});
    m_Server.Script("/p.html", {R::Plain(Page("<title>P</title>"))});
    struct Case {
        std::string ProfileAgent, Sent;
    };
    for (const Case& c :
         {Case{"", TessalyAgent()}, Case{"ExampleBot/2.0 (+x)", "ExampleBot/2.0 (+x)"},
          // A profile's line ends cannot add a header of their own.
          Case{"Bot\r\nX-Added: 1\x7f", "Bot  X-Added: 1 "}}) {
        m_Profile.SetUserAgent(c.ProfileAgent);
        m_Server.Requests.clear();
        Crawl();
        // robots.txt is asked again on every crawl, because the list is cleared before each run.
        ASSERT_EQ(m_Server.Requests.size(), 3u); // robots.txt and the two pages
        for (const QByteArray& head : m_Server.Requests)
            EXPECT_TRUE(
                head.contains("\r\nUser-Agent: " + QByteArray::fromStdString(c.Sent) + "\r\n"))
                << head.toStdString();
        for (const QByteArray& head : m_Server.Requests)
            EXPECT_FALSE(head.contains("\r\nX-Added")) << head.toStdString();
    }
}

TEST_F(SpiderScripted, EachAddressIsRequestedOnce) {
    // A start page that redirects, a redirect whose target is linked too (both
    // fetched ahead together), and a redirect to the page itself.
    m_Server.Script("/", {R::Plain(HttpReply("302 Found", "Location: /home.html\r\n", ""))});
    m_Server.Script("/home.html", {R::Plain(Page("<title>Home</title><a href=\"old.html\">o</a>"
                                                 "<a href=\"new.html\">n</a><a href=\"/\">r</a>"
                                                 "<a href=\"home.html\">h</a>"
                                                 "<a href=\"self.html\">s</a>"))});
    m_Server.Script("/old.html", {R::Plain(HttpReply("301 Moved", "Location: /new.html\r\n", ""))});
    m_Server.Script("/new.html", {R::Plain(Page("<title>New</title><a href=\"old.html\">o</a>"))});
    m_Server.Script("/self.html",
                    {R::Plain(HttpReply("302 Found", "Location: /self.html\r\n", ""))});
    // The same spider runs twice, once fetching one page at a time and once eight ahead. Requests,
    // log and tree are cleared first so each round is judged alone.
    for (const int ahead : {0, 8}) {
        SCOPED_TRACE(ahead);
        m_Spider.SetFetchAhead(ahead);
        m_Server.Requests.clear();
        m_Reporter.Log.clear();
        m_Tree.clear();
        Crawl();
        std::map<std::string, int> asked;
        for (const std::string& target : Asked(m_Server))
            ++asked[target];
        // Each target exactly once. "/" and home.html are linked from home.html but are not
        // fetched again, and old.html's redirect target new.html is not fetched a second time.
        EXPECT_EQ(asked, (std::map<std::string, int>{{"/robots.txt", 1},
                                                     {"/", 1},
                                                     {"/home.html", 1},
                                                     {"/old.html", 1},
                                                     {"/new.html", 1},
                                                     {"/self.html", 1}}));
        EXPECT_EQ(Dump(), "[0] Home | P/home.html | P/home.html | folder | " + N +
                              "\n"
                              "  [1] New | P/new.html | P/ | " +
                              N + "\n");
        // Only new.html is listed. self.html redirects to itself and ends as an error, not as a
        // loop.
        EXPECT_EQ(Log(), "P/new.html\nCannot fetch P/self.html: HTTP 302 Found\n");
    }
}

// robots.txt is asked once per origin, before anything else of it, and
// nothing it disallows is requested: not as a link, not as a redirect's
// target. Its Sitemap lines are logged.
TEST_F(SpiderScripted, RobotsTxtIsAskedFirstAndObeyed) {
    // The OtherBot group disallows everything but does not apply. The "*" group blocks /private/
    // except what starts with /private/ok.
    m_Server.Script("/robots.txt",
                    {R::Plain(HttpReply("200 OK", "Content-Type: text/plain\r\n",
                                        "User-agent: OtherBot\nDisallow: /\n\n"
                                        "User-agent: *\nDisallow: /private/\nAllow: /private/ok\n"
                                        "Sitemap: http://example.com/sm.xml\n"))});
    m_Server.Script("/", {R::Plain(Page("<title>Home</title><a href=\"a.html\">a</a>"
                                        "<a href=\"private/b.html\">b</a>"
                                        "<a href=\"private/ok.html\">ok</a>"
                                        "<a href=\"go.html\">go</a>"))});
    m_Server.Script("/a.html", {R::Plain(Page("<title>A</title>"))});
    m_Server.Script("/private/ok.html", {R::Plain(Page("<title>Ok</title>"))});
    m_Server.Script("/go.html",
                    {R::Plain(HttpReply("302 Found", "Location: /private/c.html\r\n", ""))});
    for (const int ahead : {0, 8}) {
        SCOPED_TRACE(ahead);
        m_Spider.SetFetchAhead(ahead);
        m_Server.Requests.clear();
        m_Reporter.Log.clear();
        m_Tree.clear();
        Crawl();
        std::vector<std::string> asked = Asked(m_Server);
        ASSERT_FALSE(asked.empty());
        // robots.txt must come first. The rest is compared sorted because pages fetched ahead
        // arrive in no fixed order.
        EXPECT_EQ(asked.front(), "/robots.txt");
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string>{"/", "/a.html", "/go.html", "/private/ok.html",
                                                   "/robots.txt"}));
        // The server's origin, with no path, as named in the sitemap line.
        const std::string origin = m_Server.Url("");
        EXPECT_EQ(Log(), "robots.txt of " + origin +
                             " lists the sitemap http://example.com/sm.xml\n" +
                             "P/a.html\n"
                             "Left out (blocked by robots.txt): P/private/b.html\n"
                             "P/private/ok.html\n"
                             "Left out (blocked by robots.txt): P/private/c.html\n"
                             "Left out: 2 blocked by robots.txt\n");
        // b.html was blocked as a link and c.html as go.html's redirect target, making 2.
        EXPECT_EQ(m_Spider.RobotsBlocked(), 2);
    }
}

TEST_F(SpiderScripted, RobotsTxtAnswersDecideWhatIsFetched) {
    m_Server.Script("/", {R::Plain(Page("<title>Home</title><a href=\"a.html\">a</a>"))});
    m_Server.Script("/a.html", {R::Plain(Page("<title>A</title>"))});
    struct Case {
        const char* Name;
        QByteArray Robots; // empty: not scripted (the server answers 404)
        bool Obey;
        std::vector<std::string> Asked;
        std::string StartError;
    };
    // A missing file (404) allows everything. A 503 or a full Disallow stops the crawl after
    // robots.txt and records a start-page error. When robots.txt is not obeyed, it is never asked.
    const Case cases[] = {
        {"missing", "", true, {"/robots.txt", "/", "/a.html"}, ""},
        {"server error",
         HttpReply("503 Service Unavailable", "", "busy"),
         true,
         {"/robots.txt"},
         ": robots.txt could not be read (HTTP 503)"},
        {"everything disallowed",
         HttpReply("200 OK", "", "User-agent: *\nDisallow: /\n"),
         true,
         {"/robots.txt"},
         ": blocked by robots.txt"},
        {"not obeyed",
         HttpReply("200 OK", "", "User-agent: *\nDisallow: /\n"),
         false,
         {"/", "/a.html"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh server for each case, so its request list holds only this crawl's requests.
        ScriptedHttpServer site;
        site.Script("/", {R::Plain(Page("<title>Home</title><a href=\"a.html\">a</a>"))});
        site.Script("/a.html", {R::Plain(Page("<title>A</title>"))});
        if (!c.Robots.isEmpty())
            site.Script("/robots.txt", {R::Plain(c.Robots)});
        m_Profile.SetObeyRobotsTxt(c.Obey);
        m_Tree.clear();
        m_Spider.RunSpider(site.Url("/"));
        EXPECT_EQ(Asked(site), c.Asked);
        // An empty expected suffix means the crawl must record no start-page error. Otherwise the
        // full text is the start address prefixed by "Cannot fetch".
        EXPECT_EQ(m_Spider.StartPageError(),
                  c.StartError.empty() ? "" : "Cannot fetch " + site.Url("/") + c.StartError);
    }
}
