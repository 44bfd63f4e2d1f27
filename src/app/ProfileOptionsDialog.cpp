/*
 * Builds the Profile Options dialog from five pages made here plus a crawl page. The constructor
 * fills every control from LoadProfileOptions. The user then edits the controls and the colour
 * array m_Colors. After OK, ShowProfileOptions reads everything back through Values and writes it
 * to the profile. The Build*Page methods must run before the constructor fills the controls,
 * because they create the widgets it writes to. m_LocalMode decides whether ignore entries are
 * typed in or picked with file and folder choosers. Server names and the server manager come only
 * through the ServerSites callbacks.
 */
#include "ProfileOptionsDialog.h"

#include "ColorPickerButton.h"
#include "CrawlOptionsPage.h"
#include "DialogButtons.h"
#include "FileRoutines.h"
#include "Folders.h"
#include "Information.h"
#include "MapHtml.h"
#include "Prompts.h"
#include "ReturnKey.h"
#include "TextConv.h"
#include "XmlSitemap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tessaly {

namespace {
// Sets an object name and, when a buddy is given, links the label to it so the label's & shortcut
// moves focus to that widget.
QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent,
                   QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Without this, a button that has focus in a dialog becomes the default button, and Return
    // would press it instead of the dialog's own default button.
    b->setAutoDefault(false);
    return b;
}

// Copies each row's text in list order; an empty list gives an empty vector.
std::vector<std::string> ListItems(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(Ss(list->item(i)->text()));
    return out;
}

// Clears first, so each call replaces the list's contents rather than adding to them.
void SetListItems(QListWidget* list, const std::vector<std::string>& items) {
    list->clear();
    for (const std::string& item : items)
        list->addItem(Qs(item));
}

// selectedItems() is collected before the loop runs, so deleting each item, which also takes it
// out of its list, does not disturb the iteration.
void RemoveSelected(QListWidget* list) {
    for (QListWidgetItem* item : list->selectedItems())
        delete item;
}

// An example address on the user's own site for the prompts.
std::string SiteExample(const TMapProfile& profile) {
    // Any website shorter than 8 characters, such as an empty one, is replaced by a generic
    // example address. The callers append relative paths like downloads/ straight onto the result.
    std::string site = profile.Website();
    if (QString::fromStdString(site).size() < 8)
        site = "http://www.yoursite.com/";
    return EnsureWebsiteSlash(site);
}
} // namespace

// m_LocalMode is fixed for the dialog's lifetime from the profile's spider type. Every Add button
// later branches on it.
TfrmSiteMapOptions::TfrmSiteMapOptions(const TMapProfile& profile, bool loadLast,
                                       ServerSites servers, QWidget* parent)
    : QDialog(parent), m_Profile(profile), m_Servers(std::move(servers)),
      m_LocalMode(profile.SpiderType() == mstLocal) {
    setObjectName("frmSiteMapOptions");
    setWindowTitle("Profile Options");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(520, 430);

    // Tabs are added in the order of the Page enum. ShowProfileOptions and setTabVisible use those
    // enum values as tab indexes, so the two must stay in step.
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    pcMain->addTab(BuildFilesPage(), "&Files and Folders");
    pcMain->addTab(BuildColorsPage(), "Page &Colors");
    pcMain->addTab(BuildFtpPage(), "FTP Upload");
    pcMain->addTab(BuildOutputPage(), "Output Options");
    pcMain->addTab(BuildQueriesPage(), "Queries to Ignore");
    m_CrawlPage = new TCrawlOptionsPage(profile);
    pcMain->addTab(m_CrawlPage, "Cra&wl");
    // Only the tab is hidden. The page keeps index tsFTPUpload, and its controls are still filled
    // here and read by Values.
    pcMain->setTabVisible(tsFTPUpload, false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcMain, 1);
    layout->addLayout(MakeDialogButtons(this, "OK").Row);

    // The values, as the profile holds them.
    ProfileOptions o = LoadProfileOptions(profile, loadLast);
    // A working copy: the pickers change only m_Colors, and the profile is not touched until OK.
    m_Colors = o.Colors;
    editFileTypes->setText(Qs(o.FileTypes));
    // Shows the start of a long file-type list rather than its end.
    editFileTypes->setCursorPosition(0);
    SetListItems(lstIgnoreFolders, o.IgnoreFolders);
    SetListItems(lstIgnoreFiles, o.IgnoreFiles);
    chkUsePageTitles->setChecked(o.UsePageTitles);
    chkLoadLast->setChecked(o.LoadLast);
    chkAddImages->setChecked(o.AddImages);
    chkNoFolderImages->setChecked(o.NoFolderImages);
    // The folder-images option only means something when images are added. The clicked handler in
    // BuildOutputPage keeps this rule afterwards.
    chkNoFolderImages->setEnabled(o.AddImages);
    // Only selects the profile's server in the combo. m_PickedServer stays empty until the user
    // activates a server or uses the manager, so Values reports no server change by default.
    FillServers(profile.ServerName());
    editRemoteUploadDir->setText(Qs(o.ServerDir));
    chkSubmitAfterUpload->setChecked(profile.SubmitAfterUpload());
    // The combo rows were added in enum order starting at cfNothing. The row index and the
    // ChangeFreqType value are used interchangeably here and in Values.
    cboChangeFreq->setCurrentIndex(int(o.DefFreq));
    spinPriority->setValue(o.DefPri);
    // Records the value the one-decimal spin box actually shows. For example, a profile priority
    // of 0.73 shows as 0.7, and that 0.7 is stored. Values returns 0.73 unless the user moves the
    // spin box away from 0.7.
    m_ShownPriority = spinPriority->value();
    SetListItems(lstQueries, o.FollowQueryParts);
    cboSitemapProtocol->setCurrentIndex(int(o.SitemapProtocol));
    chkLastModWhenKnown->setChecked(o.LastModWhenKnown);
    // lastmod-when-known is offered only for the sitemaps.org protocol. The currentIndexChanged
    // handler keeps this in step later.
    chkLastModWhenKnown->setEnabled(o.SitemapProtocol == spSitemaps09);
    editSitemapAddress->setText(Qs(o.SitemapAddress));
    // Each m_Pickers[i] edits m_Colors[i]: background, text, link, visited and active link, in
    // that order.
    for (std::size_t i = 0; i < m_Pickers.size(); ++i)
        m_Pickers[i]->SetColor(m_Colors[i]);
    // Draws the first preview, since no Picked signal has fired yet.
    PreviewColors();
}

// Lays out the file-types line with its Reset button, two side-by-side ignore lists with
// Add/Remove buttons, and the general options group.
QWidget* TfrmSiteMapOptions::BuildFilesPage() {
    auto* page = new QWidget;
    page->setObjectName("tsFiles");
    auto* grid = new QGridLayout(page);

    editFileTypes = new QLineEdit(page);
    editFileTypes->setObjectName("editFileTypes");
    grid->addWidget(NamedLabel("Label10", "File &Types to include: Format = *.ext1;*.ext2;*.ext3;",
                               page, editFileTypes),
                    0, 0, 1, 2);
    auto* btnResetFileTypes = NamedButton("btnResetFileTypes", "Rese&t...", page);
    connect(btnResetFileTypes, &QPushButton::clicked, this,
            &TfrmSiteMapOptions::btnResetFileTypesClick);
    auto* typesRow = new QHBoxLayout;
    typesRow->addWidget(editFileTypes, 1);
    typesRow->addWidget(btnResetFileTypes);
    grid->addLayout(typesRow, 1, 0, 1, 2);

    // Extended selection lets several entries be removed at once. The event filter lets the Delete
    // key reach the matching Remove button.
    auto list = [&](const char* name) {
        auto* l = new QListWidget(page);
        l->setObjectName(name);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->installEventFilter(this);
        return l;
    };
    lstIgnoreFolders = list("lstIgnoreFolders");
    lstIgnoreFiles = list("lstIgnoreFiles");
    grid->addWidget(NamedLabel("Label11", "Sub Folders to &Ignore:", page, lstIgnoreFolders), 2, 0);
    grid->addWidget(NamedLabel("Label12", "Files to Igno&re:", page, lstIgnoreFiles), 2, 1);
    grid->addWidget(lstIgnoreFolders, 3, 0);
    grid->addWidget(lstIgnoreFiles, 3, 1);

    auto* btnAddFolder = NamedButton("btnAddFolder", "&Add...", page);
    btnRemoveFolder = NamedButton("btnRemoveFolder", "&Remove", page);
    auto* btnFileAdd = NamedButton("btnFileAdd", "A&dd...", page);
    btnFileRemove = NamedButton("btnFileRemove", "R&emove", page);
    // Both Remove buttons start disabled because the freshly built lists have no selection.
    btnRemoveFolder->setEnabled(false);
    btnFileRemove->setEnabled(false);
    connect(btnAddFolder, &QPushButton::clicked, this, &TfrmSiteMapOptions::btnAddFolderClick);
    connect(btnFileAdd, &QPushButton::clicked, this, &TfrmSiteMapOptions::btnFileAddClick);
    // A remove button is enabled exactly while its list has a selection.
    for (const auto& pair :
         {std::pair{lstIgnoreFolders, btnRemoveFolder}, std::pair{lstIgnoreFiles, btnFileRemove}}) {
        QListWidget* l = pair.first;
        QPushButton* remove = pair.second;
        connect(l, &QListWidget::itemSelectionChanged, remove,
                [l, remove] { remove->setEnabled(!l->selectedItems().isEmpty()); });
        // The list is the connection's context object, so the handler is dropped if the list is
        // destroyed.
        connect(remove, &QPushButton::clicked, l, [l] { RemoveSelected(l); });
    }
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(btnAddFolder);
    folderButtons->addWidget(btnRemoveFolder);
    folderButtons->addStretch(1);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(btnFileAdd);
    fileButtons->addWidget(btnFileRemove);
    fileButtons->addStretch(1);
    grid->addLayout(folderButtons, 4, 0);
    grid->addLayout(fileButtons, 4, 1);

    // These two checkboxes are plain values, read only by Values.
    auto* options = new QGroupBox(" Options ", page);
    options->setObjectName("gbOptions");
    auto* optionsLayout = new QVBoxLayout(options);
    chkUsePageTitles = new QCheckBox("&Use Page Titles from TITLE Tags", options);
    chkUsePageTitles->setObjectName("chkUsePageTitles");
    chkLoadLast = new QCheckBox("&Load Last Saved Profile on next Startup", options);
    chkLoadLast->setObjectName("chkLoadLast");
    optionsLayout->addWidget(chkUsePageTitles);
    optionsLayout->addWidget(chkLoadLast);
    grid->addWidget(options, 5, 0, 1, 2);
    return page;
}

// Builds five colour pickers with captions, a reset button and an HTML preview that redraws
// whenever a colour changes.
QWidget* TfrmSiteMapOptions::BuildColorsPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet2");
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(" Output Page Colors ", page);
    group->setObjectName("gbColors");
    auto* grid = new QGridLayout(group);
    const char* names[] = {"cpbBackground", "cpbText", "cpbLink", "cpbVisited", "cpbActive"};
    const char* captions[] = {"Background", "Text", "Link", "Visited Link", "Active Link"};
    // Five rows, matching the size of both m_Pickers and m_Colors.
    for (int i = 0; i < 5; ++i) {
        auto* picker = new ColorPickerButton(group);
        picker->setObjectName(names[i]);
        m_Pickers[std::size_t(i)] = picker;
        // Capturing i by value ties each picker to its own colour slot.
        connect(picker, &ColorPickerButton::Picked, this,
                [this, i](TColor c) { ColorPicked(i, c); });
        grid->addWidget(new QLabel(captions[i], group), i, 0);
        grid->addWidget(picker, i, 1);
    }
    auto* btnResetColors = NamedButton("btnResetColors", "Reset Colors To Defaults", group);
    connect(btnResetColors, &QPushButton::clicked, this, &TfrmSiteMapOptions::btnResetColorsClick);
    grid->addWidget(btnResetColors, 5, 0, 1, 2);

    htmlPreview = new QTextBrowser(group);
    htmlPreview->setObjectName("htmlPreview");
    // Clicking a link in the sample page does nothing, instead of replacing the generated preview.
    htmlPreview->setOpenLinks(false);
    grid->addWidget(NamedLabel("lblPreview", "Page Preview:", group), 0, 2);
    // The preview spans rows 1 to 5 beside the pickers; column 2 takes all spare width.
    grid->addWidget(htmlPreview, 1, 2, 5, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(group);
    return page;
}

// Builds the server choice, remote folder and IndexNow checkbox for a page that has no visible
// tab.
QWidget* TfrmSiteMapOptions::BuildFtpPage() {
    auto* page = new QWidget;
    page->setObjectName("tsFTPUpload");
    auto* layout = new QVBoxLayout(page);
    cboServer = new QComboBox(page);
    cboServer->setObjectName("cboServer");
    // activated fires only on a user choice, not on setCurrentIndex. FillServers' preselection
    // therefore never sets m_PickedServer.
    connect(cboServer, &QComboBox::activated, this,
            [this] { m_PickedServer = Ss(cboServer->currentText()); });
    editRemoteUploadDir = new QLineEdit(page);
    editRemoteUploadDir->setObjectName("editRemoteUploadDir");
    auto* BitBtn1 = NamedButton("BitBtn1", "Edit/Add Server", page);
    // Hands the choice to the ServerSites manager, then refills the combo with whatever it
    // returns.
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSiteMapOptions::BitBtn1Click);
    layout->addWidget(NamedLabel("Label1", "Server to Upload SiteMap to:", page, cboServer));
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(cboServer, 1);
    serverRow->addWidget(BitBtn1);
    layout->addLayout(serverRow);
    layout->addWidget(NamedLabel("Label2",
                                 "Remote Folder to upload to: (If different from initial host "
                                 "folder) IE: public_html/sitemap/",
                                 page, editRemoteUploadDir));
    layout->addWidget(editRemoteUploadDir);
    // Unattended runs (-auto, tessaly map) tell IndexNow of what changed once
    // the maps are sent; the key file is sent with them.
    chkSubmitAfterUpload =
        new QCheckBox("Submit changed pages to &IndexNow after an unattended upload", page);
    chkSubmitAfterUpload->setObjectName("chkSubmitAfterUpload");
    layout->addWidget(chkSubmitAfterUpload);
    layout->addStretch(1);
    return page;
}

// Builds the image options, default change frequency and priority, and the XML sitemap protocol
// and address settings.
QWidget* TfrmSiteMapOptions::BuildOutputPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet1");
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(" Output Options ", page);
    group->setObjectName("gbOutputOptions");
    auto* grid = new QGridLayout(group);
    chkAddImages = new QCheckBox("Add Images for Items", group);
    chkAddImages->setObjectName("chkAddImages");
    chkNoFolderImages = new QCheckBox("Don't include images for folders", group);
    chkNoFolderImages->setObjectName("chkNoFolderImages");
    // clicked fires only on user toggles. The constructor sets the initial enabled state itself.
    connect(chkAddImages, &QCheckBox::clicked, chkNoFolderImages,
            [this] { chkNoFolderImages->setEnabled(chkAddImages->isChecked()); });
    cboChangeFreq = new QComboBox(group);
    cboChangeFreq->setObjectName("cboChangeFreq");
    for (int f = cfNothing; f <= cfNever; ++f)
        cboChangeFreq->addItem(ChangeFreqDialogWord(ChangeFreqType(f)));
    spinPriority = new QDoubleSpinBox(group);
    spinPriority->setObjectName("spinPriority");
    // Priorities are offered from 0 to 1 in steps of 0.1, shown with one decimal.
    spinPriority->setRange(0, 1);
    spinPriority->setDecimals(1);
    spinPriority->setSingleStep(0.1);
    grid->addWidget(chkAddImages, 0, 0, 1, 2);
    grid->addWidget(chkNoFolderImages, 1, 0, 1, 2);
    grid->addWidget(NamedLabel("Label3", "Default &Change Frequency:", group, cboChangeFreq), 2, 0);
    grid->addWidget(cboChangeFreq, 2, 1);
    grid->addWidget(NamedLabel("Label5", "Default &Priority:", group, spinPriority), 3, 0);
    grid->addWidget(spinPriority, 3, 1);
    layout->addWidget(group);

    auto* sitemap = new QGroupBox(" XML Sitemap ", page);
    sitemap->setObjectName("gbSitemap");
    auto* sitemapGrid = new QGridLayout(sitemap);
    cboSitemapProtocol = new QComboBox(sitemap);
    cboSitemapProtocol->setObjectName("cboSitemapProtocol");
    // The row order must match TSitemapProtocol, because the constructor and Values cast between
    // row index and enum value.
    cboSitemapProtocol->addItems({"sitemaps.org 0.9", "Google 0.84"});
    chkLastModWhenKnown =
        new QCheckBox("Write &lastmod only when the page's own date is known", sitemap);
    chkLastModWhenKnown->setObjectName("chkLastModWhenKnown");
    // Google's protocol of old is written as it always was, every date included.
    connect(cboSitemapProtocol, &QComboBox::currentIndexChanged, chkLastModWhenKnown,
            [this](int index) { chkLastModWhenKnown->setEnabled(index == spSitemaps09); });
    editSitemapAddress = new QLineEdit(sitemap);
    editSitemapAddress->setObjectName("editSitemapAddress");
    // The placeholder shows the address used when the field is left blank. It is built from the
    // profile's sitemap base address and the sitemap file name derived from its output file.
    editSitemapAddress->setPlaceholderText(
        Qs(SitemapBaseAddress(m_Profile) +
           ExtractFileName(GoogleSiteMapFileName(m_Profile.OutputFileName()))));
    sitemapGrid->addWidget(
        NamedLabel("lblSitemapProtocol", "Sitemap &protocol:", sitemap, cboSitemapProtocol), 0, 0);
    sitemapGrid->addWidget(cboSitemapProtocol, 0, 1);
    sitemapGrid->addWidget(chkLastModWhenKnown, 1, 0, 1, 2);
    auto* addressLabel = NamedLabel(
        "lblSitemapAddress",
        "Address of the sitemap file, for sitemap index files (when not as shown):", sitemap,
        editSitemapAddress);
    addressLabel->setWordWrap(true);
    sitemapGrid->addWidget(addressLabel, 2, 0, 1, 2);
    sitemapGrid->addWidget(editSitemapAddress, 3, 0, 1, 2);
    layout->addWidget(sitemap);
    layout->addStretch(1);
    return page;
}

// Builds the list of query texts to ignore, with an edit line and Add/Remove buttons.
QWidget* TfrmSiteMapOptions::BuildQueriesPage() {
    auto* page = new QWidget;
    page->setObjectName("tsFollowQueries");
    auto* layout = new QVBoxLayout(page);
    auto* Label6 = NamedLabel(
        "Label6",
        Qs("By default, URL's with queries are followed, such as " + SiteExample(m_Profile) +
           "download.php?product=14\n\nThis list allows you to specify queries that will be "
           "ignored (the 'product=14' part of the example URL)"),
        page);
    Label6->setWordWrap(true);
    lstQueries = new QListWidget(page);
    lstQueries->setObjectName("lstQueries");
    editQueryAdd = new QLineEdit(page);
    editQueryAdd->setObjectName("editQueryAdd");
    // Enter adds the query (on release) and never closes the dialog.
    OnReturnKey(
        editQueryAdd,
        [this] {
            // Add is enabled only for non-blank text, so Return on an empty or whitespace-only
            // line does nothing.
            if (btnQueryAdd->isEnabled())
                btnQueryAdd->click();
        },
        ReturnKeyActs::OnRelease);
    btnQueryAdd = NamedButton("btnQueryAdd", "Add", page);
    btnQueryRemove = NamedButton("btnQueryRemove", "Remove", page);
    btnQueryAdd->setEnabled(false);
    btnQueryRemove->setEnabled(false);
    // Whitespace-only text keeps Add disabled.
    connect(editQueryAdd, &QLineEdit::textChanged, btnQueryAdd,
            [this](const QString& t) { btnQueryAdd->setEnabled(!t.trimmed().isEmpty()); });
    connect(btnQueryAdd, &QPushButton::clicked, this, &TfrmSiteMapOptions::btnQueryAddClick);
    connect(btnQueryRemove, &QPushButton::clicked, this, &TfrmSiteMapOptions::btnQueryRemoveClick);
    connect(lstQueries, &QListWidget::itemSelectionChanged, btnQueryRemove,
            [this] { btnQueryRemove->setEnabled(!lstQueries->selectedItems().isEmpty()); });
    layout->addWidget(Label6);
    layout->addWidget(
        NamedLabel("Label7", "Ignore queries containing the following text:", page, lstQueries));
    layout->addWidget(lstQueries, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(editQueryAdd, 1);
    row->addWidget(btnQueryAdd);
    row->addWidget(btnQueryRemove);
    layout->addLayout(row);
    return page;
}

// Opens the dialog modally on the given tab. An out-of-range page, such as -1, leaves the first
// tab showing.
std::optional<bool> TfrmSiteMapOptions::ShowProfileOptions(QWidget* parent, TMapProfile& profile,
                                                           bool loadLast, int page,
                                                           ServerSites servers) {
    TfrmSiteMapOptions dialog(profile, loadLast, std::move(servers), parent);
    if (page >= 0 && page < dialog.pcMain->count())
        dialog.pcMain->setCurrentIndex(page);
    // Cancel returns nothing and leaves the profile untouched.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The crawl page and the IndexNow flag are written straight to the profile. Everything else
    // goes through Values and WriteProfileOptions, whose result is returned.
    dialog.m_CrawlPage->Apply(profile);
    profile.SetSubmitAfterUpload(dialog.chkSubmitAfterUpload->isChecked());
    return WriteProfileOptions(dialog.Values(), profile);
}

// Reads every control into a fresh ProfileOptions, with no validation here.
ProfileOptions TfrmSiteMapOptions::Values() const {
    ProfileOptions o;
    o.Colors = m_Colors;
    o.FileTypes = Ss(editFileTypes->text());
    o.IgnoreFolders = ListItems(lstIgnoreFolders);
    o.IgnoreFiles = ListItems(lstIgnoreFiles);
    o.UsePageTitles = chkUsePageTitles->isChecked();
    o.LoadLast = chkLoadLast->isChecked();
    o.AddImages = chkAddImages->isChecked();
    o.NoFolderImages = chkNoFolderImages->isChecked();
    o.ServerName = m_PickedServer;
    o.ServerDir = Ss(editRemoteUploadDir->text());
    // With no row selected (index -1), the frequency falls back to cfNothing.
    o.DefFreq = cboChangeFreq->currentIndex() < 0 ? cfNothing
                                                  : ChangeFreqType(cboChangeFreq->currentIndex());
    // The spin box shows one decimal: an untouched value keeps the profile's own.
    o.DefPri =
        spinPriority->value() == m_ShownPriority ? m_Profile.DefPri() : spinPriority->value();
    // Query entries are returned exactly as they were added.
    o.FollowQueryParts = ListItems(lstQueries);
    // No selection (-1) becomes 0, the first protocol row.
    o.SitemapProtocol = TSitemapProtocol(std::max(0, cboSitemapProtocol->currentIndex()));
    o.LastModWhenKnown = chkLastModWhenKnown->isChecked();
    // Trimmed, so a blank or whitespace-only field gives an empty address.
    o.SitemapAddress = Ss(editSitemapAddress->text().trimmed());
    return o;
}

// Watches only the two ignore lists, where BuildFilesPage installed this filter.
bool TfrmSiteMapOptions::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, e);
    auto* key = static_cast<QKeyEvent*>(e);
    // Delete acts on key release, and only when the list's Remove button is enabled, that is, when
    // something is selected.
    if (e->type() == QEvent::KeyRelease && key->key() == Qt::Key_Delete) {
        if (watched == lstIgnoreFolders && btnRemoveFolder->isEnabled())
            btnRemoveFolder->click();
        if (watched == lstIgnoreFiles && btnFileRemove->isEnabled())
            btnFileRemove->click();
    }
    // The key event is still passed on, so the list handles it normally as well.
    return QDialog::eventFilter(watched, e);
}

// Replaces the file types with kDefaultFileTypes only after the user answers Yes.
void TfrmSiteMapOptions::btnResetFileTypesClick() {
    if (MessageDlg(std::string("Do you wish to reset the File Types to include to the following "
                               "default?\n\n") +
                       kDefaultFileTypes,
                   "Reset File Types", PromptIcon::Question, Yes | No) == Yes)
        editFileTypes->setText(kDefaultFileTypes);
}

// On a duplicate, as judged by FindListEntry, the existing row is selected and focused instead of
// being added again.
void TfrmSiteMapOptions::AddIgnoreFolder(const std::string& entry) {
    if (std::optional<std::size_t> at = FindListEntry(ListItems(lstIgnoreFolders), entry)) {
        ShowMessage("The folder you selected is already in the list.");
        lstIgnoreFolders->clearSelection();
        lstIgnoreFolders->setCurrentRow(int(*at));
        lstIgnoreFolders->setFocus();
        return;
    }
    lstIgnoreFolders->addItem(Qs(entry));
}

// A remote profile asks for a typed path. A local profile opens a folder chooser rooted at the
// index file's folder.
void TfrmSiteMapOptions::btnAddFolderClick() {
    if (!m_LocalMode) {
        std::optional<std::string> answer = Prompts().InputText(
            {"Enter Folder to Ignore",
             "Enter the full path of the folder to ignore (IE: " + SiteExample(m_Profile) +
                 "downloads/)",
             ""});
        // A blank answer names no folder.
        if (answer && !QString::fromStdString(*answer).trimmed().isEmpty())
            AddIgnoreFolder(*answer);
        return;
    }
    const std::string indexFolder = ExtractFilePath(m_Profile.IndexPage());
    // A local profile needs an existing index-file folder to start from; otherwise the user is
    // warned and nothing happens.
    if (!DirectoryExists(indexFolder)) {
        MessageDlg("Folders to ignore is based on the path of the index file, please select the "
                   "index file before selecting folders to ignore.",
                   "Select Index File First", PromptIcon::Warning, Ok);
        return;
    }
    // The first Add of this opening starts in the index file's folder; later Adds start where the
    // chooser was last left.
    if (m_FolderRoot.empty())
        m_FolderRoot = indexFolder;
    FileRequest req;
    req.Kind = FileRequest::Folder;
    req.Caption = "Select a Folder to Ignore";
    req.InitialFolder = m_FolderRoot;
    std::optional<std::string> chosen = Prompts().ChooseFile(req);
    if (!chosen || chosen->empty())
        return;
    // The chooser opens where it was left, during this opening of the dialog.
    m_FolderRoot = AddBackslash(*chosen);
    // Both the stored root and the entry get AddBackslash, so folder entries are kept in the same
    // form as the chooser root.
    AddIgnoreFolder(AddBackslash(*chosen));
}

// Typed file entries that already appear in the list are skipped without a message. Chosen files
// are merged by AddIgnoredFiles into a snapshot of the list, then the whole list is rebuilt.
void TfrmSiteMapOptions::btnFileAddClick() {
    std::vector<std::string> items = ListItems(lstIgnoreFiles);
    if (!m_LocalMode) {
        std::optional<std::string> answer = Prompts().InputText(
            {"Enter File to Ignore",
             "Enter the full path of the file to ignore (IE: " + SiteExample(m_Profile) +
                 "downloads/index.html)",
             ""});
        if (answer && !QString::fromStdString(*answer).trimmed().isEmpty() &&
            !FindListEntry(items, *answer))
            lstIgnoreFiles->addItem(Qs(*answer));
        return;
    }
    FileRequest req;
    req.Kind = FileRequest::Open;
    req.Filter = "All Files (*.*)|*.*";
    std::string indexFolder = ExtractFilePath(m_Profile.IndexPage());
    // Falls back to the program's folder when the index file's folder does not exist.
    req.InitialFolder = DirectoryExists(indexFolder) ? indexFolder : ProgramFolder();
    AddIgnoredFiles(items, Prompts().ChooseFiles(req));
    SetListItems(lstIgnoreFiles, items);
}

// Called from each picker's Picked signal with that picker's slot index.
void TfrmSiteMapOptions::ColorPicked(int index, TColor color) {
    m_Colors[std::size_t(index)] = color;
    PreviewColors();
}

// Updates the buttons and m_Colors together, so both the preview and Values see the defaults.
void TfrmSiteMapOptions::btnResetColorsClick() {
    for (std::size_t i = 0; i < m_Pickers.size(); ++i) {
        m_Pickers[i]->SetColor(kDefaultColors[i]);
        m_Colors[i] = kDefaultColors[i];
    }
    PreviewColors();
}

// Slot 1 is the text colour and slot 0 the background. A slot holding ColorNone adds no rule,
// leaving the viewer's own default.
void TfrmSiteMapOptions::PreviewColors() {
    // The viewer does not take the body's text colour: the document's style
    // sheet carries it (and the background, to be sure).
    std::string css;
    if (m_Colors[1] != ColorNone)
        css += "body { color: " + ColorToHTML(m_Colors[1]) + "; }\n";
    if (m_Colors[0] != ColorNone)
        css += "body { background-color: " + ColorToHTML(m_Colors[0]) + "; }\n";
    htmlPreview->document()->setDefaultStyleSheet(Qs(css));
    // The default style sheet affects only content set after it, so it must be set before setHtml.
    htmlPreview->setHtml(Qs(ColorPreviewPage(m_Colors)));
}

// Selects the first name equal to select, ignoring case. With no match the index is -1 and nothing
// is shown selected. A missing Names callback gives an empty combo.
void TfrmSiteMapOptions::FillServers(const std::string& select) {
    cboServer->clear();
    int selected = -1;
    std::vector<std::string> names =
        m_Servers.Names ? m_Servers.Names() : std::vector<std::string>{};
    for (const std::string& name : names) {
        if (selected < 0 && LowerCase(name) == LowerCase(select))
            selected = cboServer->count();
        cboServer->addItem(Qs(name));
    }
    cboServer->setCurrentIndex(selected);
}

// Does nothing without a Manage callback. A returned name is both selected and recorded as the
// pick; nothing returned leaves the current choice.
void TfrmSiteMapOptions::BitBtn1Click() {
    if (!m_Servers.Manage)
        return;
    if (std::optional<std::string> chosen = m_Servers.Manage(this)) {
        FillServers(*chosen);
        m_PickedServer = *chosen;
    }
}

// Adds the text as typed. The edit keeps its text and regains focus for the next entry.
void TfrmSiteMapOptions::btnQueryAddClick() {
    lstQueries->addItem(editQueryAdd->text());
    editQueryAdd->setFocus();
}

// Removing items changes the selection, so the button's enabled state is recomputed afterwards.
void TfrmSiteMapOptions::btnQueryRemoveClick() {
    if (!lstQueries->selectedItems().isEmpty())
        RemoveSelected(lstQueries);
    btnQueryRemove->setEnabled(!lstQueries->selectedItems().isEmpty());
}

} // namespace tessaly
