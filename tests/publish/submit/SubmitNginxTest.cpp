// The check before submitting and IndexNow submissions against a real nginx
// serving the uploaded files and a test endpoint that checks each request's
// JSON and fetches its key file from nginx.
#include "IndexNow.h"
#include "IndexNowTestEndpoint.h"
#include "NginxServer.h"
#include "SitemapCheck.h"
#include "SubmitAddresses.h"
#include "SubmittedState.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

// Writes one url element per page, with loc and lastmod exactly as given, even when lastmod is
// empty.
QByteArray Urlset(const std::vector<SitemapEntry>& pages) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset "
                     "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const SitemapEntry& p : pages)
        xml += "<url><loc>" + QByteArray::fromStdString(p.Loc) + "</loc><lastmod>" +
               QByteArray::fromStdString(p.LastMod) + "</lastmod></url>\n";
    return xml + "</urlset>\n";
}

// Each test gets a fresh nginx, endpoint and state folder. The test is skipped when nginx cannot
// start and fails when the endpoint cannot, because the assertion in SetUp ends the test.
class SubmitNginx : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string started = m_Nginx.Start();
        if (!started.empty())
            GTEST_SKIP() << "nginx does not run here: " << started;
        ASSERT_EQ(m_Endpoint.Start(), "");
        // Because the state lives in a per-test folder, every test starts with nothing recorded as
        // submitted.
        qputenv("XDG_STATE_HOME", m_State.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    // The name may include a subfolder, as in "maps/sitemap.xml"; the modification time is set to
    // now in UTC.
    bool Serve(const QString& name, const QByteArray& bytes) {
        return WriteSiteFile(m_Nginx.Site(name), bytes, QDateTime::currentDateTimeUtc());
    }
    std::vector<SitemapEntry> Pages(int count, const std::string& lastMod = "2024-01-01") {
        std::vector<SitemapEntry> pages;
        for (int i = 0; i < count; ++i)
            pages.push_back({m_Nginx.Url("/page" + std::to_string(i) + ".html"), lastMod});
        return pages;
    }
    // The endpoint path selects the endpoint's behaviour, such as /answer/403 or /stall. The state
    // file comes from the same profile path on every call, so successive submissions within one
    // test share what was recorded.
    IndexNowJob Job(const std::vector<SitemapEntry>& pages, const std::string& path = "/indexnow") {
        IndexNowJob job;
        job.Endpoint = m_Endpoint.Url(path);
        job.Key = m_Key;
        job.SiteAddress = m_Nginx.Url("/sitemap.xml");
        job.Pages = pages;
        job.StateFile = SubmittedFile("/profiles/shop.qvt");
        job.Limits.TimeoutMs = 5000;
        return job;
    }
    // Returns the urlList of one logged request in the order it was sent.
    static std::vector<std::string> Sent(const IndexNowTestEndpoint::Logged& logged) {
        std::vector<std::string> urls;
        for (const QJsonValue& v : logged.Body["urlList"].toArray())
            urls.push_back(v.toString().toStdString());
        return urls;
    }

    NginxServer m_Nginx;
    IndexNowTestEndpoint m_Endpoint;
    QTemporaryDir m_State;
    // Has the same shape as the keys NewIndexNowKey makes: 32 lowercase hexadecimal characters.
    const std::string m_Key = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
};

// Each case serves only its own files and joins the findings as "+ " or "- " lines, which must
// contain the expected phrase.
TEST_F(SubmitNginx, CheckFirstSaysWhatTheSiteServes) {
    const std::string sitemap = m_Nginx.Url("/sitemap.xml");
    const QByteArray line = QByteArray::fromStdString("Sitemap: " + sitemap + "\n");
    struct Case {
        const char* What;
        std::vector<std::pair<QString, QByteArray>> Files;
        bool Good;
        bool Named;
        const char* Says;
    };
    const QByteArray index = "<sitemapindex><sitemap><loc>" +
                             QByteArray::fromStdString(m_Nginx.Url("/sitemap1.xml")) +
                             "</loc></sitemap></sitemapindex>";
    // In "missing", robots.txt names the sitemap but the sitemap gives a 404, so the result is not
    // good yet named. For an index, the first listed file is fetched and its pages are counted;
    // without that file the check fails.
    const Case cases[] = {
        {"reachable, named",
         {{"sitemap.xml", Urlset(Pages(2))}, {"robots.txt", line}},
         true,
         true,
         "a sitemap listing 2 pages"},
        {"robots.txt without the line",
         {{"sitemap.xml", Urlset(Pages(1))}, {"robots.txt", "User-agent: *\nDisallow:\n"}},
         true,
         false,
         "does not name the sitemap. Add this line to it:\nSitemap: "},
        {"no robots.txt",
         {{"sitemap.xml", Urlset(Pages(1))}},
         true,
         false,
         "The site has no robots.txt"},
        {"missing", {{"robots.txt", line}}, false, true, "404 Not Found): upload the files"},
        {"malformed",
         {{"sitemap.xml", "<urlset><url><loc>x</url>"}},
         false,
         false,
         "not well-formed XML"},
        {"index and its first file",
         {{"sitemap.xml", index}, {"sitemap1.xml", Urlset(Pages(3))}},
         true,
         false,
         "a sitemap listing 3 pages"},
        {"index whose first file is missing",
         {{"sitemap.xml", index}},
         false,
         false,
         "sitemap1.xml could not be fetched"},
    };
    for (const Case& c : cases) {
        // Files left by earlier cases are removed first so they cannot change this case's outcome.
        for (const char* name : {"sitemap.xml", "sitemap1.xml", "robots.txt"})
            QFile::remove(m_Nginx.Site(name));
        for (const auto& [name, bytes] : c.Files)
            ASSERT_TRUE(Serve(name, bytes));
        const SitemapCheckResult result = CheckSitemap(sitemap);
        std::string all;
        for (const CheckFinding& f : result.Findings)
            all += (f.Good ? "+ " : "- ") + f.Text + "\n";
        EXPECT_EQ(result.SitemapGood, c.Good) << c.What << "\n" << all;
        EXPECT_EQ(result.RobotsNamesIt, c.Named) << c.What << "\n" << all;
        EXPECT_NE(all.find(c.Says), std::string::npos) << c.What << "\n" << all;
        // The suggested robots line is the same in every case, even when robots.txt is absent or
        // already names the sitemap.
        EXPECT_EQ(result.RobotsLine, "Sitemap: " + sitemap);
    }
}

// The key file is served at the site root. The first run sends all five pages; after two lastmods
// change, the second run sends only those two, in sitemap order.
TEST_F(SubmitNginx, FirstAllThenOnlyTheChangedPages) {
    ASSERT_TRUE(Serve(QString::fromStdString(m_Key + ".txt"), QByteArray::fromStdString(m_Key)));
    std::vector<SitemapEntry> pages = Pages(5);
    IndexNowOutcome first = SubmitToIndexNow(Job(pages));
    ASSERT_TRUE(first.Success) << first.Lines.back();
    EXPECT_EQ(first.Accepted, 5u);

    pages[1].LastMod = "2024-03-03";
    pages[4].LastMod = "2024-03-03";
    IndexNowOutcome second = SubmitToIndexNow(Job(pages));
    ASSERT_TRUE(second.Success) << second.Lines.back();
    EXPECT_EQ(second.Accepted, 2u);

    const auto logged = m_Endpoint.Requests();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].Status, 200);
    EXPECT_EQ(Sent(logged[0]).size(), 5u);
    EXPECT_EQ(logged[0].Body["host"].toString(), "127.0.0.1");
    EXPECT_EQ(logged[0].Body["keyLocation"].toString().toStdString(),
              m_Nginx.Url("/" + m_Key + ".txt"));
    EXPECT_EQ(Sent(logged[1]), (std::vector<std::string>{pages[1].Loc, pages[4].Loc}));

    // Nothing changed: nothing is sent.
    IndexNowOutcome third = SubmitToIndexNow(Job(pages));
    EXPECT_TRUE(third.Success);
    EXPECT_EQ(third.Requests, 0);
    EXPECT_EQ(m_Endpoint.Requests().size(), 2u);
}

// Each path makes the endpoint answer with that status. The final line must explain the refusal,
// and the state file must not exist, so nothing is recorded and the next run would send every page
// again.
TEST_F(SubmitNginx, RefusalsLeaveTheStateAsItWas) {
    ASSERT_TRUE(Serve(QString::fromStdString(m_Key + ".txt"), QByteArray::fromStdString(m_Key)));
    const struct {
        const char* Path;
        const char* Says;
    } cases[] = {
        {"/answer/403", "The key was not accepted (403): the key file must be served at "},
        {"/answer/422", "not on the site's host"},
        {"/answer/429", "try again later"},
        {"/answer/400", "bad request"},
    };
    const std::string file = SubmittedFile("/profiles/shop.qvt");
    for (const auto& c : cases) {
        IndexNowOutcome outcome = SubmitToIndexNow(Job(Pages(3), c.Path));
        EXPECT_FALSE(outcome.Success) << c.Path;
        ASSERT_FALSE(outcome.Lines.empty());
        EXPECT_NE(outcome.Lines.back().find(c.Says), std::string::npos) << outcome.Lines.back();
        // Every case uses the same state file, so a write by any earlier case would also fail
        // later cases.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file))) << c.Path;
    }
    // A key file that does not hold the key stops the run before any request.
    ASSERT_TRUE(Serve(QString::fromStdString(m_Key + ".txt"), "another key"));
    IndexNowOutcome wrong = SubmitToIndexNow(Job(Pages(3)));
    EXPECT_FALSE(wrong.Success);
    EXPECT_NE(wrong.Lines.back().find("does not hold the key"), std::string::npos);
    // The log holds one request per refusal case and none for the wrong key.
    EXPECT_EQ(m_Endpoint.Requests().size(), std::size(cases));
}

// Beyond the split into 10000 and 1, a successful run records all 10001 addresses in the state
// file.
TEST_F(SubmitNginx, TenThousandAndOneAddressesGoInTwoRequests) {
    ASSERT_TRUE(Serve(QString::fromStdString(m_Key + ".txt"), QByteArray::fromStdString(m_Key)));
    IndexNowOutcome outcome = SubmitToIndexNow(Job(Pages(10001)));
    ASSERT_TRUE(outcome.Success) << outcome.Lines.back();
    EXPECT_EQ(outcome.Requests, 2);
    const auto logged = m_Endpoint.Requests();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(Sent(logged[0]).size(), 10000u);
    EXPECT_EQ(Sent(logged[1]).size(), 1u);
    EXPECT_EQ(ReadSubmitted(SubmittedFile("/profiles/shop.qvt")).size(), 10001u);
}

// On /stall the endpoint does not answer. With a 1000 ms timeout the run must end within 8 s, fail
// with "did not answer" and record nothing.
TEST_F(SubmitNginx, AStalledEndpointEndsBounded) {
    ASSERT_TRUE(Serve(QString::fromStdString(m_Key + ".txt"), QByteArray::fromStdString(m_Key)));
    IndexNowJob job = Job(Pages(2), "/stall");
    job.Limits.TimeoutMs = 1000;
    QElapsedTimer clock;
    clock.start();
    IndexNowOutcome outcome = SubmitToIndexNow(job);
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_FALSE(outcome.Success);
    EXPECT_NE(outcome.Lines.back().find("did not answer"), std::string::npos)
        << outcome.Lines.back();
    EXPECT_TRUE(ReadSubmitted(job.StateFile).empty());
}

// Output in maps/ puts the sitemap at /maps/sitemap.xml while the key location stays at the root.
// The failed first run makes no request, which is why the log holds exactly one after the second.
TEST_F(SubmitNginx, MapsInASubfolderWithTheKeyFileAtTheRoot) {
    TMapProfile profile;
    QTemporaryDir local;
    profile.SetSpiderType(mstLocal);
    profile.SetIndexPage(local.path().toStdString() + "/index.html");
    profile.SetOutputFileName(local.path().toStdString() + "/maps/sitemap.html");
    profile.SetWebsite(m_Nginx.Url("/"));
    const std::string sitemap = PublicSitemapAddress(profile);
    ASSERT_EQ(sitemap, m_Nginx.Url("/maps/sitemap.xml"));
    ASSERT_TRUE(Serve("maps/sitemap.xml", Urlset({{m_Nginx.Url("/maps/a.html"), "2024-01-01"}})));
    IndexNowJob job = Job({{m_Nginx.Url("/maps/a.html"), "2024-01-01"}});
    job.SiteAddress = sitemap;

    // The key file beside the maps does not cover the site.
    ASSERT_TRUE(
        Serve(QString::fromStdString("maps/" + m_Key + ".txt"), QByteArray::fromStdString(m_Key)));
    IndexNowOutcome beside = SubmitToIndexNow(job);
    EXPECT_FALSE(beside.Success);
    // The failure message must name the root key address that is expected, not the copy in maps/.
    EXPECT_NE(beside.Lines.back().find(m_Nginx.Url("/" + m_Key + ".txt")), std::string::npos)
        << beside.Lines.back();

    ASSERT_TRUE(Serve(QString::fromStdString(m_Key + ".txt"), QByteArray::fromStdString(m_Key)));
    IndexNowOutcome root = SubmitToIndexNow(job);
    EXPECT_TRUE(root.Success) << root.Lines.back();
    ASSERT_EQ(m_Endpoint.Requests().size(), 1u);
    EXPECT_EQ(m_Endpoint.Requests()[0].Status, 200);
}

} // namespace
