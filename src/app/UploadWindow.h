#pragma once
// "Upload File To Server": shows one upload run, its file, status line and
// two progress bars, with Cancel. A run that fails stays on screen with its
// reason and offers Close and "Edit site..."; a run that finished says what
// was sent and waits for Close. The run's steps are TUploadRun's.
//
// Also the site dialogs' "Test connection" (TConnectionTester), which asks
// about certificates and host keys with the same questions as the upload.
#include "UploadRun.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly {

// The question put when a server's certificate is not vouched for by an
// authority this system trusts: subject, issuer, validity, fingerprint, with
// "Trust this certificate for this site" and Cancel (the default).
TCertificateAnswer AskTrustCertificateQuestion(const std::string& host,
                                               const TFtpCertificateInfo& certificate);

// The question put when an SFTP server's host key is not in known_hosts:
// host, key type and fingerprint, with "Add to known hosts and connect" and
// Cancel (the default).
THostKeyAnswer AskTrustHostKeyQuestion(const TSshHostKey& key);

class TfrmUploadFile : public QDialog, private TUploadObserver {
    Q_OBJECT
  public:
    enum class TState { Running, Failed, Succeeded };

    // unattended: nobody waits at the window. Errors go to standard error and
    // close it without success; the folder question takes its default, Yes;
    // a finished upload closes the window at once.
    TfrmUploadFile(std::vector<std::string> files, const std::string& siteName,
                   const TServerData& site, const std::string& remoteDir, bool unattended,
                   const TServerStore* store = nullptr, QWidget* parent = nullptr);
    ~TfrmUploadFile() override;

    // Shows the window modally until it is closed; true when every file
    // arrived (however the finished window was then closed).
    static bool RunUploadWindow(QWidget* parent, const std::vector<std::string>& files,
                                const std::string& siteName, const TServerData& site,
                                const std::string& remoteDir, bool unattended,
                                const TServerStore* store = nullptr);

    TUploadRun& Run() { return *m_Run; }
    TState State() const { return m_State; }

    QLabel* statFile;
    QLabel* statServer;
    QLabel* lblProgress;
    QProgressBar* pbStatus;
    QLabel* lblTotal;
    QProgressBar* pbFullStatus;
    // "Edit site...": shown once a run failed.
    QPushButton* btnEditSite;
    // "Cancel" while the run goes on, "Close" once it is over.
    QPushButton* btnCancel;

  protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

  private:
    void StartRun(const TServerData& site);
    void Begin();
    void btnCancelClick();
    void EditSiteClick();
    void ShowFailure();
    void ShowSuccess();
    void FitText();
    int Scaled(std::int64_t bytes) const;

    // TUploadObserver
    void ShowStatus(const std::string& text) override;
    void ShowFile(const std::string& path, std::int64_t size) override;
    void ShowProgress(std::int64_t fileBytes, std::int64_t allBytes) override;
    bool AskCreateFolder() override;
    void ShowError(const std::string& text) override;
    void Finished(bool success) override;
    TCertificateAnswer AskTrustCertificate(const std::string& host,
                                           const TFtpCertificateInfo& certificate) override;
    void ServerOffersTls(const std::string& host) override;
    THostKeyAnswer AskTrustHostKey(const TSshHostKey& key) override;

    std::vector<std::string> m_Files;
    std::string m_SiteName;
    std::string m_RemoteDir;
    const TServerStore* m_Store;
    std::unique_ptr<TUploadRun> m_Run;
    bool m_Unattended;
    bool m_Started = false;
    bool m_Closing = false;
    // The certificate or host key question was answered Cancel.
    bool m_Declined = false;
    // A file to send could not be opened: nothing for the site to fix.
    bool m_LocalError = false;
    TState m_State = TState::Running;
    std::string m_Error;
    std::string m_Status;
    int m_Shift = 0; // bars count bytes >> shift_, so they fit an int
};

// "Test connection" of the site manager and the new-site wizard: logs in,
// changes to the site's folder, lists it and logs out, while the dialog
// stays usable. While a test runs the cursor shows it is busy and status
// shows each step; it ends within the site's timeout. Certificate questions
// and host key questions are the upload's; the result is one message in
// plain words.
class TConnectionTester : public QObject, private TUploadObserver {
  public:
    // status: the label that shows the steps and then the result.
    TConnectionTester(QLabel* status, QObject* parent);
    ~TConnectionTester() override;

    // Starts a test of site; store, when given, keeps what the test learns
    // (a trusted certificate) under the site's key. Ignored while one runs.
    void Start(const TServerData& site, const TServerStore* store = nullptr);
    // Ends a running test without a message.
    void Cancel();
    bool Running() const { return m_Running; }

    // Called when a test starts and when it ends (before its message).
    std::function<void()> OnBusyChanged;
    // Called when a test ended, before its message, with the site as the
    // test left it: a certificate trusted during it, TlsOffered when the
    // person was told that its server offers TLS.
    std::function<void(const TServerData& site)> OnLearned;

    static constexpr const char* kCaption = "Test connection";

  private:
    void End();
    void SetBusy(bool busy);

    // TUploadObserver
    void ShowStatus(const std::string& text) override;
    void ShowFile(const std::string&, std::int64_t) override {}
    void ShowProgress(std::int64_t, std::int64_t) override {}
    bool AskCreateFolder() override;
    void ShowError(const std::string&) override {}
    void Finished(bool success) override;
    TCertificateAnswer AskTrustCertificate(const std::string& host,
                                           const TFtpCertificateInfo& certificate) override;
    void ServerOffersTls(const std::string& host) override;
    THostKeyAnswer AskTrustHostKey(const TSshHostKey& key) override;

    QPointer<QLabel> m_Status;
    std::unique_ptr<TUploadRun> m_Run;
    bool m_Running = false;
    bool m_CursorSet = false;
    bool m_Destroying = false;
    bool m_OffersTls = false;
    // The folder could not be opened: the reason, else empty.
    std::string m_FolderProblem;
};

} // namespace tessaly
