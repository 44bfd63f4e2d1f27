/*
 * Chooses what the program does before any window exists, and holds the texts it prints for help,
 * version and a missing window. EarlyCommandLineAction tests the arguments in a fixed order. It
 * checks "map" as the first argument, then help or version anywhere, then unknown options, then
 * --last-run, then the unattended switch, then the display. UnknownOption is shared by that test
 * and by the caller that names the bad option in its error message.
 */
#include "CommandLine.h"

#include <algorithm>
#include <strings.h>

namespace tessaly {

// Returns the first argument that begins with "--" other than --help and --version. Single-dash
// arguments such as "-h" or "-auto" and bare profile paths are never reported. Example:
// {"--last-run", "--x"} returns "", since "--x" is skipped as the profile.
std::string UnknownOption(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--last-run") {
            // When --last-run is the last argument, this steps past the end and the loop stops.
            ++i; // its profile, whatever its name
            continue;
        }
        if (a.starts_with("--") && a != "--help" && a != "--version")
            return a;
    }
    return {};
}

EarlyAction EarlyCommandLineAction(const std::vector<std::string>& args, bool hasDisplay) {
    // A profile named "map" is opened as "./map".
    if (!args.empty() && args[0] == "map")
        return EarlyAction::Map;
    bool unattended = false;
    // Help and version return from inside the loop, so they win over an unknown option:
    // {"--bogus", "--help"} gives Help.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h")
            return EarlyAction::Help;
        if (a == "--version")
            return EarlyAction::Version;
        // The switch is only noted here; an unknown option or --last-run still wins over it
        // further down.
        unattended = unattended || IsAutoSwitch(a);
    }
    if (!UnknownOption(args).empty())
        return EarlyAction::UnknownOption;
    if (std::find(args.begin(), args.end(), "--last-run") != args.end())
        return EarlyAction::LastRun;
    if (unattended)
        return EarlyAction::Unattended;
    if (!hasDisplay)
        return EarlyAction::NeedsDisplay;
    return EarlyAction::Run;
}

std::string NeedsDisplayText() {
    return "tessaly: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
           "are not set).\n"
           "To make a profile's site maps without a window: tessaly -auto PROFILE.qvt\n";
}

std::string NoWindowText() {
    return "tessaly: this build of Tessaly has no window.\n"
           "To make site maps: tessaly map SOURCE [options], or tessaly -auto PROFILE.qvt\n"
           "(tessaly --help lists both).\n";
}

// Exactly five characters, so "--auto" and "-autos" are not the switch, while "-AUTO" and "/Auto"
// are.
bool IsAutoSwitch(const std::string& arg) {
    return arg.size() == 5 && (arg[0] == '/' || arg[0] == '-') &&
           strcasecmp(arg.c_str() + 1, "auto") == 0;
}

std::string UsageText() {
    return "Usage: tessaly [PROFILE.qvt] [-auto]\n"
           "       tessaly map SOURCE [options]\n"
           "\n"
           "Builds an HTML site map page and an XML sitemap for a web site, from its\n"
           "folder on disk or by spidering the live site, and uploads them by FTP,\n"
           "FTPS or SFTP.\n"
           "\n"
           "  map SOURCE    make the maps of a website address or a folder without\n"
           "                a window, for scripts; \"tessaly map --help\" lists its\n"
           "                options\n"
           "  PROFILE.qvt   open this map profile (the first argument naming an\n"
           "                existing file)\n"
           "  -auto, /auto  unattended run: open the profile, search, write the site\n"
           "                maps, upload them and exit; the exit status is 0 on\n"
           "                success and 1 when a step failed\n"
           "  --last-run PROFILE.qvt\n"
           "                show when the profile's last unattended run (-auto\n"
           "                or map --profile) started and ended, and how it went\n"
           "  --help        show this text and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "An unattended run needs no display: its messages go to standard error\n"
           "and take their default answers. Without -auto the window needs a\n"
           "display. An unknown option exits with status 2.\n";
}

std::string VersionText() {
    return "Quorvane Google Tessaly 4.5\n";
}

} // namespace tessaly
