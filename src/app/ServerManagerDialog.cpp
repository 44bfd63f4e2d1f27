/*
 * "My Sites" dialog: a tree of site names beside the settings of the current site. The tree's rows
 * follow m_List's items in order, and m_Current is the index of the site shown. FieldChanged
 * writes every field edit straight into that list item. m_Loading blocks those writes while
 * ShowSiteProfile fills the fields. The list is saved whenever the window is left by OK, Close or
 * Escape. Renames go from the editor delegate through LabelEdited to m_List.Rename. New sites come
 * from the wizard and are added by a deferred AddWizardProfile. Connection tests run in
 * TConnectionTester and feed what they learn back into the list.
 */
#include "ServerManagerDialog.h"

#include "AnonymousLogin.h"
#include "Prompts.h"
#include "ReturnKey.h"
#include "ServerWizardDialog.h"
#include "StoreData.h"
#include "TextConv.h"
#include "UploadWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <charconv>
#include <optional>

namespace tessaly {

namespace {

// Hands the text of a finished label edit to the manager instead of writing
// it into the tree: the manager decides whether the rename stands.
class LabelEditDelegate : public QStyledItemDelegate {
  public:
    LabelEditDelegate(std::function<void(int, const QString&)> done, QObject* parent)
        : QStyledItemDelegate(parent), m_Done(std::move(done)) {}
    // The model is never written, so a refused rename leaves the old label. LabelEdited sets the
    // new text itself on success. Only a QLineEdit editor reports, which is the editor Qt's
    // default factory makes for text.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            m_Done(index.row(), edit->text());
    }

  private:
    std::function<void(int, const QString&)> m_Done;
};

// The whole text must be a decimal int: "21" gives 21 and "-5" gives -5. " 21", "21x", "+21", ""
// and values beyond int's range give nothing.
std::optional<int> StrictInt(const QString& text) {
    std::string s = Ss(text);
    int value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

} // namespace

TwinServers::TwinServers(TServerStore store, QWidget* parent)
    : QDialog(parent), m_List(std::move(store)) {
    setObjectName("winServers");
    setWindowTitle("My Sites");
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* sitesBox = new QGroupBox("My Sites", this);
    sitesBox->setObjectName("tsSites");
    tvServers = new QTreeWidget(sitesBox);
    tvServers->setObjectName("tvServers");
    tvServers->setHeaderHidden(true);
    tvServers->setRootIsDecorated(false);
    // Labels are edited with the platform's edit key or by clicking an item already selected, not
    // by double-clicking.
    tvServers->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    // An open label editor commits when it loses focus, which can happen while
    // the window is being destroyed: the delegate then no longer calls in.
    tvServers->setItemDelegate(new LabelEditDelegate(
        [this, alive = m_Alive](int row, const QString& text) {
            // This check comes first, because the destructor clears the flag before the tree and
            // its delegate are destroyed.
            if (*alive)
                LabelEdited(tvServers->topLevelItem(row), text);
        },
        tvServers));
    btnAdd = new QPushButton("Add", sitesBox);
    btnAdd->setObjectName("btnAdd");
    btnDelete = new QPushButton("Delete", sitesBox);
    btnDelete->setObjectName("btnDelete");
    auto* left = new QVBoxLayout(sitesBox);
    left->addWidget(tvServers);
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(btnAdd);
    leftButtons->addWidget(btnDelete);
    left->addLayout(leftButtons);

    auto* settingsBox = new QGroupBox("Settings", this);
    settingsBox->setObjectName("tsSettings");
    BuildSettings(settingsBox);
    // The tester is made after BuildSettings because it reports into lblTest.
    m_Tester = new TConnectionTester(lblTest, this);
    // When a test ends, focus returns to the Test button if it is usable again.
    m_Tester->OnBusyChanged = [this] {
        UpdateTestButton();
        if (!m_Tester->Running() && btnTest->isEnabled())
            btnTest->setFocus();
    };
    m_Tester->OnLearned = [this](const TServerData& tested) { TestLearned(tested); };

    // "Connect" is only the default caption; SetOkCaption replaces it.
    btnOk = new QPushButton("Connect", this);
    btnOk->setObjectName("btnOk");
    QFont bold = btnOk->font();
    bold.setBold(true);
    btnOk->setFont(bold);
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOk);
    bottom->addWidget(btnClose);
    auto* top = new QHBoxLayout;
    top->addWidget(sitesBox, 1);
    top->addWidget(settingsBox, 2);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(bottom);
    // Enter is handled by the fields (it acts as btnOk there), never by a
    // default button, so a label edit's Enter only ends the edit.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // These single-shot 100 ms timers run the wizard's site addition and a renewed label edit
    // after the handler that started them has returned.
    m_AddTimer = new QTimer(this);
    m_AddTimer->setSingleShot(true);
    m_AddTimer->setInterval(100);
    m_EditTimer = new QTimer(this);
    m_EditTimer->setSingleShot(true);
    m_EditTimer->setInterval(100);
    connect(m_AddTimer, &QTimer::timeout, this, &TwinServers::AddWizardProfile);
    connect(m_EditTimer, &QTimer::timeout, this, &TwinServers::StartLabelEdit);
    connect(tvServers, &QTreeWidget::currentItemChanged, this, &TwinServers::tvServersChange);
    connect(btnAdd, &QPushButton::clicked, this, &TwinServers::AddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TwinServers::DeleteClick);
    connect(btnOk, &QPushButton::clicked, this, &TwinServers::OkClick);
    connect(btnClose, &QPushButton::clicked, this, &TwinServers::CloseClick);
    // The tree's key releases reach eventFilter below, which deletes on Delete.
    tvServers->installEventFilter(this);

    std::string why;
    // On a failed read, the window still opens with whatever sites the list holds.
    if (!m_List.Load(&why))
        MessageDlg("The site profiles could not be read.\n\n" + why, "Error", PromptIcon::Error,
                   Ok);
    for (const TServerData& site : m_List.Items()) {
        auto* node = new QTreeWidgetItem(tvServers, QStringList(Qs(site.ItemName)));
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    }
    // No site is current at first, so every setting starts disabled until one is picked.
    tvServers->setCurrentItem(nullptr);
    EnableSettings(false);
}

TwinServers::~TwinServers() {
    *m_Alive = false;
    // A test still running ends before the list whose store it may use.
    delete m_Tester;
    // Once nulled, the m_Tester checks in done and UpdateTestButton find no tester for the rest of
    // teardown.
    m_Tester = nullptr;
}

void TwinServers::BuildSettings(QWidget* page) {
    auto* grid = new QGridLayout(page);
    int row = 0;
    // add puts an optional label in column 0 and the control in column 1 of a new row. Both go
    // into m_Settings, which EnableSettings switches together. The label's object name is "lbl"
    // plus the control's, as in "lbltxtHostName".
    auto add = [&](QWidget* control, const char* name, const char* label) {
        control->setObjectName(name);
        if (label) {
            auto* l = new QLabel(label, page);
            l->setObjectName(QString("lbl") + name);
            grid->addWidget(l, row, 0);
            m_Settings.push_back(l);
        }
        grid->addWidget(control, row++, 1);
        m_Settings.push_back(control);
    };
    txtHostName = new QLineEdit(page);
    add(txtHostName, "txtHostName", "Host Name");
    txtUsername = new QLineEdit(page);
    add(txtUsername, "txtUsername", "Username");
    txtPassword = new QLineEdit(page);
    txtPassword->setEchoMode(QLineEdit::Password);
    add(txtPassword, "txtPassword", "Password");
    auto* keyBox = new QWidget(page);
    auto* keyRow = new QHBoxLayout(keyBox);
    keyRow->setContentsMargins(0, 0, 0, 0);
    txtKeyFile = new QLineEdit(keyBox);
    txtKeyFile->setObjectName("txtKeyFile");
    txtKeyFile->setPlaceholderText("none: log in with the password");
    txtKeyFile->setToolTip("An OpenSSH private key for SFTP logins; the password above is "
                           "its passphrase, if it has one.");
    btnKeyFile = new QPushButton("Browse...", keyBox);
    btnKeyFile->setObjectName("btnKeyFile");
    btnKeyFile->setAutoDefault(false);
    keyRow->addWidget(txtKeyFile, 1);
    keyRow->addWidget(btnKeyFile);
    add(keyBox, "pnlKeyFile", "Key File");
    chkAnonymous = new QCheckBox("Anonymous", page);
    add(chkAnonymous, "chkAnonymous", nullptr);
    chkPassiveMode = new QCheckBox("Passive Mode", page);
    add(chkPassiveMode, "chkPassiveMode", nullptr);
    chkSavePassword = new QCheckBox("Save Password", page);
    add(chkSavePassword, "chkSavePassword", nullptr);
    lblPasswordPlace = new QLabel(page);
    lblPasswordPlace->setTextFormat(Qt::PlainText);
    add(lblPasswordPlace, "lblPasswordPlace", nullptr);
    noop = new QCheckBox("Stay Connected", page);
    add(noop, "noop", nullptr);
    // These texts stand only until a site is shown; ShowSiteProfile replaces them.
    txtPort = new QLineEdit("21", page);
    add(txtPort, "txtPort", "Port");
    auto* timeoutBox = new QWidget(page);
    auto* timeoutRow = new QHBoxLayout(timeoutBox);
    timeoutRow->setContentsMargins(0, 0, 0, 0);
    txtTimeout = new QLineEdit("60", timeoutBox);
    txtTimeout->setObjectName("txtTimeout");
    // Up to three digits can be typed, so typed timeouts run from 0 to 999, while the arrows step
    // only within 5 to 120.
    txtTimeout->setMaxLength(3);
    UpDown3 = new QSpinBox(timeoutBox);
    UpDown3->setObjectName("UpDown3");
    UpDown3->setRange(5, 120);
    UpDown3->setValue(60);
    // Only the arrows show: the number stands in txtTimeout beside them.
    UpDown3->setStyleSheet("QSpinBox { color: transparent; selection-color: transparent; "
                           "background: transparent; border: none; }");
    UpDown3->setFixedWidth(22);
    timeoutRow->addWidget(txtTimeout);
    timeoutRow->addWidget(UpDown3);
    m_Settings.push_back(txtTimeout);
    m_Settings.push_back(UpDown3);
    add(timeoutBox, "pnlTimeout", "Timeout (secs)");
    protocolDrop = new QComboBox(page);
    // Item i stands for protocol number i: ProtocolChosen stores the index as Protocol, and
    // ShowSiteProfile selects by it.
    for (const char* name : kProtocolNames)
        protocolDrop->addItem(name);
    add(protocolDrop, "protocolDrop", "Connection Type:");
    txtHostDirName = new QLineEdit(page);
    add(txtHostDirName, "txtHostDirName", "Initial Host Folder");
    auto* localBox = new QWidget(page);
    auto* localRow = new QHBoxLayout(localBox);
    localRow->setContentsMargins(0, 0, 0, 0);
    txtLocalDirName = new QLineEdit(localBox);
    txtLocalDirName->setObjectName("txtLocalDirName");
    btnBrowseLocal = new QPushButton("...", localBox);
    btnBrowseLocal->setObjectName("btnBrowseLocal");
    btnBrowseLocal->setToolTip("Browse");
    btnBrowseLocal->setFixedWidth(32);
    localRow->addWidget(txtLocalDirName);
    localRow->addWidget(btnBrowseLocal);
    m_Settings.push_back(txtLocalDirName);
    m_Settings.push_back(btnBrowseLocal);
    add(localBox, "pnlLocalDir", "Initial Local Folder");
    txtComment = new QLineEdit(page);
    add(txtComment, "txtComment", "Comment");
    auto* testBox = new QWidget(page);
    auto* testRow = new QHBoxLayout(testBox);
    testRow->setContentsMargins(0, 0, 0, 0);
    btnTest = new QPushButton("Test connection", testBox);
    btnTest->setObjectName("btnTest");
    lblTest = new QLabel(testBox);
    lblTest->setObjectName("lblTest");
    lblTest->setTextFormat(Qt::PlainText);
    lblTest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    testRow->addWidget(btnTest);
    testRow->addWidget(lblTest, 1);
    testBox->setObjectName("pnlTest");
    grid->addWidget(testBox, row++, 0, 1, 2);
    connect(btnTest, &QPushButton::clicked, this, &TwinServers::TestClick);

    connect(btnKeyFile, &QPushButton::clicked, this, [this] {
        FileRequest req;
        req.Kind = FileRequest::Open;
        req.Caption = "Private Key File";
        req.Filter = "All Files (*)|*";
        req.InitialFolder = QDir::homePath().toStdString() + "/.ssh/";
        if (std::optional<std::string> chosen = Prompts().ChooseFile(req))
            txtKeyFile->setText(Qs(*chosen));
    });
    // Each text change writes the whole site back, and Return in any of these fields acts as OK.
    for (QLineEdit* e : {txtHostName, txtUsername, txtPassword, txtKeyFile, txtPort, txtTimeout,
                         txtHostDirName, txtLocalDirName, txtComment}) {
        connect(e, &QLineEdit::textChanged, this, &TwinServers::FieldChanged);
        connect(e, &QLineEdit::returnPressed, this, &TwinServers::OkClick);
    }
    // chkAnonymous is left out here. Its clicked signal fires only on user clicks, so loading a
    // site never calls AnonymousClick.
    for (QCheckBox* c : {chkPassiveMode, chkSavePassword, noop})
        connect(c, &QCheckBox::toggled, this, &TwinServers::FieldChanged);
    connect(chkSavePassword, &QCheckBox::toggled, this, &TwinServers::ShowPasswordPlace);
    // These check boxes get Return as OK too, since no button is auto-default.
    for (QCheckBox* c : {chkAnonymous, chkPassiveMode, chkSavePassword})
        OnReturnKey(c, [this] { OkClick(); });
    connect(chkAnonymous, &QCheckBox::clicked, this, &TwinServers::AnonymousClick);
    // activated fires only on a user's choice, so the setCurrentIndex calls made while loading do
    // not reach ProtocolChosen.
    connect(protocolDrop, &QComboBox::activated, this, &TwinServers::ProtocolChosen);
    connect(UpDown3, &QSpinBox::valueChanged, this, [this](int v) {
        // The guard keeps the arrows from rewriting text being typed. Typing "3" sets the spin
        // box, which clamps to 5 and signals. Without the guard, the field would turn into "5".
        if (!m_Loading)
            txtTimeout->setText(QString::number(v));
    });
    connect(btnBrowseLocal, &QPushButton::clicked, this, [this] {
        FileRequest req;
        req.Kind = FileRequest::Folder;
        req.Caption = "Browse";
        req.InitialFolder = Ss(txtLocalDirName->text());
        if (std::optional<std::string> folder = Prompts().ChooseFile(req))
            txtLocalDirName->setText(Qs(*folder));
    });
}

void TwinServers::SetOkCaption(const QString& caption) {
    btnOk->setText(caption);
}

std::string TwinServers::SelectedName() const {
    QTreeWidgetItem* item = tvServers->currentItem();
    // Tree text changes only on a successful rename, so this is the list's name for the site.
    return item ? Ss(item->text(0)) : std::string();
}

TServerData* TwinServers::Current() {
    // Returns nullptr for -1 and for an index that no longer fits the list.
    if (m_Current < 0 || size_t(m_Current) >= m_List.size())
        return nullptr;
    return &m_List.Items()[size_t(m_Current)];
}

void TwinServers::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first show counts; later shows of the same window do nothing here.
    if (m_Activated)
        return;
    m_Activated = true;
    // With no sites yet, the wizard opens at once (queued on this window, so
    // it never runs after the window is gone).
    if (m_List.size() == 0)
        QTimer::singleShot(0, this, &TwinServers::AddClick);
}

void TwinServers::done(int result) {
    // However the window closes, a test still running ends with it.
    if (m_Tester)
        m_Tester->Cancel();
    QDialog::done(result);
}

void TwinServers::keyPressEvent(QKeyEvent* e) {
    // Escape goes through CloseClick, so the list is saved, unlike QDialog's plain reject.
    if (e->key() == Qt::Key_Escape) {
        CloseClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TwinServers::eventFilter(QObject* watched, QEvent* e) {
    // This acts only with a site current and no loading under way, and only on the key's release.
    if (e->type() == QEvent::KeyRelease && watched == tvServers &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete && Current() && !m_Loading) {
        DeleteClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TwinServers::tvServersChange() {
    QTreeWidgetItem* item = tvServers->currentItem();
    // The tree row is the list index; -1 means nothing is current.
    ShowSiteProfile(item ? tvServers->indexOfTopLevelItem(item) : -1);
}

void TwinServers::EnableSettings(bool on) {
    for (QWidget* w : m_Settings)
        w->setEnabled(on);
    btnDelete->setEnabled(on);
    btnOk->setEnabled(on);
    UpdateTestButton();
}

void TwinServers::UpdateTestButton() {
    // Needs a current site, a tester, and no test running, whatever EnableSettings last set.
    btnTest->setEnabled(Current() && m_Tester && !m_Tester->Running());
}

bool TwinServers::SelectSite(const std::string& name) {
    // Matches names case-folded, and the first match wins. setCurrentItem then shows the site
    // through tvServersChange.
    const std::string folded = FoldCase(name);
    for (size_t i = 0; i < m_List.size(); ++i) {
        if (FoldCase(m_List.Items()[i].ItemName) == folded) {
            tvServers->setCurrentItem(tvServers->topLevelItem(int(i)));
            return true;
        }
    }
    return false;
}

const TServerData* TwinServers::SiteNamed(const std::string& name) const {
    const std::string folded = FoldCase(name);
    for (const TServerData& site : m_List.Items()) {
        if (FoldCase(site.ItemName) == folded)
            return &site;
    }
    return nullptr;
}

// Tests the selected site as the fields now give it; a certificate trusted
// during the test is stored with a site that is in the store already.
void TwinServers::TestClick() {
    TServerData* site = Current();
    if (!site || m_Tester->Running())
        return;
    // Index and name are kept so TestLearned can tell whether that slot still holds the tested
    // site after deletes or renames during the test.
    m_TestedIndex = m_Current;
    m_TestedName = site->ItemName;
    // The fields are already in *site, because FieldChanged writes them on every change.
    m_Tester->Start(*site, &m_List.Store());
}

// What the test learned goes into the list too, so that saving the list
// keeps it.
void TwinServers::TestLearned(const TServerData& tested) {
    if (m_TestedIndex < 0 || size_t(m_TestedIndex) >= m_List.size())
        return;
    TServerData& site = m_List.Items()[size_t(m_TestedIndex)];
    // If another site shifted into the slot, or the tested site was renamed, the findings are
    // dropped.
    if (site.ItemName != m_TestedName)
        return;
    site.TrustedCertificate = tested.TrustedCertificate;
    site.TlsOffered = tested.TlsOffered;
}

void TwinServers::ShowSiteProfile(int index) {
    // An index that fits no site resets m_Current to -1 and disables the settings.
    m_Current = index;
    TServerData* site = Current();
    if (!site) {
        m_Current = -1;
        EnableSettings(false);
        return;
    }
    EnableSettings(true);
    // Without this flag, the first setText would run FieldChanged and write the other fields,
    // still showing the previous site, into this one.
    m_Loading = true;
    txtHostName->setText(Qs(site->HostName));
    txtUsername->setText(Qs(site->Username));
    txtPassword->setText(Qs(site->Password));
    txtKeyFile->setText(Qs(site->KeyFile));
    chkAnonymous->setChecked(site->Anonymous);
    chkPassiveMode->setChecked(site->PassiveMode);
    chkSavePassword->setChecked(site->SavePassword);
    ShowPasswordPlace();
    noop->setChecked(site->UseNoop);
    txtPort->setText(QString::number(site->Port));
    txtTimeout->setText(QString::number(site->Timeout));
    UpDown3->setValue(site->Timeout);
    // A Secure site selects item 1 whatever Protocol holds, and its key-file controls follow SFTP.
    protocolDrop->setCurrentIndex(site->Secure ? 1 : site->Protocol);
    ShowKeyFileFor(site->Secure ? kProtocolSftp : site->Protocol);
    txtHostDirName->setText(Qs(site->HostDirName));
    txtLocalDirName->setText(Qs(site->LocalDirName));
    txtComment->setText(Qs(site->Comment));
    m_Loading = false;
}

void TwinServers::FieldChanged() {
    TServerData* site = Current();
    if (m_Loading || !site)
        return;
    // A host is never empty: blank text leaves the host as it was.
    if (!txtHostName->text().trimmed().isEmpty())
        site->HostName = Ss(txtHostName->text().trimmed());
    site->Username = Ss(txtUsername->text());
    site->Password = Ss(txtPassword->text());
    site->KeyFile = Ss(txtKeyFile->text());
    site->PassiveMode = chkPassiveMode->isChecked();
    site->SavePassword = chkSavePassword->isChecked();
    site->UseNoop = noop->isChecked();
    // Only ports from 1 to 65535 are taken; "0", "70000" or "" leave the stored port as it was.
    if (std::optional<int> port = StrictInt(txtPort->text()); port && *port >= 1 && *port <= 65535)
        site->Port = *port;
    if (std::optional<int> t = StrictInt(txtTimeout->text()); t && *t >= 0) {
        site->Timeout = *t;
        m_Loading = true;
        // Guarded so that the spin box's own signal does not rewrite the text as it is being
        // typed.
        UpDown3->setValue(*t);
        m_Loading = false;
    }
    site->HostDirName = Ss(txtHostDirName->text());
    site->LocalDirName = Ss(txtLocalDirName->text());
    site->Comment = Ss(txtComment->text());
}

void TwinServers::AnonymousClick() {
    TServerData* site = Current();
    if (m_Loading || !site)
        return;
    site->Anonymous = chkAnonymous->isChecked();
    if (site->Anonymous) {
        // Unchecking only records the flag; the username and password fields stay as they are.
        ShowAnonymousLogin(txtUsername, txtPassword);
    }
}

void TwinServers::ProtocolChosen(int index) {
    TServerData* site = Current();
    if (m_Loading || !site)
        return;
    site->Protocol = index;
    // Choosing a kind clears Secure, so from then on Protocol alone decides the kind.
    site->Secure = false;
    ShowKeyFileFor(index);
    // The kind's own port, unless the person typed one of their own.
    const std::optional<int> shown = StrictInt(txtPort->text());
    // Port text that is not a number is passed as 0.
    txtPort->setText(QString::number(DefaultPortFor(index, shown.value_or(0))));
}

// keyring is true when the store has a vault; with saved false, where the password would go does
// not matter.
std::string PasswordPlaceText(bool keyring, bool saved) {
    if (!saved)
        return "Password not saved";
    return keyring ? "Password saved in the desktop keyring"
                   : "Password saved in Tessaly's encrypted store";
}

void TwinServers::ShowPasswordPlace() {
    lblPasswordPlace->setText(
        Qs(PasswordPlaceText(m_List.Store().Vault() != nullptr, chkSavePassword->isChecked())));
}

void TwinServers::ShowKeyFileFor(int protocol) {
    // Only SFTP logs in with a key.
    const bool sftp = protocol == kProtocolSftp;
    txtKeyFile->setEnabled(sftp);
    btnKeyFile->setEnabled(sftp);
}

bool TwinServers::SaveProfiles() {
    // A site the wizard just made is kept even when the window closes before
    // its node was added.
    if (m_WizardPending) {
        // The timer is stopped so the pending site is added here, once. AddWizardProfile's flag
        // check would also stop a second add.
        m_AddTimer->stop();
        AddWizardProfile();
    }
    std::string message;
    // OkClick and CloseClick ignore the result, so the window closes after the error is shown.
    if (m_List.Save(message))
        return true;
    MessageDlg(message, "Error", PromptIcon::Error, Ok);
    return false;
}

void TwinServers::OkClick() {
    SaveProfiles();
    // This is set before done, so whoever ran the window can read ClosedByOk once exec returns.
    m_ClosedByOk = true;
    done(QDialog::Accepted);
}

void TwinServers::CloseClick() {
    SaveProfiles();
    done(QDialog::Rejected);
}

void TwinServers::AddClick() {
    // The wizard is made once and reused, and it checks new names against this list.
    if (!m_Wizard)
        m_Wizard = new TwinServerWizard(
            [this](const std::string& name) { return m_List.ProfileExists(name); },
            m_List.Store().Store(), this);
    // The wizard runs modally over the manager. The manager stays shown:
    // hiding a dialog that runs modally would end its run, and with it the
    // site just made.
    if (m_Wizard->Start()) {
        m_WizardAnswers = m_Wizard->Answers();
        m_WizardSite = m_Wizard->Site();
        m_WizardPending = true;
        // The node appears once the timer fires; SaveProfiles adds the site first if the window
        // closes sooner.
        m_AddTimer->start();
    }
}

void TwinServers::AddWizardProfile() {
    if (!m_WizardPending)
        return;
    // The flag is cleared first, so a second call, from the timer or from SaveProfiles, does
    // nothing.
    m_WizardPending = false;
    TServerData& site = m_List.AddWizardProfile(m_WizardAnswers);
    // The new site has only what the answers gave; the port, kind and TLS findings the wizard's
    // site holds are copied onto it.
    site.Port = m_WizardSite.Port;
    site.Protocol = m_WizardSite.Protocol;
    site.TrustedCertificate = m_WizardSite.TrustedCertificate;
    site.TlsOffered = m_WizardSite.TlsOffered;
    auto* node = new QTreeWidgetItem(tvServers, QStringList(Qs(site.ItemName)));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    // Making it current shows its fields through tvServersChange.
    tvServers->setCurrentItem(node);
    tvServers->scrollToItem(node);
}

void TwinServers::DeleteClick() {
    TServerData* site = Current();
    if (!site)
        return;
    PromptMessage ask{"Confirm Deletion",
                      "Are you sure you want to delete the site profile " + site->ItemName + "?",
                      PromptIcon::Question, Yes | No, No};
    // Only No keeps the site; any other answer goes on to delete it.
    if (Prompts().Message(ask) == No)
        return;
    int index = m_Current;
    std::string message;
    if (!m_List.Delete(size_t(index), message)) {
        MessageDlg(message, "Error", PromptIcon::Error, Ok);
        return;
    }
    // Reset before the node goes, so no signal fired while tree and list briefly disagree edits a
    // site through a stale index.
    m_Current = -1;
    delete tvServers->takeTopLevelItem(index);
    // Shows whichever item is now current, or disables the settings when none is.
    tvServersChange();
}

void TwinServers::LabelEdited(QTreeWidgetItem* item, const QString& text) {
    int index = tvServers->indexOfTopLevelItem(item);
    // The item is no longer in the tree, so there is nothing to rename.
    if (index < 0)
        return;
    std::string message;
    if (m_List.Rename(size_t(index), Ss(text), message)) {
        // The label changes only when the list took the name; a refused name keeps the old label.
        item->setText(0, text);
        return;
    }
    ShowMessage(message);
    // A refused name: the label is offered for editing again.
    if (message.rfind(kSaveProfilesError, 0) != 0)
        m_EditTimer->start();
}

void TwinServers::StartLabelEdit() {
    // This reopens the editor on whatever item is current when the timer fires.
    if (QTreeWidgetItem* item = tvServers->currentItem())
        tvServers->editItem(item);
}

} // namespace tessaly
