/*
 * Keeps the program's own jobs in a crontab text. Each job is a marker comment naming the entry
 * and its profile, followed by the job line that runs the executable with -auto and the profile.
 * The text is split into lines, edited, and joined back with a newline after each line.
 * CronEntries reads the marked pairs back; CronTableWithout and CronTableWith drop or replace them
 * by name and leave every other line untouched.
 */
#include "CronTable.h"

#include <sstream>

namespace tessaly {

namespace {

constexpr const char* kMarker = "# Tessaly schedule ";
constexpr const char* kProfileTag = " for profile: ";

std::vector<std::string> Lines(const std::string& table) {
    std::vector<std::string> lines;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The entry's name and profile when the line is a marker.
bool ParseMarker(const std::string& line, std::string& name, std::string& profile) {
    if (!line.starts_with(kMarker))
        return false;
    // For "# Tessaly schedule nightly for profile: /p/a.prf" the name is "nightly" and the profile
    // is "/p/a.prf"; the first " for profile: " splits them.
    const std::string rest = line.substr(std::char_traits<char>::length(kMarker));
    const auto tag = rest.find(kProfileTag);
    // An empty name, with the tag right after the marker, is rejected.
    if (tag == std::string::npos || tag == 0)
        return false;
    name = rest.substr(0, tag);
    profile = rest.substr(tag + std::char_traits<char>::length(kProfileTag));
    // A name with a space also leaves the line an ordinary comment.
    return name.find(' ') == std::string::npos;
}

// The job line the marker made: it ends by running the profile.
bool IsJobOf(const std::string& line, const std::string& profile) {
    // Matched by its ending, with the profile quoted as CronJobLine writes it, so a line that runs
    // another profile does not belong to the marker.
    return !line.empty() && line[0] != '#' && line.ends_with(" -auto " + CronQuote(profile));
}

} // namespace

std::string CronQuote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        // Single quotes keep the shell from expanding the argument. A quote inside is closed,
        // escaped and reopened, and a bare % would become a newline in cron, so "it's 5%" becomes
        // 'it'\''s 5\%'.
        if (c == '\'')
            out += "'\\''";
        else if (c == '%')
            out += "\\%";
        else
            out += c;
    }
    return out + "'";
}

std::string CronMarkerLine(const std::string& name, const std::string& profile) {
    return kMarker + name + kProfileTag + profile;
}

std::string CronJobLine(const TSchedule& when, const std::string& executable,
                        const std::string& profile) {
    const bool lastDay = when.Kind == ScheduleKind::Monthly && when.MonthDay == kLastDayOfMonth;
    return CronTimeFields(when) + " " + (lastDay ? kCronLastDayTest : "") + CronQuote(executable) +
           " -auto " + CronQuote(profile);
}

std::vector<TCronEntry> CronEntries(const std::string& table) {
    std::vector<TCronEntry> entries;
    const std::vector<std::string> lines = Lines(table);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TCronEntry e;
        if (!ParseMarker(lines[i], e.Name, e.Profile))
            continue;
        // A marker without its job line is still listed, with empty Fields and a default When.
        if (i + 1 < lines.size() && IsJobOf(lines[i + 1], e.Profile)) {
            std::istringstream in(lines[i + 1]);
            std::string field;
            // The first five words are the time fields; the rest of the line is the command.
            for (int f = 0; f < 5 && in >> field; ++f)
                e.Fields += (f ? " " : "") + field;
            std::string command;
            std::getline(in >> std::ws, command);
            e.When = ScheduleFromCronFields(e.Fields, command.starts_with(kCronLastDayTest));
        }
        entries.push_back(e);
    }
    return entries;
}

std::string CronTableWithout(const std::string& table, const std::string& name) {
    const std::vector<std::string> lines = Lines(table);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string n, profile;
        if (ParseMarker(lines[i], n, profile) && n == name) {
            // The job line goes with its marker; a marker whose next line is not its job is
            // dropped alone.
            if (i + 1 < lines.size() && IsJobOf(lines[i + 1], profile))
                ++i;
            continue;
        }
        kept.push_back(lines[i]);
    }
    return Joined(kept);
}

std::string CronTableWith(const std::string& table, const std::string& name, const TSchedule& when,
                          const std::string& executable, const std::string& profile) {
    const std::vector<std::string> lines = Lines(table);
    std::vector<std::string> out;
    bool placed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string n, p;
        if (ParseMarker(lines[i], n, p) && n == name) {
            // The old job is found by the profile in the old marker, which may differ from the new
            // one.
            if (i + 1 < lines.size() && IsJobOf(lines[i + 1], p))
                ++i;
            // Later entries of the same name are removed, so the name keeps one pair at the place
            // of the first.
            if (placed)
                continue;
            placed = true;
            out.push_back(CronMarkerLine(name, profile));
            out.push_back(CronJobLine(when, executable, profile));
            continue;
        }
        out.push_back(lines[i]);
    }
    // A new name goes at the end of the table.
    if (!placed) {
        out.push_back(CronMarkerLine(name, profile));
        out.push_back(CronJobLine(when, executable, profile));
    }
    return Joined(out);
}

} // namespace tessaly
