/*
 * The "Submit Your Sitemap" window: three numbered groups (check, IndexNow, Google) over the
 * profile's public sitemap address, which is worked out once in the constructor. UpdateControls
 * sets every button from three facts, namely whether that address is non-empty, whether the
 * profile's key is valid, and whether the maps lie at the site root; it runs at construction,
 * after a key is made, and on every edit of the root folder field. The network steps run inside a
 * Busy scope and write their outcome into read-only memos afterwards. UploadKey and SubmitIndexNow
 * first store the typed root folder in the profile.
 */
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
    // Scoped: the destructor undoes both steps on every way out of the scope, exceptions included.
    // Override cursors stack, so each Busy pops only its own.
    explicit Busy(QWidget* window) : m_Window(window) {
        m_Window->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy() {
        QApplication::restoreOverrideCursor();
        m_Window->setEnabled(true);
    }

  private:
    QWidget* m_Window;
};

// Word wrap keeps long explanations from widening the window.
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
    : QDialog(parent), m_Profile(profile), m_UploadKey(std::move(uploadKey)),
      m_Sitemap(PublicSitemapAddress(profile)) {
    setObjectName("frmSubmit");
    setWindowTitle("Submit Your Sitemap");

    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel("Sitemap address:", this));
    editSitemapAddress = new QLineEdit(Qs(m_Sitemap), this);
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
    // Prefilled from the address; CheckNow replaces it with the line the check returns.
    editRobotsLine = new QLineEdit(Qs("Sitemap: " + m_Sitemap), gbCheck);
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
    // An empty key shows the placeholder instead.
    editKey = new QLineEdit(Qs(m_Profile.IndexNowKey()), gbIndexNow);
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
    CbEndpoint = new QComboBox(gbIndexNow);
    CbEndpoint->setObjectName("cbEndpoint");
    // Editable, so an endpoint missing from the list can be typed; ChosenEndpoint reads the
    // trimmed text.
    CbEndpoint->setEditable(true);
    for (const IndexNowEndpoint& e : IndexNowEndpoints())
        CbEndpoint->addItem(QString::fromUtf8(e.Address));
    // An empty stored endpoint stands for the default; SubmitIndexNow stores the default as empty,
    // so the two agree.
    CbEndpoint->setCurrentText(Qs(m_Profile.IndexNowEndpoint().empty()
                                      ? std::string(kIndexNowDefaultEndpoint)
                                      : m_Profile.IndexNowEndpoint()));
    btnSubmitIndexNow = new QPushButton("Submit to &IndexNow", gbIndexNow);
    btnSubmitIndexNow->setObjectName("btnSubmitIndexNow");
    auto* endpointRow = new QHBoxLayout;
    endpointRow->addWidget(CbEndpoint, 1);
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
    // Keeps Close from becoming the button that Enter presses.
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
    // Copies the field as it is now, which after a check is the check's own robots.txt line.
    connect(btnCopyRobotsLine, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(editRobotsLine->text()); });
    connect(btnMakeKey, &QPushButton::clicked, this, &TfrmSubmit::MakeKey);
    connect(btnUploadKey, &QPushButton::clicked, this, &TfrmSubmit::UploadKey);
    connect(btnSubmitIndexNow, &QPushButton::clicked, this, &TfrmSubmit::SubmitIndexNow);
    connect(btnSearchConsole, &QPushButton::clicked, this, &TfrmSubmit::OpenSearchConsole);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The upload button depends on the folder text, so each keystroke re-checks it.
    connect(editRootFolder, &QLineEdit::textChanged, this, &TfrmSubmit::UpdateControls);
    if (m_Sitemap.empty())
        memoCheck->setPlainText("This profile writes no XML sitemap file: choose a page file "
                                "with the XML sitemap, and a website address, then save the "
                                "maps.");
    // No folder known for the profile leaves the field empty.
    const std::optional<std::string> folder = KeyFileFolder(m_Profile);
    editRootFolder->setText(Qs(folder.value_or(std::string())));
    // Run last, once every widget exists and holds its starting text.
    UpdateControls();
}

void TfrmSubmit::UpdateControls() {
    const bool have = !m_Sitemap.empty();
    const bool keyed = IsIndexNowKey(m_Profile.IndexNowKey());
    const bool atRoot = MapsAtSiteRoot(m_Profile);
    btnCheck->setEnabled(have);
    btnCopyRobotsLine->setEnabled(have);
    btnSearchConsole->setEnabled(have);
    // Make Key is offered only while there is a sitemap and no valid key, so an existing key is
    // never replaced from here.
    btnMakeKey->setEnabled(have && !keyed);
    // The upload folder serves the root when the maps lie there: nothing to ask.
    editRootFolder->setEnabled(keyed && !atRoot);
    // All of: a key, an uploader, a chosen server, and either maps at the root or a folder that is
    // not blank after trimming; a folder of only spaces keeps the button off.
    btnUploadKey->setEnabled(keyed && m_UploadKey && !m_Profile.ServerName().empty() &&
                             (atRoot || !editRootFolder->text().trimmed().isEmpty()));
    CbEndpoint->setEnabled(keyed);
    btnSubmitIndexNow->setEnabled(have && keyed);
    // Without a key there is no file name or location to show, so the rest is skipped.
    if (!keyed) {
        lblKeyFile->setText("Make a key first: it is kept in the profile.");
        return;
    }
    lblKeyFile->setText(Qs(KeyFileName(m_Profile.IndexNowKey()) + " must be served at " +
                           KeyLocation(m_Profile.Website(), m_Profile.IndexNowKey()) +
                           ". It was written to " + LocalKeyFile(m_Profile) +
                           (atRoot ? "; it goes into the upload folder."
                                   : "; it goes into the folder that serves the site's root.") +
                           (m_Profile.ServerName().empty()
                                ? " Choose the site to upload to (Tools, FTP Upload...) to send "
                                  "it from here, or put it there yourself."
                                : "")));
}

std::string TfrmSubmit::ChosenEndpoint() const {
    return CbEndpoint->currentText().trimmed().toStdString();
}

std::string TfrmSubmit::StateKey() const {
    // A saved profile is keyed by its absolute path, so submissions are tracked per profile file
    // wherever the program runs from; an untitled profile, or one whose file is gone, falls back
    // to its website.
    if (!m_Profile.Untitled && FileExists(m_Profile.FileName()))
        return AbsolutePath(m_Profile.FileName());
    return m_Profile.Website();
}

void TfrmSubmit::RememberRootFolder() {
    // At the root the field is disabled and unused, so the profile's stored folder is left alone.
    if (!MapsAtSiteRoot(m_Profile))
        m_Profile.SetSiteRootFolder(editRootFolder->text().trimmed().toStdString());
}

void TfrmSubmit::CheckNow() {
    SitemapCheckResult result;
    {
        // The inner scope ends the Busy before the results are written, so the window is usable
        // again when they appear.
        Busy busy(this);
        result = CheckSitemap(m_Sitemap, {}, m_Profile.Website());
    }
    std::string text;
    // One line per finding, e.g. "OK: ..." or "Problem: ...".
    for (const CheckFinding& f : result.Findings)
        text += std::string(f.Good ? "OK: " : "Problem: ") + f.Text + "\n";
    memoCheck->setPlainText(Qs(text));
    editRobotsLine->setText(Qs(result.RobotsLine));
}

void TfrmSubmit::MakeKey() {
    // Guard for direct calls; the button is already off when a valid key exists.
    if (IsIndexNowKey(m_Profile.IndexNowKey()))
        return;
    const std::string key = NewIndexNowKey();
    // The key is stored and shown before the file is written, so a failed write still leaves the
    // key in the profile, with the error shown.
    m_Profile.SetIndexNowKey(key);
    editKey->setText(Qs(key));
    try {
        WriteLocalKeyFile(m_Profile);
    } catch (const EFileError& e) {
        MessageDlg(e.what(), "Key File", PromptIcon::Error, Ok);
    }
    // With a key, Make Key turns off and the upload and submit controls can turn on.
    UpdateControls();
}

void TfrmSubmit::UploadKey() {
    // Stored first so that KeyFileFolder reads the folder just typed.
    RememberRootFolder();
    const std::optional<std::string> folder = KeyFileFolder(m_Profile);
    // No folder or no uploader: nothing is sent and no message is shown.
    if (!folder || !m_UploadKey)
        return;
    std::string file;
    try {
        // The file is written anew, so that it holds the profile's key.
        file = WriteLocalKeyFile(m_Profile);
    } catch (const EFileError& e) {
        MessageDlg(e.what(), "Key File", PromptIcon::Error, Ok);
        return;
    }
    // A false return from the uploader leaves the memo as it was.
    if (m_UploadKey(file, *folder))
        memoIndexNow->setPlainText(
            Qs(KeyFileName(m_Profile.IndexNowKey()) + " was sent to " +
               (folder->empty() ? std::string("the site's first folder") : *folder) + "."));
}

void TfrmSubmit::SubmitIndexNow() {
    RememberRootFolder();
    const std::string endpoint = ChosenEndpoint();
    // The default is stored as empty, so the profile keeps following whatever the default is.
    m_Profile.SetIndexNowEndpoint(endpoint == kIndexNowDefaultEndpoint ? std::string() : endpoint);
    std::vector<SitemapEntry> pages;
    std::string error;
    // The pages come from the local sitemap file next to the output; on a read error only the
    // error is shown and nothing is sent.
    if (!ReadSitemapPages(GoogleSiteMapFileName(m_Profile.OutputFileName()), pages, error)) {
        memoIndexNow->setPlainText(Qs(error));
        return;
    }
    IndexNowJob job;
    job.Endpoint = endpoint;
    job.Key = m_Profile.IndexNowKey();
    job.SiteAddress = m_Profile.Website();
    job.Pages = std::move(pages);
    // The state file is named from StateKey, so each profile keeps its own record of what was
    // submitted.
    job.StateFile = SubmittedFile(StateKey());
    IndexNowOutcome outcome;
    {
        Busy busy(this);
        outcome = SubmitToIndexNow(job);
    }
    std::string text;
    for (const std::string& line : outcome.Lines)
        text += line + "\n";
    memoIndexNow->setPlainText(Qs(text));
}

void TfrmSubmit::OpenSearchConsole() {
    // The address goes to the clipboard before the browser opens, ready to paste.
    QApplication::clipboard()->setText(Qs(m_Sitemap));
    lblGoogleDone->setText(Qs("The sitemap's address " + m_Sitemap +
                              " is on the clipboard: in Search Console, paste it under \"Add a "
                              "new sitemap\" and press Submit."));
    OpenDocument(SearchConsoleSitemapsAddress(m_Sitemap));
}

} // namespace tessaly
