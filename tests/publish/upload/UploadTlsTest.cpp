// Uploads to FTP-over-TLS sites against pyftpdlib's TLS handler: the
// certificate question and what its answer leaves in the site record, the
// unattended refusal, a server that refuses TLS, the plain-FTP notice, and the
// connection test. The test authority is trusted for the run through Qt's
// default configuration.
#include "PyftpdlibServer.h"
#include "TempConfigHome.h"
#include "TestAuthority.h"
#include "UploadRun.h"
#include "WaitUntil.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace tessaly {
namespace {

// Observer for TLS runs. It answers the certificate question with the preset Answer, which is
// Cancel unless a test changes it, and records the host and certificate of each question and each
// host that offers TLS.
struct TlsRecorder : TUploadObserver {
    std::vector<std::string> Errors, Offers, Hosts;
    std::vector<TFtpCertificateInfo> Asked;
    TCertificateAnswer Answer = TCertificateAnswer::Cancel;
    int FinishedCount = 0;
    bool Success = false;

    void ShowStatus(const std::string&) override {}
    void ShowFile(const std::string&, std::int64_t) override {}
    void ShowProgress(std::int64_t, std::int64_t) override {}
    // Always yes, so a folder question never stops a TLS test.
    bool AskCreateFolder() override { return true; }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void Finished(bool ok) override {
        ++FinishedCount;
        Success = ok;
    }
    TCertificateAnswer AskTrustCertificate(const std::string& host,
                                           const TFtpCertificateInfo& cert) override {
        Hosts.push_back(host);
        Asked.push_back(cert);
        return Answer;
    }
    void ServerOffersTls(const std::string& host) override { Offers.push_back(host); }
};

// Each test gets its own configuration home, its own store, and a server started by StartServer in
// the mode it needs. The local sitemap.xml holds "<urlset/>\n" (10 bytes) 5000 times, which is
// 50,000 bytes.
class UploadTls : public WithTrustedAuthority<::testing::Test> {
  protected:
    void SetUp() override {
        // An empty s_why means the test authority was set up.
        ASSERT_TRUE(s_why.empty()) << s_why;
        QFile f(m_Local.filePath("sitemap.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m_Content);
        m_Files = {f.fileName().toStdString()};
    }

    // Picks the certificate and key pair signed by the test authority, or the untrusted pair.
    void StartServer(PyftpdlibServer::Mode mode, bool trustedCertificate = true) {
        std::string why;
        ASSERT_TRUE(m_Server.Start(
            mode,
            trustedCertificate ? s_authority->ServerCertificate()
                               : s_authority->UntrustedCertificate(),
            trustedCertificate ? s_authority->ServerKey() : s_authority->UntrustedKey(), why))
            << why;
    }

    // The site, saved in the store so the run can write back to it.
    TServerData SavedSite(int protocol) {
        // The record is saved and then loaded back, so the run works on the stored entry and can
        // write its trust decisions back to it.
        TServerData s;
        s.ItemName = "TLS site";
        s.HostName = "127.0.0.1";
        s.Port = m_Server.Port();
        s.Username = PyftpdlibServer::kUser;
        s.Password = PyftpdlibServer::kPass;
        s.SavePassword = true;
        s.PassiveMode = true;
        s.Timeout = 10;
        s.Protocol = protocol;
        std::vector<TServerData> list = {s};
        std::string error;
        EXPECT_TRUE(m_Store.SaveProfiles(list, error)) << error;
        return m_Store.LoadServerData("TLS site");
    }

    // The store lets the run save what it learns. EXPECT, so a run that times out still returns
    // its outcome to the caller.
    TUploadOutcome Upload(const TServerData& site, TlsRecorder& rec, bool unattended = false,
                          std::vector<std::string>* warnings = nullptr) {
        TUploadRun run(m_Files, site, "", rec);
        run.SetStore(&m_Store);
        run.SetUnattended(unattended);
        if (warnings)
            run.SetWarningSink([warnings](const std::string& w) { warnings->push_back(w); });
        run.Start();
        EXPECT_TRUE(WaitUntil([&] { return rec.FinishedCount > 0; }, 30000));
        return run.Outcome();
    }

    static std::string FingerprintOf(const QString& file) {
        // value(0) gives an empty certificate when the file holds none.
        return CertificateFingerprint(QSslCertificate::fromPath(file).value(0));
    }

    QByteArray Remote(const QString& name) const {
        QFile f(m_Server.Home() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    TempConfigHome m_Home;
    TServerStore m_Store;
    PyftpdlibServer m_Server;
    QTemporaryDir m_Local;
    QByteArray m_Content = QByteArray("<urlset/>\n").repeated(5000);
    std::vector<std::string> m_Files;
};

// With a trusted certificate, no question is asked; one file of 50,000 bytes is sent and arrives
// unchanged.
TEST_F(UploadTls, ProtectedUploadReportsFilesAndBytes) {
    StartServer(PyftpdlibServer::Mode::Explicit);
    TlsRecorder rec;
    const TUploadOutcome out = Upload(SavedSite(kProtocolFtpTlsData), rec);
    EXPECT_TRUE(out.Success) << out.Error;
    EXPECT_EQ(out.FilesSent, 1);
    EXPECT_EQ(out.BytesSent, m_Content.size());
    EXPECT_TRUE(rec.Asked.empty());
    EXPECT_TRUE(Remote("sitemap.xml") == m_Content);
    // The server log must contain "DATA RESUMED".
    EXPECT_TRUE(m_Server.Logged("DATA RESUMED"));
}

// The first run asks once, and its answer stores the fingerprint. The second run, given the
// reloaded record, is not asked, and an unattended third run succeeds as well.
TEST_F(UploadTls, TrustingAnUntrustedCertificateStoresItAndTheNextRunTakesItWithoutAsking) {
    StartServer(PyftpdlibServer::Mode::Explicit, false);
    const std::string fingerprint = FingerprintOf(s_authority->UntrustedCertificate());
    TlsRecorder first;
    first.Answer = TCertificateAnswer::TrustForThisSite;
    const TUploadOutcome out = Upload(SavedSite(kProtocolFtpTlsData), first);
    EXPECT_TRUE(out.Success) << out.Error;
    ASSERT_EQ(first.Asked.size(), 1u);
    EXPECT_EQ(first.Asked[0].Sha256, fingerprint);
    EXPECT_NE(first.Asked[0].Reason.find("self-signed"), std::string::npos);
    // The host in the question is given as host:port.
    EXPECT_EQ(first.Hosts[0], "127.0.0.1:" + std::to_string(m_Server.Port()));
    EXPECT_EQ(m_Store.LoadServerData("TLS site").TrustedCertificate, fingerprint);

    TlsRecorder second;
    EXPECT_TRUE(Upload(m_Store.LoadServerData("TLS site"), second).Success);
    EXPECT_TRUE(second.Asked.empty());
    // Unattended too, now that it is trusted.
    TlsRecorder third;
    EXPECT_TRUE(Upload(m_Store.LoadServerData("TLS site"), third, true).Success);
}

// Cancel, the default answer, fails with "not trusted". An unattended run asks nothing and reports
// one error holding the fingerprint and the "choose Trust" hint. Neither run stores anything,
// sends USER or leaves a file.
TEST_F(UploadTls, ACancelledOrUnattendedCertificateQuestionSendsNothing) {
    StartServer(PyftpdlibServer::Mode::Explicit, false);
    const std::string fingerprint = FingerprintOf(s_authority->UntrustedCertificate());
    const TServerData site = SavedSite(kProtocolFtpTlsData);

    TlsRecorder cancelled;
    const TUploadOutcome out = Upload(site, cancelled);
    EXPECT_FALSE(out.Success);
    EXPECT_EQ(cancelled.Asked.size(), 1u);
    EXPECT_NE(out.Error.find("not trusted"), std::string::npos) << out.Error;

    TlsRecorder unattended;
    const TUploadOutcome refused = Upload(site, unattended, true);
    EXPECT_FALSE(refused.Success);
    EXPECT_TRUE(unattended.Asked.empty());
    ASSERT_EQ(unattended.Errors.size(), 1u);
    EXPECT_NE(unattended.Errors[0].find(fingerprint), std::string::npos) << unattended.Errors[0];
    EXPECT_NE(unattended.Errors[0].find("choose Trust"), std::string::npos);

    EXPECT_TRUE(m_Store.LoadServerData("TLS site").TrustedCertificate.empty());
    // No "CMD USER" in the server log shows that the login never started.
    EXPECT_FALSE(m_Server.Logged("CMD USER"));
    EXPECT_EQ(Remote("sitemap.xml"), QByteArray("(missing)"));
}

// A certificate from a trusted authority that has expired is no better than
// an unknown one: asked about in the window, refused unattended, nothing of
// the login sent.
TEST_F(UploadTls, AnExpiredCertificateIsAskedAboutOrRefused) {
    std::string why;
    // Started directly, because StartServer only knows the trusted and the untrusted pairs.
    ASSERT_TRUE(m_Server.Start(PyftpdlibServer::Mode::Explicit, s_authority->ExpiredCertificate(),
                               s_authority->ExpiredKey(), why))
        << why;
    const std::string fingerprint = FingerprintOf(s_authority->ExpiredCertificate());
    const TServerData site = SavedSite(kProtocolFtpTlsData);
    TlsRecorder cancelled;
    EXPECT_FALSE(Upload(site, cancelled).Success);
    ASSERT_EQ(cancelled.Asked.size(), 1u);
    TlsRecorder unattended;
    EXPECT_FALSE(Upload(site, unattended, true).Success);
    ASSERT_EQ(unattended.Errors.size(), 1u);
    EXPECT_NE(unattended.Errors[0].find(fingerprint), std::string::npos) << unattended.Errors[0];
    EXPECT_NE(unattended.Errors[0].find("expired"), std::string::npos) << unattended.Errors[0];
    EXPECT_FALSE(m_Server.Logged("CMD USER"));
}

// Both TLS protocols must fail with "refused TLS" against a plain server, before any USER is sent.
TEST_F(UploadTls, AServerWithoutTlsEndsTheRunBeforeTheLogin) {
    StartServer(PyftpdlibServer::Mode::Plain);
    for (int protocol : {kProtocolFtpTls, kProtocolFtpTlsData}) {
        TlsRecorder rec;
        const TUploadOutcome out = Upload(SavedSite(protocol), rec);
        EXPECT_FALSE(out.Success);
        EXPECT_NE(out.Error.find("refused TLS"), std::string::npos) << out.Error;
    }
    EXPECT_FALSE(m_Server.Logged("CMD USER"));
}

// The plain-FTP site succeeds and is told once, and TlsOffered is saved. The unattended second
// run, from the reloaded record, gets no notice but exactly one warning.
TEST_F(UploadTls, APlainSiteHearsOnceThatItsServerOffersTlsAndUnattendedRunsWarn) {
    StartServer(PyftpdlibServer::Mode::Offered);
    TlsRecorder first;
    EXPECT_TRUE(Upload(SavedSite(kProtocolFtp), first).Success);
    EXPECT_EQ(first.Offers, std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(m_Store.LoadServerData("TLS site").TlsOffered);

    TlsRecorder second;
    std::vector<std::string> warnings;
    EXPECT_TRUE(Upload(m_Store.LoadServerData("TLS site"), second, true, &warnings).Success);
    EXPECT_TRUE(second.Offers.empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("unencrypted"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("offers TLS"), std::string::npos) << warnings[0];
}

TEST_F(UploadTls, ConnectionTestListsTheFolderOrSaysWhyNot) {
    StartServer(PyftpdlibServer::Mode::Implicit);
    // The temporary QFile closes at the end of the statement, leaving an empty file, so the folder
    // holds two entries.
    QFile(m_Server.Home() + "/a.html").open(QIODevice::WriteOnly);
    QFile(m_Server.Home() + "/b.html").open(QIODevice::WriteOnly);
    TServerData site = SavedSite(kProtocolFtpImplicit);
    TlsRecorder rec;
    TUploadOutcome ok = TestConnection(site, rec);
    EXPECT_TRUE(ok.Success) << ok.Error;
    EXPECT_NE(ok.Summary.find("over TLS"), std::string::npos) << ok.Summary;
    EXPECT_NE(ok.Summary.find("lists 2 entries"), std::string::npos) << ok.Summary;
    EXPECT_TRUE(m_Server.Logged("CMD LIST"));

    // The same site with a wrong password must fail with an error that starts with "Error 530".
    site.Password = "wrong";
    TlsRecorder bad;
    TUploadOutcome refused = TestConnection(site, bad);
    EXPECT_FALSE(refused.Success);
    EXPECT_EQ(refused.Error.rfind("Error 530", 0), 0u) << refused.Error;
}

TEST_F(UploadTls, AServerGoneMidTransferOrStalledInTheHandshakeEndsTheRunInTime) {
    StartServer(PyftpdlibServer::Mode::Explicit);
    QFile big(m_Local.filePath("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 64 MiB keeps the transfer running when the server is killed.
    big.write(QByteArray(64 * 1024 * 1024, 'x'));
    big.close();
    m_Files = {big.fileName().toStdString()};
    {
        TlsRecorder rec;
        TUploadRun run(m_Files, SavedSite(kProtocolFtpTlsData), "", rec);
        run.Start();
        // Gone as soon as data flows.
        ASSERT_TRUE(
            WaitUntil([&] { return run.Client().ByteCount() > 0 || rec.FinishedCount; }, 20000));
        m_Server.Kill();
        EXPECT_TRUE(WaitUntil([&] { return rec.FinishedCount > 0; }, 20000));
        EXPECT_FALSE(run.Outcome().Success);
        EXPECT_FALSE(run.Outcome().Error.empty());
        // The error must not carry "socket error" and must not start with "Error 4".
        EXPECT_EQ(run.Outcome().Error.find("socket error"), std::string::npos)
            << run.Outcome().Error;
        // In plain words, whichever side noticed first.
        EXPECT_NE(run.Outcome().Error.rfind("Error 4", 0), 0u) << run.Outcome().Error;
        EXPECT_EQ(run.Outcome().FilesSent, 0);
    }
    // A server that accepts but never answers the TLS handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TServerData site = SavedSite(kProtocolFtpImplicit);
    // Only this copy points at the silent port; the stored record keeps the real server's port.
    site.Port = silent.serverPort();
    site.Timeout = 1;
    TlsRecorder rec;
    const TUploadOutcome out = Upload(site, rec);
    EXPECT_FALSE(out.Success);
    EXPECT_NE(out.Error.find("did not answer for 1 seconds"), std::string::npos) << out.Error;
}

} // namespace
} // namespace tessaly
