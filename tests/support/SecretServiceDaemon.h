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
        if (keyring_.state() == QProcess::NotRunning)
            return;
        keyring_.terminate();
        if (!keyring_.waitForFinished(5000)) {
            keyring_.kill();
            keyring_.waitForFinished(5000);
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
        if (keyring_.state() == QProcess::Running)
            ::kill(pid_t(keyring_.processId()), paused ? SIGSTOP : SIGCONT);
    }

    // Starts the daemon again on the same keyring files, unlocked; empty
    // when it runs, else the reason.
    std::string StartKeyring() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_DATA_HOME", dir_.path() + "/data");
        keyring_.setProcessEnvironment(env);
        keyring_.setProgram("gnome-keyring-daemon");
        keyring_.setArguments({"--foreground", "--unlock", "--components=secrets"});
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring_.start();
        if (!keyring_.waitForStarted(10000))
            return "gnome-keyring-daemon did not start: " + keyring_.errorString().toStdString();
        // The password on standard input, then its end.
        keyring_.write(kPassword);
        keyring_.waitForBytesWritten(5000);
        keyring_.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        auto* names = QDBusConnection::sessionBus().interface();
        while (clock.elapsed() < 15000) {
            if (keyring_.state() == QProcess::NotRunning)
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
        for (QProcess* p : {&bus_, &keyring_})
            p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }

    class Ending : public ::testing::Environment {
      public:
        explicit Ending(std::unique_ptr<SecretServiceDaemon>& daemon) : daemon_(daemon) {}
        void TearDown() override { daemon_.reset(); }

      private:
        std::unique_ptr<SecretServiceDaemon>& daemon_;
    };

    std::string Start() {
        const struct {
            const char* program;
            const char* package;
        } needed[] = {{"dbus-daemon", "dbus-daemon"}, {"gnome-keyring-daemon", "gnome-keyring"}};
        for (const auto& n : needed)
            if (QStandardPaths::findExecutable(n.program).isEmpty())
                return std::string(n.program) + " is not installed (package " + n.package + ")";
        if (!dir_.isValid())
            return "no temporary folder for the keyring";
        QDir().mkpath(dir_.path() + "/data");
        // A session bus that starts no services of its own: a keyring that
        // ended stays ended, and nothing installed on the machine joins in.
        const QString config = dir_.path() + "/bus.conf";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=" +
                       dir_.path().toUtf8() +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n") < 0)
            return "the bus configuration could not be written";
        file.close();
        bus_.setProgram("dbus-daemon");
        bus_.setArguments({"--config-file=" + config, "--nofork", "--print-address=1"});
        bus_.start();
        if (!bus_.waitForStarted(10000))
            return "dbus-daemon did not start: " + bus_.errorString().toStdString();
        QElapsedTimer clock;
        clock.start();
        QByteArray address;
        while (!address.contains('\n') && clock.elapsed() < 10000 && bus_.waitForReadyRead(500))
            address += bus_.readAllStandardOutput();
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
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            if (!bus_.waitForFinished(5000))
                bus_.kill();
            bus_.waitForFinished(5000);
        }
    }

    QTemporaryDir dir_;
    QProcess bus_;
    QProcess keyring_;
};
