/*
 * Picks the FTP server and remote folder for a map profile. The dialog lists the servers the FTP
 * object knows, preselects the profile's server, and lets Upload be pressed only while a server is
 * selected. Edit/Add runs the FTP object's server dialog and refills the list with its choice
 * selected. SelectUploadTarget is the entry point: it runs the dialog modally and writes the name
 * and folder into the profile only after Upload with a selection.
 */
#include "UploadTargetDialog.h"

#include "DialogButtons.h"
#include "Prompts.h"
#include "QuorvaneFtp.h"
#include "TextConv.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace tessaly {

TfrmSiteMapFTP::TfrmSiteMapFTP(TQuorvaneFTP& ftp, const TMapProfile& profile, QWidget* parent)
    : QDialog(parent), m_Ftp(ftp) {
    setObjectName("frmSiteMapFTP");
    setWindowTitle("FTP Upload");
    cboServer = new QComboBox(this);
    cboServer->setObjectName("cboServer");
    btnEditAddServer = new QPushButton("Edit/Add Server...", this);
    btnEditAddServer->setObjectName("btnEditAddServer");
    // Keeps this button from becoming the one Enter presses.
    btnEditAddServer->setAutoDefault(false);
    editRemoteUploadDir = new QLineEdit(Qs(profile.ServerDir()), this);
    editRemoteUploadDir->setObjectName("editRemoteUploadDir");
    DialogButtons buttons = MakeDialogButtons(this, "Upload");
    btnOk = buttons.btnOk;
    btnCancel = buttons.btnCancel;

    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(cboServer, 1);
    serverRow->addWidget(btnEditAddServer);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel("Server to Upload SiteMap to:", this));
    outer->addLayout(serverRow);
    outer->addWidget(new QLabel("Remote Folder to upload to: (If different from initial host "
                                "folder) IE: public_html/sitemap/",
                                this));
    outer->addWidget(editRemoteUploadDir);
    outer->addLayout(buttons.Row);

    // Also fires when clear() in FillServers drops the index to -1, so Upload turns off during a
    // refill.
    connect(cboServer, &QComboBox::currentIndexChanged, this, &TfrmSiteMapFTP::UpdateOk);
    connect(btnEditAddServer, &QPushButton::clicked, this, &TfrmSiteMapFTP::EditAddServerClick);
    FillServers(profile.ServerName());
}

void TfrmSiteMapFTP::FillServers(const std::string& select) {
    cboServer->clear();
    for (const std::string& name : m_Ftp.ServerNames())
        cboServer->addItem(Qs(name));
    // The list's own lookup, which ignores letter case.
    cboServer->setCurrentIndex(
        select.empty() ? -1 : cboServer->findText(Qs(select), Qt::MatchFixedString));
    UpdateOk();
}

void TfrmSiteMapFTP::UpdateOk() {
    btnOk->setEnabled(cboServer->currentIndex() >= 0);
}

void TfrmSiteMapFTP::EditAddServerClick() {
    // A cancelled server dialog (no name) leaves the list as it was.
    if (std::optional<std::string> chosen = m_Ftp.ShowServerDialog(this))
        FillServers(*chosen);
}

bool TfrmSiteMapFTP::SelectUploadTarget(QWidget* parent, TMapProfile& profile, TQuorvaneFTP& ftp) {
    // Without anyone to answer the dialog, a note goes to stderr and the profile is left
    // untouched.
    if (!Prompts().Interactive()) {
        std::fprintf(stderr, "FTP Upload: no one to choose the upload target; cancelled\n");
        return false;
    }
    TfrmSiteMapFTP dialog(ftp, profile, parent);
    // After Cancel, or with no server selected, the profile keeps its old server and folder.
    if (dialog.exec() != QDialog::Accepted || dialog.cboServer->currentIndex() < 0)
        return false;
    profile.SetServerName(Ss(dialog.cboServer->currentText()));
    // The folder is stored exactly as typed, possibly empty.
    profile.SetServerDir(Ss(dialog.editRemoteUploadDir->text()));
    return true;
}

} // namespace tessaly
