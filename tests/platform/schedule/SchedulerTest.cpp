// The Scheduler against stand-ins for systemctl, loginctl and crontab on
// PATH: which commands it runs, in what order, and what it leaves behind.
#include "Scheduler.h"
#include "FakeCommands.h"
#include "UnitText.h"
#include "WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

using Calls = std::vector<std::string>;

// The calls of one command ("systemctl"), in order.
Calls CallsOf(const FakeCommands& fake, const std::string& command) {
    // Keeps only the calls whose text begins with the command and a blank, in the order they were
    // made. A longer command name that starts with the same letters is not counted.
    Calls out;
    for (const std::string& c : fake.Calls())
        if (c.starts_with(command + " "))
            out.push_back(c);
    return out;
}

// Fields other than the kind, day and time stay at TSchedule's defaults.
TSchedule Weekly(int day, int hour, int minute) {
    TSchedule s;
    s.Kind = ScheduleKind::Weekly;
    s.WeekDay = day;
    s.Hour = hour;
    s.Minute = minute;
    return s;
}

// A file that cannot be opened reads as the empty string. Tests that need absence check it with
// Exists instead.
std::string Read(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool Exists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

// Points XDG_CONFIG_HOME at a fresh temporary folder for each test, so unit files land there and
// not in the user's configuration. TearDown puts the saved value back.
class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Config.isValid());
        m_OldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_Config.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_OldConfig); }

    std::string Units() const { return TScheduler::UnitFolder(); }

    QTemporaryDir m_Config;
    QByteArray m_OldConfig;
    FakeCommands m_Fake;
    // Holds quotes and a blank. Its stem "lake side" appears as "lake-side" in the unit names
    // below.
    const std::string m_Profile = "/home/u/My \"Sites\"/lake side.qvt";
};

} // namespace

TEST_F(SchedulerTest, UnitFolder_FollowsXdgConfigHome) {
    EXPECT_EQ(Units(), m_Config.path().toStdString() + "/systemd/user/");
}

// The first Save asks systemd whether it runs (show-environment), reloads, then enables and starts
// the timer. Saving the same profile again skips the show-environment call and adds a restart
// after the enable.
TEST_F(SchedulerTest, Systemd_AddChangeRunRemove_InOrder) {
    TScheduler scheduler(m_Fake.Runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save(m_Profile, Weekly(1, 2, 30), error)) << error;
    EXPECT_EQ(CallsOf(m_Fake, "systemctl"),
              (Calls{"systemctl --user show-environment", "systemctl --user daemon-reload",
                     "systemctl --user enable --now tessaly-lake-side.timer"}));
    // The program passed to ServiceUnitText is the scheduler's runner path, so the unit's
    // ExecStart starts the runner.
    EXPECT_EQ(Read(Units() + "tessaly-lake-side.service"),
              ServiceUnitText("lake-side", m_Fake.Runner(), m_Profile));
    EXPECT_EQ(Read(Units() + "tessaly-lake-side.timer"),
              TimerUnitText("lake-side", Weekly(1, 2, 30)));

    auto entries = scheduler.List(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Backend, ScheduleBackend::Systemd);
    EXPECT_EQ(entries[0].Profile, m_Profile);
    EXPECT_EQ(entries[0].WhenText, "Weekly on Monday at 02:30");

    m_Fake.ClearCalls();
    ASSERT_TRUE(scheduler.Save(m_Profile, Weekly(5, 23, 0), error)) << error;
    EXPECT_EQ(CallsOf(m_Fake, "systemctl"),
              (Calls{"systemctl --user daemon-reload",
                     "systemctl --user enable --now tessaly-lake-side.timer",
                     "systemctl --user restart tessaly-lake-side.timer"}));
    EXPECT_EQ(scheduler.EntryOf(m_Profile, error)->WhenText, "Weekly on Friday at 23:00");

    m_Fake.ClearCalls();
    // With systemd, RunNow only starts the service without blocking. No other command runs.
    ASSERT_TRUE(scheduler.RunNow(entries[0], error)) << error;
    EXPECT_EQ(m_Fake.Calls(),
              (Calls{"systemctl --user start --no-block tessaly-lake-side.service"}));

    m_Fake.ClearCalls();
    // Remove disables the timer before reloading, and it deletes both unit files.
    ASSERT_TRUE(scheduler.Remove(entries[0], error)) << error;
    EXPECT_EQ(m_Fake.Calls(), (Calls{"systemctl --user disable --now tessaly-lake-side.timer",
                                     "systemctl --user daemon-reload"}));
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.timer"));
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.service"));
    EXPECT_TRUE(scheduler.List(error).empty());
}

// Two profiles of one name in different folders, and a unit of that name
// that is not the Scheduler's, each keep their own units.
TEST_F(SchedulerTest, Systemd_NamesAreUniquePerProfile) {
    // A unit named "tessaly-site.timer" that the Scheduler did not write already exists. The first
    // profile therefore gets "site-2" and the second "site-3". Saving /a again updates site-2
    // instead of making a new name, and the foreign timer's text is left as it was.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Units())));
    QFile foreign(QString::fromStdString(Units() + "tessaly-site.timer"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("[Timer]\nOnCalendar=daily\n");
    foreign.close();

    TScheduler scheduler(m_Fake.Runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save("/a/site.qvt", Weekly(1, 1, 0), error)) << error;
    ASSERT_TRUE(scheduler.Save("/b/site.qvt", Weekly(2, 1, 0), error)) << error;
    ASSERT_TRUE(scheduler.Save("/a/site.qvt", Weekly(3, 1, 0), error)) << error;
    auto entries = scheduler.List(error);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "site-2");
    EXPECT_EQ(entries[0].Profile, "/a/site.qvt");
    EXPECT_EQ(entries[0].WhenText, "Weekly on Wednesday at 01:00");
    EXPECT_EQ(entries[1].Name, "site-3");
    EXPECT_EQ(entries[1].Profile, "/b/site.qvt");
    EXPECT_EQ(Read(Units() + "tessaly-site.timer"), "[Timer]\nOnCalendar=daily\n");
}

// systemctl refuses: the message carries its words, and neither a new nor a
// changed schedule is left half made.
TEST_F(SchedulerTest, Systemd_FailedEnable_LeavesTheEarlierState) {
    // The failure text joins a fixed lead, the command with its arguments, the exit status and
    // systemctl's error output. After a refused enable, a new schedule leaves no unit files. A
    // changed schedule gets its earlier timer text back, followed by one more daemon-reload.
    TScheduler scheduler(m_Fake.Runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save("/a/old.qvt", Weekly(1, 1, 0), error)) << error;
    const std::string oldTimer = Read(Units() + "tessaly-old.timer");
    m_Fake.FailSystemctl("enable");

    EXPECT_FALSE(scheduler.Save(m_Profile, Weekly(1, 2, 30), error));
    EXPECT_EQ(error, "The schedule could not be put in place. \"systemctl --user enable --now "
                     "tessaly-lake-side.timer\" failed with exit status 1:\nFailed to enable "
                     "unit: Access denied");
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.timer"));
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.service"));

    EXPECT_FALSE(scheduler.Save("/a/old.qvt", Weekly(4, 4, 4), error));
    EXPECT_EQ(Read(Units() + "tessaly-old.timer"), oldTimer);
    EXPECT_EQ(m_Fake.Calls().back(), "systemctl --user daemon-reload");
}

// When disable fails, both units stay in place and the error carries systemctl's words.
TEST_F(SchedulerTest, Systemd_FailedDisable_KeepsTheUnits) {
    TScheduler scheduler(m_Fake.Runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save(m_Profile, Weekly(1, 2, 30), error)) << error;
    m_Fake.FailSystemctl("disable");
    EXPECT_FALSE(scheduler.Remove(*scheduler.EntryOf(m_Profile, error), error));
    EXPECT_NE(error.find("Failed to disable unit: Access denied"), std::string::npos) << error;
    EXPECT_TRUE(Exists(Units() + "tessaly-lake-side.timer"));
}

// With show-environment failing, the backend is cron. WeekDay 7 is listed as Sunday. The user's
// own lines stay at the head of the table, and Remove restores the table exactly.
TEST_F(SchedulerTest, Cron_WithoutSystemd_KeepsTheUsersLines) {
    m_Fake.SystemdRuns(false);
    const std::string own = "MAILTO=me\n0 1 * * * /usr/bin/backup\n";
    m_Fake.SetCrontab(own);
    TScheduler scheduler(m_Fake.Runner());
    ASSERT_EQ(scheduler.Backend(), ScheduleBackend::Cron);
    std::string error;
    ASSERT_TRUE(scheduler.Save(m_Profile, Weekly(7, 6, 5), error)) << error;
    // The table is read before it is written, and systemd is only asked
    // whether it runs.
    EXPECT_EQ(CallsOf(m_Fake, "systemctl"), (Calls{"systemctl --user show-environment"}));
    const Calls crontab = CallsOf(m_Fake, "crontab");
    ASSERT_GE(crontab.size(), 2u);
    EXPECT_EQ(crontab[crontab.size() - 2], "crontab -l");
    EXPECT_EQ(crontab.back(), "crontab -");
    EXPECT_EQ(m_Fake.Crontab().substr(0, own.size()), own);
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.timer"));

    auto entries = scheduler.List(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Backend, ScheduleBackend::Cron);
    EXPECT_EQ(entries[0].Name, "lake-side");
    EXPECT_EQ(entries[0].Profile, m_Profile);
    EXPECT_EQ(entries[0].WhenText, "Weekly on Sunday at 06:05");

    // Run now starts the program itself with the profile.
    ASSERT_TRUE(scheduler.RunNow(entries[0], error)) << error;
    // The program is started apart from the call, so the test waits for its log. The fake runner
    // writes each argument there on its own line.
    ASSERT_TRUE(WaitUntil([&] { return Exists(m_Fake.RunnerLog()); }));
    EXPECT_EQ(Read(m_Fake.RunnerLog()), "-auto\n" + m_Profile + "\n");

    ASSERT_TRUE(scheduler.Remove(entries[0], error)) << error;
    EXPECT_EQ(m_Fake.Crontab(), own);
}

// A crontab that cannot be read is never written: writing would lose the
// user's lines.
TEST_F(SchedulerTest, Cron_UnreadableTable_IsNotOverwritten) {
    m_Fake.SystemdRuns(false);
    m_Fake.SetCrontab("0 1 * * * /usr/bin/backup\n");
    m_Fake.FailCrontabRead();
    TScheduler scheduler(m_Fake.Runner());
    std::string error;
    EXPECT_FALSE(scheduler.Save(m_Profile, Weekly(1, 1, 1), error));
    EXPECT_EQ(error, "Your crontab could not be read. \"crontab -l\" failed with exit status 2:\n"
                     "crontab: cannot open spool: Permission denied");
    for (const std::string& call : m_Fake.Calls())
        EXPECT_NE(call, "crontab -");
    EXPECT_EQ(m_Fake.Crontab(), "0 1 * * * /usr/bin/backup\n");
}

// With neither backend available, Backend() is None and Save fails with this message, even for a
// default schedule.
TEST(SchedulerBackend, NeitherSystemdNorCrontab_SaysSo) {
    FakeCommands fake(false, false);
    fake.OnlyFakesOnPath();
    TScheduler scheduler(fake.Runner());
    EXPECT_EQ(scheduler.Backend(), ScheduleBackend::None);
    std::string error;
    EXPECT_FALSE(scheduler.Save("/p.qvt", TSchedule{}, error));
    EXPECT_EQ(error, "Neither a systemd user instance nor a crontab command is available on this "
                     "system, so the run cannot be scheduled here.");
}

// Lingering reads loginctl's Linger property for the current user: "yes" gives true, "no" gives
// false, and empty output gives no answer. LingerCommand only returns the command text; it does
// not run it.
TEST(SchedulerLinger, AsksLoginctlForThisUser) {
    FakeCommands fake;
    TScheduler scheduler(fake.Runner());
    fake.Linger("no");
    EXPECT_EQ(scheduler.Lingering(), false);
    fake.Linger("yes");
    EXPECT_EQ(scheduler.Lingering(), true);
    fake.Linger("");
    EXPECT_EQ(scheduler.Lingering(), std::nullopt);
    EXPECT_EQ(fake.Calls().front(),
              "loginctl show-user " + TScheduler::UserName() + " --property=Linger --value");
    EXPECT_EQ(TScheduler::LingerCommand(), "loginctl enable-linger " + TScheduler::UserName());
}

// The script sleeps for 30 seconds, but the 300 ms limit stops it well within 5 s, with TimedOut
// set. FailureText quotes the command with its arguments. A missing command gets its own "not
// found" text.
TEST(ExternalCommand, SlowCommand_IsStoppedAtTheLimit) {
    QTemporaryDir dir;
    const QString slow = dir.path() + "/slow";
    QFile f(slow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexec /bin/sleep 30\n");
    f.close();
    // The owner's execute bit is needed for the script to be run directly.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    const TCommandResult r = RunExternalCommand(slow.toStdString(), {"x"}, {}, 300);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.FailureText(),
              "\"" + slow.toStdString() + " x\" did not finish in time and was stopped.");
    EXPECT_EQ(RunExternalCommand("no-such-command-here", {}).FailureText(),
              "\"no-such-command-here\" could not be run: the command was not found.");
}
