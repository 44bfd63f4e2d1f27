#pragma once
// The systemd user units of a scheduled map run: tessaly-NAME.service runs
// "EXECUTABLE -auto PROFILE" once, tessaly-NAME.timer starts it on the
// schedule, and a run missed while the machine was off happens at the next
// start (Persistent=true).
#include "Schedule.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// One argument of an ExecStart= line as systemd reads it back: in double
// quotes, with "\" and '"' escaped, and "%" and "$" doubled so that systemd
// expands neither a specifier nor a variable in it.
std::string SystemdQuote(const std::string& arg);
// The arguments of an ExecStart= line written with SystemdQuote, unquoted;
// nothing when the line is not of that form.
std::optional<std::vector<std::string>> SystemdUnquoteWords(const std::string& line);

// The file names of the units for NAME.
std::string ServiceFileName(const std::string& name);
std::string TimerFileName(const std::string& name);

std::string ServiceUnitText(const std::string& name, const std::string& executable,
                            const std::string& profile);
std::string TimerUnitText(const std::string& name, const TSchedule& when);

// What a service unit written by ServiceUnitText runs: the profile, or
// nothing when the text is not such a unit.
std::optional<std::string> ProfileOfServiceUnit(const std::string& text);
// The OnCalendar= value of a timer unit's text, or "".
std::string OnCalendarOfTimerUnit(const std::string& text);

// The part of a unit or entry name taken from the profile's file name: its
// base name without the extension, letters, digits, "_" and "-" kept and
// every other run of characters made one "-"; "profile" when nothing is left.
std::string ScheduleNameStem(const std::string& profilePath);

// A path a schedule can carry: absolute, valid UTF-8, with no control
// characters (a line break would end the unit's or crontab's line). Else
// false with the reason.
bool SchedulablePath(const std::string& path, std::string& why);

// A program path systemd will start: it refuses quotes and backslashes in
// the executable's name, however they are quoted. Else false with the reason.
bool SystemdCanStart(const std::string& executable, std::string& why);

} // namespace tessaly
