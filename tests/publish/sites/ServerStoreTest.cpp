// Site profiles and proxy values in the per-user store.
#include "ServerStore.h"
#include "ProxySettings.h"
#include "SiteList.h"
#include "TempConfigHome.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaly {
namespace {

// Store path of a site's record: the profiles key, a backslash and the name.
std::string SiteKey(const std::string& name) {
    return std::string(kProfilesKey) + "\\" + name;
}

// Every field is set away from its default. Quotes, a backslash, a newline and a semicolon test
// how values are quoted in the store.
TServerData FullSite() {
    TServerData s;
    s.ItemName = "My \"Home\" Site";
    s.HostName = "ftp.example.com";
    s.Username = "anna";
    s.Password = "pw-\"Secret\"\\1";
    s.HostDirName = "public_html/";
    s.LocalDirName = "/home/anna/site/";
    s.Comment = "line one\nline two";
    s.Port = 2121;
    s.Protocol = 2;
    s.Timeout = 45;
    s.Anonymous = true;
    s.PassiveMode = false;
    s.SavePassword = true;
    s.Secure = true;
    s.UseNoop = true;
    s.Bookmarks = {"/a", "/b;c"};
    return s;
}

// m_Sites is declared after m_Home, so the temporary home exists before the store is built.
class ServerStoreTest : public ::testing::Test {
  protected:
    TempConfigHome m_Home;
    TServerStore m_Sites;

    // A failed read is recorded as a test failure, and the empty data is still returned.
    StoreData Raw() const {
        StoreData d;
        EXPECT_TRUE(m_Sites.Store().Read(d));
        return d;
    }
    // Writes one value directly through the store's Write callback, bypassing TServerStore. Tests
    // use this to build records that a normal save would not produce.
    void Put(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_TRUE(
            m_Sites.Store().Write([&](StoreData& d) { return d.SetValue(key, name, value); }));
    }
};

TEST_F(ServerStoreTest, SaveAndLoadKeepEveryField) {
    std::vector<TServerData> list = {FullSite()};
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    // After a save, LoadedKey holds the key the site was written under, here its name exactly.
    EXPECT_EQ(list[0].LoadedKey, "My \"Home\" Site");
    StoreData raw = Raw();
    std::string key = SiteKey("My \"Home\" Site");
    // Stored as strings, flags "1"/"0", password not in clear.
    EXPECT_EQ(raw.Value(key, "Port"), "2121");
    EXPECT_EQ(raw.Value(key, "PassiveMode"), "0");
    EXPECT_EQ(raw.Value(key, "Anonymous"), "1");
    EXPECT_EQ(raw.Value(key, "Bookmark 1"), "/b;c");
    // The stored password is neither empty nor the clear text.
    EXPECT_NE(raw.Value(key, "Password"), FullSite().Password);
    EXPECT_FALSE(raw.Value(key, "Password").value_or("").empty());

    std::vector<TServerData> loaded;
    ASSERT_TRUE(m_Sites.LoadProfiles(loaded));
    ASSERT_EQ(loaded.size(), 1u);
    TServerData want = FullSite();
    const TServerData& got = loaded[0];
    EXPECT_EQ(got.ItemName, want.ItemName);
    EXPECT_EQ(got.HostName, want.HostName);
    EXPECT_EQ(got.Username, want.Username);
    EXPECT_EQ(got.Password, want.Password);
    EXPECT_EQ(got.HostDirName, want.HostDirName);
    EXPECT_EQ(got.LocalDirName, want.LocalDirName);
    EXPECT_EQ(got.Comment, want.Comment);
    EXPECT_EQ(got.Port, want.Port);
    EXPECT_EQ(got.Protocol, want.Protocol);
    EXPECT_EQ(got.Timeout, want.Timeout);
    EXPECT_EQ(got.Anonymous, want.Anonymous);
    EXPECT_EQ(got.PassiveMode, want.PassiveMode);
    EXPECT_EQ(got.SavePassword, want.SavePassword);
    EXPECT_EQ(got.Secure, want.Secure);
    EXPECT_EQ(got.UseNoop, want.UseNoop);
    EXPECT_EQ(got.Bookmarks, want.Bookmarks);

    // LoadServerData: exact name, no bookmarks; another spelling finds nothing.
    TServerData one = m_Sites.LoadServerData("My \"Home\" Site");
    EXPECT_EQ(one.Password, want.Password);
    EXPECT_TRUE(one.Bookmarks.empty());
    EXPECT_TRUE(m_Sites.LoadServerData("my \"home\" site").HostName.empty());
    EXPECT_TRUE(m_Sites.LoadServerData("Nobody").HostName.empty());
}

// "(missing)" tells an absent file apart from an empty one.
std::string FileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(missing)");
}

// The certificate trust and the TLS notice are new values: a record without
// them is written exactly as before, and they round-trip when set, through
// a full save and through the upload's own narrow write.
TEST_F(ServerStoreTest, SecurityValuesAreWrittenOnlyWhenSet) {
    TServerData plain = FullSite();
    plain.SavePassword = false; // the sealed password differs from save to save
    std::vector<TServerData> list = {plain};
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    const std::string key = SiteKey(plain.ItemName);
    EXPECT_FALSE(Raw().Value(key, "TrustedCertificate").has_value());
    EXPECT_FALSE(Raw().Value(key, "TlsOffered").has_value());
    // A load followed by a save of the unchanged list must give back these exact bytes.
    const std::string before = FileBytes(m_Sites.Store().File());
    std::vector<TServerData> loaded;
    ASSERT_TRUE(m_Sites.LoadProfiles(loaded));
    ASSERT_TRUE(m_Sites.SaveProfiles(loaded, error)) << error;
    EXPECT_EQ(FileBytes(m_Sites.Store().File()), before);

    const std::string fingerprint =
        "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:"
        "45:67:89";
    TServerData learned = loaded[0];
    learned.TrustedCertificate = fingerprint;
    learned.TlsOffered = true;
    learned.Comment = "not written by the narrow save";
    // Only the trust and TLS values are written, under LoadedKey, so the changed Comment is not
    // stored.
    ASSERT_TRUE(m_Sites.SaveSecurityValues(learned.LoadedKey, learned, error)) << error;
    TServerData back = m_Sites.LoadServerData(plain.ItemName);
    EXPECT_EQ(back.TrustedCertificate, fingerprint);
    EXPECT_TRUE(back.TlsOffered);
    EXPECT_EQ(back.Comment, plain.Comment);

    // Cleared again, the record is as it was.
    back.TrustedCertificate.clear();
    back.TlsOffered = false;
    // The narrow read leaves out bookmarks, so they are restored here; otherwise the save would
    // change the bytes.
    back.Bookmarks = plain.Bookmarks; // LoadServerData leaves them out
    std::vector<TServerData> again = {back};
    ASSERT_TRUE(m_Sites.SaveProfiles(again, error)) << error;
    EXPECT_EQ(FileBytes(m_Sites.Store().File()), before);

    // An unknown key is refused, and the error names it.
    EXPECT_FALSE(m_Sites.SaveSecurityValues("Nobody", learned, error));
    EXPECT_NE(error.find("Nobody"), std::string::npos);
}

// The SFTP key file is a new value too: written only when set, read back, and
// removed again when cleared, so the record returns to its old bytes.
TEST_F(ServerStoreTest, KeyFileIsWrittenOnlyWhenSet) {
    TServerData plain = FullSite();
    plain.SavePassword = false;
    plain.Protocol = kProtocolSftp;
    std::vector<TServerData> list = {plain};
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    const std::string key = SiteKey(plain.ItemName);
    EXPECT_FALSE(Raw().Value(key, "KeyFile").has_value());
    const std::string before = FileBytes(m_Sites.Store().File());

    // The path holds a blank and parentheses, to test that such characters survive the round trip.
    list[0].KeyFile = "/home/anna/.ssh/id_ed25519 (site)";
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    EXPECT_EQ(m_Sites.LoadServerData(plain.ItemName).KeyFile, list[0].KeyFile);

    list[0].KeyFile.clear();
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    EXPECT_FALSE(Raw().Value(key, "KeyFile").has_value());
    EXPECT_EQ(FileBytes(m_Sites.Store().File()), before);
}

// A port equal to another kind's usual one, or 0, follows the new kind: FtpImplicit from 21 gives
// 990, and Ftp from 22 gives 21. A non-standard port such as 2121 or 8021 is kept. FtpTlsData
// keeps 21.
TEST(DefaultPort, FollowsTheConnectionKindButKeepsAChosenPort) {
    struct Case {
        int Protocol, Current, Want;
    } cases[] = {
        {kProtocolFtpImplicit, 21, 990}, {kProtocolFtpImplicit, 0, 990},
        {kProtocolFtp, 990, 21},         {kProtocolFtpTls, 990, 21},
        {kProtocolFtpTlsData, 21, 21},   {kProtocolSftp, 21, 22},
        {kProtocolFtp, 22, 21},          {kProtocolFtpImplicit, 2121, 2121},
        {kProtocolFtp, 8021, 8021},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultPortFor(c.Protocol, c.Current), c.Want)
            << c.Protocol << " from " << c.Current;
}

// Only HostName and a lower-case "port" exist. Everything else comes from defaults: Timeout 60,
// Protocol 0, flags false, an empty password.
TEST_F(ServerStoreTest, AbsentValuesTakeTheirDefaults) {
    Put(SiteKey("Bare"), "HostName", "bare.example.com");
    Put(SiteKey("Bare"), "port", "2200"); // another program's spelling
    TServerData s = m_Sites.LoadServerData("Bare");
    EXPECT_EQ(s.ItemName, "bare.example.com"); // listed under its host name
    EXPECT_EQ(s.Port, 2200);
    EXPECT_EQ(s.Timeout, 60);
    EXPECT_EQ(s.Protocol, 0);
    EXPECT_FALSE(s.PassiveMode); // an absent flag is False
    EXPECT_EQ(s.Password, "");
}

// Each case rebuilds Odd with valid values and then spoils one. Only that value falls back: Port
// to 21, Timeout to 60, Protocol to 0. The cases cover 0 and 70000 outside the port range, the
// letter O in "6O", protocols 9 and -1, and a leading blank.
TEST_F(ServerStoreTest, AnUnreadableNumberFallsBackForThatValueAlone) {
    struct Case {
        const char* Name;
        const char* Value;
    } cases[] = {{"Port", "twenty"}, {"Port", "0"},      {"Port", "70000"}, {"Timeout", "6O"},
                 {"Protocol", "9"},  {"Protocol", "-1"}, {"Port", " 21"}};
    for (const Case& c : cases) {
        Put(SiteKey("Odd"), "HostName", "odd.example.com");
        Put(SiteKey("Odd"), "Port", "2121");
        Put(SiteKey("Odd"), "Timeout", "30");
        Put(SiteKey("Odd"), "Protocol", "1");
        Put(SiteKey("Fine"), "HostName", "fine.example.com");
        Put(SiteKey("Odd"), c.Name, c.Value);
        std::string before = Raw().ToText();
        std::vector<TServerData> list;
        ASSERT_TRUE(m_Sites.LoadProfiles(list));
        ASSERT_EQ(list.size(), 2u) << c.Name;
        // Fine is listed before Odd, so Odd is the second site.
        const TServerData& odd = list[1];
        EXPECT_EQ(odd.Port, std::string(c.Name) == "Port" ? 21 : 2121) << c.Value;
        EXPECT_EQ(odd.Timeout, std::string(c.Name) == "Timeout" ? 60 : 30) << c.Value;
        EXPECT_EQ(odd.Protocol, std::string(c.Name) == "Protocol" ? 0 : 1) << c.Value;
        EXPECT_EQ(Raw().ToText(), before); // reading never rewrites
    }
}

TEST_F(ServerStoreTest, NamesAndKeysFollowTheStoreRules) {
    std::vector<TServerData> list(3);
    list[0].HostName = "a.example.com"; // empty name: "Untitled 0"
    list[1].ItemName = "beta";
    list[1].HostName = "b1";
    list[2].ItemName = "Beta"; // same key as "beta": the later one wins
    list[2].HostName = "b2";
    list[2].Password = "kept out";
    list[2].SavePassword = false;
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    // "beta" comes before "Untitled 0", so the names are ordered without regard to case. Beta's
    // record keeps the first spelling as its key but holds the later site's values.
    EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"beta", "Untitled 0"}));
    EXPECT_EQ(m_Sites.LoadServerData("beta").HostName, "b2");
    EXPECT_EQ(Raw().Value(SiteKey("beta"), "Password"), ""); // not saved
    EXPECT_EQ(m_Sites.LoadServerData("Untitled 0").HostName, "a.example.com");
}

// The stored name holds a newline and a backslash. The site loads and is saved again under its old
// key "Odd", with ItemName unchanged.
TEST_F(ServerStoreTest, ASiteWhoseNameCannotBeAKeyStaysUnderItsOwnKey) {
    Put(SiteKey("Odd"), "HostName", "h");
    Put(SiteKey("Odd"), "ItemName", "two\nlines\\nested");
    std::vector<TServerData> list;
    ASSERT_TRUE(m_Sites.LoadProfiles(list));
    TServerData fresh;
    fresh.ItemName = "Fresh";
    list.push_back(fresh);
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"Fresh", "Odd"}));
    EXPECT_EQ(Raw().Value(SiteKey("Odd"), "ItemName"), "two\nlines\\nested");
    // A new site with such a name has no key to fall back on: refused whole.
    list.push_back(TServerData());
    // This is one backslash in the name; a new site with it has no old key, so the whole save
    // fails and the error names it.
    list.back().ItemName = "a\\b";
    EXPECT_FALSE(m_Sites.SaveProfiles(list, error));
    EXPECT_NE(error.find("a\\b"), std::string::npos) << error;
}

// Bookmark 2 is absent, so reading stops after Bookmark 1 and Bookmark 3 is not read.
TEST_F(ServerStoreTest, BookmarksEndAtTheFirstGapAndASaveReplacesTheLeadingRun) {
    Put(SiteKey("S"), "HostName", "h");
    Put(SiteKey("S"), "ItemName", "S");
    Put(SiteKey("S"), "Bookmark 0", "zero");
    Put(SiteKey("S"), "Bookmark 1", "one");
    Put(SiteKey("S"), "Bookmark 3", "three");
    std::vector<TServerData> list;
    ASSERT_TRUE(m_Sites.LoadProfiles(list));
    EXPECT_EQ(list[0].Bookmarks, (std::vector<std::string>{"zero", "one"}));
    list[0].Bookmarks = {"only"};
    std::string error;
    // The save writes Bookmark 0 and removes Bookmark 1, the old leading run. Bookmark 3 lies
    // beyond the gap and stays.
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error));
    StoreData raw = Raw();
    EXPECT_EQ(raw.Value(SiteKey("S"), "Bookmark 0"), "only");
    EXPECT_EQ(raw.Value(SiteKey("S"), "Bookmark 1"), std::nullopt);
    EXPECT_EQ(raw.Value(SiteKey("S"), "Bookmark 3"), "three");
}

// Deletion uses LoadedKey, the key the site was read from, not its current ItemName.
TEST_F(ServerStoreTest, DeleteActsOnTheLoadedKeyAndNeverOnAllSites) {
    std::vector<TServerData> list(2);
    list[0].ItemName = "One";
    list[1].ItemName = "Two";
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error));
    // The name was edited in memory; the key it came from is what goes.
    list[0].ItemName = "Changed";
    ASSERT_TRUE(m_Sites.DeleteProfile(list[0], error)) << error;
    EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"Two"}));
    // An empty or blank key deletes nothing, and Two remains.
    for (const char* blank : {"", "   "}) {
        TServerData s;
        s.LoadedKey = blank;
        s.ItemName = blank;
        m_Sites.DeleteProfile(s, error);
        EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"Two"})) << "'" << blank << "'";
    }
}

// Two sites are added through the wizard path and saved, then Old is renamed to New.
TEST_F(ServerStoreTest, RenameMovesTheSiteAndAFailedOneLosesNothing) {
    TSiteList list(m_Sites);
    TWizardAnswers a;
    a.Name = "Old";
    a.Host = "h";
    a.Password = "pw";
    list.AddWizardProfile(a);
    a.Name = "Other";
    list.AddWizardProfile(a);
    std::string message;
    ASSERT_TRUE(list.Save(message)) << message;
    ASSERT_TRUE(list.Rename(0, "New", message)) << message;
    EXPECT_EQ(m_Sites.ServerNames(), (std::vector<std::string>{"New", "Other"}));
    EXPECT_EQ(m_Sites.LoadServerData("New").Password, "pw");

    struct Refusal {
        const char* Name;
        const char* Message;
    } refusals[] = {{"other", kDuplicateSiteName},
                    {"New", kDuplicateSiteName}, // finds itself
                    {"", "Please enter a name for the site."},
                    {"  ", "Please enter a name for the site."},
                    {"a\\b", "A site name cannot contain \"\\\"."}};
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(list.Rename(0, r.Name, message));
        EXPECT_EQ(message, r.Message);
        EXPECT_EQ(list.Items()[0].ItemName, "New");
    }
    // A store that cannot be written: the rename fails whole.
    QFile f(QString::fromStdString(m_Sites.Store().File()));
    // A line the store cannot parse makes the file damaged, so the next write fails.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("garbage line\n");
    f.close();
    EXPECT_FALSE(list.Rename(0, "Newer", message));
    // rfind with start position 0 checks that the message begins with kSaveProfilesError.
    EXPECT_EQ(message.rfind(kSaveProfilesError, 0), 0u) << message;
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_EQ(list.Items()[0].ItemName, "New");
    // After the failure both the name and LoadedKey still say "New", so memory matches the store.
    EXPECT_EQ(list.Items()[0].LoadedKey, "New");
}

TEST_F(ServerStoreTest, ProxyValuesRoundTripAndAMissingKeyReadsEmpty) {
    TProxySettings p;
    std::string error;
    // Loading from a store with no file succeeds with empty values and creates no file.
    ASSERT_TRUE(LoadProxySettings(p, m_Sites.Store(), &error));
    EXPECT_EQ(p.ProxyHostName, "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_Sites.Store().File()))); // nothing made
    p = {"proxy.example.com", "me", "", "8080", "Web Standard"};
    ASSERT_TRUE(SaveProxySettings(p, m_Sites.Store(), &error)) << error;
    // The empty password is stored enciphered and reads back empty.
    EXPECT_FALSE(Raw().Value(kProxyKey, "proxypassword").value_or("").empty());
    TProxySettings back;
    ASSERT_TRUE(LoadProxySettings(back, m_Sites.Store(), &error));
    EXPECT_EQ(back.ProxyHostName, "proxy.example.com");
    EXPECT_EQ(back.ProxyLogin, "me");
    EXPECT_EQ(back.ProxyPassword, "");
    EXPECT_EQ(back.ProxyPort, "8080");
    EXPECT_EQ(back.ProxyType, "Web Standard");
    // Type names are matched without regard to case; an unknown name gives -1.
    EXPECT_EQ(ProxyTypeIndex("socks4"), 0);
    EXPECT_EQ(ProxyTypeIndex("SOCKS4A"), 4);
    EXPECT_EQ(ProxyTypeIndex("http"), -1);
}

// When the store or the key cannot be used, every way of reading a site says
// so with the store's message, rather than reading as "no such site" or "no
// password saved"; a site whose password was never saved needs no key.
TEST_F(ServerStoreTest, AStoreOrKeyThatCannotBeUsedReachesEveryReader) {
    // Two sites: one with a saved password, which needs the key file, and "Open", which does not.
    TServerData saved = FullSite();
    TServerData noPassword = FullSite();
    noPassword.ItemName = "Open";
    noPassword.SavePassword = false;
    std::vector<TServerData> list = {saved, noPassword};
    std::string error;
    ASSERT_TRUE(m_Sites.SaveProfiles(list, error)) << error;
    TProxySettings proxy;
    proxy.ProxyPassword = "proxy-pw";
    ASSERT_TRUE(SaveProxySettings(proxy, m_Sites.Store(), &error)) << error;

    const std::string store = m_Sites.Store().File(), key = m_Sites.Store().KeyFile();
    struct Case {
        std::string File;
        std::string Message;
    } cases[] = {
        {key,
         "The key file \"" + key + "\" can be read by other users; run: chmod 600 \"" + key + "\""},
        {store, "The store file \"" + store +
                    "\" can be changed by other users; run: chmod 600 \"" + store + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // Mode 0640 lets the group read the key file; 0620 lets the group write the store file.
        // These match the two messages expected.
        ASSERT_EQ(::chmod(c.File.c_str(), c.File == key ? 0640 : 0620), 0);
        bool keyCase = c.File == key;

        std::string why;
        TServerData site = m_Sites.LoadServerData(saved.ItemName, &why);
        EXPECT_EQ(why, c.Message);
        EXPECT_EQ(site.Password, "");
        // The site itself is still read when only its password is out of reach.
        EXPECT_EQ(site.HostName, keyCase ? saved.HostName : "");
        why.clear();
        site = m_Sites.LoadServerData("Open", &why);
        EXPECT_EQ(why, keyCase ? "" : c.Message);

        why.clear();
        std::vector<std::string> names = m_Sites.ServerNames(&why);
        EXPECT_EQ(why, keyCase ? "" : c.Message);
        // Site names are read when only the key is at fault; with the store at fault none are
        // read.
        EXPECT_EQ(names.size(), keyCase ? 2u : 0u);

        why.clear();
        std::vector<TServerData> loaded;
        // Loading the whole list needs every password, so it fails in both cases.
        EXPECT_FALSE(m_Sites.LoadProfiles(loaded, &why));
        EXPECT_EQ(why, c.Message);
        EXPECT_TRUE(loaded.empty());

        why.clear();
        TProxySettings back;
        EXPECT_FALSE(LoadProxySettings(back, m_Sites.Store(), &why));
        EXPECT_EQ(why, c.Message);

        // The mode is restored before the next case, so each case tests one file alone.
        ASSERT_EQ(::chmod(c.File.c_str(), 0600), 0);
    }
    // Mended, everything reads again.
    error.clear();
    // With both modes back at 0600, the saved password reads again with no message.
    EXPECT_EQ(m_Sites.LoadServerData(saved.ItemName, &error).Password, saved.Password);
    EXPECT_EQ(error, "");
}

} // namespace
} // namespace tessaly
