#include "CommandLine.h"
#include "MainWindowFixture.h"
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace tessaly;
using namespace tessaly::test;

TEST(CommandLine, EarlyActionsAndTheAutoSwitch) {
    EXPECT_EQ(EarlyCommandLineAction({"--help"}), EarlyAction::Help);
    EXPECT_EQ(EarlyCommandLineAction({"a.qvt", "--version"}), EarlyAction::Version);
    EXPECT_EQ(EarlyCommandLineAction({"a.qvt", "-auto"}), EarlyAction::Unattended);
    EXPECT_EQ(EarlyCommandLineAction({"--verison"}), EarlyAction::UnknownOption);
    EXPECT_EQ(UnknownOption({"/home/u/x.qvt", "-x", "--dry"}), "--dry");
    EXPECT_EQ(EarlyCommandLineAction({"/home/u/x.qvt"}, false), EarlyAction::NeedsDisplay);
    EXPECT_EQ(EarlyCommandLineAction({"/home/u/x.qvt", "/Auto"}, false), EarlyAction::Unattended);
    for (const char* s : {"-auto", "/auto", "/AUTO", "-Auto"})
        EXPECT_TRUE(IsAutoSwitch(s)) << s;
    for (const char* s : {"auto", "--auto", "-autox", "/aut"})
        EXPECT_FALSE(IsAutoSwitch(s)) << s;
}

class StartUp : public MainWindowTest {};

// An unattended run is no window: it runs where no platform plugin could be
// loaded at all, takes the switch before or after the profile, writes the
// maps and says nothing when all is well (a profile that names no site
// uploads nothing and says nothing of it).
TEST(UnattendedProcess, RunsWithoutAWindowAndSaysNothingWhenAllIsWell) {
    QTemporaryDir home;
    const std::string root = home.path().toStdString() + "/";
    QDir().mkpath(home.path() + "/site");
    WriteFileText("<html><title>Home</title></html>", root + "site/index.html");
    TMapProfile p;
    p.SetSpiderType(mstLocal);
    p.SetIndexPage(root + "site/index.html");
    p.SetWebsite("http://www.example.com/");
    p.SetOutputFileName(root + "site/sitemap.html");
    p.SetAddImages(false);
    const std::string file = root + "demo.qvt";
    WriteFileText(ProfileToBytes(p), file);
    const QStringList orders[] = {{"-auto", QString::fromStdString(file)},
                                  {QString::fromStdString(file), "/AUTO"}};
    for (const auto& args : orders) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QFile::remove(QString::fromStdString(root + "site/sitemap.html"));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        // A window, or anything else of the desktop, would fail to start here.
        env.insert("QT_QPA_PLATFORM", "no-such-platform");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        run.setProcessEnvironment(env);
        run.start(TESSALY_EXE, args);
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_EQ(run.readAllStandardError().toStdString(), "");
        EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "site/sitemap.html")));
        EXPECT_TRUE(QFile::exists(QString::fromStdString(root + "site/sitemap.xml")));
    }
}

TEST_F(StartUp, AFirstArgumentThatNamesNoFileBecomesTheProfileName) {
    auto& w = Open({"/nowhere/new.qvt"});
    EXPECT_EQ(w.Profile().FileName(), "/nowhere/new.qvt");
    EXPECT_FALSE(w.Profile().Untitled);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Quorvane Google Tessaly 4.5 - /nowhere/new.qvt");
}

// The program as a process: options begin with "--" (or are the unattended
// switch); anything else names a profile, so a path that begins with "/"
// stays a path. An unknown option and a window without a display both end at
// once with status 2.
TEST(CommandLineProcess, UnknownOptionsPathsAndNoDisplay) {
    QTemporaryDir home;
    struct Case {
        const char* What;
        QStringList Args;
        bool Display;
        int Status;
        const char* Err;
    };
    const Case cases[] = {
        {"misspelt option", {"--verison"}, false, 2, "tessaly: unknown option \"--verison\""},
        {"unknown option with a profile", {"-auto", "--dry", "x.qvt"}, true, 2, "Usage: tessaly"},
        {"no display, no -auto", {}, false, 2, "there is no display"},
        {"no display, a profile only", {"/tmp/x.qvt"}, false, 2, "there is no display"},
        {"-AUTO without a display runs",
         {"-AUTO", "/nowhere/x.qvt"},
         false,
         1,
         "Cannot open file \"/nowhere/x.qvt\""},
        {"/auto is the switch, not a path",
         {"/nowhere/y.qvt", "/auto"},
         false,
         1,
         "Cannot open file \"/nowhere/y.qvt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
            env.remove(name);
        if (c.Display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        p.setProcessEnvironment(env);
        p.start(TESSALY_EXE, c.Args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.Status);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.Err), std::string::npos) << err;
    }
}
