#pragma once
// A certificate authority a test makes for itself with the openssl command:
// its own certificate, a server certificate it signed for 127.0.0.1 and
// localhost, one it signed that has expired, and a self-signed certificate no
// authority vouches for. The
// files live in a temporary folder that goes with the object.
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TestAuthority {
  public:
    // Empty text when every file was made, else why not.
    std::string Make();

    QString AuthorityFile() const { return m_Dir.path() + "/ca.pem"; }
    QString ServerCertificate() const { return m_Dir.path() + "/server.pem"; }
    QString ServerKey() const { return m_Dir.path() + "/server.key"; }
    QString UntrustedCertificate() const { return m_Dir.path() + "/untrusted.pem"; }
    QString UntrustedKey() const { return m_Dir.path() + "/untrusted.key"; }
    // Signed by the authority for 127.0.0.1, but expired in 2020.
    QString ExpiredCertificate() const { return m_Dir.path() + "/expired.pem"; }
    QString ExpiredKey() const { return m_Dir.path() + "/expired.key"; }

  private:
    QTemporaryDir m_Dir;
};

// Makes the library trust only the given authority while it lives (through
// CURL_CA_BUNDLE and SSL_CERT_FILE, which every request reads).
class TrustOnly {
  public:
    explicit TrustOnly(const QString& authorityFile);
    ~TrustOnly();
    TrustOnly(const TrustOnly&) = delete;
    TrustOnly& operator=(const TrustOnly&) = delete;

  private:
    static constexpr const char* kVariables[] = {"CURL_CA_BUNDLE", "SSL_CERT_FILE"};
    struct Saved {
        const char* Name;
        bool Had;
        QByteArray Value;
    };
    std::vector<Saved> m_Old;
};

// A test fixture (Fixture, ::testing::Test or one made from it) with one
// authority for the whole suite, which Qt's default TLS configuration trusts
// (on top of the system's authorities) from before the suite's first test
// until after its last. s_why holds why the authority could not be made,
// empty when it was.
template <class Fixture> class WithTrustedAuthority : public Fixture {
  public:
    static void SetUpTestSuite() {
        Fixture::SetUpTestSuite();
        s_authority = std::make_unique<TestAuthority>();
        s_why = s_authority->Make();
        if (!s_why.empty())
            return;
        s_saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration config = *s_saved;
        config.addCaCertificates(s_authority->AuthorityFile());
        QSslConfiguration::setDefaultConfiguration(config);
    }
    static void TearDownTestSuite() {
        if (s_saved)
            QSslConfiguration::setDefaultConfiguration(*s_saved);
        s_saved.reset();
        s_authority.reset();
        Fixture::TearDownTestSuite();
    }

  protected:
    static inline std::unique_ptr<TestAuthority> s_authority;
    static inline std::string s_why;
    // Made once the application object exists: Qt's TLS backend needs it.
    static inline std::optional<QSslConfiguration> s_saved;
};
