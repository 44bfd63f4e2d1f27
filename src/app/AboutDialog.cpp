/*
 * Builds the About dialog by hand at a fixed size and with fixed geometry: a picture, the name and
 * version, an address label that reacts to clicks, a read-only text box and an OK button. Every
 * widget is created with the dialog or the label as its parent, so Qt deletes them along with the
 * dialog. ShowAbout creates the dialog on the stack, centres it over the main window and runs it
 * modally until OK closes it.
 */
#include "AboutDialog.h"

#include "MainWindow.h"
#include "Shell.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tessaly {

namespace {
const char* kProductPage = "https://quorvane.example/tessaly/";
}

TfrmSiteMapAbout::TfrmSiteMapAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSiteMapAbout");
    setWindowTitle("About");
    setFixedSize(380, 209);
    setAutoFillBackground(true);
    // The colours of the palette's text fields, light or dark.
    QPalette pal = palette();
    // Window and WindowText take the Base and Text colours, so the background and text follow
    // whichever palette is active, light or dark.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    setPalette(pal);

    auto* picture = new QLabel(this);
    picture->setObjectName("imgProduct");
    picture->setGeometry(12, 12, 72, 72);
    picture->setPixmap(QPixmap(":/images/about.jpg"));
    picture->setScaledContents(true);

    auto* lblAppName = new QLabel("Quorvane Google Tessaly", this);
    lblAppName->setObjectName("lblAppName");
    QFont big = lblAppName->font();
    big.setPointSize(12);
    big.setBold(true);
    lblAppName->setFont(big);
    lblAppName->setGeometry(100, 12, 270, 24);

    auto* lblAppVersion = new QLabel("Version 4.5", this);
    lblAppVersion->setObjectName("lblAppVersion");
    lblAppVersion->setGeometry(100, 40, 270, 18);

    auto* lblURL = new QLabel(kProductPage, this);
    lblURL->setObjectName("lblURL");
    QFont link = lblURL->font();
    link.setUnderline(true);
    lblURL->setFont(link);
    QPalette linkPal = lblURL->palette();
    // Reads Highlight from the dialog's palette, which was already changed above, so the address
    // takes the active palette's highlight colour.
    linkPal.setColor(QPalette::WindowText, palette().color(QPalette::Highlight));
    lblURL->setPalette(linkPal);
    lblURL->setCursor(Qt::PointingHandCursor);
    lblURL->setGeometry(100, 62, 270, 18);

    auto* Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setPlainText("Quorvane Software\nSupport: support@quorvane.example\n"
                        "Site maps for people who run web sites.");
    Memo1->setGeometry(100, 88, 270, 70);

    auto* btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(290, 170, 80, 28);
    // As the default button, OK is also pressed by Enter, and its clicked signal is connected to
    // accept.
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // A click on the address opens it.
    struct Clicker : QObject {
        using QObject::QObject;
        // Returns false, so the label still gets every event; any mouse button's release opens the
        // address.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonRelease)
                OpenDocument(kProductPage);
            return false;
        }
    };
    // The filter object is a child of the label, so it is deleted along with the label.
    lblURL->installEventFilter(new Clicker(lblURL));
}

void TfrmSiteMapMain::ShowAbout() {
    TfrmSiteMapAbout about(this);
    // Moves the dialog so that its centre lies on the window's centre: window centre (500, 400)
    // minus dialog centre (190, 104) puts the top-left corner at (310, 296).
    about.move(geometry().center() - about.rect().center());
    about.exec();
}

} // namespace tessaly
