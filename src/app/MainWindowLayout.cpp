// Construction of the main window: menus, toolbar, header, the three pages and
// the wizard buttons.
#include "FileRoutines.h"
#include "MainWindow.h"
#include "PaletteColors.h"
#include "StatusPageReporter.h"

#include "ProfileOptions.h"
#include "ReturnKey.h"
#include "Shell.h"
#include "TextConv.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

// Q_INIT_RESOURCE has to be used outside any namespace, so this wrapper stays at file scope and
// InitResources in the namespace forwards to it.
static void InitTessalyResources() {
    Q_INIT_RESOURCE(tessaly);
}

namespace tessaly {

// Registers the compiled-in resource bundle so that the ":/..." paths for icons, toolbar images,
// the logo and the animation frames resolve; the constructor calls it before any of them is
// loaded.
void InitResources() {
    InitTessalyResources();
}

namespace {

// Makes a label in the inherited font, made bold; a size of zero or less keeps the inherited point
// size (the status title passes 0), while the header passes 12.
QLabel* BoldLabel(const QString& text, int points, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    if (points > 0)
        f.setPointSize(points);
    l->setFont(f);
    return l;
}
} // namespace

// Order matters here: the tree, model and filter exist before the pages because the results page
// hands m_Filter to the view and connects m_Model; the menus come before the toolbar and pages
// because both use the menu actions; the reporter needs the status page's labels and memo, so it
// is made after that page; and the run, which holds the reporter, comes last.
TfrmSiteMapMain::TfrmSiteMapMain(QStringList args, QWidget* parent)
    : QMainWindow(parent), m_Args(std::move(args)) {
    setObjectName("frmSiteMapMain");
    InitResources();
    // The maps' system colours are the desktop's.
    SetSystemColors(SystemColorsFromPalette(QGuiApplication::palette()));
    // m_TreeData owns the tree and m_Tree is a plain pointer to the same object; the model, the
    // filter (through the model) and the run all refer to it, so it has to outlive them, which the
    // destructor arranges.
    m_TreeData = std::make_unique<TSiteTree>();
    m_Tree = m_TreeData.get();
    // Model and filter are parented to the window but are also deleted explicitly in the
    // destructor, ahead of the tree they depend on.
    m_Model = new TSiteTreeModel(*m_Tree, this);
    m_Model->SetIcons(
        {QIcon(":/icons/folder.png"), QIcon(":/icons/page.png"), QIcon(":/icons/image.png")});
    m_Filter = new TSiteTreeFilter(*m_Model, this);
    // Defaults for a fresh profile; Modified is cleared further down so these settings do not
    // count as the user's changes.
    m_Profile.SetFileTypes(kDefaultFileTypes);
    m_Profile.SetWebsite("http://");
    m_Profile.SetMakeGoogleSM(true);

    // Large enough at first start for a tree with its columns to show a
    // screenful of pages; never below the smallest size the pages lay out in.
    // A kept size, and the screen's free area, decide after this.
    resize(860, 640);
    // RestoreWindowPlace may lower this minimum again when the screen's free area is smaller than
    // 640x500.
    setMinimumSize(640, 500);
    // The toolbar's buttons and the information page's Options button work by triggering menu
    // actions, so the mi* pointers must be set first.
    BuildMenus();
    BuildToolbar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(BuildHeader());
    // Pages are added in the order information, status, results, so in pcMain they take indexes 0,
    // 1 and 2.
    pcMain = new QStackedWidget(central);
    pcMain->setObjectName("pcMain");
    pcMain->addWidget(BuildInformationPage());
    pcMain->addWidget(BuildStatusPage());
    pcMain->addWidget(BuildResultsPage());
    // Stretch 1 gives the page stack all spare height; the header and the button bar keep their
    // own heights.
    layout->addWidget(pcMain, 1);
    layout->addWidget(BuildButtons());
    setCentralWidget(central);
    // The search reports to the status page; the run works on the window's
    // profile and tree.
    m_Reporter =
        std::make_unique<StatusPageReporter>(lblLookingIn, lblFileFound, lblFileCount, memoFiles);
    // The run takes references to the profile, the tree and the reporter; the destructor resets it
    // before the reporter and the tree for that reason.
    m_Run = std::make_unique<TMapRun>(m_Profile, *m_Tree, *m_Reporter);

    // Added with stretch 1, so the notice fills the status bar's width beside the size grip.
    auto* status = new QLabel(
        QString::fromUtf8("The Google name is a registered trademark of Google\u00AE"), this);
    status->setObjectName("lblStatusBar");
    statusBar()->addWidget(status, 1);
    statusBar()->setSizeGripEnabled(true);

    // Shows the page for the current Step, before the first caption is drawn.
    ShowStep();
    // The program's own defaults are not changes of the user's to save.
    m_Profile.Modified = false;
    UpdateCaption();
    // The title follows the profile's changes, wherever they come from.
    auto* captionTimer = new QTimer(this);
    // Polling every 250 ms makes a change from any source show in the title within a quarter of a
    // second, without every profile setter having to notify the window.
    captionTimer->setInterval(250);
    connect(captionTimer, &QTimer::timeout, this, [this] {
        // UpdateCaption runs only when the profile's Modified flag differs from m_CaptionModified,
        // so a tick where nothing changed costs one comparison.
        if (m_Profile.Modified != m_CaptionModified)
            UpdateCaption();
    });
    captionTimer->start();
    // Restored last, after the default size and minimum are set, so a kept geometry replaces
    // 860x640 and the screen clamp works on the final minimum.
    RestoreWindowPlace();
}

namespace {
// Where the window's size and place are kept, beside the settings file.
QString WindowPlaceFile() {
    // The file name is appended directly to the settings file's folder. m_Settings has not been
    // read yet when the constructor restores the place, so the folder comes from a separately made
    // TSiteMapSettings.
    return Qs(ExtractFilePath(TSiteMapSettings().SettingFile) + "window.conf");
}
} // namespace

void TfrmSiteMapMain::RestoreWindowPlace() {
    // With no file or no "geometry" key, value() gives an empty array, restoreGeometry fails and
    // the constructor's size stays.
    QSettings kept(WindowPlaceFile(), QSettings::IniFormat);
    restoreGeometry(kept.value("geometry").toByteArray());
    // Without a primary screen the restored geometry stays as it is, unclamped.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Never larger than the screen's free area, and on it (a smaller screen
    // or a larger scale than when the place was kept).
    const QRect free = screen->availableGeometry();
    // The minimum is lowered first so the resize below is not undone by it; for example a 640x500
    // minimum on a 1024x480 free area becomes 640x480.
    setMinimumSize(std::min(minimumWidth(), free.width()),
                   std::min(minimumHeight(), free.height()));
    // Only shrinks; a window already smaller than the free area keeps its size.
    resize(std::min(width(), free.width()), std::min(height(), free.height()));
    // Centres the window when no place was kept or the whole frame no longer lies on the free
    // area, such as after a screen change. The offset is taken from rect(), the client area, so
    // the frame's decorations are not counted.
    if (!kept.contains("geometry") || !free.contains(frameGeometry()))
        move(free.center() - rect().center());
    // A frame larger than the free area can still have its corner off it after centring; pinning
    // the top-left corner keeps the title bar reachable.
    if (!free.contains(frameGeometry().topLeft()))
        move(free.topLeft());
}

// Writes under the same key and file that RestoreWindowPlace reads; sync writes the file at once.
void TfrmSiteMapMain::SaveWindowPlace() {
    QSettings kept(WindowPlaceFile(), QSettings::IniFormat);
    kept.setValue("geometry", saveGeometry());
    kept.sync();
}

// Teardown order: the place and the settings are saved while everything still exists; the run and
// the reporter go next because they refer to the tree and the status page widgets; then the view
// is detached and the filter, model and tree are deleted in that order, each one referring to the
// one after it.
TfrmSiteMapMain::~TfrmSiteMapMain() {
    SaveWindowPlace();
    // m_Settings exists only once FirstActivate has read it, so a window destroyed before first
    // activation writes no settings. Any exception from the write is swallowed because it must not
    // leave a destructor.
    if (m_Settings) {
        try {
            WriteSettings();
        } catch (...) {
        }
    }
    m_Run.reset();
    m_Reporter.reset();
    // The model follows the tree: it goes first.
    tvMap->setModel(nullptr);
    delete m_Filter;
    m_Filter = nullptr;
    delete m_Model;
    m_Model = nullptr;
    m_TreeData.reset();
}

// Each action's object name is the mi* name passed in; the toolbar derives its own names from
// these. An empty key sequence, the default, means no shortcut.
void TfrmSiteMapMain::BuildMenus() {
    auto action = [](QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& keys = {}) {
        auto* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(keys);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    miOpen = action(file, "miOpen", "&Open...", QKeySequence("Ctrl+O"));
    miSave = action(file, "miSave", "&Save", QKeySequence("Ctrl+S"));
    miSaveAs = action(file, "miSaveAs", "Sa&ve As...", QKeySequence("Shift+Ctrl+S"));
    file->addSeparator();
    miExit = action(file, "miExit", "E&xit");

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->setObjectName("mnuTools");
    miOptions = action(tools, "miOptions", "&Options...");
    miSubmitGoogle = action(tools, "miSubmitGoogle", "Submit to &Google");
    tools->addSeparator();
    miScheduler = action(tools, "miScheduler", "&Scheduler...");
    tools->addSeparator();
    miFTP = action(tools, "miFTP", "FTP Upload...");
    // Disabled from the start; its toolbar copy follows through the enabledChanged link made in
    // BuildToolbar.
    miFTP->setEnabled(false);

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    miHelpFile = action(help, "miHelpFile", "Help...");
    miHelp = action(help, "miHelp", "Help Online...");
    miSupport = action(help, "miSupport", "Support...");
    help->addSeparator();
    miAbout = action(help, "miAbout", "About...");

    connect(miOpen, &QAction::triggered, this, [this] { Command(TCommand::OpenProfile); });
    connect(miSave, &QAction::triggered, this, [this] { Command(TCommand::SaveProfile); });
    connect(miSaveAs, &QAction::triggered, this, [this] { Command(TCommand::SaveProfileAs); });
    // Exit goes through close(), so the save prompt and the search cancel in closeEvent apply to
    // it as well.
    connect(miExit, &QAction::triggered, this, &QWidget::close);
    connect(miFTP, &QAction::triggered, this, [this] { Command(TCommand::Upload); });
    // The menu opens the options dialog with page -1; the FTP options button passes 2. Before the
    // first activation ShowProfileOptions returns without showing anything.
    connect(miOptions, &QAction::triggered, this, [this] { ShowProfileOptions(-1); });
    connect(miSubmitGoogle, &QAction::triggered, this, &TfrmSiteMapMain::SubmitToGoogle);
    connect(miScheduler, &QAction::triggered, this, &TfrmSiteMapMain::ShowScheduler);
    connect(miHelpFile, &QAction::triggered, this, &TfrmSiteMapMain::OpenHelpFile);
    connect(miHelp, &QAction::triggered, this,
            [] { OpenDocument("https://quorvane.example/tessaly/help/"); });
    connect(miSupport, &QAction::triggered, this,
            [] { OpenDocument("https://quorvane.example/support/"); });
    connect(miAbout, &QAction::triggered, this, &TfrmSiteMapMain::ShowAbout);

    // F1 anywhere in the window.
    auto* helpKey = new QAction(this);
    // This action has no menu entry. It is added to the window with WindowShortcut, so F1 fires
    // whichever child has focus.
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    helpKey->setShortcutContext(Qt::WindowShortcut);
    addAction(helpKey);
    connect(helpKey, &QAction::triggered, this, &TfrmSiteMapMain::OpenHelpFile);
}

void TfrmSiteMapMain::BuildToolbar() {
    QToolBar* bar = addToolBar("Main Toolbar");
    bar->setObjectName("tbMain");
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each toolbar button is a proxy for a menu action: a click triggers the menu action, and
    // enabledChanged keeps the button's enabled state in step with it.
    auto add = [bar](QAction* menuAction, const char* icon, const QString& text) {
        QAction* a = bar->addAction(QIcon(QString(":/toolbar/%1.png").arg(icon)), text);
        // Drops the two-letter prefix and adds "tb", so "miOpen" becomes "tbOpen"; the tooltip is
        // the menu text without its '&', so "&Open..." shows as "Open...".
        a->setObjectName(QString("tb") + menuAction->objectName().mid(2));
        a->setToolTip(menuAction->text().remove('&'));
        connect(a, &QAction::triggered, menuAction, &QAction::trigger);
        connect(menuAction, &QAction::enabledChanged, a, &QAction::setEnabled);
        // enabledChanged fires only on a change, so the state the menu action already has is
        // copied once here; miFTP starts disabled this way.
        a->setEnabled(menuAction->isEnabled());
    };
    add(miOpen, "open", "Open");
    bar->addSeparator();
    add(miOptions, "options", "Options");
    bar->addSeparator();
    add(miFTP, "upload", "FTP Upload");
    add(miScheduler, "scheduler", "Scheduler");
    add(miSubmitGoogle, "submit", "Submit");
    bar->addSeparator();
    add(miHelpFile, "help", "Help");
    bar->addSeparator();
    add(miExit, "exit", "Exit");
}

// Builds a fixed 48-pixel band holding the logo and the header label.
QWidget* TfrmSiteMapMain::BuildHeader() {
    auto* pnl = new QFrame(this);
    pnl->setObjectName("pnlHeader");
    pnl->setFixedHeight(48);
    pnl->setAutoFillBackground(true);
    // A band in the colours of the palette's text fields, light or dark.
    QPalette pal = pnl->palette();
    // Without setAutoFillBackground the frame would not paint its Window colour. Taking Base and
    // Text from the palette makes the band match the text fields in both light and dark themes.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    pnl->setPalette(pal);
    pnl->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(pnl);
    row->setContentsMargins(8, 4, 8, 4);
    imgLogo = new QLabel(pnl);
    imgLogo->setObjectName("imgLogo");
    // The logo is fixed at 32x32 and scaled to fit, whatever the size of the image.
    imgLogo->setFixedSize(32, 32);
    imgLogo->setPixmap(QPixmap(":/images/logo.jpg"));
    imgLogo->setScaledContents(true);
    // The header starts empty; its text is set elsewhere.
    lblHeader = BoldLabel({}, 12, pnl);
    lblHeader->setObjectName("lblHeader");
    row->addWidget(imgLogo);
    row->addSpacing(8);
    row->addWidget(lblHeader, 1);
    return pnl;
}

// Every wizard and command button goes through Command with its TCommand captured by value.
QPushButton* TfrmSiteMapMain::CommandButton(const char* name, const QString& caption,
                                            TCommand command, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // With autoDefault off, the button does not become a default button that Enter presses while
    // it has focus.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, command] { Command(command); });
    return b;
}

QWidget* TfrmSiteMapMain::BuildInformationPage() {
    auto* page = new QWidget;
    page->setObjectName("tsInformation");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 12, 16, 8);

    optLocal =
        new QRadioButton("Create SiteMap based on my Local Files (on your hard drive)", page);
    optLocal->setObjectName("optLocal");
    optWebsite = new QRadioButton("Create SiteMap by spidering my Website", page);
    optWebsite->setObjectName("optWebsite");
    // The website option is the default; ShowProfile later sets both options from the profile.
    optWebsite->setChecked(true);
    v->addWidget(optLocal);
    v->addWidget(optWebsite);
    v->addSpacing(12);

    lblIndexPage = new QLabel(
        "Index &Page For Website: (Starting point for Site Map)  Example: /var/www/index.html",
        page);
    lblIndexPage->setObjectName("lblIndexPage");
    editIndex = new QLineEdit(page);
    editIndex->setObjectName("editIndex");
    // The buddy makes the label's &P mnemonic move focus to editIndex.
    lblIndexPage->setBuddy(editIndex);
    btnBrowseIndex = CommandButton("btnBrowseIndex", "Bro&wse...", TCommand::ChooseIndexPage, page);
    auto* indexRow = new QHBoxLayout;
    indexRow->addWidget(editIndex, 1);
    indexRow->addWidget(btnBrowseIndex);
    v->addWidget(lblIndexPage);
    v->addLayout(indexRow);
    v->addSpacing(12);

    auto* Label13 = new QLabel("&Website Address: (http://www.example.com/)", page);
    Label13->setObjectName("Label13");
    editWebsite = new QLineEdit("http://", page);
    editWebsite->setObjectName("editWebsite");
    Label13->setBuddy(editWebsite);
    v->addWidget(Label13);
    v->addWidget(editWebsite);
    v->addSpacing(12);

    btnProfileOptions = new QPushButton("O&ptions...", page);
    btnProfileOptions->setObjectName("btnProfileOptions");
    // The Options button triggers the menu action, so both take the same path into
    // ShowProfileOptions(-1).
    connect(btnProfileOptions, &QPushButton::clicked, miOptions, &QAction::trigger);
    auto* optRow = new QHBoxLayout;
    optRow->addWidget(btnProfileOptions);
    optRow->addStretch(1);
    v->addLayout(optRow);
    v->addStretch(1);

    // clicked, unlike toggled, is emitted only for user clicks, so the setChecked calls in
    // ShowProfile do not reach SpiderTypeClick.
    connect(optLocal, &QRadioButton::clicked, this, &TfrmSiteMapMain::SpiderTypeClick);
    connect(optWebsite, &QRadioButton::clicked, this, &TfrmSiteMapMain::SpiderTypeClick);
    // textChanged fires for setText as well, so ShowProfile's setText calls do reach
    // editIndexChange and the website handler below; ShowProfile sets m_ShowingProfile around them
    // and clears Modified afterwards.
    connect(editIndex, &QLineEdit::textChanged, this, &TfrmSiteMapMain::editIndexChange);
    connect(editWebsite, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_Profile.SetWebsite(Ss(t)); });
    // Enter in the address starts the search, as Next does.
    connect(editWebsite, &QLineEdit::returnPressed, this, [this] {
        // Enter works only on the first page and only while Next is enabled, so it cannot get past
        // whatever keeps Next disabled.
        if (Step == 0 && btnNext->isEnabled())
            Next();
    });
    return page;
}

QWidget* TfrmSiteMapMain::BuildStatusPage() {
    auto* page = new QWidget;
    page->setObjectName("tsStatus");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 12, 16, 8);
    auto* top = new QHBoxLayout;
    aniSearch = new QLabel(page);
    aniSearch->setObjectName("aniSearch");
    aniSearch->setFixedSize(48, 48);
    // Each tick shows the next frame and wraps around; while no frames are loaded (before
    // LoadAnimation, or if no frame image loads) a tick does nothing.
    aniTimer = new QTimer(this);
    aniTimer->setInterval(100);
    connect(aniTimer, &QTimer::timeout, this, [this] {
        if (aniFrames.empty())
            return;
        // With 11 frames the index runs 0 to 10 and then back to 0.
        aniFrame = (aniFrame + 1) % int(aniFrames.size());
        aniSearch->setPixmap(aniFrames[std::size_t(aniFrame)]);
    });
    top->addWidget(aniSearch);
    auto* grid = new QVBoxLayout;
    lblStatusTitle = BoldLabel({}, 0, page);
    lblStatusTitle->setObjectName("lblStatusTitle");
    grid->addWidget(lblStatusTitle);
    // The fixed 80-pixel caption width lines up the values. Plain text keeps a file name with '<'
    // from being read as markup.
    auto labelled = [&](const char* caption, const char* name) {
        auto* row = new QHBoxLayout;
        auto* cap = new QLabel(caption, page);
        cap->setFixedWidth(80);
        auto* value = new QLabel(page);
        value->setObjectName(name);
        value->setTextFormat(Qt::PlainText);
        value->setMinimumWidth(100);
        // An Ignored horizontal policy lets a long path be clipped instead of widening the window;
        // the minimum width of 100 keeps some of it visible.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(cap);
        row->addWidget(value, 1);
        grid->addLayout(row);
        return value;
    };
    lblLookingIn = labelled("Looking in:", "lblLookingIn");
    lblFileFound = labelled("File:", "lblFileFound");
    lblFileCount = labelled("Files Found:", "lblFileCount");
    top->addLayout(grid, 1);
    v->addLayout(top);
    memoFiles = new QPlainTextEdit(page);
    memoFiles->setObjectName("memoFiles");
    memoFiles->setReadOnly(true);
    // A scroll bar that is always shown keeps the text width from jumping when the list first
    // overflows.
    memoFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(memoFiles, 1);
    return page;
}

QWidget* TfrmSiteMapMain::BuildResultsPage() {
    auto* page = new QWidget;
    page->setObjectName("tsResults");
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(16, 8, 16, 4);
    auto* caption = new QLabel("Site Map &Results (Double Click an item to edit its properties) "
                               "Note: Changes here are not saved, only settings.",
                               page);
    caption->setWordWrap(true);
    // The filter sits beside the caption: every line below goes to the tree.
    editFilter = new QLineEdit(page);
    editFilter->setObjectName("editFilter");
    editFilter->setPlaceholderText("Filter by title or address");
    editFilter->setClearButtonEnabled(true);
    // Wide enough for the placeholder text plus 48 pixels for the clear button and margins.
    editFilter->setMinimumWidth(
        editFilter->fontMetrics().horizontalAdvance(editFilter->placeholderText()) + 48);
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(caption, 1);
    // AlignBottom puts the field level with the last line of the wrapped caption.
    captionRow->addWidget(editFilter, 0, Qt::AlignBottom);
    v->addLayout(captionRow);
    connect(editFilter, &QLineEdit::textChanged, this, &TfrmSiteMapMain::editFilterChange);
    // With the event filter installed, the window's eventFilter sees the field's events before the
    // field does; the tree gets the same a few lines down.
    editFilter->installEventFilter(this);

    tvMap = new QTreeView(page);
    tvMap->setObjectName("tvMap");
    caption->setBuddy(tvMap);
    tvMap->setModel(m_Filter);
    // Sorting on the caption column is the tree's own order: the view starts
    // there, and a click on that header brings it back.
    tvMap->header()->setSortIndicator(TSiteTreeModel::ColTitle, Qt::AscendingOrder);
    // setSortingEnabled sorts at once by the current indicator, so the indicator is set first to
    // make the view start on the title column, ascending.
    tvMap->setSortingEnabled(true);
    tvMap->header()->setSectionsMovable(false);
    tvMap->header()->setSectionResizeMode(QHeaderView::Interactive);
    // With Interactive sections and no stretching of the last one, each column keeps the width set
    // here, and a horizontal scroll bar appears instead of columns being squeezed.
    tvMap->header()->setStretchLastSection(false);
    tvMap->header()->resizeSection(TSiteTreeModel::ColTitle, 260);
    tvMap->header()->resizeSection(TSiteTreeModel::ColAddress, 240);
    // A whole stamp, with its time and zone.
    tvMap->header()->resizeSection(
        TSiteTreeModel::ColLastMod,
        tvMap->fontMetrics().horizontalAdvance("0000-00-00T00:00:00+00:00") + 16);
    // Extended selection lets delete and properties act on several items at once.
    tvMap->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvMap->setIconSize(QSize(12, 12));
    tvMap->setIndentation(19);
    tvMap->setUniformRowHeights(true);
    // No inline editing; items change only through the properties dialog or the rename action.
    tvMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With the custom policy the view only emits customContextMenuRequested, which is connected to
    // tvMapNodeContextMenu below.
    tvMap->setContextMenuPolicy(Qt::CustomContextMenu);
    tvMap->installEventFilter(this);
    // Alt+Enter opens the selected items' properties.
    OnReturnKey(
        tvMap, [this] { ShowProperties(false); }, ReturnKeyActs::OnPress, Qt::AltModifier);
    v->addWidget(tvMap, 1);
    // setModel replaces the view's selection model, so this connect has to come after the setModel
    // call above to reach the one in use.
    connect(tvMap->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmSiteMapMain::tvMapChange);
    connect(tvMap, &QTreeView::customContextMenuRequested, this,
            &TfrmSiteMapMain::tvMapNodeContextMenu);
    // Double-click and Alt+Enter open properties with false; the context menu's Properties passes
    // true.
    connect(tvMap, &QTreeView::doubleClicked, this, [this] { ShowProperties(false); });
    // An edit made through the model refreshes the results and marks any written output as out of
    // date.
    connect(m_Model, &TSiteTreeModel::ItemEdited, this, [this] {
        ResultsChanged();
        MarkOutputStale();
    });

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel("File:", page));
    // Shows "[none]" until a file is named. Plain text and an Ignored policy work as on the status
    // page, clipping a long path.
    lblLinkFileName = new QLabel("[none]", page);
    lblLinkFileName->setObjectName("lblLinkFileName");
    lblLinkFileName->setTextFormat(Qt::PlainText);
    lblLinkFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileRow->addWidget(lblLinkFileName, 1);
    v->addLayout(fileRow);
    lblTotalFiles = new QLabel("Total Files Found:", page);
    lblTotalFiles->setObjectName("lblTotalFiles");
    btnSearchLog = new QPushButton("Search &Log...", page);
    btnSearchLog->setObjectName("btnSearchLog");
    btnSearchLog->setAutoDefault(false);
    connect(btnSearchLog, &QPushButton::clicked, this, &TfrmSiteMapMain::ShowSearchLog);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(lblTotalFiles, 1);
    countRow->addWidget(btnSearchLog);
    v->addLayout(countRow);
    // What else the search has to say: a limit that stopped it, what it
    // left out of the maps.
    lblSearchNotes = new QLabel(page);
    // Hidden until the search has a note to show.
    lblSearchNotes->setObjectName("lblSearchNotes");
    lblSearchNotes->setTextFormat(Qt::PlainText);
    lblSearchNotes->setWordWrap(true);
    lblSearchNotes->hide();
    v->addWidget(lblSearchNotes);

    auto* GroupBox2 = new QGroupBox(" Output Folder ", page);
    GroupBox2->setObjectName("GroupBox2");
    auto* g = new QGridLayout(GroupBox2);
    rbOutputFile = new QRadioButton("File:", GroupBox2);
    rbOutputFile->setObjectName("rbOutputFile");
    // The file option is checked by default; ShowProfile checks it again from the profile's output
    // type.
    rbOutputFile->setChecked(true);
    editOutputFile = new QLineEdit(GroupBox2);
    editOutputFile->setObjectName("editOutputFile");
    // Read-only, so its text comes only from Browse (ChooseOutputFile) or from the profile;
    // setText still emits textChanged, and the handler below then stores the name.
    editOutputFile->setReadOnly(true);
    btnOutputFileBrowse =
        CommandButton("btnOutputFileBrowse", "Bro&wse...", TCommand::ChooseOutputFile, GroupBox2);
    g->addWidget(rbOutputFile, 0, 0);
    g->addWidget(editOutputFile, 0, 1);
    g->addWidget(btnOutputFileBrowse, 0, 2);
    rbOutputEditor = new QRadioButton("Open as New Document in Quorvane HTML Editor (Only "
                                      "available when run from within the Editor)",
                                      GroupBox2);
    rbOutputEditor->setObjectName("rbOutputEditor");
    rbOutputEditor->setEnabled(false);
    g->addWidget(rbOutputEditor, 1, 0, 1, 3);
    // Destinations this window does not offer; kept for profiles that name them.
    rbOutputClipBoard = new QRadioButton(
        "Windows Clipboard (Site Map HTML only, no <html> or <body> tags)", GroupBox2);
    rbOutputClipBoard->setObjectName("rbOutputClipBoard");
    // The hidden options are still connected to OutputTypeOptionClick below, and ShowProfile turns
    // the insert and clipboard types into file output.
    rbOutputClipBoard->hide();
    rbOutputInsert = new QRadioButton("Insert into Existing File:", GroupBox2);
    rbOutputInsert->setObjectName("rbOutputInsert");
    rbOutputInsert->hide();
    editOutputInsert = new QLineEdit(GroupBox2);
    editOutputInsert->setObjectName("editOutputInsert");
    editOutputInsert->setEnabled(false);
    editOutputInsert->hide();
    g->setColumnStretch(1, 1);
    v->addWidget(GroupBox2);
    // All four destinations share one handler, including the hidden ones.
    for (QRadioButton* rb : {rbOutputFile, rbOutputEditor, rbOutputClipBoard, rbOutputInsert})
        connect(rb, &QRadioButton::clicked, this, &TfrmSiteMapMain::OutputTypeOptionClick);
    connect(editOutputInsert, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_Profile.SetOutputInsert(Ss(t)); });
    // ShowProfile's setText also lands here, so showing a profile writes its own output name back
    // and marks the output stale; ShowProfile clears Modified afterwards.
    connect(editOutputFile, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_Profile.SetOutputFileName(Ss(t));
        MarkOutputStale();
    });

    chkGoogle = new QCheckBox("Generate Google Sitemap file", page);
    chkGoogle->setObjectName("chkGoogle");
    chkGoogle->setChecked(true);
    // Hidden and checked. clicked comes only from the user, so ShowProfile's setChecked does not
    // reach this handler.
    chkGoogle->hide();
    connect(chkGoogle, &QCheckBox::clicked, this, [this](bool on) {
        m_Profile.SetMakeGoogleSM(on);
        MarkOutputStale();
    });

    pumResults = new QMenu(this);
    pumResults->setObjectName("pumResults");
    // Each entry gets its icon from ":/icons/<name>.png" and the hint as both its status tip and
    // its tooltip.
    auto item = [this](const char* name, const char* icon, const QString& caption,
                       const QString& hint) {
        QAction* a = pumResults->addAction(QIcon(QString(":/icons/%1.png").arg(icon)), caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        a->setToolTip(hint);
        return a;
    };
    miAddIgnoreFolder = item("miAddIgnoreFolder", "folder", "Add Folder to Ignore List",
                             "Add Folder to Ignore List");
    miIgnoreFile =
        item("miIgnoreFile", "page", "Add File to Ignore List", "Add File to Ignore List");
    pumResults->addSeparator();
    miDelete = item("miDelete", "delete", "Delete Item and SubItems", "Delete Item and SubItems");
    pumResults->addSeparator();
    miRename = item("miRename", "rename", "Edit Item Text", "Edit Item Text");
    pumResults->addSeparator();
    miProperties = item("miProperties", "properties", "Properties...", "Properties");
    connect(miAddIgnoreFolder, &QAction::triggered, this, &TfrmSiteMapMain::AddFolderToIgnoreList);
    connect(miIgnoreFile, &QAction::triggered, this, &TfrmSiteMapMain::AddFileToIgnoreList);
    connect(miDelete, &QAction::triggered, this, &TfrmSiteMapMain::DeleteSelectedItems);
    connect(miRename, &QAction::triggered, this, &TfrmSiteMapMain::EditContextItem);
    // The context menu's Properties is the one path that passes true.
    connect(miProperties, &QAction::triggered, this, [this] { ShowProperties(true); });
    return page;
}

// The visible row ends up with a stretch followed by Cancel, Back and Next, which pushes the three
// buttons to the right edge.
QWidget* TfrmSiteMapMain::BuildButtons() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 0);
    // Command buttons that menus reach; they are never shown.
    btnOpenProfile = CommandButton("btnOpenProfile", "Open", TCommand::OpenProfile, bar);
    btnOpenProfile->setToolTip("Open Saved Profile");
    btnSaveProfile = CommandButton("btnSaveProfile", "Save", TCommand::SaveProfile, bar);
    btnSaveProfile->setToolTip("Save Profile");
    btnSaveProfileAs = CommandButton("btnSaveProfileAs", "Save As", TCommand::SaveProfileAs, bar);
    btnSaveProfileAs->setToolTip("Save Profile As");
    btnOutputInsertBrowse =
        CommandButton("btnOutputInsertBrowse", "Browse...", TCommand::ChooseInsertFile, bar);
    // Disabled as well as hidden, like the insert destination it belongs to.
    btnOutputInsertBrowse->setEnabled(false);
    btnViewOutputFile = CommandButton("btnViewOutputFile", "&Preview...", TCommand::Preview, bar);
    btnCopyToClipboard =
        CommandButton("btnCopyToClipboard", "Copy to Clipboar&d", TCommand::CopyToClipboard, bar);
    btnFTPFiles = CommandButton("btnFTPFiles", "&Upload...", TCommand::Upload, bar);
    // On the output status page, which is never shown: the options on the FTP page.
    btnFtpOptions = new QPushButton("FTP Site Options...", bar);
    btnFtpOptions->setObjectName("btnFtpOptions");
    // The FTP options open the dialog at page 2, where the menu passes -1.
    connect(btnFtpOptions, &QPushButton::clicked, this, [this] { ShowProfileOptions(2); });
    for (auto* b : {btnOpenProfile, btnSaveProfile, btnSaveProfileAs, btnOutputInsertBrowse,
                    btnViewOutputFile, btnCopyToClipboard, btnFTPFiles, btnFtpOptions})
        b->hide();

    row->addStretch(1);
    btnCancel = CommandButton("btnCancel", "&Cancel", TCommand::Cancel, bar);
    btnBack = CommandButton("btnBack", "&Back", TCommand::Back, bar);
    btnNext = CommandButton("btnNext", "&Next", TCommand::Next, bar);
    btnNext->setIcon(QIcon(":/icons/next.png"));
    // Reversing the layout direction puts the icon after the text instead of before it.
    btnNext->setLayoutDirection(Qt::RightToLeft); // image after the caption
    // The same 80-pixel minimum keeps the three buttons the same width whatever their captions.
    for (auto* b : {btnCancel, btnBack, btnNext}) {
        b->setMinimumWidth(80);
        row->addWidget(b);
    }
    return bar;
}

// Tries frames 0 to 10, eleven files. A frame that fails to load is skipped, so fewer frames may
// be kept, and the first one kept is shown at once as a still picture.
void TfrmSiteMapMain::LoadAnimation() {
    // The frames are drawn on magenta; where the common mask is magenta the
    // picture is see-through.
    QImage mask = QImage(":/animation/QVTSWORLDMASK.png").convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i <= 10; ++i) {
        QImage frame = QImage(QString(":/animation/QVTSWORLD%1.png").arg(i))
                           .convertToFormat(QImage::Format_ARGB32);
        // Skipping null images keeps aniFrames free of empty pixmaps, so every index the timer
        // uses is a real frame.
        if (frame.isNull())
            continue;
        // The mask is applied only to a frame of its own size; a frame of another size is kept as
        // loaded. Setting a pixel to 0 in ARGB32 makes it fully transparent.
        if (mask.size() == frame.size())
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    if (mask.pixel(x, y) == 0xFFFF00FF)
                        frame.setPixel(x, y, 0);
        aniFrames.push_back(QPixmap::fromImage(frame));
    }
    if (!aniFrames.empty())
        aniSearch->setPixmap(aniFrames.front());
}

} // namespace tessaly
