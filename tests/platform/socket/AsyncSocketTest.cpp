// TAsyncSocket over loopback: lookups, connect outcomes, listen and take
// over, sending paced by the data-sent event, and data delivered before the
// close that follows it; and the fingerprint spellings accepted for TLS.

#include "AsyncSocket.h"
#include "TestAuthority.h"
#include "WaitUntil.h"

#include <QEventLoop>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <netdb.h>
#include <string>

namespace {

template <class F> std::string ThrownText(F&& f) {
    try {
        f();
    } catch (const ESocketException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(AsyncSocketLookup, DottedAddressIsReportedLaterWithoutTheResolver) {
    TAsyncSocket s;
    int result = -1;
    s.OnDnsLookupDone = [&](int error) { result = error; };
    s.DnsLookup("127.0.0.1");
    EXPECT_EQ(result, -1); // never from inside the call
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.DnsResult(), "127.0.0.1");
}

TEST(AsyncSocketLookup, NamesResolveIPv4FirstAndUnknownNamesGiveTheResolverError) {
    TAsyncSocket s;
    int result = -1;
    s.OnDnsLookupDone = [&](int error) { result = error; };
    s.DnsLookup("localhost");
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.DnsResult(), "127.0.0.1");

    result = -1;
    s.DnsLookup("no-such-host.invalid");
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, EAI_NONAME);
    EXPECT_EQ(ResolverErrorText(result), gai_strerror(EAI_NONAME));
}

TEST(AsyncSocketLookup, EmptyNameRaisesAndCancelledLookupStaysSilent) {
    TAsyncSocket s;
    EXPECT_EQ(ThrownText([&] { s.DnsLookup(""); }), "DNS lookup: invalid host name.");
    int calls = 0;
    s.OnDnsLookupDone = [&](int) { ++calls; };
    s.DnsLookup("127.0.0.1");
    s.CancelDnsLookup();
    s.DnsLookup("localhost");
    s.CancelDnsLookup();
    EXPECT_FALSE(s.DnsLookupPending());
    // A lookup started afterwards is the only one reported.
    s.DnsLookup("127.0.0.2");
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.DnsResult(), "127.0.0.2");
}

TEST(AsyncSocketConnect, BadAddressOrPortRaises) {
    TAsyncSocket s;
    s.Addr = "not-an-address";
    s.Port = "21";
    EXPECT_EQ(ThrownText([&] { s.Connect(); }), "Connect: invalid address not-an-address");
    s.Addr = "127.0.0.1";
    s.Port = "70000";
    EXPECT_EQ(ThrownText([&] { s.Connect(); }), "Port: invalid port 70000");
    s.Port = "no-such-service";
    EXPECT_EQ(ThrownText([&] { s.Connect(); }), "Port: unknown service no-such-service");
    EXPECT_EQ(s.State(), wsClosed);
}

TEST(AsyncSocketConnect, RefusedConnectReportsTheErrorNumber) {
    TAsyncSocket listener;
    listener.Addr = "127.0.0.1";
    listener.Listen();
    const int port = listener.LocalPort();
    listener.Close();

    TAsyncSocket s;
    int result = -1;
    s.OnSessionConnected = [&](int error) { result = error; };
    s.Addr = "127.0.0.1";
    s.Port = std::to_string(port);
    s.Connect();
    EXPECT_EQ(s.State(), wsConnecting);
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, ECONNREFUSED);
    EXPECT_EQ(SocketErrorText(result), "Connection refused");
    EXPECT_EQ(s.State(), wsClosed);
}

// A listener that takes over its first connection, and a client to it.
struct Pair {
    TAsyncSocket Server;
    TAsyncSocket Client;
    bool Accepted = false;
    bool Connected = false;

    Pair() {
        Server.Addr = "127.0.0.1";
        Server.Listen();
        Server.OnSessionAvailable = [this](int) {
            Server.TakeOverPendingConnection();
            Accepted = true;
        };
        Client.OnSessionConnected = [this](int error) { Connected = error == 0; };
        Client.Addr = "127.0.0.1";
        Client.Port = std::to_string(Server.LocalPort());
        Client.Connect();
    }
    bool WaitOpen() {
        return WaitUntil([&] { return Accepted && Connected; });
    }
};

TEST(AsyncSocketTransfer, SendsPacedByDataSentAndDeliversEveryByte) {
    Pair p;
    ASSERT_TRUE(p.WaitOpen());
    EXPECT_EQ(p.Server.State(), wsConnected);
    EXPECT_EQ(p.Client.PeerPort(), p.Server.LocalPort());
    EXPECT_EQ(p.Client.PeerAddr(), "127.0.0.1");
    int sndbuf = 0;
    EXPECT_TRUE(p.Client.ReadSendBufferSize(sndbuf));
    EXPECT_GT(sndbuf, 0);
    EXPECT_TRUE(p.Client.SetLinger(false, 0));

    // The receiver takes a little at a time: what it leaves is offered again.
    std::string received;
    p.Server.OnDataAvailable = [&](int) {
        char buf[100];
        const auto n = p.Server.Receive(buf, sizeof buf);
        received.append(buf, size_t(n));
    };
    std::string sent;
    int blocks = 0;
    std::function<void()> sendBlock = [&] {
        if (blocks == 200)
            return;
        std::string block(1514, char('a' + blocks % 26));
        ++blocks;
        sent += block;
        EXPECT_EQ(p.Client.Send(block.data(), std::int64_t(block.size())), 1514);
    };
    int depth = 0;
    int deepest = 0;
    p.Client.OnDataSent = [&](int) {
        deepest = std::max(deepest, ++depth);
        sendBlock();
        --depth;
    };
    sendBlock();
    EXPECT_EQ(blocks, 1); // OnDataSent never comes from inside Send
    ASSERT_TRUE(WaitUntil([&] { return received.size() == sent.size() && blocks == 200; }));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(deepest, 1);

    // Closing one end reports the close there at once, and at the peer later.
    int localClosed = -1;
    int peerClosed = -1;
    p.Client.OnSessionClosed = [&](int error) { localClosed = error; };
    p.Server.OnSessionClosed = [&](int error) { peerClosed = error; };
    p.Client.Close();
    EXPECT_EQ(localClosed, 0);
    EXPECT_EQ(p.Client.State(), wsClosed);
    EXPECT_EQ(p.Client.Send("x", 1), -1);
    ASSERT_TRUE(WaitUntil([&] { return peerClosed != -1; }));
    EXPECT_EQ(peerClosed, 0);
}

TEST(AsyncSocketTransfer, DataSentJustBeforeTheCloseArrivesBeforeTheCloseEvent) {
    Pair p;
    ASSERT_TRUE(p.WaitOpen());
    std::string received;
    bool closed = false;
    std::string receivedAtClose;
    p.Server.OnDataAvailable = [&](int) {
        char buf[7];
        received.append(buf, size_t(p.Server.Receive(buf, sizeof buf)));
    };
    p.Server.OnSessionClosed = [&](int) {
        closed = true;
        receivedAtClose = received;
    };
    const std::string text = "221 Goodbye and some more text after it\r\n";
    p.Client.OnDataSent = [&](int) { p.Client.Close(); };
    p.Client.Send(text.data(), std::int64_t(text.size()));
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_EQ(receivedAtClose, text);
}

TEST(AsyncSocketTransfer, AnExceptionInAHandlerGoesToOnBgExceptionOrClosesTheSocket) {
    Pair p;
    ASSERT_TRUE(p.WaitOpen());
    std::string caught;
    p.Server.OnDataAvailable = [](int) { throw std::runtime_error("handler failed"); };
    p.Server.OnBgException = [&](const std::exception& e, bool& canClose) {
        caught = e.what();
        canClose = false;
    };
    p.Client.Send("a", 1);
    ASSERT_TRUE(WaitUntil([&] { return !caught.empty(); }));
    EXPECT_EQ(caught, "handler failed");
    EXPECT_EQ(p.Server.State(), wsConnected);

    p.Server.OnBgException = nullptr;
    p.Client.Send("b", 1);
    ASSERT_TRUE(WaitUntil([&] { return p.Server.State() == wsClosed; }));
}

// Accepted fingerprints come from people and stored settings in any spelling;
// text that is not a whole SHA-256 digest must never match a certificate.
TEST(AsyncSocketTls, FingerprintsAreNormalizedFromAnySpellingOrRefused) {
    const std::string hex = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";
    std::string canonical;
    for (size_t i = 0; i < hex.size(); i += 2)
        canonical += (canonical.empty() ? "" : ":") + hex.substr(i, 2);
    std::transform(canonical.begin(), canonical.end(), canonical.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    std::string spaced;
    for (size_t i = 0; i < hex.size(); i += 2)
        spaced += hex.substr(i, 2) + " ";
    const struct {
        std::string Text;
        std::string Expected;
    } cases[] = {
        {hex, canonical},
        {canonical, canonical},
        {spaced, canonical},
        {hex.substr(2), ""},       // a byte short
        {hex + "00", ""},          // a byte long
        {hex.substr(1) + "g", ""}, // not hex
        {hex.substr(1) + "-", ""}, // a separator it does not know
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeFingerprint(c.Text), c.Expected) << c.Text;
}

// A TLS server that sends something only after the client has sent all it
// had and closed (as a slow server sends its session tickets late), and only
// then reads. The client must not answer that late data with a reset, which
// would throw away what the server had not read yet.
TEST(AsyncSocketTls, DataArrivingAfterTheCloseDoesNotCutTheUploadShort) {
    TestAuthority authority;
    const std::string made = authority.Make();
    if (!made.empty())
        GTEST_SKIP() << made;
    const char* script = R"(
import socket, ssl, sys, time
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
ls = socket.socket()
ls.bind(("127.0.0.1", 0))
ls.listen(1)
print(ls.getsockname()[1], flush=True)
c, _ = ls.accept()
s = ctx.wrap_socket(c, server_side=True)
got = len(s.recv(65536))
time.sleep(1.0)
s.sendall(b"late")
try:
    while True:
        b = s.recv(65536)
        if not b:
            break
        got += len(b)
    print("received", got, "clean", flush=True)
except Exception as e:
    print("received", got, "broken", type(e).__name__, flush=True)
)";
    QProcess server;
    server.start("python3", {"-c", script, authority.ServerCertificate(), authority.ServerKey()});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().toStdString();
    const QByteArray port = server.readLine().trimmed();

    TAsyncSocket client;
    int connected = -1;
    int tlsDone = -1;
    client.OnSessionConnected = [&](int error) { connected = error; };
    client.OnTlsDone = [&](int error) { tlsDone = error; };
    client.Addr = "127.0.0.1";
    client.Port = port.toStdString();
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return connected != -1; }));
    ASSERT_EQ(connected, 0);
    const QSslCertificate certificate =
        QSslCertificate::fromPath(authority.ServerCertificate()).value(0);
    client.StartTls(QSslConfiguration::defaultConfiguration(), "127.0.0.1",
                    {CertificateFingerprint(certificate)});
    ASSERT_TRUE(WaitUntil([&] { return tlsDone != -1; }));
    ASSERT_EQ(tlsDone, 0) << client.TlsError();

    // More than the server's receive buffer holds, less than the system
    // takes from the client: the client closes with much of it still on its
    // way when the late data comes.
    const std::string block(64 * 1024, 'u');
    const int blocks = 16;
    int sent = 0;
    client.OnDataSent = [&](int) {
        if (sent == blocks) {
            client.Close();
            return;
        }
        ++sent;
        client.Send(block.data(), std::int64_t(block.size()));
    };
    ++sent;
    client.Send(block.data(), std::int64_t(block.size()));
    ASSERT_TRUE(WaitUntil([&] { return client.State() == wsClosed; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return server.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(server.readAllStandardOutput().trimmed().toStdString(),
              "received " + std::to_string(block.size() * blocks) + " clean");
}

TEST(AsyncSocketListen, TakingOverStopsListening) {
    Pair p;
    ASSERT_TRUE(p.WaitOpen());
    const int port = p.Server.LocalPort();
    TAsyncSocket second;
    int result = -1;
    second.OnSessionConnected = [&](int error) { result = error; };
    second.Addr = "127.0.0.1";
    second.Port = std::to_string(port);
    second.Connect();
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    EXPECT_EQ(result, ECONNREFUSED);
}

} // namespace
