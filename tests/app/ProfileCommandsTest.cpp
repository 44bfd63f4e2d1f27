/*
 * Exercises the main window's profile commands: opening a profile from the menu or by path, saving
 * with or without a file dialog, saving automatically beside the output, and keeping the last file
 * in the settings across runs. Profiles are written to disk with ProfileToBytes and read back with
 * ProfileFromBytes, so the window is checked against the stored form, not only its own state. File
 * dialogs and messages go through m_Prompts, which the tests pre-answer with ChooseFileNext and
 * read back afterwards.
 */
#include "MainWindowFixture.h"
#include "ProfileFile.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <fstream>

using namespace tessaly;
using namespace tessaly::test;

class ProfileCommands : public MainWindowTest {
  protected:
    // Writes a profile file and returns its path.
    std::string WriteProfile(const std::string& name, const TMapProfile& p) {
        std::string file = Path(name);
        WriteFileText(ProfileToBytes(p), file);
        return file;
    }
    // A local-spider profile whose output format and XML sitemap flag differ from what opening
    // forces, so the tests can see both replaced; its ignore list ends in CRLF, like stored lists.
    TMapProfile LocalProfile() {
        TMapProfile p;
        p.SetSpiderType(mstLocal);
        p.SetIndexPage(Path("index.html"));
        p.SetWebsite("http://local.example/");
        p.SetIgnoreFolders(Path("tmp/") + "\r\n");
        p.SetOutputFormat(mfmtTree);
        p.SetMakeGoogleSM(false);
        return p;
    }
};

TEST_F(ProfileCommands, OpenCommandReadsAndShowsTheProfile) {
    std::string file = WriteProfile("site.qvt", LocalProfile());
    auto& w = Open();
    m_Prompts.ChooseFileNext(file);
    w.findChild<QAction*>("miOpen")->trigger();

    ASSERT_EQ(m_Prompts.FileRequests.size(), 1u);
    // The open dialog's filter uses the pipe-separated form, description|pattern.
    EXPECT_EQ(m_Prompts.FileRequests[0].Filter, "Quorvane Google Tessaly Profile (*.qvt)|*.qvt");
    // The title joins the product caption and the full path that was opened.
    EXPECT_EQ(w.windowTitle(), QString::fromStdString("Quorvane Google Tessaly 4.5 - " + file));
    EXPECT_TRUE(Find<QRadioButton>("optLocal")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("editIndex")->text().toStdString(), Path("index.html"));
    EXPECT_EQ(Find<QLineEdit>("editWebsite")->text(), "http://local.example/");
    // Whatever the file held, the list layout and the XML sitemap are used.
    EXPECT_EQ(w.Profile().OutputFormat(), mfmtList);
    EXPECT_TRUE(w.Profile().MakeGoogleSM());
    EXPECT_FALSE(w.Profile().Modified);
    EXPECT_EQ(w.Settings().LastFile, file);
}

TEST_F(ProfileCommands, AMovedProfileOpensUnderItsNewPathAndSavesThere) {
    TMapProfile p = LocalProfile();
    // The name stored inside the file differs from where the file lies on disk.
    p.SetFileName("/somewhere/else/old.qvt");
    std::string file = WriteProfile("moved.qvt", p);
    auto& w = Open();
    w.OpenProfile(file);
    // Opening uses the path on disk, not the stored name, so the save below writes back to that
    // path without asking for one.
    EXPECT_EQ(w.Profile().FileName(), file);
    Find<QLineEdit>("editWebsite")->setText("http://new.example/");
    w.findChild<QAction*>("miSave")->trigger();
    EXPECT_TRUE(m_Prompts.FileRequests.empty());
    TMapProfile back;
    ProfileFromBytes(ReadFileText(file), back);
    EXPECT_EQ(back.Website(), "http://new.example/");
    // The saved file records its new path as its own name.
    EXPECT_EQ(back.FileName(), file);
}

TEST_F(ProfileCommands, SpiderProfileAfterALocalOneLeavesNoLocalValues) {
    std::string local = WriteProfile("local.qvt", LocalProfile());
    TMapProfile spider;
    spider.SetWebsite("http://spider.example/");
    std::string web = WriteProfile("web.qvt", spider);
    auto& w = Open();
    w.OpenProfile(local);
    // A website profile opened after a local one has to clear the index page and both ignore
    // lists, not carry over the earlier profile's values.
    w.OpenProfile(web);
    EXPECT_EQ(w.Profile().IndexPage(), "");
    EXPECT_EQ(w.Profile().IgnoreFolders(), "");
    EXPECT_EQ(w.Profile().IgnoreFiles(), "");
    EXPECT_TRUE(Find<QRadioButton>("optWebsite")->isChecked());
}

TEST_F(ProfileCommands, ABrokenProfileIsReportedAndChangesNothing) {
    std::string good = WriteProfile("good.qvt", LocalProfile());
    std::string bad = Path("bad.qvt");
    std::string bytes = ReadFileText(good);
    // Only the first half of a valid profile's bytes is written, so reading stops short and gives
    // the stream read error.
    std::ofstream(bad, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    auto& w = Open();
    w.OpenProfile(good);
    w.OpenProfile(bad);
    EXPECT_EQ(m_Prompts.Texts(), std::vector<std::string>{"Cannot read the profile \"" + bad +
                                                          "\". Stream read error"});
    EXPECT_EQ(m_Prompts.Messages[0].Caption, "Error");
    // The failed open keeps the previously loaded profile in place, unmodified.
    EXPECT_EQ(w.Profile().FileName(), good);
    EXPECT_EQ(w.Profile().IndexPage(), Path("index.html"));
    EXPECT_FALSE(w.Profile().Modified);
    // The settings name the file, so a start with "load last" tries it again.
    EXPECT_EQ(w.Settings().LastFile, bad);
}

TEST_F(ProfileCommands, SavingAnUntitledProfileOffersTheProfilesFolder) {
    auto& w = Open();
    // A nullopt choice cancels the save dialog, so SaveProfile returns false after one file
    // request.
    m_Prompts.ChooseFileNext(std::nullopt);
    EXPECT_FALSE(w.SaveProfile());
    ASSERT_EQ(m_Prompts.FileRequests.size(), 1u);
    const FileRequest& req = m_Prompts.FileRequests[0];
    EXPECT_EQ(req.Kind, FileRequest::Save);
    // An untitled profile has no folder of its own, so the dialog opens in the Profiles folder
    // with Untitled.qvt, the qvt extension and an overwrite question.
    EXPECT_EQ(req.InitialFolder, Path("Profiles/"));
    EXPECT_EQ(req.FileName, "Untitled.qvt");
    EXPECT_EQ(req.DefaultExt, "qvt");
    EXPECT_TRUE(req.OverwritePrompt);
}

TEST_F(ProfileCommands, AFailedWriteIntoAMissingFolderIsReported) {
    auto& w = Open();
    std::string file = Path("gone/site.qvt");
    m_Prompts.ChooseFileNext(file);
    // The write fails because the test creates no gone folder. The profile stays modified, yet
    // LastFile already names the chosen file.
    EXPECT_FALSE(w.SaveProfileAs());
    EXPECT_TRUE(w.Profile().Modified);
    EXPECT_EQ(w.Settings().LastFile, file);
    ASSERT_EQ(m_Prompts.Messages.size(), 1u);
    EXPECT_EQ(m_Prompts.Messages[0].Text,
              "Cannot create file \"" + file + "\". No such file or directory");
}

TEST_F(ProfileCommands, UntitledProfileIsSavedBesideTheOutputAfterARun) {
    auto& w = Open();
    // The output page exists first. The untitled profile is then saved under the output's name
    // with the qvt extension, with no dialog and no message.
    std::ofstream(Path("sitemap.html")) << "<html></html>";
    Find<QLineEdit>("editOutputFile")->setText(QString::fromStdString(Path("sitemap.html")));
    EXPECT_TRUE(w.AutoSaveProfile());
    EXPECT_TRUE(m_Prompts.Messages.empty());
    EXPECT_TRUE(m_Prompts.FileRequests.empty());
    EXPECT_EQ(w.Profile().FileName(), Path("sitemap.qvt"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("sitemap.qvt"))));
}

TEST_F(ProfileCommands, SettingsRememberTheLastProfileAcrossRuns) {
    std::string file = WriteProfile("last.qvt", LocalProfile());
    {
        // A settings file written before the window opens, with LoadLast on, makes the window load
        // last.qvt when it starts.
        TSiteMapSettings s;
        s.LastFile = file;
        s.LoadLast = true;
        s.SettingFile = Path("SiteMap.dat");
        WriteFileText(SettingsToBytes(s), s.SettingFile);
    }
    auto& w = Open();
    EXPECT_EQ(w.Profile().FileName(), file);
    // A local profile loaded at start puts the focus on the index page field.
    EXPECT_TRUE(Find<QLineEdit>("editIndex")->hasFocus());
    // The window is closed before SiteMap.dat is read back, so the check sees the file as the
    // window leaves it on exit.
    m_Window.reset();

    TSiteMapSettings after;
    SettingsFromBytes(ReadFileText(Path("SiteMap.dat")), after);
    EXPECT_EQ(after.LastFile, file);
    EXPECT_TRUE(after.LoadLast);
}
