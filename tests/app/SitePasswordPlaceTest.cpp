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
    TempConfigHome m_Home;
    ScriptedPrompts m_Prompts;
    std::shared_ptr<FakeVault> m_Vault = std::make_shared<FakeVault>();
    TUserStore m_User{m_Home.Path("config/user-store.reg")};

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
        QFile f(QString::fromStdString(m_User.File()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SitePasswordPlace, TheManagerSaysWhereTheSitesPasswordIsKept) {
    const char* keyring = "Password saved in the desktop keyring";
    const char* store = "Password saved in Tessaly's encrypted store";
    const char* none = "Password not saved";
    struct Case {
        bool WithKeyring;
        bool Saved;
        const char* Shown;
        const char* AfterToggle; // once "Save Password" is clicked
    } cases[] = {{true, true, keyring, none},
                 {true, false, none, keyring},
                 {false, true, store, none},
                 {false, false, none, store}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Shown) + (c.WithKeyring ? ", keyring" : ", no keyring"));
        TServerStore sites(m_User, c.WithKeyring ? VaultPtr(m_Vault) : nullptr);
        SaveSite(sites, c.Saved);
        TwinServers m(sites);
        m.show();
        m.tvServers->setCurrentItem(m.tvServers->topLevelItem(0));
        EXPECT_TRUE(m.lblPasswordPlace->isVisible());
        EXPECT_EQ(m.lblPasswordPlace->text().toStdString(), c.Shown);
        QTest::mouseClick(m.chkSavePassword, Qt::LeftButton);
        EXPECT_EQ(m.lblPasswordPlace->text().toStdString(), c.AfterToggle);
        m.close();
    }
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

// A locked keyring: the manager says so and shows no sites, so that nothing
// it saves could take a password it did not read.
TEST_F(SitePasswordPlace, ALockedKeyringIsSaidAndTheManagerChangesNothing) {
    TServerStore sites(m_User, m_Vault);
    SaveSite(sites, true);
    const QByteArray before = StoreBytes();
    m_Vault->Locked = true;
    {
        TwinServers m(sites);
        m.show();
        EXPECT_EQ(m.tvServers->topLevelItemCount(), 0);
        QTest::mouseClick(m.btnClose, Qt::LeftButton);
    }
    EXPECT_EQ(m_Prompts.Texts(), std::vector<std::string>{
                                     "The site profiles could not be read.\n\nThe desktop keyring "
                                     "is locked. The password of the site \"Home\" could not be "
                                     "read."});
    EXPECT_EQ(StoreBytes(), before);
    EXPECT_EQ(m_Vault->Entries["site:home"], "pw");
}

// The proxy window with a locked keyring shows the password field empty;
// Ok with it left empty keeps the saved password, and saves the rest.
TEST_F(SitePasswordPlace, TheProxyWindowKeepsAPasswordItCouldNotRead) {
    TProxySettings proxy{"proxy.example.com", "bob", "proxy-pw", "8080", "Socks5"};
    std::string error;
    ASSERT_TRUE(SaveProxySettings(proxy, m_User, &error, m_Vault)) << error;
    m_Vault->Locked = true;
    {
        TwindowProxy w(m_User, nullptr, m_Vault);
        ASSERT_EQ(m_Prompts.Texts().size(), 1u);
        EXPECT_EQ(m_Prompts.Texts()[0], std::string(kOpenProxyError) +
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
    EXPECT_EQ(m_Prompts.Texts().size(), 1u) << "saving asked the locked keyring";
    m_Vault->Locked = false;
    TProxySettings read;
    ASSERT_TRUE(LoadProxySettings(read, m_User, &error, m_Vault)) << error;
    EXPECT_EQ(read.ProxyLogin, "carol");
    EXPECT_EQ(read.ProxyPort, "8080");
    EXPECT_EQ(read.ProxyType, "Socks5");
    EXPECT_EQ(read.ProxyPassword, "proxy-pw");
}

} // namespace
} // namespace tessaly::test
