// The schedule in each of its forms: systemd's calendar expression, cron's
// time fields, the window's words, and the next run.
#include "Schedule.h"
#include "ZoneScope.h"

#include <gtest/gtest.h>

using namespace tessaly;

namespace {

// Builds a schedule with every field set, giving WeekDay, MonthDay and Month the value 1 when a
// case leaves them out. The round trips below compare whole schedules with what parsing returns,
// so these defaults must match what the parsers fill in for fields that a kind does not use.
TSchedule Make(ScheduleKind kind, int hour, int minute, int weekDay = 1, int monthDay = 1,
               int month = 1) {
    TSchedule s;
    s.Kind = kind;
    s.Hour = hour;
    s.Minute = minute;
    s.WeekDay = weekDay;
    s.MonthDay = monthDay;
    s.Month = month;
    return s;
}

// One schedule with the three spellings expected for it: the systemd calendar expression, cron's
// five time fields and the words shown to people.
struct FormCase {
    TSchedule When;
    const char* Calendar;
    const char* Cron;
    const char* Text;
};

// WeekDay 7 is Sunday: the calendar writes "Sun" and cron writes 0. The last day of the month
// becomes "~01" in the calendar, but in cron it becomes the range 28-31, which cron alone cannot
// narrow to one day.
const FormCase kForms[] = {
    {Make(ScheduleKind::Hourly, 0, 5), "*-*-* *:05:00", "5 * * * *", "Every hour at minute 05"},
    {Make(ScheduleKind::Daily, 2, 30), "*-*-* 02:30:00", "30 2 * * *", "Daily at 02:30"},
    {Make(ScheduleKind::Weekly, 23, 0, 3), "Wed *-*-* 23:00:00", "0 23 * * 3",
     "Weekly on Wednesday at 23:00"},
    {Make(ScheduleKind::Weekly, 6, 15, 7), "Sun *-*-* 06:15:00", "15 6 * * 0",
     "Weekly on Sunday at 06:15"},
    {Make(ScheduleKind::Monthly, 4, 0, 1, 28), "*-*-28 04:00:00", "0 4 28 * *",
     "Monthly on day 28 at 04:00"},
    {Make(ScheduleKind::Monthly, 4, 0, 1, kLastDayOfMonth), "*-*~01 04:00:00", "0 4 28-31 * *",
     "Monthly on the last day at 04:00"},
    {Make(ScheduleKind::Yearly, 0, 0, 1, 1, 1), "*-01-01 00:00:00", "0 0 1 1 *",
     "Yearly on 1 January at 00:00"},
};

} // namespace

TEST(Schedule, EachKind_WritesAndReadsBackItsForms) {
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.Text);
        ASSERT_TRUE(ValidSchedule(c.When));
        EXPECT_EQ(OnCalendarText(c.When), c.Calendar);
        EXPECT_EQ(CronTimeFields(c.When), c.Cron);
        EXPECT_EQ(ScheduleText(c.When), c.Text);
        EXPECT_EQ(ScheduleFromOnCalendar(c.Calendar), c.When);
        // Only the last-day schedule is read back with the flag set. Its fields "28-31" mean the
        // last day only together with it.
        const bool lastDay = c.When.MonthDay == kLastDayOfMonth;
        EXPECT_EQ(ScheduleFromCronFields(c.Cron, lastDay), c.When);
    }
}

// Each expression here is one that the program never writes: a bare keyword, a weekday range, a
// time without seconds, day 31, a weekday together with a day, and hour 25. Each one parses to
// nothing rather than to a near match.
TEST(Schedule, ForeignExpressions_AreNotTakenForOurs) {
    for (const char* calendar : {"daily", "Mon..Fri *-*-* 02:30:00", "*-*-* 02:30",
                                 "*-*-31 02:30:00", "Mon *-*-01 02:30:00", "*-*-* 25:00:00"})
        EXPECT_FALSE(ScheduleFromOnCalendar(calendar)) << calendar;
    // Days 28-31 without the last-day test would run four times a month.
    EXPECT_FALSE(ScheduleFromCronFields("0 4 28-31 * *", false));
    // A step, a weekday range, day 31 and a sixth field are each refused.
    for (const char* fields : {"*/5 * * * *", "0 2 * * 1-5", "0 2 31 * *", "0 2 * * * extra"})
        EXPECT_FALSE(ScheduleFromCronFields(fields, false)) << fields;
}

// Hour 24 and weekday 8 are out of range.
TEST(Schedule, Invalid_AreRefused) {
    EXPECT_FALSE(ValidSchedule(Make(ScheduleKind::Daily, 24, 0)));
    EXPECT_FALSE(ValidSchedule(Make(ScheduleKind::Weekly, 1, 0, 8)));
    // Not every month has a 29th: day 29 to 31 would skip months.
    EXPECT_FALSE(ValidSchedule(Make(ScheduleKind::Monthly, 1, 0, 1, 29)));
    // A yearly run cannot use the last day of the month, here in February.
    EXPECT_FALSE(ValidSchedule(Make(ScheduleKind::Yearly, 1, 0, 1, kLastDayOfMonth, 2)));
}

// The next run is strictly after the given time. Daily 02:30 from 02:30:00 gives the next day, and
// from 02:29:59 it gives the same day. Hourly at minute 05 from 23:30 on 31 December rolls into
// 00:05 of the new year. The last day of February is the 28th in 2027 and the 29th in 2028.
TEST(Schedule, NextRun_IsTheFirstMatchingTimeAfterNow) {
    ZoneScope zone("UTC");
    struct Case {
        TSchedule When;
        const char* After;
        const char* Next;
    } cases[] = {
        {Make(ScheduleKind::Hourly, 0, 5), "2026-12-12T10:05:00", "2026-12-12T11:05:00"},
        {Make(ScheduleKind::Hourly, 0, 5), "2026-12-31T23:30:00", "2027-01-01T00:05:00"},
        {Make(ScheduleKind::Daily, 2, 30), "2026-12-12T02:29:59", "2026-12-12T02:30:00"},
        {Make(ScheduleKind::Daily, 2, 30), "2026-12-12T02:30:00", "2026-12-13T02:30:00"},
        // 12 December 2026 is a Saturday.
        {Make(ScheduleKind::Weekly, 9, 0, 6), "2026-12-12T10:00:00", "2026-12-19T09:00:00"},
        {Make(ScheduleKind::Weekly, 9, 0, 1), "2026-12-12T10:00:00", "2026-12-14T09:00:00"},
        {Make(ScheduleKind::Monthly, 4, 0, 1, 15), "2026-12-15T05:00:00", "2027-01-15T04:00:00"},
        {Make(ScheduleKind::Monthly, 4, 0, 1, kLastDayOfMonth), "2027-02-01T00:00:00",
         "2027-02-28T04:00:00"},
        {Make(ScheduleKind::Monthly, 4, 0, 1, kLastDayOfMonth), "2028-02-28T05:00:00",
         "2028-02-29T04:00:00"},
        {Make(ScheduleKind::Yearly, 0, 0, 1, 1, 1), "2026-01-01T00:00:00", "2027-01-01T00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ScheduleText(c.When)) + " after " + c.After);
        // The case times carry no offset, so they are read in the zone that ZoneScope set above.
        const QDateTime after = QDateTime::fromString(c.After, Qt::ISODate);
        EXPECT_EQ(NextRun(c.When, after).toString(Qt::ISODate).toStdString(), c.Next);
    }
}

// "always" gives Hourly, the most frequent kind here. Words with no matching kind, and the empty
// string, give nothing.
TEST(Schedule, ChangeFrequency_GivesTheKindItNames) {
    EXPECT_EQ(KindForChangeFreq("always"), ScheduleKind::Hourly);
    EXPECT_EQ(KindForChangeFreq("hourly"), ScheduleKind::Hourly);
    EXPECT_EQ(KindForChangeFreq("daily"), ScheduleKind::Daily);
    EXPECT_EQ(KindForChangeFreq("weekly"), ScheduleKind::Weekly);
    EXPECT_EQ(KindForChangeFreq("monthly"), ScheduleKind::Monthly);
    EXPECT_EQ(KindForChangeFreq("yearly"), ScheduleKind::Yearly);
    EXPECT_FALSE(KindForChangeFreq("never"));
    EXPECT_FALSE(KindForChangeFreq("unspecified"));
    EXPECT_FALSE(KindForChangeFreq(""));
}
