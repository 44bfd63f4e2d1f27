#pragma once
// This user's scheduled map runs, kept by systemd user timers where a
// systemd user instance runs and by the crontab elsewhere: listing them, and
// adding, changing, running now and removing one. Every system command
// (systemctl, loginctl, crontab) is run as found on PATH.
#include "ExternalCommand.h"
#include "Schedule.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly {

enum class ScheduleBackend { Systemd, Cron, None };

struct TScheduleEntry {
    ScheduleBackend Backend = ScheduleBackend::None;
    // The NAME of tessaly-NAME.timer, or of the crontab entry's marker.
    std::string Name;
    // The profile's absolute path.
    std::string Profile;
    // Nothing when the entry was changed by hand into a form the Scheduler
    // does not write; WhenText then shows the expression as it is.
    std::optional<TSchedule> When;
    std::string WhenText;
};

class TScheduler {
  public:
    // executable: the program a scheduled run starts with "-auto PROFILE";
    // empty for this program.
    explicit TScheduler(std::string executable = {});

    // Where systemd reads this user's units: $XDG_CONFIG_HOME/systemd/user/,
    // else ~/.config/systemd/user/.
    static std::string UnitFolder();
    // How new schedules are kept: systemd when "systemctl --user" reaches a
    // user instance, else the crontab when there is a crontab command. Asked
    // once per scheduler.
    ScheduleBackend Backend();

    // Every schedule the Scheduler made, in the unit folder and in the
    // crontab, by name. A crontab that could not be read is named in error
    // and its entries are left out.
    std::vector<TScheduleEntry> List(std::string& error);
    // The profile's schedule, if it has one.
    std::optional<TScheduleEntry> EntryOf(const std::string& profile, std::string& error);

    // Gives the profile (an absolute path) the schedule, changing the one it
    // has or adding one. A failure leaves the earlier state and says why.
    bool Save(const std::string& profile, const TSchedule& when, std::string& error);
    bool Remove(const TScheduleEntry& entry, std::string& error);
    // Starts the entry's run now, without waiting for it: as a systemd
    // service when it is one and the user instance runs, else as a process
    // of its own.
    bool RunNow(const TScheduleEntry& entry, std::string& error);

    // Whether the user's runs go on while they are logged out; nothing when
    // loginctl cannot tell.
    std::optional<bool> Lingering();
    static std::string UserName();
    // "loginctl enable-linger USER".
    static std::string LingerCommand();

    // "systemd-analyze --user verify" on unit files.
    static TCommandResult VerifyUnits(const std::vector<std::string>& files);

  private:
    std::vector<TScheduleEntry> UnitEntries(std::vector<std::string>* takenNames) const;
    bool ReadCrontab(std::string& table, std::string& error);
    bool WriteCrontab(const std::string& table, std::string& error);
    bool SaveUnits(const std::string& name, const std::string& profile, const TSchedule& when,
                   bool existed, std::string& error);
    bool SaveCron(const std::string& name, const std::string& profile, const TSchedule& when,
                  std::string& error);
    std::string NewName(const std::string& profile, std::string& error);

    std::string m_Executable;
    std::optional<ScheduleBackend> m_Backend;
};

} // namespace tessaly
