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

struct Ran {
    int status = -1;
    std::string out, err;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LastRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        root = home.path().toStdString() + "/";
        // Blanks and quotes in the profile's folder, as users name them.
        folder = root + "My \"Sites\" 100%/";
        site = folder + "site/";
        fs::create_directories(folder);
        fs::copy(TESSALY_TEST_DATA "/localsite", site, fs::copy_options::recursive);
        fs::remove(site + "sitemap.html");
        profileFile = folder + "lake side.qvt";
        TMapProfile profile;
        profile.setSpiderType(mstLocal);
        profile.setFileTypes(kDefaultFileTypes);
        profile.setIndexPage(site + "index.html");
        profile.setWebsite("http://www.example.com/");
        profile.setOutputFileName(site + "sitemap.html");
        profile.setMakeGoogleSM(true);
        profile.setAddImages(false);
        profile.setFileName(profileFile);
        WriteFileText(ProfileToBytes(profile), profileFile);
    }

    Ran Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_STATE_HOME", home.path() + "/state");
        p.setProcessEnvironment(env);
        p.start(TESSALY_EXE, args);
        Ran r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.out = p.readAllStandardOutput().toStdString();
        r.err = p.readAllStandardError().toStdString();
        if (p.exitStatus() == QProcess::NormalExit)
            r.status = p.exitCode();
        return r;
    }
    Ran LastRun(const std::string& profile) {
        return Run({"--last-run", QString::fromStdString(profile)});
    }
    std::vector<std::string> Records() const {
        std::vector<std::string> names;
        const std::string dir = root + "state/Tessaly/last-run";
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir))
                names.push_back(e.path().filename().string());
        return names;
    }

    QTemporaryDir home;
    std::string root, folder, site, profileFile;
};

TEST_F(LastRunTest, GoodThenFailedAutoRun_AreEachRecordedAndPrinted) {
    const Ran good = Run({"-auto", QString::fromStdString(profileFile)});
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_TRUE(Records()[0].starts_with("lake-side-")) << Records()[0];

    Ran shown = LastRun(profileFile);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Has(shown.out, "Profile:  " + profileFile + "\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "Run by:   tessaly -auto\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "Outcome:  succeeded (exit status 0)\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "Found:    7 items\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "Written:  ")) << shown.out;
    EXPECT_FALSE(Has(shown.out, "Written:  0 files")) << shown.out;
    EXPECT_FALSE(Has(shown.out, "Reason:")) << shown.out;

    // The site's folder is gone: the next run fails and its record says so.
    fs::remove_all(site);
    const Ran bad = Run({"-auto", QString::fromStdString(profileFile)});
    ASSERT_EQ(bad.status, 1);
    shown = LastRun(profileFile);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(Has(shown.out, "Outcome:  failed in the ")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "(exit status 1)\nReason:   ")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "Written:  0 files\n")) << shown.out;
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(LastRunTest, MapCommandWithProfile_IsRecordedToo) {
    const Ran r = Run({"map", "--profile", QString::fromStdString(profileFile), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Ran shown = LastRun(profileFile);
    EXPECT_TRUE(Has(shown.out, "Run by:   tessaly map --profile\n")) << shown.out;
    EXPECT_TRUE(Has(shown.out, "Outcome:  succeeded (exit status 0)\n")) << shown.out;
}

TEST_F(LastRunTest, NoRecordOrNoProfile_SaysSoAndFails) {
    const Ran none = LastRun(profileFile);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.empty());
    EXPECT_TRUE(Has(none.err, "tessaly: no unattended run of \"" + profileFile +
                                  "\" has been recorded (looked for " + root +
                                  "state/Tessaly/last-run/lake-side-"))
        << none.err;

    const Ran missing = Run({"--last-run"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "tessaly: --last-run needs a profile: tessaly --last-run PROFILE.qvt\n");
}

// The run is killed: its record keeps the start and says it did not end.
TEST(LastRunRecord, StartedOnly_SaysNoEndWasRecorded) {
    TLastRun run;
    run.Profile = "/p/x.qvt";
    run.Command = "tessaly -auto";
    run.Start = QDateTime::fromString("2026-12-12T10:00:00Z", Qt::ISODate);
    auto back = ParseLastRun(LastRunFileText(run));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->Ended);
    EXPECT_EQ(LastRunOutcomeWords(*back), "did not finish");
    EXPECT_TRUE(Has(LastRunReport(*back), "Ended:    no end was recorded")) << LastRunReport(*back);
}

TEST(LastRunRecord, EndedRecord_ReadsBackWhole) {
    TLastRun run;
    run.Profile = "/p/with\\back slash\nand line.qvt";
    run.Command = "tessaly -auto";
    run.Start = QDateTime::fromString("2026-12-12T10:00:00Z", Qt::ISODate);
    run.Ended = true;
    run.End = run.Start.addSecs(125);
    run.ExitStatus = 1;
    run.Step = "upload";
    run.Message = "Two\nlines \\n of reason";
    run.Found = 1234;
    run.Written = 2;
    run.Sent = 1;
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
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/a/site.qvt";
    const std::string b = dir.path().toStdString() + "/b/site.qvt";
    fs::create_directories(dir.path().toStdString() + "/a");
    WriteFileText("x", a);
    fs::create_symlink(a, dir.path().toStdString() + "/link.qvt");
    EXPECT_NE(LastRunFile(a), LastRunFile(b));
    EXPECT_EQ(LastRunFile(a), LastRunFile(dir.path().toStdString() + "/link.qvt"));
    EXPECT_TRUE(ExtractFileName(LastRunFile(b)).starts_with("site-"));
}

} // namespace
} // namespace tessaly
