// The client against a scripted server: outcome events and their order,
// the requests on the wire, authentication, stops and waits.

#include "HttpTestSupport.h"
#include "ScriptedHttpServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

using Events = std::vector<std::string>;

namespace {

// Builds a complete 200 reply carrying the given Content-Type and body.
QByteArray Ok(const QByteArray& body, const QByteArray& type = "text/html") {
    return HttpReply("200 OK", "Content-Type: " + type + "\r\n", body);
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A port nothing listens on.
quint16 ClosedPort() {
    // Port 0 lets the system choose a free port. The probe stops listening when it is destroyed on
    // return, so the port it reported has no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each test gets a new server, client and recorder. The recorder is declared after the client, so
// it is built after the client and destroyed before it.
class HttpClientScripted : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Client.SetAgent("");
        m_Client.Timeouts().ConnectTimeout = 2000;
        m_Client.Timeouts().ReceiveTimeout = 3000;
    }
    // Unlike the nginx fixture, this helper keeps earlier events, so tests that fetch more than
    // once clear m_Rec.Events themselves. The failure message counts the events seen so far, which
    // helps when no outcome arrives.
    void Fetch(const std::string& url) {
        m_Client.SetURL(url);
        ASSERT_TRUE(m_Client.BeginDownload());
        ASSERT_TRUE(WaitForOutcome(m_Rec)) << "no outcome; events so far: " << m_Rec.Events.size();
    }

    ScriptedHttpServer m_Server;
    THttpClient m_Client;
    HttpRecorder m_Rec{m_Client};
};

// One scripted scenario: the replies the server gives for its path and the exact event sequence
// expected.
struct OutcomeCase {
    const char* Name;
    std::vector<ScriptedHttpServer::Reply> Replies;
    Events Expected;
};

} // namespace

// Covers the normal and broken endings. In trickleCut only the last ten bytes, the body, are sent
// slowly, one every 5 ms, and then the connection is cut short of the 100 announced bytes. A body
// with no length that ends at connection close counts as complete, so it gives Done.
TEST_F(HttpClientScripted, Outcomes_ArriveInOrderOnTheUiThread) {
    using R = ScriptedHttpServer;
    R::Reply trickleCut =
        R::Plain("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true);
    trickleCut.TrickleFrom = trickleCut.Bytes.size() - 10;
    trickleCut.TrickleEveryMs = 5;
    const std::vector<OutcomeCase> cases = {
        {"page", {R::Plain(Ok("<p>hello</p>"))}, {"HeaderInfo", "Done"}},
        {"not found",
         {R::Plain(HttpReply("404 Not Found", "Content-Type: text/html\r\n",
                             "<html><body>missing</body></html>"))},
         {"HeaderInfo", "AnyError", "HTTPError 404"}},
        {"body shorter than announced",
         {R::Plain("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", true)},
         {"HeaderInfo", "AnyError", "ConnLost"}},
        {"dropped after the headers",
         {R::Plain("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 50\r\n\r\n",
                   true)},
         {"HeaderInfo", "AnyError", "ConnLost"}},
        {"dropped while trickling", {trickleCut}, {"HeaderInfo", "AnyError", "ConnLost"}},
        {"password without handler",
         {R::Plain(
             HttpReply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Secret\"\r\n", "no"))},
         {"HeaderInfo", "AnyError", "HTTPError 401"}},
        {"no length, body until close",
         {R::Plain("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil close", true)},
         {"HeaderInfo", "Done"}},
    };
    // Each case gets its own path from its index in the vector, "/case0" through "/case6", so no
    // case is answered with another's script. The client must be idle again after each outcome,
    // and no event may have reached a handler off the UI thread.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string path = "/case" + std::to_string(&c - cases.data());
        m_Server.Script(path, c.Replies);
        m_Rec.Events.clear();
        Fetch(m_Server.Url(path));
        EXPECT_EQ(m_Rec.Events, c.Expected);
        EXPECT_EQ(m_Rec.OffUiThread, 0);
        EXPECT_FALSE(m_Client.TransferActive());
    }
}

// Done hands over the body, its size and the full Content-Type, parameters included. HeaderLength
// matches the 12 body bytes announced by the reply.
TEST_F(HttpClientScripted, Done_HandsOverBodyTypeAndSize) {
    m_Server.Script("/p",
                    {ScriptedHttpServer::Plain(Ok("<p>hello</p>", "text/html; charset=utf-8"))});
    Fetch(m_Server.Url("/p"));
    EXPECT_EQ(m_Rec.Body, "<p>hello</p>");
    EXPECT_EQ(m_Rec.FileSize, 12);
    EXPECT_EQ(m_Rec.ContentType, "text/html; charset=utf-8");
    EXPECT_EQ(m_Rec.HeaderLength, 12);
    EXPECT_EQ(m_Client.HTTPStatus(), 200);
    EXPECT_TRUE(m_Client.Succeeded());
}

// For an error status the body still reaches the recorder, here through the error event, along
// with the status.
TEST_F(HttpClientScripted, NotFound_BodyGoesToTheErrorEvent) {
    m_Server.Script("/gone", {ScriptedHttpServer::Plain(HttpReply(
                                 "404 Not Found", "Content-Type: text/html\r\n", "<h1>404</h1>"))});
    Fetch(m_Server.Url("/gone"));
    EXPECT_EQ(m_Rec.Status, 404);
    EXPECT_EQ(m_Rec.Body, "<h1>404</h1>");
}

// A refused port, a name in the reserved .invalid domain (which never resolves) and a non-HTTP
// scheme all end the same way: an error with no HeaderInfo before it.
TEST_F(HttpClientScripted, HostUnreachable_ForClosedPortAndUnknownHost) {
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
          std::string("http://no-such-host.invalid/"), std::string("ftp://127.0.0.1/file")}) {
        SCOPED_TRACE(url);
        m_Rec.Events.clear();
        Fetch(url);
        EXPECT_EQ(m_Rec.Events, (Events{"AnyError", "HostUnreachable"}));
        EXPECT_EQ(m_Rec.OffUiThread, 0);
    }
}

// /r1 gives a relative Location and /r2 gives an absolute one. Both show up in Redirects as full
// URLs, so the relative one was resolved against the request URL. Each hop sends Redirected before
// the final page's HeaderInfo.
TEST_F(HttpClientScripted, Redirects_AreReportedAndFollowed) {
    using R = ScriptedHttpServer;
    m_Server.Script("/r1", {R::Plain(HttpReply("301 Moved", "Location: /r2\r\n", "moved"))});
    m_Server.Script(
        "/r2",
        {R::Plain(HttpReply(
            "302 Found", "Location: " + QByteArray::fromStdString(m_Server.Url("/final")) + "\r\n",
            ""))});
    m_Server.Script("/final", {R::Plain(Ok("arrived"))});
    Fetch(m_Server.Url("/r1"));
    EXPECT_EQ(m_Rec.Events, (Events{"Redirected", "Redirected", "HeaderInfo", "Done"}));
    EXPECT_EQ(m_Rec.Redirects,
              (std::vector<std::string>{m_Server.Url("/r2"), m_Server.Url("/final")}));
    EXPECT_EQ(m_Rec.Body, "arrived");
}

// /loop always points back to itself. After MaxRedirects Redirected events the client stops
// following, and the last 302 arrives as an HTTP error.
TEST_F(HttpClientScripted, RedirectLoop_EndsWithTheRedirectStatus) {
    m_Server.Script("/loop",
                    {ScriptedHttpServer::Plain(HttpReply("302 Found", "Location: /loop\r\n", ""))});
    Fetch(m_Server.Url("/loop"));
    Events expected(THttpClient::MaxRedirects, "Redirected");
    expected.insert(expected.end(), {"HeaderInfo", "AnyError", "HTTPError 302"});
    EXPECT_EQ(m_Rec.Events, expected);
}

// ioKeepConnection is listed with ioNoAutoRedirect so that only redirect following changes. The
// 302 then ends as an error, and Location keeps the raw relative value.
TEST_F(HttpClientScripted, NoAutoRedirect_GivesTheRedirectAnswer) {
    m_Server.Script("/r",
                    {ScriptedHttpServer::Plain(HttpReply("302 Found", "Location: /x\r\n", ""))});
    m_Client.SetInternetOptions(SetOf(ioKeepConnection, ioNoAutoRedirect));
    Fetch(m_Server.Url("/r"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "AnyError", "HTTPError 302"}));
    EXPECT_EQ(m_Rec.Location, "/x");
}

// The header handler sets cont to false for any type that is not text. The transfer then ends with
// DoneInterrupted alone, with no error event and no progress, so none of the 20000 body bytes were
// delivered.
TEST_F(HttpClientScripted, HeaderHandlerClearingContinue_EndsWithDoneInterruptedOnly) {
    using R = ScriptedHttpServer;
    m_Server.Script("/img.png", {R::Plain(Ok(QByteArray(20000, 'x'), "image/png"))});
    m_Rec.OnHeader = [this](bool& cont) { cont = m_Rec.ContentType.rfind("text/", 0) == 0; };
    Fetch(m_Server.Url("/img.png"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "DoneInterrupted"}));
    EXPECT_TRUE(m_Rec.ProgressRead.empty()) << "the body was read after all";
    EXPECT_EQ(m_Rec.ContentType, "image/png");
}

// The outcome handler may start the next transfer itself (the client is
// free again by then); it runs to its own outcome.
TEST_F(HttpClientScripted, OutcomeHandler_StartsTheNextTransfer) {
    using R = ScriptedHttpServer;
    // The DoneInterrupted handler starts /p itself. Fetch returns at the first outcome, so the
    // test then waits until all four events are recorded.
    m_Server.Script("/img.png", {R::Plain(Ok(QByteArray(2000, 'x'), "image/png"))});
    m_Server.Script("/p", {R::Plain(Ok("<p>next</p>"))});
    m_Rec.OnHeader = [this](bool& cont) { cont = m_Rec.ContentType.rfind("text/", 0) == 0; };
    bool started = false;
    m_Client.OnDoneInterrupted = [&](TCustomHttpClient*) {
        m_Rec.Note("DoneInterrupted");
        m_Client.SetURL(m_Server.Url("/p"));
        started = m_Client.BeginDownload();
    };
    Fetch(m_Server.Url("/img.png"));
    ASSERT_TRUE(started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Rec.Events.size() == 4; }, 5000));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "DoneInterrupted", "HeaderInfo", "Done"}));
    EXPECT_EQ(m_Rec.Body, "<p>next</p>");
    EXPECT_EQ(m_Rec.OffUiThread, 0);
}

TEST_F(HttpClientScripted, Request_CarriesTheClientsHeaders) {
    m_Server.Script("/q?a=1", {ScriptedHttpServer::Plain(Ok("x"))});
    m_Client.SetAddHeaders({"X-One: 1", "X-Two: 2"});
    m_Client.SetReferer("http://example.org/from");
    m_Client.SetCacheOptions(SetOf(coAlwaysReload, coPragmaNoCache));
    m_Client.SetURL("127.0.0.1:" + std::to_string(m_Server.Port()) + "/q?a=1"); // no scheme
    ASSERT_TRUE(m_Client.BeginDownload(10, 20));
    ASSERT_TRUE(WaitForOutcome(m_Rec));
    ASSERT_EQ(m_Server.Requests.size(), 1u);
    const QByteArray& req = m_Server.Requests[0];
    EXPECT_TRUE(req.startsWith("GET /q?a=1 HTTP/1.1\r\n")) << req.toStdString();
    EXPECT_TRUE(req.contains("\r\nAccept: text/html, */*\r\n"));
    EXPECT_TRUE(req.contains("\r\nX-One: 1\r\nX-Two: 2\r\n"));
    EXPECT_TRUE(req.contains("\r\nRANGE: bytes=10-20\r\n"));
    EXPECT_TRUE(req.contains("\r\nReferer: http://example.org/from\r\n"));
    EXPECT_TRUE(req.contains("\r\nPragma: no-cache\r\n"));
    // An empty agent text sends no agent header at all.
    EXPECT_FALSE(req.toLower().contains("user-agent"));
}

// A start with no end gives an open range, "bytes=5-". POST data switches the method to POST, adds
// the form Content-Type and comes after the blank line that ends the headers.
TEST_F(HttpClientScripted, Request_RangeAndPostFromProperties) {
    m_Server.Script("/form", {ScriptedHttpServer::Plain(Ok("posted"))});
    m_Client.Range().StartRange = 5;
    m_Client.SetPOSTData("a=1&b=2");
    m_Client.SetAgent("Probe/1.0");
    Fetch(m_Server.Url("/form"));
    ASSERT_EQ(m_Server.Requests.size(), 1u);
    const QByteArray& req = m_Server.Requests[0];
    EXPECT_TRUE(req.startsWith("POST /form HTTP/1.1\r\n"));
    EXPECT_TRUE(req.contains("\r\nRANGE: bytes=5-\r\n"));
    EXPECT_TRUE(req.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(req.contains("\r\nUser-Agent: Probe/1.0\r\n"));
    EXPECT_TRUE(req.endsWith("\r\n\r\na=1&b=2"));
}

// Replies scripted for one path are served in order: the 401 first, then the page. The handler is
// asked once with the realm from the challenge. It sets credentials and tryAgain, so a second
// request goes out with an Authorization header built from those credentials.
TEST_F(HttpClientScripted, PasswordRequest_HandlerSuppliesCredentialsAndTriesAgain) {
    using R = ScriptedHttpServer;
    m_Server.Script(
        "/secret",
        {R::Plain(HttpReply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Secret Area\"\r\n",
                            "denied")),
         R::Plain(Ok("inside"))});
    std::vector<std::string> realms;
    m_Client.OnPasswordRequest = [&](TCustomHttpClient* c, const std::string& realm,
                                     bool& tryAgain) {
        m_Rec.Note("PasswordRequest");
        realms.push_back(realm);
        c->SetUsername("ann");
        c->SetPassword("s3cret");
        tryAgain = true;
    };
    Fetch(m_Server.Url("/secret"));
    EXPECT_EQ(m_Rec.Events, (Events{"PasswordRequest", "HeaderInfo", "Done"}));
    EXPECT_EQ(realms, (std::vector<std::string>{"Secret Area"}));
    ASSERT_EQ(m_Server.Requests.size(), 2u);
    EXPECT_TRUE(m_Server.Requests[1].contains("Authorization: Basic YW5uOnMzY3JldA=="));
    EXPECT_EQ(m_Rec.Body, "inside");
}

// The handler is called, with an empty realm because the challenge names none, but it leaves
// tryAgain unset. No second request is sent, and the 401 ends the transfer as an error.
TEST_F(HttpClientScripted, PasswordRequest_LeftAloneEndsWith401) {
    m_Server.Script("/secret", {ScriptedHttpServer::Plain(HttpReply(
                                   "401 Unauthorized", "WWW-Authenticate: Basic\r\n", "denied"))});
    std::string realm = "unset";
    m_Client.OnPasswordRequest = [&](TCustomHttpClient*, const std::string& r, bool&) {
        realm = r;
    };
    Fetch(m_Server.Url("/secret"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "AnyError", "HTTPError 401"}));
    EXPECT_EQ(realm, "");
    EXPECT_EQ(m_Server.Requests.size(), 1u);
}

// The proxy is the scripted server itself, so requests reach it with the absolute URL as the
// target, and the script is keyed by that URL. Two 407 denials come before the page.
class HttpClientProxy407 : public HttpClientScripted {
  protected:
    void SetUp() override {
        HttpClientScripted::SetUp();
        m_Client.Proxy().AccessType = atUseProxy;
        m_Client.Proxy().ProxyServer = "127.0.0.1";
        m_Client.Proxy().ProxyPort = m_Server.Port();
        m_Client.Proxy().ProxyBypass = "";
        m_Client.Proxy().ProxyUsername = "px";
        m_Client.Proxy().ProxyPassword = "one";
        using R = ScriptedHttpServer;
        R::Reply denied = R::Plain(HttpReply("407 Proxy Authentication Required",
                                             "Proxy-Authenticate: Basic realm=\"p\"\r\n", "no"));
        m_Server.Script("http://site.test/page", {denied, denied, R::Plain(Ok("via proxy"))});
    }
};

// With no handler, the first request goes out without proxy credentials. After the first 407 the
// client retries once with the configured credentials, and the second 407 ends the transfer.
TEST_F(HttpClientProxy407, RepeatedWithoutHandler_OneRetryThen407) {
    Fetch("http://site.test/page");
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "AnyError", "HTTPError 407"}));
    ASSERT_EQ(m_Server.Requests.size(), 2u);
    EXPECT_FALSE(m_Server.Requests[0].contains("Proxy-Authorization"));
    EXPECT_TRUE(m_Server.Requests[1].contains("Proxy-Authorization: Basic cHg6b25l")); // px:one
}

// The first 407 is retried with the stored credentials without asking, so the handler is called
// only for the second 407. Its new password is used in the third request and stays in Proxy()
// afterwards.
TEST_F(HttpClientProxy407, HandlerChangesCredentialsAndTriesAgain) {
    m_Client.OnProxyAuthenticationRequest = [&](TCustomHttpClient*, std::string& user,
                                                std::string& password, bool& tryAgain) {
        m_Rec.Note("ProxyAuthenticationRequest");
        EXPECT_EQ(user, "px");
        password = "two";
        tryAgain = true;
    };
    Fetch("http://site.test/page");
    EXPECT_EQ(m_Rec.Events, (Events{"ProxyAuthenticationRequest", "HeaderInfo", "Done"}));
    ASSERT_EQ(m_Server.Requests.size(), 3u);
    EXPECT_TRUE(m_Server.Requests[2].contains("Proxy-Authorization: Basic cHg6dHdv")); // px:two
    EXPECT_EQ(m_Client.Proxy().ProxyPassword, "two");
    EXPECT_EQ(m_Rec.OffUiThread, 0);
}

// The whole 400-byte body is sent one piece every 20 ms from its first byte, which keeps /slow
// running long enough to act on it mid-transfer. The client starts out pointed at /slow.
class HttpClientSlow : public HttpClientScripted {
  protected:
    void SetUp() override {
        HttpClientScripted::SetUp();
        ScriptedHttpServer::Reply slow = ScriptedHttpServer::Plain(Ok(QByteArray(400, 'x')));
        slow.TrickleFrom = slow.Bytes.size() - 400;
        slow.TrickleEveryMs = 20;
        m_Server.Script("/slow", {slow});
        m_Server.Script("/fast", {ScriptedHttpServer::Plain(Ok("fast"))});
        m_Client.SetURL(m_Server.Url("/slow"));
    }
    // The next transfer runs to its end, so a stray event of the stopped
    // one would have shown up by then.
    void FetchAnother() {
        m_Rec.Events.clear();
        m_Rec.OnProgress = nullptr;
        Fetch(m_Server.Url("/fast"));
        EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Done"}));
    }
};

// Waiting for the first progress event makes sure the transfer is running. The refused second call
// must not disturb it, and the server must see only the /slow request.
TEST_F(HttpClientSlow, SecondBeginDownload_IsRefusedWhileOneRuns) {
    ASSERT_TRUE(m_Client.BeginDownload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_Rec.ProgressRead.empty(); }, 3000));
    m_Client.SetURL(m_Server.Url("/fast"));
    EXPECT_FALSE(m_Client.BeginDownload());
    EXPECT_TRUE(m_Client.TransferActive());
    m_Client.CancelTransfer(false, false);
    ASSERT_TRUE(WaitForOutcome(m_Rec));
    EXPECT_EQ(m_Server.Requests.size(), 1u);
}

// The cancel comes from inside the third progress event. The transfer must end with Aborted alone
// and no further blocks, and every event must still reach a handler on the UI thread.
TEST_F(HttpClientSlow, CancelWithoutWaiting_EndsWithAbortedOnly) {
    m_Rec.OnProgress = [this] {
        if (m_Rec.ProgressRead.size() == 3)
            m_Client.CancelTransfer(false, false);
    };
    ASSERT_TRUE(m_Client.BeginDownload());
    ASSERT_TRUE(WaitForOutcome(m_Rec));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Aborted"}));
    EXPECT_EQ(m_Rec.ProgressRead.size(), 3u) << "blocks were read after the stop";
    EXPECT_EQ(m_Rec.OffUiThread, 0);
    FetchAnother();
}

// CancelTransfer(true, true) delivers Aborted before it returns and leaves the client idle. The
// output name is cleared so /fast goes to memory. By the time /fast finishes, the partly written
// file must be gone.
TEST_F(HttpClientSlow, CancelImmediately_AbortsOnTheCallingThreadAndDeletesTheFile) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("out.bin").toStdString();
    m_Client.SetOutputFileName(file);
    ASSERT_TRUE(m_Client.BeginDownload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Rec.ProgressRead.size() >= 2; }, 3000));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    m_Client.CancelTransfer(true, true);
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Aborted"}));
    EXPECT_FALSE(m_Client.TransferActive());
    m_Client.SetOutputFileName("");
    FetchAnother();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

// The silent reply keeps the transfer waiting. With SetWaitThread(true), BeginDownload blocks, and
// each 150 ms wait calls the handler with terminate preset to true. Clearing it the first time
// lets the wait go on. Agreeing the second time ends the transfer with Aborted, and BeginDownload
// returns false.
TEST_F(HttpClientSlow, WaitTimeout_KillsTheWorkerWhenTheHandlerAgrees) {
    m_Server.Script("/silent", {ScriptedHttpServer::Reply{"", false, -1, 20, true}});
    m_Client.SetURL(m_Server.Url("/silent"));
    m_Client.SetWaitThread(true);
    m_Client.SetWaitTimeout(150);
    m_Client.OnProgress = nullptr;
    int asked = 0;
    m_Client.OnWaitTimeoutExpired = [&](TCustomHttpClient*, bool& terminate) {
        m_Rec.Note("WaitTimeoutExpired");
        EXPECT_TRUE(terminate);
        terminate = ++asked >= 2; // let it go on once
    };
    EXPECT_FALSE(m_Client.BeginDownload());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(m_Rec.Events, (Events{"WaitTimeoutExpired", "WaitTimeoutExpired", "Aborted"}));
    // Blocking is switched off again so the follow-up transfer starts the usual way.
    m_Client.SetWaitThread(false);
    FetchAnother();
}

// The third argument makes BeginDownload wait for the outcome, so the events are already recorded
// when it returns and the client is idle.
TEST_F(HttpClientSlow, WaitThread_ReturnsAfterTheOutcome) {
    m_Client.SetURL(m_Server.Url("/fast"));
    ASSERT_TRUE(m_Client.BeginDownload(0, 0, true));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Done"}));
    EXPECT_FALSE(m_Client.TransferActive());
}

// A receive timeout while waiting for the first byte is reported like an unreachable host, with no
// HeaderInfo.
TEST_F(HttpClientSlow, ReceiveTimeout_EndsASilentWait) {
    m_Server.Script("/silent", {ScriptedHttpServer::Reply{"", false, -1, 20, true}});
    m_Client.Timeouts().ReceiveTimeout = 200;
    Fetch(m_Server.Url("/silent"));
    EXPECT_EQ(m_Rec.Events, (Events{"AnyError", "HostUnreachable"}));
}

// Each block is at most the 4096-byte buffer, and the percent is rounded half up. For example,
// 4096 of 10000 bytes gives (409600 + 5000) / 10000 = 41. The last event must report all 10000
// bytes.
TEST_F(HttpClientScripted, Progress_OneEventPerBlockWithItsValues) {
    m_Server.Script("/big", {ScriptedHttpServer::Plain(Ok(QByteArray(10000, 'b')))});
    m_Client.SetTransferBufferSize(4096);
    Fetch(m_Server.Url("/big"));
    ASSERT_FALSE(m_Rec.ProgressRead.empty());
    std::int64_t previous = 0;
    for (size_t i = 0; i < m_Rec.ProgressRead.size(); ++i) {
        EXPECT_GT(m_Rec.ProgressRead[i], previous);
        EXPECT_LE(m_Rec.ProgressRead[i] - previous, 4096);
        EXPECT_EQ(m_Rec.ProgressPercents[i], (m_Rec.ProgressRead[i] * 100 + 5000) / 10000);
        previous = m_Rec.ProgressRead[i];
    }
    EXPECT_EQ(m_Rec.ProgressRead.back(), 10000);
    EXPECT_EQ(m_Rec.ProgressDataSize, 10000);
    EXPECT_EQ(m_Rec.ProgressStreamMismatch, 0);
    EXPECT_EQ(m_Rec.OffUiThread, 0);
}

// With an output file the body goes to disk, and Done passes no stream.
TEST_F(HttpClientScripted, OutputFile_ReceivesTheBodyOrIsReportedMissing) {
    using R = ScriptedHttpServer;
    QTemporaryDir dir;
    m_Server.Script("/f", {R::Plain(Ok("file body"))});
    m_Server.Script("/nolength", {R::Plain("HTTP/1.1 200 OK\r\n\r\nstreamed", true)});
    m_Server.Script("/missing", {R::Plain(HttpReply("404 Not Found", "", "gone"))});

    const std::string file = dir.filePath("page.html").toStdString();
    m_Client.SetOutputFileName(file);
    Fetch(m_Server.Url("/f"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Done"}));
    EXPECT_FALSE(m_Rec.DoneHadStream);
    EXPECT_EQ(m_Rec.FileSize, 9);
    EXPECT_EQ(ReadFile(file), "file body");

    // An error answer never lands in the file.
    const std::string other = dir.filePath("other.html").toStdString();
    m_Client.SetOutputFileName(other);
    m_Rec.Events.clear();
    // A 404 must not create the file at all.
    Fetch(m_Server.Url("/missing"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "AnyError", "HTTPError 404"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));

    // A file that cannot be made: an announced body is not received.
    m_Client.SetOutputFileName(dir.filePath("no/such/folder/x").toStdString());
    m_Rec.Events.clear();
    Fetch(m_Server.Url("/f"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "AnyError", "OutputFileError"}));
    // Without a length the body goes to memory instead.
    m_Rec.Events.clear();
    Fetch(m_Server.Url("/nolength"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Done"}));
    EXPECT_EQ(m_Rec.Body, "streamed");
}

// The header uses the three date formats for one moment, 784111777 seconds after the epoch. Each
// date is reported as that moment in local time. Other fields are passed through as received, and
// RawHeaders starts with the status line.
TEST_F(HttpClientScripted, HeaderInfo_ReadsDatesAndFields) {
    m_Server.Script("/h",
                    {ScriptedHttpServer::Plain(HttpReply(
                        "200 OK",
                        "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                        "Last-Modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n"
                        "Expires: Sun Nov  6 08:49:37 1994\r\n"
                        "ETag: \"abc\"\r\nContent-Language: de\r\nContent-Encoding: identity\r\n"
                        "Content-Type: text/plain\r\n",
                        "dates"))});
    // 09:49:37 at +0100 is the same instant as 08:49:37 GMT, so the numeric offset must be
    // applied.
    m_Server.Script("/zone",
                    {ScriptedHttpServer::Plain(HttpReply(
                        "200 OK", "Last-Modified: Sun, 06 Nov 1994 09:49:37 +0100\r\n", ""))});
    Fetch(m_Server.Url("/h"));
    const TDateTime expected = UTCToLocal(UnixToDateTime(784111777));
    EXPECT_DOUBLE_EQ(m_Rec.Date, expected);
    EXPECT_DOUBLE_EQ(m_Rec.LastModified, expected);
    EXPECT_DOUBLE_EQ(m_Rec.Expires, expected);
    EXPECT_EQ(m_Rec.Etag, "\"abc\"");
    EXPECT_EQ(m_Rec.Language, "de");
    EXPECT_EQ(m_Rec.Encoding, "identity");
    EXPECT_TRUE(m_Rec.RawHeaders.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    EXPECT_NE(m_Rec.RawHeaders.find("\r\nETag: \"abc\"\r\n"), std::string::npos);

    m_Rec.Events.clear();
    Fetch(m_Server.Url("/zone"));
    EXPECT_EQ(DateTimeToUnix(m_Rec.LastModified), DateTimeToUnix(expected));
}

// The replacement OnDone first calls the recorder's saved OnDone and then throws. The client must
// still become idle, and a second fetch must run normally.
TEST_F(HttpClientScripted, HandlerThatThrows_LeavesTheClientReady) {
    m_Server.Script("/p", {ScriptedHttpServer::Plain(Ok("x"))});
    auto done = m_Client.OnDone;
    m_Client.OnDone = [&](TCustomHttpClient* c, const std::string& t, std::int64_t n, TStream* s) {
        done(c, t, n, s);
        throw std::runtime_error("handler failed");
    };
    Fetch(m_Server.Url("/p"));
    EXPECT_FALSE(m_Client.TransferActive());
    m_Rec.Events.clear();
    Fetch(m_Server.Url("/p"));
    EXPECT_EQ(m_Rec.Events, (Events{"HeaderInfo", "Done"}));
}

// The second client is destroyed while its body is still trickling. Its events are copied before
// the scope ends, and only HeaderInfo had arrived by then.
TEST_F(HttpClientScripted, Destruction_StopsARunningTransferQuietly) {
    ScriptedHttpServer::Reply slow = ScriptedHttpServer::Plain(Ok(QByteArray(500, 'x')));
    slow.TrickleFrom = 60;
    m_Server.Script("/slow", {slow});
    std::vector<std::string> events;
    {
        THttpClient other;
        HttpRecorder otherRec(other);
        other.SetURL(m_Server.Url("/slow"));
        ASSERT_TRUE(other.BeginDownload());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !otherRec.ProgressRead.empty(); }, 3000));
        events = otherRec.Events;
    }
    EXPECT_EQ(events, (Events{"HeaderInfo"}));
}

// A header filter decides on the worker, with no header event: the outcome
// events find the header's values in HeaderInfo.
TEST_F(HttpClientScripted, HeaderFilter_DecidesOnTheWorkerAndKeepsTheHeader) {
    using R = ScriptedHttpServer;
    // OnHeaderInfo is cleared, so no header event appears. The filter runs for each reply, and it
    // counts its calls on the UI thread in an atomic because it may run on another thread. It
    // rejects the image, which gives DoneInterrupted alone, yet HeaderInfo() still holds that
    // reply's status, type, length and date inside the handler. The text page passes and gives
    // Done, and the filter must never have run on the UI thread.
    m_Server.Script("/img.png",
                    {R::Plain(HttpReply("200 OK",
                                        "Content-Type: image/png\r\nLast-Modified: Sun, 06 Nov "
                                        "1994 08:49:37 GMT\r\n",
                                        QByteArray(20000, 'x')))});
    m_Server.Script("/p", {R::Plain(Ok("<p>text</p>", "text/html; charset=utf-8"))});
    m_Client.OnHeaderInfo = nullptr;
    std::atomic<int> onUiThread{0};
    m_Client.HeaderFilter = [&](int status, const std::string& type) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onUiThread;
        return status == 200 && type.rfind("text/", 0) == 0;
    };
    THttpHeaderInfo seen;
    m_Client.OnDoneInterrupted = [&](TCustomHttpClient*) {
        m_Rec.Note("DoneInterrupted");
        seen = m_Client.HeaderInfo();
    };
    m_Rec.Events.clear();
    Fetch(m_Server.Url("/img.png"));
    EXPECT_EQ(m_Rec.Events, (Events{"DoneInterrupted"}));
    EXPECT_TRUE(seen.Valid);
    EXPECT_EQ(seen.ErrorCode, 200);
    EXPECT_EQ(seen.ContentType, "image/png");
    EXPECT_EQ(seen.ContentLength, 20000);
    EXPECT_EQ(DateTimeToUnix(seen.LastModified),
              DateTimeToUnix(ParseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT")));
    m_Rec.Events.clear();
    Fetch(m_Server.Url("/p"));
    EXPECT_EQ(m_Rec.Events, (Events{"Done"}));
    EXPECT_EQ(m_Rec.Body, "<p>text</p>");
    EXPECT_EQ(m_Client.HeaderInfo().ContentType, "text/html; charset=utf-8");
    EXPECT_EQ(onUiThread, 0);
}
