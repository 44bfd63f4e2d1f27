#include "UploadWindow.h"

#include "Prompts.h"
#include "ServerManagerDialog.h"
#include "TextConv.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>

namespace tessaly {

namespace {

// A count with thousands separated by commas: 14512 gives "14,512".
std::string GroupedNumber(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
    const std::string digits = std::to_string(magnitude);
    std::string out = negative ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

TCertificateAnswer AskTrustCertificateQuestion(const std::string& host,
                                               const TFtpCertificateInfo& certificate) {
    PromptMessage ask;
    ask.Caption = "Certificate Not Trusted";
    ask.Text = "The certificate of " + host +
               " is not vouched for by an authority this system "
               "trusts: " +
               certificate.Reason + "\n\nSubject: " + certificate.Subject +
               "\nIssuer: " + certificate.Issuer + "\nValid from " + certificate.ValidFrom +
               " until " + certificate.ValidUntil + "\nSHA-256 fingerprint: " + certificate.Sha256 +
               "\n\nTrust it only if you know this is your server's certificate; the upload "
               "will then accept exactly this certificate for this site.";
    ask.Icon = PromptIcon::Warning;
    ask.Buttons = Yes | Cancel;
    ask.DefaultButton = Cancel;
    ask.ButtonTexts = {{Yes, "Trust this certificate for this site"}};
    return Prompts().Message(ask) == Yes ? TCertificateAnswer::TrustForThisSite
                                         : TCertificateAnswer::Cancel;
}

THostKeyAnswer AskTrustHostKeyQuestion(const TSshHostKey& key) {
    const std::string name = KnownHostsName(key.Host, key.Port);
    PromptMessage ask;
    ask.Caption = "Unknown Host Key";
    ask.Text =
        "The server " + name + " is not known yet: its " + key.KeyType + " host key is not in " +
        ShortHomePath(KnownHostsPath()) + "." +
        (key.OtherTypesKnown ? " Keys of other types are filed for it, none of this type." : "") +
        "\n\nFingerprint: " + key.Fingerprint +
        "\n\nAccept it only if you know this is your server's key; it is then added to "
        "known_hosts and every later connection checks it.";
    ask.Icon = PromptIcon::Warning;
    ask.Buttons = Yes | Cancel;
    ask.DefaultButton = Cancel;
    ask.ButtonTexts = {{Yes, "Add to known hosts and connect"}};
    return Prompts().Message(ask) == Yes ? THostKeyAnswer::AddToKnownHosts : THostKeyAnswer::Cancel;
}

// ---------------------------------------------------------------- window

TfrmUploadFile::TfrmUploadFile(std::vector<std::string> files, const std::string& siteName,
                               const TServerData& site, const std::string& remoteDir,
                               bool unattended, const TServerStore* store, QWidget* parent)
    : QDialog(parent), m_Files(std::move(files)), m_SiteName(siteName), m_RemoteDir(remoteDir),
      m_Store(store), m_Unattended(unattended) {
    setObjectName("frmUploadFile");
    setWindowTitle("Upload File To Server");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* grid = new QGridLayout;
    auto stat = [&](const char* name, const char* label, int row) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(l, row, 1);
        return l;
    };
    statFile = stat("statFile", "File:", 0);
    statServer = stat("statServer", "Server:", 1);
    grid->setColumnStretch(1, 1);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName("lblProgress");
    lblProgress->setTextFormat(Qt::PlainText);
    // A failure's reason can be long (a certificate, a server's reply).
    lblProgress->setWordWrap(true);
    lblProgress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pbStatus = new QProgressBar(this);
    pbStatus->setObjectName("pbStatus");
    lblTotal = new QLabel(this);
    lblTotal->setObjectName("lblTotal");
    pbFullStatus = new QProgressBar(this);
    pbFullStatus->setObjectName("pbFullStatus");
    btnEditSite = new QPushButton("Edit site...", this);
    btnEditSite->setObjectName("btnEditSite");
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEditSite);
    buttons->addWidget(btnCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(lblProgress);
    outer->addWidget(pbStatus);
    outer->addWidget(lblTotal);
    outer->addWidget(pbFullStatus);
    outer->addLayout(buttons);
    setMinimumWidth(420);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUploadFile::btnCancelClick);
    connect(btnEditSite, &QPushButton::clicked, this, &TfrmUploadFile::EditSiteClick);

    statServer->setText(Qs(siteName));
    StartRun(site);
}

TfrmUploadFile::~TfrmUploadFile() {
    m_Closing = true;
    m_Run.reset();
}

// A new run of the window's files, its widgets as at the start. The run
// starts with Begin.
void TfrmUploadFile::StartRun(const TServerData& site) {
    m_Run.reset();
    m_Run = std::make_unique<TUploadRun>(m_Files, site, m_RemoteDir,
                                         static_cast<TUploadObserver&>(*this));
    // Unattended, a certificate nobody vouches for is refused, never asked
    // about; what the run learns of the site is kept in the store.
    m_Run->SetUnattended(m_Unattended);
    m_Run->SetStore(m_Store);
    m_State = TState::Running;
    m_Declined = false;
    m_LocalError = false;
    m_Error.clear();
    m_Status.clear();
    m_Shift = 0;
    statFile->clear();
    lblProgress->clear();
    lblTotal->setText("Total Transfer Progress:");
    for (QProgressBar* bar : {pbStatus, pbFullStatus}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    btnEditSite->hide();
    btnCancel->setText("Cancel");
    btnCancel->setDefault(false);
}

void TfrmUploadFile::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_Started)
        return;
    m_Started = true;
    // The run starts once the window is up, from the window's own queue.
    QTimer::singleShot(0, this, &TfrmUploadFile::Begin);
}

void TfrmUploadFile::Begin() {
    TUploadRun* run = m_Run.get();
    run->Start();
    // A run that ended at once (a file that cannot be opened, a site that
    // cannot be used) has already shown why.
    if (run != m_Run.get() || !run->Running())
        return;
    std::int64_t total = run->TotalBytes();
    while ((total >> m_Shift) > INT_MAX)
        ++m_Shift;
    // An empty range would make the bar a busy indicator.
    pbFullStatus->setRange(0, std::max(1, Scaled(total)));
    lblTotal->setText(
        QString("Total Transfer Progress: (%1 bytes to transfer)").arg(qint64(total)));
}

int TfrmUploadFile::Scaled(std::int64_t bytes) const {
    return int(bytes >> m_Shift);
}

void TfrmUploadFile::btnCancelClick() {
    m_Closing = true;
    if (m_State == TState::Succeeded) {
        done(QDialog::Accepted);
        return;
    }
    m_Run->Cancel();
    done(QDialog::Rejected);
}

void TfrmUploadFile::reject() {
    // Escape and the title bar act as the button does: Cancel while the run
    // goes on, Close once it is over.
    btnCancelClick();
}

// Opens the site manager on this site. Left with "Retry Upload", the upload
// runs again with the site as it now is; left with Close, the window keeps
// showing the failure.
void TfrmUploadFile::EditSiteClick() {
    if (m_State != TState::Failed)
        return;
    TwinServers manager(m_Store ? *m_Store : TServerStore(), this);
    manager.SetOkCaption("Retry Upload");
    manager.SelectSite(m_SiteName);
    manager.exec();
    if (!manager.ClosedByOk())
        return;
    const TServerData* edited = manager.SiteNamed(m_SiteName);
    if (!edited) {
        m_Error = "The site \"" + m_SiteName + "\" is no longer in My Sites; nothing was sent.";
        ShowFailure();
        return;
    }
    TServerData site = *edited;
    // A site that keeps no password was given one for this upload; it stays
    // unless another was typed in the manager.
    if (site.Password.empty())
        site.Password = m_Run->Site().Password;
    StartRun(site);
    Begin();
}

void TfrmUploadFile::ShowFailure() {
    m_State = TState::Failed;
    lblProgress->setText(Qs("Upload failed: " + m_Error));
    btnEditSite->show();
    btnCancel->setText("Close");
    btnCancel->setDefault(true);
    btnCancel->setFocus();
    FitText();
}

// Grows the window so that a reason wrapped over several lines is seen
// whole; a wrapped label does not make its window taller by itself.
void TfrmUploadFile::FitText() {
    layout()->activate();
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    if (wanted > height())
        resize(width(), wanted);
}

void TfrmUploadFile::ShowSuccess() {
    m_State = TState::Succeeded;
    const TUploadOutcome outcome = m_Run->Outcome();
    pbStatus->setValue(pbStatus->maximum());
    pbFullStatus->setValue(pbFullStatus->maximum());
    lblProgress->setText(Qs("Upload complete: " + GroupedNumber(outcome.FilesSent) +
                            (outcome.FilesSent == 1 ? " file, " : " files, ") +
                            GroupedNumber(outcome.BytesSent) + " bytes sent."));
    btnEditSite->hide();
    btnCancel->setText("Close");
    btnCancel->setDefault(true);
    btnCancel->setFocus();
    FitText();
}

void TfrmUploadFile::ShowStatus(const std::string& text) {
    m_Status = text;
    lblProgress->setText(Qs(text));
}

void TfrmUploadFile::ShowFile(const std::string& path, std::int64_t size) {
    statFile->setText(Qs(path));
    pbStatus->setRange(0, std::max(1, Scaled(size)));
    pbStatus->setValue(0);
}

void TfrmUploadFile::ShowProgress(std::int64_t fileBytes, std::int64_t allBytes) {
    // The status keeps its text up to the first "...", then the count.
    size_t dots = m_Status.find("...");
    std::string head = dots == std::string::npos ? m_Status : m_Status.substr(0, dots + 3);
    lblProgress->setText(Qs(head + " " + std::to_string(fileBytes) + " bytes"));
    pbStatus->setValue(std::min(pbStatus->maximum(), Scaled(fileBytes)));
    pbFullStatus->setValue(std::min(pbFullStatus->maximum(), Scaled(allBytes)));
}

bool TfrmUploadFile::AskCreateFolder() {
    const char* question = "Host Directory Does not exist. Do you want to create it?";
    if (m_Unattended) {
        std::fprintf(stderr, "Upload File To Server: %s Yes\n", question);
        return true;
    }
    return MessageDlg(question, "Warning", PromptIcon::Warning, Yes | No) == Yes;
}

void TfrmUploadFile::ShowError(const std::string& text) {
    if (m_Unattended) {
        std::fprintf(stderr, "Upload File To Server: %s\n", text.c_str());
        return;
    }
    // A file of this computer that cannot be read is said in a message and
    // the window closes: there is nothing to retry. Everything else is shown
    // in the window when the run is over.
    if (text.rfind("Cannot open file", 0) == 0) {
        m_LocalError = true;
        MessageDlg(text, "Error", PromptIcon::Error, Ok);
        return;
    }
    m_Error = text;
}

void TfrmUploadFile::Finished(bool success) {
    if (m_Closing)
        return;
    if (m_Unattended) {
        QTimer::singleShot(
            0, this, [this, success] { done(success ? QDialog::Accepted : QDialog::Rejected); });
        return;
    }
    if (success) {
        ShowSuccess();
        return;
    }
    // Cancel at the certificate question, or a file that cannot be read:
    // the window closes.
    if (m_Declined || m_LocalError) {
        // Closed from the queue: the run may still be inside its client's event.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        return;
    }
    // "No" at the folder question ends the run without an error.
    if (m_Error.empty())
        m_Error = "The remote folder does not exist; nothing was sent.";
    ShowFailure();
}

TCertificateAnswer TfrmUploadFile::AskTrustCertificate(const std::string& host,
                                                       const TFtpCertificateInfo& certificate) {
    const TCertificateAnswer answer = AskTrustCertificateQuestion(host, certificate);
    // The person said no: the run ends, and so does the window.
    if (answer != TCertificateAnswer::TrustForThisSite)
        m_Declined = true;
    return answer;
}

THostKeyAnswer TfrmUploadFile::AskTrustHostKey(const TSshHostKey& key) {
    const THostKeyAnswer answer = AskTrustHostKeyQuestion(key);
    // As with a certificate: no means the run ends, and so does the window.
    if (answer != THostKeyAnswer::AddToKnownHosts)
        m_Declined = true;
    return answer;
}

void TfrmUploadFile::ServerOffersTls(const std::string& host) {
    MessageDlg("The server " + host +
                   " supports TLS, but this site sends its password "
                   "unencrypted. To protect it, choose \"FTP + SSL + Data\" as the site's "
                   "connection type in the site manager.",
               "Upload File To Server", PromptIcon::Information, Ok);
}

bool TfrmUploadFile::RunUploadWindow(QWidget* parent, const std::vector<std::string>& files,
                                     const std::string& siteName, const TServerData& site,
                                     const std::string& remoteDir, bool unattended,
                                     const TServerStore* store) {
    TfrmUploadFile window(files, siteName, site, remoteDir, unattended, store, parent);
    return window.exec() == QDialog::Accepted;
}

// ------------------------------------------------------- connection test

TConnectionTester::TConnectionTester(QLabel* status, QObject* parent)
    : QObject(parent), m_Status(status) {}

TConnectionTester::~TConnectionTester() {
    m_Destroying = true;
    Cancel();
    m_Run.reset();
}

void TConnectionTester::Start(const TServerData& site, const TServerStore* store) {
    if (m_Running)
        return;
    // The run of the last test may still be saying goodbye to its server.
    m_Run.reset();
    m_Run = std::make_unique<TUploadRun>(std::vector<std::string>{}, site, std::string{},
                                         static_cast<TUploadObserver&>(*this));
    m_Run->SetConnectionTestOnly(true);
    m_Run->SetStore(store);
    m_OffersTls = false;
    m_FolderProblem.clear();
    SetBusy(true);
    if (m_Status)
        m_Status->setText(Qs("Testing the connection to " + site.HostName + ":" +
                             std::to_string(site.Port) + "..."));
    m_Run->Start();
}

void TConnectionTester::Cancel() {
    if (!m_Running)
        return;
    // Finished comes at once and is ignored: running_ is already off.
    SetBusy(false);
    m_Run->Cancel();
    if (m_Status && !m_Destroying)
        m_Status->clear();
}

void TConnectionTester::SetBusy(bool busy) {
    m_Running = busy;
    if (busy && !m_CursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_CursorSet = true;
    } else if (!busy && m_CursorSet) {
        QApplication::restoreOverrideCursor();
        m_CursorSet = false;
    }
    if (OnBusyChanged && !m_Destroying)
        OnBusyChanged();
}

void TConnectionTester::ShowStatus(const std::string& text) {
    if (m_Status && m_Running)
        m_Status->setText(Qs(text));
}

bool TConnectionTester::AskCreateFolder() {
    // A test creates nothing: the missing folder is its result.
    const std::string reply = m_Run->Client().ErrorMessage();
    const TServerData& site = m_Run->Site();
    m_FolderProblem = "Logged in to " + site.HostName + ":" + std::to_string(site.Port) + " as " +
                      site.Username + ", but the folder \"" + site.HostDirName +
                      "\" could not be opened" + (reply.empty() ? "" : " (" + reply + ")") +
                      ". The first upload offers to create it.";
    return false;
}

TCertificateAnswer TConnectionTester::AskTrustCertificate(const std::string& host,
                                                          const TFtpCertificateInfo& certificate) {
    return AskTrustCertificateQuestion(host, certificate);
}

THostKeyAnswer TConnectionTester::AskTrustHostKey(const TSshHostKey& key) {
    return AskTrustHostKeyQuestion(key);
}

void TConnectionTester::ServerOffersTls(const std::string&) {
    m_OffersTls = true;
}

void TConnectionTester::Finished(bool) {
    if (!m_Running)
        return;
    // The result is shown from the queue: the run is inside its client's
    // event, which a message box must not hold up.
    QTimer::singleShot(0, this, &TConnectionTester::End);
}

void TConnectionTester::End() {
    if (!m_Running || !m_Run)
        return;
    const TUploadOutcome outcome = m_Run->Outcome();
    SetBusy(false);
    if (OnLearned)
        OnLearned(m_Run->Site());
    PromptMessage msg;
    msg.Caption = kCaption;
    if (outcome.Success) {
        msg.Icon = PromptIcon::Information;
        msg.Text = "The connection works.\n\n" + outcome.Summary;
        if (m_OffersTls)
            msg.Text += "\n\nThe server also offers TLS, but this site sends its password "
                        "unencrypted. To protect it, choose \"FTP + SSL + Data\" as the "
                        "connection type.";
    } else if (!m_FolderProblem.empty()) {
        msg.Icon = PromptIcon::Warning;
        msg.Text = m_FolderProblem;
    } else {
        msg.Icon = PromptIcon::Warning;
        msg.Text = "The connection test failed.\n\n" +
                   (outcome.Error.empty() ? std::string("The test was stopped.") : outcome.Error);
    }
    if (m_Status)
        m_Status->setText(outcome.Success ? "Connection test passed." : "Connection test failed.");
    Prompts().Message(msg);
}

} // namespace tessaly
