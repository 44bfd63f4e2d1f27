#include "SignalCancel.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessaly {

namespace {
// The pipe's writing end, for the handler; -1 while no watcher is there.
volatile sig_atomic_t g_writeFd = -1;

extern "C" void OnSignal(int signal) {
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a signal to act on: the byte may be lost.
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}
} // namespace

TSignalCancel::TSignalCancel(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: a write under way is not cut short.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &oldInt_) != 0)
        return;
    if (::sigaction(SIGTERM, &action, &oldTerm_) != 0) {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
    watching_ = true;
}

TSignalCancel::~TSignalCancel() {
    if (watching_) {
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    g_writeFd = -1;
    notifier_.reset();
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

void TSignalCancel::Drain() {
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(fds_[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_)
                onSignal_(bytes[i]);
}

} // namespace tessaly
