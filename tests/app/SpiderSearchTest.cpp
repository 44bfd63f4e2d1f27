// The website search through the real window: the status page while the
// crawl runs, Cancel, the results page and Save.
#include "MainWindowFixture.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// A site whose pages each take about 150 ms to arrive, so the status page
// can be watched; "/stall.html" never answers.
std::unique_ptr<ScriptedHttpServer> SlowSite() {
    auto server = std::make_unique<ScriptedHttpServer>();
    auto slow = [](const QByteArray& body) {
        ScriptedHttpServer::Reply r =
            ScriptedHttpServer::Plain(HttpReply("200 OK", "Content-Type: text/html\r\n", body));
        r.TrickleFrom = r.Bytes.size() - 5;
        r.TrickleEveryMs = 30;
        return r;
    };
    server->Script("/", {slow("<title>Home</title><a href=\"a.html\">A</a>"
                              "<a href=\"docs/b.html\">B</a><a href=\"stall.html\">S</a>"
                              "<a href=\"c.html\">C</a>")});
    server->Script("/a.html", {slow("<title>Page A</title>")});
    server->Script("/docs/b.html", {slow("<title>Page B</title>")});
    server->Script("/c.html", {slow("<title>Page C</title>")});
    ScriptedHttpServer::Reply stall;
    stall.Silent = true;
    server->Script("/stall.html", {stall});
    return server;
}

struct Seen {
    QString Page, Header, Next, Cancel, Count, File;
    bool NextEnabled, BackEnabled;
    bool operator==(const Seen&) const = default;
};

class SpiderSearch : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_Server = SlowSite();
        Open();
        Find<QLineEdit>("editWebsite")->setText(QString::fromStdString(m_Server->Url("/")));
        // What the window shows, noted whenever it changes.
        m_Watch.setInterval(10);
        QObject::connect(&m_Watch, &QTimer::timeout, [this] {
            Seen s{Find<QStackedWidget>("pcMain")->currentWidget()->objectName(),
                   Text("lblHeader"),
                   Button("btnNext")->text(),
                   Button("btnCancel")->text(),
                   Text("lblFileCount"),
                   Text("lblFileFound"),
                   Button("btnNext")->isEnabled(),
                   Button("btnBack")->isEnabled()};
            if (m_Seen.empty() || !(m_Seen.back() == s))
                m_Seen.push_back(s);
            if (m_OnWatch)
                m_OnWatch(s);
        });
        m_Watch.start();
    }
    std::string Url(const std::string& path) { return m_Server->Url(path); }

    std::unique_ptr<ScriptedHttpServer> m_Server;
    QTimer m_Watch;
    std::vector<Seen> m_Seen;
    std::function<void(const Seen&)> m_OnWatch;
};

} // namespace

TEST_F(SpiderSearch, CancelDuringAFetchShowsTheResultsFoundSoFar) {
    // Cancel is pressed while the stalled page is being fetched.
    m_OnWatch = [this](const Seen& s) {
        if (s.File == QString::fromStdString(Url("/stall.html")) && s.Page == "tsStatus") {
            m_OnWatch = nullptr;
            Click("btnCancel");
        }
    };
    Click("btnNext");
    m_Watch.stop();
    // While the crawl ran: the status page, counting, Next and Back off.
    std::vector<QString> counts;
    for (const Seen& s : m_Seen)
        if (s.Page == "tsStatus") {
            EXPECT_EQ(s.Header, "Processing Files");
            EXPECT_EQ(s.Cancel, "&Cancel");
            EXPECT_FALSE(s.NextEnabled);
            if (counts.empty() || counts.back() != s.Count)
                counts.push_back(s.Count);
        }
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), "4");
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // Then the results page with what was found before the stalled page.
    EXPECT_EQ(Find<QStackedWidget>("pcMain")->currentWidget()->objectName(), "tsResults");
    EXPECT_EQ(m_Window->FoundCount, 4);
    EXPECT_EQ(Text("lblTotalFiles"), "Total Files Found: 4");
    EXPECT_EQ(Find<QPlainTextEdit>("memoFiles")->toPlainText().toStdString(),
              Url("/a.html") + "\n" + Url("/docs/b.html") + "\nTotal Files: 4");
    std::vector<std::string> texts;
    m_Window->Tree().ForEach([&](TSiteTree::Node& n) { texts.push_back(n.Data.LinkText); });
    EXPECT_EQ(texts, (std::vector<std::string>{"Home", "Page A", "docs", "Page B"}));
    EXPECT_TRUE(Find<QTreeView>("tvMap")->isExpanded(
        m_Window->ViewIndexOf(m_Window->Tree().FirstItem()->Children[1].get())));
    EXPECT_TRUE(Button("btnBack")->isEnabled());
    EXPECT_TRUE(m_Window->isVisible());
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

TEST_F(SpiderSearch, ClosingTheWindowDuringAFetchEndsTheSearch) {
    m_OnWatch = [this](const Seen& s) {
        if (s.File == QString::fromStdString(Url("/stall.html")) && s.Page == "tsStatus") {
            m_OnWatch = nullptr;
            m_Prompts.Answer(No); // the close query: leave the profile unsaved
            m_Window->close();
        }
    };
    QElapsedTimer took;
    took.start();
    Click("btnNext");
    // The stalled page is given up at once, not after the fetch's time-out,
    // and nothing more is fetched or written once the window is gone.
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_FALSE(m_Window->isVisible());
    EXPECT_EQ(m_Window->FoundCount, 4);
    EXPECT_NE(Button("btnNext")->text(), "Done");
}

TEST_F(SpiderSearch, FinishedCrawlIsSavedAsPageAndSitemap) {
    m_Server->Script("/", {ScriptedHttpServer::Plain(
                              HttpReply("200 OK", "Content-Type: text/html\r\n",
                                        "<title>Home</title><a href=\"a.html\">A</a><a "
                                        "href=\"docs/b.html\">B</a><a href=\"c.html\">C</a>"))});
    Click("btnNext");
    EXPECT_EQ(Find<QStackedWidget>("pcMain")->currentWidget()->objectName(), "tsResults");
    EXPECT_EQ(m_Window->FoundCount, 4);
    EXPECT_EQ(m_Window->Tree().Count(), 5u);
    EXPECT_EQ(Text("lblStatusTitle"), "Search Complete! Press Next to View Results.");
    EXPECT_EQ(Text("lblLookingIn"), "");
    m_Prompts.Messages.clear();
    Click("btnNext");
    EXPECT_EQ(Button("btnNext")->text(), "Done");
    const std::string xml = ReadFileText(Path("Desktop/sitemap.xml"));
    for (const char* page : {"/", "/a.html", "/docs/b.html", "/c.html"})
        EXPECT_NE(xml.find("<loc>" + Url(page) + "</loc>"), std::string::npos) << page;
    // The server sent no Last-Modified dates: no page claims one.
    EXPECT_EQ(xml.find("<lastmod>"), std::string::npos) << xml;
    EXPECT_NE(ReadFileText(Path("Desktop/sitemap.html")).find(">Page C</a>"), std::string::npos);
    // A file output ends with "Files to Upload" (the fixture closes it).
    EXPECT_TRUE(m_Prompts.Messages.empty());
    EXPECT_EQ(m_ReqFilesShown, 1);
}

// A crawl stopped by the profile's page limit is a finished search: the
// results page says which limit stopped it, and Save writes the maps of what
// was found without a word more.
TEST_F(SpiderSearch, APageLimitEndsTheSearchAsAFinishedOne) {
    m_Server->Script("/", {ScriptedHttpServer::Plain(
                              HttpReply("200 OK", "Content-Type: text/html\r\n",
                                        "<title>Home</title><a href=\"a.html\">A</a><a "
                                        "href=\"docs/b.html\">B</a><a href=\"c.html\">C</a>"))});
    m_Window->Profile().SetMaxPages(2);
    Click("btnNext");
    EXPECT_EQ(Find<QStackedWidget>("pcMain")->currentWidget()->objectName(), "tsResults");
    EXPECT_EQ(m_Window->FoundCount, 2);
    EXPECT_EQ(Text("lblSearchNotes"), "Stopped at the page limit (2)");
    EXPECT_TRUE(Find<QLabel>("lblSearchNotes")->isVisible());
    m_Prompts.Messages.clear();
    Click("btnNext");
    EXPECT_EQ(Button("btnNext")->text(), "Done");
    EXPECT_TRUE(m_Prompts.Messages.empty());
    EXPECT_NE(ReadFileText(Path("Desktop/sitemap.xml")).find("<loc>" + Url("/") + "</loc>"),
              std::string::npos);

    // The next search without a limit says nothing of one.
    m_Window->Profile().SetMaxPages(0);
    Click("btnBack");
    Click("btnBack");
    Click("btnNext");
    EXPECT_EQ(Text("lblSearchNotes"), "");
    EXPECT_FALSE(Find<QLabel>("lblSearchNotes")->isVisible());
}

// What the crawl left out shows on the results page and in the tree: the
// noindex page greyed and in neither map, the page robots.txt keeps out
// neither requested nor an item.
TEST_F(SpiderSearch, WhatTheCrawlLeftOutIsCountedAndGreyed) {
    m_Server->Script("/robots.txt",
                     {ScriptedHttpServer::Plain(HttpReply("200 OK", "Content-Type: text/plain\r\n",
                                                          "User-agent: *\nDisallow: /docs/\n"))});
    m_Server->Script("/", {ScriptedHttpServer::Plain(
                              HttpReply("200 OK", "Content-Type: text/html\r\n",
                                        "<title>Home</title><a href=\"a.html\">A</a><a "
                                        "href=\"docs/b.html\">B</a><a href=\"c.html\">C</a>"))});
    m_Server->Script("/c.html",
                     {ScriptedHttpServer::Plain(HttpReply(
                         "200 OK", "Content-Type: text/html\r\n",
                         "<html><head><meta name=\"robots\" content=\"NoIndex\"><title>Page "
                         "C</title></head></html>"))});
    Click("btnNext");
    EXPECT_EQ(Text("lblSearchNotes"), "Left out: 1 blocked by robots.txt, 1 noindex");
    TSiteTree::Node* c = nullptr;
    m_Window->Tree().ForEach([&](TSiteTree::Node& n) {
        EXPECT_EQ(n.Data.LinkURL.find("/docs/b.html"), std::string::npos);
        if (n.Data.LinkURL == Url("/c.html"))
            c = &n;
    });
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Data.LeftOut, TLeftOut::NoIndex);
    EXPECT_TRUE(m_Window->ViewIndexOf(c).data(Qt::ForegroundRole).isValid());
    Click("btnNext");
    const std::string xml = ReadFileText(Path("Desktop/sitemap.xml"));
    EXPECT_EQ(xml.find("c.html"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<loc>" + Url("/a.html") + "</loc>"), std::string::npos) << xml;
    EXPECT_EQ(ReadFileText(Path("Desktop/sitemap.html")).find("Page C"), std::string::npos);
}
