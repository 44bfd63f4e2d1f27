// Unattended runs always end: with a message on standard error and a
// non-zero status when they cannot do their work, never waiting for a person,
// and never writing over a file that failed to open as a profile.
#include "MainWindowFixture.h"
#include "ProfileFile.h"
#include "RunTessaly.h"

#include <QAction>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::test;
namespace fs = std::filesystem;

namespace {
// A profile whose first property has a text where a flag belongs.
std::string WrongValueTypeProfile() {
    using namespace std::string_literals;
    // The s suffix makes these std::string literals, so the embedded zero bytes are kept; a plain
    // char literal would stop at the first \0.
    return "TPF0\x0bTMapProfile\0\x09"s + "AddImages\x06\x01x\0\0"s;
}

// A valid serialized profile, used only as a source of bytes to cut in half; the index page it
// names is never read here.
std::string GoodProfileBytes() {
    TMapProfile p;
    p.SetSpiderType(mstLocal);
    p.SetIndexPage("/nonexistent/index.html");
    p.SetWebsite("http://www.example.com/");
    return ProfileToBytes(p);
}

// One bad file: its label for the trace, the bytes written to disk, and the reason that must end
// the error message.
struct BadFile {
    const char* What;
    std::string Bytes;
    std::string Error; // the reason the message ends with
};

// The truncated case keeps the first half of a valid profile, so a 200-byte profile gives 100
// bytes. It must fail with a read error, while a page or an empty file fails on its format.
std::vector<BadFile> BadProfiles() {
    std::string good = GoodProfileBytes();
    return {
        {"a page passed by mistake", "<html><title>Home</title></html>\n", "Invalid stream format"},
        {"an empty file", "", "Invalid stream format"},
        {"a truncated profile", good.substr(0, good.size() / 2), "Stream read error"},
        {"a profile with a wrong value type", WrongValueTypeProfile(), "Invalid property value"},
    };
}

// Binary mode and istreambuf_iterator return every byte, zeros included, so the result compares
// exactly with what WriteAll wrote. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before the next line reads or runs it.
void WriteAll(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}
} // namespace

class FailedOpen : public MainWindowTest {};

// Each bad file goes through three paths: an unattended run, a name on the window's command line,
// and the File menu. After each one the file must still hold exactly its original bytes.
TEST_F(FailedOpen, AFileThatFailsToOpenIsNeverWrittenOver) {
    for (const BadFile& bad : BadProfiles()) {
        SCOPED_TRACE(bad.What);
        const std::string file = Path("site.qvt");
        WriteAll(file, bad.Bytes);
        // For the empty file this gives: Cannot read the profile "<dir>/site.qvt". Invalid stream
        // format
        const std::string message = "Cannot read the profile \"" + file + "\". " + bad.Error;

        // Unattended: the run fails and ends.
        RunResult r = RunTessaly({"-auto", QString::fromStdString(file)}, m_Dir.path(), 30000);
        EXPECT_TRUE(r.Ended);
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
        // No "Save Profile" text on standard error shows the failed run offered no save.
        EXPECT_EQ(r.Err.find("Save Profile"), std::string::npos) << r.Err;
        EXPECT_EQ(ReadAll(file), bad.Bytes);

        // Named on the command line of the window, then closed.
        m_Prompts.Messages.clear();
        Open({QString::fromStdString(file)});
        EXPECT_EQ(m_Prompts.Texts(), std::vector<std::string>{message});
        // An unmodified profile that does not carry the bad file's name leaves nothing that a
        // later save could write over it.
        EXPECT_FALSE(m_Window->Profile().Modified);
        EXPECT_NE(m_Window->Profile().FileName(), file);
        m_Window->close();
        EXPECT_FALSE(m_Window->isVisible());
        // The failure message is still the only one, so closing asked no question about saving.
        EXPECT_EQ(m_Prompts.Messages.size(), 1u) << "no close query";
        EXPECT_EQ(ReadAll(file), bad.Bytes);

        // Opened from the File menu, then closed.
        m_Prompts.Messages.clear();
        Open();
        // The file choice is queued before miOpen is triggered, so the open dialog takes it
        // without waiting.
        m_Prompts.ChooseFileNext(file);
        m_Window->findChild<QAction*>("miOpen")->trigger();
        m_Window->close();
        EXPECT_EQ(m_Prompts.Texts(), std::vector<std::string>{message});
        EXPECT_EQ(ReadAll(file), bad.Bytes);
    }
}

// Each test gets a fresh temporary tree: a site folder with an index page, a profiles folder, and
// a local profile whose site map goes into the site folder.
class UnattendedEnds : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path().toStdString() + "/";
        // Open to the program when it runs as another user.
        fs::permissions(Root, fs::perms::all);
        fs::create_directories(Root + "site");
        fs::create_directories(Root + "profiles");
        WriteAll(Root + "site/index.html", "<html><title>Home</title></html>");
        Profile.SetSpiderType(mstLocal);
        Profile.SetIndexPage(Root + "site/index.html");
        Profile.SetWebsite("http://www.example.com/");
        Profile.SetOutputFileName(Root + "site/sitemap.html");
        Profile.SetAddImages(false);
        ProfileFile = Root + "profiles/site.qvt";
    }
    // chmod follows symlinks, so the link to /dev/zero is skipped to keep the device itself
    // unchanged.
    void TearDown() override {
        // Give everything back to the test so the folder can be removed.
        for (const auto& entry : fs::recursive_directory_iterator(Root))
            if (!entry.is_symlink())
                ::chmod(entry.path().c_str(), 0777);
    }
    // Writes the profile, lets fix spoil it, runs it and hands back the result.
    RunResult Run(const std::function<void()>& fix = {}) {
        // The profile is rewritten on every run so a case's change to Profile takes effect.
        // Permissions are then reset before fix runs, so one case's damage is undone and the next
        // case's damage is kept.
        WriteFileText(ProfileToBytes(Profile), ProfileFile);
        for (const auto& entry : fs::recursive_directory_iterator(Root))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
        if (fix)
            fix();
        return RunTessaly({"-auto", QString::fromStdString(ProfileFile)}, Dir.path(), 30000, true);
    }
    QTemporaryDir Dir;
    std::string Root, ProfileFile;
    TMapProfile Profile;
};

// Each case either changes the profile before it is written or spoils the written file afterwards.
TEST_F(UnattendedEnds, EveryRunThatCannotDoItsWorkEndsWithAMessageAndAFailure) {
    struct Case {
        const char* What;
        std::function<void(TMapProfile&)> Change;
        std::function<void(UnattendedEnds&)> Spoil;
        std::string Message;
    };
    const Case cases[] = {
        {"empty website address",
         [](TMapProfile& p) {
             p.SetSpiderType(mstWebsite);
             p.SetWebsite("");
         },
         {},
         "Please enter your website address."},
        {"malformed website address",
         [](TMapProfile& p) {
             p.SetSpiderType(mstWebsite);
             p.SetWebsite("ftp://x");
         },
         {},
         "The website address must begin with \"http://\" or \"https://\"."},
        {"index page folder missing",
         [](TMapProfile& p) { p.SetIndexPage("/no/such/folder/index.html"); },
         {},
         "The Index Page folder cannot be found, please enter a valid path."},
        // A profile that cannot be written back is no failure: a run writes
        // it only after it has done its work, and then warns.
        {"profile unreadable",
         {},
         [](UnattendedEnds& t) { ::chmod(t.ProfileFile.c_str(), 0); },
         "Cannot open file \"PROFILE\". Permission denied"},
        {"profile is a pipe",
         {},
         [](UnattendedEnds& t) {
             // mkfifo fails on an existing path, so the written profile is removed first.
             fs::remove(t.ProfileFile);
             ::mkfifo(t.ProfileFile.c_str(), 0666);
         },
         "Cannot open file \"PROFILE\". It is not a regular file."},
        {"profile is a device",
         {},
         [](UnattendedEnds& t) {
             fs::remove(t.ProfileFile);
             // A symlink to /dev/zero puts a character device where the profile should be.
             fs::create_symlink("/dev/zero", t.ProfileFile);
         },
         "Cannot open file \"PROFILE\". It is not a regular file."},
        {"output goes to the editor",
         [](TMapProfile& p) { p.SetOutputType(moutEditor); },
         {},
         "The profile \"PROFILE\" shows its site map in the editor, which an unattended run "
         "cannot do."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The copy is restored after the run, so each case starts from the profile built in SetUp.
        TMapProfile saved = Profile;
        if (c.Change)
            c.Change(Profile);
        RunResult r = Run([&] {
            if (c.Spoil)
                c.Spoil(*this);
        });
        Profile = saved;
        std::string message = c.Message;
        // Seven is the length of "PROFILE"; only its first occurrence is replaced by the profile's
        // path.
        if (auto at = message.find("PROFILE"); at != std::string::npos)
            message.replace(at, 7, ProfileFile);
        EXPECT_TRUE(r.Ended);
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
        // Removing the file clears any pipe or link a case left, so the next Run writes a plain
        // file.
        fs::remove(ProfileFile);
    }
}

TEST_F(UnattendedEnds, DamagedSettingsAreAWarningNotAFailure) {
    fs::create_directories(Root + "config/Quorvane Software/Tessaly");
    // The settings file begins like a stream but is cut short, so it cannot be read.
    WriteAll(Root + "config/Quorvane Software/Tessaly/SiteMap.dat", "TPF0 damaged");
    RunResult r = Run();
    EXPECT_TRUE(r.Ended);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("could not be read; the default settings are used."), std::string::npos)
        << r.Err;
    // The written site map shows the run did its work despite the warning.
    EXPECT_TRUE(fs::exists(Root + "site/sitemap.html"));
}
