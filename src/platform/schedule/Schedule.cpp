/*
 * Converts a TSchedule to and from its written forms (a systemd OnCalendar expression, five
 * crontab time fields, and a sentence for display) and finds its next run in local time. Each
 * parser accepts only the exact shapes its writer produces, then passes the result through
 * ValidSchedule, so a hand-edited expression reads as nothing. Weekdays run from 1 (Monday) to 7
 * (Sunday). That matches QDate::dayOfWeek, and the day tables are indexed with one subtracted.
 */
#include "Schedule.h"

#include <array>
#include <cstdio>
#include <regex>

namespace tessaly {

namespace {

constexpr std::array<const char*, 7> kDayAbbrev = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> kDayName = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kMonthName = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string TimeOfDay(const TSchedule& s) {
    return TwoDigits(s.Hour) + ":" + TwoDigits(s.Minute);
}

int Number(const std::ssub_match& m) {
    return std::stoi(m.str());
}

} // namespace

// Hour and minute are checked for every kind, even hourly, whose hour is not used. Month days stop
// at 28 so every month has the day, and later days are left to kLastDayOfMonth.
bool ValidSchedule(const TSchedule& s) {
    if (s.Hour < 0 || s.Hour > 23 || s.Minute < 0 || s.Minute > 59)
        return false;
    switch (s.Kind) {
    case ScheduleKind::Hourly:
    case ScheduleKind::Daily:
        return true;
    case ScheduleKind::Weekly:
        return s.WeekDay >= 1 && s.WeekDay <= 7;
    case ScheduleKind::Monthly:
        return s.MonthDay == kLastDayOfMonth || (s.MonthDay >= 1 && s.MonthDay <= 28);
    case ScheduleKind::Yearly:
        return s.Month >= 1 && s.Month <= 12 && s.MonthDay >= 1 && s.MonthDay <= 28;
    }
    return false;
}

std::string OnCalendarText(const TSchedule& s) {
    const std::string time = TimeOfDay(s) + ":00";
    switch (s.Kind) {
    case ScheduleKind::Hourly:
        // The hour place holds "*", e.g. minute 5 gives "*-*-* *:05:00"; the parser reads a "*"
        // hour as hourly.
        return "*-*-* *:" + TwoDigits(s.Minute) + ":00";
    case ScheduleKind::Daily:
        return "*-*-* " + time;
    case ScheduleKind::Weekly:
        // WeekDay 3 at 02:30 picks kDayAbbrev[2] and gives "Wed *-*-* 02:30:00".
        return std::string(kDayAbbrev[s.WeekDay - 1]) + " *-*-* " + time;
    case ScheduleKind::Monthly:
        // "~01": the first day counted from the end of the month.
        return (s.MonthDay == kLastDayOfMonth ? std::string("*-*~01")
                                              : "*-*-" + TwoDigits(s.MonthDay)) +
               " " + time;
    case ScheduleKind::Yearly:
        return "*-" + TwoDigits(s.Month) + "-" + TwoDigits(s.MonthDay) + " " + time;
    }
    return {};
}

std::optional<TSchedule> ScheduleFromOnCalendar(std::string_view text) {
    // Groups: 1 weekday, 2 month, 3 day, 4 the "01" of the last-day form, 5 hour, 6 minute;
    // seconds must be 00.
    static const std::regex form(
        R"(^(?:(Mon|Tue|Wed|Thu|Fri|Sat|Sun) )?\*-(\*|\d\d)(?:-(\*|\d\d)|~(01)) (\*|\d\d):(\d\d):00$)");
    std::smatch m;
    const std::string s(text);
    if (!std::regex_match(s, m, form))
        return std::nullopt;
    TSchedule r;
    const bool anyHour = m[5] == "*";
    r.Minute = Number(m[6]);
    // An hourly expression carries no hour, so Hour reads back as 0 whatever was written.
    r.Hour = anyHour ? 0 : Number(m[5]);
    const bool anyMonth = m[2] == "*";
    const bool lastDay = m[4].matched;
    // In the last-day form group 3 does not take part, so anyDay is only read from it when group 4
    // did not match.
    const bool anyDay = !lastDay && m[3] == "*";
    // A weekday prefix is accepted only with a fixed hour and "*" month and day, the one weekly
    // shape OnCalendarText writes.
    if (m[1].matched) {
        if (anyHour || !anyMonth || !anyDay)
            return std::nullopt;
        r.Kind = ScheduleKind::Weekly;
        for (std::size_t i = 0; i < kDayAbbrev.size(); ++i)
            if (m[1] == kDayAbbrev[i])
                r.WeekDay = int(i) + 1;
    } else if (anyHour) {
        if (!anyMonth || !anyDay)
            return std::nullopt;
        r.Kind = ScheduleKind::Hourly;
    } else if (lastDay) {
        if (!anyMonth)
            return std::nullopt;
        r.Kind = ScheduleKind::Monthly;
        r.MonthDay = kLastDayOfMonth;
    } else if (anyDay) {
        if (!anyMonth)
            return std::nullopt;
        r.Kind = ScheduleKind::Daily;
    } else {
        r.MonthDay = Number(m[3]);
        r.Kind = anyMonth ? ScheduleKind::Monthly : ScheduleKind::Yearly;
        if (!anyMonth)
            r.Month = Number(m[2]);
    }
    // Also rejects numbers the pattern lets through, such as hour 24, month 13 or day 31.
    if (!ValidSchedule(r))
        return std::nullopt;
    return r;
}

// Unlike OnCalendarText, numbers are not zero-padded: daily at 02:05 gives "5 2 * * *".
std::string CronTimeFields(const TSchedule& s) {
    const std::string mh = std::to_string(s.Minute) + " " + std::to_string(s.Hour);
    switch (s.Kind) {
    case ScheduleKind::Hourly:
        return std::to_string(s.Minute) + " * * * *";
    case ScheduleKind::Daily:
        return mh + " * * *";
    case ScheduleKind::Weekly:
        // Cron counts Sunday as 0, so WeekDay 7 becomes 0 and 1 to 6 stay as they are.
        return mh + " * * " + std::to_string(s.WeekDay % 7);
    case ScheduleKind::Monthly:
        // The last day becomes days 28-31, and the job line must then carry kCronLastDayTest; the
        // parser is told of it through lastDayTest.
        return mh + (s.MonthDay == kLastDayOfMonth ? std::string(" 28-31 * *")
                                                   : " " + std::to_string(s.MonthDay) + " * *");
    case ScheduleKind::Yearly:
        return mh + " " + std::to_string(s.MonthDay) + " " + std::to_string(s.Month) + " *";
    }
    return {};
}

std::optional<TSchedule> ScheduleFromCronFields(std::string_view fields, bool lastDayTest) {
    static const std::regex form(
        R"(^(\d{1,2}) (\*|\d{1,2}) (\*|\d{1,2}|28-31) (\*|\d{1,2}) (\*|[0-7])$)");
    std::smatch m;
    const std::string s(fields);
    if (!std::regex_match(s, m, form))
        return std::nullopt;
    TSchedule r;
    r.Minute = Number(m[1]);
    const bool anyHour = m[2] == "*", anyDay = m[3] == "*", anyMonth = m[4] == "*",
               anyWeekDay = m[5] == "*";
    r.Hour = anyHour ? 0 : Number(m[2]);
    // The kind is picked in the writer's order: a "*" hour means hourly, then a weekday means
    // weekly, then "28-31" means the last day, then a "*" day means daily, else a fixed day.
    if (anyHour) {
        if (!anyDay || !anyMonth || !anyWeekDay)
            return std::nullopt;
        r.Kind = ScheduleKind::Hourly;
    } else if (!anyWeekDay) {
        if (!anyDay || !anyMonth)
            return std::nullopt;
        r.Kind = ScheduleKind::Weekly;
        // Cron takes both 0 and 7 as Sunday; either becomes 7.
        r.WeekDay = Number(m[5]) == 0 ? 7 : Number(m[5]);
    } else if (m[3] == "28-31") {
        if (!lastDayTest || !anyMonth)
            return std::nullopt;
        r.Kind = ScheduleKind::Monthly;
        r.MonthDay = kLastDayOfMonth;
    } else if (anyDay) {
        if (!anyMonth)
            return std::nullopt;
        r.Kind = ScheduleKind::Daily;
    } else {
        r.MonthDay = Number(m[3]);
        r.Kind = anyMonth ? ScheduleKind::Monthly : ScheduleKind::Yearly;
        if (!anyMonth)
            r.Month = Number(m[4]);
    }
    // The test must be present exactly when the schedule is the monthly last day. A "28-31" line
    // without it was refused above, and any other schedule carrying it is refused here.
    if (lastDayTest != (r.Kind == ScheduleKind::Monthly && r.MonthDay == kLastDayOfMonth))
        return std::nullopt;
    // Catches numbers the pattern allows but the kind does not, such as minute 75 or day 29.
    if (!ValidSchedule(r))
        return std::nullopt;
    return r;
}

std::string ScheduleText(const TSchedule& s) {
    switch (s.Kind) {
    case ScheduleKind::Hourly:
        return "Every hour at minute " + TwoDigits(s.Minute);
    case ScheduleKind::Daily:
        return "Daily at " + TimeOfDay(s);
    case ScheduleKind::Weekly:
        // WeekDay and Month index the name tables from 1, so the schedule must already be valid.
        return std::string("Weekly on ") + kDayName[s.WeekDay - 1] + " at " + TimeOfDay(s);
    case ScheduleKind::Monthly:
        return (s.MonthDay == kLastDayOfMonth ? std::string("Monthly on the last day")
                                              : "Monthly on day " + std::to_string(s.MonthDay)) +
               " at " + TimeOfDay(s);
    case ScheduleKind::Yearly:
        return "Yearly on " + std::to_string(s.MonthDay) + " " + kMonthName[s.Month - 1] + " at " +
               TimeOfDay(s);
    }
    return {};
}

QDateTime NextRun(const TSchedule& s, const QDateTime& after) {
    const QDateTime from = after.toLocalTime();
    // Starts from the current hour at s.Minute and steps an hour at a time until it is strictly
    // later. For example, at 14:50 with minute 30 it tries 14:30, then 15:30.
    if (s.Kind == ScheduleKind::Hourly) {
        const QTime t = from.time();
        QDateTime next(from.date(), QTime(t.hour(), s.Minute), Qt::LocalTime);
        while (next <= from)
            next = next.addSecs(3600);
        return next;
    }
    auto matches = [&](const QDate& d) {
        switch (s.Kind) {
        case ScheduleKind::Hourly:
        case ScheduleKind::Daily:
            return true;
        case ScheduleKind::Weekly:
            return d.dayOfWeek() == s.WeekDay;
        case ScheduleKind::Monthly:
            // The last day is compared with the month's own length, so in February it is the 28th
            // or the 29th.
            return d.day() == (s.MonthDay == kLastDayOfMonth ? d.daysInMonth() : s.MonthDay);
        case ScheduleKind::Yearly:
            return d.month() == s.Month && d.day() == s.MonthDay;
        }
        return false;
    };
    // A year and a day covers every kind.
    for (int i = 0; i <= 367; ++i) {
        // Day 0 is today: a match there counts only if its time is still ahead, otherwise the
        // search goes on to the next matching day.
        const QDate d = from.date().addDays(i);
        if (!matches(d))
            continue;
        const QDateTime at(d, QTime(s.Hour, s.Minute), Qt::LocalTime);
        if (at > from)
            return at;
    }
    // An invalid QDateTime comes back only when no day in the range matched.
    return {};
}

std::optional<ScheduleKind> KindForChangeFreq(std::string_view word) {
    // There is nothing finer than hourly, so "always" asks for the same as "hourly".
    if (word == "always" || word == "hourly")
        return ScheduleKind::Hourly;
    if (word == "daily")
        return ScheduleKind::Daily;
    if (word == "weekly")
        return ScheduleKind::Weekly;
    if (word == "monthly")
        return ScheduleKind::Monthly;
    if (word == "yearly")
        return ScheduleKind::Yearly;
    return std::nullopt;
}

} // namespace tessaly
