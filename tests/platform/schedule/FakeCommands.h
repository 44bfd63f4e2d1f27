#pragma once
// Stand-ins for systemctl, loginctl and crontab, put first on PATH for one
// test. Each records its arguments as one line of calls() ("systemctl --user
// daemon-reload"), so a test can assert which commands ran and in what order.
// They answer as the test sets them up:
//   systemdRuns(false)    "systemctl --user show-environment" fails, as it
//                         does where no user instance runs
//   failSystemctl("enable") that subcommand fails with a message
//   crontab               the table lives in crontabFile(); none at first
//                         ("no crontab for USER"); failCrontabRead() makes
//                         "crontab -l" fail otherwise
//   linger("yes"|"no")    what "loginctl show-user" says; "" makes it fail
// runner() is a program that records its arguments in runnerLog(), to stand
// for the scheduled executable.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <string>
#include <vector>

class FakeCommands {
  public:
    explicit FakeCommands(bool withSystemctl = true, bool withCrontab = true)
        : m_OldPath(qgetenv("PATH")) {
        m_Bin = m_Dir.path() + "/bin";
        QDir().mkpath(m_Bin);
        const QString log = m_Dir.path() + "/calls.log";
        if (withSystemctl)
            Write("systemctl",
                  R"(
echo "systemctl $*" >> ")" +
                      log + R"("
if [ "$2" = show-environment ]; then
  [ -e ")" + Flag("no-systemd") +
                      R"(" ] && { echo "Failed to connect to bus: No medium found" >&2; exit 1; }
  echo HOME=/home/u; exit 0
fi
if [ -e ")" + Flag("fail-") +
                      R"($2" ]; then echo "Failed to $2 unit: Access denied" >&2; exit 1; fi
exit 0
)");
        Write("loginctl", R"(
echo "loginctl $*" >> ")" + log +
                              R"("
v=$(/bin/cat ")" + Flag("linger") +
                              R"(" 2>/dev/null)
[ -n "$v" ] || { echo "Could not get property: No such user" >&2; exit 1; }
echo "$v"
)");
        if (withCrontab)
            Write(
                "crontab",
                R"(
echo "crontab $*" >> ")" +
                    log + R"("
t=")" + QString::fromStdString(CrontabFile()) +
                    R"("
if [ "$1" = -l ]; then
  [ -e ")" + Flag("crontab-broken") +
                    R"(" ] && { echo "crontab: cannot open spool: Permission denied" >&2; exit 2; }
  [ -e "$t" ] || { echo "no crontab for u" >&2; exit 1; }
  exec /bin/cat "$t"
fi
if [ "$1" = - ]; then /bin/cat > "$t"; exit 0; fi
exit 2
)");
        Write("tessaly-fake", "printf '%s\\n' \"$@\" > \"" + RunnerLog() + ".part\"; /bin/mv \"" +
                                  RunnerLog() + ".part\" \"" + RunnerLog() + "\"\n");
        qputenv("PATH", (m_Bin + ":" + QString::fromLocal8Bit(m_OldPath)).toLocal8Bit());
    }
    ~FakeCommands() { qputenv("PATH", m_OldPath); }
    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    // Leaves only the fakes on PATH (the system's own systemctl and crontab
    // are then out of reach).
    void OnlyFakesOnPath() { qputenv("PATH", m_Bin.toLocal8Bit()); }

    void SystemdRuns(bool runs) { SetFlag("no-systemd", !runs); }
    void FailSystemctl(const std::string& subcommand) { SetFlag("fail-" + subcommand, true); }
    void FailCrontabRead() { SetFlag("crontab-broken", true); }
    void Linger(const std::string& answer) { WriteFile(Flag("linger"), answer); }

    std::string CrontabFile() const { return (m_Dir.path() + "/crontab").toStdString(); }
    void SetCrontab(const std::string& text) {
        WriteFile(QString::fromStdString(CrontabFile()), text);
    }
    std::string Crontab() const { return ReadFile(QString::fromStdString(CrontabFile())); }

    std::string Runner() const { return (m_Bin + "/tessaly-fake").toStdString(); }
    std::string RunnerLog() const { return (m_Dir.path() + "/runner.log").toStdString(); }

    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        const std::string all = ReadFile(m_Dir.path() + "/calls.log");
        std::size_t start = 0;
        for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(all.substr(start, nl - start));
        return out;
    }
    void ClearCalls() { QFile::remove(m_Dir.path() + "/calls.log"); }

  private:
    QString Flag(const std::string& name) const {
        return m_Dir.path() + "/flag-" + QString::fromStdString(name);
    }
    void SetFlag(const std::string& name, bool on) {
        if (on)
            WriteFile(Flag(name), "1");
        else
            QFile::remove(Flag(name));
    }
    static void WriteFile(const QString& path, const std::string& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.data(), qint64(text.size()));
    }
    static std::string ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    void Write(const QString& name, const QString& body) {
        const QString path = m_Bin + "/" + name;
        WriteFile(path, ("#!/bin/sh\n" + body).toStdString());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                        QFileDevice::ExeOther | QFileDevice::ReadOther);
    }
    void Write(const QString& name, const std::string& body) {
        Write(name, QString::fromStdString(body));
    }

    QTemporaryDir m_Dir;
    QString m_Bin;
    QByteArray m_OldPath;
};
