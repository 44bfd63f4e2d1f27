/*
 * Keeps scheduled runs either as a pair of tessaly-NAME service and timer files in the user's
 * systemd folder, driven through "systemctl --user", or as marked entries in the crontab, read
 * with "crontab -l" and replaced whole with "crontab -". Listing reads both places whatever the
 * backend, so an entry is changed where it already lives. A new entry goes to the backend
 * Backend() detects, which is probed once and cached in m_Backend. Unit changes are undone on
 * failure by putting back each file's earlier text; a crontab change is a single write of the
 * whole new table.
 */
#include "Scheduler.h"

#include "CronTable.h"
#include "UnitText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace tessaly {

namespace {

// Bounds the probes and crontab calls; other commands keep RunExternalCommand's 30-second default.
constexpr int kQuickMs = 10000;

// Every call goes to this user's manager, never the system one.
TCommandResult Systemctl(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--user"};
    all.insert(all.end(), args.begin(), args.end());
    return RunExternalCommand("systemctl", all);
}

std::optional<std::string> ReadFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll().toStdString();
}

bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the earlier file as it was.
    QSaveFile f(QString::fromStdString(path));
    if (f.open(QIODevice::WriteOnly) &&
        f.write(text.data(), qint64(text.size())) == qint64(text.size()) && f.commit())
        return true;
    error = "The file \"" + path + "\" could not be written: " + f.errorString().toStdString();
    return false;
}

// Puts a file back as it was before a change that failed: its old text, or
// no file.
void Restore(const std::string& path, const std::optional<std::string>& old) {
    // A failure while restoring is dropped, since the caller is already reporting the first
    // failure.
    std::string ignored;
    if (old)
        WriteFile(path, *old, ignored);
    else
        QFile::remove(QString::fromStdString(path));
}

bool NoCrontabYet(const TCommandResult& r) {
    // When the user has none, "crontab -l" exits with 1 and says "no crontab"; that case reads as
    // an empty table. The text check keeps other exit-1 failures reported.
    return r.Started && !r.TimedOut && r.ExitCode == 1 &&
           QString::fromStdString(r.Err).contains("no crontab", Qt::CaseInsensitive);
}

} // namespace

TScheduler::TScheduler(std::string executable) : m_Executable(std::move(executable)) {
    // An empty executable means this program, so scheduled runs start the same binary.
    if (m_Executable.empty())
        m_Executable = QCoreApplication::applicationFilePath().toStdString();
}

std::string TScheduler::UnitFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + "/.config";
    return QDir::cleanPath(config + "/systemd/user").toStdString() + "/";
}

ScheduleBackend TScheduler::Backend() {
    if (!m_Backend) {
        // show-environment succeeds only when "systemctl --user" reaches a running user manager.
        if (RunExternalCommand("systemctl", {"--user", "show-environment"}, {}, kQuickMs).Ok())
            m_Backend = ScheduleBackend::Systemd;
        else if (CommandOnPath("crontab"))
            m_Backend = ScheduleBackend::Cron;
        else
            m_Backend = ScheduleBackend::None;
    }
    return *m_Backend;
}

std::vector<TScheduleEntry> TScheduler::UnitEntries(std::vector<std::string>* takenNames) const {
    std::vector<TScheduleEntry> entries;
    const QDir folder(QString::fromStdString(UnitFolder()));
    const QStringList files =
        folder.entryList({"tessaly-*.timer", "tessaly-*.service"}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Drops the last extension and the eight-character "tessaly-" prefix:
        // "tessaly-site-2.timer" gives "site-2". Service files add to takenNames too, so a service
        // left without its timer still holds its name.
        const std::string name = file.section('.', 0, -2).mid(8).toStdString();
        if (takenNames)
            takenNames->push_back(name);
        if (!file.endsWith(".timer"))
            continue;
        auto service = ReadFile(UnitFolder() + ServiceFileName(name));
        auto timer = ReadFile(UnitFolder() + TimerFileName(name));
        auto profile = service ? ProfileOfServiceUnit(*service) : std::nullopt;
        // A timer is listed only with a readable service that names a profile; otherwise it is
        // skipped, but its name stays taken.
        if (!profile || !timer)
            continue;
        TScheduleEntry e;
        e.Backend = ScheduleBackend::Systemd;
        e.Name = name;
        e.Profile = *profile;
        const std::string calendar = OnCalendarOfTimerUnit(*timer);
        e.When = ScheduleFromOnCalendar(calendar);
        // A calendar the Scheduler did not write shows as raw text, with When empty.
        e.WhenText = e.When ? ScheduleText(*e.When) : calendar;
        entries.push_back(e);
    }
    return entries;
}

bool TScheduler::ReadCrontab(std::string& table, std::string& error) {
    const TCommandResult r = RunExternalCommand("crontab", {"-l"}, {}, kQuickMs);
    if (r.Ok()) {
        table = r.Out;
        return true;
    }
    if (NoCrontabYet(r)) {
        table.clear();
        return true;
    }
    error = "Your crontab could not be read. " + r.FailureText();
    return false;
}

bool TScheduler::WriteCrontab(const std::string& table, std::string& error) {
    const TCommandResult r = RunExternalCommand("crontab", {"-"}, table, kQuickMs);
    if (r.Ok())
        return true;
    error = "Your crontab could not be written. " + r.FailureText();
    return false;
}

std::vector<TScheduleEntry> TScheduler::List(std::string& error) {
    std::vector<TScheduleEntry> entries = UnitEntries(nullptr);
    std::string table;
    // The crontab is read whenever a crontab command exists, even where systemd runs, so cron
    // entries made earlier still list. A failed read sets error and leaves only the units.
    if (CommandOnPath("crontab") && ReadCrontab(table, error))
        for (const TCronEntry& c : CronEntries(table)) {
            TScheduleEntry e;
            e.Backend = ScheduleBackend::Cron;
            e.Name = c.Name;
            e.Profile = c.Profile;
            e.When = c.When;
            e.WhenText = c.When ? ScheduleText(*c.When) : c.Fields;
            entries.push_back(e);
        }
    // stable_sort keeps units ahead of cron entries with the same name, each group in reading
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.Name < b.Name; });
    return entries;
}

std::optional<TScheduleEntry> TScheduler::EntryOf(const std::string& profile, std::string& error) {
    // If two entries share a profile, the first in name order is returned.
    for (const TScheduleEntry& e : List(error))
        if (e.Profile == profile)
            return e;
    return std::nullopt;
}

std::string TScheduler::NewName(const std::string& profile, std::string& error) {
    std::vector<std::string> taken;
    // Names come from every unit file and every listed entry, so a new name clashes in neither
    // backend. With a stem of "site" the tries run site, site-2, site-3, and so on.
    UnitEntries(&taken);
    for (const TScheduleEntry& e : List(error))
        taken.push_back(e.Name);
    const std::string stem = ScheduleNameStem(profile);
    std::string name = stem;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = stem + "-" + std::to_string(n);
    return name;
}

bool TScheduler::Save(const std::string& profile, const TSchedule& when, std::string& error) {
    if (!ValidSchedule(when)) {
        error = "That schedule is not one the Scheduler can keep.";
        return false;
    }
    std::string why;
    // The reason from the first path that fails becomes the error.
    if (!SchedulablePath(profile, why) || !SchedulablePath(m_Executable, why)) {
        error = why;
        return false;
    }
    std::string listError;
    // A list error is held back here: an existing entry found anyway is still changed in place,
    // and a new unit does not need the crontab.
    const auto existing = EntryOf(profile, listError);
    if (existing && existing->Backend == ScheduleBackend::Systemd)
        return SaveUnits(existing->Name, profile, when, true, error);
    if (existing && existing->Backend == ScheduleBackend::Cron)
        return SaveCron(existing->Name, profile, when, error);
    switch (Backend()) {
    case ScheduleBackend::Systemd:
        return SaveUnits(NewName(profile, listError), profile, when, false, error);
    case ScheduleBackend::Cron:
        // With cron as the backend, a crontab that could not be read could hide this profile's
        // entry, so adding one is refused.
        if (!listError.empty()) {
            error = listError;
            return false;
        }
        return SaveCron(NewName(profile, listError), profile, when, error);
    case ScheduleBackend::None:
        break;
    }
    error = "Neither a systemd user instance nor a crontab command is available on this system, so "
            "the run cannot be scheduled here.";
    return false;
}

bool TScheduler::SaveUnits(const std::string& name, const std::string& profile,
                           const TSchedule& when, bool existed, std::string& error) {
    if (!SystemdCanStart(m_Executable, error))
        return false;
    const std::string folder = UnitFolder();
    if (!QDir().mkpath(QString::fromStdString(folder))) {
        error = "The folder \"" + folder + "\" could not be made.";
        return false;
    }
    const std::string service = folder + ServiceFileName(name);
    const std::string timer = folder + TimerFileName(name);
    // The earlier texts, or their absence, are kept so that any failure below can put both files
    // back.
    const auto oldService = ReadFile(service), oldTimer = ReadFile(timer);
    auto undo = [&] {
        Restore(service, oldService);
        Restore(timer, oldTimer);
        Systemctl({"daemon-reload"});
    };
    if (!WriteFile(service, ServiceUnitText(name, m_Executable, profile), error) ||
        !WriteFile(timer, TimerUnitText(name, when), error)) {
        // This call has not reloaded systemd yet, so putting the files back is enough.
        Restore(service, oldService);
        Restore(timer, oldTimer);
        return false;
    }
    const std::string timerUnit = TimerFileName(name);
    std::vector<std::vector<std::string>> steps = {{"daemon-reload"},
                                                   {"enable", "--now", timerUnit}};
    // A timer that runs keeps its old elapse time until it is started anew.
    if (existed)
        steps.push_back({"restart", timerUnit});
    // Steps run in order and stop at the first failure, after which undo puts the files back and
    // reloads.
    for (const auto& step : steps) {
        const TCommandResult r = Systemctl(step);
        if (!r.Ok()) {
            error = "The schedule could not be put in place. " + r.FailureText();
            undo();
            return false;
        }
    }
    return true;
}

bool TScheduler::SaveCron(const std::string& name, const std::string& profile,
                          const TSchedule& when, std::string& error) {
    std::string table;
    if (!ReadCrontab(table, error))
        return false;
    // The table is read, changed in memory and written back in one crontab call, so a failed read
    // writes nothing.
    return WriteCrontab(CronTableWith(table, name, when, m_Executable, profile), error);
}

bool TScheduler::Remove(const TScheduleEntry& entry, std::string& error) {
    if (entry.Backend == ScheduleBackend::Cron) {
        std::string table;
        if (!ReadCrontab(table, error))
            return false;
        return WriteCrontab(CronTableWithout(table, entry.Name), error);
    }
    // Without a reachable user manager the timer cannot be disabled, so only its files are
    // removed.
    const bool managerRuns = Backend() == ScheduleBackend::Systemd;
    if (managerRuns) {
        const TCommandResult r = Systemctl({"disable", "--now", TimerFileName(entry.Name)});
        if (!r.Ok()) {
            error = "The schedule could not be stopped. " + r.FailureText();
            return false;
        }
    }
    for (const std::string& file : {TimerFileName(entry.Name), ServiceFileName(entry.Name)}) {
        const QString path = QString::fromStdString(UnitFolder() + file);
        // A missing file is not an error, so removing a half-made pair still succeeds.
        if (QFile::exists(path) && !QFile::remove(path)) {
            error = "The file \"" + path.toStdString() + "\" could not be removed.";
            return false;
        }
    }
    if (managerRuns)
        Systemctl({"daemon-reload"});
    return true;
}

bool TScheduler::RunNow(const TScheduleEntry& entry, std::string& error) {
    // "--no-block" returns once the start is queued. Cron entries, and unit entries when the
    // manager does not run, start the executable as a detached process with "-auto" and the
    // profile.
    if (entry.Backend == ScheduleBackend::Systemd && Backend() == ScheduleBackend::Systemd) {
        const TCommandResult r = Systemctl({"start", "--no-block", ServiceFileName(entry.Name)});
        if (r.Ok())
            return true;
        error = "The run could not be started. " + r.FailureText();
        return false;
    }
    if (QProcess::startDetached(QString::fromStdString(m_Executable),
                                {"-auto", QString::fromStdString(entry.Profile)}))
        return true;
    error = "The run could not be started: \"" + m_Executable + "\" did not start.";
    return false;
}

std::string TScheduler::UserName() {
    // The password database is asked first; $USER is used only when getpwuid finds no entry.
    if (const passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_name;
    return qEnvironmentVariable("USER").toStdString();
}

std::string TScheduler::LingerCommand() {
    return "loginctl enable-linger " + UserName();
}

std::optional<bool> TScheduler::Lingering() {
    const TCommandResult r = RunExternalCommand(
        "loginctl", {"show-user", UserName(), "--property=Linger", "--value"}, {}, kQuickMs);
    if (!r.Ok())
        return std::nullopt;
    const QString value = QString::fromStdString(r.Out).trimmed();
    // loginctl prints "yes" or "no"; any other text reads as unknown.
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return std::nullopt;
}

TCommandResult TScheduler::VerifyUnits(const std::vector<std::string>& files) {
    std::vector<std::string> args{"--user", "verify"};
    args.insert(args.end(), files.begin(), files.end());
    // This call has no kQuickMs limit and keeps the 30-second default.
    return RunExternalCommand("systemd-analyze", args);
}

} // namespace tessaly
