// The Scheduler's entries in a crontab: added, changed, listed and removed
// among the user's own lines, and commands the shell reads back exactly.
#include "CronTable.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

// Holds a user comment that mentions Tessaly, a blank line and a hand-written "tessaly -auto" job
// with no marker. None of these may be taken for an entry, and all must survive every edit
// unchanged.
const std::string kUserLines = "# my own jobs\n"
                               "MAILTO=me@example.com\n"
                               "*/5 * * * * /usr/local/bin/backup --quiet\n"
                               "# Tessaly is great, says a note of mine\n"
                               "\n"
                               "0 1 * * * tessaly -auto /home/u/by-hand.qvt\n";

// Only Hour and Minute are set; every other field keeps its default, which comes out as "M H * *
// *" (see the expected line for Daily(2, 30)).
TSchedule Daily(int hour, int minute) {
    TSchedule s;
    s.Hour = hour;
    s.Minute = minute;
    return s;
}

// What /bin/sh receives as the arguments of a crontab command: cron first
// turns "\%" into "%" (a bare "%" would end the command).
std::vector<std::string> ShellWords(const std::string& cronCommand) {
    // Drops only a backslash that stands before "%", so "100\%" becomes "100%"; backslashes before
    // other characters are kept.
    std::string command;
    for (std::size_t i = 0; i < cronCommand.size(); ++i) {
        if (cronCommand[i] == '\\' && i + 1 < cronCommand.size() && cronCommand[i + 1] == '%')
            continue;
        command += cronCommand[i];
    }
    QProcess sh;
    // printf '%s\0' prints each word the shell parsed followed by a NUL, so words with blanks or
    // quotes stay apart.
    sh.start("/bin/sh", {"-c", "printf '%s\\0' " + QString::fromStdString(command)});
    sh.waitForFinished();
    std::vector<std::string> words;
    const QByteArray out = sh.readAllStandardOutput();
    // The output ends in a NUL, so splitting leaves one empty piece at the end, which pop_back
    // removes.
    for (const QByteArray& w : out.split('\0'))
        words.push_back(w.toStdString());
    words.pop_back();
    return words;
}

} // namespace

TEST(CronTable, Quoting_GivesTheShellThePathsAsTheyAre) {
    // Blanks, both kinds of quote, "%", "$", backticks and a backslash: each path must reach the
    // shell as one word, with nothing expanded.
    for (const char* path : {"/home/u/Site Maps/lake side.qvt", "/home/u/it's \"q\"/x.qvt",
                             "/home/u/100% $HOME `id` $(id)/x.qvt", "/home/u/back\\slash/x.qvt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ShellWords(CronQuote("/opt/my apps/tessaly") + " -auto " + CronQuote(path)),
                  (std::vector<std::string>{"/opt/my apps/tessaly", "-auto", path}));
    }
}

TEST(CronTable, AddChangeRemove_LeaveTheUsersLinesAsTheyWere) {
    const std::string profile = "/home/u/it's 100%/lake side.qvt";
    const std::string added =
        CronTableWith(kUserLines, "lake-side", Daily(2, 30), "/opt/tessaly", profile);
    // The marker line is appended after the user's lines and holds the profile unquoted. The job
    // line uses single quotes, writes a quote as '\'' and escapes "%" as "\%".
    EXPECT_EQ(added,
              kUserLines + "# Tessaly schedule lake-side for profile: " + profile + "\n" +
                  "30 2 * * * '/opt/tessaly' -auto '/home/u/it'\\''s 100\\%/lake side.qvt'\n");

    auto entries = CronEntries(added);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "lake-side");
    EXPECT_EQ(entries[0].Profile, profile);
    // The name and profile are read from the marker, and the schedule is read back from the five
    // time fields.
    EXPECT_EQ(entries[0].When, Daily(2, 30));

    // A second entry, then the first changed in its place.
    const std::string two = CronTableWith(added, "other", Daily(5, 0), "/opt/tessaly", "/o.qvt");
    // The changed entry keeps its place ahead of "other", as the order of entries below shows.
    const std::string changed =
        CronTableWith(two, "lake-side", Daily(3, 15), "/opt/tessaly", profile);
    entries = CronEntries(changed);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "lake-side");
    EXPECT_EQ(entries[0].When, Daily(3, 15));
    EXPECT_EQ(entries[1].Name, "other");

    const std::string removed = CronTableWithout(changed, "lake-side");
    // Once both entries are removed, the text is byte for byte the user's text again.
    EXPECT_EQ(CronTableWithout(removed, "other"), kUserLines);
}

TEST(CronTable, LastDayOfMonth_RunsOnlyWhenTomorrowIsTheFirst) {
    TSchedule last = Daily(4, 0);
    last.Kind = ScheduleKind::Monthly;
    last.MonthDay = kLastDayOfMonth;
    const std::string line = CronJobLine(last, "/opt/tessaly", "/p.qvt");
    // Days 28-31 cover every possible last day, and the date test lets the command run only when
    // tomorrow is the 1st; its "%" is escaped for cron.
    EXPECT_EQ(line, "0 4 28-31 * * [ \"$(date -d tomorrow +\\%d)\" = 01 ] && '/opt/tessaly' -auto "
                    "'/p.qvt'");
    auto entries = CronEntries(CronTableWith("", "p", last, "/opt/tessaly", "/p.qvt"));
    ASSERT_EQ(entries.size(), 1u);
    // The guarded line reads back as the same Monthly schedule with kLastDayOfMonth.
    EXPECT_EQ(entries[0].When, last);
}

// The user changed the line under a marker by hand: the marker goes on
// removal, their line stays; a job edited into a foreign time shows its
// fields as they are.
TEST(CronTable, HandEditedEntries_KeepTheUsersLines) {
    const std::string edited = "# Tessaly schedule a for profile: /a.qvt\n"
                               "0 1 * * * /usr/local/bin/something-else\n"
                               "# Tessaly schedule b for profile: /b.qvt\n"
                               "*/10 * * * * '/opt/tessaly' -auto '/b.qvt'\n";
    auto entries = CronEntries(edited);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].When);
    EXPECT_EQ(entries[0].Fields, "");
    EXPECT_FALSE(entries[1].When);
    EXPECT_EQ(entries[1].Fields, "*/10 * * * *");
    // Removing "a" drops only its marker; the foreign line under it stays. Removing "b" drops both
    // its marker and its job line.
    EXPECT_EQ(CronTableWithout(edited, "a"), "0 1 * * * /usr/local/bin/something-else\n"
                                             "# Tessaly schedule b for profile: /b.qvt\n"
                                             "*/10 * * * * '/opt/tessaly' -auto '/b.qvt'\n");
    EXPECT_EQ(CronTableWithout(edited, "b"), "# Tessaly schedule a for profile: /a.qvt\n"
                                             "0 1 * * * /usr/local/bin/something-else\n");
}
