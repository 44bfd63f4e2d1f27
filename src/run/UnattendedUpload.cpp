#include "UnattendedUpload.h"

#include <QEventLoop>
#include <cstdio>

namespace tessaly {

// Nobody is there to answer an unlock prompt: a locked keyring is said, and
// the run fails, instead of waiting for one.
TUnattendedUpload::TUnattendedUpload(TServerStore store) : store_(store.Unattended()) {}

TUnattendedUpload::~TUnattendedUpload() = default;

TUploadOutcome TUnattendedUpload::Upload(const std::string& siteName,
                                         const std::vector<std::string>& files,
                                         const std::string& remoteDir) {
    TUploadOutcome failed;
    // A store or key file that cannot be used is named with what is wrong
    // with it, not taken for a missing site or a password never saved.
    std::string storeError;
    TServerData site = store_.LoadServerData(siteName, &storeError);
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
        if (site.SavePassword && !store_.Vault())
            failed.Error += ", or it is kept in a desktop keyring that is not running";
        Say("Upload: " + failed.Error);
        return failed;
    }
    if (cancelled_)
        return failed;

    finished_ = false;
    run_ =
        std::make_unique<TUploadRun>(files, site, remoteDir, static_cast<TUploadObserver&>(*this));
    // A certificate nobody vouches for is refused, never asked about; what
    // the run learns of the site is kept in the store.
    run_->SetUnattended(true);
    run_->SetStore(&store_);
    QEventLoop loop;
    run_->Start();
    while (!finished_)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    TUploadOutcome outcome = run_->Outcome();
    run_.reset();
    if (cancelled_)
        outcome.Success = false;
    return outcome;
}

void TUnattendedUpload::Cancel() {
    cancelled_ = true;
    if (run_ && run_->Running()) {
        run_->Cancel();
        finished_ = true;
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
    if (say_)
        say_(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void TUnattendedUpload::Finished(bool success) {
    (void)success;
    finished_ = true;
}

} // namespace tessaly
