#pragma once
// Runs one of the system's commands (systemctl, loginctl, crontab,
// systemd-analyze) as a child process, found on PATH at the time of the call
// so tests can put their own first, and never for longer than a time limit.
#include <string>
#include <vector>

namespace tessaly {

struct TCommandResult {
    bool Found = false;
    bool Started = false;
    bool TimedOut = false;
    int ExitCode = -1;
    std::string Out;
    std::string Err;

    bool Ok() const { return Started && !TimedOut && ExitCode == 0; }
    // Why the command did not succeed, for messages: the command line and its
    // own words, or that it is missing, could not start or took too long.
    std::string FailureText() const;
    std::string CommandLine;
};

// input goes to the command's standard input, which is then closed.
TCommandResult RunExternalCommand(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input = {}, int timeoutMs = 30000);

// True when the program is on PATH.
bool CommandOnPath(const std::string& program);

} // namespace tessaly
