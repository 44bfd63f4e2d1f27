#pragma once
// One SSH connection with its SFTP channel, through libssh. Every call
// blocks until the server answered (or the connection failed), so a session
// lives on a worker thread; only Abort may be called from another thread.
// Texts the server sent reach the error strings escaped.
#include "KnownHosts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct ssh_session_struct;
struct sftp_session_struct;

namespace tessaly {

enum class TRemoteFolder { Exists, Missing, NotAFolder, Error };

class TSftpSession {
  public:
    TSftpSession() = default;
    ~TSftpSession();
    TSftpSession(const TSftpSession&) = delete;
    TSftpSession& operator=(const TSftpSession&) = delete;

    // Opens the TCP connection (within timeoutSeconds) and does the SSH key
    // exchange; nothing about the user is sent yet. knownHosts is the file
    // whose keys the host key algorithms are chosen by. A session open
    // before is closed first.
    bool Connect(const std::string& host, int port, const std::string& user,
                 const std::string& knownHosts, int timeoutSeconds, std::string& error);
    // Compares the server's key with known_hosts (and the system-wide file);
    // key is filled in whatever the answer. False with the reason when the key
    // or the file cannot be read.
    bool CheckHostKey(THostKeyState& state, TSshHostKey& key, std::string& error);
    // Logs in with the private key file (OpenSSH format; secret is its
    // passphrase, empty for none) or, without one, with the password
    // (keyboard-interactive when the server offers only that), then opens
    // the SFTP channel. Call only once the host key is trusted.
    bool Authenticate(const std::string& password, const std::string& keyFile, std::string& error);

    // Whether path (the login folder when empty) is a folder on the server.
    TRemoteFolder StatFolder(const std::string& path, std::string& error);
    bool MakeFolder(const std::string& path, std::string& error);
    // The absolute form of path ("." for the login folder).
    bool RealPath(const std::string& path, std::string& absolute, std::string& error);
    // The number of entries in the folder, "." and ".." not counted.
    bool CountEntries(const std::string& path, int& count, std::string& error);
    // Sends the local file to remote (created or truncated, mode 0644),
    // calling progress with the bytes of the file sent so far after each
    // piece the server confirmed. The file is closed on the server before
    // success is reported, so a failure there is not mistaken for success.
    bool Upload(const std::string& local, const std::string& remote,
                const std::function<void(std::int64_t)>& progress, std::string& error);
    // Says goodbye to the server (when polite) and closes the connection.
    void Close(bool polite = true);

    // From any thread: ends the connection under whatever call is waiting on
    // it, which then fails; every later call fails at once.
    void Abort();
    bool Aborted() const { return m_Aborted.load(); }

  private:
    int OpenSocket(const std::string& host, int port, int timeoutSeconds, std::string& error);
    bool PasswordLogin(const std::string& password, std::string& error);
    std::string SessionError() const;
    std::string SftpError(const std::string& what) const;
    std::string Where() const;

    ssh_session_struct* m_Session = nullptr;
    sftp_session_struct* m_Sftp = nullptr;
    std::mutex m_FdLock;
    int m_Fd = -1; // guarded by m_FdLock; closed only by Close
    std::atomic<bool> m_Aborted{false};
    std::string m_Host;
    int m_Port = 22;
    std::string m_User;
    // Bytes per write request: a large piece for OpenSSH servers (which take
    // requests of up to 256 KiB), 32 KiB (what every server must take) for
    // others.
    std::size_t m_Chunk = 32 * 1024;
};

// remote folder joined with a file name; the name alone for the login folder.
std::string RemotePath(const std::string& folder, const std::string& name);

} // namespace tessaly
