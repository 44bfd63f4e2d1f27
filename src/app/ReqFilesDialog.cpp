/*
 * Shows the sitemap files that must be uploaded, listing only those found in the given folder,
 * above two buttons. ShowReqFiles builds the window on the stack and runs it modally. "Upload Now"
 * accepts the window, and ShowReqFiles returns whether it was accepted. "Submit to Google" runs
 * the caller's callback and leaves the window open.
 */
#include "ReqFilesDialog.h"

#include "FileRoutines.h"
#include "Folders.h"
#include "TextConv.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

namespace tessaly {

// Only the file list depends on the arguments; the header, text and buttons are fixed.
TwinReqFiles::TwinReqFiles(const std::string& folder, const std::vector<std::string>& files,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName("winReqFiles");
    setWindowTitle("Files to Upload");
    auto* header = new QWidget(this);
    header->setObjectName("pnlHeader");
    header->setAutoFillBackground(true);
    // A band in the colours of the palette's text fields, light or dark.
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    header->setPalette(pal);
    auto* headerRow = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setPixmap(QPixmap(":/toolbar/upload.png"));
    auto* title = new QLabel("Files to Upload", header);
    title->setObjectName("lblTitle");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headerRow->addWidget(icon);
    headerRow->addWidget(title, 1);

    auto* group = new QGroupBox("Required Files", this);
    group->setObjectName("gbRequired");
    auto* text = new QLabel("The following files were created for your sitemap.  You must "
                            "upload all these files to your server and then click the \"Submit "
                            "To Google\" button to notify Google where your sitemap exists and "
                            "where to find it.",
                            group);
    text->setWordWrap(true);
    lstFiles = new QListWidget(group);
    lstFiles->setObjectName("lstFiles");
    // The files are listed by name, each found in the folder: names holding
    // ";" or wildcard characters are shown as they are.
    std::string dir = AddBackslash(folder);
    std::set<std::string> listed;
    for (const std::string& file : files) {
        std::string name = ExtractFileName(file);
        // A file is skipped when its path has no name part, when no file of that name is in
        // folder, or when its name was listed already. For example, "/a/x.xml" and "/b/x.xml" give
        // one row, checked as folder's x.xml. The insert runs only once the file is known to
        // exist.
        if (name.empty() || !FileExists(dir + name) || !listed.insert(name).second)
            continue;
        lstFiles->addItem(Qs(name));
    }
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(text);
    groupLayout->addWidget(lstFiles);

    btnFTPFiles = new QPushButton("&Upload Now", this);
    btnFTPFiles->setObjectName("btnFTPFiles");
    btnSubmit = new QPushButton("Submit to Google", this);
    btnSubmit->setObjectName("btnSubmit");
    // With Submit not auto-default, Return keeps going to Upload Now even while Submit has focus.
    btnSubmit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnFTPFiles);
    buttons->addWidget(btnSubmit);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(header);
    outer->addWidget(group, 1);
    outer->addLayout(buttons);
    // Upload Now is the only way to accept; closing the window otherwise rejects it.
    connect(btnFTPFiles, &QPushButton::clicked, this, &QDialog::accept);
}

bool TwinReqFiles::ShowReqFiles(QWidget* parent, const std::string& folder,
                                const std::vector<std::string>& files,
                                std::function<void()> submit) {
    TwinReqFiles window(folder, files, parent);
    // Without a callback, Submit is connected to nothing and does nothing when clicked.
    if (submit)
        connect(window.btnSubmit, &QPushButton::clicked, &window, submit);
    return window.exec() == QDialog::Accepted;
}

} // namespace tessaly
