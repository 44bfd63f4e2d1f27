// The Scheduler window driven through its real widgets, with stand-ins for
// systemctl, loginctl and crontab on PATH: what it lists and offers, the
// commands its buttons run, and its messages.
#include "SchedulerDialog.h"
#include "FakeCommands.h"
#include "FileRoutines.h"
#include "LastRun.h"
#include "MainWindowFixture.h"
#include "ModalHelpers.h"
#include "ProfileFile.h"
#include "ScriptedPrompts.h"
#include "WaitUntil.h"

#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tessaly::test {
namespace {

using Calls = std::vector<std::string>;

// Keeps the systemctl commands from the fake's call log, in call order, except the
// show-environment query, so each expectation lists only the unit commands the dialog ran.
Calls SystemctlCalls(const FakeCommands& fake) {
    Calls out;
    for (const std::string& c : fake.Calls())
        if (c.starts_with("systemctl ") && c != "systemctl --user show-environment")
            out.push_back(c);
    return out;
}

// Reads every top-level row of the list as its column texts, so a test can check rows[r][c]; the
// tests below read column 0 as the profile's file name, 1 as the schedule, 3 as the last run's
// start and 4 as its outcome.
std::vector<QStringList> Rows(const QTreeWidget* list) {
    std::vector<QStringList> rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < list->columnCount(); ++c)
            row << list->topLevelItem(r)->text(c);
        rows.push_back(row);
    }
    return rows;
}

// Each test gets its own temporary home: the XDG config and state variables point inside it while
// the test runs and are set back afterwards. The profile path under it has quotes and a space in
// both folder and file name.
class SchedulerDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Home.isValid());
        // Keeps each variable's prior value before overriding it, so TearDown can set it back; the
        // new value is the temp dir plus the variable's own name, e.g. <tmp>/XDG_STATE_HOME.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            m_Saved.emplace_back(v, qgetenv(v));
            qputenv(v, (m_Home.path() + "/" + v).toLocal8Bit());
        }
        // The profile file is not written here, only its path is handed to the dialog; its name
        // "lake side" gives the unit stem tessaly-lake-side in the systemd expectations below.
        m_Profile = (m_Home.path() + "/My \"Sites\"/lake side.qvt").toStdString();
    }
    void TearDown() override {
        for (const auto& [name, value] : m_Saved)
            qputenv(name, value);
    }

    // Asserts the button is visible and enabled before clicking, because a click on a hidden or
    // disabled button would do nothing and the test would fail later for an unclear reason; the
    // failure names the button by its object name.
    void Click(QPushButton* b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QTemporaryDir m_Home;
    std::vector<std::pair<const char*, QByteArray>> m_Saved;
    // Records every command the scheduler runs and answers each one as the test has set it up
    // through Linger, FailSystemctl, SystemdRuns and SetCrontab.
    FakeCommands m_Fake;
    // Takes the dialog's messages in place of message boxes, keeping caption, text and icon;
    // Answer sets the reply to the next question.
    ScriptedPrompts m_Prompts;
    std::string m_Profile;
};

// Takes one schedule through its whole life under systemd with linger off: the first state of the
// window, copying the linger command, adding a weekly run, Run Now, seeing its outcome, and
// removing it after a refused and then an accepted confirmation.
TEST_F(SchedulerDialogTest, Systemd_AddCopyRunNowRemove) {
    m_Fake.Linger("no");
    // The scheduler runs its commands through the fake's runner; the dialog gets the profile path
    // and the change frequency word, which appears in the fourth kind choice.
    TScheduler scheduler(m_Fake.Runner());
    TfrmScheduler dialog(scheduler, m_Profile, "weekly");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Scheduler");
    EXPECT_EQ(dialog.LvSchedules->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.gbProfile->title(), "This profile: lake side.qvt");
    EXPECT_TRUE(dialog.lblKeeper->text().startsWith("New schedules are systemd user timers in "));
    EXPECT_TRUE(dialog.btnAdd->isEnabled());
    EXPECT_FALSE(dialog.btnChange->isEnabled());
    EXPECT_FALSE(dialog.btnRunNow->isEnabled());
    EXPECT_FALSE(dialog.btnRemove->isEnabled());
    // A profile with a real change frequency such as weekly adds a fourth kind; never or
    // unspecified leave only three, as ChangeFrequency_ChoiceFollowsTheProfile checks.
    ASSERT_EQ(dialog.CbKind->count(), 4);
    EXPECT_EQ(dialog.CbKind->itemText(3), "As the profile's change frequency says (weekly)");
    // Daily: no weekday or day of the month to choose.
    EXPECT_FALSE(dialog.CbWeekDay->isEnabled());
    EXPECT_FALSE(dialog.CbMonthDay->isEnabled());

    // Not lingering: the note and the exact command, ready to copy.
    EXPECT_TRUE(dialog.lblLinger->isVisible());
    EXPECT_EQ(dialog.editLinger->text().toStdString(), TScheduler::LingerCommand());
    Click(dialog.btnCopyLinger);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), TScheduler::LingerCommand());

    // One Down press moves the kind from Daily to Weekly, which enables only the weekday; two Down
    // presses on the weekday then move it two places, to Wednesday.
    QTest::keyClick(dialog.CbKind, Qt::Key_Down); // Weekly
    EXPECT_TRUE(dialog.CbWeekDay->isEnabled());
    EXPECT_FALSE(dialog.CbMonthDay->isEnabled());
    QTest::keyClick(dialog.CbWeekDay, Qt::Key_Down);
    QTest::keyClick(dialog.CbWeekDay, Qt::Key_Down); // Wednesday
    dialog.editTime->setTime(QTime(6, 45));
    Click(dialog.btnAdd);
    // The streamed text is read only when the assertion fails, that is when a message exists, so
    // front() always has an element to return here.
    EXPECT_TRUE(m_Prompts.Messages.empty()) << m_Prompts.Texts().front();
    // The order is checked exactly: daemon-reload first, then the timer is enabled and started in
    // one call.
    EXPECT_EQ(SystemctlCalls(m_Fake),
              (Calls{"systemctl --user daemon-reload",
                     "systemctl --user enable --now tessaly-lake-side.timer"}));
    auto rows = Rows(dialog.LvSchedules);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "lake side.qvt");
    EXPECT_EQ(rows[0][1], "Weekly on Wednesday at 06:45");
    // The next-run column is checked only by its time, since its date depends on the current day.
    EXPECT_TRUE(rows[0][2].endsWith(" 06:45")) << rows[0][2].toStdString();
    EXPECT_EQ(rows[0][3], "Never");
    // Once this profile has a schedule listed, Add turns off while Change and Run Now turn on.
    EXPECT_FALSE(dialog.btnAdd->isEnabled());
    EXPECT_TRUE(dialog.btnChange->isEnabled());
    EXPECT_TRUE(dialog.btnRunNow->isEnabled());

    m_Fake.ClearCalls();
    // Run Now starts the service with --no-block, so the call returns at once and the message says
    // the outcome comes later.
    Click(dialog.btnRunNow);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Run Now");
    EXPECT_EQ(m_Prompts.Messages[0].Text, "The run of \"lake side.qvt\" has started. Its outcome "
                                          "shows under Last run when it ends.");
    EXPECT_EQ(SystemctlCalls(m_Fake),
              (Calls{"systemctl --user start --no-block tessaly-lake-side.service"}));

    // The run ends (here: its record is written): the row shows its outcome.
    TLastRun run;
    // A finished run with exit status 1 in the search step is written as this profile's last-run
    // record; the dialog picks it up with no further click, so WaitUntil polls the outcome column
    // until it changes.
    run.Profile = m_Profile;
    run.Command = "tessaly -auto";
    run.Start = QDateTime::currentDateTime();
    run.Ended = true;
    run.End = run.Start.addSecs(3);
    run.ExitStatus = 1;
    run.Step = "search";
    run.Message = "The folder could not be read.";
    std::string error;
    ASSERT_TRUE(WriteLastRun(run, error)) << error;
    EXPECT_TRUE(WaitUntil([&] {
        return dialog.LvSchedules->topLevelItem(0)->text(4) == "failed in the search step";
    }));
    // The last-run column shows the record's start time in yyyy-MM-dd HH:mm form.
    EXPECT_EQ(dialog.LvSchedules->topLevelItem(0)->text(3), run.Start.toString("yyyy-MM-dd HH:mm"));

    // Remove asks first; No keeps it.
    m_Fake.ClearCalls();
    // Answering No to the confirmation must leave systemd untouched: no systemctl call is made.
    m_Prompts.Answer(No);
    Click(dialog.btnRemove);
    ASSERT_EQ(m_Prompts.Messages.size(), 2u);
    EXPECT_EQ(m_Prompts.Messages[1].Caption, "Remove Schedule");
    EXPECT_EQ(m_Prompts.Messages[1].Text,
              "Remove the scheduled run of \"lake side.qvt\" (Weekly on Wednesday at 06:45)?");
    EXPECT_EQ(m_Prompts.Messages[1].Icon, PromptIcon::Question);
    EXPECT_TRUE(SystemctlCalls(m_Fake).empty());
    // Removal runs in the reverse order of adding: the timer is disabled and stopped first, then
    // daemon-reload.
    m_Prompts.Answer(Yes);
    Click(dialog.btnRemove);
    EXPECT_EQ(SystemctlCalls(m_Fake),
              (Calls{"systemctl --user disable --now tessaly-lake-side.timer",
                     "systemctl --user daemon-reload"}));
    EXPECT_EQ(dialog.LvSchedules->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.btnAdd->isEnabled());
    EXPECT_FALSE(dialog.btnRemove->isEnabled());
}

// With linger on, the note stays hidden; with enable failing, Add shows one error box and lists
// nothing, leaving Add available to try again.
TEST_F(SchedulerDialogTest, Systemd_Refusal_IsShownAndNothingIsListed) {
    m_Fake.Linger("yes");
    // Only systemctl enable is made to fail, so the error names that command and not
    // daemon-reload.
    m_Fake.FailSystemctl("enable");
    TScheduler scheduler(m_Fake.Runner());
    TfrmScheduler dialog(scheduler, m_Profile, "monthly");
    dialog.show();
    EXPECT_FALSE(dialog.lblLinger->isVisible());
    Click(dialog.btnAdd);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Scheduler");
    EXPECT_EQ(m_Prompts.Messages[0].Icon, PromptIcon::Error);
    // The message joins the failed command line and its exit status, then the command's output
    // after a line break.
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "The schedule could not be put in place. \"systemctl --user enable --now "
              "tessaly-lake-side.timer\" failed with exit status 1:\nFailed to enable unit: "
              "Access denied");
    EXPECT_EQ(dialog.LvSchedules->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.btnAdd->isEnabled());
}

// "As the profile's change frequency says": hourly for an hourly (or
// always) profile, and not offered for "never" or none.
TEST_F(SchedulerDialogTest, ChangeFrequency_ChoiceFollowsTheProfile) {
    TScheduler scheduler(m_Fake.Runner());
    // Neither never nor unspecified gets a change-frequency choice, so only the three fixed kinds
    // remain; these dialogs are never shown.
    for (const char* word : {"never", "unspecified"}) {
        TfrmScheduler dialog(scheduler, m_Profile, word);
        EXPECT_EQ(dialog.CbKind->count(), 3) << word;
    }
    TfrmScheduler dialog(scheduler, m_Profile, "always");
    dialog.show();
    // Index 3 is the change-frequency choice; for an hourly run only the minute of the time is
    // used, so 9:15 gives "Every hour at minute 15".
    dialog.CbKind->setCurrentIndex(3);
    dialog.editTime->setTime(QTime(9, 15));
    Click(dialog.btnAdd);
    EXPECT_TRUE(m_Prompts.Messages.empty());
    auto rows = Rows(dialog.LvSchedules);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "Every hour at minute 15");

    // Opened again, it shows the schedule the profile has.
    TfrmScheduler again(scheduler, m_Profile, "always");
    // A fresh dialog on the same scheduler and profile reads the existing schedule back into the
    // kind and time controls.
    EXPECT_EQ(again.CbKind->currentIndex(), 3);
    EXPECT_EQ(again.editTime->time().minute(), 15);
}

// With no systemd user instance, schedules are crontab lines; the crontab holds two of the user's
// own lines plus a tagged entry for another profile, and the dialog opens with no profile path.
TEST_F(SchedulerDialogTest, Cron_UnsavedProfile_ListsAndRemovesOthersKeepingTheUsersLines) {
    m_Fake.SystemdRuns(false);
    const std::string own = "MAILTO=me\n0 1 * * * /usr/bin/backup\n";
    // The comment line tags the entry with its profile; the entry runs at 04:00 on days 28 to 31
    // but acts only when tomorrow is the 1st, which the dialog reads as the last day of the month.
    // The % is escaped because cron treats a bare % specially.
    m_Fake.SetCrontab(own + "# Tessaly schedule other for profile: /srv/other.qvt\n"
                            "0 4 28-31 * * [ \"$(date -d tomorrow +\\%d)\" = 01 ] && '/opt/t' "
                            "-auto '/srv/other.qvt'\n");
    TScheduler scheduler(m_Fake.Runner());
    // An empty path stands for a profile that was never saved, so nothing can be added and the
    // kind cannot be chosen.
    TfrmScheduler dialog(scheduler, "", "weekly");
    dialog.show();
    EXPECT_EQ(dialog.lblKeeper->text(),
              "No systemd user instance runs here: new schedules are entries in your crontab. "
              "A run missed while the computer was off is not made up.");
    EXPECT_FALSE(dialog.lblLinger->isVisible());
    EXPECT_EQ(dialog.gbProfile->title(), "This profile");
    EXPECT_EQ(dialog.lblProfile->text(), "This profile has not been saved yet. Save it to "
                                         "schedule its runs: a scheduled run opens the "
                                         "profile's file.");
    EXPECT_FALSE(dialog.btnAdd->isEnabled());
    EXPECT_FALSE(dialog.CbKind->isEnabled());

    auto rows = Rows(dialog.LvSchedules);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "other.qvt");
    EXPECT_EQ(rows[0][1], "Monthly on the last day at 04:00");
    // Remove stays off until a row is selected.
    EXPECT_FALSE(dialog.btnRemove->isEnabled());
    dialog.LvSchedules->setCurrentItem(dialog.LvSchedules->topLevelItem(0));
    m_Prompts.Answer(Yes);
    Click(dialog.btnRemove);
    // After removal the crontab holds exactly the user's own lines, the MAILTO line and the backup
    // entry, in their order; the tag comment goes with its entry.
    EXPECT_EQ(m_Fake.Crontab(), own);
    EXPECT_EQ(dialog.LvSchedules->topLevelItemCount(), 0);
}

// Tools, Scheduler opens the window on the open profile's file and its
// change frequency; a profile never saved cannot be scheduled.
class SchedulerCommand : public MainWindowTest {
  protected:
    FakeCommands m_Fake;
};

// Writes a daily profile to a file with a space in its name, opens it, then triggers Tools,
// Scheduler; the OnModal callback reads the dialog while it is modal and accepts it so trigger()
// returns.
TEST_F(SchedulerCommand, OpensOnTheOpenProfile) {
    const std::string file = Path("lake side.qvt");
    TMapProfile p;
    p.SetSpiderType(mstLocal);
    p.SetIndexPage(Path("index.html"));
    p.SetWebsite("http://www.example.com/");
    p.SetDefFreq(cfDaily);
    WriteFileText(ProfileToBytes(p), file);
    Open({QString::fromStdString(file)});
    QString shownProfile, freqChoice;
    OnModal<TfrmScheduler>([&](TfrmScheduler* d) {
        shownProfile = d->lblProfile->text();
        // The last kind item is the change-frequency choice, which carries the profile's frequency
        // word.
        freqChoice = d->CbKind->itemText(d->CbKind->count() - 1);
        d->accept();
    });
    m_Window->findChild<QAction*>("miScheduler")->trigger();
    EXPECT_EQ(shownProfile.toStdString(), file);
    EXPECT_EQ(freqChoice, "As the profile's change frequency says (daily)");
}

TEST_F(SchedulerCommand, UnsavedProfile_CannotBeAdded) {
    // Open() with no file leaves an unsaved profile, so the dialog gets no path.
    Open();
    bool addEnabled = true;
    QString shown;
    OnModal<TfrmScheduler>([&](TfrmScheduler* d) {
        addEnabled = d->btnAdd->isEnabled();
        shown = d->lblProfile->text();
        d->accept();
    });
    m_Window->findChild<QAction*>("miScheduler")->trigger();
    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(shown.startsWith("This profile has not been saved yet.")) << shown.toStdString();
}

} // namespace
} // namespace tessaly::test
