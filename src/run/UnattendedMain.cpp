#include "UnattendedMain.h"

#include "CommandLine.h"
#include "ConsoleReporter.h"
#include "FileRoutines.h"
#include "LastRun.h"
#include "MapRun.h"
#include "ProfileFile.h"
#include "Prompts.h"

#include <optional>

namespace tessaly {

int RunUnattended(const std::vector<std::string>& args) {
    // Damaged settings cost the run nothing; they are named all the same, so
    // the person who reads the log can mend them.
    std::string warning;
    ReadSettingsFile(&warning);
    if (!warning.empty())
        MessageDlg(warning, "Settings", PromptIcon::Warning, Ok);

    // The first argument that names an existing file is the profile; else the
    // first that is not the switch is named as the file that is missing.
    std::string profile, named;
    bool haveNamed = false;
    for (const std::string& a : args) {
        if (IsAutoSwitch(a))
            continue;
        if (!haveNamed) {
            named = a;
            haveNamed = true;
        }
        if (profile.empty() && FileExists(a))
            profile = a;
    }
    TConsoleReporter reporter;
    TMapProfile map;
    TSiteTree tree;
    TMapRun run(map, tree, reporter);
    run.SetUnattended(true);
    const std::string path = profile.empty() ? named : profile;
    // A run of a profile that is missing is recorded too: a scheduled run
    // that finds its profile gone has failed.
    std::optional<TLastRunRecorder> record;
    if (!path.empty())
        record.emplace(path, "tessaly -auto");
    const TRunOutcome outcome = run.RunAll(path);
    if (record)
        record->Finish(outcome, outcome.ExitStatus());
    return outcome.ExitStatus();
}

} // namespace tessaly
