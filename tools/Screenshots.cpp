// Takes screenshots of the main window's three pages and of the About window,
// offscreen, into the folder given as the first argument.
#include "AboutDialog.h"
#include "MainWindow.h"
#include "ScriptedPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeView>
#include <cstdio>

using namespace tessaly;

namespace {

// processEvents first lets pending layout and text changes reach the widget before grab renders
// it; a failed save is reported and the run goes on.
void Save(QWidget* w, const QString& folder, const char* name) {
    QCoreApplication::processEvents();
    QString file = folder + "/" + name;
    if (!w->grab().save(file))
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
}

// Fills only the fields the results tree shows for one entry; the others stay as a fresh TDataRec
// has them.
TDataRec Item(const char* text, const char* path, const char* folder, ChangeFreqType f,
              double pri) {
    TDataRec r;
    r.LinkText = text;
    r.FilePath = path;
    r.FolderPath = folder;
    r.ChangeFreq = f;
    r.Priority = pri;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform is chosen then; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString folder = argc > 1 ? argv[1] : ".";
    ScriptedPrompts prompts; // nobody answers here

    TfrmSiteMapMain w;
    w.show();
    QCoreApplication::processEvents();
    // Controls are found by object name, so these names must match the window's; findChild returns
    // null for a name it does not find.
    w.findChild<QRadioButton*>("optLocal")->click();
    w.findChild<QLineEdit*>("editIndex")->setText("/srv/www/lakeside/index.html");
    w.findChild<QLineEdit*>("editWebsite")->setText("http://www.lakeside-pottery.example/");
    Save(&w, folder, "information.png");

    // Page 1 is shown directly and its labels are filled by hand, so the search page appears
    // without any search running.
    auto* pages = w.findChild<QStackedWidget*>("pcMain");
    pages->setCurrentIndex(1);
    w.findChild<QLabel*>("lblHeader")->setText("Processing Files");
    // Sets the wizard buttons for the shown page: Next's text and state, Back's state and Cancel's
    // text.
    auto buttons = [&](const char* next, bool nextOn, bool backOn, const char* cancel) {
        w.findChild<QPushButton*>("btnNext")->setText(next);
        w.findChild<QPushButton*>("btnNext")->setEnabled(nextOn);
        w.findChild<QPushButton*>("btnBack")->setEnabled(backOn);
        w.findChild<QPushButton*>("btnCancel")->setText(cancel);
    };
    buttons("&Next", false, false, "&Cancel");
    w.findChild<QLabel*>("lblStatusTitle")->setText("Searching for files, please wait....");
    w.findChild<QLabel*>("lblLookingIn")->setText("/srv/www/lakeside/products/");
    w.findChild<QLabel*>("lblFileFound")->setText("bowls.html");
    w.findChild<QLabel*>("lblFileCount")->setText("5");
    w.findChild<QPlainTextEdit*>("memoFiles")
        ->setPlainText(
            "/srv/www/lakeside/index.html\n/srv/www/lakeside/about/index.html\n"
            "/srv/www/lakeside/about/contact.html\n"
            "/srv/www/lakeside/products/index.html\n/srv/www/lakeside/products/bowls.html");
    Save(&w, folder, "search.png");

    // Home at the top, the about and products folders under it, and pages and an image inside
    // those: eight items, matching the Total Files Found label.
    TSiteTree& t = w.Tree();
    auto* home = t.AddItem(
        nullptr, Item("Home", "/srv/www/lakeside/index.html", "/srv/www/lakeside/", cfDaily, 1.0),
        iconFolder);
    auto* about = t.AddItem(
        home, Item("about", "/srv/www/lakeside/about/", "/srv/www/lakeside/about/", cfMonthly, 0.5),
        iconFolder);
    t.AddItem(about,
              Item("About Us", "/srv/www/lakeside/about/index.html", "/srv/www/lakeside/about/",
                   cfMonthly, 0.5),
              iconPage);
    t.AddItem(about,
              Item("Contact", "/srv/www/lakeside/about/contact.html", "/srv/www/lakeside/about/",
                   cfYearly, 0.3),
              iconPage);
    auto* products = t.AddItem(home,
                               Item("products", "/srv/www/lakeside/products/",
                                    "/srv/www/lakeside/products/", cfMonthly, 0.5),
                               iconFolder);
    auto* mugs = t.AddItem(products,
                           Item("Hand-thrown Mugs", "/srv/www/lakeside/products/mugs.html",
                                "/srv/www/lakeside/products/", cfWeekly, 0.8),
                           iconPage);
    t.AddItem(products,
              Item("Serving Bowls", "/srv/www/lakeside/products/bowls.html",
                   "/srv/www/lakeside/products/", cfWeekly, 0.8),
              iconPage);
    t.AddItem(products,
              Item("kiln.png", "/srv/www/lakeside/products/kiln.png", "/srv/www/lakeside/products/",
                   cfMonthly, 0.5),
              iconImage);
    // Page 2 shows the results, with Save and Close in place of Next and Cancel.
    pages->setCurrentIndex(2);
    w.findChild<QLabel*>("lblHeader")->setText("Site Map Results");
    buttons("&Save", true, true, "&Close");
    auto* view = w.findChild<QTreeView*>("tvMap");
    view->expandAll();
    // expandAll runs first, so the selected mugs row is visible in the screenshot.
    view->setCurrentIndex(w.Model().IndexOf(mugs));
    w.findChild<QLabel*>("lblTotalFiles")->setText("Total Files Found: 8");
    w.findChild<QLineEdit*>("editOutputFile")->setText("/srv/www/lakeside/sitemap.html");
    Save(&w, folder, "results.png");

    // The About window is a child of w and is grabbed on its own; main returns without app.exec,
    // so no event loop ever runs.
    TfrmSiteMapAbout aboutBox(&w);
    aboutBox.show();
    Save(&aboutBox, folder, "about.png");
    return 0;
}
