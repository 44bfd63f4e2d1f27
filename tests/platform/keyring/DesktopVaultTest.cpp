// Where no Secret Service can be reached, passwords stay in the store: the
// keyring is looked for without starting a bus or waiting on one.
#include "PasswordVault.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(DesktopVault, NoneWithoutASessionBusOrWithABusThatIsNotThere) {
    // The test world has no session bus and an empty runtime folder.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_FALSE(SecretServiceRunning());
    EXPECT_EQ(DesktopVault(), nullptr);

    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/tessaly-test-bus"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(SecretServiceRunning());
    EXPECT_EQ(DesktopVault(), nullptr);
    EXPECT_LT(clock.elapsed(), 5000);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
} // namespace tessaly
