#pragma once
// A desktop keyring for tests: a private session bus (dbus-daemon) with
// gnome-keyring-daemon serving the Secret Service on it, its login keyring
// made in a folder of the test's own. This process's DBUS_SESSION_BUS_ADDRESS
// points at the bus, so the program under test finds the keyring as it
// would on a desktop.
//
// Qt and GLib each connect to the session bus once per process, so there is
// one bus per process: Shared() starts it at the first call and it lasts
// until the tests end. Lock() locks the login keyring; Unlock() unlocks it
// with its password through the daemon's own call for that (the Secret
// Service's Unlock needs a prompt, which nobody could answer here).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/prctl.h>

#include <csignal>

class SecretServiceDaemon {
  public:
    static constexpr const char* kPassword = "keyring-test-password";
    static constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

    // The running keyring, started on first use; nullptr with the reason in
    // why when it cannot be started (the programs are missing, the bus does
    // not come up): the caller skips its test with that reason.
    static SecretServiceDaemon* Shared(std::string& why) {
        static std::unique_ptr<SecretServiceDaemon> daemon;
        static std::string failure;
        if (!daemon && failure.empty()) {
            auto started = std::unique_ptr<SecretServiceDaemon>(new SecretServiceDaemon);
            failure = started->Start();
            if (failure.empty()) {
                daemon = std::move(started);
                // Ended when the tests are over, while the application
                // object is still there.
                ::testing::AddGlobalTestEnvironment(new Ending(daemon));
            }
        }
        why = failure;
        return daemon.get();
    }

    ~SecretServiceDaemon() { Stop(); }

    bool Lock() {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                           "org.freedesktop.Secret.Service", "Lock");
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLogin)});
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() ==
               QDBusMessage::ReplyMessage;
    }
    // Empty when the login keyring is unlocked, else the reason.
    std::string Unlock() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage open =
            QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                           "org.freedesktop.Secret.Service", "OpenSession");
        open << QString("plain") << QVariant::fromValue(QDBusVariant(QString()));
        QDBusMessage opened = bus.call(open, QDBus::Block, 5000);
        if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
            return "no session with the keyring: " + opened.errorMessage().toStdString();
        const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
        QDBusArgument secret;
        secret.beginStructure();
        secret << session << QByteArray() << QByteArray(kPassword) << QString("text/plain");
        secret.endStructure();
        QDBusMessage unlock = QDBusMessage::createMethodCall(
            "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
            "UnlockWithMasterPassword");
        unlock << QVariant::fromValue(QDBusObjectPath(kLogin)) << QVariant::fromValue(secret);
        QDBusMessage done = bus.call(unlock, QDBus::Block, 5000);
        if (done.type() != QDBusMessage::ReplyMessage)
            return "the keyring was not unlocked: " + done.errorMessage().toStdString();
        return {};
    }

    // Ends the keyring daemon (the bus stays), as a keyring that dies does.
    void StopKeyring() {
        if (m_Keyring.state() == QProcess::NotRunning)
            return;
        m_Keyring.terminate();
        if (!m_Keyring.waitForFinished(5000)) {
            m_Keyring.kill();
            m_Keyring.waitForFinished(5000);
        }
        // The name is free again before a new daemon claims it.
        QElapsedTimer clock;
        clock.start();
        auto* names = QDBusConnection::sessionBus().interface();
        while (clock.elapsed() < 5000 &&
               names->isServiceRegistered("org.freedesktop.secrets").value())
            QThread::msleep(50);
    }

    // Stops the daemon where it is (it keeps its name and answers nothing)
    // or lets it go on, as a daemon that hangs does.
    void Pause(bool paused) {
        if (m_Keyring.state() == QProcess::Running)
            ::kill(pid_t(m_Keyring.processId()), paused ? SIGSTOP : SIGCONT);
    }

    // Starts the daemon again on the same keyring files, unlocked; empty
    // when it runs, else the reason.
    std::string StartKeyring() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_Dir.path());
        env.insert("XDG_DATA_HOME", m_Dir.path() + "/data");
        m_Keyring.setProcessEnvironment(env);
        m_Keyring.setProgram("gnome-keyring-daemon");
        m_Keyring.setArguments({"--foreground", "--unlock", "--components=secrets"});
        m_Keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Keyring.start();
        if (!m_Keyring.waitForStarted(10000))
            return "gnome-keyring-daemon did not start: " + m_Keyring.errorString().toStdString();
        // The password on standard input, then its end.
        m_Keyring.write(kPassword);
        m_Keyring.waitForBytesWritten(5000);
        m_Keyring.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        auto* names = QDBusConnection::sessionBus().interface();
        while (clock.elapsed() < 15000) {
            if (m_Keyring.state() == QProcess::NotRunning)
                return "gnome-keyring-daemon ended at once";
            if (names->isServiceRegistered("org.freedesktop.secrets").value())
                return {};
            QThread::msleep(50);
        }
        return "gnome-keyring-daemon did not take the Secret Service name";
    }

  private:
    SecretServiceDaemon() {
        // Both end with the test process, also when it is killed.
        for (QProcess* p : {&m_Bus, &m_Keyring})
            p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    class Ending : public ::testing::Environment {
      public:
        explicit Ending(std::unique_ptr<SecretServiceDaemon>& daemon) : m_Daemon(daemon) {}
        void TearDown() override { m_Daemon.reset(); }

      private:
        std::unique_ptr<SecretServiceDaemon>& m_Daemon;
    };

    std::string Start() {
        const struct {
            const char* Program;
            const char* Package;
        } needed[] = {{"dbus-daemon", "dbus-daemon"}, {"gnome-keyring-daemon", "gnome-keyring"}};
        for (const auto& n : needed)
            if (QStandardPaths::findExecutable(n.Program).isEmpty())
                return std::string(n.Program) + " is not installed (package " + n.Package + ")";
        if (!m_Dir.isValid())
            return "no temporary folder for the keyring";
        QDir().mkpath(m_Dir.path() + "/data");
        // A session bus that starts no services of its own: a keyring that
        // ended stays ended, and nothing installed on the machine joins in.
        const QString config = m_Dir.path() + "/bus.conf";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=" +
                       m_Dir.path().toUtf8() +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n") < 0)
            return "the bus configuration could not be written";
        file.close();
        m_Bus.setProgram("dbus-daemon");
        m_Bus.setArguments({"--config-file=" + config, "--nofork", "--print-address=1"});
        m_Bus.start();
        if (!m_Bus.waitForStarted(10000))
            return "dbus-daemon did not start: " + m_Bus.errorString().toStdString();
        QElapsedTimer clock;
        clock.start();
        QByteArray address;
        while (!address.contains('\n') && clock.elapsed() < 10000 && m_Bus.waitForReadyRead(500))
            address += m_Bus.readAllStandardOutput();
        address = address.trimmed();
        if (address.isEmpty())
            return "dbus-daemon gave no bus address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        if (!QDBusConnection::sessionBus().isConnected())
            return "the test's session bus does not answer";
        return StartKeyring();
    }

    void Stop() {
        StopKeyring();
        if (m_Bus.state() != QProcess::NotRunning) {
            m_Bus.terminate();
            if (!m_Bus.waitForFinished(5000))
                m_Bus.kill();
            m_Bus.waitForFinished(5000);
        }
    }

    QTemporaryDir m_Dir;
    QProcess m_Bus;
    QProcess m_Keyring;
};
