// The systemd units of a schedule: ExecStart's quoting for any path a profile
// or the program may have, what systemd itself makes of the written units,
// and the unit names.
#include "UnitText.h"
#include "Scheduler.h"
#include "ZoneScope.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

// Paths that each break a naive ExecStart line.
const char* const kAwkwardPaths[] = {
    "/home/u/Site Maps/lake side.qvt",        // blanks split words
    "/home/u/\"quoted\" 'single'/x.qvt",      // quotes end words
    "/home/u/100% sure/%n.qvt",               // specifiers
    "/home/u/$HOME ${USER}/x.qvt",            // variables
    "/home/u/back\\slash\\/x.qvt",            // escapes
    "/home/u/caf\xc3\xa9 \xe2\x82\xac/x.qvt", // UTF-8
    "/home/u/semi;colon/-auto.qvt",
};

// A failed ASSERT here returns from this helper only, not from the calling test.
void WriteText(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
}

// Why "systemd-analyze --user verify" cannot judge units here, or "".
std::string VerifyUnavailable(const TCommandResult& r) {
    if (!r.Found)
        return "systemd-analyze is not installed (Debian package systemd)";
    if (r.Err.find("Failed to initialize manager") != std::string::npos ||
        r.Err.find("RuntimeDirectory") != std::string::npos)
        return "systemd-analyze cannot start a user manager here: " + r.Err;
    return {};
}

} // namespace

// Each awkward path is quoted for systemd, joined with the quoted program and "-auto", split
// again, and must give back exactly three words. The profile is also read back out of a whole
// service unit's text.
TEST(UnitText, ExecStartWords_ComeBackAsTheyWere) {
    for (const char* path : kAwkwardPaths) {
        SCOPED_TRACE(path);
        const std::string line =
            SystemdQuote("/opt/my apps/tessaly") + " -auto " + SystemdQuote(path);
        auto words = SystemdUnquoteWords(line);
        ASSERT_TRUE(words);
        EXPECT_EQ(*words, (std::vector<std::string>{"/opt/my apps/tessaly", "-auto", path}));
        const std::string unit = ServiceUnitText("x", "/opt/tessaly", path);
        EXPECT_EQ(ProfileOfServiceUnit(unit), path);
    }
    // Worked example: "%" becomes "%%", "$" becomes "$$", the quote and the backslash each gain a
    // backslash, and the whole is wrapped in quotes.
    EXPECT_EQ(SystemdQuote("a%b$c\"d\\e"), "\"a%%b$$c\\\"d\\\\e\"");
    // A lone "%" or "$" is not something SystemdQuote writes.
    EXPECT_FALSE(SystemdUnquoteWords("\"/a%b\""));
    // Text after a closing quote, and a quote never closed, are refused in the same way.
    EXPECT_FALSE(SystemdUnquoteWords("\"/a\"b"));
    EXPECT_FALSE(SystemdUnquoteWords("\"/a"));
}

// Persistent=true is checked alongside the calendar line, the Unit= link to the service and the
// WantedBy= install target. OnCalendarOfTimerUnit must read back the same expression that was
// written.
TEST(UnitText, TimerUnit_RunsItsServiceAndCatchesUpMissedRuns) {
    TSchedule when;
    when.Kind = ScheduleKind::Weekly;
    when.WeekDay = 2;
    when.Hour = 3;
    when.Minute = 45;
    const std::string timer = TimerUnitText("lake", when);
    EXPECT_NE(timer.find("\nOnCalendar=Tue *-*-* 03:45:00\n"), std::string::npos) << timer;
    EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
    EXPECT_NE(timer.find("\nUnit=tessaly-lake.service\n"), std::string::npos);
    EXPECT_NE(timer.find("\nWantedBy=timers.target\n"), std::string::npos);
    EXPECT_EQ(OnCalendarOfTimerUnit(timer), "Tue *-*-* 03:45:00");
    EXPECT_NE(ServiceUnitText("lake", "/opt/t", "/p.qvt").find("\nType=oneshot\n"),
              std::string::npos);
}

// systemd itself reads the units: an executable path split at a blank is not
// executable, and an unescaped "%" is a bad specifier; both fail the check.
TEST(UnitText, WrittenUnits_PassSystemdAnalyzeVerify) {
    // The program, a copy of /bin/true, sits in a folder with a blank and a "%". Verification
    // therefore fails if ExecStart splits the path or leaves the "%" unescaped.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The program in a folder with a blank and a "%", as the real one may be.
    const QString programFolder = dir.path() + "/my apps 100%";
    ASSERT_TRUE(QDir().mkpath(programFolder));
    const QString program = programFolder + "/tessaly";
    ASSERT_TRUE(QFile::copy("/bin/true", program));
    const QString units = dir.path() + "/units";
    ASSERT_TRUE(QDir().mkpath(units));
    TSchedule when;
    when.Kind = ScheduleKind::Monthly;
    when.MonthDay = kLastDayOfMonth;
    int n = 0;
    for (const char* path : kAwkwardPaths) {
        SCOPED_TRACE(path);
        // Each path gets its own unit names, p1 to p7, in the same folder. The check covers one
        // timer-service pair at a time.
        const std::string name = "p" + std::to_string(++n);
        const QString service = units + "/" + QString::fromStdString(ServiceFileName(name));
        const QString timer = units + "/" + QString::fromStdString(TimerFileName(name));
        WriteText(service, ServiceUnitText(name, program.toStdString(), path));
        WriteText(timer, TimerUnitText(name, when));
        const TCommandResult r =
            TScheduler::VerifyUnits({timer.toStdString(), service.toStdString()});
        // If the first pair cannot be judged, the whole test is skipped.
        if (const std::string why = VerifyUnavailable(r); !why.empty())
            GTEST_SKIP() << "Unit files not verified: " << why;
        EXPECT_TRUE(r.Ok()) << r.FailureText();
    }
}

// systemd's own reading of each calendar expression agrees with NextRun.
TEST(UnitText, CalendarExpressions_ElapseWhenNextRunSays) {
    // systemd-analyze's "Next elapse" is compared with NextRun computed both before and after the
    // command runs. Either one matches, since a minute may turn in between.
    ZoneScope zone("UTC");
    const TSchedule schedules[] = {
        {ScheduleKind::Hourly, 0, 7},
        {ScheduleKind::Daily, 4, 5},
        {ScheduleKind::Weekly, 1, 2, 5},
        {ScheduleKind::Monthly, 3, 0, 1, 17},
        {ScheduleKind::Monthly, 3, 0, 1, kLastDayOfMonth},
        {ScheduleKind::Yearly, 3, 0, 1, 9, 11},
    };
    for (const TSchedule& s : schedules) {
        SCOPED_TRACE(ScheduleText(s));
        const QDateTime now = QDateTime::currentDateTime();
        const TCommandResult r =
            RunExternalCommand("systemd-analyze", {"calendar", OnCalendarText(s)});
        if (!r.Found)
            GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
        ASSERT_TRUE(r.Ok()) << r.FailureText();
        // Skips the weekday word and captures the date and the time, which match NextRun in the
        // "yyyy-MM-dd HH:mm:ss" form.
        const auto m = QRegularExpression(R"(Next elapse: \w+ (\S+ \S+) UTC)")
                           .match(QString::fromStdString(r.Out));
        ASSERT_TRUE(m.hasMatch()) << r.Out;
        // A minute may turn while systemd-analyze runs.
        const QDateTime later = QDateTime::currentDateTime();
        const QString elapse = m.captured(1);
        EXPECT_TRUE(elapse == NextRun(s, now).toString("yyyy-MM-dd HH:mm:ss") ||
                    elapse == NextRun(s, later).toString("yyyy-MM-dd HH:mm:ss"))
            << elapse.toStdString() << " vs "
            << NextRun(s, now).toString(Qt::ISODate).toStdString();
    }
}

// Runs of characters that are not allowed become one hyphen, with none left at the ends: "Lake
// Side (old)" gives "Lake-Side-old" and "café.map" gives "caf-map". A name with nothing usable
// gives "profile". A dot in a folder name does not cut the file name.
TEST(UnitText, NameStem_IsSafeForAUnitName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/lakeside.qvt", "lakeside"},
        {"/home/u/Lake Side (old).qvt", "Lake-Side-old"},
        {"/home/u/caf\xc3\xa9.map.qvt", "caf-map"},
        {"/home/u/.qvt", "qvt"},
        {"/home/u/%%%.qvt", "profile"},
        {"/home/u/a.b/noext", "noext"},
    };
    for (const auto& [path, stem] : cases)
        EXPECT_EQ(ScheduleNameStem(path), stem) << path;
}

// A blank and a "%" in the program path are accepted, but a single quote, a double quote or a
// backslash is refused. The reason names the path.
TEST(UnitText, ProgramWithQuoteOrBackslash_IsOneSystemdWillNotStart) {
    std::string why;
    EXPECT_TRUE(SystemdCanStart("/opt/my apps 100%/tessaly", why));
    for (const char* program : {"/opt/it's/tessaly", "/opt/\"q\"/tessaly", "/opt/a\\b/tessaly"}) {
        EXPECT_FALSE(SystemdCanStart(program, why)) << program;
        EXPECT_EQ(why, std::string("systemd cannot start a program whose path holds a quote or a "
                                   "backslash: \"") +
                           program +
                           "\". Move the program to another folder to schedule runs with it.");
    }
}

// A profile path with quotes is accepted, unlike a program path. A relative path, a line break or
// bytes that are not UTF-8 are refused, each with its own reason.
TEST(UnitText, PathsAScheduleCannotCarry_AreRefusedWithTheReason) {
    std::string why;
    EXPECT_TRUE(SchedulablePath(kAwkwardPaths[1], why));
    EXPECT_FALSE(SchedulablePath("relative/x.qvt", why));
    EXPECT_EQ(why, "The path \"relative/x.qvt\" is not absolute.");
    EXPECT_FALSE(SchedulablePath("/home/u/two\nlines.qvt", why));
    EXPECT_NE(why.find("line break"), std::string::npos) << why;
    EXPECT_FALSE(SchedulablePath("/home/u/latin1-\xe9.qvt", why));
    EXPECT_NE(why.find("not valid UTF-8"), std::string::npos) << why;
}
