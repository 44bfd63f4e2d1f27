// The desktop keyring itself: a gnome-keyring-daemon on a private session
// bus, started by the test, unlocked and locked.
#include "PasswordVault.h"
#include "SecretServiceDaemon.h"

#ifdef TESSALY_HAVE_KEYCHAIN
#include "KeychainVault.h"
#endif

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

#ifdef TESSALY_HAVE_KEYCHAIN

class KeyringDaemonVault : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        m_Daemon = SecretServiceDaemon::Shared(why);
        if (!m_Daemon)
            GTEST_SKIP() << "No Secret Service for this test: " << why;
        if (DefaultCollectionLock() == CollectionLock::Locked) {
            std::string again = m_Daemon->Unlock();
            ASSERT_EQ(again, "");
        }
    }
    SecretServiceDaemon* m_Daemon = nullptr;
};

TEST_F(KeyringDaemonVault, FoundOnTheSessionBusAndKeepsWhatIsWritten) {
    ASSERT_TRUE(SecretServiceRunning());
    VaultPtr vault = DesktopVault();
    ASSERT_NE(vault, nullptr);
    const std::string key = "site:round trip";
    EXPECT_EQ(vault->Read(key).Status, VaultStatus::NotFound);
    ASSERT_EQ(vault->Write(key, "first").Status, VaultStatus::Ok);
    ASSERT_EQ(vault->Write(key, "pässwört \"2\" \\ ").Status, VaultStatus::Ok);
    VaultReply read = vault->Read(key);
    EXPECT_EQ(read.Status, VaultStatus::Ok) << read.Error;
    EXPECT_EQ(read.Text, "pässwört \"2\" \\ ");
    // Another service's entry of the same key is another entry.
    TKeychainOptions other;
    other.Service = "Tessaly other";
    EXPECT_EQ(TKeychainVault(other).Read(key).Status, VaultStatus::NotFound);

    EXPECT_EQ(vault->Remove(key).Status, VaultStatus::Ok);
    EXPECT_EQ(vault->Read(key).Status, VaultStatus::NotFound);
    EXPECT_EQ(vault->Remove(key).Status, VaultStatus::Ok);
}

TEST_F(KeyringDaemonVault, ALockedKeyringIsReportedAtOnceAndKeepsItsEntries) {
    VaultPtr vault = DesktopVault();
    ASSERT_NE(vault, nullptr);
    ASSERT_EQ(vault->Write("site:locked", "kept").Status, VaultStatus::Ok);
    ASSERT_TRUE(m_Daemon->Lock());
    ASSERT_EQ(DefaultCollectionLock(), CollectionLock::Locked);

    // Nobody can answer a prompt here (offscreen): no job that could ask.
    QElapsedTimer clock;
    clock.start();
    VaultPtr quiet = vault->Unattended();
    for (const VaultReply& reply : {quiet->Read("site:locked"), quiet->Write("site:locked", "x"),
                                    quiet->Remove("site:locked"), vault->Read("site:locked")}) {
        EXPECT_EQ(reply.Status, VaultStatus::Locked);
        EXPECT_EQ(reply.Error, kKeyringLocked);
    }
    EXPECT_LT(clock.elapsed(), 5000);

    // A vault that may prompt asks the keyring, whose prompt cannot show
    // here: locked still, never "no such password" (a save would then
    // remove it), and within the time limit.
    TKeychainOptions asking;
    asking.TimeoutMs = 3000;
    clock.restart();
    for (const VaultReply& reply :
         {TKeychainVault(asking).Read("site:locked"), TKeychainVault(asking).Remove("site:locked")})
        EXPECT_EQ(reply.Status, VaultStatus::Locked) << reply.Error;
    EXPECT_LT(clock.elapsed(), 10000);

    ASSERT_EQ(m_Daemon->Unlock(), "");
    VaultReply read = vault->Read("site:locked");
    EXPECT_EQ(read.Status, VaultStatus::Ok) << read.Error;
    EXPECT_EQ(read.Text, "kept");
    vault->Remove("site:locked");
}

// Keys are bytes: each its own entry, whatever it holds. Passwords are
// text: one that is not UTF-8 would come back changed and is refused.
TEST_F(KeyringDaemonVault, EveryKeyIsAnEntryOfItsOwn) {
    VaultPtr vault = DesktopVault();
    ASSERT_NE(vault, nullptr);
    const std::vector<std::string> keys = {
        "site:quote \"q\" 'q'", "site:<b>&amp;", "site:100% #1",  "site:100%25 #1",
        "site:  two  blanks ",  "site:a\xff",    "site:a\xfe",    "site:a%FF",
        "site:a\xef\xbf\xbd",   "site:\xc3",     "site:\xc3\xa4", "site:tab\there"};
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(vault->Write(keys[i], "pw " + std::to_string(i)).Status, VaultStatus::Ok)
            << keys[i];
    for (size_t i = 0; i < keys.size(); ++i) {
        VaultReply read = vault->Read(keys[i]);
        EXPECT_EQ(read.Status, VaultStatus::Ok) << keys[i] << ": " << read.Error;
        EXPECT_EQ(read.Text, "pw " + std::to_string(i)) << keys[i];
    }
    for (const std::string& key : keys) {
        EXPECT_EQ(vault->Remove(key).Status, VaultStatus::Ok) << key;
        EXPECT_EQ(vault->Read(key).Status, VaultStatus::NotFound) << key;
    }

    VaultReply refused = vault->Write("site:bytes", "pw\xff");
    EXPECT_EQ(refused.Status, VaultStatus::Failed);
    EXPECT_EQ(refused.Error, "The desktop keyring keeps only passwords that are UTF-8 text.");
    EXPECT_EQ(vault->Read("site:bytes").Status, VaultStatus::NotFound);
}

// A daemon that hangs: an unattended call gives up within its limit (5 s)
// and says the keyring did not answer.
TEST_F(KeyringDaemonVault, AHungDaemonEndsAnUnattendedCallWithinItsLimit) {
    VaultPtr vault = DesktopVault();
    ASSERT_NE(vault, nullptr);
    ASSERT_EQ(vault->Write("site:hung", "kept").Status, VaultStatus::Ok);
    m_Daemon->Pause(true);
    QElapsedTimer clock;
    clock.start();
    VaultReply read = vault->Unattended()->Read("site:hung");
    const qint64 took = clock.elapsed();
    m_Daemon->Pause(false);
    EXPECT_EQ(read.Status, VaultStatus::Locked);
    EXPECT_EQ(read.Error, "The desktop keyring did not answer; it may be locked.");
    EXPECT_LT(took, 8000);
    vault->Remove("site:hung");
}

// Last: the keyring daemon ends under a vault that found it running. Every
// call says so, soon, and never takes it for a missing entry.
TEST_F(KeyringDaemonVault, ADaemonThatEndsIsSaidNotTakenForAMissingEntry) {
    VaultPtr vault = DesktopVault();
    ASSERT_NE(vault, nullptr);
    ASSERT_EQ(vault->Write("site:stays", "kept").Status, VaultStatus::Ok);
    m_Daemon->StopKeyring();
    ASSERT_FALSE(SecretServiceRunning());

    QElapsedTimer clock;
    clock.start();
    for (const VaultPtr& v : {vault, vault->Unattended()})
        for (const VaultReply& reply :
             {v->Read("site:stays"), v->Write("site:stays", "x"), v->Remove("site:stays")}) {
            EXPECT_EQ(reply.Status, VaultStatus::Failed);
            EXPECT_EQ(reply.Error, kKeyringGone);
        }
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(DesktopVault(), nullptr);

    ASSERT_EQ(m_Daemon->StartKeyring(), "");
    VaultReply read = vault->Read("site:stays");
    EXPECT_EQ(read.Status, VaultStatus::Ok) << read.Error;
    EXPECT_EQ(read.Text, "kept");
    vault->Remove("site:stays");
}

#else

TEST(KeyringDaemonVault, NeedsQtKeychain) {
    GTEST_SKIP() << "Built without QtKeychain (package qtkeychain-qt6-dev): no keyring to test.";
}

#endif

} // namespace
} // namespace tessaly
