/*
 * Runs a real sshd for tests from a temporary folder. Start checks the tools and makes keys. As
 * root with a working unshare, it builds a private namespace whose shadow file gives root a test
 * password. It then retries Launch on fresh ports; Launch writes sshd_config and waits for the log
 * to report listening. Processes walks /proc from the started process down through its
 * descendants, so Freeze and Kill reach the listener and every session together.
 */
#include "SshdServer.h"

#include "LoopbackPort.h"
#include "ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

// Runs a program to its end (within 20 s); its output, or empty when it
// failed.
bool RunTool(const QString& program, const QStringList& args, QByteArray* output = nullptr,
             const QByteArray& input = {}) {
    QProcess p;
    // Separate channels keep tool errors out of output, which then holds only standard output.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    // Input is written before the write channel closes, so the tool sees the end of its input;
    // openssl passwd -stdin reads the password this way.
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    // A tool still running after 20 s is killed and counts as failed.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    // output is filled whenever the tool finished, but success also needs a normal exit with code
    // 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, which Log returns as no text yet.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Fails when fewer bytes than the whole array were written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

bool SshdServer::Installed() {
    // Both are needed: Start makes its keys with ssh-keygen before launching sshd.
    return QFileInfo(kSshd).isExecutable() && QFileInfo("/usr/bin/ssh-keygen").isExecutable();
}

// Kill runs in the body, before the members are destroyed, so sshd has ended before the
// QTemporaryDir removes its folder.
SshdServer::~SshdServer() {
    Kill();
}

std::string SshdServer::MakeKeys() {
    const QString root = m_Dir.path();
    // Six keys: the server's host key, two foreign host keys for the known_hosts lines, and three
    // user keys; only user_protected gets a passphrase through -N.
    struct Key {
        const char* File;
        const char* Type;
        const char* Passphrase;
    } keys[] = {{"host_ed25519", "ed25519", ""},
                {"other_host_ed25519", "ed25519", ""},
                {"other_host_ecdsa", "ecdsa", ""},
                {"user_plain", "ed25519", ""},
                {"user_protected", "ed25519", kPassphrase},
                {"user_stranger", "ed25519", ""}};
    // -q keeps ssh-keygen quiet, and -f names the private key, beside which it writes File.pub;
    // the first failure stops the loop.
    for (const Key& k : keys) {
        if (!RunTool("/usr/bin/ssh-keygen", {"-q", "-t", k.Type, "-N", k.Passphrase, "-C",
                                             "tessaly-test", "-f", root + "/" + k.File}))
            return std::string("ssh-keygen could not make the key ") + k.File;
    }
    // Only the plain and protected public keys are authorized, so StrangerKey is refused.
    const QByteArray authorized =
        ReadFile(root + "/user_plain.pub") + ReadFile(root + "/user_protected.pub");
    if (!WriteFile(root + "/authorized_keys", authorized))
        return "cannot write authorized_keys";
    return {};
}

std::string SshdServer::Start(const std::string& extraConfig) {
    if (!Installed())
        return "sshd is not installed (Debian package openssh-server)";
    if (!m_Dir.isValid())
        return "no temporary folder";
    const QString root = m_Dir.path();
    QDir(root).mkpath("files");
    if (std::string why = MakeKeys(); !why.empty())
        return why;
    // The effective user's name, or root when the password database has no entry for the uid.
    const passwd* pw = ::getpwuid(::geteuid());
    m_User = pw ? pw->pw_name : "root";

    // As root: a namespace of its own, with a shadow file giving root the
    // test password, and /run holding the privilege separation folder.
    m_Namespaced = false;
    m_PasswordLogins = false;
    // -D keeps sshd in the foreground as QProcess's child, and -E sends its log to sshd.log, which
    // the readiness check reads.
    QStringList command = {kSshd, "-D", "-E", root + "/sshd.log", "-f", root + "/sshd_config"};
    // The namespace path needs root and an unshare that works; the trial run of /bin/true checks
    // that a private mount namespace can be made here.
    if (::geteuid() == 0 && QFileInfo("/usr/bin/unshare").isExecutable() &&
        RunTool("/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/true"})) {
        QByteArray hash;
        // openssl passwd -6 turns kPassword, read from stdin, into a SHA-512 crypt hash for root's
        // shadow entry.
        if (!RunTool("/usr/bin/openssl", {"passwd", "-6", "-stdin"}, &hash, kPassword) ||
            hash.trimmed().isEmpty())
            return "openssl could not hash the test password";
        QByteArray shadow;
        bool rootFound = false;
        // Copies /etc/shadow, replacing only the second field of root's line and dropping empty
        // lines; a root line is appended when none was found.
        for (QByteArray line : ReadFile("/etc/shadow").split('\n')) {
            if (line.startsWith("root:")) {
                QList<QByteArray> fields = line.split(':');
                fields[1] = hash.trimmed();
                line = fields.join(':');
                rootFound = true;
            }
            if (!line.isEmpty())
                shadow += line + "\n";
        }
        if (!rootFound)
            shadow += "root:" + hash.trimmed() + ":19000:0:99999:7:::\n";
        if (!WriteFile(root + "/shadow", shadow))
            return "cannot write the test shadow file";
        // Owner-only read and write, as the real shadow file has.
        QFile::setPermissions(root + "/shadow", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Inside the namespace the shell mounts a fresh /run, makes /run/sshd, binds the test
        // shadow over /etc/shadow for this namespace only, then execs sshd in its own place.
        const QString script =
            QString("mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && "
                    "mount --bind '%1/shadow' /etc/shadow && exec %2 -D -E '%1/sshd.log' -f "
                    "'%1/sshd_config'")
                .arg(root, kSshd);
        // --pid --fork runs the shell, and so sshd and its sessions, in a new process namespace,
        // and --kill-child ends that child when unshare goes.
        command = {"/usr/bin/unshare", "--mount",      "--propagation", "private", "--pid",
                   "--fork",           "--kill-child", "/bin/sh",       "-c",      script};
        m_Namespaced = true;
        m_PasswordLogins = true;
    } else if (::geteuid() == 0 && !QFileInfo::exists("/run/sshd")) {
        // sshd refuses to start without its privilege separation folder;
        // Debian's service makes the same one.
        QDir().mkpath("/run/sshd");
    }
    // sshd cannot listen on a port the system picks and say which: it gets a
    // port that was free a moment ago, and another when something took that
    // one in between.
    const QString program = command.takeFirst();
    // StartOnFreePort sets m_Port before each call, and Launch writes that port into the
    // configuration.
    return StartOnFreePort(m_Port, [&](bool& addressInUse) {
        return Launch(program, command, extraConfig, addressInUse);
    });
}

std::string SshdServer::Launch(const QString& program, const QStringList& args,
                               const std::string& extraConfig, bool& addressInUse) {
    const QString root = m_Dir.path();
    // %2 is the port StartOnFreePort just picked, and %3 appends extraConfig after these settings.
    // PidFile none and StrictModes no let sshd run from the temporary folder without a pid file or
    // ownership checks.
    const QString config = QString(R"(ListenAddress 127.0.0.1
Port %2
HostKey %1/host_ed25519
PidFile none
AuthorizedKeysFile %1/authorized_keys
PermitRootLogin yes
UsePAM no
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
PermitEmptyPasswords no
MaxAuthTries 6
LoginGraceTime 60
UseDNS no
LogLevel DEBUG1
Subsystem sftp internal-sftp -d %1/files
%3
)")
                               .arg(root)
                               .arg(m_Port)
                               .arg(QString::fromStdString(extraConfig));
    if (!WriteFile(root + "/sshd_config", config.toUtf8()))
        return "cannot write sshd_config";
    // The old log is removed so that the readiness check and SaysAddressInUse see only this
    // launch's lines.
    QFile::remove(root + "/sshd.log");
    bool up = false;
    // Ready once the log says Server listening on; up stays false after 10 s, or at once when sshd
    // exits.
    const std::string why = StartServerProcess(
        m_Process, program, args, 10000,
        [this] { return Log().find("Server listening on") != std::string::npos; }, up);
    if (!why.empty())
        return "sshd did not start: " + why;
    if (!up) {
        // A short wait lets an exiting sshd finish before its log and output are read.
        m_Process.waitForFinished(100);
        const std::string log = Log();
        // StartOnFreePort tries another port only when this flag is set from the log.
        addressInUse = SaysAddressInUse(log);
        // Whatever still runs of this failed launch is ended before the next try or the error
        // return.
        Kill();
        return "sshd is not answering: " + m_Process.readAll().toStdString() + log;
    }
    return {};
}

QString SshdServer::Files(const QString& name) const {
    // An empty name gives the folder itself.
    return name.isEmpty() ? m_Dir.path() + "/files" : m_Dir.path() + "/files/" + name;
}

std::string SshdServer::HostKeyFingerprint() const {
    QByteArray out;
    if (!RunTool("/usr/bin/ssh-keygen",
                 {"-l", "-E", "sha256", "-f", m_Dir.path() + "/host_ed25519.pub"}, &out))
        return {};
    // ssh-keygen -l prints the bit count, fingerprint, comment and type separated by spaces; field
    // 1 is the fingerprint, and the result is empty when the tool fails.
    return out.split(' ').value(1).toStdString();
}

static std::string KnownLine(quint16 port, const QByteArray& publicKey) {
    const QList<QByteArray> parts = publicKey.trimmed().split(' ');
    return "[127.0.0.1]:" + std::to_string(port) + " " + parts.value(0).toStdString() + " " +
           parts.value(1).toStdString();
}

std::string SshdServer::KnownHostsLine() const {
    return KnownLine(m_Port, ReadFile(m_Dir.path() + "/host_ed25519.pub"));
}

std::string SshdServer::ForeignKnownHostsLine(bool otherType) const {
    return KnownLine(m_Port, ReadFile(m_Dir.path() + (otherType ? "/other_host_ecdsa.pub"
                                                                : "/other_host_ed25519.pub")));
}

std::string SshdServer::Log() const {
    return ReadFile(m_Dir.path() + "/sshd.log").toStdString();
}

// The processes started for the server: the one QProcess started and all
// below it, found through the parent of every process.
std::vector<qint64> SshdServer::Processes() const {
    std::vector<qint64> found;
    // Nothing is found once the started process has ended.
    if (m_Process.state() != QProcess::Running)
        return found;
    found.push_back(m_Process.processId());
    std::vector<std::pair<qint64, qint64>> parents; // pid, parent
    // Each numeric /proc entry is a process, recorded as a pid and parent pair.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = ReadFile("/proc/" + entry + "/stat");
        // "pid (name) state ppid ...": the name may hold spaces, the last ')'
        // ends it.
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // For "12 (my name) S 7 ...", close + 2 starts at S, so field 1 is the parent 7 even
        // though the name holds a space.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        parents.emplace_back(pid, fields.value(1).toLongLong());
    }
    // found grows while it is walked, so each child appended here is searched for its own children
    // later; an index loop keeps working across push_back.
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i])
                found.push_back(pid);
    return found;
}

void SshdServer::Freeze() {
    // SIGSTOP cannot be caught, so every process halts where it is, with its sockets left open.
    for (qint64 pid : Processes())
        ::kill(pid_t(pid), SIGSTOP);
}

void SshdServer::Kill() {
    const std::vector<qint64> all = Processes();
    // Children first would let the listener notice; all get SIGKILL, which
    // works on stopped processes too.
    for (qint64 pid : all)
        ::kill(pid_t(pid), SIGKILL);
    // Waits for QProcess to see its process end, so state() reads NotRunning afterwards.
    if (m_Process.state() != QProcess::NotRunning)
        m_Process.waitForFinished(5000);
}
