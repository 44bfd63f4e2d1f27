// The record of a profile's last unattended run: written by "tessaly -auto"
// and "tessaly map --profile" as they end well or badly, read back by
// "tessaly --last-run PROFILE".
#include "LastRun.h"
#include "FileRoutines.h"
#include "MapProfile.h"
#include "ProfileFile.h"
#include "ProfileOptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// One child process's outcome. Status stays -1 when the process ran past the time limit or did not
// exit normally, so any assertion that expects 0, 1 or 2 fails in those cases.
struct Ran {
    int Status = -1;
    std::string Out, Err;
};

// A substring check. The report assertions use it so that each expected line matches wherever it
// appears in the output, whatever comes around it.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets a fresh temporary home holding a copied local site and a profile that points at
// it. Run starts the real executable with that home as HOME and as the XDG config, data and state
// roots. Last-run records therefore land under m_Root + "state/..." and can be listed by Records.
class LastRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Home.isValid());
        // m_Root ends in a slash, so later paths are built by plain concatenation.
        m_Root = m_Home.path().toStdString() + "/";
        // Blanks and quotes in the profile's folder, as users name them.
        m_Folder = m_Root + "My \"Sites\" 100%/";
        m_Site = m_Folder + "site/";
        fs::create_directories(m_Folder);
        // Copies the sample site under the oddly named folder. The profile's paths, and the path
        // printed back by --last-run, must then survive blanks, quotes and a percent sign.
        fs::copy(TESSALY_TEST_DATA "/localsite", m_Site, fs::copy_options::recursive);
        // The sample's sitemap.html is removed so that the map the run writes under that name is
        // the only such file.
        fs::remove(m_Site + "sitemap.html");
        // The blank in "lake side" shows up as a hyphen in the record's name. The first test
        // expects the name to start with "lake-side-".
        m_ProfileFile = m_Folder + "lake side.qvt";
        TMapProfile profile;
        profile.SetSpiderType(mstLocal);
        profile.SetFileTypes(kDefaultFileTypes);
        profile.SetIndexPage(m_Site + "index.html");
        profile.SetWebsite("http://www.example.com/");
        profile.SetOutputFileName(m_Site + "sitemap.html");
        profile.SetMakeGoogleSM(true);
        profile.SetAddImages(false);
        // The profile carries its own path before it is serialised and written to that same path.
        profile.SetFileName(m_ProfileFile);
        WriteFileText(ProfileToBytes(profile), m_ProfileFile);
    }

    Ran Run(const QStringList& args) {
        QProcess p;
        // Display variables are stripped and the offscreen platform is forced, so nothing the
        // process starts can reach a real screen.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_Home.path());
        env.insert("XDG_CONFIG_HOME", m_Home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_Home.path() + "/data");
        env.insert("XDG_STATE_HOME", m_Home.path() + "/state");
        p.setProcessEnvironment(env);
        p.start(TESSALY_EXE, args);
        Ran r;
        // On a 60-second timeout the process is killed and reaped, and an empty Ran comes back
        // with Status -1.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.Out = p.readAllStandardOutput().toStdString();
        r.Err = p.readAllStandardError().toStdString();
        // A crash leaves Status at -1, so only a normal exit yields a comparable exit code.
        if (p.exitStatus() == QProcess::NormalExit)
            r.Status = p.exitCode();
        return r;
    }
    // Reads back the record of the given profile through the same executable.
    Ran LastRun(const std::string& profile) {
        return Run({"--last-run", QString::fromStdString(profile)});
    }
    // Lists the record files by name. The list is empty when the directory does not exist yet,
    // which is the case before any unattended run has ended or started.
    std::vector<std::string> Records() const {
        std::vector<std::string> names;
        const std::string dir = m_Root + "state/Tessaly/last-run";
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir))
                names.push_back(e.path().filename().string());
        return names;
    }

    QTemporaryDir m_Home;
    std::string m_Root, m_Folder, m_Site, m_ProfileFile;
};

TEST_F(LastRunTest, GoodThenFailedAutoRun_AreEachRecordedAndPrinted) {
    const Ran good = Run({"-auto", QString::fromStdString(m_ProfileFile)});
    ASSERT_EQ(good.Status, 0) << good.Err;
    // One run gives exactly one record file.
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_TRUE(Records()[0].starts_with("lake-side-")) << Records()[0];

    Ran shown = LastRun(m_ProfileFile);
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_TRUE(Has(shown.Out, "Profile:  " + m_ProfileFile + "\n")) << shown.Out;
    EXPECT_TRUE(Has(shown.Out, "Run by:   tessaly -auto\n")) << shown.Out;
    EXPECT_TRUE(Has(shown.Out, "Outcome:  succeeded (exit status 0)\n")) << shown.Out;
    // The copied sample site yields 7 items.
    EXPECT_TRUE(Has(shown.Out, "Found:    7 items\n")) << shown.Out;
    EXPECT_TRUE(Has(shown.Out, "Written:  ")) << shown.Out;
    // A good run reports a nonzero count of written files; the failed run below reports 0.
    EXPECT_FALSE(Has(shown.Out, "Written:  0 files")) << shown.Out;
    EXPECT_FALSE(Has(shown.Out, "Reason:")) << shown.Out;

    // The site's folder is gone: the next run fails and its record says so.
    fs::remove_all(m_Site);
    // With the site folder removed, the same -auto run fails with exit status 1.
    const Ran bad = Run({"-auto", QString::fromStdString(m_ProfileFile)});
    ASSERT_EQ(bad.Status, 1);
    shown = LastRun(m_ProfileFile);
    EXPECT_EQ(shown.Status, 0) << shown.Err;
    EXPECT_TRUE(Has(shown.Out, "Outcome:  failed in the ")) << shown.Out;
    // A failed outcome is followed directly by a Reason line, which the good run's report lacks.
    EXPECT_TRUE(Has(shown.Out, "(exit status 1)\nReason:   ")) << shown.Out;
    EXPECT_TRUE(Has(shown.Out, "Written:  0 files\n")) << shown.Out;
    // Still one file: the failed run's record replaced the good one rather than adding a second.
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(LastRunTest, MapCommandWithProfile_IsRecordedToo) {
    // --quiet does not stop the run from being recorded under its own command name.
    const Ran r = Run({"map", "--profile", QString::fromStdString(m_ProfileFile), "--quiet"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Ran shown = LastRun(m_ProfileFile);
    EXPECT_TRUE(Has(shown.Out, "Run by:   tessaly map --profile\n")) << shown.Out;
    EXPECT_TRUE(Has(shown.Out, "Outcome:  succeeded (exit status 0)\n")) << shown.Out;
}

TEST_F(LastRunTest, NoRecordOrNoProfile_SaysSoAndFails) {
    // No run has happened yet in this home. The lookup exits 1, prints nothing on standard output,
    // and names the record path prefix it looked for under XDG_STATE_HOME.
    const Ran none = LastRun(m_ProfileFile);
    EXPECT_EQ(none.Status, 1);
    EXPECT_TRUE(none.Out.empty());
    EXPECT_TRUE(Has(none.Err, "tessaly: no unattended run of \"" + m_ProfileFile +
                                  "\" has been recorded (looked for " + m_Root +
                                  "state/Tessaly/last-run/lake-side-"))
        << none.Err;

    // Leaving out the profile is a usage error with status 2, unlike the missing record's status
    // 1.
    const Ran missing = Run({"--last-run"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_EQ(missing.Err, "tessaly: --last-run needs a profile: tessaly --last-run PROFILE.qvt\n");
}

// The run is killed: its record keeps the start and says it did not end.
TEST(LastRunRecord, StartedOnly_SaysNoEndWasRecorded) {
    // Built in memory with Ended left false, the state a killed run leaves its record in.
    TLastRun run;
    run.Profile = "/p/x.qvt";
    run.Command = "tessaly -auto";
    run.Start = QDateTime::fromString("2026-12-12T10:00:00Z", Qt::ISODate);
    // LastRunFileText and ParseLastRun must round-trip. ParseLastRun returns an empty
    // optional-like value on text it rejects.
    auto back = ParseLastRun(LastRunFileText(run));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->Ended);
    EXPECT_EQ(LastRunOutcomeWords(*back), "did not finish");
    EXPECT_TRUE(Has(LastRunReport(*back), "Ended:    no end was recorded")) << LastRunReport(*back);
}

TEST(LastRunRecord, EndedRecord_ReadsBackWhole) {
    TLastRun run;
    // A backslash and a real newline in the profile path, and both a real newline and a literal
    // backslash-n in the message. The text form must escape these and still tell them apart on
    // reading.
    run.Profile = "/p/with\\back slash\nand line.qvt";
    run.Command = "tessaly -auto";
    run.Start = QDateTime::fromString("2026-12-12T10:00:00Z", Qt::ISODate);
    run.Ended = true;
    // 125 seconds is reported as "2 minutes 5 seconds".
    run.End = run.Start.addSecs(125);
    run.ExitStatus = 1;
    run.Step = "upload";
    run.Message = "Two\nlines \\n of reason";
    run.Found = 1234;
    run.Written = 2;
    run.Sent = 1;
    // Above the 32-bit range (4,294,967,295), so this checks that the byte count survives as 64
    // bits and is grouped with commas.
    run.BytesSent = 5000000000;
    auto back = ParseLastRun(LastRunFileText(run));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Profile, run.Profile);
    EXPECT_EQ(back->Message, run.Message);
    EXPECT_EQ(back->End, run.End);
    EXPECT_EQ(back->BytesSent, run.BytesSent);
    EXPECT_EQ(LastRunOutcomeWords(*back), "failed in the upload step");
    const std::string report = LastRunReport(*back);
    EXPECT_TRUE(Has(report, "(after 2 minutes 5 seconds)")) << report;
    EXPECT_TRUE(Has(report, "Found:    1,234 items\n")) << report;
    EXPECT_TRUE(Has(report, "Sent:     1 file, 5,000,000,000 bytes\n")) << report;

    // Each text lacks something a record needs: everything, a start, a readable start, a status,
    // or a numeric status. Each must be rejected.
    for (const char* damaged :
         {"", "profile=/p\n", "profile=/p\nstart=yesterday\n",
          "profile=/p\nstart=2026-12-12T10:00:00Z\nend=2026-12-12T10:00:01Z\n",
          "profile=/p\nstart=2026-12-12T10:00:00Z\nend=2026-12-12T10:00:01Z\n"
          "status=x\n"})
        EXPECT_FALSE(ParseLastRun(damaged)) << damaged;
}

// Profiles of one name in two folders keep a record each; a link to a
// profile shares the profile's.
TEST(LastRunRecord, FileIsPerProfilePath) {
    // Record names are keyed on the resolved profile path. Two site.qvt files in different folders
    // get different records, while a symlink resolves to its target's record.
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/a/site.qvt";
    const std::string b = dir.path().toStdString() + "/b/site.qvt";
    fs::create_directories(dir.path().toStdString() + "/a");
    // a must exist for the link to resolve. b is never created, so LastRunFile must also accept a
    // path that is not on disk.
    WriteFileText("x", a);
    fs::create_symlink(a, dir.path().toStdString() + "/link.qvt");
    EXPECT_NE(LastRunFile(a), LastRunFile(b));
    EXPECT_EQ(LastRunFile(a), LastRunFile(dir.path().toStdString() + "/link.qvt"));
    // The record name starts with the profile's stem followed by a hyphen.
    EXPECT_TRUE(ExtractFileName(LastRunFile(b)).starts_with("site-"));
}

} // namespace
} // namespace tessaly
