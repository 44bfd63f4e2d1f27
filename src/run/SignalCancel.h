#pragma once
// SIGINT and SIGTERM as events: the handler does nothing but write the
// signal's number to a pipe, and a notifier on the pipe's other end calls
// back on the event loop the next time events run, where stopping a run is
// safe. The earlier handlers come back when the watcher goes. One watcher at
// a time.
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <signal.h>

namespace tessaly {

class TSignalCancel {
  public:
    explicit TSignalCancel(std::function<void(int signal)> onSignal);
    ~TSignalCancel();
    TSignalCancel(const TSignalCancel&) = delete;
    TSignalCancel& operator=(const TSignalCancel&) = delete;

  private:
    void Drain();

    std::function<void(int)> m_OnSignal;
    int m_Fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_Notifier;
    struct sigaction m_OldInt {};
    struct sigaction m_OldTerm {};
    // False when the pipe or the handlers could not be set up (the run then
    // goes on without them).
    bool m_Watching = false;
};

} // namespace tessaly
