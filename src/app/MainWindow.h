#pragma once
// The main window: three wizard steps over one map profile.
#include "MapProfile.h"
#include "MapRun.h"
#include "OutputTargets.h"
#include "Prompts.h"
#include "QuorvaneFtp.h"
#include "SiteMapSettings.h"
#include "SiteTree.h"
#include "SiteTreeFilter.h"
#include "SiteTreeModel.h"
#include "SitemapJob.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeView;

namespace tessaly {

// Registers the pictures compiled into the program.
void InitResources();

class StatusPageReporter;

// The window's commands, one per command button (and the menu items that
// stand for them).
enum class TCommand {
    Next,
    Back,
    Cancel,
    OpenProfile,
    SaveProfile,
    SaveProfileAs,
    ChooseIndexPage,
    ChooseOutputFile,
    ChooseInsertFile,
    Preview,
    CopyToClipboard,
    Upload,
};

class TfrmSiteMapMain : public QMainWindow {
    Q_OBJECT
  public:
    // args: the command-line arguments after the program name.
    explicit TfrmSiteMapMain(QStringList args = {}, QWidget* parent = nullptr);
    ~TfrmSiteMapMain() override;

    // Hooks other parts of the program call.
    void MarkOutputStale();
    bool AutoSaveProfile();
    int FoundCount = 0;
    int Step = 0;

    TMapProfile& Profile() { return m_Profile; }
    TSiteMapSettings& Settings() { return *m_Settings; }
    TSiteTree& Tree() { return *m_Tree; }
    TSiteTreeModel& Model() { return *m_Model; }
    // The results tree's view shows the model through a filter and a sort:
    // these map between the view's indexes and the tree's nodes.
    QModelIndex ViewIndexOf(const TSiteTree::Node* node) const;
    TSiteTree::Node* NodeAt(const QModelIndex& viewIndex) const;
    // True once the first activation has read the settings and the start profile.
    bool Activated() const { return m_Settings != nullptr; }
    // The run the window drives through its steps.
    TMapRun& Run() { return *m_Run; }

    // Carries out a command, as its button or menu item does.
    void Command(TCommand command);
    // False when the file could not be read; the open profile is then unchanged.
    bool OpenProfile(const std::string& path);
    void ShowProfile();
    bool SaveProfile();
    bool SaveProfileAs();
    bool WriteProfile();
    // Writes the profile to its file; throws when it cannot.
    void WriteProfileFile();
    void DeleteSelectedItems();

    // The upload of the generated files with the target dialog (Upload
    // button, FTP Upload..., Upload Now); whether the files arrived.
    bool UploadGeneratedFiles();
    TQuorvaneFTP& Uploader();
    // The profile options dialog on page (-1: its first page). On OK the
    // settings keep its LoadLast and the working ignore lists are reloaded.
    void ShowProfileOptions(int page);

  protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // Layout
    void BuildMenus();
    void BuildToolbar();
    QWidget* BuildHeader();
    QWidget* BuildInformationPage();
    QWidget* BuildStatusPage();
    QWidget* BuildResultsPage();
    QWidget* BuildButtons();
    QPushButton* CommandButton(const char* name, const QString& caption, TCommand command,
                               QWidget* parent);
    void LoadAnimation();

    // Step flow
    void FirstActivate();
    void ShowStep();
    void SetWizardButtons(bool back, bool next, const QString& nextCaption, const QString& title);
    void Next();
    void Back();
    void Cancel();
    bool ValidateInformation();
    void RunSearch();
    void CreateSiteMap();
    // Serves what the run leaves to the window (the clipboard); false when
    // the output did not end normally.
    bool ServeDestination();
    void UpdateCaption();
    void SetNextCaption(const QString& caption);

    // Information page
    void SpiderTypeClick();
    void ClearIgnoreLists();
    void ChooseIndexPage();
    void editIndexChange();

    // Output settings
    void OutputTypeOptionClick();
    void ChooseOutputFile();
    void ChooseInsertFile();

  public:
    // Offers to copy the insert markers to the clipboard.
    void lblOutputInsertHowToClick();

  private:
    // Profile commands
    // The open-file chooser shared by the index page and the profile: it starts
    // in the folder of current (else the Profiles folder) with current preset.
    static FileRequest OpenChooser(const std::string& filter, const std::string& current);
    void OpenCommand();
    bool AskSaveChanges();
    void ReadSettings();
    void WriteSettings();
    void ShowFileError(const std::string& text);

    // Tree
    void tvMapChange();
    void ResultsChanged();
    void tvMapNodeContextMenu(const QPoint& pos);
    void AddFolderToIgnoreList();
    void AddFileToIgnoreList();
    void EditContextItem();
    // The item properties dialog for the selection (double click, Alt+Enter)
    // or for the context menu's item.
    void ShowProperties(bool fromContextMenu);
    void EditItemPropertiesFor(TSiteTree::Node* item);
    int SelectedCount() const;
    // The selected items, each once, in the order they were selected.
    std::vector<TSiteTree::Node*> SelectedNodes() const;
    void editFilterChange(const QString& text);
    // Removes items from the tree as remove does, keeping the count below
    // the tree with the pages that are left.
    void RemoveItems(const std::function<void()>& remove);
    void ShowSearchLog();
    // The window's size and place as the last session left them.
    void RestoreWindowPlace();
    void SaveWindowPlace();
    TSiteTree::Node* SelectedNode() const;

    // Help and other commands
    void OpenHelpFile();
    void ShowAbout();
    void SubmitToGoogle();
    void ShowScheduler();

    TMapProfile m_Profile;
    std::unique_ptr<TSiteMapSettings> m_Settings;
    std::vector<std::string> m_IgnoreFolderList;
    std::vector<std::string> m_IgnoreFileList;
    std::unique_ptr<TSiteTree> m_TreeData;
    TSiteTree* m_Tree = nullptr;
    TSiteTreeModel* m_Model = nullptr;
    TSiteTreeFilter* m_Filter = nullptr;
    QStringList m_Args;
    std::string m_CommandLineProfile;
    bool m_FirstActivation = true;
    std::unique_ptr<StatusPageReporter> m_Reporter;
    std::unique_ptr<TMapRun> m_Run;
    bool m_ShowingProfile = false;
    // The results were edited (renamed, deleted, given other priorities or
    // frequencies) since the search.
    bool m_ResultsEdited = false;
    // The search was cancelled or failed: its maps list only what it found.
    bool m_SearchPartial = false;
    // Save has asked whether to write such a partial map.
    bool m_PartialAsked = false;
    // What the title shows of the profile's changes.
    bool m_CaptionModified = false;
    // The last write of the profile file failed.
    bool m_ProfileWriteFailed = false;
    TSiteTree::Node* ContextNode = nullptr;
    std::unique_ptr<TQuorvaneFTP> m_Ftp;

    // Controls, named as the user interface names them.
    QStackedWidget* pcMain = nullptr;
    QLabel* imgLogo = nullptr;
    QLabel* lblHeader = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOpenProfile = nullptr;
    QPushButton* btnSaveProfile = nullptr;
    QPushButton* btnSaveProfileAs = nullptr;
    QPushButton* btnBrowseIndex = nullptr;
    QPushButton* btnOutputFileBrowse = nullptr;
    QPushButton* btnOutputInsertBrowse = nullptr;
    QPushButton* btnViewOutputFile = nullptr;
    QPushButton* btnCopyToClipboard = nullptr;
    QPushButton* btnFTPFiles = nullptr;
    QPushButton* btnProfileOptions = nullptr;
    QPushButton* btnFtpOptions = nullptr;
    QRadioButton* optLocal = nullptr;
    QRadioButton* optWebsite = nullptr;
    QLabel* lblIndexPage = nullptr;
    QLineEdit* editIndex = nullptr;
    QLineEdit* editWebsite = nullptr;
    QLabel* aniSearch = nullptr;
    QTimer* aniTimer = nullptr;
    std::vector<QPixmap> aniFrames;
    int aniFrame = 0;
    QLabel* lblStatusTitle = nullptr;
    QLabel* lblLookingIn = nullptr;
    QLabel* lblFileFound = nullptr;
    QLabel* lblFileCount = nullptr;
    QPlainTextEdit* memoFiles = nullptr;
    QLineEdit* editFilter = nullptr;
    QTreeView* tvMap = nullptr;
    QLabel* lblLinkFileName = nullptr;
    QLabel* lblTotalFiles = nullptr;
    QLabel* lblSearchNotes = nullptr;
    QPushButton* btnSearchLog = nullptr;
    QRadioButton* rbOutputFile = nullptr;
    QRadioButton* rbOutputEditor = nullptr;
    QRadioButton* rbOutputClipBoard = nullptr;
    QRadioButton* rbOutputInsert = nullptr;
    QLineEdit* editOutputInsert = nullptr;
    QLineEdit* editOutputFile = nullptr;
    QCheckBox* chkGoogle = nullptr;
    QMenu* pumResults = nullptr;
    QAction* miAddIgnoreFolder = nullptr;
    QAction* miIgnoreFile = nullptr;
    QAction* miDelete = nullptr;
    QAction* miRename = nullptr;
    QAction* miProperties = nullptr;
    QAction* miOpen = nullptr;
    QAction* miSave = nullptr;
    QAction* miSaveAs = nullptr;
    QAction* miExit = nullptr;
    QAction* miOptions = nullptr;
    QAction* miSubmitGoogle = nullptr;
    QAction* miScheduler = nullptr;
    QAction* miFTP = nullptr;
    QAction* miHelpFile = nullptr;
    QAction* miHelp = nullptr;
    QAction* miSupport = nullptr;
    QAction* miAbout = nullptr;
};

} // namespace tessaly
