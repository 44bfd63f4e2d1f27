// The FTP client under TLS against pyftpdlib's TLS handler: explicit TLS with
// and without protected data and implicit TLS, in both transfer modes, with
// the server refusing data connections that do not resume the control
// connection's session; TLS refused, and certificates no authority vouches
// for. The test's own authority is trusted for the run through Qt's default
// configuration, on top of the system's authorities.

#include "FtpTestSupport.h"
#include "PyftpdlibServer.h"
#include "TestAuthority.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs TFtpClient over TLS against a pyftpdlib server started by PyftpdlibServer, using
// certificates from the test authority. The FtpTls fixture starts the server in a chosen mode with
// a trusted or untrusted certificate, points the client at it and runs each request to its
// completion through an FtpRecorder. The session tests upload three files, read them back from the
// server's home folder and search the server's log for PROT and session-resumption markers. The
// certificate tests check the details of a refused certificate and then trust it by fingerprint.
// Joined turns the recorder's display lines into one text for failure messages.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

class FtpTls : public WithTrustedAuthority<::testing::Test> {
  protected:
    // A non-empty s_why fails every test at once with that text.
    void SetUp() override { ASSERT_TRUE(s_why.empty()) << s_why; }

    // The default uses the authority-signed certificate; passing false uses the untrusted pair. An
    // ASSERT in this void helper returns only from it, leaving the client unconfigured.
    void StartServer(PyftpdlibServer::Mode mode, const QString& address = "127.0.0.1",
                     bool trustedCertificate = true) {
        const QString cert = trustedCertificate ? s_authority->ServerCertificate()
                                                : s_authority->UntrustedCertificate();
        const QString key =
            trustedCertificate ? s_authority->ServerKey() : s_authority->UntrustedKey();
        std::string why;
        ASSERT_TRUE(m_Server.Start(mode, cert, key, why, address)) << why;
        m_Client.SetHostName(address.toStdString());
        // The port comes from the started server.
        m_Client.SetPort(std::to_string(m_Server.Port()));
        m_Client.SetUserName(PyftpdlibServer::kUser);
        m_Client.SetPassWord(PyftpdlibServer::kPass);
    }

    // The default 30000 ms allows for the multi-megabyte upload; a few calls pass 20000.
    RequestDone Run(const std::function<void()>& start, int ms = 30000) {
        return m_Rec.Run(start, ms);
    }
    std::string WriteLocal(const QString& name, const QByteArray& data) {
        return WriteTestFile(m_Local.filePath(name), data);
    }

    // A missing file reads as "(missing)", which never equals the empty test file, so a lost empty
    // upload still fails.
    QByteArray ReadRemote(const QString& path) const {
        QFile f(m_Server.Home() + "/" + path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // value(0) takes the first certificate in the file, or an empty one if the file holds none.
    static std::string FingerprintOf(const QString& file) {
        return CertificateFingerprint(QSslCertificate::fromPath(file).value(0));
    }

    PyftpdlibServer m_Server;
    TFtpClient m_Client;
    // Declared after m_Client so the client is built first.
    FtpRecorder m_Rec{m_Client};
    QTemporaryDir m_Local;
};

struct TlsCase {
    const char* Name;
    TFtpTlsMode Tls;
    PyftpdlibServer::Mode Server;
    bool Passive;
};

class FtpTlsSession : public FtpTls, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(FtpTlsSession, UploadsIntactAndProtectsTheDataAsAsked) {
    const TlsCase& c = GetParam();
    StartServer(c.Server);
    m_Client.SetTlsMode(c.Tls);
    m_Client.SetPassive(c.Passive);
    ASSERT_EQ(Run([&] { m_Client.Connect(); }), (RequestDone{rqConnect, 0}))
        << m_Client.ErrorMessage();
    // The control connection is encrypted in every mode tested, explicit or implicit.
    EXPECT_TRUE(m_Client.ControlSocket().Encrypted());
    EXPECT_EQ(Run([&] { m_Client.TypeSet(); }), (RequestDone{rqTypeSet, 0}));
    // An empty file, one a little over 3 MiB, and a text file with CRLF line ends, which must
    // arrive byte for byte under the binary type.
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"empty.bin", QByteArray()},
        {"big.bin", RandomBytes(3 * 1024 * 1024 + 17, 5)},
        {"page.html", "<html>\r\n<body>site map</body>\r\n</html>\r\n"},
    };
    for (const auto& [name, data] : files) {
        m_Client.SetLocalFileName(WriteLocal(name, data));
        m_Client.SetHostFileName(name.toStdString());
        // On failure the message carries the client's error, the server's log, the displayed lines
        // and the server's output.
        EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, 0}))
            << name.toStdString() << ": " << m_Client.ErrorMessage() << "\n"
            << m_Server.Log() << Joined(m_Rec.Display) << m_Server.Output();
    }
    EXPECT_EQ(Run([&] { m_Client.Quit(); }), (RequestDone{rqQuit, 0}));
    for (const auto& [name, data] : files) {
        const QByteArray remote = ReadRemote(name);
        EXPECT_TRUE(remote == data) << name.toStdString() << ": " << remote.size() << " of "
                                    << data.size() << " bytes arrived\n"
                                    << m_Server.Output();
    }

    const std::string log = m_Server.Log();
    // The server refuses data connections that do not resume the session, so this marker must
    // never appear.
    EXPECT_EQ(log.find("DATA NOT RESUMED"), std::string::npos) << log;
    // True for protected data and for implicit TLS, false for control-only.
    const bool protectedData = c.Tls != ftpTlsControl;
    // Every protected data connection resumed the control connection's
    // session; clear data connections never reach the check.
    EXPECT_EQ(log.find("DATA RESUMED") != std::string::npos, protectedData) << log;
    // PROT is sent in every mode, control-only included.
    EXPECT_NE(log.find("CMD PROT"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FtpTlsSession,
    ::testing::Values(
        TlsCase{"ControlOnlyPassive", ftpTlsControl, PyftpdlibServer::Mode::Explicit, true},
        TlsCase{"ControlOnlyActive", ftpTlsControl, PyftpdlibServer::Mode::Explicit, false},
        TlsCase{"ProtectedDataPassive", ftpTlsControlAndData, PyftpdlibServer::Mode::Explicit,
                true},
        TlsCase{"ProtectedDataActive", ftpTlsControlAndData, PyftpdlibServer::Mode::Explicit,
                false},
        TlsCase{"ImplicitPassive", ftpTlsImplicit, PyftpdlibServer::Mode::Implicit, true},
        TlsCase{"ImplicitActive", ftpTlsImplicit, PyftpdlibServer::Mode::Implicit, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FtpTls, ServerWithoutTlsEndsTheConnectBeforeAnyLogin) {
    StartServer(PyftpdlibServer::Mode::Plain);
    m_Client.SetTlsMode(ftpTlsControlAndData);
    const RequestDone done = Run([&] { m_Client.Connect(); }, 20000);
    EXPECT_EQ(done.Kind, rqConnect);
    // The connect fails and the error mentions the refusal; the control connection is closed
    // before USER or PASS, so the credentials never go out in clear.
    EXPECT_NE(done.Error, 0);
    EXPECT_NE(m_Client.ErrorMessage().find("refused TLS"), std::string::npos)
        << m_Client.ErrorMessage();
    EXPECT_FALSE(m_Client.ControlConnectionOpen());
    // A condition that never holds makes WaitUntil simply wait 300 ms.
    WaitUntil([] { return false; }, 300); // the server logs what it got
    EXPECT_FALSE(m_Server.Logged("CMD USER")) << m_Server.Log();
    EXPECT_FALSE(m_Server.Logged("CMD PASS")) << m_Server.Log();
}

TEST_F(FtpTls, ImplicitClientAgainstAPlainServerFailsInBoundedTime) {
    StartServer(PyftpdlibServer::Mode::Plain);
    // The client starts TLS at once on a server that speaks plain FTP; the 20-second limit on Run
    // checks that the failure arrives in bounded time.
    m_Client.SetTlsMode(ftpTlsImplicit);
    const RequestDone done = Run([&] { m_Client.Connect(); }, 20000);
    EXPECT_EQ(done.Kind, rqConnect);
    EXPECT_NE(done.Error, 0);
    EXPECT_NE(m_Client.ErrorMessage().find("TLS failed"), std::string::npos)
        << m_Client.ErrorMessage();
    EXPECT_FALSE(m_Server.Logged("CMD USER"));
}

struct CertificateCase {
    const char* Name;
    const char* Address; // the server's certificate names 127.0.0.1 and localhost
    bool SignedByAuthority;
    // Text expected somewhere in the refused certificate's reason.
    const char* Reason;
};

class FtpTlsCertificate : public FtpTls, public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(FtpTlsCertificate, IsRefusedWithItsDetailsUntilItsFingerprintIsTrusted) {
    const CertificateCase& c = GetParam();
    StartServer(PyftpdlibServer::Mode::Explicit, c.Address, c.SignedByAuthority);
    const QString file = c.SignedByAuthority ? s_authority->ServerCertificate()
                                             : s_authority->UntrustedCertificate();
    const std::string fingerprint = FingerprintOf(file);
    m_Client.SetTlsMode(ftpTlsControlAndData);

    // Another certificate's fingerprint does not make this one trusted.
    m_Client.SetTrustedCertificates(
        {FingerprintOf(c.SignedByAuthority ? s_authority->UntrustedCertificate()
                                           : s_authority->ServerCertificate())});
    // The first connect trusts only the other certificate's fingerprint, so it must be refused.
    const RequestDone refused = Run([&] { m_Client.Connect(); }, 20000);
    EXPECT_EQ(refused.Kind, rqConnect);
    EXPECT_NE(refused.Error, 0);
    ASSERT_TRUE(m_Client.CertificateRefused()) << m_Client.ErrorMessage();
    const TFtpCertificateInfo& info = m_Client.RefusedCertificate();
    EXPECT_EQ(info.Sha256, fingerprint);
    EXPECT_EQ(info.Subject, "127.0.0.1");
    // The issuer is the authority for the signed certificate, and the certificate's own subject
    // when it is self-signed.
    EXPECT_EQ(info.Issuer, c.SignedByAuthority ? "Tessaly Test Authority" : "127.0.0.1");
    EXPECT_FALSE(info.ValidFrom.empty());
    EXPECT_FALSE(info.ValidUntil.empty());
    EXPECT_NE(info.Reason.find(c.Reason), std::string::npos) << info.Reason;
    // The error text includes the fingerprint, so a user can compare it before trusting it.
    EXPECT_NE(m_Client.ErrorMessage().find(fingerprint), std::string::npos);
    // The refusal comes before login.
    EXPECT_FALSE(m_Server.Logged("CMD USER"));

    // Trusted by its fingerprint (lower case, no colons: any spelling), it
    // is taken for the control and the protected data connections.
    std::string plain;
    // Colons are dropped and letters lowered, so "AB:CD:EF" becomes "abcdef".
    for (char ch : fingerprint)
        if (ch != ':')
            plain += char(std::tolower(static_cast<unsigned char>(ch)));
    // Replaces the earlier list, so the other certificate's fingerprint is no longer trusted.
    m_Client.SetTrustedCertificates({plain});
    ASSERT_EQ(Run([&] { m_Client.Connect(); }), (RequestDone{rqConnect, 0}))
        << m_Client.ErrorMessage();
    EXPECT_FALSE(m_Client.CertificateRefused());
    m_Client.SetLocalFileName(WriteLocal("a.txt", "trusted"));
    m_Client.SetHostFileName("a.txt");
    // The upload uses a protected data connection, showing that the trust covers it too.
    EXPECT_EQ(Run([&] { m_Client.Put(); }), (RequestDone{rqPut, 0})) << m_Client.ErrorMessage();
    EXPECT_EQ(Run([&] { m_Client.Quit(); }), (RequestDone{rqQuit, 0}));
    EXPECT_EQ(ReadRemote("a.txt"), QByteArray("trusted"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FtpTlsCertificate,
    ::testing::Values(CertificateCase{"SelfSigned", "127.0.0.1", false, "self-signed"},
                      CertificateCase{"OtherHostName", "127.0.0.2", true,
                                      "issued for localhost, 127.0.0.1, not for 127.0.0.2"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FtpTls, FeatTellsWhetherAPlainServerOffersTls) {
    // Each mode gets its own server and plain client, so nothing carries over between iterations.
    for (auto mode : {PyftpdlibServer::Mode::Offered, PyftpdlibServer::Mode::Plain}) {
        PyftpdlibServer other;
        std::string why;
        ASSERT_TRUE(
            other.Start(mode, s_authority->ServerCertificate(), s_authority->ServerKey(), why))
            << why;
        TFtpClient plain;
        FtpRecorder r(plain);
        plain.SetHostName("127.0.0.1");
        plain.SetPort(std::to_string(other.Port()));
        plain.SetUserName(PyftpdlibServer::kUser);
        plain.SetPassWord(PyftpdlibServer::kPass);
        // Makes the client send FEAT during the connect; ServerOffersTls then reflects the answer.
        plain.SetAskFeatures(true);
        plain.Connect();
        // Allows up to 20 seconds for the connect completion.
        ASSERT_TRUE(r.WaitDone(1, 20000));
        EXPECT_EQ(r.Last(), (RequestDone{rqConnect, 0})) << plain.ErrorMessage();
        EXPECT_EQ(plain.ServerOffersTls(), mode == PyftpdlibServer::Mode::Offered);
        EXPECT_TRUE(other.Logged("CMD FEAT"));
    }
}

} // namespace
