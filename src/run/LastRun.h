#pragma once
// The record of a profile's last unattended run ("tessaly -auto" or "tessaly
// map --profile"): when it started and ended, how it ended and what it did.
// One small file per profile in the XDG state folder, so a scheduled run
// that nobody watched can be looked back on ("tessaly --last-run PROFILE",
// the Scheduler window).
#include "RunOutcome.h"

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

struct TLastRun {
    // The profile's absolute path, as the run named it.
    std::string Profile;
    // How the run was started ("tessaly -auto").
    std::string Command;
    QDateTime Start;
    // False while the run goes on, and for good when it stopped without
    // ending (killed, crashed, the machine went down).
    bool Ended = false;
    QDateTime End;
    int ExitStatus = -1;
    bool Success = false;
    bool Cancelled = false;
    // The step that ended the run ("search"), and why it failed.
    std::string Step;
    std::string Message;
    int Found = 0;
    int Written = 0;
    int Sent = 0;
    std::int64_t BytesSent = 0;
};

// $XDG_STATE_HOME/Tessaly/last-run/ (else ~/.local/state/...).
std::string LastRunFolder();
// The record's file: the profile's name made safe, and a hash of its path
// (symbolic links followed), so that profiles of one name in two folders
// keep a record each.
std::string LastRunFile(const std::string& profile);

// The record's text, and the record read back from it.
std::string LastRunFileText(const TLastRun& run);
std::optional<TLastRun> ParseLastRun(const std::string& text);
// The profile's record; nothing when it has none or it cannot be read.
std::optional<TLastRun> ReadLastRun(const std::string& profile);
// Writes the record atomically; false with the reason.
bool WriteLastRun(const TLastRun& run, std::string& error);

// "succeeded", "failed in the search step", "cancelled in the upload step",
// "did not finish".
std::string LastRunOutcomeWords(const TLastRun& run);
// The record as "tessaly --last-run" prints it.
std::string LastRunReport(const TLastRun& run);

// Records one unattended run: the start as it is made, the end with
// Finish. A record that cannot be written is named on standard error and
// changes nothing else about the run.
class TLastRunRecorder {
  public:
    TLastRunRecorder(const std::string& profile, const std::string& command);
    void Finish(const TRunOutcome& outcome, int exitStatus);

  private:
    void Write();
    TLastRun m_Run;
};

// "tessaly --last-run PROFILE": prints the profile's record on standard
// output and returns 0; with none, says so on standard error and returns 1;
// without a profile, returns 2.
int LastRunMain(const std::vector<std::string>& args);

} // namespace tessaly
