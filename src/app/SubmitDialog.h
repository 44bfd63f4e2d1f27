#pragma once
// "Submit Your Sitemap": telling the search engines of the maps written and
// uploaded. First a check that the sitemap can be fetched at its public
// address and that robots.txt names it; then IndexNow for the engines that
// take it; then the way to Google, which takes sitemaps only from robots.txt
// and Search Console. A thin form over the submit routines.
#include "MapProfile.h"

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessaly {

class TfrmSubmit : public QDialog {
    Q_OBJECT
  public:
    // Sends one local file into a remote folder of the profile's site; true
    // when it was sent. Empty: the window offers no upload.
    using KeyUploader = std::function<bool(const std::string& file, const std::string& folder)>;

    // The window works on the caller's profile (which outlives it): a key
    // it makes, the root's folder and the endpoint go into the profile.
    TfrmSubmit(TMapProfile& profile, KeyUploader uploadKey = {}, QWidget* parent = nullptr);

    // Fetches the sitemap and robots.txt and shows what was found.
    void CheckNow();
    // Makes the profile's key and writes its file beside the maps.
    void MakeKey();
    void UploadKey();
    void SubmitIndexNow();
    // Copies the sitemap's address and opens Search Console's sitemaps page.
    void OpenSearchConsole();

    QLineEdit* editSitemapAddress;
    QPushButton* btnCheck;
    QPlainTextEdit* memoCheck;
    QLineEdit* editRobotsLine;
    QPushButton* btnCopyRobotsLine;
    QLineEdit* editKey;
    QPushButton* btnMakeKey;
    QLabel* lblKeyFile;
    QLineEdit* editRootFolder;
    QPushButton* btnUploadKey;
    QComboBox* CbEndpoint;
    QPushButton* btnSubmitIndexNow;
    QPlainTextEdit* memoIndexNow;
    QPushButton* btnSearchConsole;
    QLabel* lblGoogleDone;
    QPushButton* btnClose;

  private:
    void UpdateControls();
    // The endpoint chosen or typed.
    std::string ChosenEndpoint() const;
    // The profile's state file key: its file, or its website when never saved.
    std::string StateKey() const;
    void RememberRootFolder();

    TMapProfile& m_Profile;
    KeyUploader m_UploadKey;
    std::string m_Sitemap;
};

// Search Console's sitemaps page for the site of the sitemap's address.
std::string SearchConsoleSitemapsAddress(const std::string& sitemapAddress);

} // namespace tessaly
