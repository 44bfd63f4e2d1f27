/*
 * Runs every request on one worker thread that owns the TSftpSession and takes jobs from a queue
 * in the order they were posted. Post wraps each job so its result goes back to this object's
 * thread as a queued call of Deliver, which hands it to OnDone. The queue, the stop and abort
 * flags and the session sit in TShared, and the worker keeps its own shared pointer to it. Abort
 * is the only call that reaches the session from outside the worker; once it is set, no request is
 * queued and no result or progress is delivered again.
 */
#include "SftpClient.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>

namespace tessaly {

struct TSftpClient::TShared {
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Jobs;
    bool Stop = false;
    std::atomic<bool> Aborted{false};
    TSftpSession Session;
};

namespace {

// Progress reaches the event loop at most this often; the end of a file is
// told by its result.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

} // namespace

TSftpClient::TSftpClient(QObject* parent) : QObject(parent), m_Shared(std::make_shared<TShared>()) {
    // The worker captures its own copy of the shared pointer, so the queue and session it works on
    // stay alive for as long as the thread runs.
    m_Worker = std::thread([shared = m_Shared] {
        // A write to a connection the server closed must fail with EPIPE,
        // not end the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            TJob job;
            {
                std::unique_lock<std::mutex> lock(shared->Lock);
                // Stop is tested before the queue, so a stopping client ends the loop even while
                // jobs are still waiting.
                shared->Wake.wait(lock, [&] { return shared->Stop || !shared->Jobs.empty(); });
                if (shared->Stop)
                    break;
                job = std::move(shared->Jobs.front());
                shared->Jobs.pop_front();
            }
            // The job runs with the lock released, so Post and Abort from the owning thread are
            // never held up by a blocking libssh call.
            job(shared->Session);
        }
        // Only a client that was not aborted sends the server a goodbye on the way out.
        shared->Session.Close(!shared->Aborted);
    });
}

TSftpClient::~TSftpClient() {
    OnDone = nullptr;
    OnProgress = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Shared->Lock);
        // Stop is set under the lock so the worker's wait predicate cannot miss it between its
        // check and its sleep.
        m_Shared->Stop = true;
        m_Shared->Jobs.clear();
    }
    // A client dropped in the middle of a request ends it rather than waiting
    // for the server.
    if (!m_Shared->Aborted)
        Abort();
    // This comes after Abort, so a worker stuck in a job is woken by the shut-down socket, finds
    // Stop set and leaves the loop, and the join below cannot hang on the server.
    m_Shared->Wake.notify_all();
    if (m_Worker.joinable())
        m_Worker.join();
}

void TSftpClient::Abort() {
    {
        std::lock_guard<std::mutex> lock(m_Shared->Lock);
        m_Shared->Jobs.clear();
        // Aborted is never reset, so an aborted client takes no further requests; a new client is
        // needed.
        m_Shared->Aborted = true;
    }
    // Called outside Lock: the session takes its own descriptor lock and only shuts the socket
    // down, while the worker goes on inside its call.
    m_Shared->Session.Abort();
}

void TSftpClient::Deliver(const TSftpResult& result) {
    // A result queued before Abort can still arrive afterwards; the flag drops it here.
    if (m_Shared->Aborted || !OnDone)
        return;
    OnDone(result);
}

void TSftpClient::Post(TJob job) {
    // The result is handed to this object's thread as a queued call: the
    // object outlives the worker (its destructor joins it), and Qt drops calls
    // still queued for an object that is gone. An aborted client drops them
    // too.
    auto run = [this, job = std::move(job)](TSftpSession& session) {
        TSftpResult result = job(session);
        QMetaObject::invokeMethod(
            this, [this, result] { Deliver(result); }, Qt::QueuedConnection);
        return result;
    };
    {
        std::lock_guard<std::mutex> lock(m_Shared->Lock);
        // Rejected under the same lock that Abort sets the flag under, so no job can slip in after
        // Abort has cleared the queue.
        if (m_Shared->Aborted)
            return;
        m_Shared->Jobs.push_back(std::move(run));
    }
    m_Shared->Wake.notify_one();
}

void TSftpClient::Connect(const std::string& host, int port, const std::string& user,
                          const std::string& knownHosts, int timeoutSeconds) {
    // The strings are captured by value, so the job keeps its own copies after the caller's
    // arguments are gone.
    Post([=](TSftpSession& session) {
        TSftpResult r;
        r.Request = TSftpRequest::Connect;
        // CheckHostKey runs only after a successful Connect; on a failed connection KeyState keeps
        // its Unknown default and HostKey stays empty.
        r.Ok = session.Connect(host, port, user, knownHosts, timeoutSeconds, r.Error) &&
               session.CheckHostKey(r.KeyState, r.HostKey, r.Error);
        return r;
    });
}

void TSftpClient::Login(const std::string& password, const std::string& keyFile) {
    Post([=](TSftpSession& session) {
        TSftpResult r;
        r.Request = TSftpRequest::Login;
        r.Ok = session.Authenticate(password, keyFile, r.Error);
        return r;
    });
}

void TSftpClient::Folder(const std::string& path) {
    Post([=](TSftpSession& session) {
        TSftpResult r;
        r.Request = TSftpRequest::Folder;
        r.Folder = session.StatFolder(path, r.Error);
        // A Missing folder gives Ok false with an empty Error, because StatFolder writes no text
        // for it; the caller tells it apart by Folder and can offer MakeFolder.
        r.Ok = r.Folder == TRemoteFolder::Exists && session.RealPath(path, r.Path, r.Error);
        return r;
    });
}

void TSftpClient::MakeFolder(const std::string& path) {
    Post([=](TSftpSession& session) {
        TSftpResult r;
        r.Request = TSftpRequest::MakeFolder;
        r.Ok = session.MakeFolder(path, r.Error);
        return r;
    });
}

void TSftpClient::Put(const std::string& local, const std::string& remote) {
    // this is captured so the queued progress call can reach OnProgress and the abort flag on the
    // client's own thread.
    Post([=, this](TSftpSession& session) {
        TSftpResult r;
        r.Request = TSftpRequest::Put;
        // Starting the clock at the start of the job means no progress is sent during the first 50
        // ms; a file that short is reported only by its result.
        auto last = std::chrono::steady_clock::now();
        auto report = [&](std::int64_t bytes) {
            const auto now = std::chrono::steady_clock::now();
            // Example: with writes finishing at 20, 40 and 70 ms, only the one at 70 ms is posted,
            // and the next must come at 120 ms or later.
            if (now - last < kProgressInterval)
                return;
            last = now;
            QMetaObject::invokeMethod(
                this,
                [this, bytes] {
                    if (!m_Shared->Aborted && OnProgress)
                        OnProgress(bytes);
                },
                Qt::QueuedConnection);
        };
        r.Ok = session.Upload(local, remote, report, r.Error);
        return r;
    });
}

void TSftpClient::List(const std::string& path) {
    Post([=](TSftpSession& session) {
        TSftpResult r;
        r.Request = TSftpRequest::List;
        r.Ok = session.CountEntries(path, r.Entries, r.Error);
        return r;
    });
}

void TSftpClient::Quit() {
    Post([](TSftpSession& session) {
        // The session tests its abort flag itself and skips the goodbye if it is set; any request
        // posted after Quit finds no connection and fails with "Not connected."
        session.Close(true);
        TSftpResult r;
        r.Request = TSftpRequest::Quit;
        r.Ok = true;
        return r;
    });
}

} // namespace tessaly
