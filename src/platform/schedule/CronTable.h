#pragma once
// Scheduled map runs in the user's crontab, where no systemd user instance
// runs. Each is two lines: a marker comment naming the entry and its profile,
// and the job line right under it. Everything else in the table is the
// user's and stays as it was.
#include "Schedule.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

struct TCronEntry {
    std::string Name;
    std::string Profile;
    // Nothing when the job line was changed by hand into a form the
    // Scheduler does not write; Fields then shows its time fields.
    std::optional<TSchedule> When;
    std::string Fields;
};

// The argument as /bin/sh reads it, in single quotes, with "%" escaped
// (cron turns a bare "%" into a line break).
std::string CronQuote(const std::string& arg);
std::string CronMarkerLine(const std::string& name, const std::string& profile);
std::string CronJobLine(const TSchedule& when, const std::string& executable,
                        const std::string& profile);

// The Scheduler's entries in a crontab's text.
std::vector<TCronEntry> CronEntries(const std::string& table);
// The table without entry `name`: its marker and, when it is still the job
// the marker made, the line under it.
std::string CronTableWithout(const std::string& table, const std::string& name);
// The table with entry `name` for the profile (put in place of an earlier
// one of that name, else added at the end).
std::string CronTableWith(const std::string& table, const std::string& name, const TSchedule& when,
                          const std::string& executable, const std::string& profile);

} // namespace tessaly
