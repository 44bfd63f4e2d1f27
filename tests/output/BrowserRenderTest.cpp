// A written map page as a browser shows it: nginx with its default settings
// sends no character set with the page, so the page's own declaration is all
// the browser has to read its non-ASCII titles by.
#include "MapHtml.h"
#include "NginxServer.h"
#include "OutputRun.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessaly;

namespace {

QString FindChromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

TEST(NginxBrowser, ChromiumShowsNonAsciiTitlesOfAWrittenPageAsTyped) {
    const QString chromium = FindChromium();
    if (chromium.isEmpty())
        GTEST_SKIP() << "no Chromium here to render the page with";
    NginxServer nginx;
    const std::string started = nginx.Start();
    ASSERT_EQ(started, "");

    TSiteTree tree;
    TDataRec home;
    home.LinkText = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                    "e";
    home.LinkURL = nginx.Url("/");
    TSiteTree::Node* top = tree.AddItem(nullptr, home, iconFolder);
    TDataRec page;
    page.LinkText = "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC 5";
    page.LinkURL = nginx.Url("/cafe.html");
    tree.AddItem(top, page, iconPage);
    TMapProfile profile;
    profile.SetAddImages(false);
    profile.SetSpiderType(mstWebsite);
    profile.SetOutputType(moutFile);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString written = work.filePath("map.html");
    WriteMapPageFile(profile, tree, written.toStdString());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(
        WriteSiteFile(nginx.Site("map.html"), file.readAll(), QDateTime::currentDateTime()));

    // The browser's profile goes into the test's own folder; as root it
    // cannot use its sandbox.
    QProcess browser;
    browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                             "--user-data-dir=" + work.filePath("browser"), "--dump-dom",
                             QString::fromStdString(nginx.Url("/map.html"))});
    ASSERT_TRUE(browser.waitForStarted(10000));
    if (!browser.waitForFinished(90000)) {
        browser.kill();
        browser.waitForFinished();
        FAIL() << "Chromium did not end within 90 seconds";
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    ASSERT_FALSE(dom.isEmpty()) << browser.readAllStandardError().toStdString();
    EXPECT_TRUE(dom.contains(QString::fromUtf8(home.LinkText.c_str()))) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QString::fromUtf8(page.LinkText.c_str()))) << dom.toStdString();
    // Read as windows-1252, "è" would show as "Ã¨".
    EXPECT_FALSE(dom.contains(QString::fromUtf8("\xC3\x83"))) << dom.toStdString();
}
