// The wizard's step flow: the command dispatcher, Next, Back and Cancel, the
// checks before a search, the search and the output run.
#include "MainWindow.h"
#include "PaletteColors.h"
#include "StatusPageReporter.h"

#include "FileRoutines.h"
#include "Folders.h"
#include "Information.h"
#include "MapHtml.h"
#include "OutputRun.h"
#include "Prompts.h"
#include "QuorvaneFtp.h"
#include "ReqFilesDialog.h"
#include "SchedulerDialog.h"
#include "SearchLogDialog.h"
#include "Shell.h"
#include "SubmitDialog.h"
#include "TextConv.h"
#include "TextRoutines.h"
#include "UploadTargetDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <utility>
#include <vector>

namespace tessaly {

// Routes each wizard command to its handler, so the buttons, menus and shortcuts that share a
// command all take the same path; only Preview and CopyToClipboard are handled here, and both read
// what the profile and the last run hold.
void TfrmSiteMapMain::Command(TCommand command) {
    switch (command) {
    case TCommand::Next:
        Next();
        break;
    case TCommand::Back:
        Back();
        break;
    case TCommand::Cancel:
        Cancel();
        break;
    case TCommand::OpenProfile:
        OpenCommand();
        break;
    case TCommand::SaveProfile:
        SaveProfile();
        break;
    case TCommand::SaveProfileAs:
        SaveProfileAs();
        break;
    case TCommand::ChooseIndexPage:
        ChooseIndexPage();
        break;
    case TCommand::ChooseOutputFile:
        ChooseOutputFile();
        break;
    case TCommand::ChooseInsertFile:
        ChooseInsertFile();
        break;
    case TCommand::Preview:
        // With insert output the map was written into an existing file chosen by the user, so that
        // file is the one opened; every other output type opens the output file name.
        OpenDocument(m_Profile.OutputType() == moutInsert ? m_Profile.OutputInsert()
                                                          : m_Profile.OutputFileName());
        break;
    case TCommand::CopyToClipboard:
        // Copies whatever the last run generated, the same text a clipboard output type copies in
        // ServeDestination.
        QGuiApplication::clipboard()->setText(Qs(m_Run->GeneratedMap()));
        break;
    case TCommand::Upload:
        UploadGeneratedFiles();
        break;
    }
}

void TfrmSiteMapMain::SetWizardButtons(bool back, bool next, const QString& nextCaption,
                                       const QString& title) {
    btnBack->setEnabled(back);
    btnNext->setEnabled(next);
    // Goes through SetNextCaption rather than setting the text, so the upload menu item is checked
    // again on every step change.
    SetNextCaption(nextCaption);
    lblHeader->setText(title);
}

void TfrmSiteMapMain::SetNextCaption(const QString& caption) {
    btnNext->setText(caption);
    // The files can be uploaded once the results page has been through the
    // output, and until something that goes into the maps changes.
    miFTP->setEnabled(Step == 2 && m_Run->WriteDone());
}

// Step 0 is the information page, 1 the processing page (both wizard buttons off while the search
// runs), and anything above 2 takes the default case and shows the results page with Save in place
// of Next.
void TfrmSiteMapMain::ShowStep() {
    btnCancel->setText("&Cancel");
    switch (Step) {
    case 0:
        SetWizardButtons(false, true, "&Next", "Gathering Information");
        btnCancel->setText("&Close");
        break;
    case 1:
        SetWizardButtons(false, false, "&Next", "Processing Files");
        btnCancel->setText("&Cancel");
        break;
    default:
        SetWizardButtons(true, true, "&Save", "Site Map Results");
        btnCancel->setText("&Close");
        break;
    }
    // The clamp keeps the page index inside the three pages, so a Step of 3 shows the results page
    // like the default case above.
    pcMain->setCurrentIndex(std::clamp(Step, 0, 2));
}

// Next on step 0 checks the information first; on step 2 it is the Save button, which writes the
// maps and stays on the page; moving onto step 1 starts the search at once.
void TfrmSiteMapMain::Next() {
    if (Step == 0) {
        if (!ValidateInformation())
            return;
        // The check may have changed the profile's website, so the field shows the value that will
        // be used.
        editWebsite->setText(Qs(m_Profile.Website()));
    }
    if (Step == 2) {
        CreateSiteMap();
        return;
    }
    ++Step;
    ShowStep();
    // RunSearch blocks until the search ends and then calls Next itself, so Step is already 2 when
    // this call returns.
    if (Step == 1)
        RunSearch();
}

// Back always returns to the information page, never to processing; the next Next searches again
// from nothing.
void TfrmSiteMapMain::Back() {
    // A new search starts from scratch: edits of these results would be lost.
    if (Step == 2 && m_ResultsEdited &&
        MessageDlg("You have changed the results (names, deletions, priorities or change "
                   "frequencies). Going back to search again discards these changes.\n\n"
                   "Go back anyway?",
                   "Discard Changes", PromptIcon::Question, Yes | No) != Yes)
        return;
    Step = 0;
    ShowStep();
}

void TfrmSiteMapMain::Cancel() {
    if (m_Run->Searching()) {
        // The search returns at its next file or page and completes with
        // what it found.
        m_Run->Cancel();
        // Stops the animation, lets queued window events run, and enables Back so the user can
        // leave the page while the search winds down.
        aniTimer->stop();
        QCoreApplication::processEvents();
        btnBack->setEnabled(true);
        return;
    }
    // Outside a search, Cancel is the Close button and closes the window.
    close();
}

bool TfrmSiteMapMain::ValidateInformation() {
    // Check fills failed only when it returns false; Failed says which field the user must
    // correct.
    InformationCheck failed;
    if (m_Run->Check(&failed))
        return true;
    // The website may have been given its scheme even so.
    if (Ss(editWebsite->text()) != m_Profile.Website())
        editWebsite->setText(Qs(m_Profile.Website()));
    // Any failure other than the index field is put on the website field.
    QLineEdit* field = failed.Failed == InformationCheck::IndexField ? editIndex : editWebsite;
    field->setFocus();
    return false;
}

void TfrmSiteMapMain::RunSearch() {
    // Reset so a count from an earlier search is never shown while this one runs.
    FoundCount = 0;
    lblStatusTitle->setText("Searching for files, please wait....");
    // Both wizard buttons are off while searching; only Cancel stays usable, and processEvents
    // lets the new title and button states be drawn before the search runs inside this call.
    btnNext->setEnabled(false);
    btnBack->setEnabled(false);
    QCoreApplication::processEvents();
    memoFiles->clear();
    aniTimer->start();

    // The working ignore lists, with what the user added since the profile
    // was opened.
    m_Run->SetIgnoreLists(m_IgnoreFolderList, m_IgnoreFileList);
    // A search that could not start has said why; the results page shows
    // what there is, and says that it is not all.
    const bool searched = m_Run->Search();
    // The reporter is flushed before the totals are written to the log.
    m_Reporter->Flush();
    FoundCount = m_Run->Outcome().Found;
    // A new result set starts unedited, with the incomplete-search question not yet asked; it is
    // partial whenever Search returned false.
    m_ResultsEdited = false;
    m_PartialAsked = false;
    m_SearchPartial = !searched;

    aniTimer->stop();
    memoFiles->appendPlainText(QString("Total Files: %1").arg(FoundCount));
    // The crawl shows every folder it made opened.
    if (m_Profile.SpiderType() == mstWebsite)
        tvMap->expandAll();
    // The first item is expanded, selected and scrolled into view so the results open on it.
    if (TSiteTree::Node* first = m_Tree->FirstItem()) {
        QModelIndex index = ViewIndexOf(first);
        tvMap->expandRecursively(index);
        tvMap->setCurrentIndex(index);
        tvMap->scrollTo(index);
    }
    lblLookingIn->clear();
    lblFileFound->clear();
    lblStatusTitle->setText("Search Complete! Press Next to View Results.");
    lblTotalFiles->setText(QString("Total Files Found: %1").arg(FoundCount));
    // The partial-search message comes first, then the run's own notes; the label is hidden when
    // there is neither.
    QStringList shown;
    if (m_SearchPartial)
        shown << Qs(std::string(m_Run->Outcome().Cancelled ? "Search cancelled"
                                                           : "Search stopped by an error") +
                    " after " + WithThousands(FoundCount) + (FoundCount == 1 ? " page" : " pages") +
                    ": the maps will list only these.");
    for (const std::string& note : m_Run->SearchNotes())
        shown << Qs(note);
    lblSearchNotes->setText(shown.join('\n'));
    lblSearchNotes->setVisible(!shown.isEmpty());
    // Moves Step from 1 to 2 and shows the results page.
    Next();
}

void TfrmSiteMapMain::CreateSiteMap() {
    // The question is asked once per search: m_PartialAsked is cleared only by RunSearch, so later
    // saves of the same results write without asking.
    if (m_SearchPartial && !m_PartialAsked) {
        if (MessageDlg("The search did not finish: the site maps will list only the " +
                           WithThousands(FoundCount) + (FoundCount == 1 ? " page" : " pages") +
                           " it found.\n\nWrite them anyway?",
                       "Incomplete Search", PromptIcon::Question, Yes | No) != Yes)
            return;
        m_PartialAsked = true;
    }
    QCoreApplication::processEvents();
    // These stay off unless ServeDestination turns them back on for file output.
    for (QPushButton* b : {btnViewOutputFile, btnCopyToClipboard, btnFTPFiles})
        b->setEnabled(false);
    // True only when the write succeeded and the destination was served; the && means
    // ServeDestination is not called after a failed write.
    bool normal;
    {
        // Window events run during the output, and the tree is read until the
        // maps are written (by the sitemap's thread too): meanwhile the tree
        // cannot be edited, and no second run can start.
        struct Hold {
            // Each widget's earlier state is kept, so the destructor restores it as it was instead
            // of enabling it, and it runs on leaving the block by any path.
            std::vector<std::pair<QWidget*, bool>> Held;
            explicit Hold(std::initializer_list<QWidget*> widgets) {
                for (QWidget* w : widgets) {
                    Held.emplace_back(w, w->isEnabled());
                    w->setEnabled(false);
                }
            }
            ~Hold() {
                for (auto [w, enabled] : Held)
                    w->setEnabled(enabled);
            }
        } hold{tvMap, btnBack, btnNext};
        // The desktop's colours as they are now (the palette may have changed).
        SetSystemColors(SystemColorsFromPalette(QGuiApplication::palette()));
        normal = m_Run->Write() && ServeDestination();
        // The reporter is flushed while the widgets are still held.
        m_Reporter->Flush();
    }

    // Completion, whatever happened.
    SetNextCaption("Done");
    // Next stays off until MarkOutputStale turns it back on after a change to the output settings
    // or the items.
    btnNext->setEnabled(false);
    btnCancel->setText("&Close");
    // A failed write or destination ends here, with no completion message.
    if (!normal)
        return;
    // For file output the required-files dialog lists the files to upload and can start the Google
    // submission; when it returns true the upload follows at once.
    if (m_Profile.OutputType() == moutFile) {
        if (TwinReqFiles::ShowReqFiles(this, ExtractFilePath(m_Profile.OutputFileName()),
                                       UploadFileList(m_Profile, m_Run->SitemapFiles()),
                                       [this] { SubmitToGoogle(); }))
            UploadGeneratedFiles();
        return;
    }
    MessageDlg("Process Complete. Now upload your files using the built in uploader or use your "
               "own FTP Client.",
               "Done", PromptIcon::Information, Ok);
}

bool TfrmSiteMapMain::ServeDestination() {
    // Every case returns true; clipboard output copies the map here, while insert and editor
    // output need nothing more at this point.
    switch (m_Profile.OutputType()) {
    case moutClipboard:
        QGuiApplication::clipboard()->setText(Qs(m_Run->GeneratedMap()));
        return true;
    // Only file output leaves files the view, copy and upload buttons can act on, so only it
    // enables them.
    case moutFile:
        for (QPushButton* b : {btnViewOutputFile, btnCopyToClipboard, btnFTPFiles})
            b->setEnabled(true);
        // A failed profile save is reported by itself; the maps are written.
        AutoSaveProfile();
        return true;
    case moutInsert:
    case moutEditor:
        return true;
    }
    // Reached only by a value outside the listed output types.
    return true;
}

// ---- upload ----

TQuorvaneFTP& TfrmSiteMapMain::Uploader() {
    // Created on first use and kept, so the uploads started from here and from the Google
    // submission share one instance.
    if (!m_Ftp)
        m_Ftp = std::make_unique<TQuorvaneFTP>();
    return *m_Ftp;
}

bool TfrmSiteMapMain::UploadGeneratedFiles() {
    // The list is built before the target dialog; the method returns false without uploading when
    // the dialog does not confirm a target.
    std::vector<std::string> files = UploadFileList(m_Profile, m_Run->SitemapFiles());
    if (!TfrmSiteMapFTP::SelectUploadTarget(this, m_Profile, Uploader()))
        return false;
    // Read after the dialog, which is given the profile and may change its server.
    Uploader().SelectedServerName = m_Profile.ServerName();
    return Uploader().UploadFiles(this, files, m_Profile.ServerDir(), false);
}

// ---- output settings ----

void TfrmSiteMapMain::OutputTypeOptionClick() {
    // File is the fallback when none of the other three options is checked.
    TMapOutputType type = rbOutputClipBoard->isChecked() ? moutClipboard
                          : rbOutputInsert->isChecked()  ? moutInsert
                          : rbOutputEditor->isChecked()  ? moutEditor
                                                         : moutFile;
    m_Profile.SetOutputType(type);
    // The browse buttons, fields and Google option are enabled only for the output type that uses
    // them.
    bool file = rbOutputFile->isChecked(), insert = rbOutputInsert->isChecked();
    btnOutputFileBrowse->setEnabled(file);
    editOutputFile->setEnabled(file);
    chkGoogle->setEnabled(file);
    btnOutputInsertBrowse->setEnabled(insert);
    editOutputInsert->setEnabled(insert);
    // A different output type makes maps already written out of date.
    MarkOutputStale();
}

void TfrmSiteMapMain::ChooseOutputFile() {
    FileRequest req;
    req.Kind = FileRequest::Save;
    req.Filter = "HTML Files (*.htm, *.html)|*.htm;*.html";
    std::string indexFolder = ExtractFilePath(m_Profile.IndexPage());
    // With no output file yet, the proposal is sitemap.html beside the index page: an index page
    // /site/index.html gives /site/sitemap.html.
    std::string proposal = m_Profile.OutputFileName().empty() ? indexFolder + "sitemap.html"
                                                              : m_Profile.OutputFileName();
    std::string outFolder = ExtractFilePath(m_Profile.OutputFileName());
    // Opens in the current output file's folder when it exists, otherwise in the index page's
    // folder.
    req.InitialFolder = DirectoryExists(outFolder) ? outFolder : indexFolder;
    req.FileName = ExtractFileName(proposal);
    // A name the file system would reject is replaced by the default.
    if (HasInvalidFileNameChars(req.FileName))
        req.FileName = "sitemap.html";
    if (std::optional<std::string> chosen = Prompts().ChooseFile(req))
        editOutputFile->setText(Qs(*chosen));
}

void TfrmSiteMapMain::ChooseInsertFile() {
    FileRequest req;
    req.Kind = FileRequest::Open;
    req.Filter = "HTML Files (*.htm, *.html)|*.htm;*.html";
    // An existing insert file is preselected, opened in its own folder when that folder exists;
    // otherwise sitemap.html beside the index page is proposed.
    if (!m_Profile.OutputInsert().empty()) {
        std::string folder = ExtractFilePath(m_Profile.OutputInsert());
        if (DirectoryExists(folder))
            req.InitialFolder = folder;
        req.FileName = m_Profile.OutputInsert();
    } else {
        req.FileName = ExtractFilePath(m_Profile.IndexPage()) + "sitemap.html";
    }
    if (std::optional<std::string> chosen = Prompts().ChooseFile(req))
        editOutputInsert->setText(Qs(*chosen));
}

void TfrmSiteMapMain::lblOutputInsertHowToClick() {
    // The markers are shown on separate lines and, if the user agrees, copied with a CRLF between
    // them.
    if (MessageDlg(std::string("To insert the site map HTML into an existing file, simply place "
                               "the following HTML comments in the document:\n\n") +
                       kStartMarker + "\n" + kEndMarker +
                       "\n\nWhen the file is saved, all existing text between these markers "
                       "will be replaced with the currently generated site map.\n\nWould you "
                       "like to copy these HTML comments to the clipboard at this time?",
                   "File Insert Instructions", PromptIcon::Question, Yes | No) == Yes)
        QGuiApplication::clipboard()->setText(QString(kStartMarker) + "\r\n" + kEndMarker);
}

void TfrmSiteMapMain::MarkOutputStale() {
    // Only output already written on the results page can go stale; the run is told, Save is
    // offered again, and SetNextCaption then checks the upload menu item against the run's state
    // after that change.
    if (Step == 2 && m_Run->WriteDone()) {
        m_Run->MarkOutputStale();
        SetNextCaption("&Save");
        btnNext->setEnabled(true);
    }
}

void TfrmSiteMapMain::UpdateCaption() {
    // A profile with changes not yet saved is marked as editors mark them.
    setWindowTitle(Qs("Quorvane Google Tessaly 4.5 - " + m_Profile.FileName() +
                      (m_Profile.Modified ? "*" : "")));
    // Records which modified state the title shows.
    m_CaptionModified = m_Profile.Modified;
}

void TfrmSiteMapMain::ShowSearchLog() {
    // The log dialog gets a copy of the processing page's text.
    TfrmSearchLog log(memoFiles->toPlainText(), this);
    log.exec();
}

// ---- information page ----

void TfrmSiteMapMain::SpiderTypeClick() {
    // The index page controls apply only to a local search.
    m_Profile.SetSpiderType(optLocal->isChecked() ? mstLocal : mstWebsite);
    bool local = optLocal->isChecked();
    lblIndexPage->setEnabled(local);
    editIndex->setEnabled(local);
    btnBrowseIndex->setEnabled(local);
    // While a loaded profile is being shown the radio change comes from the profile, and its
    // ignore lists must be kept; a change by the user clears them.
    if (!m_ShowingProfile)
        ClearIgnoreLists();
}

void TfrmSiteMapMain::ClearIgnoreLists() {
    // Both the profile's saved lists and the working lists used by the next search are emptied.
    m_Profile.SetIgnoreFolders({});
    m_Profile.SetIgnoreFiles({});
    m_IgnoreFolderList.clear();
    m_IgnoreFileList.clear();
}

void TfrmSiteMapMain::editIndexChange() {
    m_Profile.SetIndexPage(Ss(editIndex->text()));
    // While no output file is set, the output field follows the index page's folder.
    if (m_Profile.OutputFileName().empty())
        editOutputFile->setText(Qs(ExtractFilePath(m_Profile.IndexPage()) + "sitemap.html"));
}

void TfrmSiteMapMain::ChooseIndexPage() {
    std::string current = Ss(editIndex->text());
    FileRequest req;
    // An existing index path seeds the chooser with its folder and name.
    if (!current.empty())
        req = OpenChooser({}, current);
    req.Kind = FileRequest::Open;
    req.Filter = "HTML Files (*.htm, *.html, *.shtm, *.shtml, *.php, *.php4, *.php5, *.asp, "
                 "*.pdf, *.swf)|*.htm;*.html;*.shtm;*.shtml;*.php;*.php4;*.php5;*.asp;*.pdf;*.swf;"
                 "|All Files (*.*)|*.*";
    std::optional<std::string> chosen = Prompts().ChooseFile(req);
    if (!chosen)
        return;
    editIndex->setText(Qs(*chosen));

    std::string folder = LowerCase(ExtractFilePath(*chosen));
    auto invalid = [&](const std::string& entry) { return LowerCase(entry).rfind(folder, 0) != 0; };
    // Nothing is asked when every entry is still valid.
    if (std::none_of(m_IgnoreFolderList.begin(), m_IgnoreFolderList.end(), invalid))
        return;
    if (MessageDlg("One or more the subfolders in the folder ignore list is no longer valid for "
                   "the index file path.\n\nKeeping these in the list won't affect the output."
                   "\n\nWould you like to remove the invalid entries?",
                   "Subfolders Invalid", PromptIcon::Question, Yes | No) == Yes) {
        // The working list and the profile's list are both updated.
        std::erase_if(m_IgnoreFolderList, invalid);
        m_Profile.SetIgnoreFolders(JoinLines(m_IgnoreFolderList));
    }
}

// ---- help and other commands ----

void TfrmSiteMapMain::OpenHelpFile() {
    // The help page is looked for in the program's folder.
    std::string path = ProgramFolder() + "Tessaly.html";
    if (FileExists(path))
        ShellOpen(path, {}, {}, SW_SHOWNORMAL);
    else
        MessageDlg("The help file could not be found:\n\n" + path, "File Not Found",
                   PromptIcon::Error, Ok);
}

void TfrmSiteMapMain::SubmitToGoogle() {
    // The key file goes to the profile's site like the maps, through the
    // upload window.
    TfrmSubmit window(
        m_Profile,
        [this](const std::string& file, const std::string& folder) {
            // Uploads the one file the dialog names to the folder it names, on the profile's
            // server, through the shared uploader.
            Uploader().SelectedServerName = m_Profile.ServerName();
            return Uploader().UploadFiles(this, {file}, folder, false);
        },
        this);
    window.exec();
}

void TfrmSiteMapMain::ShowScheduler() {
    // A scheduled run opens the profile's file: one never saved has none.
    const bool saved = !m_Profile.Untitled && FileExists(m_Profile.FileName());
    // An unsaved profile gives the scheduler an empty path; a saved one gives its absolute path.
    const std::string file = saved ? AbsolutePath(m_Profile.FileName()) : std::string();
    TScheduler scheduler;
    // The profile's default change frequency is passed as its dialog word.
    TfrmScheduler dialog(scheduler, file, ChangeFreqDialogWord(m_Profile.DefFreq()), this);
    dialog.exec();
}

} // namespace tessaly
