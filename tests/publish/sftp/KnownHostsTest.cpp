// The known_hosts helpers without a server: the name a host is filed under,
// where the file is, and adding a line to it.
#include "KnownHosts.h"
#include "TempConfigHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessaly {
namespace {

// Reads the whole file as text. "(missing)" stands for a file that cannot be opened, so each check
// stays a single string comparison.
std::string Contents(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "(missing)";
}

// Returns the permission bits, masked with 0777 so the file-type bits drop out, or -1 when stat
// fails.
int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Port 22 gives the bare host and any other port the bracketed [host]:port form. An IPv6 address
// on port 22 stays unbracketed.
TEST(KnownHosts, NamesFollowOpenSsh) {
    const struct {
        const char* Host;
        int Port;
        const char* Name;
    } cases[] = {{"example.com", 22, "example.com"},
                 {"example.com", 2222, "[example.com]:2222"},
                 {"127.0.0.1", 10022, "[127.0.0.1]:10022"},
                 {"::1", 22, "::1"}};
    for (const auto& c : cases)
        EXPECT_EQ(KnownHostsName(c.Host, c.Port), c.Name) << c.Host << ":" << c.Port;
}

// With the home folder supplied by TempConfigHome, the path resolves under it. ShortHomePath swaps
// that prefix for "~" and leaves any other path as it is.
TEST(KnownHosts, TheFileIsFoundThroughHome) {
    TempConfigHome home;
    EXPECT_EQ(KnownHostsPath(), home.Path(".ssh/known_hosts"));
    EXPECT_EQ(ShortHomePath(KnownHostsPath()), "~/.ssh/known_hosts");
    EXPECT_EQ(ShortHomePath("/elsewhere/known_hosts"), "/elsewhere/known_hosts");
}

// The first append creates .ssh as 0700 and the file as 0600. After a hand-written line with no
// line break, the next append still leaves the two lines apart. An empty line, or one holding LF
// or CR, is refused with a message and leaves the file as it was.
TEST(KnownHosts, AppendMakesPrivateFolderAndFileAndKeepsTheLastLineWhole) {
    TempConfigHome home;
    const std::string file = KnownHostsPath();
    std::string error;
    ASSERT_TRUE(AppendKnownHost(file, "[h]:2222 ssh-ed25519 AAAA1", error)) << error;
    EXPECT_EQ(Mode(home.Path(".ssh")), 0700);
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(Contents(file), "[h]:2222 ssh-ed25519 AAAA1\n");

    // A file edited by hand whose last line has no line break.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("other ssh-rsa BBBB");
    f.close();
    ASSERT_TRUE(AppendKnownHost(file, "h ssh-ed25519 CCCC", error)) << error;
    EXPECT_EQ(Contents(file),
              "[h]:2222 ssh-ed25519 AAAA1\nother ssh-rsa BBBB\nh ssh-ed25519 CCCC\n");

    for (const std::string& bad : {std::string(), std::string("h ssh-ed25519 A\nx ssh-rsa B"),
                                   std::string("h ssh-ed25519 A\r")}) {
        error.clear();
        EXPECT_FALSE(AppendKnownHost(file, bad, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(Contents(file),
              "[h]:2222 ssh-ed25519 AAAA1\nother ssh-rsa BBBB\nh ssh-ed25519 CCCC\n");
}

// A plain file named "blocked" sits where the folder has to go, so the folder cannot be made and
// the error names that path.
TEST(KnownHosts, AppendReportsAFolderThatCannotBeMade) {
    TempConfigHome home;
    QFile blocker(QString::fromStdString(home.Path("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::string error;
    EXPECT_FALSE(AppendKnownHost(home.Path("blocked/known_hosts"), "h ssh-ed25519 A", error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

} // namespace
} // namespace tessaly
