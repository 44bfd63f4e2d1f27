// The site manager and the proxy window with passwords in a desktop keyring
// (one in memory here): what they say of where a password is kept, and what
// they do when the keyring is locked.
#include "FakeVault.h"
#include "ProxyDialog.h"
#include "ScriptedPrompts.h"
#include "ServerManagerDialog.h"
#include "TempConfigHome.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tessaly::test {
namespace {

class SitePasswordPlace : public ::testing::Test {
  protected:
    TempConfigHome home;
    ScriptedPrompts prompts;
    std::shared_ptr<FakeVault> vault = std::make_shared<FakeVault>();
    TUserStore user{home.path("config/user-store.reg")};

    void SaveSite(const TServerStore& store, bool savePassword) {
        TServerData s;
        s.ItemName = "Home";
        s.HostName = "ftp.example.com";
        s.Username = "anna";
        s.Password = "pw";
        s.SavePassword = savePassword;
        s.Port = 21;
        s.Timeout = 60;
        std::vector<TServerData> list = {s};
        std::string error;
        ASSERT_TRUE(store.SaveProfiles(list, error)) << error;
    }
    QByteArray StoreBytes() const {
        QFile f(QString::fromStdString(user.File()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SitePasswordPlace, TheManagerSaysWhereTheSitesPasswordIsKept) {
    const char* keyring = "Password saved in the desktop keyring";
    const char* store = "Password saved in Tessaly's encrypted store";
    const char* none = "Password not saved";
    struct Case {
        bool withKeyring;
        bool saved;
        const char* shown;
        const char* afterToggle; // once "Save Password" is clicked
    } cases[] = {{true, true, keyring, none},
                 {true, false, none, keyring},
                 {false, true, store, none},
                 {false, false, none, store}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + (c.withKeyring ? ", keyring" : ", no keyring"));
        TServerStore sites(user, c.withKeyring ? VaultPtr(vault) : nullptr);
        SaveSite(sites, c.saved);
        TwinServers m(sites);
        m.show();
        m.tvServers->setCurrentItem(m.tvServers->topLevelItem(0));
        EXPECT_TRUE(m.lblPasswordPlace->isVisible());
        EXPECT_EQ(m.lblPasswordPlace->text().toStdString(), c.shown);
        QTest::mouseClick(m.chkSavePassword, Qt::LeftButton);
        EXPECT_EQ(m.lblPasswordPlace->text().toStdString(), c.afterToggle);
        m.close();
    }
    EXPECT_TRUE(prompts.messages.empty());
}

// A locked keyring: the manager says so and shows no sites, so that nothing
// it saves could take a password it did not read.
TEST_F(SitePasswordPlace, ALockedKeyringIsSaidAndTheManagerChangesNothing) {
    TServerStore sites(user, vault);
    SaveSite(sites, true);
    const QByteArray before = StoreBytes();
    vault->locked = true;
    {
        TwinServers m(sites);
        m.show();
        EXPECT_EQ(m.tvServers->topLevelItemCount(), 0);
        QTest::mouseClick(m.btnClose, Qt::LeftButton);
    }
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{
                                   "The site profiles could not be read.\n\nThe desktop keyring "
                                   "is locked. The password of the site \"Home\" could not be "
                                   "read."});
    EXPECT_EQ(StoreBytes(), before);
    EXPECT_EQ(vault->entries["site:home"], "pw");
}

// The proxy window with a locked keyring shows the password field empty;
// Ok with it left empty keeps the saved password, and saves the rest.
TEST_F(SitePasswordPlace, TheProxyWindowKeepsAPasswordItCouldNotRead) {
    TProxySettings proxy{"proxy.example.com", "bob", "proxy-pw", "8080", "Socks5"};
    std::string error;
    ASSERT_TRUE(SaveProxySettings(proxy, user, &error, vault)) << error;
    vault->locked = true;
    {
        TwindowProxy w(user, nullptr, vault);
        ASSERT_EQ(prompts.texts().size(), 1u);
        EXPECT_EQ(prompts.texts()[0], std::string(kOpenProxyError) +
                                          "\n\nThe desktop keyring is locked. The proxy password "
                                          "could not be read.");
        w.show();
        auto* password = w.findChild<QLineEdit*>("Edit3");
        EXPECT_EQ(password->text(), "");
        auto* login = w.findChild<QLineEdit*>("Edit2");
        EXPECT_EQ(login->text(), "bob");
        login->clear();
        QTest::keyClicks(login, "carol");
        QTest::mouseClick(w.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    }
    EXPECT_EQ(prompts.texts().size(), 1u) << "saving asked the locked keyring";
    vault->locked = false;
    TProxySettings read;
    ASSERT_TRUE(LoadProxySettings(read, user, &error, vault)) << error;
    EXPECT_EQ(read.ProxyLogin, "carol");
    EXPECT_EQ(read.ProxyPort, "8080");
    EXPECT_EQ(read.ProxyType, "Socks5");
    EXPECT_EQ(read.ProxyPassword, "proxy-pw");
}

} // namespace
} // namespace tessaly::test
