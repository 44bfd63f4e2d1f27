/*
 * Enciphers and deciphers stored passwords with AES-256-GCM under a 32-byte key kept as hex digits
 * in a private key file. TPasswordCipher::Key reads that file through ReadKeyFile. When the file
 * is missing and creation is asked for, Key writes a fresh random key under a temporary name,
 * links it into place and reads it back. EncryptPassword asks for the key with creation allowed
 * and DecryptPassword without it, so reading a password never makes a key. Both go through
 * CryptoFix, and every failure along the way gives empty text or nothing.
 */
#include "PasswordCipher.h"

#include "PrivateFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// Sizes in bytes for AES-256-GCM: key, nonce and authentication tag.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr const char* kPrefix = "g1:";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Builds the prefix followed by base64(nonce | ciphertext | tag). GCM ciphertext is as long as the
// text, so the tag sits at kNonceSize + text.size(). For example, a 5-byte password gives 12 + 5 +
// 16 = 33 bytes, which is 44 base64 characters, or 47 with the prefix. The result is empty on any
// failure; a success is never empty.
std::string Encipher(const std::string& text, const std::string& key) {
    unsigned char nonce[kNonceSize];
    // Each call uses a fresh random nonce; without random bytes nothing is enciphered.
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return {};
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::string out(size_t(kNonceSize) + text.size() + kTagSize, '\0');
    auto* buf = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(buf, nonce, kNonceSize);
    int len = 0, fin = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), buf + kNonceSize, &len,
                          reinterpret_cast<const unsigned char*>(text.data()),
                          int(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), buf + kNonceSize + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            buf + kNonceSize + text.size()) != 1)
        return {};
    // Base64 keeps the result printable ASCII.
    QByteArray b64 = QByteArray(out.data(), qsizetype(out.size())).toBase64();
    return kPrefix + b64.toStdString();
}

std::string Decipher(const std::string& text, const std::string& key) {
    // rfind at position 0 only tests whether text starts with the prefix.
    if (text.rfind(kPrefix, 0) != 0)
        return {};
    std::string body = text.substr(std::strlen(kPrefix));
    // Any invalid base64 character stops decoding instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(body.data(), qsizetype(body.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray& raw = *decoded;
    // At least the nonce and the tag (28 bytes) must be present; exactly 28 bytes means an empty
    // text was enciphered.
    if (raw.size() < kNonceSize + kTagSize)
        return {};
    int cipherLen = int(raw.size()) - kNonceSize - kTagSize;
    auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    std::string plain(size_t(cipherLen), '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0, fin = 0;
    auto* outBuf = reinterpret_cast<unsigned char*>(plain.data());
    unsigned char tag[kTagSize];
    // The tag is copied out because the set-tag control takes a writable buffer.
    std::memcpy(tag, bytes + kNonceSize + cipherLen, kTagSize);
    // DecryptFinal_ex checks the tag, so a wrong key or any changed byte fails here and gives
    // empty text instead of garbage.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), bytes) != 1 ||
        EVP_DecryptUpdate(ctx.get(), outBuf, &len, bytes + kNonceSize, cipherLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), outBuf + len, &fin) != 1)
        return {};
    return plain;
}

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// The key file holds the key as 64 hexadecimal digits. Nothing when it is
// missing (missing set) or cannot be used (the reason in error).
std::optional<std::string> ReadKeyFile(const std::string& path, bool& missing, std::string& error) {
    std::string bytes;
    // The 200-byte limit bounds the read; a key needs only 64 digits plus whitespace.
    PrivateRead got = ReadPrivateFile(path, "key file", 200, bytes, error);
    missing = got == PrivateRead::Missing;
    if (got != PrivateRead::Read)
        return std::nullopt;
    // trimmed drops the newline that Key writes after the digits.
    QByteArray hex = QByteArray(bytes.data(), qsizetype(bytes.size())).trimmed();
    QByteArray key = QByteArray::fromHex(hex);
    // fromHex skips characters that are not hex digits, so the round trip through toHex is what
    // rejects them. Comparing against the lower-cased text lets upper-case digits pass.
    if (hex.size() != kKeySize * 2 || key.size() != kKeySize || key.toHex() != hex.toLower()) {
        error = "The key file \"" + path + "\" is damaged";
        return std::nullopt;
    }
    return key.toStdString();
}

} // namespace

// Any mode other than 1 deciphers. A key of the wrong length gives empty text in both directions.
std::string CryptoFix(const std::string& text, const std::string& key, int mode) {
    if (key.size() != size_t(kKeySize))
        return {};
    return mode == 1 ? Encipher(text, key) : Decipher(text, key);
}

TPasswordCipher::TPasswordCipher(std::string keyFile) : m_KeyFile(std::move(keyFile)) {}

// A usable key file is returned at once; only a file that does not exist leads to making a new
// one.
std::optional<std::string> TPasswordCipher::Key(bool create, std::string* error,
                                                bool* missingKey) const {
    bool missing = false;
    std::string why;
    if (auto key = ReadKeyFile(m_KeyFile, missing, why))
        return key;
    if (missingKey)
        *missingKey = missing;
    // A file that exists but is refused is never replaced, since a new key would leave every
    // password enciphered under the old one unreadable.
    if (!missing) {
        SetError(error, why);
        return std::nullopt;
    }
    if (!create) {
        SetError(error, "no password key");
        return std::nullopt;
    }
    unsigned char raw[kKeySize];
    if (RAND_bytes(raw, kKeySize) != 1) {
        SetError(error, "no random bytes for the password key");
        return std::nullopt;
    }
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(raw), kKeySize).toHex() + "\n";
    if (!MakePrivateFolder(
            QFileInfo(QString::fromStdString(m_KeyFile)).absolutePath().toStdString(), why)) {
        SetError(error, why);
        return std::nullopt;
    }
    // Made under a temporary name and linked into place, so a second process
    // making a key at the same moment never replaces the first one's: the
    // loser reads the winner's key.
    std::string temp = m_KeyFile + ".new" + std::to_string(::getpid());
    // The pid in the temporary name keeps two processes off the same file, and O_NOFOLLOW refuses
    // a symbolic link placed at that name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, "cannot create " + m_KeyFile + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Owner-only whatever the umask (or a stale file of that name) made it.
    bool written = ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, hex.constData(), size_t(hex.size())) == hex.size() &&
                   ::fsync(fd) == 0;
    ::close(fd);
    // Unlike rename, link never overwrites: it fails with EEXIST when the key file already exists.
    // errno is saved before unlink can change it.
    int linked = written ? ::link(temp.c_str(), m_KeyFile.c_str()) : -1;
    int linkErrno = errno;
    ::unlink(temp.c_str());
    // EEXIST counts as success, because the other process's key is then read below.
    if (!written || (linked != 0 && linkErrno != EEXIST)) {
        SetError(error, "cannot create " + m_KeyFile + ": " + std::strerror(linkErrno));
        return std::nullopt;
    }
    // Reading the key back through ReadKeyFile applies the same ownership and permission checks to
    // the file now in place.
    if (auto key = ReadKeyFile(m_KeyFile, missing, why))
        return key;
    SetError(error, why);
    return std::nullopt;
}

std::optional<std::string> TPasswordCipher::EncryptPassword(const std::string& text,
                                                            std::string* error) const {
    std::optional<std::string> key = Key(true, error);
    if (!key)
        return std::nullopt;
    std::string out = CryptoFix(text, *key, 1);
    if (out.empty()) {
        SetError(error, "the password could not be enciphered");
        return std::nullopt;
    }
    return out;
}

std::string TPasswordCipher::DecryptPassword(const std::string& text, std::string* error) const {
    // Empty text means no saved password, and the key file is not even read.
    if (text.empty())
        return {};
    bool missing = false;
    std::string why;
    std::optional<std::string> key = Key(false, &why, &missing);
    if (!key) {
        // No key at all is no saved password; a key that is there but cannot
        // be used is the reason the password cannot be had.
        if (!missing)
            SetError(error, why);
        return {};
    }
    return CryptoFix(text, *key, 0);
}

} // namespace tessaly
