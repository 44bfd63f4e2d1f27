#include "UnattendedUpload.h"

#include <QEventLoop>
#include <cstdio>

namespace tessaly {

// Nobody is there to answer an unlock prompt: a locked keyring is said, and
// the run fails, instead of waiting for one.
TUnattendedUpload::TUnattendedUpload(TServerStore store) : m_Store(store.Unattended()) {}

TUnattendedUpload::~TUnattendedUpload() = default;

TUploadOutcome TUnattendedUpload::Upload(const std::string& siteName,
                                         const std::vector<std::string>& files,
                                         const std::string& remoteDir) {
    TUploadOutcome failed;
    // A store or key file that cannot be used is named with what is wrong
    // with it, not taken for a missing site or a password never saved.
    std::string storeError;
    TServerData site = m_Store.LoadServerData(siteName, &storeError);
    if (!storeError.empty()) {
        failed.Error = storeError;
        Say("Upload: " + storeError);
        return failed;
    }
    if (site.HostName.empty()) {
        failed.Error = "the site \"" + siteName + "\" does not exist or has no host name";
        Say("Upload: " + failed.Error);
        return failed;
    }
    if (site.Password.empty()) {
        failed.Error = "no password is saved for the site \"" + siteName + "\"";
        // Saved where a keyring ran, the password is in that keyring.
        if (site.SavePassword && !m_Store.Vault())
            failed.Error += ", or it is kept in a desktop keyring that is not running";
        Say("Upload: " + failed.Error);
        return failed;
    }
    if (m_Cancelled)
        return failed;

    m_Finished = false;
    m_Run =
        std::make_unique<TUploadRun>(files, site, remoteDir, static_cast<TUploadObserver&>(*this));
    // A certificate nobody vouches for is refused, never asked about; what
    // the run learns of the site is kept in the store.
    m_Run->SetUnattended(true);
    m_Run->SetStore(&m_Store);
    QEventLoop loop;
    m_Run->Start();
    while (!m_Finished)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    TUploadOutcome outcome = m_Run->Outcome();
    m_Run.reset();
    if (m_Cancelled)
        outcome.Success = false;
    return outcome;
}

void TUnattendedUpload::Cancel() {
    m_Cancelled = true;
    if (m_Run && m_Run->Running()) {
        m_Run->Cancel();
        m_Finished = true;
    }
}

bool TUnattendedUpload::AskCreateFolder() {
    Say("Upload File To Server: Host Directory Does not exist. Do you want to create it? Yes");
    return true;
}

void TUnattendedUpload::ShowError(const std::string& text) {
    Say("Upload File To Server: " + text);
}

void TUnattendedUpload::Say(const std::string& line) const {
    if (m_Say)
        m_Say(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void TUnattendedUpload::Finished(bool success) {
    (void)success;
    m_Finished = true;
}

} // namespace tessaly
