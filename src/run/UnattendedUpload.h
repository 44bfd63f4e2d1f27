#pragma once
// Sends a run's files to the profile's site with nobody there to answer:
// the site and its password come from the store (the password from the
// desktop keyring, which must be unlocked already), the folder question takes
// its default (Yes), and every reason for failing is said (on standard
// error, unless the run says where).
#include "ServerStore.h"
#include "UploadRun.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class TUnattendedUpload : private TUploadObserver {
  public:
    explicit TUnattendedUpload(TServerStore store = TServerStore());
    ~TUnattendedUpload() override;

    // Uploads files (sent from the last to the first) to the site named
    // siteName into remoteDir (else the site's initial folder); returns when
    // the run is over, with its outcome (Error set when it failed).
    TUploadOutcome Upload(const std::string& siteName, const std::vector<std::string>& files,
                          const std::string& remoteDir);
    // Ends a running upload; Upload then returns a failed outcome.
    void Cancel();
    // Where the lines of the upload go instead of standard error.
    void SetSay(std::function<void(const std::string&)> say) { m_Say = std::move(say); }

  private:
    void ShowStatus(const std::string&) override {}
    void ShowFile(const std::string&, std::int64_t) override {}
    void ShowProgress(std::int64_t, std::int64_t) override {}
    bool AskCreateFolder() override;
    void ShowError(const std::string& text) override;
    void Finished(bool success) override;
    void Say(const std::string& line) const;

    TServerStore m_Store;
    std::unique_ptr<TUploadRun> m_Run;
    bool m_Cancelled = false;
    bool m_Finished = false;
    std::function<void(const std::string&)> m_Say;
};

} // namespace tessaly
