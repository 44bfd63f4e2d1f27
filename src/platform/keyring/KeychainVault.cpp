#include "KeychainVault.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QLibrary>
#include <QTimer>
#include <functional>
#include <qt6keychain/keychain.h>

namespace tessaly {

namespace {

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr int kUnattendedTimeoutMs = 5000;
constexpr const char* kNoAnswer = "The desktop keyring did not answer; it may be locked.";

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool IsUtf8(const std::string& text) {
    return Q(text).toStdString() == text;
}

// The name of a key's entry. Keys are bytes (a site's name as the store
// holds it) and entry names are text: a byte that is not part of UTF-8 text
// is written as %XX, and so is "%" itself, so that two keys never share an
// entry (as "a\xff" and "a\xfe" would, both read as "a\ufffd").
QString EntryName(const std::string& key) {
    std::string name;
    for (size_t i = 0; i < key.size();) {
        const auto lead = static_cast<unsigned char>(key[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string one = key.substr(i, length);
        if (lead != '%' && one.size() == length && IsUtf8(one) && Q(one).size() <= 2) {
            name += one;
            i += length;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            name += {'%', hex[lead >> 4], hex[lead & 15]};
            ++i;
        }
    }
    return Q(name);
}

VaultReply Locked(const std::string& why = kKeyringLocked) {
    return {VaultStatus::Locked, {}, why};
}

// Runs job to its end or to the time limit. The job deletes itself when it
// finishes, also after the limit, when nobody listens any more.
VaultReply RunJobOnce(QKeychain::Job* job, int timeoutMs, QString* text) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    VaultReply reply;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        const QString why = done->errorString();
        switch (done->error()) {
        case QKeychain::NoError:
            if (text)
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    *text = read->textData();
            break;
        case QKeychain::EntryNotFound:
            reply.Status = VaultStatus::NotFound;
            break;
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            reply = Locked();
            break;
        default:
            // A keyring that ended since it was found (its daemon died)
            // is named as such, not by the bus's words for it.
            if (!SecretServiceRunning())
                reply = {VaultStatus::Failed, {}, kKeyringGone};
            // Prompts that cannot be shown and locked collections come back
            // as plain errors; their text names the lock.
            else if (why.contains("lock", Qt::CaseInsensitive) ||
                     why.contains("prompt", Qt::CaseInsensitive))
                reply = Locked();
            else
                reply = {
                    VaultStatus::Failed, {}, "The desktop keyring refused: " + why.toStdString()};
        }
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    if (!finished)
        return Locked(kNoAnswer);
    return reply;
}

// libsecret, which QtKeychain uses for the Secret Service, keeps one session
// with the keyring for the life of the process. A keyring daemon that was
// started again knows nothing of it and refuses every call: the session is
// dropped, and the next call opens a new one. Nothing to do where libsecret
// is not loaded.
void ForgetKeyringSession() {
    using Disconnect = void (*)();
    if (auto disconnect = reinterpret_cast<Disconnect>(
            QLibrary::resolve("secret-1", 0, "secret_service_disconnect")))
        disconnect();
}

// Runs the job that make gives; a refusal from a keyring that runs (again)
// is given one more try on a new session.
VaultReply RunJob(const std::function<QKeychain::Job*()>& make, int timeoutMs,
                  QString* text = nullptr) {
    VaultReply reply = RunJobOnce(make(), timeoutMs, text);
    if (reply.Status == VaultStatus::Failed && reply.Error != kKeyringGone) {
        ForgetKeyringSession();
        reply = RunJobOnce(make(), timeoutMs, text);
    }
    return reply;
}

} // namespace

CollectionLock DefaultCollectionLock(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return CollectionLock::Unknown;
    QDBusMessage alias = QDBusMessage::createMethodCall(
        kSecrets, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias");
    alias << QString("default");
    QDBusMessage answer = bus.call(alias, QDBus::Block, timeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage &&
        answer.errorName() == "org.freedesktop.DBus.Error.NoReply")
        return CollectionLock::NoAnswer;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return CollectionLock::Unknown;
    const QString path = answer.arguments().first().value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == "/")
        return CollectionLock::Unknown;
    QDBusMessage get =
        QDBusMessage::createMethodCall(kSecrets, path, "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.freedesktop.Secret.Collection") << QString("Locked");
    answer = bus.call(get, QDBus::Block, timeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return CollectionLock::Unknown;
    const bool locked = answer.arguments().first().value<QDBusVariant>().variant().toBool();
    return locked ? CollectionLock::Locked : CollectionLock::Unlocked;
}

TKeychainVault::TKeychainVault(TKeychainOptions options) : m_Options(std::move(options)) {}

// A keyring that could not show its unlock prompt answers as if it had no
// such entry, or as if it had removed it. Taken at its word, a password would
// look unsaved (and the next save would remove it), or a deleted site's
// password would stay behind: a locked keyring is said instead.
// The same goes for a keyring that is no longer running.
static void AnsweredWhileLocked(VaultReply& reply, int timeoutMs) {
    if (reply.Status == VaultStatus::Locked || reply.Status == VaultStatus::Failed)
        return;
    if (!SecretServiceRunning())
        reply = {VaultStatus::Failed, {}, kKeyringGone};
    else if (DefaultCollectionLock(timeoutMs) == CollectionLock::Locked)
        reply = Locked();
}

bool TKeychainVault::RefusedForLock(VaultReply& reply) const {
    if (m_Options.MayPrompt)
        return false;
    // Unknown goes on to the job, which the time limit bounds; a keyring
    // that did not answer this question will not answer the job either.
    switch (DefaultCollectionLock(m_Options.TimeoutMs)) {
    case CollectionLock::Locked:
        reply = Locked();
        return true;
    case CollectionLock::NoAnswer:
        reply = Locked(kNoAnswer);
        return true;
    default:
        return false;
    }
}

VaultReply TKeychainVault::Read(const std::string& key) const {
    VaultReply reply;
    if (RefusedForLock(reply))
        return reply;
    QString text;
    reply = RunJob(
        [&] {
            auto* job = new QKeychain::ReadPasswordJob(Q(m_Options.Service));
            job->setKey(EntryName(key));
            return job;
        },
        m_Options.TimeoutMs, &text);
    if (reply.Status == VaultStatus::NotFound)
        AnsweredWhileLocked(reply, m_Options.TimeoutMs);
    if (reply.Status == VaultStatus::Ok)
        reply.Text = text.toStdString();
    return reply;
}

VaultReply TKeychainVault::Write(const std::string& key, const std::string& password) const {
    // The keyring keeps text: bytes that are not UTF-8 would come back
    // changed, and a changed password is a lost one.
    if (!IsUtf8(password))
        return {VaultStatus::Failed,
                {},
                "The desktop keyring keeps only passwords that are UTF-8 text."};
    VaultReply reply;
    if (RefusedForLock(reply))
        return reply;
    return RunJob(
        [&] {
            auto* job = new QKeychain::WritePasswordJob(Q(m_Options.Service));
            job->setKey(EntryName(key));
            job->setTextData(Q(password));
            return job;
        },
        m_Options.TimeoutMs);
}

VaultReply TKeychainVault::Remove(const std::string& key) const {
    VaultReply reply;
    if (RefusedForLock(reply))
        return reply;
    reply = RunJob(
        [&] {
            auto* job = new QKeychain::DeletePasswordJob(Q(m_Options.Service));
            job->setKey(EntryName(key));
            return job;
        },
        m_Options.TimeoutMs);
    AnsweredWhileLocked(reply, m_Options.TimeoutMs);
    if (reply.Status == VaultStatus::NotFound)
        reply.Status = VaultStatus::Ok;
    return reply;
}

VaultPtr TKeychainVault::Unattended() const {
    if (!m_Options.MayPrompt && m_Options.TimeoutMs <= kUnattendedTimeoutMs)
        return shared_from_this();
    TKeychainOptions quiet = m_Options;
    quiet.MayPrompt = false;
    quiet.TimeoutMs = std::min(m_Options.TimeoutMs, kUnattendedTimeoutMs);
    return std::make_shared<TKeychainVault>(quiet);
}

} // namespace tessaly
