/*
 * Runs a program found on PATH at call time through QProcess and records how far it got in a
 * TCommandResult: whether it was found, started or timed out, its exit code, and both output
 * streams. FailureText checks those stages in the order the run passes them, so the first stage
 * that failed is the one named.
 */
#include "ExternalCommand.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tessaly {

namespace {

std::string Trimmed(const std::string& text) {
    return QString::fromUtf8(text).trimmed().toStdString();
}

} // namespace

bool CommandOnPath(const std::string& program) {
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

std::string TCommandResult::FailureText() const {
    if (!Found)
        return "\"" + CommandLine + "\" could not be run: the command was not found.";
    if (!Started)
        return "\"" + CommandLine + "\" could not be started.";
    if (TimedOut)
        return "\"" + CommandLine + "\" did not finish in time and was stopped.";
    std::string words = Trimmed(Err);
    if (words.empty())
        words = Trimmed(Out);
    std::string text = "\"" + CommandLine + "\" failed";
    text += ExitCode >= 0 ? " with exit status " + std::to_string(ExitCode) : "";
    return words.empty() ? text + "." : text + ":\n" + words;
}

TCommandResult RunExternalCommand(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input, int timeoutMs) {
    TCommandResult r;
    r.CommandLine = program;
    QStringList qargs;
    for (const std::string& a : args) {
        r.CommandLine += " " + a;
        qargs << QString::fromStdString(a);
    }
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (path.isEmpty())
        return r;
    r.Found = true;
    QProcess p;
    p.start(path, qargs);
    if (!p.waitForStarted(timeoutMs))
        return r;
    r.Started = true;
    if (!input.empty())
        p.write(input.data(), qint64(input.size()));
    p.closeWriteChannel();
    // Starting and finishing each get the full timeoutMs; after a timeout, the killed process gets
    // one more second to end.
    if (!p.waitForFinished(timeoutMs)) {
        r.TimedOut = true;
        p.kill();
        p.waitForFinished(1000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.ExitCode = p.exitCode();
    }
    // Output is read even after a kill, so a timed-out run still carries what was read from it up
    // to then.
    r.Out = p.readAllStandardOutput().toStdString();
    r.Err = p.readAllStandardError().toStdString();
    return r;
}

} // namespace tessaly
