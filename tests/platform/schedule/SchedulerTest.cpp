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
    Calls out;
    for (const std::string& c : fake.calls())
        if (c.starts_with(command + " "))
            out.push_back(c);
    return out;
}

TSchedule Weekly(int day, int hour, int minute) {
    TSchedule s;
    s.Kind = ScheduleKind::Weekly;
    s.WeekDay = day;
    s.Hour = hour;
    s.Minute = minute;
    return s;
}

std::string Read(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool Exists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

class SchedulerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", oldConfig_); }

    std::string Units() const { return TScheduler::UnitFolder(); }

    QTemporaryDir config_;
    QByteArray oldConfig_;
    FakeCommands fake_;
    const std::string profile_ = "/home/u/My \"Sites\"/lake side.qvt";
};

} // namespace

TEST_F(SchedulerTest, UnitFolder_FollowsXdgConfigHome) {
    EXPECT_EQ(Units(), config_.path().toStdString() + "/systemd/user/");
}

TEST_F(SchedulerTest, Systemd_AddChangeRunRemove_InOrder) {
    TScheduler scheduler(fake_.runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save(profile_, Weekly(1, 2, 30), error)) << error;
    EXPECT_EQ(CallsOf(fake_, "systemctl"),
              (Calls{"systemctl --user show-environment", "systemctl --user daemon-reload",
                     "systemctl --user enable --now tessaly-lake-side.timer"}));
    EXPECT_EQ(Read(Units() + "tessaly-lake-side.service"),
              ServiceUnitText("lake-side", fake_.runner(), profile_));
    EXPECT_EQ(Read(Units() + "tessaly-lake-side.timer"),
              TimerUnitText("lake-side", Weekly(1, 2, 30)));

    auto entries = scheduler.List(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Backend, ScheduleBackend::Systemd);
    EXPECT_EQ(entries[0].Profile, profile_);
    EXPECT_EQ(entries[0].WhenText, "Weekly on Monday at 02:30");

    fake_.clearCalls();
    ASSERT_TRUE(scheduler.Save(profile_, Weekly(5, 23, 0), error)) << error;
    EXPECT_EQ(CallsOf(fake_, "systemctl"),
              (Calls{"systemctl --user daemon-reload",
                     "systemctl --user enable --now tessaly-lake-side.timer",
                     "systemctl --user restart tessaly-lake-side.timer"}));
    EXPECT_EQ(scheduler.EntryOf(profile_, error)->WhenText, "Weekly on Friday at 23:00");

    fake_.clearCalls();
    ASSERT_TRUE(scheduler.RunNow(entries[0], error)) << error;
    EXPECT_EQ(fake_.calls(),
              (Calls{"systemctl --user start --no-block tessaly-lake-side.service"}));

    fake_.clearCalls();
    ASSERT_TRUE(scheduler.Remove(entries[0], error)) << error;
    EXPECT_EQ(fake_.calls(), (Calls{"systemctl --user disable --now tessaly-lake-side.timer",
                                    "systemctl --user daemon-reload"}));
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.timer"));
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.service"));
    EXPECT_TRUE(scheduler.List(error).empty());
}

// Two profiles of one name in different folders, and a unit of that name
// that is not the Scheduler's, each keep their own units.
TEST_F(SchedulerTest, Systemd_NamesAreUniquePerProfile) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Units())));
    QFile foreign(QString::fromStdString(Units() + "tessaly-site.timer"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("[Timer]\nOnCalendar=daily\n");
    foreign.close();

    TScheduler scheduler(fake_.runner());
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
    TScheduler scheduler(fake_.runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save("/a/old.qvt", Weekly(1, 1, 0), error)) << error;
    const std::string oldTimer = Read(Units() + "tessaly-old.timer");
    fake_.failSystemctl("enable");

    EXPECT_FALSE(scheduler.Save(profile_, Weekly(1, 2, 30), error));
    EXPECT_EQ(error, "The schedule could not be put in place. \"systemctl --user enable --now "
                     "tessaly-lake-side.timer\" failed with exit status 1:\nFailed to enable "
                     "unit: Access denied");
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.timer"));
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.service"));

    EXPECT_FALSE(scheduler.Save("/a/old.qvt", Weekly(4, 4, 4), error));
    EXPECT_EQ(Read(Units() + "tessaly-old.timer"), oldTimer);
    EXPECT_EQ(fake_.calls().back(), "systemctl --user daemon-reload");
}

TEST_F(SchedulerTest, Systemd_FailedDisable_KeepsTheUnits) {
    TScheduler scheduler(fake_.runner());
    std::string error;
    ASSERT_TRUE(scheduler.Save(profile_, Weekly(1, 2, 30), error)) << error;
    fake_.failSystemctl("disable");
    EXPECT_FALSE(scheduler.Remove(*scheduler.EntryOf(profile_, error), error));
    EXPECT_NE(error.find("Failed to disable unit: Access denied"), std::string::npos) << error;
    EXPECT_TRUE(Exists(Units() + "tessaly-lake-side.timer"));
}

TEST_F(SchedulerTest, Cron_WithoutSystemd_KeepsTheUsersLines) {
    fake_.systemdRuns(false);
    const std::string own = "MAILTO=me\n0 1 * * * /usr/bin/backup\n";
    fake_.setCrontab(own);
    TScheduler scheduler(fake_.runner());
    ASSERT_EQ(scheduler.Backend(), ScheduleBackend::Cron);
    std::string error;
    ASSERT_TRUE(scheduler.Save(profile_, Weekly(7, 6, 5), error)) << error;
    // The table is read before it is written, and systemd is only asked
    // whether it runs.
    EXPECT_EQ(CallsOf(fake_, "systemctl"), (Calls{"systemctl --user show-environment"}));
    const Calls crontab = CallsOf(fake_, "crontab");
    ASSERT_GE(crontab.size(), 2u);
    EXPECT_EQ(crontab[crontab.size() - 2], "crontab -l");
    EXPECT_EQ(crontab.back(), "crontab -");
    EXPECT_EQ(fake_.crontab().substr(0, own.size()), own);
    EXPECT_FALSE(Exists(Units() + "tessaly-lake-side.timer"));

    auto entries = scheduler.List(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Backend, ScheduleBackend::Cron);
    EXPECT_EQ(entries[0].Name, "lake-side");
    EXPECT_EQ(entries[0].Profile, profile_);
    EXPECT_EQ(entries[0].WhenText, "Weekly on Sunday at 06:05");

    // Run now starts the program itself with the profile.
    ASSERT_TRUE(scheduler.RunNow(entries[0], error)) << error;
    ASSERT_TRUE(WaitUntil([&] { return Exists(fake_.runnerLog()); }));
    EXPECT_EQ(Read(fake_.runnerLog()), "-auto\n" + profile_ + "\n");

    ASSERT_TRUE(scheduler.Remove(entries[0], error)) << error;
    EXPECT_EQ(fake_.crontab(), own);
}

// A crontab that cannot be read is never written: writing would lose the
// user's lines.
TEST_F(SchedulerTest, Cron_UnreadableTable_IsNotOverwritten) {
    fake_.systemdRuns(false);
    fake_.setCrontab("0 1 * * * /usr/bin/backup\n");
    fake_.failCrontabRead();
    TScheduler scheduler(fake_.runner());
    std::string error;
    EXPECT_FALSE(scheduler.Save(profile_, Weekly(1, 1, 1), error));
    EXPECT_EQ(error, "Your crontab could not be read. \"crontab -l\" failed with exit status 2:\n"
                     "crontab: cannot open spool: Permission denied");
    for (const std::string& call : fake_.calls())
        EXPECT_NE(call, "crontab -");
    EXPECT_EQ(fake_.crontab(), "0 1 * * * /usr/bin/backup\n");
}

TEST(SchedulerBackend, NeitherSystemdNorCrontab_SaysSo) {
    FakeCommands fake(false, false);
    fake.onlyFakesOnPath();
    TScheduler scheduler(fake.runner());
    EXPECT_EQ(scheduler.Backend(), ScheduleBackend::None);
    std::string error;
    EXPECT_FALSE(scheduler.Save("/p.qvt", TSchedule{}, error));
    EXPECT_EQ(error, "Neither a systemd user instance nor a crontab command is available on this "
                     "system, so the run cannot be scheduled here.");
}

TEST(SchedulerLinger, AsksLoginctlForThisUser) {
    FakeCommands fake;
    TScheduler scheduler(fake.runner());
    fake.linger("no");
    EXPECT_EQ(scheduler.Lingering(), false);
    fake.linger("yes");
    EXPECT_EQ(scheduler.Lingering(), true);
    fake.linger("");
    EXPECT_EQ(scheduler.Lingering(), std::nullopt);
    EXPECT_EQ(fake.calls().front(),
              "loginctl show-user " + TScheduler::UserName() + " --property=Linger --value");
    EXPECT_EQ(TScheduler::LingerCommand(), "loginctl enable-linger " + TScheduler::UserName());
}

TEST(ExternalCommand, SlowCommand_IsStoppedAtTheLimit) {
    QTemporaryDir dir;
    const QString slow = dir.path() + "/slow";
    QFile f(slow);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexec /bin/sleep 30\n");
    f.close();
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
