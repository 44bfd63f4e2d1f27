/*
 * Keeps one text record per profile of its last unattended run, as key=value lines in a file under
 * the XDG state folder, and turns a record back into the report that --last-run prints.
 * TLastRunRecorder writes the record twice: at construction with only the start, and in Finish
 * with the end and the outcome. A record without an end therefore marks a run that never finished.
 * The file name comes from the profile's path, and ParseLastRun refuses a record without a
 * profile, a valid start or, once ended, a status.
 */
#include "LastRun.h"

#include "Clock.h"
#include "FileRoutines.h"
#include "MapProgress.h"
#include "UnitText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tessaly {

namespace {

// Backslash, line feed and carriage return are written as two-character escapes, so each value
// stays on its own line of the record; Unescaped reverses this.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it is; any other escaped character stands
        // for itself, so a doubled backslash gives one.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Stored as UTC so the record reads the same in any time zone; LocalText turns it back to local
// time for the report.
std::string Stamp(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODate).toStdString();
}

QDateTime FromStamp(const std::string& text) {
    return QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
}

std::string LocalText(const QDateTime& t) {
    return t.toLocalTime().toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
    return TMapProgress::Thousands(n) + " " + (n == 1 ? one : many);
}

// Shows at most two units and drops the rest. For example, 125 seconds gives "2 minutes 5
// seconds", and 3725 seconds is 62 minutes, so "1 hour 2 minutes". A zero remainder is left out.
std::string Duration(std::int64_t seconds) {
    if (seconds < 60)
        return Plural(seconds, "second", "seconds");
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return Plural(minutes, "minute", "minutes") +
               (seconds % 60 ? " " + Plural(seconds % 60, "second", "seconds") : "");
    return Plural(minutes / 60, "hour", "hours") +
           (minutes % 60 ? " " + Plural(minutes % 60, "minute", "minutes") : "");
}

} // namespace

std::string LastRunFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as though it were unset.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + "/.local/state";
    return QDir::cleanPath(state + "/Tessaly/last-run").toStdString() + "/";
}

std::string LastRunFile(const std::string& profile) {
    const QFileInfo info(QString::fromStdString(AbsolutePath(profile)));
    // Only an existing file can have its symbolic links resolved; for a missing one, the absolute
    // path itself is the key.
    const QString key =
        info.exists() ? info.canonicalFilePath() : QString::fromStdString(AbsolutePath(profile));
    // The first 16 hex digits of the SHA-256 of that key tell apart profiles of one name in
    // different folders.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return LastRunFolder() + ScheduleNameStem(key.toStdString()) + "-" + hash.toStdString() +
           ".txt";
}

std::string LastRunFileText(const TLastRun& run) {
    std::string text = "profile=" + Escaped(run.Profile) + "\n" +
                       "command=" + Escaped(run.Command) + "\n" + "start=" + Stamp(run.Start) +
                       "\n";
    // A record made at the start ends here, with no end= line, which is what later reads as a run
    // that did not finish.
    if (!run.Ended)
        return text;
    text += "end=" + Stamp(run.End) + "\n" + "status=" + std::to_string(run.ExitStatus) + "\n" +
            "success=" + (run.Success ? "1" : "0") + "\n" +
            "cancelled=" + (run.Cancelled ? "1" : "0") + "\n" + "step=" + run.Step + "\n" +
            "message=" + Escaped(run.Message) + "\n" + "found=" + std::to_string(run.Found) + "\n" +
            "written=" + std::to_string(run.Written) + "\n" + "sent=" + std::to_string(run.Sent) +
            "\n" + "bytes=" + std::to_string(run.BytesSent) + "\n";
    return text;
}

std::optional<TLastRun> ParseLastRun(const std::string& text) {
    TLastRun run;
    std::istringstream in(text);
    std::string line;
    bool haveStatus = false;
    try {
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            // Only the first '=' splits the line, so a value may itself hold '='. Unknown keys and
            // lines without '=' are skipped, and a repeated key keeps its last value.
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "profile")
                run.Profile = Unescaped(value);
            else if (key == "command")
                run.Command = Unescaped(value);
            else if (key == "start")
                run.Start = FromStamp(value);
            else if (key == "end") {
                run.End = FromStamp(value);
                // An end stamp that does not parse leaves the run counted as unfinished.
                run.Ended = run.End.isValid();
            } else if (key == "status") {
                run.ExitStatus = std::stoi(value);
                haveStatus = true;
            } else if (key == "success")
                run.Success = value == "1";
            else if (key == "cancelled")
                run.Cancelled = value == "1";
            else if (key == "step")
                run.Step = value;
            else if (key == "message")
                run.Message = Unescaped(value);
            else if (key == "found")
                run.Found = std::stoi(value);
            else if (key == "written")
                run.Written = std::stoi(value);
            else if (key == "sent")
                run.Sent = std::stoi(value);
            else if (key == "bytes")
                run.BytesSent = std::stoll(value);
        }
    } catch (const std::exception&) {
        // A number that does not parse or does not fit throws from stoi or stoll, and the whole
        // record is refused rather than half-read.
        return std::nullopt;
    }
    if (run.Profile.empty() || !run.Start.isValid() || (run.Ended && !haveStatus))
        return std::nullopt;
    return run;
}

std::optional<TLastRun> ReadLastRun(const std::string& profile) {
    try {
        // A read that throws EFileError counts as no record.
        return ParseLastRun(ReadFileText(LastRunFile(profile), 1 << 20));
    } catch (const EFileError&) {
        return std::nullopt;
    }
}

bool WriteLastRun(const TLastRun& run, std::string& error) {
    const std::string file = LastRunFile(run.Profile);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(QString::fromStdString(LastRunFolder()))) {
        error = "The folder \"" + LastRunFolder() + "\" could not be made.";
        return false;
    }
    try {
        WriteFileText(LastRunFileText(run), file);
    } catch (const EFileError& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::string LastRunOutcomeWords(const TLastRun& run) {
    if (!run.Ended)
        return "did not finish";
    if (run.Success)
        return "succeeded";
    return std::string(run.Cancelled ? "cancelled" : "failed") + " in the " + run.Step + " step";
}

std::string LastRunReport(const TLastRun& run) {
    std::string text = "Profile:  " + run.Profile + "\n" + "Run by:   " + run.Command + "\n" +
                       "Started:  " + LocalText(run.Start) + "\n";
    if (!run.Ended)
        return text + "Ended:    no end was recorded: the run is still going, or it was stopped "
                      "before it could finish (killed, or the machine went down)\n";
    // secsTo is negative when the clock went back during the run; the length is then shown as 0
    // seconds.
    text += "Ended:    " + LocalText(run.End) + " (after " +
            Duration(std::max<std::int64_t>(0, run.Start.secsTo(run.End))) + ")\n" +
            "Outcome:  " + LastRunOutcomeWords(run) + " (exit status " +
            std::to_string(run.ExitStatus) + ")\n";
    if (!run.Message.empty())
        text += "Reason:   " + run.Message + "\n";
    text += "Found:    " + Plural(run.Found, "item", "items") + "\n" +
            "Written:  " + Plural(run.Written, "file", "files") + "\n";
    if (run.Sent > 0)
        text += "Sent:     " + Plural(run.Sent, "file", "files") + ", " +
                Plural(run.BytesSent, "byte", "bytes") + "\n";
    return text;
}

// Writing the start at once means a run that is killed later still leaves a record, one that reads
// as not finished.
TLastRunRecorder::TLastRunRecorder(const std::string& profile, const std::string& command) {
    m_Run.Profile = AbsolutePath(profile);
    m_Run.Command = command;
    m_Run.Start = Clock::Now();
    Write();
}

void TLastRunRecorder::Finish(const TRunOutcome& outcome, int exitStatus) {
    m_Run.Ended = true;
    m_Run.End = Clock::Now();
    m_Run.ExitStatus = exitStatus;
    m_Run.Success = outcome.Success;
    // A successful run is never cancelled; a failed one counts as cancelled when the outcome says
    // so or the exit status is 130.
    m_Run.Cancelled = !outcome.Success && (outcome.Cancelled || exitStatus == 130);
    m_Run.Step = RunStepName(outcome.Step);
    // The failure reason is kept only for a failed run.
    m_Run.Message = outcome.Success ? std::string() : outcome.Message;
    m_Run.Found = outcome.Found;
    m_Run.Written = int(outcome.Written.size());
    m_Run.Sent = int(outcome.Sent.size());
    m_Run.BytesSent = outcome.BytesSent;
    Write();
}

void TLastRunRecorder::Write() {
    std::string error;
    // A record that cannot be written is only named on standard error; the run's outcome and exit
    // status stay as they are.
    if (!WriteLastRun(m_Run, error))
        std::fprintf(stderr, "tessaly: the record of this run could not be kept: %s\n",
                     error.c_str());
}

int LastRunMain(const std::vector<std::string>& args) {
    std::string profile;
    // The profile is the argument after the last --last-run that has one. A --last-run with
    // nothing after it leaves the profile empty and gives status 2.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--last-run")
            profile = args[i + 1];
    if (profile.empty()) {
        std::fputs("tessaly: --last-run needs a profile: tessaly --last-run PROFILE.qvt\n", stderr);
        return 2;
    }
    const auto run = ReadLastRun(profile);
    if (!run) {
        std::fprintf(stderr,
                     "tessaly: no unattended run of \"%s\" has been recorded (looked for %s).\n",
                     AbsolutePath(profile).c_str(), LastRunFile(profile).c_str());
        return 1;
    }
    const std::string report = LastRunReport(*run);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}

} // namespace tessaly
