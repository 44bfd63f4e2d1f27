#pragma once
#include <string>
#include <vector>

namespace tessaly {

// What the program does before any window exists.
enum class EarlyAction {
    // The window.
    Run,
    // The unattended run, without a window.
    Unattended,
    Help,
    Version,
    // An option the program does not know: the usage on standard error.
    UnknownOption,
    // The window was asked for where there is no display to show it on.
    NeedsDisplay,
    // "tessaly map ...": the command line's map run (MapCommand.h), which
    // reads the arguments after "map" itself.
    Map,
    // "--last-run PROFILE": the record of the profile's last unattended run
    // (LastRun.h).
    LastRun,
};

// "map" as the first argument is the map command, whatever follows. Else an
// argument is an option when it begins with "--", or is the unattended
// switch (or "-h"); every other argument names a profile, so "/home/u/x.qvt"
// stays a path. hasDisplay: a display (or a chosen Qt platform) is there.
EarlyAction EarlyCommandLineAction(const std::vector<std::string>& args, bool hasDisplay = true);
// The first option EarlyCommandLineAction did not know, or "".
std::string UnknownOption(const std::vector<std::string>& args);
std::string NeedsDisplayText();
// The window was asked of a build that has none.
std::string NoWindowText();
std::string UsageText();
std::string VersionText();
// True for the unattended switch: "auto" after "/" or "-", in any letter case.
bool IsAutoSwitch(const std::string& arg);

} // namespace tessaly
