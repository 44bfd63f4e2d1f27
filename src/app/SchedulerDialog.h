#pragma once
// "Scheduler": this user's scheduled map runs (profile, when, next run, last
// run and how it went), and the open profile's own: add or change it (daily,
// weekly, monthly on a day or the last day, or as the profile's change
// frequency says), run it now, remove it. A thin form over TScheduler and
// the last-run records.
#include "Schedule.h"
#include "Scheduler.h"

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

namespace tessaly {

class TfrmScheduler : public QDialog {
    Q_OBJECT
  public:
    // profile: the open profile's file, "" when it was never saved.
    // changeFreq: its default change frequency as a sitemap word
    // ("weekly"); the frequency choice is offered when it names one.
    TfrmScheduler(TScheduler& scheduler, const std::string& profile, const std::string& changeFreq,
                  QWidget* parent = nullptr);

    // The schedule the controls describe.
    TSchedule ChosenSchedule() const;
    // Reads the schedules and the last runs anew.
    void Refresh();

    void SaveSchedule();
    void RunNow();
    void RemoveSchedule();
    void CopyLingerCommand();

    QTreeWidget* LvSchedules;
    QLabel* lblKeeper;
    QGroupBox* gbProfile;
    QLabel* lblProfile;
    QComboBox* CbKind;
    QComboBox* CbWeekDay;
    QComboBox* CbMonthDay;
    QTimeEdit* editTime;
    QPushButton* btnAdd;
    QPushButton* btnChange;
    QPushButton* btnRunNow;
    QPushButton* btnRemove;
    QLabel* lblLinger;
    QLineEdit* editLinger;
    QPushButton* btnCopyLinger;
    QPushButton* btnClose;

  private:
    // The choices of cbKind, in order.
    enum class Choice { Daily, Weekly, Monthly, ChangeFreq };
    Choice CurrentChoice() const;
    void UpdateControls();
    void ShowSchedule(const TSchedule& when);
    void RefreshLastRuns();
    // The entry Run now and Remove act on: the selected one.
    const TScheduleEntry* SelectedEntry() const;
    std::optional<TScheduleEntry> OwnEntry() const;

    TScheduler& m_Scheduler;
    std::string m_Profile;
    std::optional<ScheduleKind> m_FreqKind;
    std::vector<TScheduleEntry> m_Entries;
};

} // namespace tessaly
