/*
 * Carries out the early action chosen from the command line and returns its exit status, or
 * nothing when the window should open. Help, version, wrong usage, a missing display and the
 * last-run report print and return without any application object. A QCoreApplication is made only
 * for the map command and the unattended run, and lives for the length of that run.
 */
#include "EarlyMain.h"

#include "CommandLine.h"
#include "LastRun.h"
#include "MapCommand.h"
#include "UnattendedMain.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

namespace tessaly {

namespace {

void NameTheApplication() {
    QCoreApplication::setApplicationName("Tessaly");
    QCoreApplication::setOrganizationName("Quorvane Software");
}

// The map arguments are parsed before the application object exists, so wrong usage exits with
// kMapUsageStatus and --help prints without starting Qt.
int RunMap(int& argc, char** argv, const std::vector<std::string>& args) {
    // Its usage and wrong usage need nothing of Qt; the run itself needs the
    // event loop, and nothing of the desktop.
    const std::vector<std::string> mapArgs(args.begin() + 1, args.end());
    TMapArgs parsed;
    std::string error;
    if (!ParseMapArgs(mapArgs, parsed, error)) {
        std::fprintf(stderr, "tessaly map: %s\n\n%s", error.c_str(), MapUsageText().c_str());
        return kMapUsageStatus;
    }
    if (parsed.Help) {
        std::fputs(MapUsageText().c_str(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    NameTheApplication();
    return RunMapCommand(parsed);
}

} // namespace

std::optional<int> RunWithoutWindow(int& argc, char** argv, bool windowBuilt) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Any one of the three variables counts as a display.
    const bool hasDisplay = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                            !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    // A build without a window passes false, so a request for the window comes back as
    // NeedsDisplay and is answered with the no-window text.
    switch (EarlyCommandLineAction(args, windowBuilt && hasDisplay)) {
    case EarlyAction::Help:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case EarlyAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case EarlyAction::UnknownOption:
        std::fprintf(stderr, "tessaly: unknown option \"%s\"\n\n%s", UnknownOption(args).c_str(),
                     UsageText().c_str());
        return 2;
    case EarlyAction::NeedsDisplay:
        std::fputs(windowBuilt ? NeedsDisplayText().c_str() : NoWindowText().c_str(), stderr);
        return 2;
    case EarlyAction::LastRun:
        return LastRunMain(args);
    case EarlyAction::Map:
        return RunMap(argc, argv, args);
    case EarlyAction::Unattended: {
        // No window and no display: the run needs nothing of the desktop.
        QCoreApplication app(argc, argv);
        NameTheApplication();
        return RunUnattended(args);
    }
    case EarlyAction::Run:
        break;
    }
    return std::nullopt;
}

} // namespace tessaly
