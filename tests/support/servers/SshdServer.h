#pragma once
// A real OpenSSH sshd started by a test on 127.0.0.1 and a free port, with
// its configuration, host key, authorized_keys and log in a temporary folder;
// SFTP sessions start in that folder's "files" folder. Stopped when the
// object goes.
//
// Run as root (as CI does), it runs in a private mount and process namespace
// (unshare): there /run holds its privilege separation folder, and a copy of
// /etc/shadow with a test password for root is mounted over the real one, so
// password logins can be tested without touching the system's files; killing
// the namespace ends every session with it. Without unshare only key logins
// work (PasswordLogins() says so).
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <string>

class SshdServer {
  public:
    SshdServer() = default;
    ~SshdServer();

    // The password root gets inside the server's namespace.
    static constexpr const char* kPassword = "Tessaly test 1";
    // The passphrase of the passphrase-protected user key.
    static constexpr const char* kPassphrase = "open sesame";

    // Whether sshd is installed; the tests skip without it.
    static bool Installed();

    // Starts sshd; empty text when it runs and answers, else why not.
    // extraConfig is appended to sshd_config.
    std::string Start(const std::string& extraConfig = {});

    quint16 Port() const { return m_Port; }
    // The user the keys are authorized for (root when the test runs as root).
    std::string User() const { return m_User; }
    // Password logins are possible (see above).
    bool PasswordLogins() const { return m_PasswordLogins; }
    // Private keys in OpenSSH format authorized for User(): without and with
    // the passphrase kPassphrase; and one that is not authorized.
    QString PlainKey() const { return m_Dir.path() + "/user_plain"; }
    QString ProtectedKey() const { return m_Dir.path() + "/user_protected"; }
    QString StrangerKey() const { return m_Dir.path() + "/user_stranger"; }
    // The folder SFTP sessions start in, and a path below it.
    QString Files(const QString& name = {}) const;
    // The server's host key as ssh-keygen -l prints its fingerprint
    // ("SHA256:..."), and as a known_hosts line for [127.0.0.1]:port.
    std::string HostKeyFingerprint() const;
    std::string KnownHostsLine() const;
    // A known_hosts line for this server with another key of the same type,
    // and one with a key of another type (ecdsa).
    std::string ForeignKnownHostsLine(bool otherType) const;
    // What sshd logged so far.
    std::string Log() const;

    // Stops every sshd process (the listener and each session) at once, as
    // a frozen machine would: connections stay open, nothing answers.
    void Freeze();
    // Kills the server and every session at once.
    void Kill();

  private:
    std::string MakeKeys();
    // One start on m_Port; addressInUse tells that the port was taken.
    std::string Launch(const QString& program, const QStringList& args,
                       const std::string& extraConfig, bool& addressInUse);
    std::vector<qint64> Processes() const;

    QTemporaryDir m_Dir;
    QProcess m_Process;
    quint16 m_Port = 0;
    std::string m_User;
    bool m_PasswordLogins = false;
    bool m_Namespaced = false;
};
