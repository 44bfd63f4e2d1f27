/*
 * Starts a test's server process on a loopback port and stops it again. StartOnFreePort retries a
 * launch on a new port while the port was taken. StartServerProcess polls a readiness check, and
 * StopServerProcess ends the process.
 */
#include "ServerProcess.h"

#include "LoopbackPort.h"

#include <QElapsedTimer>
#include <QThread>

std::string StartOnFreePort(quint16& port,
                            const std::function<std::string(bool& addressInUse)>& launch) {
    std::string why;
    // At most five tries; after the fifth, why holds launch's last answer even if the port was
    // still taken.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = UnusedLoopbackPort();
        bool addressInUse = false;
        why = launch(addressInUse);
        if (!addressInUse)
            break;
    }
    return why;
}

std::string StartServerProcess(QProcess& process, const QString& program, const QStringList& args,
                               int timeoutMs, const std::function<bool()>& ready, bool& up) {
    up = false;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return process.errorString().toStdString();
    QElapsedTimer waited;
    waited.start();
    // Polling also stops when the process exits, so a server that dies early returns at once with
    // up still false.
    while (!up && waited.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        up = ready();
        if (!up)
            QThread::msleep(20);
    }
    return {};
}

void StopServerProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}
