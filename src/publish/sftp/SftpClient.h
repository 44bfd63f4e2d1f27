#pragma once
// The SFTP session driven from the Qt event loop: each request runs on a
// worker thread of its own (libssh blocks), one after another in the order
// asked, and its result comes back to the thread that made the client as a
// queued call of OnDone; progress of a file comes back the same way. Abort
// ends whatever the worker waits for at once, so Cancel and a time-out
// never wait on the server.
#include "SftpSession.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tessaly {

enum class TSftpRequest { Connect, Login, Folder, MakeFolder, Put, List, Quit };

struct TSftpResult {
    TSftpRequest Request = TSftpRequest::Connect;
    bool Ok = false;
    // Why it failed, in plain words; server text escaped.
    std::string Error;
    // Connect: how the server's key compares with known_hosts, and the key.
    THostKeyState KeyState = THostKeyState::Unknown;
    TSshHostKey HostKey;
    // Folder: what the path is on the server (Ok is false unless Exists).
    TRemoteFolder Folder = TRemoteFolder::Error;
    // Folder: its absolute path; List: the number of entries.
    std::string Path;
    int Entries = 0;
};

class TSftpClient : public QObject {
  public:
    explicit TSftpClient(QObject* parent = nullptr);
    // Aborts the connection and waits for the worker, which then returns at
    // once.
    ~TSftpClient() override;

    // Connects and reads the host key; nothing about the login is sent.
    void Connect(const std::string& host, int port, const std::string& user,
                 const std::string& knownHosts, int timeoutSeconds);
    // Logs in (see TSftpSession::Authenticate) and opens the SFTP channel.
    void Login(const std::string& password, const std::string& keyFile);
    // Checks that the folder exists (the login folder when empty).
    void Folder(const std::string& path);
    void MakeFolder(const std::string& path);
    void Put(const std::string& local, const std::string& remote);
    void List(const std::string& path);
    // Says goodbye and closes the connection.
    void Quit();
    // Drops the requests not started and ends the one under way; no result
    // of them is delivered after this.
    void Abort();

    std::function<void(const TSftpResult&)> OnDone;
    // Bytes of the file being sent, so far.
    std::function<void(std::int64_t)> OnProgress;

  private:
    using TJob = std::function<TSftpResult(TSftpSession&)>;
    struct TShared;

    void Post(TJob job);
    void Deliver(const TSftpResult& result);

    std::shared_ptr<TShared> m_Shared;
    std::thread m_Worker;
};

} // namespace tessaly
