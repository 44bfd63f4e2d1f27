// The store file: where it lives, its mode, and what a damaged or unwritable
// store does.
#include "UserStore.h"
#include "PasswordCipher.h"
#include "TempConfigHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

// Returns the text "<missing>" when the file cannot be opened, so a vanished file never compares
// equal to an empty one.
std::string Slurp(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// Gives the permission and special bits, or -1 if stat fails, so a missing file can never pass a
// mode check.
int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each test runs under a TempConfigHome, and the default store's path must start with its Path().
class UserStoreTest : public ::testing::Test {
  protected:
    TempConfigHome m_Home;
};

TEST_F(UserStoreTest, LivesInTheConfigFolderOwnerOnly) {
    TUserStore store;
    // rfind with a start position of 0 only matches at index 0, so this is a starts-with test.
    EXPECT_EQ(store.File().rfind(m_Home.Path(), 0), 0u) << store.File();
    StoreData data;
    ASSERT_TRUE(store.Read(data)); // no file yet: an empty store
    EXPECT_FALSE(data.HasKey("A"));
    ::umask(022);
    // Write hands the callback the data to change; the callback's return value decides whether
    // anything is saved.
    ASSERT_TRUE(store.Write([](StoreData& d) { return d.SetValue("A\\B", "v", "1"); }));
    // Under umask 022 a plain new file would get 0644, so 0600 here shows the store sets the mode
    // itself. The mode must stay 0600 on the second write too.
    EXPECT_EQ(Mode(store.File()), 0600);
    ASSERT_TRUE(store.Write([](StoreData& d) { return d.SetValue("A\\B", "v", "2"); }));
    EXPECT_EQ(Mode(store.File()), 0600);
    TUserStore again;
    ASSERT_TRUE(again.Read(data));
    EXPECT_EQ(data.Value("a\\b", "V"), "2");
    // Exact file layout: the first line, a blank line, then each key as a bracketed section.
    // Parent A appears as its own empty section before A\B.
    EXPECT_EQ(Slurp(store.File()), "Tessaly user store 1\n\n[A]\n\n[A\\B]\n\"v\"=\"2\"\n");
}

TEST_F(UserStoreTest, DamagedStoreIsReportedAndNeverOverwritten) {
    TUserStore store(m_Home.Path("s/store.reg"));
    QDir().mkpath(QString::fromStdString(m_Home.Path("s")));
    // The first line is valid, so the parser only fails at the unquoted third line.
    const std::string junk = "Tessaly user store 1\n[A]\ngarbage\n";
    {
        QFile f(QString::fromStdString(store.File()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk.data(), qint64(junk.size()));
    }
    ::chmod(store.File().c_str(), 0600);
    StoreData data;
    std::string why;
    EXPECT_FALSE(store.Read(data, &why));
    EXPECT_NE(why.find("damaged (line 3"), std::string::npos) << why;
    why.clear();
    // Write must fail on the damaged file instead of starting a new store over it. The
    // byte-for-byte compare then shows the junk was kept.
    EXPECT_FALSE(store.Write([](StoreData& d) { return d.SetValue("A", "v", "1"); }, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Slurp(store.File()), junk);
}

TEST_F(UserStoreTest, UnwritableFolderIsReported) {
    // Permission bits do not stop root, so the 0500 folder would not make Write fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir().mkpath(QString::fromStdString(m_Home.Path("ro")));
    ::chmod(m_Home.Path("ro").c_str(), 0500);
    TUserStore store(m_Home.Path("ro/store.reg"));
    std::string why;
    EXPECT_FALSE(store.Write([](StoreData& d) { return d.SetValue("A", "v", "1"); }, &why));
    EXPECT_FALSE(why.empty());
    ::chmod(m_Home.Path("ro").c_str(), 0700);
}

TEST_F(UserStoreTest, ABatchThatDeclinesWritesNothing) {
    TUserStore store(m_Home.Path("store.reg"));
    ASSERT_TRUE(store.Write([](StoreData& d) { return d.SetValue("A", "v", "1"); }));
    std::string before = Slurp(store.File());
    // The batch changes a value and then returns false. Write still returns true, so a declined
    // batch is not an error, and the file stays byte-identical.
    EXPECT_TRUE(store.Write([](StoreData& d) {
        d.SetValue("A", "v", "changed");
        return false;
    }));
    EXPECT_EQ(Slurp(store.File()), before);
}

// Whatever the umask, the folder the store makes is the owner's alone, and
// so are the store, its lock and its key.
TEST_F(UserStoreTest, FolderAndFilesAreMadeOwnerOnlyUnderAnyUmask) {
    const std::string folder = m_Home.Path("cfg/Quorvane Software/Tessaly");
    TUserStore store(folder + "/user-store.reg");
    // Under umask 0, new folders would be 0777 and files 0666 unless modes are set explicitly. The
    // old umask is put back before any assertion, so a failing check cannot leave umask 0 for
    // later tests.
    mode_t old = ::umask(0);
    bool written = store.Write([](StoreData& d) { return d.SetValue("A", "v", "1"); });
    bool keyed = bool(TPasswordCipher(store.KeyFile()).EncryptPassword("pw"));
    ::umask(old);
    ASSERT_TRUE(written && keyed);
    // Both the outer "cfg" folder and the nested store folder were created by the write and must
    // be 0700.
    EXPECT_EQ(Mode(m_Home.Path("cfg")), 0700);
    EXPECT_EQ(Mode(folder), 0700);
    // A lock file named after the store, with ".lock" appended, must exist beside it, as must the
    // key file.
    for (const std::string& file : {store.File(), store.File() + ".lock", store.KeyFile()})
        EXPECT_EQ(Mode(file), 0600) << file;
}

namespace {
// Runs the read on a thread of its own, so that a read that blocks fails the
// test instead of hanging it (the thread is left behind then).
std::optional<std::string> WithinSeconds(int seconds, std::function<std::string()> read) {
    // The packaged task's future becomes ready when the read returns. Detaching lets this function
    // return after the timeout even if the thread is still blocked.
    std::packaged_task<std::string()> task(std::move(read));
    std::future<std::string> answer = task.get_future();
    std::thread(std::move(task)).detach();
    if (answer.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
        return std::nullopt;
    // get() also rethrows any exception the read threw.
    return answer.get();
}

std::string UserName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    // Falls back to the numeric uid when there is no account entry, so the expected message can
    // still be built.
    return pw ? pw->pw_name : std::to_string(uid);
}

// An ASSERT inside a void helper only returns from the helper, and the calling test goes on. The
// chmod after writing sets the mode regardless of the umask.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
    f.close();
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}
} // namespace

// A store or key that is not the user's own, is open to others or is not a
// regular file is refused with what is wrong and the command that mends it;
// so is a damaged one. Each read returns at once.
TEST_F(UserStoreTest, AStoreOrKeyNotTheUsersOwnIsRefused) {
    const std::string folder = m_Home.Path("s");
    TUserStore store(folder + "/user-store.reg");
    const std::string S = store.File(), K = store.KeyFile();
    // The expected messages put the path in double quotes, so quoted copies are built once.
    const std::string qS = "\"" + S + "\"", qK = "\"" + K + "\"";
    const std::string good = "Tessaly user store 1\n\n[A]\n\"v\"=\"1\"\n";
    // Content the key reader accepts: the key cases other than "damaged key" expect a complaint
    // about mode, type, link or owner, not about content.
    const std::string key = std::string(64, 'a') + "\n";
    struct Case {
        const char* Name;
        std::function<void()> SetUp;
        bool OfKey; // else of the store
        std::string Message;
        bool NeedsRoot = false;
    };
    // The store messages name what others can do: read (0640), change (0602), or both (0666).
    const std::vector<Case> cases = {
        {"group-readable store", [&] { WriteFile(S, good, 0640); }, false,
         "The store file " + qS + " can be read by other users; run: chmod 600 " + qS},
        {"world-writable store", [&] { WriteFile(S, good, 0602); }, false,
         "The store file " + qS + " can be changed by other users; run: chmod 600 " + qS},
        {"store open to all", [&] { WriteFile(S, good, 0666); }, false,
         "The store file " + qS + " can be read and changed by other users; run: chmod 600 " + qS},
        {"damaged store", [&] { WriteFile(S, "Tessaly user store 1\n[A]\ngarbage\n", 0600); },
         false, "The store file " + qS + " is damaged (line 3: "},
        {"store is a FIFO", [&] { ASSERT_EQ(::mkfifo(S.c_str(), 0600), 0); }, false,
         "The store file " + qS + " is not a regular file"},
        {"store of another user",
         [&] {
             WriteFile(S, good, 0600);
             // Giving the file to uid and gid 65534 needs root, hence NeedsRoot on this case.
             ASSERT_EQ(::chown(S.c_str(), 65534, 65534), 0);
         },
         false,
         "The store file " + qS + " belongs to another user (" + UserName(65534) +
             "); run: chown " + UserName(::geteuid()) + " " + qS,
         true},
        {"group-readable key", [&] { WriteFile(K, key, 0640); }, true,
         "The key file " + qK + " can be read by other users; run: chmod 600 " + qK},
        {"damaged key", [&] { WriteFile(K, "not a key\n", 0600); }, true,
         "The key file " + qK + " is damaged"},
        {"key is a FIFO", [&] { ASSERT_EQ(::mkfifo(K.c_str(), 0600), 0); }, true,
         "The key file " + qK + " is not a regular file"},
        {"key is a link",
         [&] {
             WriteFile(folder + "/elsewhere", key, 0600);
             // The link points to a file that is itself acceptable, so the refusal can only come
             // from the link.
             ASSERT_EQ(::symlink((folder + "/elsewhere").c_str(), K.c_str()), 0);
         },
         true, "The key file " + qK + " is a symbolic link; put the file itself in its place"},
        {"key of another user",
         [&] {
             WriteFile(K, key, 0600);
             ASSERT_EQ(::chown(K.c_str(), 65534, 65534), 0);
         },
         true,
         "The key file " + qK + " belongs to another user (" + UserName(65534) + "); run: chown " +
             UserName(::geteuid()) + " " + qK,
         true},
    };
    bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A case that needs root prints its own skip line and moves on, since GTEST_SKIP would end
        // every remaining case too.
        if (c.NeedsRoot && !root) {
            std::printf("[ SKIPPED  ] %s: giving a file to another user needs root\n", c.Name);
            continue;
        }
        // The folder is rebuilt for each case, so files from an earlier case, such as a FIFO,
        // cannot affect the next.
        QDir(QString::fromStdString(folder)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        c.SetUp();
        std::vector<std::string> errors;
        if (c.OfKey) {
            // Both ways the key is wanted: to encipher (making no new key in
            // its place) and to decipher a saved password.
            auto made = WithinSeconds(5, [K] {
                std::string why;
                EXPECT_FALSE(TPasswordCipher(K).EncryptPassword("pw", &why));
                return why;
            });
            auto read = WithinSeconds(5, [K] {
                std::string why;
                // A short sealed-looking text, so that DecryptPassword goes as far as reading the
                // key and reports on it.
                EXPECT_EQ(TPasswordCipher(K).DecryptPassword("g1:AAAA", &why), "");
                return why;
            });
            ASSERT_TRUE(made && read) << "the key's read did not return";
            errors = {*made, *read};
        } else {
            auto read = WithinSeconds(5, [store] {
                StoreData data;
                std::string why;
                EXPECT_FALSE(store.Read(data, &why));
                return why;
            });
            auto written = WithinSeconds(5, [store] {
                std::string why;
                EXPECT_FALSE(
                    store.Write([](StoreData& d) { return d.SetValue("B", "v", "1"); }, &why));
                return why;
            });
            ASSERT_TRUE(read && written) << "the store's read did not return";
            errors = {*read, *written};
        }
        // Both the reading and the writing path must give the same message. Most cases must match
        // it exactly; the damaged store only has to start with it.
        for (const std::string& why : errors) {
            // The damaged store's message goes on with the reader's own words.
            if (std::string(c.Name) == "damaged store")
                EXPECT_EQ(why.rfind(c.Message, 0), 0u) << why;
            else
                EXPECT_EQ(why, c.Message);
        }
    }
}

} // namespace
} // namespace tessaly
