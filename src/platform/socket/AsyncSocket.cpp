#include "AsyncSocket.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Keeps a closed TLS connection open underneath until the peer has closed
// its side. A peer that is slow to finish the handshake sends its session
// tickets only after this side has sent everything and closed; arriving at
// a socket that is closed for good, they are answered with a reset, and the
// peer throws away whatever it had not read yet: an upload cut short that
// its server still reports as complete. Holding a second descriptor keeps
// the socket alive after Qt closes its own: once the TLS close message has
// gone, the sending side is shut (the peer sees the end of the data) and
// whatever still comes is read and dropped until the peer closes, or for
// at most kLingerMs.
class LingeringClose : public QObject {
  public:
    static constexpr int kLingerMs = 30000;

    // Takes fd (a duplicate of the socket's descriptor) and closes it.
    LingeringClose(int fd, QSslSocket* sock) : m_Fd(fd) {
        QTimer::singleShot(kLingerMs, this, [this] { deleteLater(); });
        if (sock->state() == QAbstractSocket::UnconnectedState)
            ShutSending();
        else
            connect(sock, &QAbstractSocket::disconnected, this, [this] { ShutSending(); });
    }
    ~LingeringClose() override { ::close(m_Fd); }

  private:
    void ShutSending() {
        if (m_Reading)
            return;
        m_Reading = true;
        ::shutdown(m_Fd, SHUT_WR);
        auto* notifier = new QSocketNotifier(m_Fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            char drop[4096];
            const ssize_t n = ::recv(m_Fd, drop, sizeof drop, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                notifier->setEnabled(false);
                deleteLater();
            }
        });
    }

    int m_Fd;
    bool m_Reading = false;
};

QString ToQString(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string ToStdString(const QString& s) {
    return s.toUtf8().toStdString();
}

// Qt reports socket failures as an enumeration; callers expect this
// platform's error numbers, so each kind maps back to the errno behind it.
int ErrnoFor(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return 0;
    case QAbstractSocket::HostNotFoundError:
        return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return EMSGSIZE;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return EOPNOTSUPP;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return EALREADY;
    case QAbstractSocket::TemporaryError:
        return EAGAIN;
    case QAbstractSocket::OperationError:
        return EINVAL;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return EPROTO;
    default:
        return EIO;
    }
}

// QHostInfo keeps only the resolver's text for most failures; the number is
// recovered by matching that text against the resolver's own texts.
int ResolverErrorFor(const QHostInfo& info) {
    if (info.error() == QHostInfo::NoError)
        return 0;
    if (info.error() == QHostInfo::HostNotFound)
        return EAI_NONAME;
    static const int codes[] = {EAI_AGAIN,  EAI_BADFLAGS, EAI_FAIL,     EAI_FAMILY, EAI_MEMORY,
                                EAI_NONAME, EAI_SERVICE,  EAI_SOCKTYPE, EAI_SYSTEM, EAI_OVERFLOW};
    const std::string text = ToStdString(info.errorString());
    for (int code : codes) {
        if (text == gai_strerror(code))
            return code;
    }
    return EAI_FAIL;
}

std::string Names(const QStringList& list) {
    return ToStdString(list.join(", "));
}

std::string Date(const QDateTime& when) {
    return ToStdString(when.toUTC().toString(Qt::ISODate));
}

std::string ReasonFor(const QSslError& error, const std::string& peerName) {
    const QSslCertificate cert = error.certificate();
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return "it is self-signed, and no trusted authority vouches for it";
    case QSslError::CertificateExpired:
        return "it expired on " + Date(cert.expiryDate());
    case QSslError::CertificateNotYetValid:
        return "it is not valid before " + Date(cert.effectiveDate());
    case QSslError::HostNameMismatch: {
        QStringList names = cert.subjectAlternativeNames().values(QSsl::DnsEntry);
        names += cert.subjectAlternativeNames().values(QSsl::IpAddressEntry);
        if (names.isEmpty())
            names = cert.subjectInfo(QSslCertificate::CommonName);
        return "it was issued for " + Names(names) + ", not for " + peerName;
    }
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return "no trusted authority vouches for it";
    case QSslError::CertificateRevoked:
        return "it has been revoked";
    default:
        return ToStdString(error.errorString());
    }
}

// Incoming connections arrive as TLS-capable sockets, so that a connection
// taken over from a listener can switch to TLS like one this side opened.
class TSslServer : public QTcpServer {
  public:
    using QTcpServer::QTcpServer;

  protected:
    void incomingConnection(qintptr descriptor) override {
        auto* sock = new QSslSocket(this);
        if (sock->setSocketDescriptor(descriptor))
            addPendingConnection(sock);
        else
            delete sock;
    }
};

} // namespace

std::string SocketErrorText(int error) {
    if (error == 0)
        return "No Error";
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not be buf.
    return strerror_r(error, buf, sizeof buf);
}

std::string ResolverErrorText(int error) {
    return gai_strerror(error);
}

std::string CertificateFingerprint(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
}

std::string NormalizeFingerprint(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        hex += char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 64)
        return {};
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (!out.empty())
            out += ':';
        out += hex.substr(i, 2);
    }
    return out;
}

TAsyncSocket::TAsyncSocket(QObject* parent) : QObject(parent) {}

TAsyncSocket::~TAsyncSocket() {
    ClearEvents();
    CancelDnsLookup();
    Close();
}

void TAsyncSocket::ClearEvents() {
    OnDnsLookupDone = nullptr;
    OnSessionConnected = nullptr;
    OnSessionAvailable = nullptr;
    OnDataAvailable = nullptr;
    OnDataSent = nullptr;
    OnSessionClosed = nullptr;
    OnTlsDone = nullptr;
    OnBgException = nullptr;
}

void TAsyncSocket::Fire(const TSocketEvent& ev, int error) {
    if (!ev)
        return;
    // A copy, since the handler may replace or clear the event it runs from.
    TSocketEvent handler = ev;
    try {
        try {
            handler(error);
        } catch (const std::exception& e) {
            bool canClose = true;
            if (OnBgException) {
                TBgExceptionEvent bg = OnBgException;
                bg(e, canClose);
            }
            if (canClose)
                Close();
        }
    } catch (...) {
        // Nothing may escape into the event loop: the socket is given up.
        Close();
    }
}

void TAsyncSocket::DnsLookup(const std::string& name) {
    CancelDnsLookup();
    m_DnsResult.clear();
    m_DnsResults.clear();
    if (name.empty())
        throw ESocketException("DNS lookup: invalid host name.");
    const unsigned generation = ++m_LookupGeneration;
    QHostAddress address;
    if (address.setAddress(ToQString(name))) {
        m_DnsResult = ToStdString(address.toString());
        m_DnsResults.push_back(m_DnsResult);
        m_LookupPosted = true;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != m_LookupGeneration || !m_LookupPosted)
                return;
            m_LookupPosted = false;
            Fire(OnDnsLookupDone, 0);
        });
        return;
    }
    m_LookupId =
        QHostInfo::lookupHost(ToQString(name), this, [this, generation](const QHostInfo& info) {
            if (generation != m_LookupGeneration)
                return;
            m_LookupId = -1;
            int error = ResolverErrorFor(info);
            if (error == 0) {
                // PORT and PASV speak IPv4 only, so IPv4 addresses go first.
                for (const QHostAddress& a : info.addresses()) {
                    if (a.protocol() == QAbstractSocket::IPv4Protocol)
                        m_DnsResults.push_back(ToStdString(a.toString()));
                }
                for (const QHostAddress& a : info.addresses()) {
                    if (a.protocol() != QAbstractSocket::IPv4Protocol)
                        m_DnsResults.push_back(ToStdString(a.toString()));
                }
                if (m_DnsResults.empty())
                    error = EAI_NONAME;
                else
                    m_DnsResult = m_DnsResults.front();
            }
            Fire(OnDnsLookupDone, error);
        });
}

void TAsyncSocket::CancelDnsLookup() {
    if (m_LookupId >= 0)
        QHostInfo::abortHostLookup(m_LookupId);
    m_LookupId = -1;
    m_LookupPosted = false;
    ++m_LookupGeneration;
}

quint16 TAsyncSocket::ResolvePort() const {
    if (Port.empty())
        throw ESocketException("Port: no port given");
    if (Port.find_first_not_of("0123456789") == std::string::npos) {
        if (Port.size() > 5 || std::stoul(Port) > 65535)
            throw ESocketException("Port: invalid port " + Port);
        return quint16(std::stoul(Port));
    }
    servent entry{};
    servent* found = nullptr;
    char buf[1024];
    if (getservbyname_r(Port.c_str(), "tcp", &entry, buf, sizeof buf, &found) != 0 || !found)
        throw ESocketException("Port: unknown service " + Port);
    return ntohs(quint16(found->s_port));
}

void TAsyncSocket::Attach(QSslSocket* sock) {
    m_Sock = sock;
    ++m_ConnectionGeneration;
    m_CloseError = 0;
    m_TlsPending = false;
    connect(sock, &QSslSocket::connected, this, [this] {
        if (m_State != wsConnecting)
            return;
        m_State = wsConnected;
        Fire(OnSessionConnected, 0);
    });
    connect(sock, &QSslSocket::readyRead, this, [this] { DeliverData(); });
    connect(sock, &QSslSocket::bytesWritten, this, [this] { HandleBytesWritten(); });
    connect(sock, &QSslSocket::encryptedBytesWritten, this, [this] { HandleBytesWritten(); });
    connect(sock, &QSslSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { HandleError(ErrnoFor(e)); });
    connect(sock, &QSslSocket::disconnected, this, [this] { HandleDisconnected(); });
    connect(sock, &QSslSocket::sslErrors, this,
            [this](const QList<QSslError>& errors) { HandleSslErrors(errors); });
    connect(sock, &QSslSocket::encrypted, this, [this] {
        if (m_TlsPending)
            FinishTls(0);
    });
}

void TAsyncSocket::Detach() {
    if (!m_Sock)
        return;
    QSslSocket* sock = m_Sock;
    m_Sock = nullptr;
    m_TlsPending = false;
    ++m_ConnectionGeneration;
    QObject::disconnect(sock, nullptr, this, nullptr);
    // Queued data reaches the peer before the close, and an encrypted
    // connection ends with the TLS close message; a peer that never reads is
    // cut off after a while.
    if (sock->state() == QAbstractSocket::ConnectedState &&
        (sock->isEncrypted() || sock->bytesToWrite() > 0)) {
        connect(sock, &QSslSocket::disconnected, sock, &QObject::deleteLater);
        QTimer::singleShot(30000, sock, [sock] { sock->abort(); });
        if (sock->isEncrypted() && sock->socketDescriptor() >= 0) {
            const int fd = ::fcntl(int(sock->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
            if (fd >= 0)
                new LingeringClose(fd, sock);
        }
        sock->disconnectFromHost();
        if (sock->state() == QAbstractSocket::UnconnectedState)
            sock->deleteLater();
    } else {
        sock->abort();
        sock->deleteLater();
    }
}

void TAsyncSocket::Connect() {
    if (m_State != wsClosed)
        throw ESocketException("Connect: socket already in use");
    if (Proto != "tcp")
        throw ESocketException("Connect: unsupported protocol " + Proto);
    QHostAddress address;
    if (!address.setAddress(ToQString(Addr)))
        throw ESocketException("Connect: invalid address " + Addr);
    const quint16 port = ResolvePort();
    auto* sock = new QSslSocket(this);
    m_State = wsConnecting;
    Attach(sock);
    sock->connectToHost(address, port);
}

void TAsyncSocket::Listen() {
    if (m_State != wsClosed)
        throw ESocketException("Listen: socket already in use");
    if (Proto != "tcp")
        throw ESocketException("Listen: unsupported protocol " + Proto);
    QHostAddress address;
    if (Addr == "0.0.0.0" || Addr.empty())
        address = QHostAddress(QHostAddress::AnyIPv4);
    else if (!address.setAddress(ToQString(Addr)))
        throw ESocketException("Listen: invalid address " + Addr);
    const quint16 port = ResolvePort();
    auto* server = new TSslServer(this);
    if (!server->listen(address, port)) {
        const std::string why = ToStdString(server->errorString());
        delete server;
        throw ESocketException("Listen: " + why);
    }
    m_Server = server;
    m_State = wsListening;
    connect(server, &QTcpServer::newConnection, this, [this] { Fire(OnSessionAvailable, 0); });
}

void TAsyncSocket::TakeOverPendingConnection() {
    if (!m_Server || !m_Server->hasPendingConnections())
        throw ESocketException("Accept: no pending connection");
    auto* sock = static_cast<QSslSocket*>(m_Server->nextPendingConnection());
    sock->setParent(this);
    QTcpServer* server = m_Server;
    m_Server = nullptr;
    QObject::disconnect(server, nullptr, this, nullptr);
    server->close();
    server->deleteLater();
    m_State = wsConnected;
    Attach(sock);
    if (sock->bytesAvailable() > 0)
        ScheduleDataCheck();
    if (sock->state() != QAbstractSocket::ConnectedState) {
        const unsigned generation = m_ConnectionGeneration;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_ConnectionGeneration)
                HandleDisconnected();
        });
    }
}

void TAsyncSocket::StartTls(const QSslConfiguration& config, const std::string& peerName,
                            std::vector<std::string> accepted) {
    if (!m_Sock || m_State != wsConnected)
        throw ESocketException("TLS: not connected");
    m_Accepted.clear();
    for (const std::string& fp : accepted) {
        if (std::string n = NormalizeFingerprint(fp); !n.empty())
            m_Accepted.push_back(n);
    }
    m_TlsError.clear();
    m_CertificateRefused = false;
    m_Untrusted = {};
    m_TlsPending = true;
    m_Sock->setSslConfiguration(config);
    m_Sock->setPeerVerifyName(ToQString(peerName));
    m_Sock->startClientEncryption();
}

// A certificate the peer verification refuses is taken only when its
// fingerprint was accepted beforehand; otherwise what is known of it is kept
// for the person who decides, and the handshake fails.
void TAsyncSocket::HandleSslErrors(const QList<QSslError>& errors) {
    if (!m_Sock)
        return;
    const QSslCertificate cert = m_Sock->peerCertificate();
    const std::string fingerprint = cert.isNull() ? std::string() : CertificateFingerprint(cert);
    if (!fingerprint.empty() &&
        std::find(m_Accepted.begin(), m_Accepted.end(), fingerprint) != m_Accepted.end()) {
        m_Sock->ignoreSslErrors();
        return;
    }
    m_CertificateRefused = true;
    m_Untrusted.Subject = Names(cert.subjectInfo(QSslCertificate::CommonName));
    m_Untrusted.Issuer = Names(cert.issuerInfo(QSslCertificate::CommonName));
    if (m_Untrusted.Subject.empty())
        m_Untrusted.Subject = ToStdString(cert.subjectDisplayName());
    if (m_Untrusted.Issuer.empty())
        m_Untrusted.Issuer = ToStdString(cert.issuerDisplayName());
    m_Untrusted.ValidFrom = Date(cert.effectiveDate());
    m_Untrusted.ValidUntil = Date(cert.expiryDate());
    m_Untrusted.Sha256 = fingerprint;
    std::string reason;
    const std::string peer = ToStdString(m_Sock->peerVerifyName());
    for (const QSslError& e : errors) {
        const std::string r = ReasonFor(e, peer);
        if (reason.find(r) != std::string::npos)
            continue;
        if (!reason.empty())
            reason += "; ";
        reason += r;
    }
    m_Untrusted.Reason = reason;
    m_TlsError = "the server's certificate is not trusted: " + reason;
}

// The handshake ended: a failed one closes the connection before OnTlsDone.
void TAsyncSocket::FinishTls(int error) {
    if (!m_TlsPending)
        return;
    m_TlsPending = false;
    if (error != 0) {
        if (m_TlsError.empty())
            m_TlsError = m_Sock ? ToStdString(m_Sock->errorString()) : "the connection was closed";
        Detach();
        m_State = wsClosed;
        m_InDataEvent = false;
    }
    Fire(OnTlsDone, error);
    // Bytes that came with the end of the handshake are offered now.
    if (error == 0 && m_Sock && m_Sock->bytesAvailable() > 0)
        ScheduleDataCheck();
}

bool TAsyncSocket::Encrypted() const {
    return m_Sock && m_Sock->isEncrypted();
}

QSslConfiguration TAsyncSocket::TlsConfiguration() const {
    return m_Sock ? m_Sock->sslConfiguration() : QSslConfiguration();
}

std::string TAsyncSocket::PeerFingerprint() const {
    if (!m_Sock || m_Sock->peerCertificate().isNull())
        return {};
    return CertificateFingerprint(m_Sock->peerCertificate());
}

bool TAsyncSocket::Drained() const {
    return m_Sock && m_Sock->bytesToWrite() == 0 && m_Sock->encryptedBytesToWrite() == 0;
}

std::int64_t TAsyncSocket::Send(const char* data, std::int64_t len) {
    if (!m_Sock || m_State != wsConnected || len < 0 || m_TlsPending)
        return -1;
    QSslSocket* sock = m_Sock;
    std::int64_t direct = 0;
    if (!sock->isEncrypted() && sock->bytesToWrite() == 0 && sock->socketDescriptor() >= 0) {
        // Plain data with nothing waiting in Qt's buffer may go straight to
        // the system: the socket is non-blocking, and what it cannot take
        // now is left to Qt below. This saves a turn of the event loop for
        // every block of an upload.
        const ssize_t n =
            ::send(int(sock->socketDescriptor()), data, size_t(len), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            direct = n;
    }
    if (direct == len) {
        NoteDrained();
        return len;
    }
    // Qt sends the rest when the socket is writable, reporting any error.
    m_InSend = true;
    const std::int64_t queued = sock->write(data + direct, len - direct);
    m_InSend = false;
    if (queued < 0)
        return direct > 0 ? direct : -1;
    return direct + queued;
}

// Everything queued has gone to the system: OnDataSent is due. Inside an
// OnDataSent handler the event is repeated when the handler returns, so a
// sender paced by it is never called back from inside its own Send.
void TAsyncSocket::NoteDrained() {
    if (m_InDataSent) {
        m_DrainedDuringEvent = true;
        return;
    }
    PostDataSent();
}

void TAsyncSocket::PostDataSent() {
    if (m_DataSentPosted)
        return;
    m_DataSentPosted = true;
    const unsigned generation = m_ConnectionGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        m_DataSentPosted = false;
        if (generation == m_ConnectionGeneration && m_Sock && m_State == wsConnected && Drained())
            FireDataSent();
    });
}

// Sends that drain at once are followed by the next OnDataSent straight away,
// up to a burst of about 64 KB of blocks; then the event loop gets its turn.
void TAsyncSocket::FireDataSent() {
    const unsigned generation = m_ConnectionGeneration;
    for (int burst = 0; burst < 48; ++burst) {
        m_DrainedDuringEvent = false;
        m_InDataSent = true;
        Fire(OnDataSent, 0);
        m_InDataSent = false;
        if (!m_DrainedDuringEvent || generation != m_ConnectionGeneration || !m_Sock ||
            m_State != wsConnected)
            return;
    }
    PostDataSent();
}

std::int64_t TAsyncSocket::Receive(char* buf, std::int64_t len) {
    if (!m_Sock || len <= 0)
        return 0;
    const std::int64_t n = m_Sock->read(buf, len);
    if (n > 0)
        m_ReadDuringEvent = true;
    return n < 0 ? 0 : n;
}

std::int64_t TAsyncSocket::BytesAvailable() const {
    return m_Sock ? m_Sock->bytesAvailable() : 0;
}

void TAsyncSocket::HandleBytesWritten() {
    if (m_InSend || m_InDataSent || m_TlsPending)
        return; // Send itself looks at what is left; a handshake is no data
    if (m_Sock && m_State == wsConnected && Drained())
        FireDataSent();
}

void TAsyncSocket::DeliverData() {
    if (!m_Sock || m_InDataEvent || m_TlsPending)
        return;
    const unsigned generation = m_ConnectionGeneration;
    m_InDataEvent = true;
    m_ReadDuringEvent = false;
    Fire(OnDataAvailable, 0);
    if (generation != m_ConnectionGeneration)
        return; // closed (and possibly reopened) by the handler
    m_InDataEvent = false;
    // Data left behind by a handler that read only part of it is offered
    // again, as long as the handler keeps taking some.
    if (m_ReadDuringEvent && m_Sock && m_Sock->bytesAvailable() > 0)
        ScheduleDataCheck();
}

void TAsyncSocket::ScheduleDataCheck() {
    if (m_DataCheckPosted)
        return;
    m_DataCheckPosted = true;
    const unsigned generation = m_ConnectionGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        m_DataCheckPosted = false;
        if (generation == m_ConnectionGeneration && m_Sock && m_Sock->bytesAvailable() > 0)
            DeliverData();
    });
}

void TAsyncSocket::HandleError(int error) {
    if (m_State == wsConnecting) {
        Detach();
        m_State = wsClosed;
        Fire(OnSessionConnected, error != 0 ? error : ECONNABORTED);
        return;
    }
    if (m_State != wsConnected)
        return;
    if (m_TlsPending) {
        FinishTls(error != 0 ? error : EPROTO);
        return;
    }
    if (m_CloseError == 0)
        m_CloseError = error;
    if (m_Sock && m_Sock->state() == QAbstractSocket::UnconnectedState)
        HandleDisconnected();
}

void TAsyncSocket::HandleDisconnected() {
    if (m_State != wsConnected || !m_Sock)
        return;
    if (m_TlsPending) {
        FinishTls(ECONNRESET);
        return;
    }
    const unsigned generation = m_ConnectionGeneration;
    // What the peer sent before closing is delivered before the close.
    while (m_Sock && generation == m_ConnectionGeneration && m_Sock->bytesAvailable() > 0) {
        m_InDataEvent = true;
        m_ReadDuringEvent = false;
        Fire(OnDataAvailable, 0);
        if (generation != m_ConnectionGeneration)
            return;
        m_InDataEvent = false;
        if (!m_ReadDuringEvent)
            break;
    }
    if (generation != m_ConnectionGeneration)
        return;
    const int error = m_CloseError;
    Detach();
    m_State = wsClosed;
    m_InDataEvent = false;
    Fire(OnSessionClosed, error);
}

void TAsyncSocket::Close() {
    if (m_Server) {
        QTcpServer* server = m_Server;
        m_Server = nullptr;
        QObject::disconnect(server, nullptr, this, nullptr);
        server->close();
        server->deleteLater();
        if (m_State == wsListening)
            m_State = wsClosed;
    }
    if (!m_Sock) {
        m_State = wsClosed;
        return;
    }
    const bool wasConnected = m_State == wsConnected;
    Detach();
    m_State = wsClosed;
    m_InDataEvent = false;
    if (wasConnected)
        Fire(OnSessionClosed, 0);
}

std::string TAsyncSocket::LocalAddr() const {
    if (m_Sock)
        return ToStdString(m_Sock->localAddress().toString());
    if (m_Server)
        return ToStdString(m_Server->serverAddress().toString());
    return {};
}

int TAsyncSocket::LocalPort() const {
    if (m_Sock)
        return m_Sock->localPort();
    if (m_Server)
        return m_Server->serverPort();
    return 0;
}

std::string TAsyncSocket::PeerAddr() const {
    return m_Sock ? ToStdString(m_Sock->peerAddress().toString()) : std::string();
}

int TAsyncSocket::PeerPort() const {
    return m_Sock ? m_Sock->peerPort() : 0;
}

int TAsyncSocket::DescriptorForOptions() const {
    if (m_Sock)
        return int(m_Sock->socketDescriptor());
    if (m_Server)
        return int(m_Server->socketDescriptor());
    return -1;
}

bool TAsyncSocket::SetLinger(bool on, int seconds) {
    const int fd = DescriptorForOptions();
    if (fd < 0)
        return false;
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0;
}

bool TAsyncSocket::ReadSendBufferSize(int& size) const {
    const int fd = DescriptorForOptions();
    if (fd < 0)
        return false;
    socklen_t len = sizeof size;
    return getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len) == 0;
}
