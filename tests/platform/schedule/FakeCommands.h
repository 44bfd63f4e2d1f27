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
        : oldPath_(qgetenv("PATH")) {
        bin_ = dir_.path() + "/bin";
        QDir().mkpath(bin_);
        const QString log = dir_.path() + "/calls.log";
        if (withSystemctl)
            write("systemctl",
                  R"(
echo "systemctl $*" >> ")" +
                      log + R"("
if [ "$2" = show-environment ]; then
  [ -e ")" + flag("no-systemd") +
                      R"(" ] && { echo "Failed to connect to bus: No medium found" >&2; exit 1; }
  echo HOME=/home/u; exit 0
fi
if [ -e ")" + flag("fail-") +
                      R"($2" ]; then echo "Failed to $2 unit: Access denied" >&2; exit 1; fi
exit 0
)");
        write("loginctl", R"(
echo "loginctl $*" >> ")" + log +
                              R"("
v=$(/bin/cat ")" + flag("linger") +
                              R"(" 2>/dev/null)
[ -n "$v" ] || { echo "Could not get property: No such user" >&2; exit 1; }
echo "$v"
)");
        if (withCrontab)
            write(
                "crontab",
                R"(
echo "crontab $*" >> ")" +
                    log + R"("
t=")" + QString::fromStdString(crontabFile()) +
                    R"("
if [ "$1" = -l ]; then
  [ -e ")" + flag("crontab-broken") +
                    R"(" ] && { echo "crontab: cannot open spool: Permission denied" >&2; exit 2; }
  [ -e "$t" ] || { echo "no crontab for u" >&2; exit 1; }
  exec /bin/cat "$t"
fi
if [ "$1" = - ]; then /bin/cat > "$t"; exit 0; fi
exit 2
)");
        write("tessaly-fake", "printf '%s\\n' \"$@\" > \"" + runnerLog() + ".part\"; /bin/mv \"" +
                                  runnerLog() + ".part\" \"" + runnerLog() + "\"\n");
        qputenv("PATH", (bin_ + ":" + QString::fromLocal8Bit(oldPath_)).toLocal8Bit());
    }
    ~FakeCommands() { qputenv("PATH", oldPath_); }
    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    // Leaves only the fakes on PATH (the system's own systemctl and crontab
    // are then out of reach).
    void onlyFakesOnPath() { qputenv("PATH", bin_.toLocal8Bit()); }

    void systemdRuns(bool runs) { setFlag("no-systemd", !runs); }
    void failSystemctl(const std::string& subcommand) { setFlag("fail-" + subcommand, true); }
    void failCrontabRead() { setFlag("crontab-broken", true); }
    void linger(const std::string& answer) { writeFile(flag("linger"), answer); }

    std::string crontabFile() const { return (dir_.path() + "/crontab").toStdString(); }
    void setCrontab(const std::string& text) {
        writeFile(QString::fromStdString(crontabFile()), text);
    }
    std::string crontab() const { return readFile(QString::fromStdString(crontabFile())); }

    std::string runner() const { return (bin_ + "/tessaly-fake").toStdString(); }
    std::string runnerLog() const { return (dir_.path() + "/runner.log").toStdString(); }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        const std::string all = readFile(dir_.path() + "/calls.log");
        std::size_t start = 0;
        for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(all.substr(start, nl - start));
        return out;
    }
    void clearCalls() { QFile::remove(dir_.path() + "/calls.log"); }

  private:
    QString flag(const std::string& name) const {
        return dir_.path() + "/flag-" + QString::fromStdString(name);
    }
    void setFlag(const std::string& name, bool on) {
        if (on)
            writeFile(flag(name), "1");
        else
            QFile::remove(flag(name));
    }
    static void writeFile(const QString& path, const std::string& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.data(), qint64(text.size()));
    }
    static std::string readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    void write(const QString& name, const QString& body) {
        const QString path = bin_ + "/" + name;
        writeFile(path, ("#!/bin/sh\n" + body).toStdString());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                        QFileDevice::ExeOther | QFileDevice::ReadOther);
    }
    void write(const QString& name, const std::string& body) {
        write(name, QString::fromStdString(body));
    }

    QTemporaryDir dir_;
    QString bin_;
    QByteArray oldPath_;
};
