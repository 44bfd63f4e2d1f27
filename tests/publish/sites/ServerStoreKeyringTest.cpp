// Site and proxy passwords with a desktop keyring (an in-memory one here),
// and the store exactly as before without one.
#include "FakeVault.h"
#include "PasswordCipher.h"
#include "ProxySettings.h"
#include "ServerStore.h"
#include "SiteList.h"
#include "TempConfigHome.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Store path of a site's record: the profiles key, a backslash, then the site name as given.
std::string SiteKey(const std::string& name) {
    return std::string(kProfilesKey) + "\\" + name;
}

// The third argument lets a test make a site whose password is not saved.
TServerData Site(const std::string& name, const std::string& password, bool save = true) {
    TServerData s;
    s.ItemName = name;
    s.HostName = "ftp.example.com";
    s.Username = "anna";
    s.Password = password;
    s.SavePassword = save;
    s.Port = 21;
    s.Timeout = 60;
    return s;
}

// Both stores share m_User and so one file. m_Plain has no vault and writes passwords into the
// record; m_Sites sends them to the in-memory FakeVault. Members are built in declaration order,
// so m_Home and m_Vault exist before the stores that use them.
class ServerStoreKeyring : public ::testing::Test {
  protected:
    TempConfigHome m_Home;
    std::shared_ptr<FakeVault> m_Vault = std::make_shared<FakeVault>();
    TUserStore m_User{m_Home.Path("config/user-store.reg")};
    TServerStore m_Plain{m_User, nullptr};
    TServerStore m_Sites{m_User, m_Vault};

    // Returns nullopt when the value is absent, and "" when a keyring-backed save left it empty.
    std::optional<std::string> StoredPassword(const std::string& name) const {
        StoreData d;
        EXPECT_TRUE(m_User.Read(d));
        return d.Value(SiteKey(name), "Password");
    }
    // An empty array when the file cannot be opened, so a missing file compares like an empty one.
    QByteArray Bytes() const {
        QFile f(QString::fromStdString(m_User.File()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed load is recorded as a test failure, but the list is still returned.
    std::vector<TServerData> Load(const TServerStore& store) const {
        std::vector<TServerData> list;
        std::string error;
        EXPECT_TRUE(store.LoadProfiles(list, &error)) << error;
        return list;
    }
};

TEST_F(ServerStoreKeyring, SavedPasswordsGoToTheKeyringAndTheRecordKeepsNone) {
    // Only Home gets an entry: Work's SavePassword is false, and Blank's password is empty.
    std::vector<TServerData> list = {Site("Home", "s3cret \"ä\""), Site("Work", "typed", false),
                                     Site("Blank", "")};
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    // The entry key is "site:" followed by the name in lower case, e.g. "Home" gives "site:home".
    EXPECT_EQ(m_Vault->Entries,
              (std::map<std::string, std::string>{{"site:home", "s3cret \"ä\""}}));
    for (const char* name : {"Home", "Work", "Blank"})
        EXPECT_EQ(StoredPassword(name), "") << name;

    // The loaded order is not the saved order: Home comes second here, after Blank.
    std::vector<TServerData> loaded = Load(m_Sites);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1].ItemName, "Home");
    EXPECT_EQ(loaded[1].Password, "s3cret \"ä\"");
    EXPECT_TRUE(loaded[1].SavePassword);
    EXPECT_EQ(loaded[2].Password, "");
    EXPECT_EQ(m_Sites.LoadServerData("Home").Password, "s3cret \"ä\"");

    // Turning "Save Password" off takes the password out of the keyring.
    loaded[1].SavePassword = false;
    ASSERT_TRUE(m_Sites.SaveProfiles(loaded, error)) << error;
    EXPECT_TRUE(m_Vault->Entries.empty());
    EXPECT_EQ(m_Sites.LoadServerData("Home").Password, "");
}

// m_Plain writes the password enciphered into the record. Loading through m_Sites reads it from
// there and writes nothing to the keyring.
TEST_F(ServerStoreKeyring, APasswordInTheRecordMovesToTheKeyringOnTheNextSave) {
    std::vector<TServerData> list = {Site("Home", "old-pw")};
    std::string error;
    ASSERT_TRUE(m_Plain.SaveProfiles(list, error)) << error;
    ASSERT_NE(StoredPassword("Home"), "");

    // Read from the record while the keyring has nothing yet.
    std::vector<TServerData> loaded = Load(m_Sites);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Password, "old-pw");
    EXPECT_TRUE(m_Vault->Entries.empty());

    // This save moves the password: the record's value becomes empty and the keyring entry holds
    // it.
    ASSERT_TRUE(m_Sites.SaveProfiles(loaded, error)) << error;
    EXPECT_EQ(StoredPassword("Home"), "");
    EXPECT_EQ(m_Vault->Entries["site:home"], "old-pw");
    EXPECT_EQ(m_Sites.LoadServerData("Home").Password, "old-pw");
}

// The record and the keyring each hold a password; the non-empty one in the record is taken over
// the keyring entry.
TEST_F(ServerStoreKeyring, APasswordSavedWhereNoKeyringRanWinsOverTheKeyringsOlderOne) {
    m_Vault->Entries["site:home"] = "older";
    std::vector<TServerData> list = {Site("Home", "newer")};
    std::string error;
    ASSERT_TRUE(m_Plain.SaveProfiles(list, error)) << error;
    EXPECT_EQ(m_Sites.LoadServerData("Home").Password, "newer");
}

TEST_F(ServerStoreKeyring, RenameMovesTheEntryAndDeleteRemovesIt) {
    TSiteList list{m_Sites};
    list.Items() = {Site("Home", "pw-1"), Site("Work", "pw-2")};
    std::string message;
    ASSERT_TRUE(list.Save(message)) << message;

    ASSERT_TRUE(list.Rename(0, "Cottage", message)) << message;
    // The renamed site's entry moves to the new key; Work's entry is untouched.
    EXPECT_EQ(m_Vault->Entries, (std::map<std::string, std::string>{{"site:cottage", "pw-1"},
                                                                    {"site:work", "pw-2"}}));
    // A change of letter case only (which the store allows) keeps the one entry.
    size_t cottage = list.Items()[0].ItemName == "Cottage" ? 0 : 1;
    // Keys are lower case, so "Cottage" and "COTTAGE" share "site:cottage" and the entry stays
    // put.
    ASSERT_TRUE(m_Sites.RenameProfile(list.Items(), cottage, "COTTAGE", message)) << message;
    EXPECT_EQ(m_Vault->Entries["site:cottage"], "pw-1");
    for (const TServerData& site : Load(m_Sites))
        EXPECT_EQ(site.Password, site.ItemName == "Work" ? "pw-2" : "pw-1") << site.ItemName;

    size_t work = list.Items()[0].ItemName == "Work" ? 0 : 1;
    ASSERT_TRUE(list.Delete(work, message)) << message;
    EXPECT_EQ(m_Vault->Entries, (std::map<std::string, std::string>{{"site:cottage", "pw-1"}}));
}

// m_Plain puts Home's password in the record, so Save has a password to move. Each case must fail
// without touching the file.
TEST_F(ServerStoreKeyring, ALockedOrRefusingKeyringChangesNothingAndSaysWhy) {
    std::vector<TServerData> list = {Site("Home", "old-pw")};
    std::string error;
    ASSERT_TRUE(m_Plain.SaveProfiles(list, error)) << error;
    const QByteArray before = Bytes();

    struct Case {
        bool Locked;
        const char* Says;
    };
    for (const Case& c : {Case{true, "The desktop keyring is locked."},
                          Case{false, "The desktop keyring refused: no reason."}}) {
        SCOPED_TRACE(c.Says);
        // Exactly one of the two flags is set in each case, so each message comes from one cause.
        m_Vault->Locked = c.Locked;
        m_Vault->Refuses = !c.Locked;
        TSiteList manager{m_Sites};
        std::string message;
        // The record's own password needs no keyring to be read...
        ASSERT_TRUE(manager.Load(&message)) << message;
        // ...but saving, renaming and deleting do, and keep the store as it was.
        EXPECT_FALSE(manager.Save(message));
        EXPECT_NE(message.find(c.Says), std::string::npos) << message;
        // The save message names the site it could not handle, in quotes.
        EXPECT_NE(message.find("\"Home\""), std::string::npos) << message;
        message.clear();
        EXPECT_FALSE(manager.Rename(0, "Cottage", message));
        EXPECT_NE(message.find(c.Says), std::string::npos) << message;
        message.clear();
        EXPECT_FALSE(manager.Delete(0, message));
        EXPECT_NE(message.find(c.Says), std::string::npos) << message;
        // The list in memory still has its one site, and the file is byte for byte as before.
        EXPECT_EQ(manager.size(), 1u);
        EXPECT_EQ(Bytes(), before);
    }
}

TEST_F(ServerStoreKeyring, APasswordInALockedKeyringIsNamedAsSuchNotTakenForNone) {
    // Home's password goes to the keyring; Work keeps no password.
    std::vector<TServerData> list = {Site("Home", "pw"), Site("Work", "pw", false)};
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    m_Vault->Locked = true;

    std::string why;
    // The empty password comes with a message, so a locked keyring is not mistaken for "no
    // password saved".
    TServerData home = m_Sites.LoadServerData("Home", &why);
    EXPECT_EQ(home.Password, "");
    EXPECT_EQ(why, "The desktop keyring is locked. The password of the site \"Home\" could not "
                   "be read.");
    // A site whose password is not saved needs no keyring.
    why.clear();
    EXPECT_EQ(m_Sites.LoadServerData("Work", &why).HostName, "ftp.example.com");
    EXPECT_EQ(why, "");
    // The whole list is not had: saving a part of it would lose passwords.
    std::vector<TServerData> loaded;
    // LoadProfiles fails and leaves the list empty, rather than giving sites without their
    // passwords.
    EXPECT_FALSE(m_Sites.LoadProfiles(loaded, &why));
    EXPECT_TRUE(loaded.empty());
}

TEST_F(ServerStoreKeyring, TheProxyPasswordGoesToTheKeyringAndMovesThereFromTheStore) {
    TProxySettings proxy{"proxy.example.com", "bob", "proxy-pw", "8080", "Socks5"};
    std::string error;
    // With no vault the proxy password is written, enciphered, into the record.
    ASSERT_TRUE(SaveProxySettings(proxy, m_User, &error, nullptr)) << error;
    TProxySettings read;
    ASSERT_TRUE(LoadProxySettings(read, m_User, &error, m_Vault)) << error;
    EXPECT_EQ(read.ProxyPassword, "proxy-pw");

    // Saving with the vault moves the password to the "proxy" entry. The record keeps the other
    // values, with an empty proxypassword.
    ASSERT_TRUE(SaveProxySettings(read, m_User, &error, m_Vault)) << error;
    EXPECT_EQ(m_Vault->Entries["proxy"], "proxy-pw");
    StoreData d;
    ASSERT_TRUE(m_User.Read(d));
    EXPECT_EQ(d.Value(kProxyKey, "proxypassword"), "");
    EXPECT_EQ(d.Value(kProxyKey, "proxyhostname"), "proxy.example.com");
    ASSERT_TRUE(LoadProxySettings(read, m_User, &error, m_Vault)) << error;
    EXPECT_EQ(read.ProxyPassword, "proxy-pw");
    EXPECT_EQ(read.ProxyLogin, "bob");

    // A locked vault makes both calls fail, each with a message that names the read or the save.
    m_Vault->Locked = true;
    EXPECT_FALSE(LoadProxySettings(read, m_User, &error, m_Vault));
    EXPECT_EQ(error, "The desktop keyring is locked. The proxy password could not be read.");
    EXPECT_FALSE(SaveProxySettings(proxy, m_User, &error, m_Vault));
    EXPECT_EQ(error, "The desktop keyring is locked. The proxy password could not be saved.");
}

// Without a keyring the store is written as it always was: the same values
// in the same order, the passwords enciphered in the record.
TEST_F(ServerStoreKeyring, WithoutAKeyringTheStoreIsWrittenAsBefore) {
    TServerData one = Site("Home", "pw-1");
    one.Bookmarks = {"/a"};
    std::vector<TServerData> list = {one, Site("Work", "pw-2", false)};
    std::string error;
    ASSERT_TRUE(m_Plain.SaveProfiles(list, error)) << error;
    TProxySettings proxy{"proxy.example.com", "bob", "proxy-pw", "8080", "Socks5"};
    ASSERT_TRUE(SaveProxySettings(proxy, m_User, &error, nullptr)) << error;

    QString text = QString::fromUtf8(Bytes());
    // Enciphered values differ at each write: each is checked, then masked.
    QRegularExpression sealed("(\"(?:Password|proxypassword)\"=\")(g1:[^\"]+)\"");
    std::vector<std::string> clear;
    for (auto m = sealed.globalMatch(text); m.hasNext();)
        clear.push_back(
            TPasswordCipher(m_User.KeyFile()).DecryptPassword(m.next().captured(2).toStdString()));
    EXPECT_EQ(clear, (std::vector<std::string>{"pw-1", "proxy-pw"}));
    // Each sealed value becomes "*", so the comparison below no longer depends on how it was
    // sealed.
    text.replace(sealed, "\\1*\"");
    // Values appear in a fixed order within each record, and bookmarks come after the password. A
    // site with no bookmarks has no Bookmark lines, and the Proxy section follows the profiles.
    const char* expected = R"(Tessaly user store 1

[Software]

[Software\Quorvane Software]

[Software\Quorvane Software\Internet]

[Software\Quorvane Software\Internet\Profiles]

[Software\Quorvane Software\Internet\Profiles\Home]
"ItemName"="Home"
"HostName"="ftp.example.com"
"Username"="anna"
"Port"="21"
"Timeout"="60"
"LocalDirName"=""
"HostDirName"=""
"Anonymous"="0"
"PassiveMode"="1"
"SavePassword"="1"
"Secure"="0"
"Comment"=""
"UseNoop"="0"
"Protocol"="0"
"Password"="*"
"Bookmark 0"="/a"

[Software\Quorvane Software\Internet\Profiles\Work]
"ItemName"="Work"
"HostName"="ftp.example.com"
"Username"="anna"
"Port"="21"
"Timeout"="60"
"LocalDirName"=""
"HostDirName"=""
"Anonymous"="0"
"PassiveMode"="1"
"SavePassword"="0"
"Secure"="0"
"Comment"=""
"UseNoop"="0"
"Protocol"="0"
"Password"=""

[Software\Quorvane Software\Internet\Proxy]
"proxyhostname"="proxy.example.com"
"proxylogin"="bob"
"proxytype"="Socks5"
"proxyport"="8080"
"proxypassword"="*"
)";
    EXPECT_EQ(text.toStdString(), expected);
}

} // namespace
} // namespace tessaly
