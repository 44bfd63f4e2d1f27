#pragma once
// Starting a server process a test runs on 127.0.0.1.
#include <QProcess>
#include <QtGlobal>

#include <functional>
#include <string>

// Starts a server that cannot listen on a port the system picks and say
// which: each try hands launch a port that was free a moment ago, and
// another when launch reports (addressInUse) that something took it in
// between. Returns launch's last answer: empty when the server is up, else
// why not.
std::string StartOnFreePort(quint16& port,
                            const std::function<std::string(bool& addressInUse)>& launch);

// Starts program (output and errors merged) and waits, at most timeoutMs and
// while it runs, until ready() holds; up tells whether it did. Empty when the
// program started, else why not.
std::string StartServerProcess(QProcess& process, const QString& program, const QStringList& args,
                               int timeoutMs, const std::function<bool()>& ready, bool& up);

// Asks a server process to end, and kills it when it has not ended within
// five seconds.
void StopServerProcess(QProcess& process);
