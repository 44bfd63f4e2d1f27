// The client against a real server: nginx started with a configuration of
// our own on 127.0.0.1, serving a fixture folder. It shows real
// Last-Modified and Content-Type headers and keep-alive connections.

#include "HttpTestSupport.h"
#include "NginxServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// The fixture shares one nginx process across the whole suite. If it fails to start, s_Error keeps
// the reason, and SetUp reports it in every test instead of letting each test reach a null server.
class HttpClientNginx : public ::testing::Test {
  protected:
    // Runs once, before the first test. On a start failure it returns at once without writing the
    // site files, and each test's SetUp then stops at its assertion. The three files share one
    // fixed UTC modification time, so a test can rebuild the Last-Modified value it expects.
    static void SetUpTestSuite() {
        s_Nginx = std::make_unique<NginxServer>();
        s_Error = s_Nginx->Start();
        if (!s_Error.empty())
            return;
        const QDateTime modified(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
        WriteSiteFile(s_Nginx->Site("index.html"), "<html><title>Home</title></html>", modified);
        WriteSiteFile(s_Nginx->Site("notes.txt"), "plain notes", modified);
        WriteSiteFile(s_Nginx->Site("map.png"), QByteArray("\x89PNG\r\n\x1a\n", 8), modified);
    }
    // Resetting the pointer destroys the server object after the last test.
    static void TearDownTestSuite() { s_Nginx.reset(); }
    // An empty agent is set, and the short connect and receive limits make a hung transfer fail
    // within seconds instead of stalling the suite.
    void SetUp() override {
        ASSERT_TRUE(s_Error.empty()) << s_Error;
        m_Client.SetAgent("");
        m_Client.Timeouts().ConnectTimeout = 2000;
        m_Client.Timeouts().ReceiveTimeout = 3000;
    }
    // Clears the recorded events, so each check sees only this transfer. A failed ASSERT here
    // leaves only this helper, and the calling test goes on to its own checks.
    void Fetch(const std::string& path) {
        m_Rec.Events.clear();
        m_Client.SetURL(s_Nginx->Url(path));
        ASSERT_TRUE(m_Client.BeginDownload());
        ASSERT_TRUE(WaitForOutcome(m_Rec));
    }

    static std::unique_ptr<NginxServer> s_Nginx;
    static std::string s_Error;
    THttpClient m_Client;
    HttpRecorder m_Rec{m_Client};
};

std::unique_ptr<NginxServer> HttpClientNginx::s_Nginx;
std::string HttpClientNginx::s_Error;

} // namespace

// The expected Last-Modified is the fixed UTC file time turned into local time, since the client
// reports header dates in local time. Date and ETag come from nginx itself, so only their presence
// is checked.
TEST_F(HttpClientNginx, Page_CarriesTypeAndLastModifiedInLocalTime) {
    Fetch("/index.html");
    EXPECT_EQ(m_Rec.Events, (std::vector<std::string>{"HeaderInfo", "Done"}));
    EXPECT_EQ(m_Rec.ContentType, "text/html");
    EXPECT_EQ(m_Rec.Body, "<html><title>Home</title></html>");
    const std::time_t modified =
        QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc()).toSecsSinceEpoch();
    EXPECT_EQ(DateTimeToUnix(m_Rec.LastModified),
              DateTimeToUnix(UTCToLocal(UnixToDateTime(modified))));
    EXPECT_NE(m_Rec.Date, 0.0);
    EXPECT_FALSE(m_Rec.Etag.empty());

    Fetch("/map.png");
    EXPECT_EQ(m_Rec.ContentType, "image/png");
    Fetch("/missing.html");
    EXPECT_EQ(m_Rec.Events, (std::vector<std::string>{"HeaderInfo", "AnyError", "HTTPError 404"}));
}

// Connections() gains one entry per request, and equal entries mean a shared connection. Counting
// from `before` ignores requests made by earlier tests on this shared server. Four keep-alive
// fetches must leave one distinct entry. After the options are cleared, three fetches must give
// three.
TEST_F(HttpClientNginx, Connections_AreKeptAcrossTransfersOfOneClient) {
    const size_t before = s_Nginx->Connections().size();
    for (const char* path : {"/index.html", "/notes.txt", "/index.html", "/map.png"})
        Fetch(path);
    auto all = s_Nginx->Connections();
    ASSERT_EQ(all.size(), before + 4);
    std::set<std::string> used(all.begin() + before, all.end());
    EXPECT_EQ(used.size(), 1u) << "each transfer opened a connection of its own";

    // Without keep-alive every transfer has a connection of its own.
    m_Client.SetInternetOptions(0);
    for (const char* path : {"/index.html", "/notes.txt", "/index.html"})
        Fetch(path);
    all = s_Nginx->Connections();
    ASSERT_EQ(all.size(), before + 7);
    std::set<std::string> separate(all.begin() + before + 4, all.end());
    EXPECT_EQ(separate.size(), 3u);
}
