/*
 * Dialog over TScheduler that lists every schedule entry and edits the open profile's own
 * schedule. Refresh rereads the entries into m_Entries and rebuilds the tree in the same order, so
 * a row index is an entry index. A 2-second timer rereads only the last-run columns.
 * UpdateControls derives what is enabled from the saved profile, the backend, the profile's own
 * entry and the selection. All widgets must exist before the first Refresh, because Refresh and
 * UpdateControls read them.
 */
#include "SchedulerDialog.h"

#include "Clock.h"
#include "LastRun.h"
#include "Prompts.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessaly {

namespace {

// These are column indexes in the order of the header labels. ColOutcome is the last column and
// stretches.
enum Column { ColProfile, ColWhen, ColNext, ColLastRun, ColOutcome };

QString Qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns everything after the last '/'. A path with no '/' comes back whole, because npos + 1
// wraps to 0. For example, "/home/u/a.tsp" gives "a.tsp".
std::string FileNameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Combo index i stands for WeekDay i + 1, so WeekDay runs from 1 (Monday) to 7 (Sunday).
const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                             "Friday", "Saturday", "Sunday"};

} // namespace

TfrmScheduler::TfrmScheduler(TScheduler& scheduler, const std::string& profile,
                             const std::string& changeFreq, QWidget* parent)
    : QDialog(parent), m_Scheduler(scheduler), m_Profile(profile),
      m_FreqKind(KindForChangeFreq(changeFreq)) {
    setObjectName("frmScheduler");
    setWindowTitle("Scheduler");
    auto* v = new QVBoxLayout(this);

    auto* listLabel = new QLabel("Scheduled runs of your profiles:", this);
    v->addWidget(listLabel);
    LvSchedules = new QTreeWidget(this);
    LvSchedules->setObjectName("lvSchedules");
    LvSchedules->setRootIsDecorated(false);
    LvSchedules->setHeaderLabels({"Profile", "When", "Next run", "Last run", "Outcome"});
    LvSchedules->setSelectionMode(QAbstractItemView::SingleSelection);
    LvSchedules->header()->setStretchLastSection(true);
    v->addWidget(LvSchedules, 1);
    // Run now and Remove act on the schedule selected in the list.
    auto* listButtons = new QHBoxLayout;
    btnRunNow = new QPushButton("Run &Now", this);
    btnRunNow->setObjectName("btnRunNow");
    btnRemove = new QPushButton("R&emove", this);
    btnRemove->setObjectName("btnRemove");
    listButtons->addWidget(btnRunNow);
    listButtons->addWidget(btnRemove);
    listButtons->addStretch(1);
    v->addLayout(listButtons);
    lblKeeper = new QLabel(this);
    lblKeeper->setObjectName("lblKeeper");
    lblKeeper->setWordWrap(true);
    v->addWidget(lblKeeper);

    gbProfile = new QGroupBox("This profile", this);
    gbProfile->setObjectName("gbProfile");
    auto* g = new QGridLayout(gbProfile);
    lblProfile = new QLabel(gbProfile);
    lblProfile->setObjectName("lblProfile");
    lblProfile->setWordWrap(true);
    lblProfile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    g->addWidget(lblProfile, 0, 0, 1, 4);

    CbKind = new QComboBox(gbProfile);
    CbKind->setObjectName("cbKind");
    CbKind->addItems({"Daily", "Weekly", "Monthly"});
    // Choice::ChangeFreq is index 3, which exists only when this item is added. So the frequency
    // choice can be current only when m_FreqKind holds a kind.
    if (m_FreqKind)
        CbKind->addItem("As the profile's change frequency says (" + Qs(changeFreq) + ")");
    CbWeekDay = new QComboBox(gbProfile);
    CbWeekDay->setObjectName("cbWeekDay");
    for (const char* day : kDays)
        CbWeekDay->addItem(day);
    CbMonthDay = new QComboBox(gbProfile);
    CbMonthDay->setObjectName("cbMonthDay");
    // Days 1 to 28 take indexes 0 to 27, and "Last day" takes index 28. ChosenSchedule and
    // ShowSchedule both rely on that 28.
    for (int d = 1; d <= 28; ++d)
        CbMonthDay->addItem(QString::number(d));
    CbMonthDay->addItem("Last day");
    // 02:30 is shown until an existing schedule of this profile replaces it.
    editTime = new QTimeEdit(QTime(2, 30), gbProfile);
    editTime->setObjectName("editTime");
    editTime->setDisplayFormat("HH:mm");

    auto label = [&](const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, gbProfile);
        l->setBuddy(buddy);
        return l;
    };
    g->addWidget(label("&Run:", CbKind), 1, 0);
    g->addWidget(CbKind, 1, 1, 1, 3);
    g->addWidget(label("&Weekday:", CbWeekDay), 2, 0);
    g->addWidget(CbWeekDay, 2, 1);
    g->addWidget(label("&Day of month:", CbMonthDay), 2, 2);
    g->addWidget(CbMonthDay, 2, 3);
    g->addWidget(label("&Time:", editTime), 3, 0);
    g->addWidget(editTime, 3, 1);

    auto* buttons = new QHBoxLayout;
    btnAdd = new QPushButton("&Add", gbProfile);
    btnAdd->setObjectName("btnAdd");
    btnChange = new QPushButton("C&hange", gbProfile);
    btnChange->setObjectName("btnChange");
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnChange);
    buttons->addStretch(1);
    g->addLayout(buttons, 4, 0, 1, 4);
    v->addWidget(gbProfile);

    auto* lingerRow = new QHBoxLayout;
    lblLinger = new QLabel("Scheduled runs happen only while you are logged in. To have them run "
                           "while you are logged out too, run this command once:",
                           this);
    lblLinger->setObjectName("lblLinger");
    lblLinger->setWordWrap(true);
    v->addWidget(lblLinger);
    editLinger = new QLineEdit(Qs(TScheduler::LingerCommand()), this);
    editLinger->setObjectName("editLinger");
    editLinger->setReadOnly(true);
    btnCopyLinger = new QPushButton("C&opy Command", this);
    btnCopyLinger->setObjectName("btnCopyLinger");
    lingerRow->addWidget(editLinger, 1);
    lingerRow->addWidget(btnCopyLinger);
    v->addLayout(lingerRow);
    // The logged-out note and its command show only under the systemd backend, and only when
    // Lingering() compares equal to false.
    const bool showLinger =
        m_Scheduler.Backend() == ScheduleBackend::Systemd && m_Scheduler.Lingering() == false;
    for (QWidget* w : std::initializer_list<QWidget*>{lblLinger, editLinger, btnCopyLinger})
        w->setVisible(showLinger);

    auto* bottom = new QHBoxLayout;
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    v->addLayout(bottom);

    switch (m_Scheduler.Backend()) {
    case ScheduleBackend::Systemd:
        lblKeeper->setText("New schedules are systemd user timers in " +
                           Qs(TScheduler::UnitFolder()) +
                           ". A run missed while the computer was off happens at the next start.");
        break;
    case ScheduleBackend::Cron:
        lblKeeper->setText("No systemd user instance runs here: new schedules are entries in "
                           "your crontab. A run missed while the computer was off is not made "
                           "up.");
        break;
    case ScheduleBackend::None:
        lblKeeper->setText("Neither a systemd user instance nor a crontab command is available "
                           "here, so runs cannot be scheduled.");
        break;
    }

    // Changing the kind re-enables the weekday or month-day box that belongs to it.
    connect(CbKind, &QComboBox::currentIndexChanged, this, &TfrmScheduler::UpdateControls);
    connect(LvSchedules, &QTreeWidget::itemSelectionChanged, this, &TfrmScheduler::UpdateControls);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmScheduler::SaveSchedule);
    connect(btnChange, &QPushButton::clicked, this, &TfrmScheduler::SaveSchedule);
    connect(btnRunNow, &QPushButton::clicked, this, &TfrmScheduler::RunNow);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmScheduler::RemoveSchedule);
    connect(btnCopyLinger, &QPushButton::clicked, this, &TfrmScheduler::CopyLingerCommand);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A run started with Run now, or by the schedule, shows its outcome as
    // it ends.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &TfrmScheduler::RefreshLastRuns);
    poll->start(2000);

    // Refresh must run before OwnEntry, which searches m_Entries. UpdateControls runs again
    // because ShowSchedule may have changed the kind.
    Refresh();
    if (auto own = OwnEntry(); own && own->When)
        ShowSchedule(*own->When);
    UpdateControls();
    resize(760, 480);
}

TfrmScheduler::Choice TfrmScheduler::CurrentChoice() const {
    // This cast is valid because the combo's items are added in the enum's order and at least
    // three always exist.
    return Choice(CbKind->currentIndex());
}

// Only the day field of the chosen kind is filled; the other keeps TSchedule's own default.
TSchedule TfrmScheduler::ChosenSchedule() const {
    TSchedule s;
    s.Hour = editTime->time().hour();
    s.Minute = editTime->time().minute();
    switch (CurrentChoice()) {
    case Choice::Daily:
        s.Kind = ScheduleKind::Daily;
        break;
    case Choice::Weekly:
        s.Kind = ScheduleKind::Weekly;
        break;
    case Choice::Monthly:
        s.Kind = ScheduleKind::Monthly;
        break;
    case Choice::ChangeFreq:
        // The Daily fallback applies only if the frequency choice were current without a kind,
        // which the item count prevents.
        s.Kind = m_FreqKind.value_or(ScheduleKind::Daily);
        break;
    }
    if (s.Kind == ScheduleKind::Weekly)
        s.WeekDay = CbWeekDay->currentIndex() + 1;
    if (s.Kind == ScheduleKind::Monthly)
        s.MonthDay =
            CbMonthDay->currentIndex() == 28 ? kLastDayOfMonth : CbMonthDay->currentIndex() + 1;
    // Hourly can only come from the change frequency. Its hour is zeroed so that only the minute
    // from the time box counts.
    if (s.Kind == ScheduleKind::Hourly)
        s.Hour = 0;
    return s;
}

void TfrmScheduler::ShowSchedule(const TSchedule& when) {
    // Only Hourly and Yearly go to the frequency choice, since they have no choice of their own. A
    // weekly schedule shows as Weekly even when the frequency is also weekly.
    const bool byFreq = m_FreqKind && *m_FreqKind == when.Kind &&
                        (when.Kind == ScheduleKind::Hourly || when.Kind == ScheduleKind::Yearly);
    if (byFreq)
        CbKind->setCurrentIndex(int(Choice::ChangeFreq));
    else if (when.Kind == ScheduleKind::Weekly)
        CbKind->setCurrentIndex(int(Choice::Weekly));
    else if (when.Kind == ScheduleKind::Monthly)
        CbKind->setCurrentIndex(int(Choice::Monthly));
    else
        CbKind->setCurrentIndex(int(Choice::Daily));
    // Both day boxes are set whatever the kind. UpdateControls enables only the box the kind uses.
    CbWeekDay->setCurrentIndex(when.WeekDay - 1);
    CbMonthDay->setCurrentIndex(when.MonthDay == kLastDayOfMonth ? 28 : when.MonthDay - 1);
    editTime->setTime(QTime(when.Hour, when.Minute));
}

// An unsaved profile ("") never matches, not even an entry whose Profile is empty. The first match
// wins and is returned as a copy.
std::optional<TScheduleEntry> TfrmScheduler::OwnEntry() const {
    for (const TScheduleEntry& e : m_Entries)
        if (!m_Profile.empty() && e.Profile == m_Profile)
            return e;
    return std::nullopt;
}

const TScheduleEntry* TfrmScheduler::SelectedEntry() const {
    const QList<QTreeWidgetItem*> selected = LvSchedules->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // The row index is the entry index because Refresh builds both in the same order. The returned
    // pointer is valid only until the next Refresh reassigns m_Entries.
    const int row = LvSchedules->indexOfTopLevelItem(selected.first());
    return row >= 0 && row < int(m_Entries.size()) ? &m_Entries[std::size_t(row)] : nullptr;
}

void TfrmScheduler::Refresh() {
    std::string error;
    // Any error is shown only after the rows are rebuilt, as one warning.
    m_Entries = m_Scheduler.List(error);
    LvSchedules->clear();
    for (const TScheduleEntry& e : m_Entries) {
        auto* item = new QTreeWidgetItem(LvSchedules);
        item->setText(ColProfile, Qs(FileNameOf(e.Profile)));
        item->setToolTip(ColProfile, Qs(e.Profile));
        item->setText(ColWhen, Qs(e.WhenText));
        if (e.When)
            item->setText(ColNext, NextRun(*e.When, Clock::Now()).toString("yyyy-MM-dd HH:mm"));
        if (e.Profile == m_Profile)
            item->setSelected(true);
    }
    RefreshLastRuns();
    // Columns Profile through Last run fit their contents; Outcome, the last, stretches instead.
    for (int c = ColProfile; c < ColOutcome; ++c)
        LvSchedules->resizeColumnToContents(c);
    if (!error.empty())
        MessageDlg(error, "Scheduler", PromptIcon::Warning, Ok);
    UpdateControls();
}

void TfrmScheduler::RefreshLastRuns() {
    // Both counts bound the loop, because the timer can fire whenever the tree and entries are out
    // of step.
    for (int row = 0; row < LvSchedules->topLevelItemCount() && row < int(m_Entries.size());
         ++row) {
        QTreeWidgetItem* item = LvSchedules->topLevelItem(row);
        const auto last = ReadLastRun(m_Entries[std::size_t(row)].Profile);
        item->setText(ColLastRun,
                      last ? last->Start.toLocalTime().toString("yyyy-MM-dd HH:mm") : "Never");
        item->setText(ColOutcome, last ? Qs(LastRunOutcomeWords(*last)) : QString());
        item->setToolTip(ColOutcome, last ? Qs(last->Message) : QString());
    }
    LvSchedules->resizeColumnToContents(ColLastRun);
}

void TfrmScheduler::UpdateControls() {
    const bool saved = !m_Profile.empty();
    const bool canKeep = m_Scheduler.Backend() != ScheduleBackend::None;
    const bool scheduled = OwnEntry().has_value();
    if (!saved)
        lblProfile->setText("This profile has not been saved yet. Save it to schedule its runs: "
                            "a scheduled run opens the profile's file.");
    else
        lblProfile->setText(Qs(m_Profile));
    gbProfile->setTitle(saved ? "This profile: " + Qs(FileNameOf(m_Profile)) : "This profile");
    // ChosenSchedule resolves the frequency choice to its kind, so a weekly change frequency
    // enables the weekday box.
    const ScheduleKind kind = ChosenSchedule().Kind;
    for (QWidget* w : std::initializer_list<QWidget*>{CbKind, editTime})
        w->setEnabled(saved);
    CbWeekDay->setEnabled(saved && kind == ScheduleKind::Weekly);
    CbMonthDay->setEnabled(saved && kind == ScheduleKind::Monthly);
    // Add needs a saved profile, a working backend and no schedule yet. Change needs only a saved
    // profile that already has a schedule.
    btnAdd->setEnabled(saved && canKeep && !scheduled);
    btnChange->setEnabled(saved && scheduled);
    const bool selected = SelectedEntry() != nullptr;
    btnRunNow->setEnabled(selected);
    btnRemove->setEnabled(selected);
}

void TfrmScheduler::SaveSchedule() {
    std::string error;
    // Add and Change both call this. The dialog passes only the profile and the chosen schedule,
    // never an entry.
    if (!m_Scheduler.Save(m_Profile, ChosenSchedule(), error)) {
        MessageDlg(error, "Scheduler", PromptIcon::Error, Ok);
        return;
    }
    // The list is reread only when saving worked.
    Refresh();
}

void TfrmScheduler::RunNow() {
    const TScheduleEntry* entry = SelectedEntry();
    if (!entry)
        return;
    std::string error;
    // This only starts the run. Its outcome reaches the list through the 2-second poll of the
    // last-run record.
    if (!m_Scheduler.RunNow(*entry, error)) {
        MessageDlg(error, "Run Now", PromptIcon::Error, Ok);
        return;
    }
    // entry is still valid here, because nothing has refreshed m_Entries since it was taken.
    MessageDlg("The run of \"" + FileNameOf(entry->Profile) +
                   "\" has started. Its outcome shows under Last run when it ends.",
               "Run Now", PromptIcon::Information, Ok);
}

void TfrmScheduler::RemoveSchedule() {
    const TScheduleEntry* entry = SelectedEntry();
    if (!entry)
        return;
    // Any answer but Yes leaves the schedule in place.
    if (MessageDlg("Remove the scheduled run of \"" + FileNameOf(entry->Profile) + "\" (" +
                       entry->WhenText + ")?",
                   "Remove Schedule", PromptIcon::Question, Yes | No) != Yes)
        return;
    std::string error;
    if (!m_Scheduler.Remove(*entry, error))
        MessageDlg(error, "Remove Schedule", PromptIcon::Error, Ok);
    // The list is reread even when removal failed, so it shows what the scheduler now holds.
    Refresh();
}

void TfrmScheduler::CopyLingerCommand() {
    // Copies whatever the read-only line holds, which is the command shown.
    QGuiApplication::clipboard()->setText(editLinger->text());
}

} // namespace tessaly
