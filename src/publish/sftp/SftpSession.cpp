/*
 * Holds one libssh connection and the SFTP channel opened on it. OpenSocket makes the TCP
 * connection itself, so the wait can be cut short, and Connect hands the socket to libssh for the
 * key exchange. After that come CheckHostKey, Authenticate and the folder and file calls. m_Fd is
 * shared with Abort under m_FdLock: Abort shuts the socket down from another thread, so whatever
 * libssh call the worker is blocked in fails. SessionError and SftpError build the error text, and
 * once the abort flag is set they say the connection was closed rather than passing on libssh's
 * text.
 */
#include "SftpSession.h"

#include "FtpReplyReader.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tessaly {

namespace {

// Connect picks one of these two sizes for m_Chunk, which sets how much each write request in
// Upload carries.
constexpr std::size_t kOpenSshChunk = 128 * 1024;
constexpr std::size_t kPortableChunk = 32 * 1024;

// Maps an SFTP status code to words for the error messages; a code not listed is shown as its
// number, so 42 gives "error 42".
std::string SftpCodeText(int code) {
    switch (code) {
    case SSH_FX_EOF:
        return "end of file";
    case SSH_FX_NO_SUCH_FILE:
        return "no such file or folder";
    case SSH_FX_PERMISSION_DENIED:
        return "permission denied";
    case SSH_FX_FAILURE:
        return "the server reported a failure";
    case SSH_FX_BAD_MESSAGE:
        return "the server did not understand the request";
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
        return "the connection was lost";
    case SSH_FX_OP_UNSUPPORTED:
        return "the server does not support this";
    case SSH_FX_FILE_ALREADY_EXISTS:
        return "it already exists";
    case SSH_FX_WRITE_PROTECT:
        return "the file system is read-only";
    case SSH_FX_NO_MEDIA:
        return "no medium";
    default:
        return "error " + std::to_string(code);
    }
}

// Frees the key on every return path of CheckHostKey and Authenticate, including the early
// failures.
struct TKeyGuard {
    ssh_key Key = nullptr;
    ~TKeyGuard() {
        if (Key)
            ssh_key_free(Key);
    }
};

} // namespace

// ("", "a.txt") gives "a.txt"; ("/srv", "a.txt") and ("/srv/", "a.txt") both give "/srv/a.txt".
std::string RemotePath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Destruction sends no goodbye; it only tears the connection down.
TSftpSession::~TSftpSession() {
    Close(false);
}

std::string TSftpSession::Where() const {
    return m_Host + ":" + std::to_string(m_Port);
}

std::string TSftpSession::SessionError() const {
    // After Abort this fixed text is used instead of whatever libssh recorded for the shut-down
    // socket.
    if (m_Aborted)
        return "the connection was closed";
    const char* text = m_Session ? ssh_get_error(m_Session) : nullptr;
    return text && *text ? EscapeServerText(text) : "the connection failed";
}

std::string TSftpSession::SftpError(const std::string& what) const {
    if (m_Aborted)
        return what + ": the connection was closed.";
    const int code = m_Sftp ? sftp_get_error(m_Sftp) : SSH_FX_OK;
    // A status of OK or a lost connection, or a session that is no longer connected, tells nothing
    // about the request itself, so the session's text is used. Otherwise a status such as
    // SSH_FX_PERMISSION_DENIED gives "what: permission denied."
    if (code == SSH_FX_OK || code == SSH_FX_NO_CONNECTION || code == SSH_FX_CONNECTION_LOST ||
        !ssh_is_connected(m_Session))
        return what + ": " + SessionError() + ".";
    return what + ": " + SftpCodeText(code) + ".";
}

int TSftpSession::OpenSocket(const std::string& host, int port, int timeoutSeconds,
                             std::string& error) {
    addrinfo hints{};
    // AF_UNSPEC returns IPv4 and IPv6 addresses alike; the loop tries them in order until one
    // connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "Cannot find the host " + host + ": " + ::gai_strerror(rc) + ".";
        return -1;
    }
    // One deadline is shared by all the addresses, not given to each; a timeout of zero or less
    // becomes 60 seconds.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(timeoutSeconds > 0 ? timeoutSeconds : 60);
    int fd = -1;
    int why = 0;
    // why keeps the errno of the last address that failed, for the final message.
    for (addrinfo* ai = found; ai && fd < 0 && !m_Aborted; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      ai->ai_protocol);
        if (fd < 0) {
            why = errno;
            continue;
        }
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        // The socket is non-blocking, so connect usually returns EINPROGRESS and the result is
        // waited for below.
        if (rc != 0 && errno == EINPROGRESS) {
            // Waited in short slices so Abort is noticed.
            rc = -1;
            while (!m_Aborted && std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd, POLLOUT, 0};
                const int ready = ::poll(&p, 1, 100);
                // A poll interrupted by a signal (EINTR) just goes round again; any other poll
                // error gives up on this address.
                if (ready < 0 && errno != EINTR)
                    break;
                if (ready > 0) {
                    int soError = 0;
                    // SO_ERROR holds the outcome of the pending connect, and errno is set to it so
                    // the failure below records the real reason.
                    socklen_t len = sizeof soError;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                    rc = soError == 0 ? 0 : -1;
                    errno = soError;
                    break;
                }
            }
            // Still EINPROGRESS here means the deadline passed or Abort came first; it is reported
            // as a time-out.
            if (rc != 0 && errno == EINPROGRESS)
                errno = ETIMEDOUT;
        }
        if (rc != 0) {
            why = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        // why stays 0 when no address produced an error, and ETIMEDOUT is shown then.
        error = m_Aborted ? std::string("Cancelled.")
                          : "Cannot connect to " + host + ":" + service + ": " +
                                std::strerror(why ? why : ETIMEDOUT) + ".";
        return -1;
    }
    // libssh works the socket in blocking mode; its requests are small and
    // each waits for an answer, so they go out at once.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool TSftpSession::Connect(const std::string& host, int port, const std::string& user,
                           const std::string& knownHosts, int timeoutSeconds, std::string& error) {
    // A session open before is dropped without a goodbye. m_Aborted is not reset, so a session
    // that was aborted once fails here and on every later call.
    Close(false);
    m_Host = host;
    m_Port = port;
    m_User = user;
    const int fd = OpenSocket(host, port, timeoutSeconds, error);
    if (fd < 0)
        return false;
    {
        // Registered under the lock, so from here on Abort on another thread can shut this socket
        // down.
        std::lock_guard<std::mutex> lock(m_FdLock);
        m_Fd = fd;
    }
    // Checked again because an Abort that came after OpenSocket's loop ended has nothing to shut
    // down until m_Fd is set.
    if (m_Aborted) {
        Close(false);
        error = "Cancelled.";
        return false;
    }
    m_Session = ssh_new();
    if (!m_Session) {
        Close(false);
        error = "Cannot start an SSH session (out of memory).";
        return false;
    }
    // The site record is the whole configuration: ~/.ssh/config and the
    // system's ssh_config could send the connection elsewhere.
    const bool noConfig = false;
    long timeout = timeoutSeconds > 0 ? timeoutSeconds : 60;
    socket_t socket = fd;
    // SSH_OPTIONS_FD gives libssh the socket already connected, so libssh opens no connection of
    // its own.
    if (ssh_options_set(m_Session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK ||
        ssh_options_set(m_Session, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
        ssh_options_set(m_Session, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(m_Session, SSH_OPTIONS_USER, user.c_str()) != SSH_OK ||
        ssh_options_set(m_Session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str()) != SSH_OK ||
        ssh_options_set(m_Session, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK ||
        ssh_options_set(m_Session, SSH_OPTIONS_FD, &socket) != SSH_OK) {
        error = "The SSH session cannot be set up: " + SessionError() + ".";
        Close(false);
        return false;
    }
    // Runs the key exchange over the socket, bounded by SSH_OPTIONS_TIMEOUT, and ends early if
    // Abort shuts the socket down.
    if (ssh_connect(m_Session) != SSH_OK) {
        error = "The SSH connection to " + Where() + " failed: " + SessionError() + ".";
        Close(false);
        return false;
    }
    // ssh_get_openssh_version is non-zero only for a server whose banner names OpenSSH; such
    // servers get 128 KiB writes, all others 32 KiB.
    m_Chunk = ssh_get_openssh_version(m_Session) > 0 ? kOpenSshChunk : kPortableChunk;
    return true;
}

// The key's type, fingerprint and known_hosts line are filled in before the comparison, so an
// Unknown or Changed answer arrives with everything needed to show the person.
bool TSftpSession::CheckHostKey(THostKeyState& state, TSshHostKey& key, std::string& error) {
    TKeyGuard server;
    if (!m_Session || ssh_get_server_publickey(m_Session, &server.Key) != SSH_OK) {
        error = "The server at " + Where() + " sent no usable host key: " + SessionError() + ".";
        return false;
    }
    key.Host = m_Host;
    key.Port = m_Port;
    const char* type = ssh_key_type_to_char(ssh_key_type(server.Key));
    key.KeyType = type ? type : "unknown";
    unsigned char* hash = nullptr;
    size_t hashLength = 0;
    if (ssh_get_publickey_hash(server.Key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0) {
        error = "The host key of " + Where() + " cannot be read.";
        return false;
    }
    char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    // The raw hash is freed as soon as the fingerprint text is made from it, and before any return
    // that follows.
    ssh_clean_pubkey_hash(&hash);
    key.Fingerprint = fingerprint ? fingerprint : "";
    ssh_string_free_char(fingerprint);
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(server.Key, &base64) != SSH_OK || !base64) {
        error = "The host key of " + Where() + " cannot be read.";
        return false;
    }
    // For host files.example on port 2222 this gives "[files.example]:2222 ssh-ed25519 AAAA...".
    key.KnownHostsLine = KnownHostsName(m_Host, m_Port) + " " + key.KeyType + " " + base64;
    ssh_string_free_char(base64);
    switch (ssh_session_is_known_server(m_Session)) {
    case SSH_KNOWN_HOSTS_OK:
        state = THostKeyState::Known;
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
        state = THostKeyState::Changed;
        return true;
    case SSH_KNOWN_HOSTS_OTHER:
        state = THostKeyState::OtherType;
        return true;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        state = THostKeyState::Unknown;
        return true;
    // Any other answer, including a known_hosts file that cannot be read, is a failure rather than
    // a state.
    default:
        error = "The known hosts file cannot be read: " + SessionError() + ".";
        return false;
    }
}

bool TSftpSession::PasswordLogin(const std::string& password, std::string& error) {
    // The "none" method can let the user in outright, and it also makes the server send the list
    // of methods that ssh_userauth_list reads below.
    int rc = ssh_userauth_none(m_Session, nullptr);
    if (rc == SSH_AUTH_SUCCESS)
        return true;
    if (rc == SSH_AUTH_ERROR) {
        error = "The login at " + Where() + " failed: " + SessionError() + ".";
        return false;
    }
    const int methods = ssh_userauth_list(m_Session, nullptr);
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        rc = ssh_userauth_password(m_Session, nullptr, password.c_str());
    } else if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
        // The server's own questions: the password answers the hidden ones of
        // the first round; a server that keeps asking is refused after a few.
        rc = ssh_userauth_kbdint(m_Session, nullptr, nullptr);
        for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
            // One round is answered per call: the password goes to each hidden prompt of round 0,
            // and "" to echoed prompts and to every later round. Still asking after four rounds of
            // answers ends as a refused password.
            const int prompts = ssh_userauth_kbdint_getnprompts(m_Session);
            for (int i = 0; i < prompts; ++i) {
                // Starts at 1, so a prompt whose echo flag is not reported is treated as visible
                // and gets an empty answer.
                char echo = 1;
                ssh_userauth_kbdint_getprompt(m_Session, unsigned(i), &echo);
                const char* answer = !echo && round == 0 ? password.c_str() : "";
                ssh_userauth_kbdint_setanswer(m_Session, unsigned(i), answer);
            }
            rc = ssh_userauth_kbdint(m_Session, nullptr, nullptr);
        }
    } else {
        error = "The server at " + Where() + " does not take passwords" +
                (methods & SSH_AUTH_METHOD_PUBLICKEY ? "; it wants a key: set the site's key file."
                                                     : ".");
        return false;
    }
    if (rc == SSH_AUTH_SUCCESS)
        return true;
    if (rc == SSH_AUTH_ERROR)
        error = "The login at " + Where() + " failed: " + SessionError() + ".";
    else
        error = "The server at " + Where() + " refused the password of " + m_User + ".";
    return false;
}

bool TSftpSession::Authenticate(const std::string& password, const std::string& keyFile,
                                std::string& error) {
    if (!m_Session || m_Aborted) {
        error = "Not connected.";
        return false;
    }
    if (!keyFile.empty()) {
        TKeyGuard key;
        // The site's password doubles as the key's passphrase; an empty password is passed as no
        // passphrase at all.
        const int rc = ssh_pki_import_privkey_file(keyFile.c_str(),
                                                   password.empty() ? nullptr : password.c_str(),
                                                   nullptr, nullptr, &key.Key);
        if (rc == SSH_EOF) {
            error = "The key file " + keyFile + " cannot be read.";
            return false;
        }
        if (rc != SSH_OK) {
            error = "The key file " + keyFile +
                    " cannot be used: it is not a private key libssh reads, or its passphrase "
                    "(the site's password) is wrong.";
            return false;
        }
        const int auth = ssh_userauth_publickey(m_Session, nullptr, key.Key);
        if (auth == SSH_AUTH_ERROR) {
            error = "The login at " + Where() + " failed: " + SessionError() + ".";
            return false;
        }
        if (auth != SSH_AUTH_SUCCESS) {
            error =
                "The server at " + Where() + " refused the key " + keyFile + " for " + m_User + ".";
            return false;
        }
    } else if (!PasswordLogin(password, error)) {
        return false;
    }
    // The SFTP channel is opened only after a successful login, by either route.
    m_Sftp = sftp_new(m_Session);
    if (!m_Sftp) {
        error =
            "The server at " + Where() + " did not open an SFTP channel: " + SessionError() + ".";
        return false;
    }
    if (sftp_init(m_Sftp) != SSH_OK) {
        error = "The server at " + Where() + " does not offer SFTP: " + SessionError() + ".";
        // m_Sftp is freed and cleared, so the file calls afterwards fail with "Not connected."
        // instead of using a channel that was not set up.
        sftp_free(m_Sftp);
        m_Sftp = nullptr;
        return false;
    }
    return true;
}

TRemoteFolder TSftpSession::StatFolder(const std::string& path, std::string& error) {
    if (!m_Sftp || m_Aborted) {
        error = "Not connected.";
        return TRemoteFolder::Error;
    }
    // An empty path stands for ".", the login folder. sftp_stat follows links, so a link to a
    // folder counts as Exists.
    sftp_attributes attributes = sftp_stat(m_Sftp, path.empty() ? "." : path.c_str());
    if (!attributes) {
        // Missing is only trusted while the connection is still up and not aborted; it writes no
        // error text, and every other failure gives Error with a message.
        if (ssh_is_connected(m_Session) && !m_Aborted &&
            sftp_get_error(m_Sftp) == SSH_FX_NO_SUCH_FILE)
            return TRemoteFolder::Missing;
        error = SftpError("The folder \"" + EscapeServerText(path) + "\" cannot be found");
        return TRemoteFolder::Error;
    }
    const bool folder = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
    sftp_attributes_free(attributes);
    if (!folder) {
        error = "\"" + EscapeServerText(path) + "\" on the server is not a folder.";
        return TRemoteFolder::NotAFolder;
    }
    return TRemoteFolder::Exists;
}

bool TSftpSession::MakeFolder(const std::string& path, std::string& error) {
    // Refused when there is no channel or the session was aborted, as well as when the server
    // fails the request; SftpError then picks the session text or the SFTP status.
    if (m_Sftp && !m_Aborted && sftp_mkdir(m_Sftp, path.c_str(), 0755) == SSH_OK)
        return true;
    error = SftpError("The server refused to create the folder \"" + EscapeServerText(path) + "\"");
    return false;
}

bool TSftpSession::RealPath(const std::string& path, std::string& absolute, std::string& error) {
    // An empty path gives the absolute path of the login folder.
    char* real = m_Sftp && !m_Aborted
                     ? sftp_canonicalize_path(m_Sftp, path.empty() ? "." : path.c_str())
                     : nullptr;
    if (!real) {
        error = SftpError("The folder \"" + EscapeServerText(path) + "\" cannot be found");
        return false;
    }
    absolute = real;
    ssh_string_free_char(real);
    return true;
}

bool TSftpSession::CountEntries(const std::string& path, int& count, std::string& error) {
    // Set first, so a failure leaves the count at 0.
    count = 0;
    sftp_dir dir =
        m_Sftp && !m_Aborted ? sftp_opendir(m_Sftp, path.empty() ? "." : path.c_str()) : nullptr;
    if (!dir) {
        error = SftpError("The folder \"" + EscapeServerText(path) + "\" cannot be listed");
        return false;
    }
    // sftp_readdir returns null both at the end of the folder and on an error; sftp_dir_eof below
    // tells the two apart. Example: ".", "..", "a" and "b" count 2.
    while (sftp_attributes entry = sftp_readdir(m_Sftp, dir)) {
        const std::string name = entry->name ? entry->name : "";
        if (name != "." && name != "..")
            ++count;
        sftp_attributes_free(entry);
    }
    const bool complete = sftp_dir_eof(dir) != 0;
    sftp_closedir(dir);
    if (!complete) {
        error = SftpError("The folder \"" + EscapeServerText(path) + "\" cannot be listed");
        return false;
    }
    return true;
}

bool TSftpSession::Upload(const std::string& local, const std::string& remote,
                          const std::function<void(std::int64_t)>& progress, std::string& error) {
    if (!m_Sftp || m_Aborted) {
        error = "Not connected.";
        return false;
    }
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open file \"" + local + "\". " + std::strerror(errno);
        return false;
    }
    sftp_file file = sftp_open(m_Sftp, remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) {
        ::close(fd);
        error =
            SftpError("The server refused to create the file \"" + EscapeServerText(remote) + "\"");
        return false;
    }
    // One buffer of m_Chunk bytes is reused for every read.
    std::vector<char> buffer(m_Chunk);
    std::int64_t sent = 0;
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "Cannot read file \"" + local + "\". " + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Checked before each write, so an Abort stops the upload at the next piece even if the
        // write that was under way succeeded. A short write counts as a failure.
        if (m_Aborted || sftp_write(file, buffer.data(), size_t(got)) != got) {
            error = SftpError("Sending \"" + EscapeServerText(remote) + "\" failed");
            ok = false;
            break;
        }
        sent += got;
        // Example: a 300 KiB file with 128 KiB pieces reports 131072, 262144 and then 307200.
        if (progress)
            progress(sent);
    }
    ::close(fd);
    // A connection that is gone is not asked to close the file: the request
    // would only wait for an answer that cannot come.
    if (!ok && (m_Aborted || !ssh_is_connected(m_Session)))
        return false;
    // On a failed upload over a live connection the file is still closed, but a close error does
    // not replace the first error.
    if (sftp_close(file) != SSH_OK && ok) {
        error = SftpError("The server did not confirm \"" + EscapeServerText(remote) + "\"");
        ok = false;
    }
    return ok;
}

void TSftpSession::Close(bool polite) {
    // The socket stays registered until libssh let go of it, so Abort can
    // still end a goodbye the server never takes.
    if (!polite || m_Aborted) {
        std::lock_guard<std::mutex> lock(m_FdLock);
        if (m_Fd >= 0)
            ::shutdown(m_Fd, SHUT_RDWR);
    }
    if (m_Sftp) {
        sftp_free(m_Sftp);
        m_Sftp = nullptr;
    }
    if (m_Session) {
        // libssh leaves a socket it was given open after ssh_disconnect; it
        // is closed below.
        ssh_disconnect(m_Session);
        ssh_free(m_Session);
        m_Session = nullptr;
    }
    // The descriptor is closed and set to -1 under the lock, so an Abort after this finds nothing
    // to shut down.
    std::lock_guard<std::mutex> lock(m_FdLock);
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
}

void TSftpSession::Abort() {
    // The flag is set before the shutdown, so a call that wakes because of the shutdown already
    // sees it and reports "the connection was closed".
    m_Aborted = true;
    std::lock_guard<std::mutex> lock(m_FdLock);
    // Only shutdown, never close: the blocked call on the worker fails, while the descriptor stays
    // valid for libssh until Close.
    if (m_Fd >= 0)
        ::shutdown(m_Fd, SHUT_RDWR);
}

} // namespace tessaly
