/*
 * Carries out "tessaly map". The arguments after "map" are parsed into TMapArgs through a table of
 * options and checked for choices that cannot go together. They are then laid over an opened or
 * new profile, which the map engine runs without a window. Each table row pairs an option name
 * with a function that checks its value and stores it in one TMapArgs field. RunMapCommand
 * installs prompts that take their default answers, turns signals into cancellation and keeps a
 * last-run record when a profile is given. Every way out goes through one finish step that prints
 * the result, optionally writes JSON and picks the exit status.
 */
#include "MapCommand.h"

#include "FileRoutines.h"
#include "LastRun.h"
#include "LocalScan.h"
#include "MapProgress.h"
#include "MapReport.h"
#include "MapRun.h"
#include "ProfileFile.h"
#include "ProfileOptions.h"
#include "Prompts.h"
#include "ServerStore.h"
#include "SignalCancel.h"
#include "XmlSitemap.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <strings.h>
#include <unistd.h>
#include <utility>

namespace tessaly {

namespace {

// The length test keeps a text shorter than the prefix from matching; letter case is ignored.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// An http or https address with something after the scheme.
bool IsWebAddress(const std::string& text) {
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithNoCase(text, scheme))
            return text.size() > std::char_traits<char>::length(scheme);
    return false;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// from_chars takes no '+' sign and no spaces, and must use up the whole text. "12a" stops early
// and fails, "" fails, and a value beyond int fails as out of range before the min and max test.
bool WholeNumber(const std::string& text, int min, int max, int& value) {
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end && value >= min && value <= max;
}

// from_chars accepts "inf" and "nan", which isfinite then refuses; "1e-1" is read as 0.1.
bool Decimal(const std::string& text, double min, double max, double& value) {
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end && std::isfinite(value) && value >= min && value <= max;
}

// The agent text goes into a request's header as it stands: no line end or
// other control character may break out of it.
bool PlainText(const std::string& text) {
    // Tab counts as a control character too.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// One row of the option table: its name, whether it takes a value, and how that value is stored.
struct TOption {
    const char* Name;
    // The option takes a value: "--name VALUE" or "--name=VALUE".
    bool TakesValue;
    // Puts the value into the arguments; false with the reason.
    std::function<bool(TMapArgs&, const std::string&, std::string&)> Take;
};

// The row takes no value, so the parser refuses "--name=VALUE" and the ignored value is always
// empty.
std::function<bool(TMapArgs&, const std::string&, std::string&)> Flag(bool TMapArgs::*field) {
    return [field](TMapArgs& a, const std::string&, std::string&) {
        a.*field = true;
        return true;
    };
}

std::function<bool(TMapArgs&, const std::string&, std::string&)>
Text(std::optional<std::string> TMapArgs::*field) {
    return [field](TMapArgs& a, const std::string& v, std::string&) {
        a.*field = v;
        return true;
    };
}

// With a min of 1 and a max of 16, "0" fails with "... takes a whole number from 1 to 16, not
// "0"", and the field stays unset.
std::function<bool(TMapArgs&, const std::string&, std::string&)>
Count(const char* name, std::optional<int> TMapArgs::*field, int min, int max) {
    return [=](TMapArgs& a, const std::string& v, std::string& error) {
        int n = 0;
        if (!WholeNumber(v, min, max, n)) {
            error = std::string(name) + " takes a whole number from " + std::to_string(min) +
                    " to " + std::to_string(max) + ", not " + Quoted(v);
            return false;
        }
        a.*field = n;
        return true;
    };
}

// The range is given as text as well, so the message reads "0 to 1" rather than the way the double
// bounds would print.
std::function<bool(TMapArgs&, const std::string&, std::string&)>
Number(const char* name, std::optional<double> TMapArgs::*field, double min, double max,
       const char* range) {
    return [=](TMapArgs& a, const std::string& v, std::string& error) {
        double n = 0;
        if (!Decimal(v, min, max, n)) {
            error = std::string(name) + " takes a number from " + range + ", not " + Quoted(v);
            return false;
        }
        a.*field = n;
        return true;
    };
}

// A word of a fixed list, in any letter case.
template <class T>
std::function<bool(TMapArgs&, const std::string&, std::string&)>
Word(const char* name, std::optional<T> TMapArgs::*field,
     std::vector<std::pair<const char*, T>> words) {
    // The first word that matches in any case sets the field. Otherwise the error lists the words;
    // for three words it reads "--format takes list, tree or paragraph, not "x"".
    return [=](TMapArgs& a, const std::string& v, std::string& error) {
        for (const auto& [word, value] : words)
            if (strcasecmp(word, v.c_str()) == 0) {
                a.*field = value;
                return true;
            }
        error = std::string(name) + " takes ";
        // The first word gets no separator, the last gets " or ", and the others get ", ".
        for (std::size_t i = 0; i < words.size(); ++i)
            error += std::string(i == 0                  ? ""
                                 : i + 1 == words.size() ? " or "
                                                         : ", ") +
                     words[i].first;
        error += ", not " + Quoted(v);
        return false;
    };
}

const std::vector<TOption>& Options() {
    // Counts have no upper limit but the range of int.
    constexpr int kMaxCount = std::numeric_limits<int>::max();
    // Built once on first use and kept for the process, so the parser can hold pointers into it.
    static const std::vector<TOption> options = {
        {"--profile", true,
         [](TMapArgs& a, const std::string& v, std::string&) {
             a.Profile = AbsolutePath(v);
             return true;
         }},
        {"--website", true,
         [](TMapArgs& a, const std::string& v, std::string& error) {
             if (!IsWebAddress(v)) {
                 error = "--website takes an http:// or https:// address, not " + Quoted(v);
                 return false;
             }
             a.Website = v;
             return true;
         }},
        {"--html", true,
         [](TMapArgs& a, const std::string& v, std::string&) {
             a.Html = AbsolutePath(v);
             return true;
         }},
        {"--xml", true,
         [](TMapArgs& a, const std::string& v, std::string& error) {
             // Numbered files of a large sitemap are named after it.
             if (!v.ends_with(".xml")) {
                 error = "--xml takes a file name ending in \".xml\", not " + Quoted(v);
                 return false;
             }
             a.Xml = AbsolutePath(v);
             return true;
         }},
        {"--format", true,
         Word<TMapOutputFormat>(
             "--format", &TMapArgs::Format,
             {{"list", mfmtList}, {"tree", mfmtTree}, {"paragraph", mfmtParagraph}})},
        {"--protocol", true,
         Word<TSitemapProtocol>("--protocol", &TMapArgs::Protocol,
                                {{"0.9", spSitemaps09}, {"0.84", spGoogle084}})},
        {"--changefreq", true,
         Word<ChangeFreqType>("--changefreq", &TMapArgs::ChangeFreq,
                              {{"always", cfAlways},
                               {"hourly", cfHourly},
                               {"daily", cfDaily},
                               {"weekly", cfWeekly},
                               {"monthly", cfMonthly},
                               {"yearly", cfYearly},
                               {"never", cfNever},
                               {"unspecified", cfNothing}})},
        {"--priority", true, Number("--priority", &TMapArgs::Priority, 0, 1, "0 to 1")},
        {"--no-titles", false, Flag(&TMapArgs::NoTitles)},
        {"--ignore-robots", false, Flag(&TMapArgs::IgnoreRobots)},
        {"--keep-noindex", false, Flag(&TMapArgs::KeepNoindex)},
        {"--keep-canonicalized", false, Flag(&TMapArgs::KeepCanonicalized)},
        {"--follow-nofollow", false, Flag(&TMapArgs::FollowNofollow)},
        {"--max-pages", true, Count("--max-pages", &TMapArgs::MaxPages, 0, kMaxCount)},
        {"--max-depth", true, Count("--max-depth", &TMapArgs::MaxDepth, 0, kMaxCount)},
        {"--max-minutes", true, Count("--max-minutes", &TMapArgs::MaxMinutes, 0, kMaxCount)},
        {"--rate", true,
         Number("--rate", &TMapArgs::Rate, 0, TMapProfile::MaxRateLimit, "0 to 1000")},
        {"--connections", true,
         Count("--connections", &TMapArgs::Connections, TMapProfile::MinConnections,
               TMapProfile::MaxConnections)},
        {"--user-agent", true,
         [](TMapArgs& a, const std::string& v, std::string& error) {
             if (!PlainText(v)) {
                 error = "--user-agent takes text without line ends or other control characters";
                 return false;
             }
             a.UserAgent = v;
             return true;
         }},
        {"--upload", true,
         [](TMapArgs& a, const std::string& v, std::string& error) {
             // SiteNameProblem gives an empty text for a name it accepts, and the reason
             // otherwise.
             if (std::string problem = SiteNameProblem(v); !problem.empty()) {
                 error = "--upload: " + problem;
                 return false;
             }
             a.Upload = v;
             return true;
         }},
        {"--upload-folder", true, Text(&TMapArgs::UploadFolder)},
        {"--save-profile", true,
         [](TMapArgs& a, const std::string& v, std::string&) {
             a.SaveProfile = AbsolutePath(v);
             return true;
         }},
        {"--force", false, Flag(&TMapArgs::Force)},
        {"--quiet", false, Flag(&TMapArgs::Quiet)},
        {"--json", false, Flag(&TMapArgs::Json)},
    };
    return options;
}

// Reads SOURCE: a website address or a folder.
bool TakeSource(TMapArgs& a, const std::string& source, std::string& error) {
    // An address is tried first, then a folder. A path that exists as a file gets a message
    // pointing to --profile.
    if (IsWebAddress(source)) {
        a.Address = source;
        return true;
    }
    if (DirectoryExists(source)) {
        a.Folder = AbsolutePath(source);
        // A trailing slash is added, so "site" becomes the absolute folder with "/" after it.
        if (!a.Folder.ends_with('/'))
            a.Folder += '/';
        return true;
    }
    if (FileExists(source))
        error = Quoted(source) +
                " is a file: give the site's folder, or a profile with --profile FILE.qvt";
    else
        error = Quoted(source) + " is neither an http:// or https:// address nor a folder";
    return false;
}

// The choices that cannot go together, once every argument is read.
bool CheckChoices(const TMapArgs& a, std::string& error) {
    // A profile can supply what the options leave out: the source, the website, the outputs and
    // the upload site. Most tests here are therefore waived when --profile is given.
    if (a.Address.empty() && a.Folder.empty() && a.Profile.empty()) {
        error = "give a SOURCE (a website address or a folder) or --profile FILE.qvt";
        return false;
    }
    // Both can be set only when SOURCE is an address and --website was given too.
    if (!a.Address.empty() && !a.Website.empty()) {
        error = "--website is for a folder; a website is crawled from its own address";
        return false;
    }
    if (!a.Folder.empty() && a.Website.empty() && a.Profile.empty()) {
        error = "a folder needs --website URL, the address it is served under";
        return false;
    }
    if (!a.Html && !a.Xml && a.Profile.empty()) {
        error = "nothing to write: give --xml FILE.xml, --html FILE or both";
        return false;
    }
    // The sitemap's name is --xml when given, else the name derived from the page; with neither,
    // the test below is skipped.
    const std::string sitemap = a.Xml ? *a.Xml : a.Html ? GoogleSiteMapFileName(*a.Html) : "";
    // Catches --html and --xml naming one file, and a page whose derived sitemap name is the
    // page's own name.
    if (a.Html && *a.Html == sitemap) {
        error = "the page and the XML sitemap would both be " + Quoted(*a.Html) +
                (a.Xml ? "" : " (give the sitemap its own name with --xml)");
        return false;
    }
    if (a.UploadFolder && !a.Upload && a.Profile.empty()) {
        error = "--upload-folder needs --upload SITE";
        return false;
    }
    return true;
}

} // namespace

// The first pass looks only for help, up to a "--". So "--help" wins over any error anywhere in
// the arguments, while after "--" it is just a source.
bool ParseMapArgs(const std::vector<std::string>& args, TMapArgs& out, std::string& error) {
    // Starts from defaults, so nothing of an earlier call stays in out.
    out = TMapArgs();
    for (const std::string& a : args)
        if (a == "--")
            break;
        else if (a == "--help" || a == "-h") {
            out.Help = true;
            return true;
        }
    std::vector<std::string> sources;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", every argument is a source. Before it, empty arguments, "-" and anything not
        // starting with '-' are sources. Sources are read only after every option.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // For "--name=VALUE" the name ends at the first '='; "--rate=1=2" gives the value "1=2",
        // which the number check refuses.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const TOption* option = nullptr;
        for (const TOption& o : Options())
            if (name == o.Name)
                option = &o;
        // A single-dash argument lands here, since every name in the table begins with "--" and
        // "-h" already returned in the first pass.
        if (!option) {
            error = "unknown option " + Quoted(name);
            return false;
        }
        std::string value;
        if (!option->TakesValue) {
            if (eq != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        // The row's function fills error when it refuses the value.
        if (!option->Take(out, value, error))
            return false;
    }
    if (sources.size() > 1) {
        error = "one SOURCE at a time, not " + Quoted(sources[0]) + " and " + Quoted(sources[1]);
        return false;
    }
    // The source is read after all options, wherever it stood among them.
    if (sources.size() == 1 && !TakeSource(out, sources[0], error))
        return false;
    return CheckChoices(out, error);
}

// Gives a profile made for the command the defaults a new profile gets, before ApplyMapArgs lays
// the options over them.
void PrepareNewProfile(const TMapArgs& args, TMapProfile& profile) {
    // As the window makes a new profile.
    profile.SetFileTypes(kDefaultFileTypes);
    profile.SetWebsite("http://");
    profile.SetMakeGoogleSM(true);
    // Without a page the sitemap's own name stands in for it: the scan
    // leaves that file out, as it leaves out the page.
    profile.SetOutputFileName(args.Html ? *args.Html : args.Xml ? *args.Xml : "");
}

// Only options that were given change the profile. An unset optional or false flag leaves the
// profile's own value, which is how --profile settings survive.
void ApplyMapArgs(const TMapArgs& args, TMapProfile& profile) {
    if (!args.Address.empty()) {
        profile.SetSpiderType(mstWebsite);
        profile.SetWebsite(args.Address);
    }
    if (!args.Folder.empty()) {
        profile.SetSpiderType(mstLocal);
        // The scan starts in the index page's folder; a folder without one
        // is scanned all the same.
        std::string index = TLocalScan::FolderIndexFile(args.Folder);
        // With no index page found, the folder itself is the start.
        profile.SetIndexPage(index.empty() ? args.Folder : index);
    }
    if (!args.Website.empty())
        profile.SetWebsite(args.Website);
    // A page file switches the output to a file, which also replaces an editor output set by the
    // profile.
    if (args.Html) {
        profile.SetOutputType(moutFile);
        profile.SetOutputFileName(*args.Html);
    }
    if (args.Format)
        profile.SetOutputFormat(*args.Format);
    if (args.Protocol)
        profile.SetSitemapProtocol(*args.Protocol);
    if (args.ChangeFreq)
        profile.SetDefFreq(*args.ChangeFreq);
    if (args.Priority)
        profile.SetDefPri(*args.Priority);
    if (args.NoTitles)
        profile.SetUsePageTitles(false);
    if (args.IgnoreRobots)
        profile.SetObeyRobotsTxt(false);
    if (args.KeepNoindex)
        profile.SetLeaveOutNoindex(false);
    if (args.KeepCanonicalized)
        profile.SetLeaveOutCanonical(false);
    if (args.FollowNofollow)
        profile.SetFollowNofollow(true);
    if (args.MaxPages)
        profile.SetMaxPages(*args.MaxPages);
    if (args.MaxDepth)
        profile.SetMaxDepth(*args.MaxDepth);
    if (args.MaxMinutes)
        profile.SetMaxMinutes(*args.MaxMinutes);
    if (args.Rate)
        profile.SetMaxRate(*args.Rate);
    if (args.Connections)
        profile.SetConnections(*args.Connections);
    if (args.UserAgent)
        profile.SetUserAgent(*args.UserAgent);
    if (args.Upload)
        profile.SetServerName(*args.Upload);
    if (args.UploadFolder)
        profile.SetServerDir(*args.UploadFolder);
}

// Copies the run's profile into the form it is saved in. note is set when the saved profile will
// put the sitemap under another name than --xml gave.
TMapProfile ProfileToSave(const TMapArgs& args, const TMapProfile& run, std::string& note) {
    note.clear();
    TMapProfile saved = run;
    // A profile always has a page; without one the run's sitemap gives it
    // its place.
    if (!args.Html && args.Profile.empty() && args.Xml)
        saved.SetOutputFileName(ChangeFileExt(*args.Xml, ".html"));
    // Without --html and --profile, only --xml names the saved page: the sitemap's name with
    // ".html". When the sitemap derived from the saved page differs from --xml, note says so.
    if (args.Xml && GoogleSiteMapFileName(saved.OutputFileName()) != *args.Xml)
        note = "The profile keeps the XML sitemap beside its page, as " +
               GoogleSiteMapFileName(saved.OutputFileName()) + ", not as " + *args.Xml + ".";
    // As a saved profile holds them; opening it forces the same values.
    saved.SetOutputFormat(mfmtList);
    saved.SetClassAttribs(true);
    saved.SetNoFolderLinks(true);
    saved.SetFileName(args.SaveProfile);
    return saved;
}

std::string MapUsageText() {
    return "Usage: tessaly map SOURCE [options]\n"
           "       tessaly map --profile FILE.qvt [SOURCE] [options]\n"
           "\n"
           "Makes the site maps of a website or a folder without a window, for\n"
           "scripts. SOURCE is a website address (http:// or https://), crawled\n"
           "from that page, or a folder, scanned from its index page.\n"
           "\n"
           "Where the maps go (at least one, unless a profile names its page):\n"
           "  --html FILE            the HTML site map page; the XML sitemap goes\n"
           "                         beside it (FILE with \".xml\") unless --xml is given\n"
           "  --xml FILE.xml         the XML sitemap\n"
           "  --force                replace output files that do not look like site maps\n"
           "\n"
           "The maps:\n"
           "  --profile FILE.qvt     take the settings of this map profile; the\n"
           "                         options given here win over its values\n"
           "  --website URL          the address the folder is served under\n"
           "  --format WORD          the page's layout: list, tree or paragraph\n"
           "  --protocol VERSION     the sitemap protocol: 0.9 or 0.84\n"
           "  --changefreq WORD      the addresses' change frequency: always, hourly,\n"
           "                         daily, weekly, monthly, yearly, never or unspecified\n"
           "  --priority N           the addresses' priority, from 0 to 1\n"
           "  --no-titles            name the pages by their file names instead of\n"
           "                         reading each page's title\n"
           "\n"
           "The crawl of a website:\n"
           "  --ignore-robots        also request what robots.txt disallows\n"
           "  --keep-noindex         list pages that ask not to be indexed\n"
           "  --keep-canonicalized   list pages whose canonical address is another\n"
           "  --follow-nofollow      follow links marked rel=\"nofollow\"\n"
           "  --max-pages N          stop after N pages (0: no limit)\n"
           "  --max-depth N          follow links down to N levels below the start\n"
           "                         page (0: no limit)\n"
           "  --max-minutes N        stop after N minutes (0: no limit)\n"
           "  --rate N               at most N requests a second, fractions allowed\n"
           "                         (0: no limit)\n"
           "  --connections N        requests in flight at once, 1 to 16\n"
           "  --user-agent TEXT      the agent text the crawl sends\n"
           "\n"
           "Upload and profile:\n"
           "  --upload SITE          send the maps to this site of the site manager\n"
           "  --upload-folder FOLDER the folder on the site to send them to\n"
           "  --save-profile FILE.qvt\n"
           "                         save these settings as a map profile\n"
           "\n"
           "What it says:\n"
           "  --quiet                print nothing but errors\n"
           "  --json                 print the run's outcome as one JSON object on\n"
           "                         standard output\n"
           "  --help                 show this text and exit\n"
           "\n"
           "Options take their value as --option VALUE or --option=VALUE. Progress\n"
           "and messages go to standard error. The exit status is 0 when the maps\n"
           "were written (and sent), 1 when a step failed, 2 for wrong usage and\n"
           "130 when SIGINT or SIGTERM cancelled the run; a cancelled run leaves no\n"
           "file half-written, and the maps of an earlier run stay as they were.\n";
}

namespace {

// Messages of the run, as nobody is there to answer them: errors and
// warnings on standard error through the progress (so they do not run into
// its line), questions take their default answers.
class TMapPrompts : public ConsolePrompts {
  public:
    explicit TMapPrompts(TMapProgress& progress) : m_Progress(progress) {}
    // Every message is printed with "tessaly map: " before it and answered with its default, so
    // the run never waits for input.
    PromptButton Message(const PromptMessage& msg) override {
        const std::string line = "tessaly map: " + msg.Text;
        // Errors go through SayAlways, so --quiet does not hide them.
        if (msg.Icon == PromptIcon::Error)
            m_Progress.SayAlways(line);
        else
            m_Progress.Say(line);
        return DefaultAnswer(msg);
    }

  private:
    TMapProgress& m_Progress;
};

// Installs the command's prompts for as long as the command runs.
struct TPromptsScope {
    // Declared after the prompts object in RunMapCommand, so it is destroyed first and the prompts
    // are uninstalled before the object they point to goes away.
    explicit TPromptsScope(PromptService& service) { SetPrompts(&service); }
    ~TPromptsScope() { SetPrompts(nullptr); }
};

// The outcome of a run that ended before the engine's steps did.
TRunOutcome EndedAt(const TMapRun& run, TRunStep step, const std::string& message, bool cancelled) {
    // Starts from the run's own outcome so its counts and written files stay, then marks it failed
    // at the given step with the message.
    TRunOutcome outcome = run.Outcome();
    outcome.Step = step;
    outcome.Success = false;
    outcome.Cancelled = cancelled;
    outcome.Message = message;
    return outcome;
}

} // namespace

int RunMapCommand(const TMapArgs& args) {
    // Progress goes to standard error; whether that is a terminal is passed on, with --quiet.
    TMapProgress progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1, args.Quiet);
    TMapPrompts messages(progress);
    TPromptsScope promptsScope(messages);
    TMapProfile profile;
    // The tree is never freed: when the command ends, so does the process,
    // and the system takes its memory back at once, where freeing a large
    // site's items one by one would hold up the exit. It stays reachable,
    // so a leak checker sees no leak; a second call in one process (none in
    // the program) frees the tree of the first.
    static TSiteTree* kept = nullptr;
    delete std::exchange(kept, new TSiteTree);
    TSiteTree& tree = *kept;
    TMapRun run(profile, tree, progress);
    progress.SetRun(&run);

    // A signal cancels the step that runs; one that came between steps, or
    // in a step that lets no events run, cancels the next as it begins.
    bool interrupted = false;
    // The handler only sets a flag and cancels the run; the flag also makes finish give
    // kMapCancelledStatus to a failed run.
    TSignalCancel signalWatch([&](int) {
        interrupted = true;
        run.Cancel();
    });
    progress.SetOnStep([&](TRunStep) {
        if (interrupted)
            run.Cancel();
    });

    // A run of a profile keeps its record, as "tessaly -auto" does.
    std::optional<TLastRunRecorder> record;
    if (!args.Profile.empty())
        record.emplace(args.Profile, "tessaly map --profile");

    // Every way out passes through here, so the record, the closing message, the JSON and the
    // status are made the same way each time.
    auto finish = [&](const TRunOutcome& outcome) {
        progress.End();
        // A signal that came once the last step was done cancelled nothing.
        const bool cancelled = !outcome.Success && (interrupted || outcome.Cancelled);
        // Success gives 0 even after a signal, and a failure after a signal gives
        // kMapCancelledStatus. Any other failure gives 1, including one the engine marked
        // cancelled without a signal.
        const int status = outcome.Success ? 0 : interrupted ? kMapCancelledStatus : 1;
        if (record)
            record->Finish(outcome, status);
        // Whether any map was written chooses the wording of the cancel message.
        const bool written = !outcome.Written.empty();
        if (cancelled)
            progress.SayAlways(std::string("tessaly map: cancelled in the ") +
                               RunStepName(outcome.Step) + " step; " +
                               (!written ? "no map was written, and earlier maps stay as they were."
                                : profile.ServerName().empty()
                                    ? "the maps were written."
                                    : "the maps were written; the upload did not finish."));
        else if (!outcome.Success && !outcome.Message.empty() && !progress.Said(outcome.Message))
            progress.SayAlways("tessaly map: " + outcome.Message);
        else if (outcome.Success) {
            // Lists each written file, separated by commas, and the number of files sent when
            // there are any.
            std::string line = "Found " + TMapProgress::Thousands(outcome.Found) + " items in " +
                               TMapProgress::ElapsedText(progress.Elapsed()) + ". Wrote ";
            for (std::size_t i = 0; i < outcome.Written.size(); ++i)
                line += (i ? ", " : "") + outcome.Written[i];
            line += ".";
            if (!outcome.Sent.empty())
                line += " Sent " + std::to_string(outcome.Sent.size()) +
                        (outcome.Sent.size() == 1 ? " file" : " files") + " to \"" +
                        profile.ServerName() + "\".";
            progress.Say(line);
        }
        if (args.Json) {
            // The JSON goes to standard output, apart from the messages on standard error, and is
            // flushed so a script reading it gets it at once.
            TMapReport report{outcome, status, cancelled, progress.StepSpans(), progress.Elapsed()};
            const std::string json = MapReportJson(report, tree) + "\n";
            std::fwrite(json.data(), 1, json.size(), stdout);
            std::fflush(stdout);
        }
        return status;
    };

    // The profile, or a new one; then what the command line says, over it.
    bool editorPage = false;
    if (!args.Profile.empty()) {
        // A profile that cannot be opened ends the run with the outcome Open left.
        if (!run.Open(args.Profile))
            return finish(run.Outcome());
        // Decided before ApplyMapArgs, which would turn an editor output into a file when --html
        // is given; the test also checks --html itself.
        editorPage = profile.OutputType() == moutEditor && !args.Html;
    } else {
        PrepareNewProfile(args, profile);
    }
    ApplyMapArgs(args, profile);
    if (editorPage && !args.Xml)
        // The editor is a window; without a page file there is nothing to do.
        return finish(EndedAt(run, TRunStep::Open,
                              "The profile \"" + args.Profile +
                                  "\" shows its site map in the editor. Give the page a file "
                                  "with --html FILE, or write only the sitemap with --xml FILE.",
                              false));
    // Without a profile, a page is written only when --html was given; with one, unless it shows
    // its map in the editor.
    const bool page = args.Profile.empty() ? args.Html.has_value() : !editorPage;
    run.SetUnattended(true);
    run.SetReplaceForeignFiles(args.Force);
    // The sitemap defaults to the name derived from the profile's page.
    run.SetOutputFiles(page, args.Xml.value_or(GoogleSiteMapFileName(profile.OutputFileName())));

    // A failed check ends the run with the engine's outcome.
    if (!run.Check())
        return finish(run.Outcome());
    // A signal during the checks cancels here, before the crawl begins.
    if (interrupted)
        return finish(EndedAt(run, TRunStep::Check, "Cancelled", true));
    // A site that is not there is known now, not after the whole crawl.
    if (!profile.ServerName().empty()) {
        std::string storeError;
        // Nobody answers an unlock prompt here: a locked keyring fails the
        // run now.
        TServerData site =
            TServerStore().Unattended().LoadServerData(profile.ServerName(), &storeError);
        // A store error wins over the missing-site message.
        if (!storeError.empty() || site.HostName.empty())
            return finish(EndedAt(run, TRunStep::Check,
                                  !storeError.empty() ? storeError
                                                      : "the site \"" + profile.ServerName() +
                                                            "\" does not exist or has no host name",
                                  false));
    }
    // The profile is saved only after every check has passed, so a run refused by the checks saves
    // nothing.
    if (!args.SaveProfile.empty()) {
        std::string note;
        TMapProfile saved = ProfileToSave(args, profile, note);
        try {
            // Any exception from building or writing the profile ends the run at the Check step,
            // before the search.
            WriteFileText(ProfileToBytes(saved), args.SaveProfile);
        } catch (const std::exception& e) {
            return finish(EndedAt(run, TRunStep::Check,
                                  std::string("The profile was not saved. ") + e.what(), false));
        }
        if (!note.empty())
            progress.Say(note);
    }
    // Open and Check are done, so the engine runs from the search on.
    return finish(run.RunFrom(TRunStep::Search));
}

} // namespace tessaly
