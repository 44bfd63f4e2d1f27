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
        OpenDocument(Profile.OutputType() == moutInsert ? Profile.OutputInsert()
                                                        : Profile.OutputFileName());
        break;
    case TCommand::CopyToClipboard:
        QGuiApplication::clipboard()->setText(qs(Run->GeneratedMap()));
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
    setNextCaption(nextCaption);
    lblHeader->setText(title);
}

void TfrmSiteMapMain::setNextCaption(const QString& caption) {
    btnNext->setText(caption);
    // The files can be uploaded once the results page has been through the
    // output, and until something that goes into the maps changes.
    miFTP->setEnabled(Step == 2 && Run->WriteDone());
}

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
    pcMain->setCurrentIndex(std::clamp(Step, 0, 2));
}

void TfrmSiteMapMain::Next() {
    if (Step == 0) {
        if (!ValidateInformation())
            return;
        editWebsite->setText(qs(Profile.Website()));
    }
    if (Step == 2) {
        CreateSiteMap();
        return;
    }
    ++Step;
    ShowStep();
    if (Step == 1)
        RunSearch();
}

void TfrmSiteMapMain::Back() {
    // A new search starts from scratch: edits of these results would be lost.
    if (Step == 2 && ResultsEdited &&
        messageDlg("You have changed the results (names, deletions, priorities or change "
                   "frequencies). Going back to search again discards these changes.\n\n"
                   "Go back anyway?",
                   "Discard Changes", PromptIcon::Question, Yes | No) != Yes)
        return;
    Step = 0;
    ShowStep();
}

void TfrmSiteMapMain::Cancel() {
    if (Run->Searching()) {
        // The search returns at its next file or page and completes with
        // what it found.
        Run->Cancel();
        aniTimer->stop();
        QCoreApplication::processEvents();
        btnBack->setEnabled(true);
        return;
    }
    close();
}

bool TfrmSiteMapMain::ValidateInformation() {
    InformationCheck failed;
    if (Run->Check(&failed))
        return true;
    // The website may have been given its scheme even so.
    if (ss(editWebsite->text()) != Profile.Website())
        editWebsite->setText(qs(Profile.Website()));
    QLineEdit* field = failed.failed == InformationCheck::IndexField ? editIndex : editWebsite;
    field->setFocus();
    return false;
}

void TfrmSiteMapMain::RunSearch() {
    FoundCount = 0;
    lblStatusTitle->setText("Searching for files, please wait....");
    btnNext->setEnabled(false);
    btnBack->setEnabled(false);
    QCoreApplication::processEvents();
    memoFiles->clear();
    aniTimer->start();

    // The working ignore lists, with what the user added since the profile
    // was opened.
    Run->SetIgnoreLists(IgnoreFolderList, IgnoreFileList);
    // A search that could not start has said why; the results page shows
    // what there is, and says that it is not all.
    const bool searched = Run->Search();
    Reporter->flush();
    FoundCount = Run->Outcome().Found;
    ResultsEdited = false;
    PartialAsked = false;
    SearchPartial = !searched;

    aniTimer->stop();
    memoFiles->appendPlainText(QString("Total Files: %1").arg(FoundCount));
    // The crawl shows every folder it made opened.
    if (Profile.SpiderType() == mstWebsite)
        tvMap->expandAll();
    if (TSiteTree::Node* first = Tree->firstItem()) {
        QModelIndex index = ViewIndexOf(first);
        tvMap->expandRecursively(index);
        tvMap->setCurrentIndex(index);
        tvMap->scrollTo(index);
    }
    lblLookingIn->clear();
    lblFileFound->clear();
    lblStatusTitle->setText("Search Complete! Press Next to View Results.");
    lblTotalFiles->setText(QString("Total Files Found: %1").arg(FoundCount));
    QStringList shown;
    if (SearchPartial)
        shown << qs(std::string(Run->Outcome().Cancelled ? "Search cancelled"
                                                         : "Search stopped by an error") +
                    " after " + WithThousands(FoundCount) + (FoundCount == 1 ? " page" : " pages") +
                    ": the maps will list only these.");
    for (const std::string& note : Run->SearchNotes())
        shown << qs(note);
    lblSearchNotes->setText(shown.join('\n'));
    lblSearchNotes->setVisible(!shown.isEmpty());
    Next();
}

void TfrmSiteMapMain::CreateSiteMap() {
    if (SearchPartial && !PartialAsked) {
        if (messageDlg("The search did not finish: the site maps will list only the " +
                           WithThousands(FoundCount) + (FoundCount == 1 ? " page" : " pages") +
                           " it found.\n\nWrite them anyway?",
                       "Incomplete Search", PromptIcon::Question, Yes | No) != Yes)
            return;
        PartialAsked = true;
    }
    QCoreApplication::processEvents();
    for (QPushButton* b : {btnViewOutputFile, btnCopyToClipboard, btnFTPFiles})
        b->setEnabled(false);
    bool normal;
    {
        // Window events run during the output, and the tree is read until the
        // maps are written (by the sitemap's thread too): meanwhile the tree
        // cannot be edited, and no second run can start.
        struct Hold {
            std::vector<std::pair<QWidget*, bool>> held;
            explicit Hold(std::initializer_list<QWidget*> widgets) {
                for (QWidget* w : widgets) {
                    held.emplace_back(w, w->isEnabled());
                    w->setEnabled(false);
                }
            }
            ~Hold() {
                for (auto [w, enabled] : held)
                    w->setEnabled(enabled);
            }
        } hold{tvMap, btnBack, btnNext};
        // The desktop's colours as they are now (the palette may have changed).
        SetSystemColors(SystemColorsFromPalette(QGuiApplication::palette()));
        normal = Run->Write() && ServeDestination();
        Reporter->flush();
    }

    // Completion, whatever happened.
    setNextCaption("Done");
    btnNext->setEnabled(false);
    btnCancel->setText("&Close");
    if (!normal)
        return;
    if (Profile.OutputType() == moutFile) {
        if (TwinReqFiles::ShowReqFiles(this, ExtractFilePath(Profile.OutputFileName()),
                                       UploadFileList(Profile, Run->SitemapFiles()),
                                       [this] { SubmitToGoogle(); }))
            UploadGeneratedFiles();
        return;
    }
    messageDlg("Process Complete. Now upload your files using the built in uploader or use your "
               "own FTP Client.",
               "Done", PromptIcon::Information, Ok);
}

bool TfrmSiteMapMain::ServeDestination() {
    switch (Profile.OutputType()) {
    case moutClipboard:
        QGuiApplication::clipboard()->setText(qs(Run->GeneratedMap()));
        return true;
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
    return true;
}

// ---- upload ----

TQuorvaneFTP& TfrmSiteMapMain::Uploader() {
    if (!Ftp)
        Ftp = std::make_unique<TQuorvaneFTP>();
    return *Ftp;
}

bool TfrmSiteMapMain::UploadGeneratedFiles() {
    std::vector<std::string> files = UploadFileList(Profile, Run->SitemapFiles());
    if (!TfrmSiteMapFTP::SelectUploadTarget(this, Profile, Uploader()))
        return false;
    Uploader().SelectedServerName = Profile.ServerName();
    return Uploader().UploadFiles(this, files, Profile.ServerDir(), false);
}

// ---- output settings ----

void TfrmSiteMapMain::OutputTypeOptionClick() {
    TMapOutputType type = rbOutputClipBoard->isChecked() ? moutClipboard
                          : rbOutputInsert->isChecked()  ? moutInsert
                          : rbOutputEditor->isChecked()  ? moutEditor
                                                         : moutFile;
    Profile.setOutputType(type);
    bool file = rbOutputFile->isChecked(), insert = rbOutputInsert->isChecked();
    btnOutputFileBrowse->setEnabled(file);
    editOutputFile->setEnabled(file);
    chkGoogle->setEnabled(file);
    btnOutputInsertBrowse->setEnabled(insert);
    editOutputInsert->setEnabled(insert);
    MarkOutputStale();
}

void TfrmSiteMapMain::ChooseOutputFile() {
    FileRequest req;
    req.kind = FileRequest::Save;
    req.filter = "HTML Files (*.htm, *.html)|*.htm;*.html";
    std::string indexFolder = ExtractFilePath(Profile.IndexPage());
    std::string proposal =
        Profile.OutputFileName().empty() ? indexFolder + "sitemap.html" : Profile.OutputFileName();
    std::string outFolder = ExtractFilePath(Profile.OutputFileName());
    req.initialFolder = DirectoryExists(outFolder) ? outFolder : indexFolder;
    req.fileName = ExtractFileName(proposal);
    if (HasInvalidFileNameChars(req.fileName))
        req.fileName = "sitemap.html";
    if (std::optional<std::string> chosen = prompts().chooseFile(req))
        editOutputFile->setText(qs(*chosen));
}

void TfrmSiteMapMain::ChooseInsertFile() {
    FileRequest req;
    req.kind = FileRequest::Open;
    req.filter = "HTML Files (*.htm, *.html)|*.htm;*.html";
    if (!Profile.OutputInsert().empty()) {
        std::string folder = ExtractFilePath(Profile.OutputInsert());
        if (DirectoryExists(folder))
            req.initialFolder = folder;
        req.fileName = Profile.OutputInsert();
    } else {
        req.fileName = ExtractFilePath(Profile.IndexPage()) + "sitemap.html";
    }
    if (std::optional<std::string> chosen = prompts().chooseFile(req))
        editOutputInsert->setText(qs(*chosen));
}

void TfrmSiteMapMain::lblOutputInsertHowToClick() {
    if (messageDlg(std::string("To insert the site map HTML into an existing file, simply place "
                               "the following HTML comments in the document:\n\n") +
                       kStartMarker + "\n" + kEndMarker +
                       "\n\nWhen the file is saved, all existing text between these markers "
                       "will be replaced with the currently generated site map.\n\nWould you "
                       "like to copy these HTML comments to the clipboard at this time?",
                   "File Insert Instructions", PromptIcon::Question, Yes | No) == Yes)
        QGuiApplication::clipboard()->setText(QString(kStartMarker) + "\r\n" + kEndMarker);
}

void TfrmSiteMapMain::MarkOutputStale() {
    if (Step == 2 && Run->WriteDone()) {
        Run->MarkOutputStale();
        setNextCaption("&Save");
        btnNext->setEnabled(true);
    }
}

void TfrmSiteMapMain::UpdateCaption() {
    // A profile with changes not yet saved is marked as editors mark them.
    setWindowTitle(
        qs("Quorvane Google Tessaly 4.5 - " + Profile.FileName() + (Profile.Modified ? "*" : "")));
    CaptionModified = Profile.Modified;
}

void TfrmSiteMapMain::ShowSearchLog() {
    TfrmSearchLog log(memoFiles->toPlainText(), this);
    log.exec();
}

// ---- information page ----

void TfrmSiteMapMain::SpiderTypeClick() {
    Profile.setSpiderType(optLocal->isChecked() ? mstLocal : mstWebsite);
    bool local = optLocal->isChecked();
    lblIndexPage->setEnabled(local);
    editIndex->setEnabled(local);
    btnBrowseIndex->setEnabled(local);
    if (!ShowingProfile)
        ClearIgnoreLists();
}

void TfrmSiteMapMain::ClearIgnoreLists() {
    Profile.setIgnoreFolders({});
    Profile.setIgnoreFiles({});
    IgnoreFolderList.clear();
    IgnoreFileList.clear();
}

void TfrmSiteMapMain::editIndexChange() {
    Profile.setIndexPage(ss(editIndex->text()));
    if (Profile.OutputFileName().empty())
        editOutputFile->setText(qs(ExtractFilePath(Profile.IndexPage()) + "sitemap.html"));
}

void TfrmSiteMapMain::ChooseIndexPage() {
    std::string current = ss(editIndex->text());
    FileRequest req;
    if (!current.empty())
        req = OpenChooser({}, current);
    req.kind = FileRequest::Open;
    req.filter = "HTML Files (*.htm, *.html, *.shtm, *.shtml, *.php, *.php4, *.php5, *.asp, "
                 "*.pdf, *.swf)|*.htm;*.html;*.shtm;*.shtml;*.php;*.php4;*.php5;*.asp;*.pdf;*.swf;"
                 "|All Files (*.*)|*.*";
    std::optional<std::string> chosen = prompts().chooseFile(req);
    if (!chosen)
        return;
    editIndex->setText(qs(*chosen));

    std::string folder = LowerCase(ExtractFilePath(*chosen));
    auto invalid = [&](const std::string& entry) { return LowerCase(entry).rfind(folder, 0) != 0; };
    if (std::none_of(IgnoreFolderList.begin(), IgnoreFolderList.end(), invalid))
        return;
    if (messageDlg("One or more the subfolders in the folder ignore list is no longer valid for "
                   "the index file path.\n\nKeeping these in the list won't affect the output."
                   "\n\nWould you like to remove the invalid entries?",
                   "Subfolders Invalid", PromptIcon::Question, Yes | No) == Yes) {
        std::erase_if(IgnoreFolderList, invalid);
        Profile.setIgnoreFolders(JoinLines(IgnoreFolderList));
    }
}

// ---- help and other commands ----

void TfrmSiteMapMain::OpenHelpFile() {
    std::string path = ProgramFolder() + "Tessaly.html";
    if (FileExists(path))
        ShellOpen(path, {}, {}, SW_SHOWNORMAL);
    else
        messageDlg("The help file could not be found:\n\n" + path, "File Not Found",
                   PromptIcon::Error, Ok);
}

void TfrmSiteMapMain::SubmitToGoogle() {
    // The key file goes to the profile's site like the maps, through the
    // upload window.
    TfrmSubmit window(
        Profile,
        [this](const std::string& file, const std::string& folder) {
            Uploader().SelectedServerName = Profile.ServerName();
            return Uploader().UploadFiles(this, {file}, folder, false);
        },
        this);
    window.exec();
}

void TfrmSiteMapMain::ShowScheduler() {
    // A scheduled run opens the profile's file: one never saved has none.
    const bool saved = !Profile.Untitled && FileExists(Profile.FileName());
    const std::string file = saved ? AbsolutePath(Profile.FileName()) : std::string();
    TScheduler scheduler;
    TfrmScheduler dialog(scheduler, file, ChangeFreqDialogWord(Profile.DefFreq()), this);
    dialog.exec();
}

} // namespace tessaly
