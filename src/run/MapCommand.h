#pragma once
// "tessaly map SOURCE [options]": one map run for scripts, without a window.
// SOURCE is a website address (crawled), a folder (scanned, served under the
// --website address) or a profile (--profile FILE.qvt); the options say
// where the maps go and change the run's settings, and win over what a
// profile holds. Progress and messages go to standard error, the JSON report
// (--json) alone to standard output.
#include "ChangeFreq.h"
#include "MapProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// Exit statuses of the command, besides 0 (the run did its work) and 1 (a
// step failed).
inline constexpr int kMapUsageStatus = 2;
inline constexpr int kMapCancelledStatus = 130;

// What the command line asks for. Paths are absolute; a folder ends in "/".
struct TMapArgs {
    bool Help = false;
    // The website to crawl, or the folder to scan; both empty when only a
    // profile is named.
    std::string Address;
    std::string Folder;
    std::string Website;
    std::string Profile;
    std::optional<std::string> Html;
    std::optional<std::string> Xml;
    std::optional<TMapOutputFormat> Format;
    std::optional<TSitemapProtocol> Protocol;
    std::optional<ChangeFreqType> ChangeFreq;
    std::optional<double> Priority;
    bool NoTitles = false;
    bool IgnoreRobots = false;
    bool KeepNoindex = false;
    bool KeepCanonicalized = false;
    bool FollowNofollow = false;
    std::optional<int> MaxPages;
    std::optional<int> MaxDepth;
    std::optional<int> MaxMinutes;
    std::optional<double> Rate;
    std::optional<int> Connections;
    std::optional<std::string> UserAgent;
    std::optional<std::string> Upload;
    std::optional<std::string> UploadFolder;
    std::string SaveProfile;
    bool Force = false;
    bool Quiet = false;
    bool Json = false;
};

// Reads the arguments that follow "map". False for wrong usage, with the
// reason in error: an unknown option, a missing value, a word or number the
// option does not take, a SOURCE that is neither an http(s) address nor a
// folder, or choices that cannot go together. "--help" anywhere asks for the
// usage and nothing else.
bool ParseMapArgs(const std::vector<std::string>& args, TMapArgs& out, std::string& error);

// The settings of a run with no profile: those of a new profile in the
// window, the source and the output files of the command line.
void PrepareNewProfile(const TMapArgs& args, TMapProfile& profile);
// Puts the command line's choices into the profile, over what it held
// (after it was opened: opening forces some values).
void ApplyMapArgs(const TMapArgs& args, TMapProfile& profile);
// The profile --save-profile writes: the run's settings as a profile keeps
// them, with the page file where the maps go (a sitemap a profile can only
// keep beside its page). note tells what the profile cannot keep, or "".
TMapProfile ProfileToSave(const TMapArgs& args, const TMapProfile& run, std::string& note);

std::string MapUsageText();

// Runs the command; a QCoreApplication must exist. Returns the exit status:
// 0, 1 when a step failed, 130 when SIGINT or SIGTERM cancelled the run.
int RunMapCommand(const TMapArgs& args);

} // namespace tessaly
