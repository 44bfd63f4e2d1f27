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
    ask.caption = "Certificate Not Trusted";
    ask.text = "The certificate of " + host +
               " is not vouched for by an authority this system "
               "trusts: " +
               certificate.Reason + "\n\nSubject: " + certificate.Subject +
               "\nIssuer: " + certificate.Issuer + "\nValid from " + certificate.ValidFrom +
               " until " + certificate.ValidUntil + "\nSHA-256 fingerprint: " + certificate.Sha256 +
               "\n\nTrust it only if you know this is your server's certificate; the upload "
               "will then accept exactly this certificate for this site.";
    ask.icon = PromptIcon::Warning;
    ask.buttons = Yes | Cancel;
    ask.defaultButton = Cancel;
    ask.buttonTexts = {{Yes, "Trust this certificate for this site"}};
    return prompts().message(ask) == Yes ? TCertificateAnswer::TrustForThisSite
                                         : TCertificateAnswer::Cancel;
}

THostKeyAnswer AskTrustHostKeyQuestion(const TSshHostKey& key) {
    const std::string name = KnownHostsName(key.Host, key.Port);
    PromptMessage ask;
    ask.caption = "Unknown Host Key";
    ask.text =
        "The server " + name + " is not known yet: its " + key.KeyType + " host key is not in " +
        ShortHomePath(KnownHostsPath()) + "." +
        (key.OtherTypesKnown ? " Keys of other types are filed for it, none of this type." : "") +
        "\n\nFingerprint: " + key.Fingerprint +
        "\n\nAccept it only if you know this is your server's key; it is then added to "
        "known_hosts and every later connection checks it.";
    ask.icon = PromptIcon::Warning;
    ask.buttons = Yes | Cancel;
    ask.defaultButton = Cancel;
    ask.buttonTexts = {{Yes, "Add to known hosts and connect"}};
    return prompts().message(ask) == Yes ? THostKeyAnswer::AddToKnownHosts : THostKeyAnswer::Cancel;
}

// ---------------------------------------------------------------- window

TfrmUploadFile::TfrmUploadFile(std::vector<std::string> files, const std::string& siteName,
                               const TServerData& site, const std::string& remoteDir,
                               bool unattended, const TServerStore* store, QWidget* parent)
    : QDialog(parent), files_(std::move(files)), siteName_(siteName), remoteDir_(remoteDir),
      store_(store), unattended_(unattended) {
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

    statServer->setText(qs(siteName));
    StartRun(site);
}

TfrmUploadFile::~TfrmUploadFile() {
    closing_ = true;
    run_.reset();
}

// A new run of the window's files, its widgets as at the start. The run
// starts with Begin.
void TfrmUploadFile::StartRun(const TServerData& site) {
    run_.reset();
    run_ = std::make_unique<TUploadRun>(files_, site, remoteDir_,
                                        static_cast<TUploadObserver&>(*this));
    // Unattended, a certificate nobody vouches for is refused, never asked
    // about; what the run learns of the site is kept in the store.
    run_->SetUnattended(unattended_);
    run_->SetStore(store_);
    state_ = TState::Running;
    declined_ = false;
    localError_ = false;
    error_.clear();
    status_.clear();
    shift_ = 0;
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
    if (started_)
        return;
    started_ = true;
    // The run starts once the window is up, from the window's own queue.
    QTimer::singleShot(0, this, &TfrmUploadFile::Begin);
}

void TfrmUploadFile::Begin() {
    TUploadRun* run = run_.get();
    run->Start();
    // A run that ended at once (a file that cannot be opened, a site that
    // cannot be used) has already shown why.
    if (run != run_.get() || !run->Running())
        return;
    std::int64_t total = run->TotalBytes();
    while ((total >> shift_) > INT_MAX)
        ++shift_;
    // An empty range would make the bar a busy indicator.
    pbFullStatus->setRange(0, std::max(1, Scaled(total)));
    lblTotal->setText(
        QString("Total Transfer Progress: (%1 bytes to transfer)").arg(qint64(total)));
}

int TfrmUploadFile::Scaled(std::int64_t bytes) const {
    return int(bytes >> shift_);
}

void TfrmUploadFile::btnCancelClick() {
    closing_ = true;
    if (state_ == TState::Succeeded) {
        done(QDialog::Accepted);
        return;
    }
    run_->Cancel();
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
    if (state_ != TState::Failed)
        return;
    TwinServers manager(store_ ? *store_ : TServerStore(), this);
    manager.SetOkCaption("Retry Upload");
    manager.SelectSite(siteName_);
    manager.exec();
    if (!manager.ClosedByOk())
        return;
    const TServerData* edited = manager.SiteNamed(siteName_);
    if (!edited) {
        error_ = "The site \"" + siteName_ + "\" is no longer in My Sites; nothing was sent.";
        ShowFailure();
        return;
    }
    TServerData site = *edited;
    // A site that keeps no password was given one for this upload; it stays
    // unless another was typed in the manager.
    if (site.Password.empty())
        site.Password = run_->Site().Password;
    StartRun(site);
    Begin();
}

void TfrmUploadFile::ShowFailure() {
    state_ = TState::Failed;
    lblProgress->setText(qs("Upload failed: " + error_));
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
    state_ = TState::Succeeded;
    const TUploadOutcome outcome = run_->Outcome();
    pbStatus->setValue(pbStatus->maximum());
    pbFullStatus->setValue(pbFullStatus->maximum());
    lblProgress->setText(qs("Upload complete: " + GroupedNumber(outcome.FilesSent) +
                            (outcome.FilesSent == 1 ? " file, " : " files, ") +
                            GroupedNumber(outcome.BytesSent) + " bytes sent."));
    btnEditSite->hide();
    btnCancel->setText("Close");
    btnCancel->setDefault(true);
    btnCancel->setFocus();
    FitText();
}

void TfrmUploadFile::ShowStatus(const std::string& text) {
    status_ = text;
    lblProgress->setText(qs(text));
}

void TfrmUploadFile::ShowFile(const std::string& path, std::int64_t size) {
    statFile->setText(qs(path));
    pbStatus->setRange(0, std::max(1, Scaled(size)));
    pbStatus->setValue(0);
}

void TfrmUploadFile::ShowProgress(std::int64_t fileBytes, std::int64_t allBytes) {
    // The status keeps its text up to the first "...", then the count.
    size_t dots = status_.find("...");
    std::string head = dots == std::string::npos ? status_ : status_.substr(0, dots + 3);
    lblProgress->setText(qs(head + " " + std::to_string(fileBytes) + " bytes"));
    pbStatus->setValue(std::min(pbStatus->maximum(), Scaled(fileBytes)));
    pbFullStatus->setValue(std::min(pbFullStatus->maximum(), Scaled(allBytes)));
}

bool TfrmUploadFile::AskCreateFolder() {
    const char* question = "Host Directory Does not exist. Do you want to create it?";
    if (unattended_) {
        std::fprintf(stderr, "Upload File To Server: %s Yes\n", question);
        return true;
    }
    return messageDlg(question, "Warning", PromptIcon::Warning, Yes | No) == Yes;
}

void TfrmUploadFile::ShowError(const std::string& text) {
    if (unattended_) {
        std::fprintf(stderr, "Upload File To Server: %s\n", text.c_str());
        return;
    }
    // A file of this computer that cannot be read is said in a message and
    // the window closes: there is nothing to retry. Everything else is shown
    // in the window when the run is over.
    if (text.rfind("Cannot open file", 0) == 0) {
        localError_ = true;
        messageDlg(text, "Error", PromptIcon::Error, Ok);
        return;
    }
    error_ = text;
}

void TfrmUploadFile::Finished(bool success) {
    if (closing_)
        return;
    if (unattended_) {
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
    if (declined_ || localError_) {
        // Closed from the queue: the run may still be inside its client's event.
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
        return;
    }
    // "No" at the folder question ends the run without an error.
    if (error_.empty())
        error_ = "The remote folder does not exist; nothing was sent.";
    ShowFailure();
}

TCertificateAnswer TfrmUploadFile::AskTrustCertificate(const std::string& host,
                                                       const TFtpCertificateInfo& certificate) {
    const TCertificateAnswer answer = AskTrustCertificateQuestion(host, certificate);
    // The person said no: the run ends, and so does the window.
    if (answer != TCertificateAnswer::TrustForThisSite)
        declined_ = true;
    return answer;
}

THostKeyAnswer TfrmUploadFile::AskTrustHostKey(const TSshHostKey& key) {
    const THostKeyAnswer answer = AskTrustHostKeyQuestion(key);
    // As with a certificate: no means the run ends, and so does the window.
    if (answer != THostKeyAnswer::AddToKnownHosts)
        declined_ = true;
    return answer;
}

void TfrmUploadFile::ServerOffersTls(const std::string& host) {
    messageDlg("The server " + host +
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
    : QObject(parent), status_(status) {}

TConnectionTester::~TConnectionTester() {
    destroying_ = true;
    Cancel();
    run_.reset();
}

void TConnectionTester::Start(const TServerData& site, const TServerStore* store) {
    if (running_)
        return;
    // The run of the last test may still be saying goodbye to its server.
    run_.reset();
    run_ = std::make_unique<TUploadRun>(std::vector<std::string>{}, site, std::string{},
                                        static_cast<TUploadObserver&>(*this));
    run_->SetConnectionTestOnly(true);
    run_->SetStore(store);
    offersTls_ = false;
    folderProblem_.clear();
    SetBusy(true);
    if (status_)
        status_->setText(qs("Testing the connection to " + site.HostName + ":" +
                            std::to_string(site.Port) + "..."));
    run_->Start();
}

void TConnectionTester::Cancel() {
    if (!running_)
        return;
    // Finished comes at once and is ignored: running_ is already off.
    SetBusy(false);
    run_->Cancel();
    if (status_ && !destroying_)
        status_->clear();
}

void TConnectionTester::SetBusy(bool busy) {
    running_ = busy;
    if (busy && !cursorSet_) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        cursorSet_ = true;
    } else if (!busy && cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
    if (OnBusyChanged && !destroying_)
        OnBusyChanged();
}

void TConnectionTester::ShowStatus(const std::string& text) {
    if (status_ && running_)
        status_->setText(qs(text));
}

bool TConnectionTester::AskCreateFolder() {
    // A test creates nothing: the missing folder is its result.
    const std::string reply = run_->Client().ErrorMessage();
    const TServerData& site = run_->Site();
    folderProblem_ = "Logged in to " + site.HostName + ":" + std::to_string(site.Port) + " as " +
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
    offersTls_ = true;
}

void TConnectionTester::Finished(bool) {
    if (!running_)
        return;
    // The result is shown from the queue: the run is inside its client's
    // event, which a message box must not hold up.
    QTimer::singleShot(0, this, &TConnectionTester::End);
}

void TConnectionTester::End() {
    if (!running_ || !run_)
        return;
    const TUploadOutcome outcome = run_->Outcome();
    SetBusy(false);
    if (OnLearned)
        OnLearned(run_->Site());
    PromptMessage msg;
    msg.caption = kCaption;
    if (outcome.Success) {
        msg.icon = PromptIcon::Information;
        msg.text = "The connection works.\n\n" + outcome.Summary;
        if (offersTls_)
            msg.text += "\n\nThe server also offers TLS, but this site sends its password "
                        "unencrypted. To protect it, choose \"FTP + SSL + Data\" as the "
                        "connection type.";
    } else if (!folderProblem_.empty()) {
        msg.icon = PromptIcon::Warning;
        msg.text = folderProblem_;
    } else {
        msg.icon = PromptIcon::Warning;
        msg.text = "The connection test failed.\n\n" +
                   (outcome.Error.empty() ? std::string("The test was stopped.") : outcome.Error);
    }
    if (status_)
        status_->setText(outcome.Success ? "Connection test passed." : "Connection test failed.");
    prompts().message(msg);
}

} // namespace tessaly
