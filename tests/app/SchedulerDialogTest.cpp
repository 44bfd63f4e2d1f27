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

Calls SystemctlCalls(const FakeCommands& fake) {
    Calls out;
    for (const std::string& c : fake.calls())
        if (c.starts_with("systemctl ") && c != "systemctl --user show-environment")
            out.push_back(c);
    return out;
}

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

class SchedulerDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            saved_.emplace_back(v, qgetenv(v));
            qputenv(v, (home_.path() + "/" + v).toLocal8Bit());
        }
        profile_ = (home_.path() + "/My \"Sites\"/lake side.qvt").toStdString();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            qputenv(name, value);
    }

    void Click(QPushButton* b) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QTemporaryDir home_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
    FakeCommands fake_;
    ScriptedPrompts prompts_;
    std::string profile_;
};

TEST_F(SchedulerDialogTest, Systemd_AddCopyRunNowRemove) {
    fake_.linger("no");
    TScheduler scheduler(fake_.runner());
    TfrmScheduler dialog(scheduler, profile_, "weekly");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Scheduler");
    EXPECT_EQ(dialog.lvSchedules->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.gbProfile->title(), "This profile: lake side.qvt");
    EXPECT_TRUE(dialog.lblKeeper->text().startsWith("New schedules are systemd user timers in "));
    EXPECT_TRUE(dialog.btnAdd->isEnabled());
    EXPECT_FALSE(dialog.btnChange->isEnabled());
    EXPECT_FALSE(dialog.btnRunNow->isEnabled());
    EXPECT_FALSE(dialog.btnRemove->isEnabled());
    ASSERT_EQ(dialog.cbKind->count(), 4);
    EXPECT_EQ(dialog.cbKind->itemText(3), "As the profile's change frequency says (weekly)");
    // Daily: no weekday or day of the month to choose.
    EXPECT_FALSE(dialog.cbWeekDay->isEnabled());
    EXPECT_FALSE(dialog.cbMonthDay->isEnabled());

    // Not lingering: the note and the exact command, ready to copy.
    EXPECT_TRUE(dialog.lblLinger->isVisible());
    EXPECT_EQ(dialog.editLinger->text().toStdString(), TScheduler::LingerCommand());
    Click(dialog.btnCopyLinger);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), TScheduler::LingerCommand());

    QTest::keyClick(dialog.cbKind, Qt::Key_Down); // Weekly
    EXPECT_TRUE(dialog.cbWeekDay->isEnabled());
    EXPECT_FALSE(dialog.cbMonthDay->isEnabled());
    QTest::keyClick(dialog.cbWeekDay, Qt::Key_Down);
    QTest::keyClick(dialog.cbWeekDay, Qt::Key_Down); // Wednesday
    dialog.editTime->setTime(QTime(6, 45));
    Click(dialog.btnAdd);
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.texts().front();
    EXPECT_EQ(SystemctlCalls(fake_),
              (Calls{"systemctl --user daemon-reload",
                     "systemctl --user enable --now tessaly-lake-side.timer"}));
    auto rows = Rows(dialog.lvSchedules);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "lake side.qvt");
    EXPECT_EQ(rows[0][1], "Weekly on Wednesday at 06:45");
    EXPECT_TRUE(rows[0][2].endsWith(" 06:45")) << rows[0][2].toStdString();
    EXPECT_EQ(rows[0][3], "Never");
    EXPECT_FALSE(dialog.btnAdd->isEnabled());
    EXPECT_TRUE(dialog.btnChange->isEnabled());
    EXPECT_TRUE(dialog.btnRunNow->isEnabled());

    fake_.clearCalls();
    Click(dialog.btnRunNow);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "Run Now");
    EXPECT_EQ(prompts_.messages[0].text, "The run of \"lake side.qvt\" has started. Its outcome "
                                         "shows under Last run when it ends.");
    EXPECT_EQ(SystemctlCalls(fake_),
              (Calls{"systemctl --user start --no-block tessaly-lake-side.service"}));

    // The run ends (here: its record is written): the row shows its outcome.
    TLastRun run;
    run.Profile = profile_;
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
        return dialog.lvSchedules->topLevelItem(0)->text(4) == "failed in the search step";
    }));
    EXPECT_EQ(dialog.lvSchedules->topLevelItem(0)->text(3), run.Start.toString("yyyy-MM-dd HH:mm"));

    // Remove asks first; No keeps it.
    fake_.clearCalls();
    prompts_.answer(No);
    Click(dialog.btnRemove);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].caption, "Remove Schedule");
    EXPECT_EQ(prompts_.messages[1].text,
              "Remove the scheduled run of \"lake side.qvt\" (Weekly on Wednesday at 06:45)?");
    EXPECT_EQ(prompts_.messages[1].icon, PromptIcon::Question);
    EXPECT_TRUE(SystemctlCalls(fake_).empty());
    prompts_.answer(Yes);
    Click(dialog.btnRemove);
    EXPECT_EQ(SystemctlCalls(fake_),
              (Calls{"systemctl --user disable --now tessaly-lake-side.timer",
                     "systemctl --user daemon-reload"}));
    EXPECT_EQ(dialog.lvSchedules->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.btnAdd->isEnabled());
    EXPECT_FALSE(dialog.btnRemove->isEnabled());
}

TEST_F(SchedulerDialogTest, Systemd_Refusal_IsShownAndNothingIsListed) {
    fake_.linger("yes");
    fake_.failSystemctl("enable");
    TScheduler scheduler(fake_.runner());
    TfrmScheduler dialog(scheduler, profile_, "monthly");
    dialog.show();
    EXPECT_FALSE(dialog.lblLinger->isVisible());
    Click(dialog.btnAdd);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "Scheduler");
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompts_.messages[0].text,
              "The schedule could not be put in place. \"systemctl --user enable --now "
              "tessaly-lake-side.timer\" failed with exit status 1:\nFailed to enable unit: "
              "Access denied");
    EXPECT_EQ(dialog.lvSchedules->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog.btnAdd->isEnabled());
}

// "As the profile's change frequency says": hourly for an hourly (or
// always) profile, and not offered for "never" or none.
TEST_F(SchedulerDialogTest, ChangeFrequency_ChoiceFollowsTheProfile) {
    TScheduler scheduler(fake_.runner());
    for (const char* word : {"never", "unspecified"}) {
        TfrmScheduler dialog(scheduler, profile_, word);
        EXPECT_EQ(dialog.cbKind->count(), 3) << word;
    }
    TfrmScheduler dialog(scheduler, profile_, "always");
    dialog.show();
    dialog.cbKind->setCurrentIndex(3);
    dialog.editTime->setTime(QTime(9, 15));
    Click(dialog.btnAdd);
    EXPECT_TRUE(prompts_.messages.empty());
    auto rows = Rows(dialog.lvSchedules);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "Every hour at minute 15");

    // Opened again, it shows the schedule the profile has.
    TfrmScheduler again(scheduler, profile_, "always");
    EXPECT_EQ(again.cbKind->currentIndex(), 3);
    EXPECT_EQ(again.editTime->time().minute(), 15);
}

TEST_F(SchedulerDialogTest, Cron_UnsavedProfile_ListsAndRemovesOthersKeepingTheUsersLines) {
    fake_.systemdRuns(false);
    const std::string own = "MAILTO=me\n0 1 * * * /usr/bin/backup\n";
    fake_.setCrontab(own + "# Tessaly schedule other for profile: /srv/other.qvt\n"
                           "0 4 28-31 * * [ \"$(date -d tomorrow +\\%d)\" = 01 ] && '/opt/t' "
                           "-auto '/srv/other.qvt'\n");
    TScheduler scheduler(fake_.runner());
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
    EXPECT_FALSE(dialog.cbKind->isEnabled());

    auto rows = Rows(dialog.lvSchedules);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "other.qvt");
    EXPECT_EQ(rows[0][1], "Monthly on the last day at 04:00");
    EXPECT_FALSE(dialog.btnRemove->isEnabled());
    dialog.lvSchedules->setCurrentItem(dialog.lvSchedules->topLevelItem(0));
    prompts_.answer(Yes);
    Click(dialog.btnRemove);
    EXPECT_EQ(fake_.crontab(), own);
    EXPECT_EQ(dialog.lvSchedules->topLevelItemCount(), 0);
}

// Tools, Scheduler opens the window on the open profile's file and its
// change frequency; a profile never saved cannot be scheduled.
class SchedulerCommand : public MainWindowTest {
  protected:
    FakeCommands fake_;
};

TEST_F(SchedulerCommand, OpensOnTheOpenProfile) {
    const std::string file = path("lake side.qvt");
    TMapProfile p;
    p.setSpiderType(mstLocal);
    p.setIndexPage(path("index.html"));
    p.setWebsite("http://www.example.com/");
    p.setDefFreq(cfDaily);
    WriteFileText(ProfileToBytes(p), file);
    open({QString::fromStdString(file)});
    QString shownProfile, freqChoice;
    OnModal<TfrmScheduler>([&](TfrmScheduler* d) {
        shownProfile = d->lblProfile->text();
        freqChoice = d->cbKind->itemText(d->cbKind->count() - 1);
        d->accept();
    });
    window->findChild<QAction*>("miScheduler")->trigger();
    EXPECT_EQ(shownProfile.toStdString(), file);
    EXPECT_EQ(freqChoice, "As the profile's change frequency says (daily)");
}

TEST_F(SchedulerCommand, UnsavedProfile_CannotBeAdded) {
    open();
    bool addEnabled = true;
    QString shown;
    OnModal<TfrmScheduler>([&](TfrmScheduler* d) {
        addEnabled = d->btnAdd->isEnabled();
        shown = d->lblProfile->text();
        d->accept();
    });
    window->findChild<QAction*>("miScheduler")->trigger();
    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(shown.startsWith("This profile has not been saved yet.")) << shown.toStdString();
}

} // namespace
} // namespace tessaly::test
