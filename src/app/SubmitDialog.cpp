#include "SubmitDialog.h"

#include "FileRoutines.h"
#include "IndexNow.h"
#include "Prompts.h"
#include "Shell.h"
#include "SitemapCheck.h"
#include "SubmitAddresses.h"
#include "TextConv.h"
#include "XmlSitemap.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace tessaly {
namespace {

// Holds the window's buttons off and shows the wait cursor while the network
// is asked; events run meanwhile.
class Busy {
  public:
    explicit Busy(QWidget* window) : window_(window) {
        window_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
        QApplication::restoreOverrideCursor();
        window_->setEnabled(true);
    }

  private:
    QWidget* window_;
};

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

std::string SearchConsoleSitemapsAddress(const std::string& sitemapAddress) {
    const std::string root = SiteRootAddress(sitemapAddress);
    std::string address = "https://search.google.com/search-console/sitemaps";
    if (!root.empty())
        address +=
            "?resource_id=" + QUrl::toPercentEncoding(QString::fromStdString(root)).toStdString();
    return address;
}

TfrmSubmit::TfrmSubmit(TMapProfile& profile, KeyUploader uploadKey, QWidget* parent)
    : QDialog(parent), profile_(profile), uploadKey_(std::move(uploadKey)),
      sitemap_(PublicSitemapAddress(profile)) {
    setObjectName("frmSubmit");
    setWindowTitle("Submit Your Sitemap");

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel("Sitemap address:", this));
    editSitemapAddress = new QLineEdit(qs(sitemap_), this);
    editSitemapAddress->setObjectName("editSitemapAddress");
    editSitemapAddress->setReadOnly(true);
    addressRow->addWidget(editSitemapAddress, 1);

    // Check first.
    auto* gbCheck = new QGroupBox("1. Check the uploaded sitemap", this);
    gbCheck->setObjectName("gbCheck");
    btnCheck = new QPushButton("&Check Now", gbCheck);
    btnCheck->setObjectName("btnCheck");
    memoCheck = new QPlainTextEdit(gbCheck);
    memoCheck->setObjectName("memoCheck");
    memoCheck->setReadOnly(true);
    memoCheck->setMinimumHeight(80);
    memoCheck->setMaximumHeight(130);
    memoCheck->setPlaceholderText("Fetches the sitemap at its address and the site's robots.txt.");
    editRobotsLine = new QLineEdit(qs("Sitemap: " + sitemap_), gbCheck);
    editRobotsLine->setObjectName("editRobotsLine");
    editRobotsLine->setReadOnly(true);
    btnCopyRobotsLine = new QPushButton("Cop&y Line", gbCheck);
    btnCopyRobotsLine->setObjectName("btnCopyRobotsLine");
    auto* robotsRow = new QHBoxLayout;
    robotsRow->addWidget(new QLabel("robots.txt line:", gbCheck));
    robotsRow->addWidget(editRobotsLine, 1);
    robotsRow->addWidget(btnCopyRobotsLine);
    auto* checkLayout = new QVBoxLayout(gbCheck);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(WrappedLabel("Upload the files first; then check that search engines "
                                     "can fetch them.",
                                     gbCheck),
                        1);
    checkRow->addWidget(btnCheck);
    checkLayout->addLayout(checkRow);
    checkLayout->addWidget(memoCheck);
    checkLayout->addLayout(robotsRow);

    // IndexNow.
    auto* gbIndexNow = new QGroupBox("2. IndexNow: Bing, Yandex, Seznam, Naver and Yep", this);
    gbIndexNow->setObjectName("gbIndexNow");
    editKey = new QLineEdit(qs(profile_.IndexNowKey()), gbIndexNow);
    editKey->setObjectName("editKey");
    editKey->setReadOnly(true);
    editKey->setPlaceholderText("No key yet");
    btnMakeKey = new QPushButton("&Make Key", gbIndexNow);
    btnMakeKey->setObjectName("btnMakeKey");
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(editKey, 1);
    keyRow->addWidget(btnMakeKey);
    lblKeyFile = WrappedLabel({}, gbIndexNow);
    lblKeyFile->setObjectName("lblKeyFile");
    lblKeyFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editRootFolder = new QLineEdit(gbIndexNow);
    editRootFolder->setObjectName("editRootFolder");
    editRootFolder->setPlaceholderText("the folder on the server that serves the site's root");
    btnUploadKey = new QPushButton("&Upload Key File", gbIndexNow);
    btnUploadKey->setObjectName("btnUploadKey");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(editRootFolder, 1);
    folderRow->addWidget(btnUploadKey);
    cbEndpoint = new QComboBox(gbIndexNow);
    cbEndpoint->setObjectName("cbEndpoint");
    cbEndpoint->setEditable(true);
    for (const IndexNowEndpoint& e : IndexNowEndpoints())
        cbEndpoint->addItem(QString::fromUtf8(e.Address));
    cbEndpoint->setCurrentText(qs(profile_.IndexNowEndpoint().empty()
                                      ? std::string(kIndexNowDefaultEndpoint)
                                      : profile_.IndexNowEndpoint()));
    btnSubmitIndexNow = new QPushButton("Submit to &IndexNow", gbIndexNow);
    btnSubmitIndexNow->setObjectName("btnSubmitIndexNow");
    auto* endpointRow = new QHBoxLayout;
    endpointRow->addWidget(cbEndpoint, 1);
    endpointRow->addWidget(btnSubmitIndexNow);
    memoIndexNow = new QPlainTextEdit(gbIndexNow);
    memoIndexNow->setObjectName("memoIndexNow");
    memoIndexNow->setReadOnly(true);
    memoIndexNow->setMinimumHeight(60);
    memoIndexNow->setMaximumHeight(110);
    auto* indexNowForm = new QFormLayout;
    indexNowForm->addRow("Key:", keyRow);
    indexNowForm->addRow("Key file:", lblKeyFile);
    indexNowForm->addRow("Site root folder:", folderRow);
    indexNowForm->addRow("Endpoint:", endpointRow);
    auto* indexNowLayout = new QVBoxLayout(gbIndexNow);
    indexNowLayout->addWidget(
        WrappedLabel("These engines take the addresses of new and changed pages. Your site "
                     "proves it is yours with a key file served from its root. Only pages "
                     "that are new or changed since the last accepted submission are sent.",
                     gbIndexNow));
    indexNowLayout->addLayout(indexNowForm);
    indexNowLayout->addWidget(memoIndexNow);

    // Google.
    auto* gbGoogle = new QGroupBox("3. Google", this);
    gbGoogle->setObjectName("gbGoogle");
    btnSearchConsole = new QPushButton("Open Search C&onsole", gbGoogle);
    btnSearchConsole->setObjectName("btnSearchConsole");
    lblGoogleDone = WrappedLabel({}, gbGoogle);
    lblGoogleDone->setObjectName("lblGoogleDone");
    auto* googleLayout = new QVBoxLayout(gbGoogle);
    auto* googleRow = new QHBoxLayout;
    googleRow->addWidget(
        WrappedLabel("Google takes sitemaps only from your site's robots.txt and from Search "
                     "Console; it takes no submissions from programs. Add the robots.txt line "
                     "above, or add the sitemap in Search Console once: its address is put on "
                     "the clipboard to paste there.",
                     gbGoogle),
        1);
    googleRow->addWidget(btnSearchConsole);
    googleLayout->addLayout(googleRow);
    googleLayout->addWidget(lblGoogleDone);

    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setAutoDefault(false);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(btnClose);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(addressRow);
    outer->addWidget(gbCheck);
    outer->addWidget(gbIndexNow);
    outer->addWidget(gbGoogle);
    outer->addLayout(closeRow);
    // Wide enough for an address and the words beside the buttons; as tall
    // as the groups need, so that no row is squeezed.
    resize(std::max(720, sizeHint().width()), sizeHint().height());

    connect(btnCheck, &QPushButton::clicked, this, &TfrmSubmit::CheckNow);
    connect(btnCopyRobotsLine, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(editRobotsLine->text()); });
    connect(btnMakeKey, &QPushButton::clicked, this, &TfrmSubmit::MakeKey);
    connect(btnUploadKey, &QPushButton::clicked, this, &TfrmSubmit::UploadKey);
    connect(btnSubmitIndexNow, &QPushButton::clicked, this, &TfrmSubmit::SubmitIndexNow);
    connect(btnSearchConsole, &QPushButton::clicked, this, &TfrmSubmit::OpenSearchConsole);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(editRootFolder, &QLineEdit::textChanged, this, &TfrmSubmit::UpdateControls);
    if (sitemap_.empty())
        memoCheck->setPlainText("This profile writes no XML sitemap file: choose a page file "
                                "with the XML sitemap, and a website address, then save the "
                                "maps.");
    const std::optional<std::string> folder = KeyFileFolder(profile_);
    editRootFolder->setText(qs(folder.value_or(std::string())));
    UpdateControls();
}

void TfrmSubmit::UpdateControls() {
    const bool have = !sitemap_.empty();
    const bool keyed = IsIndexNowKey(profile_.IndexNowKey());
    const bool atRoot = MapsAtSiteRoot(profile_);
    btnCheck->setEnabled(have);
    btnCopyRobotsLine->setEnabled(have);
    btnSearchConsole->setEnabled(have);
    btnMakeKey->setEnabled(have && !keyed);
    // The upload folder serves the root when the maps lie there: nothing to ask.
    editRootFolder->setEnabled(keyed && !atRoot);
    btnUploadKey->setEnabled(keyed && uploadKey_ && !profile_.ServerName().empty() &&
                             (atRoot || !editRootFolder->text().trimmed().isEmpty()));
    cbEndpoint->setEnabled(keyed);
    btnSubmitIndexNow->setEnabled(have && keyed);
    if (!keyed) {
        lblKeyFile->setText("Make a key first: it is kept in the profile.");
        return;
    }
    lblKeyFile->setText(qs(KeyFileName(profile_.IndexNowKey()) + " must be served at " +
                           KeyLocation(profile_.Website(), profile_.IndexNowKey()) +
                           ". It was written to " + LocalKeyFile(profile_) +
                           (atRoot ? "; it goes into the upload folder."
                                   : "; it goes into the folder that serves the site's root.") +
                           (profile_.ServerName().empty()
                                ? " Choose the site to upload to (Tools, FTP Upload...) to send "
                                  "it from here, or put it there yourself."
                                : "")));
}

std::string TfrmSubmit::ChosenEndpoint() const {
    return cbEndpoint->currentText().trimmed().toStdString();
}

std::string TfrmSubmit::StateKey() const {
    if (!profile_.Untitled && FileExists(profile_.FileName()))
        return AbsolutePath(profile_.FileName());
    return profile_.Website();
}

void TfrmSubmit::RememberRootFolder() {
    if (!MapsAtSiteRoot(profile_))
        profile_.setSiteRootFolder(editRootFolder->text().trimmed().toStdString());
}

void TfrmSubmit::CheckNow() {
    SitemapCheckResult result;
    {
        Busy busy(this);
        result = CheckSitemap(sitemap_, {}, profile_.Website());
    }
    std::string text;
    for (const CheckFinding& f : result.Findings)
        text += std::string(f.Good ? "OK: " : "Problem: ") + f.Text + "\n";
    memoCheck->setPlainText(qs(text));
    editRobotsLine->setText(qs(result.RobotsLine));
}

void TfrmSubmit::MakeKey() {
    if (IsIndexNowKey(profile_.IndexNowKey()))
        return;
    const std::string key = NewIndexNowKey();
    profile_.setIndexNowKey(key);
    editKey->setText(qs(key));
    try {
        WriteLocalKeyFile(profile_);
    } catch (const EFileError& e) {
        messageDlg(e.what(), "Key File", PromptIcon::Error, Ok);
    }
    UpdateControls();
}

void TfrmSubmit::UploadKey() {
    RememberRootFolder();
    const std::optional<std::string> folder = KeyFileFolder(profile_);
    if (!folder || !uploadKey_)
        return;
    std::string file;
    try {
        // The file is written anew, so that it holds the profile's key.
        file = WriteLocalKeyFile(profile_);
    } catch (const EFileError& e) {
        messageDlg(e.what(), "Key File", PromptIcon::Error, Ok);
        return;
    }
    if (uploadKey_(file, *folder))
        memoIndexNow->setPlainText(
            qs(KeyFileName(profile_.IndexNowKey()) + " was sent to " +
               (folder->empty() ? std::string("the site's first folder") : *folder) + "."));
}

void TfrmSubmit::SubmitIndexNow() {
    RememberRootFolder();
    const std::string endpoint = ChosenEndpoint();
    profile_.setIndexNowEndpoint(endpoint == kIndexNowDefaultEndpoint ? std::string() : endpoint);
    std::vector<SitemapEntry> pages;
    std::string error;
    if (!ReadSitemapPages(GoogleSiteMapFileName(profile_.OutputFileName()), pages, error)) {
        memoIndexNow->setPlainText(qs(error));
        return;
    }
    IndexNowJob job;
    job.Endpoint = endpoint;
    job.Key = profile_.IndexNowKey();
    job.SiteAddress = profile_.Website();
    job.Pages = std::move(pages);
    job.StateFile = SubmittedFile(StateKey());
    IndexNowOutcome outcome;
    {
        Busy busy(this);
        outcome = SubmitToIndexNow(job);
    }
    std::string text;
    for (const std::string& line : outcome.Lines)
        text += line + "\n";
    memoIndexNow->setPlainText(qs(text));
}

void TfrmSubmit::OpenSearchConsole() {
    QApplication::clipboard()->setText(qs(sitemap_));
    lblGoogleDone->setText(qs("The sitemap's address " + sitemap_ +
                              " is on the clipboard: in Search Console, paste it under \"Add a "
                              "new sitemap\" and press Submit."));
    OpenDocument(SearchConsoleSitemapsAddress(sitemap_));
}

} // namespace tessaly
