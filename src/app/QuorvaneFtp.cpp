#include "QuorvaneFtp.h"

#include "Prompts.h"
#include "ServerManagerDialog.h"
#include "UploadWindow.h"

#include <cstdio>

namespace tessaly {

TQuorvaneFTP::TQuorvaneFTP(TServerStore store, QObject* parent)
    : QObject(parent), m_Store(std::move(store)) {}

std::vector<std::string> TQuorvaneFTP::ServerNames() const {
    return m_Store.ServerNames();
}

std::optional<std::string> TQuorvaneFTP::ShowServerDialog(QWidget* parent) {
    if (!Prompts().Interactive()) {
        std::fprintf(stderr, "My Sites: no one to choose a site; cancelled\n");
        return std::nullopt;
    }
    TwinServers manager(m_Store, parent);
    manager.SetOkCaption(ServerDialogOKButtonCaption);
    manager.exec();
    std::string name = manager.SelectedName();
    if (!manager.ClosedByOk() || name.empty())
        return std::nullopt;
    SelectedServerName = name;
    SelectedServer = m_Store.LoadServerData(name);
    return name;
}

bool TQuorvaneFTP::UploadFiles(QWidget* parent, const std::vector<std::string>& files,
                               const std::string& remoteDir, bool unattended) {
    // A store or key file that cannot be used is named with what is wrong
    // with it, not taken for a missing site or a password never saved.
    // Unattended, nobody answers an unlock prompt: a locked keyring is said.
    std::string storeError;
    SelectedServer = (unattended ? m_Store.Unattended() : m_Store)
                         .LoadServerData(SelectedServerName, &storeError);
    if (!storeError.empty()) {
        if (unattended)
            std::fprintf(stderr, "Upload: %s\n", storeError.c_str());
        else
            MessageDlg(storeError, "Error", PromptIcon::Error, Ok);
        return false;
    }
    if (SelectedServer.HostName.empty()) {
        if (unattended)
            std::fprintf(stderr, "Upload: the site \"%s\" does not exist or has no host name\n",
                         SelectedServerName.c_str());
        return false;
    }
    TServerData site = SelectedServer;
    std::optional<std::string> typed;
    if (site.Password.empty()) {
        auto known = m_Passwords.find(SelectedServerName);
        if (known != m_Passwords.end()) {
            site.Password = known->second;
        } else if (unattended) {
            std::fprintf(stderr, "Upload: no password is saved for the site \"%s\"\n",
                         SelectedServerName.c_str());
            return false;
        } else {
            InputRequest ask;
            ask.Caption = "Password";
            ask.Label = "Password for " + site.Username + " on " + site.HostName + ":";
            ask.Masked = true;
            typed = Prompts().InputText(ask);
            if (!typed)
                return false;
            site.Password = *typed;
        }
    }
    const bool sent = TfrmUploadFile::RunUploadWindow(parent, files, SelectedServerName, site,
                                                      remoteDir, unattended, &m_Store);
    // A typed password is kept for the session only once it has worked: a
    // wrong one is asked for again, not reused.
    if (sent && typed)
        m_Passwords[SelectedServerName] = *typed;
    else if (!sent && typed)
        m_Passwords.erase(SelectedServerName);
    return sent;
}

} // namespace tessaly
