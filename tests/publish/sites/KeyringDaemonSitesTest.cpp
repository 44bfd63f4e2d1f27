// Site and proxy passwords in a real desktop keyring: a gnome-keyring-daemon
// on a private session bus, found as the program finds one on a desktop.
#include "ProxySettings.h"
#include "RunTessaly.h"
#include "SecretServiceDaemon.h"
#include "ServerStore.h"
#include "SiteList.h"
#include "UnattendedUpload.h"

#ifdef TESSALY_HAVE_KEYCHAIN
#include "KeychainVault.h"
#endif

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

#ifdef TESSALY_HAVE_KEYCHAIN

// Fixture for tests that share one running keyring. Each test gets a fresh temporary home for its
// store file, but the keyring entries outlive the test. That is why TearDown removes the four keys
// the tests use.
class KeyringDaemonSites : public ::testing::Test {
  protected:
    // Any skip or failed assertion here ends SetUp, and the test body does not run.
    void SetUp() override {
        std::string why;
        // A null result skips the test, with the reason that Shared wrote into why.
        m_Daemon = SecretServiceDaemon::Shared(why);
        if (!m_Daemon)
            GTEST_SKIP() << "No Secret Service for this test: " << why;
        // A locked default collection would make every read and write below fail, so it is
        // unlocked first. The assertion expects an empty string from Unlock on success.
        if (DefaultCollectionLock() == CollectionLock::Locked) {
            ASSERT_EQ(m_Daemon->Unlock(), "");
        }
        // m_Vault is the test's own handle on the keyring. It is used only to inspect and clean
        // entries, apart from the vault that each store finds for itself.
        m_Vault = DesktopVault();
        ASSERT_NE(m_Vault, nullptr) << "the running keyring is not found";
    }
    // TearDown runs even after a failed assertion, so the keys are removed whatever happened in
    // the test.
    void TearDown() override {
        // The locked-keyring test leaves the collection locked. Unlocking comes before the
        // removals so they can reach the entries.
        if (m_Daemon && DefaultCollectionLock() == CollectionLock::Locked)
            m_Daemon->Unlock();
        // Entries of one test are not another's.
        if (m_Vault)
            for (const char* key : {"site:home", "site:cottage", "site:work", "proxy"})
                m_Vault->Remove(key);
    }

    // SavePassword is true, so each save sends the password to the keyring rather than leaving it
    // in the record. The short Timeout keeps any connection attempt brief.
    static TServerData Site(const std::string& name, const std::string& password) {
        TServerData s;
        s.ItemName = name;
        s.HostName = "127.0.0.1";
        s.Username = "anna";
        s.Password = password;
        s.SavePassword = true;
        s.Port = 21;
        s.Timeout = 10;
        return s;
    }
    // Every store in these tests is built on this one file, so a store made later reads what an
    // earlier one wrote.
    std::string StoreFile() const {
        return m_Home.path().toStdString() + "/config/Quorvane Software/Tessaly/user-store.reg";
    }
    // "(none)" marks an absent value, so it can be told apart from the empty Password that a
    // keyring-backed save leaves. A store that cannot be read records a failure and still returns.
    std::string InRecord(const std::string& name) const {
        StoreData d;
        EXPECT_TRUE(TUserStore(StoreFile()).Read(d));
        return d.Value(std::string(kProfilesKey) + "\\" + name, "Password").value_or("(none)");
    }
    // Every status other than Ok, such as a missing entry or a locked keyring, reads as "(none)"
    // through this helper.
    std::string InKeyring(const std::string& key) const {
        VaultReply reply = m_Vault->Read(key);
        return reply.Status == VaultStatus::Ok ? reply.Text : "(none)";
    }

    SecretServiceDaemon* m_Daemon = nullptr;
    VaultPtr m_Vault;
    // Removed when the fixture is destroyed, so each test starts with no store file.
    QTemporaryDir m_Home;
};

TEST_F(KeyringDaemonSites, SavedLoadedRenamedAndDeletedWithTheirKeyringEntries) {
    // No vault is passed, so the store must find the running keyring itself; the assertion checks
    // that it did.
    TServerStore sites{TUserStore(StoreFile())};
    ASSERT_NE(sites.Vault(), nullptr);
    TSiteList list{sites};
    list.Items() = {Site("Home", "home-pw"), Site("Work", "work-pw")};
    std::string message;
    ASSERT_TRUE(list.Save(message)) << message;
    EXPECT_EQ(InRecord("Home"), "");
    EXPECT_EQ(InKeyring("site:home"), "home-pw");

    // A second store on the same file: the passwords now come from the keyring, not from the first
    // list in memory.
    TSiteList again{TServerStore(TUserStore(StoreFile()))};
    ASSERT_TRUE(again.Load(&message)) << message;
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.Items()[0].Password, "home-pw");
    EXPECT_EQ(again.Items()[1].Password, "work-pw");

    // The entry moves from the old key to the new one with the same password. The first store,
    // `sites`, reads it too.
    ASSERT_TRUE(again.Rename(0, "Cottage", message)) << message;
    EXPECT_EQ(InKeyring("site:home"), "(none)");
    EXPECT_EQ(InKeyring("site:cottage"), "home-pw");
    EXPECT_EQ(sites.LoadServerData("Cottage").Password, "home-pw");

    // The rename may change the order, so Work is found by its name.
    size_t work = again.Items()[0].ItemName == "Work" ? 0 : 1;
    ASSERT_TRUE(again.Delete(work, message)) << message;
    EXPECT_EQ(InKeyring("site:work"), "(none)");
    EXPECT_EQ(InKeyring("site:cottage"), "home-pw");
}

// A password written while no keyring was used sits enciphered in the record. A store that has the
// keyring reads it from there and moves it on its next save.
TEST_F(KeyringDaemonSites, PasswordsOfTheStoreMoveToTheKeyringOnTheNextSave) {
    std::vector<TServerData> list = {Site("Home", "from-the-store")};
    std::string error;
    // The explicit nullptr vault makes this save write the password into the record, as happens
    // without a keyring.
    ASSERT_TRUE(TServerStore(TUserStore(StoreFile()), nullptr).SaveProfiles(list, error)) << error;
    TProxySettings proxy{"proxy.example.com", "bob", "proxy-pw", "8080", "Socks5"};
    ASSERT_TRUE(SaveProxySettings(proxy, TUserStore(StoreFile()), &error, nullptr)) << error;
    ASSERT_NE(InRecord("Home"), "");

    // Load takes the password from the record, because the keyring has no entry for Home yet.
    TSiteList sites{TServerStore(TUserStore(StoreFile()))};
    ASSERT_TRUE(sites.Load(&error)) << error;
    ASSERT_EQ(sites.Items()[0].Password, "from-the-store");
    // This save, through the keyring, empties the record's Password and writes the keyring entry.
    ASSERT_TRUE(sites.Save(error)) << error;
    EXPECT_EQ(InRecord("Home"), "");
    EXPECT_EQ(InKeyring("site:home"), "from-the-store");

    TProxySettings read;
    // These proxy calls pass no vault, yet the "proxy" entry below shows that the save reached the
    // desktop keyring.
    ASSERT_TRUE(LoadProxySettings(read, TUserStore(StoreFile()), &error)) << error;
    EXPECT_EQ(read.ProxyPassword, "proxy-pw");
    ASSERT_TRUE(SaveProxySettings(read, TUserStore(StoreFile()), &error)) << error;
    EXPECT_EQ(InKeyring("proxy"), "proxy-pw");
    StoreData d;
    ASSERT_TRUE(TUserStore(StoreFile()).Read(d));
    // After the move the record keeps the proxypassword value, but empty.
    EXPECT_EQ(d.Value(kProxyKey, "proxypassword"), "");
    ASSERT_TRUE(LoadProxySettings(read, TUserStore(StoreFile()), &error)) << error;
    EXPECT_EQ(read.ProxyPassword, "proxy-pw");
}

// An unattended run reads the keyring only when it is unlocked: a locked one
// ends the run at once, with a failure that says so.
TEST_F(KeyringDaemonSites, AnUnattendedRunWithTheKeyringLockedFailsAtOnceAndSaysWhy) {
    std::vector<TServerData> list = {Site("Home", "home-pw")};
    std::string error;
    ASSERT_TRUE(TServerStore(TUserStore(StoreFile())).SaveProfiles(list, error)) << error;
    // The password is in the keyring now, but it cannot be read until the collection is unlocked.
    ASSERT_TRUE(m_Daemon->Lock());
    const std::string locked = "The desktop keyring is locked.";

    // The timer bounds the run, so that waiting for an unlock prompt would show up as a failure.
    QElapsedTimer clock;
    clock.start();
    TUnattendedUpload upload{TServerStore(TUserStore(StoreFile()))};
    std::vector<std::string> said;
    // Every line the upload reports is collected; exactly one, naming the lock, is expected.
    upload.SetSay([&](const std::string& line) { said.push_back(line); });
    // The sitemap path does not exist, yet the error expected is the keyring one, so the password
    // is read before the file.
    TUploadOutcome outcome = upload.Upload("Home", {"/nonexistent/sitemap.xml"}, "");
    EXPECT_FALSE(outcome.Success);
    EXPECT_NE(outcome.Error.find(locked), std::string::npos) << outcome.Error;
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(locked), std::string::npos) << said[0];
    EXPECT_LT(clock.elapsed(), 10000);

    // The program as a script runs it, with nobody to answer a prompt.
    namespace fs = std::filesystem;
    const std::string root = m_Home.path().toStdString();
    // TESSALY_TEST_DATA is a string literal, joined at compile time with "/localsite" into one
    // source path.
    fs::copy(TESSALY_TEST_DATA "/localsite", root + "/site", fs::copy_options::recursive);
    fs::create_directories(root + "/out");
    clock.restart();
    // The child program gets 30000 ms. Ended is false if it was still running when that limit ran
    // out.
    RunResult run =
        RunTessaly({"map", m_Home.path() + "/site", "--website", "http://www.example.com/", "--xml",
                    m_Home.path() + "/out/sitemap.xml", "--upload", "Home"},
                   m_Home.path(), 30000);
    ASSERT_TRUE(run.Ended) << "the run waited for the keyring";
    EXPECT_LT(clock.elapsed(), 20000);
    // A positive exit status, with the keyring message on the error stream.
    EXPECT_GT(run.Status, 0);
    EXPECT_NE(run.Err.find(locked), std::string::npos) << run.Err;
}

// Whatever a site's name holds, its password is its own, and goes with it.
TEST_F(KeyringDaemonSites, EverySiteNameKeepsAPasswordOfItsOwn) {
    // The names mix quotes, markup entities, percent signs, doubled and trailing blanks, and bytes
    // above 0x7F. The two adjacent literals form one name of eight; the split stops the hex escape
    // from taking in the letters of "code".
    const std::vector<std::string> names = {"Quote \"q\" 'q'",
                                            "<b>&amp;",
                                            "100% #1",
                                            "100%25 #1",
                                            "two  blanks ",
                                            "\xc3\x9cn\xc3\xaf"
                                            "code",
                                            "bad \xff",
                                            "bad \xfe"};
    TSiteList list{TServerStore(TUserStore(StoreFile()))};
    // "pw i" ties each password to the index of its name, so a swapped password would be caught
    // below.
    for (size_t i = 0; i < names.size(); ++i)
        list.Items().push_back(Site(names[i], "pw " + std::to_string(i)));
    std::string message;
    ASSERT_TRUE(list.Save(message)) << message;

    TSiteList again{TServerStore(TUserStore(StoreFile()))};
    ASSERT_TRUE(again.Load(&message)) << message;
    ASSERT_EQ(again.size(), names.size());
    for (const TServerData& site : again.Items()) {
        // The load order can differ from the order the names were saved in, so each name is found
        // in the list. A name that came back altered gives the end index, and the ASSERT_LT fails.
        const size_t i = std::find(names.begin(), names.end(), site.ItemName) - names.begin();
        ASSERT_LT(i, names.size()) << site.ItemName;
        EXPECT_EQ(InRecord(site.ItemName), "") << site.ItemName;
        EXPECT_EQ(site.Password, "pw " + std::to_string(i)) << site.ItemName;
    }
    // Each deletion is checked against that name's own keyring key, built by SitePasswordKey.
    while (again.size() > 0) {
        const std::string name = again.Items()[0].ItemName;
        ASSERT_TRUE(again.Delete(0, message)) << message;
        EXPECT_EQ(InKeyring(SitePasswordKey(name)), "(none)") << name;
    }
}

// Last: the keyring daemon ends. A run that found it running says it is not
// running any more; one started after reads no password and says where it
// may be. Both end soon.
TEST_F(KeyringDaemonSites, AnUnattendedRunAfterTheKeyringEndedSaysSo) {
    std::vector<TServerData> list = {Site("Home", "home-pw")};
    std::string error;
    ASSERT_TRUE(TServerStore(TUserStore(StoreFile())).SaveProfiles(list, error)) << error;
    // `before` holds a store built while the keyring was running; `after`, built later, is made
    // once it has stopped.
    TUnattendedUpload before{TServerStore(TUserStore(StoreFile()))};
    before.SetSay([](const std::string&) {});
    // From here on, both the store inside `before` and m_Vault refer to a keyring that has ended.
    m_Daemon->StopKeyring();

    QElapsedTimer clock;
    clock.start();
    TUploadOutcome outcome = before.Upload("Home", {"/nonexistent/sitemap.xml"}, "");
    EXPECT_FALSE(outcome.Success);
    EXPECT_NE(outcome.Error.find(kKeyringGone), std::string::npos) << outcome.Error;

    TUnattendedUpload after{TServerStore(TUserStore(StoreFile()))};
    after.SetSay([](const std::string&) {});
    // A store built after the stop finds no keyring. Reading from the record, which holds an empty
    // password, it gives a message that covers both causes.
    outcome = after.Upload("Home", {"/nonexistent/sitemap.xml"}, "");
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.Error, "no password is saved for the site \"Home\", or it is kept in a "
                             "desktop keyring that is not running");
    EXPECT_LT(clock.elapsed(), 10000);

    // StartKeyring returns an empty string on success. A fresh store then reads the old password,
    // so the entry outlived the daemon.
    ASSERT_EQ(m_Daemon->StartKeyring(), "");
    EXPECT_EQ(TServerStore(TUserStore(StoreFile())).LoadServerData("Home").Password, "home-pw");
}

#else

// Without keychain support the test is still listed, but it is reported as skipped.
TEST(KeyringDaemonSites, NeedsQtKeychain) {
    GTEST_SKIP() << "Built without QtKeychain (package qtkeychain-qt6-dev): no keyring to test.";
}

#endif

} // namespace
} // namespace tessaly
