#pragma once
// When a scheduled map run happens, and the forms the schedulers take it in:
// a systemd calendar expression, the time fields of a crontab line, and the
// words the Scheduler window shows.
#include <QDateTime>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

enum class ScheduleKind { Hourly, Daily, Weekly, Monthly, Yearly };

// MonthDay for "the last day of the month".
inline constexpr int kLastDayOfMonth = 0;

struct TSchedule {
    ScheduleKind Kind = ScheduleKind::Daily;
    // The time of day; an hourly run takes only the minute (its hour reads
    // back as 0).
    int Hour = 2;
    int Minute = 30;
    // Weekly: 1 (Monday) to 7 (Sunday).
    int WeekDay = 1;
    // Monthly and yearly: 1 to 28 (a day every month has), or
    // kLastDayOfMonth (monthly only).
    int MonthDay = 1;
    // Yearly: 1 to 12.
    int Month = 1;

    bool operator==(const TSchedule&) const = default;
};

bool ValidSchedule(const TSchedule& s);

// The systemd timer's OnCalendar= value ("Mon *-*-* 02:30:00").
std::string OnCalendarText(const TSchedule& s);
// The schedule an OnCalendar= value written by OnCalendarText stands for;
// nothing for any other expression.
std::optional<TSchedule> ScheduleFromOnCalendar(std::string_view text);

// The five time fields of a crontab line ("30 2 * * 1"). Cron has no "last
// day of the month": that schedule runs on days 28 to 31 and its command
// first checks that tomorrow is the 1st (CronLastDayTest).
std::string CronTimeFields(const TSchedule& s);
// The schedule the five fields (and whether the command carries the
// last-day test) stand for, when CronTimeFields could have written them.
std::optional<TSchedule> ScheduleFromCronFields(std::string_view fields, bool lastDayTest);
// The shell test that lets a run on days 28-31 go ahead only on the last day
// of the month; "%" escaped as crontab needs it.
inline constexpr const char* kCronLastDayTest = "[ \"$(date -d tomorrow +\\%d)\" = 01 ] && ";

// "Weekly on Monday at 02:30".
std::string ScheduleText(const TSchedule& s);

// The first run strictly after `after`, in local time.
QDateTime NextRun(const TSchedule& s, const QDateTime& after);

// The schedule a sitemap change frequency word asks for ("always" and
// "hourly": hourly; "daily" to "yearly": the same); nothing for "never",
// none or any other word.
std::optional<ScheduleKind> KindForChangeFreq(std::string_view word);

} // namespace tessaly
