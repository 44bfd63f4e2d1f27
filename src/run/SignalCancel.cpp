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

TSignalCancel::TSignalCancel(std::function<void(int)> onSignal) : m_OnSignal(std::move(onSignal)) {
    if (::pipe2(m_Fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = m_Fds[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: a write under way is not cut short.
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &m_OldInt) != 0)
        return;
    if (::sigaction(SIGTERM, &action, &m_OldTerm) != 0) {
        ::sigaction(SIGINT, &m_OldInt, nullptr);
        return;
    }
    m_Notifier = std::make_unique<QSocketNotifier>(m_Fds[0], QSocketNotifier::Read);
    QObject::connect(m_Notifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    m_Watching = true;
}

TSignalCancel::~TSignalCancel() {
    if (m_Watching) {
        ::sigaction(SIGINT, &m_OldInt, nullptr);
        ::sigaction(SIGTERM, &m_OldTerm, nullptr);
    }
    g_writeFd = -1;
    m_Notifier.reset();
    for (int fd : m_Fds)
        if (fd >= 0)
            ::close(fd);
}

void TSignalCancel::Drain() {
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(m_Fds[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (m_OnSignal)
                m_OnSignal(bytes[i]);
}

} // namespace tessaly
