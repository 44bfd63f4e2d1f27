// Start-up, profiles and settings: first activation, open, show, save, the
// close query.
#include "MainWindow.h"

#include <cstdio>

#include "CommandLine.h"
#include "FileRoutines.h"
#include "Folders.h"
#include "ProfileFile.h"
#include "Prompts.h"
#include "TextConv.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace tessaly {

namespace {
// The filter is in "description|pattern" form; both Save As and Open use it.
const char* kProfileFilter = "Quorvane Google Tessaly Profile (*.qvt)|*.qvt";
} // namespace

// Runs on every show, but the m_FirstActivation flag makes the rest run only once. The first
// argument that names an existing file is taken as the profile to open.
void TfrmSiteMapMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!m_FirstActivation)
        return;
    m_FirstActivation = false;
    for (const QString& a : m_Args) {
        if (FileExists(Ss(a))) {
            m_CommandLineProfile = Ss(a);
            break;
        }
    }
    // Activation work runs once the window is up, as the first event after it.
    QTimer::singleShot(0, this, &TfrmSiteMapMain::FirstActivate);
}

// Opens a command-line profile that exists, falling back to defaults when it fails to open;
// otherwise opens the last profile if LoadLast is set and the file exists; otherwise shows the
// defaults. Focus then goes to the field for the chosen source, and the animation frames are
// loaded last.
void TfrmSiteMapMain::FirstActivate() {
    ReadSettings();
    // The switch is not a file name: the first other argument names the profile.
    QStringList names = m_Args;
    // For example, with arguments {auto switch, "site.qvt"} and no such file, names holds only
    // "site.qvt", which becomes the new profile's file name.
    names.removeIf([](const QString& a) { return IsAutoSwitch(Ss(a)); });
    if (!m_Args.isEmpty()) {
        if (!m_CommandLineProfile.empty()) {
            // The name is taken only from a profile that opens: a file that
            // fails to open must never be written over by a later save.
            if (!OpenProfile(m_CommandLineProfile))
                ShowProfile();
        } else {
            // A name that does not exist yet is where the new profile goes.
            if (!names.isEmpty())
                m_Profile.SetFileName(Ss(names.front()));
            // UpdateCaption follows so the title shows the name that was just set.
            ShowProfile();
            UpdateCaption();
        }
    } else if (m_Settings->LoadLast && FileExists(m_Settings->LastFile)) {
        if (!OpenProfile(m_Settings->LastFile))
            ShowProfile();
    } else {
        ShowProfile();
    }
    if (optLocal->isChecked())
        editIndex->setFocus();
    else
        editWebsite->setFocus();
    LoadAnimation();
}

void TfrmSiteMapMain::ReadSettings() {
    std::string warning;
    // ReadSettingsFile reports trouble through warning and still returns usable settings, so
    // m_Settings is always set from here on.
    m_Settings = std::make_unique<TSiteMapSettings>(ReadSettingsFile(&warning));
    // Damaged settings: warn, and go on with the defaults (the next close
    // writes them).
    if (!warning.empty())
        MessageDlg(warning, "Settings", PromptIcon::Warning, Ok);
}

void TfrmSiteMapMain::WriteSettings() {
    // Creates the settings folder when it is missing; the destructor catches any exception thrown
    // from here.
    QDir().mkpath(Qs(ExtractFilePath(m_Settings->SettingFile)));
    WriteFileText(SettingsToBytes(*m_Settings), m_Settings->SettingFile);
}

void TfrmSiteMapMain::ShowFileError(const std::string& text) {
    MessageDlg(text, "Error", PromptIcon::Error, Ok);
}

bool TfrmSiteMapMain::OpenProfile(const std::string& path) {
    // LastFile is set before the open is tried, so it names the path even when opening fails.
    if (m_Settings)
        m_Settings->LastFile = path;
    // The run names what went wrong; the open profile is then unchanged.
    if (!m_Run->Open(path))
        return false;
    ShowProfile();
    UpdateCaption();
    return true;
}

// Pushes the profile into the widgets. m_ShowingProfile marks that the change handlers are running
// because of code rather than the user.
void TfrmSiteMapMain::ShowProfile() {
    m_ShowingProfile = true;
    bool local = m_Profile.SpiderType() == mstLocal;
    optLocal->setChecked(local);
    optWebsite->setChecked(!local);
    lblIndexPage->setEnabled(local);
    editIndex->setEnabled(local);
    btnBrowseIndex->setEnabled(local);
    editIndex->setText(Qs(m_Profile.IndexPage()));
    m_IgnoreFolderList = SplitLines(m_Profile.IgnoreFolders());
    m_IgnoreFileList = SplitLines(m_Profile.IgnoreFiles());
    editOutputFile->setText(Qs(m_Profile.OutputFileName()));
    // The insert and clipboard options are hidden in this window, so a profile naming them is
    // shown as file output.
    if (m_Profile.OutputType() == moutInsert || m_Profile.OutputType() == moutClipboard)
        m_Profile.SetOutputType(moutFile);
    chkGoogle->setChecked(m_Profile.MakeGoogleSM());
    editWebsite->setText(Qs(m_Profile.Website()));
    rbOutputFile->setChecked(m_Profile.OutputType() == moutFile);
    // The setText calls above fire handlers that write back into the profile; clearing Modified
    // here keeps showing a profile from counting as an edit.
    m_Profile.Modified = false;
    m_ShowingProfile = false;
}

bool TfrmSiteMapMain::SaveProfile() {
    // An untitled profile has no name yet, so saving goes through Save As to choose one.
    return m_Profile.Untitled ? SaveProfileAs() : WriteProfile();
}

bool TfrmSiteMapMain::SaveProfileAs() {
    FileRequest req;
    req.Kind = FileRequest::Save;
    req.Filter = kProfileFilter;
    req.DefaultExt = "qvt";
    req.OverwritePrompt = true;
    // An untitled profile is offered "Untitled.qvt" in the Profiles folder, which is created if
    // missing; a named one starts in its own folder when that folder still exists.
    if (m_Profile.Untitled) {
        req.InitialFolder = DataFolder() + "Profiles/";
        QDir().mkpath(Qs(req.InitialFolder));
        req.FileName = "Untitled.qvt";
    } else {
        std::string folder = ExtractFilePath(m_Profile.FileName());
        if (DirectoryExists(folder))
            req.InitialFolder = folder;
        req.FileName = m_Profile.FileName();
    }
    std::optional<std::string> chosen = Prompts().ChooseFile(req);
    if (!chosen)
        return false;
    m_Profile.SetFileName(*chosen);
    return WriteProfile();
}

// Every saved profile gets list output, class attributes and no folder links, whatever it was
// loaded with.
void TfrmSiteMapMain::WriteProfileFile() {
    if (m_Settings)
        m_Settings->LastFile = m_Profile.FileName();
    m_Profile.SetOutputFormat(mfmtList);
    m_Profile.SetClassAttribs(true);
    m_Profile.SetNoFolderLinks(true);
    WriteFileText(ProfileToBytes(m_Profile), m_Profile.FileName());
}

// WriteProfileFile reports a failed write by throwing; the handler shows the error and keeps the
// profile marked as modified so a later close still asks to save.
bool TfrmSiteMapMain::WriteProfile() {
    try {
        WriteProfileFile();
    } catch (const std::exception& e) {
        // The old file is untouched and the profile stays modified.
        m_Profile.Modified = true;
        // This flag stays set until a later write succeeds.
        m_ProfileWriteFailed = true;
        ShowFileError(e.what());
        return false;
    }
    m_ProfileWriteFailed = false;
    m_Profile.Modified = false;
    UpdateCaption();
    return true;
}

// A titled profile is saved as usual. An untitled one is saved only once its output file exists,
// under the output's name with the ".qvt" extension (for example "map.html" becomes "map.qvt");
// otherwise it stays untitled and false is returned.
bool TfrmSiteMapMain::AutoSaveProfile() {
    if (!m_Profile.Untitled)
        return SaveProfile();
    if (!FileExists(m_Profile.OutputFileName()))
        return false;
    m_Profile.SetFileName(ChangeFileExt(m_Profile.OutputFileName(), ".qvt"));
    return WriteProfile();
}

bool TfrmSiteMapMain::AskSaveChanges() {
    PromptButton answer =
        MessageDlg("The settings for the current profile have changed.\n\n"
                   "Do you wish to save this profile?",
                   "Save Profile", PromptIcon::Question, Yes | No | PromptButton::Cancel);
    // Yes returns the result of the save, which is false if it fails or Save As is cancelled; No
    // returns true without saving; Cancel returns false. Callers go on only when this returns
    // true.
    if (answer == Yes)
        return SaveProfile();
    return answer == No;
}

FileRequest TfrmSiteMapMain::OpenChooser(const std::string& filter, const std::string& current) {
    FileRequest req;
    req.Kind = FileRequest::Open;
    req.Filter = filter;
    std::string folder = ExtractFilePath(current);
    std::string profiles = DataFolder() + "Profiles/";
    // Starts in the current file's folder, then the Profiles folder, and otherwise leaves the
    // dialog's default.
    if (DirectoryExists(folder))
        req.InitialFolder = folder;
    else if (DirectoryExists(profiles))
        req.InitialFolder = profiles;
    // Only an existing file is preselected.
    if (FileExists(current))
        req.FileName = current;
    return req;
}

// Returns at once if the user cancels the save prompt or the file chooser.
void TfrmSiteMapMain::OpenCommand() {
    if (m_Profile.Modified && !AskSaveChanges())
        return;
    std::optional<std::string> chosen =
        Prompts().ChooseFile(OpenChooser(kProfileFilter, m_Profile.FileName()));
    if (!chosen)
        return;
    // Goes back to the first page and lets events run so that page is drawn before the profile
    // opens.
    if (Step != 0) {
        Step = 0;
        ShowStep();
        QCoreApplication::processEvents();
    }
    OpenProfile(*chosen);
}

// Cancelling the save prompt, or a save that fails, keeps the window open.
void TfrmSiteMapMain::closeEvent(QCloseEvent* e) {
    if (m_Profile.Modified && !AskSaveChanges()) {
        e->ignore();
        return;
    }
    // A search would otherwise go on unseen after the window closed.
    if (m_Run->Searching())
        Cancel();
    e->accept();
}

} // namespace tessaly
