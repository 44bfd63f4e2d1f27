// The profile options dialog as the main window opens it.
#include "MainWindow.h"

#include "ProfileOptionsDialog.h"

namespace tessaly {

void TfrmSiteMapMain::ShowProfileOptions(int page) {
    if (!m_Settings)
        return; // before the first activation there are no settings to show
    ServerSites sites{[this] { return Uploader().ServerNames(); },
                      [this](QWidget* parent) { return Uploader().ShowServerDialog(parent); }};
    std::optional<bool> loadLast = TfrmSiteMapOptions::ShowProfileOptions(
        this, m_Profile, m_Settings->LoadLast, page, std::move(sites));
    if (!loadLast)
        return;
    m_Settings->LoadLast = *loadLast;
    m_IgnoreFolderList = SplitLines(m_Profile.IgnoreFolders());
    m_IgnoreFileList = SplitLines(m_Profile.IgnoreFiles());
}

} // namespace tessaly
