// The Submit window as its user meets it: what it says and offers before a
// key exists, the check against a real nginx, a key made, its file sent and
// IndexNow told, and the way to Google through the browser and clipboard.
#include "SubmitDialog.h"
#include "FileRoutines.h"
#include "IndexNowTestEndpoint.h"
#include "MainWindowFixture.h"
#include "ModalHelpers.h"
#include "NginxServer.h"
#include "ScriptedPrompts.h"
#include "Shell.h"
#include "SubmittedState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

class SubmitWindow : public ::testing::Test {
  protected:
    // The launcher is swapped before any window exists, so a browser button records its target in
    // m_Launched instead of starting a program, and XDG_STATE_HOME points at the temporary m_State
    // so anything resolved through that variable lands there.
    void SetUp() override {
        SetShellLauncher([this](const std::string& target) {
            m_Launched.push_back(target);
            return 42;
        });
        qputenv("XDG_STATE_HOME", m_State.path().toLocal8Bit());
    }
    // Both are undone, with an empty launcher function and the variable removed, so the next test
    // starts without this test's recorder or folder.
    void TearDown() override {
        SetShellLauncher({});
        qunsetenv("XDG_STATE_HOME");
    }
    // A local site whose maps are written into local/<folder>.
    TMapProfile Profile(const std::string& website, const std::string& folder = "") {
        // The folder is joined without a separator: "maps/" gives an output file of
        // <m_Local>/maps/sitemap.html, and the default "" gives <m_Local>/sitemap.html, so a
        // non-empty folder must end in a slash.
        TMapProfile p;
        p.SetSpiderType(mstLocal);
        p.SetIndexPage(m_Local.path().toStdString() + "/index.html");
        p.SetOutputFileName(m_Local.path().toStdString() + "/" + folder + "sitemap.html");
        p.SetWebsite(website);
        p.SetServerName("Shop");
        p.SetServerDir("/www");
        return p;
    }

    ScriptedPrompts m_Prompts;
    // m_Local holds the index page and the written maps; m_State only backs XDG_STATE_HOME.
    QTemporaryDir m_Local, m_State;
    std::vector<std::string> m_Launched;
};

TEST_F(SubmitWindow, BeforeAKeyOnlyTheCheckTheKeyAndGoogleAreOffered) {
    TMapProfile p = Profile("https://shop.test/");
    // This uploader reports success without sending anything; the test only checks what is offered
    // before a key exists.
    TfrmSubmit w(p, [](const std::string&, const std::string&) { return true; });
    EXPECT_EQ(w.windowTitle(), "Submit Your Sitemap");
    // The expected sitemap sits where the profile writes its map: the website root here, and under
    // "maps/" in the Google test below.
    EXPECT_EQ(w.editSitemapAddress->text(), "https://shop.test/sitemap.xml");
    EXPECT_EQ(w.editRobotsLine->text(), "Sitemap: https://shop.test/sitemap.xml");
    EXPECT_EQ(w.findChild<QGroupBox*>("gbIndexNow")->title(),
              "2. IndexNow: Bing, Yandex, Seznam, Naver and Yep");
    EXPECT_TRUE(w.btnCheck->isEnabled());
    EXPECT_TRUE(w.btnMakeKey->isEnabled());
    EXPECT_TRUE(w.btnSearchConsole->isEnabled());
    // Submitting and uploading stay off until the profile holds a key.
    EXPECT_FALSE(w.btnSubmitIndexNow->isEnabled());
    EXPECT_FALSE(w.btnUploadKey->isEnabled());
    EXPECT_EQ(w.CbEndpoint->currentText(), "https://api.indexnow.org/indexnow");
    EXPECT_EQ(w.lblKeyFile->text(), "Make a key first: it is kept in the profile.");

    // A profile that writes no sitemap file has nothing to submit.
    TMapProfile none = Profile("https://shop.test/");
    // With the output going to the clipboard no sitemap file is written, so every action button is
    // expected off and the check area explains why.
    none.SetOutputType(moutClipboard);
    TfrmSubmit empty(none);
    for (QPushButton* b : {empty.btnCheck, empty.btnMakeKey, empty.btnSubmitIndexNow,
                           empty.btnSearchConsole, empty.btnCopyRobotsLine})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(empty.memoCheck->toPlainText().startsWith("This profile writes no XML sitemap"));
}

TEST_F(SubmitWindow, GoogleOpensSearchConsoleWithTheAddressOnTheClipboard) {
    TMapProfile p = Profile("https://shop.test/", "maps/");
    TfrmSubmit w(p);
    // One click launches exactly one target, Search Console with the website percent-encoded as
    // resource_id, and puts the sitemap address, folder included, on the clipboard.
    QTest::mouseClick(w.btnSearchConsole, Qt::LeftButton);
    ASSERT_EQ(m_Launched.size(), 1u);
    EXPECT_EQ(m_Launched[0], "https://search.google.com/search-console/sitemaps?resource_id="
                             "https%3A%2F%2Fshop.test%2F");
    EXPECT_EQ(QApplication::clipboard()->text(), "https://shop.test/maps/sitemap.xml");
    EXPECT_TRUE(w.lblGoogleDone->text().contains("https://shop.test/maps/sitemap.xml is on the "
                                                 "clipboard"));
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

// Adds a real nginx and a local IndexNow endpoint; Start returns a non-empty reason when nginx
// cannot run, and the tests are then skipped rather than failed.
class SubmitWindowNginx : public SubmitWindow {
  protected:
    void SetUp() override {
        SubmitWindow::SetUp();
        const std::string started = m_Nginx.Start();
        if (!started.empty())
            GTEST_SKIP() << "nginx does not run here: " << started;
        ASSERT_EQ(m_Endpoint.Start(), "");
    }
    // Writes the sitemap locally and serves it where the profile says.
    void WriteMaps(const std::string& folder, const QByteArray& pagesXml) {
        // The same bytes go to the local folder and to the served site, so the check fetches
        // exactly what the profile would have written.
        const QByteArray xml = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">" +
                               pagesXml + "</urlset>";
        WriteFileText(xml.toStdString(),
                      m_Local.path().toStdString() + "/" + folder + "sitemap.xml");
        ASSERT_TRUE(WriteSiteFile(m_Nginx.Site(QString::fromStdString(folder + "sitemap.xml")), xml,
                                  QDateTime::currentDateTimeUtc()));
    }
    // The uploader: "sends" into the served site's folder named.
    TfrmSubmit::KeyUploader Uploader() {
        // Each call is recorded as (file, folder), but the file is placed by its name alone at the
        // served root, so a key file named K.txt is always served at /K.txt.
        return [this](const std::string& file, const std::string& folder) {
            m_Uploads.emplace_back(file, folder);
            return WriteSiteFile(m_Nginx.Site(QString::fromStdString(ExtractFileName(file))),
                                 QByteArray::fromStdString(ReadFileText(file)),
                                 QDateTime::currentDateTimeUtc());
        };
    }

    NginxServer m_Nginx;
    IndexNowTestEndpoint m_Endpoint;
    std::vector<std::pair<std::string, std::string>> m_Uploads;
};

TEST_F(SubmitWindowNginx, CheckMakeKeySendItAndSubmit) {
    TMapProfile p = Profile(m_Nginx.Url("/"));
    const std::string page = m_Nginx.Url("/a.html");
    WriteMaps("", QByteArray::fromStdString("<url><loc>" + page + "</loc></url>"));
    TfrmSubmit w(p, Uploader());
    w.show();

    // The served site has no robots.txt, so the check is expected to report the sitemap as
    // reachable with one page and flag that as a problem.
    QTest::mouseClick(w.btnCheck, Qt::LeftButton);
    const QString found = w.memoCheck->toPlainText();
    EXPECT_TRUE(found.contains(QString::fromStdString("OK: " + m_Nginx.Url("/sitemap.xml") +
                                                      " is reachable: a sitemap listing 1 page.")))
        << found.toStdString();
    EXPECT_TRUE(found.contains("Problem: The site has no robots.txt")) << found.toStdString();
    QTest::mouseClick(w.btnCopyRobotsLine, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "Sitemap: " + m_Nginx.Url("/sitemap.xml"));

    // Making a key stores a 32-character key in the profile and shows it; the root folder field
    // goes off because the maps sit at the site root, so the upload folder already is the root.
    QTest::mouseClick(w.btnMakeKey, Qt::LeftButton);
    const std::string key = p.IndexNowKey();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(w.editKey->text().toStdString(), key);
    EXPECT_FALSE(w.btnMakeKey->isEnabled());
    EXPECT_FALSE(w.editRootFolder->isEnabled()) << "the upload folder serves the root";
    EXPECT_TRUE(w.lblKeyFile->text().contains(
        QString::fromStdString(m_Nginx.Url("/" + key + ".txt") + ". It was written to ")));
    ASSERT_TRUE(w.btnUploadKey->isEnabled());
    ASSERT_TRUE(w.btnSubmitIndexNow->isEnabled());

    // Not sent yet: the window says where the key file must be.
    w.CbEndpoint->setCurrentText(QString::fromStdString(m_Endpoint.Url("/indexnow")));
    // Before the upload nginx has no key file, so submitting is expected to fail with the 404 it
    // got for that file.
    QTest::mouseClick(w.btnSubmitIndexNow, Qt::LeftButton);
    EXPECT_TRUE(w.memoIndexNow->toPlainText().contains("could not be fetched (404 Not Found)"))
        << w.memoIndexNow->toPlainText().toStdString();

    // With the maps at the root the key goes to the profile's server folder, "/www".
    QTest::mouseClick(w.btnUploadKey, Qt::LeftButton);
    ASSERT_EQ(m_Uploads.size(), 1u);
    EXPECT_EQ(m_Uploads[0].second, "/www");
    QTest::mouseClick(w.btnSubmitIndexNow, Qt::LeftButton);
    const QString told = w.memoIndexNow->toPlainText();
    EXPECT_TRUE(told.startsWith("Accepted")) << told.toStdString();
    // Only one request reached the endpoint, so the earlier attempt stopped before contacting it;
    // the endpoint chosen in the combo box is kept in the profile.
    ASSERT_EQ(m_Endpoint.Requests().size(), 1u);
    EXPECT_EQ(m_Endpoint.Requests()[0].Status, 200);
    EXPECT_EQ(p.IndexNowEndpoint(), m_Endpoint.Url("/indexnow"));
    EXPECT_TRUE(m_Prompts.Messages.empty());
}

TEST_F(SubmitWindowNginx, MapsInASubfolderAskForTheRootFolderOnce) {
    TMapProfile p = Profile(m_Nginx.Url("/"), "maps/");
    // A key is set in advance, so only the folder question stands between the window and an
    // upload.
    p.SetIndexNowKey("00112233445566778899aabbccddeeff");
    QDir().mkpath(m_Local.path() + "/maps");
    WriteMaps("maps/", QByteArray::fromStdString("<url><loc>" + m_Nginx.Url("/maps/a.html") +
                                                 "</loc></url>"));
    TfrmSubmit w(p, Uploader());
    // The maps sit in "maps/", below the site root, so the root folder must be typed before the
    // upload button turns on.
    EXPECT_TRUE(w.editRootFolder->isEnabled());
    EXPECT_FALSE(w.btnUploadKey->isEnabled());
    QTest::keyClicks(w.editRootFolder, "/public_html");
    ASSERT_TRUE(w.btnUploadKey->isEnabled());
    QTest::mouseClick(w.btnUploadKey, Qt::LeftButton);
    ASSERT_EQ(m_Uploads.size(), 1u);
    EXPECT_EQ(m_Uploads[0].second, "/public_html");
    // The typed folder is written to the profile, which is why the next window shows it without
    // asking.
    EXPECT_EQ(p.SiteRootFolder(), "/public_html");
    w.CbEndpoint->setCurrentText(QString::fromStdString(m_Endpoint.Url("/indexnow")));
    QTest::mouseClick(w.btnSubmitIndexNow, Qt::LeftButton);
    EXPECT_TRUE(w.memoIndexNow->toPlainText().startsWith("Accepted"))
        << w.memoIndexNow->toPlainText().toStdString();

    // The next window has the folder already.
    TfrmSubmit again(p, Uploader());
    EXPECT_EQ(again.editRootFolder->text(), "/public_html");
}

class SubmitCommand : public test::MainWindowTest {};

TEST_F(SubmitCommand, TheMenuTheToolbarAndFilesToUploadOpenTheSubmitWindow) {
    OpenOnResultsPage();
    TDataRec rec;
    rec.LinkText = "Home";
    rec.LinkURL = SiteAddress();
    m_Window->Tree().AddItem(nullptr, rec, iconFolder);
    const std::string sitemap = SiteAddress("/sitemap.xml");
    std::vector<std::string> shown;
    auto look = [&](TfrmSubmit* d) {
        shown.push_back(d->editSitemapAddress->text().toStdString());
        QTest::mouseClick(d->btnClose, Qt::LeftButton);
    };

    // Save: the Files to Upload window's button opens it over that window.
    m_ReqFilesCloser.stop();
    OnModal<TwinReqFiles>([&](TwinReqFiles* w) {
        // The Submit handler is registered before the click, so it is in place when the Submit
        // window opens modally over Files to Upload; reject then closes that window.
        OnModal<TfrmSubmit>(look, nullptr);
        QTest::mouseClick(w->btnSubmit, Qt::LeftButton);
        w->reject();
    });
    Click("btnNext");
    ASSERT_EQ(shown, std::vector<std::string>{sitemap});

    OnModal<TfrmSubmit>(look);
    Find<QAction>("miSubmitGoogle")->trigger();
    // The toolbar button is found through its default action's object name, since the button
    // itself is looked up by type.
    QToolButton* tool = nullptr;
    for (QToolButton* b : m_Window->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->objectName() == "tbSubmitGoogle")
            tool = b;
    ASSERT_NE(tool, nullptr);
    OnModal<TfrmSubmit>(look);
    QTest::mouseClick(tool, Qt::LeftButton);
    // Save, the menu and the toolbar each opened the window once, and each showed the same sitemap
    // address.
    EXPECT_EQ(shown, (std::vector<std::string>{sitemap, sitemap, sitemap}));
}

} // namespace
