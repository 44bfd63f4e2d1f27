#include "PasswordVault.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>

#ifdef TESSALY_HAVE_KEYCHAIN
#include "KeychainVault.h"
#endif

namespace tessaly {

namespace {

// A session bus to ask: named by the environment, or the per-user bus
// socket of a systemd session. Checked first so that asking never starts
// a bus of its own.
bool SessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

// Somebody could answer an unlock prompt.
bool PromptCanShow() {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == "offscreen")
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

bool SecretServiceRunning() {
    if (!QCoreApplication::instance() || !SessionBusKnown())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered("org.freedesktop.secrets").value();
}

VaultPtr DesktopVault() {
#ifdef TESSALY_HAVE_KEYCHAIN
    if (!SecretServiceRunning())
        return nullptr;
    TKeychainOptions options;
    options.MayPrompt = PromptCanShow();
    return std::make_shared<TKeychainVault>(options);
#else
    return nullptr;
#endif
}

} // namespace tessaly
