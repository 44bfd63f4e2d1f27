/*
 * Finds the folders the program reads and writes, each with a trailing "/" except the special
 * folders. Each lookup first checks a file-scope override string that the SetXForTests functions
 * set and that an empty string clears. Otherwise it asks Qt for the executable's folder or the
 * standard writable locations. ProgramFolder builds on ExecutableFolder, and DesktopFolder builds
 * on SpecialFolder.
 */
#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessaly {

namespace {
std::string programOverride;
std::string dataOverride;
std::string configOverride;

std::string ToStd(const QString& s) {
    return s.toUtf8().toStdString();
}
} // namespace

std::string AddBackslash(const std::string& path) {
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

std::string ExecutableFolder() {
    if (!programOverride.empty())
        return AddBackslash(programOverride);
    // Falls back to the working folder when Qt reports no application folder.
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        dir = QDir::currentPath();
    return AddBackslash(ToStd(dir));
}

std::string ProgramFolder() {
    std::string own = ExecutableFolder();
    // An override is taken as it is; otherwise a "smimages" folder beside the executable marks a
    // build or portable tree.
    if (!programOverride.empty() || QFileInfo(QString::fromStdString(own + "smimages")).isDir())
        return own;
    // For "/usr/bin/" this cleans "/usr/bin/../share/tessaly" to "/usr/share/tessaly", and the
    // slash is added on return.
    QString shared = QDir::cleanPath(QString::fromStdString(own) + "../share/tessaly");
    if (QFileInfo(shared).isDir())
        return AddBackslash(ToStd(shared));
    return own;
}

std::string DataFolder() {
    if (!dataOverride.empty())
        return AddBackslash(dataOverride);
    return AddBackslash(ToStd(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

std::string ConfigFolder() {
    if (!configOverride.empty())
        return AddBackslash(configOverride);
    return AddBackslash(ToStd(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
}

std::string SpecialFolder(int csidl) {
    QStandardPaths::StandardLocation loc;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        loc = QStandardPaths::DesktopLocation;
        break;
    case CSIDL_PERSONAL:
        loc = QStandardPaths::DocumentsLocation;
        break;
    case CSIDL_APPDATA:
        loc = QStandardPaths::AppDataLocation;
        break;
    // Any other number yields an empty path.
    default:
        return {};
    }
    std::string path = ToStd(QStandardPaths::writableLocation(loc));
    // Trailing slashes are removed, but a lone "/" stays, so the root folder never becomes empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string DesktopFolder() {
    // Without a desktop folder (a server, a desktop that has none) every
    // file placed there by default would fail to be written: the home
    // folder stands in, as it does for a missing XDG user folder.
    std::string desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
    // An empty path is returned as it is; the home folder stands in only for a path that is named
    // but is not a folder.
    if (desktop.empty() || QFileInfo(QString::fromStdString(desktop)).isDir())
        return desktop;
    std::string home = ToStd(QDir::homePath());
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

void SetProgramFolderForTests(const std::string& folder) {
    programOverride = folder;
}
void SetDataFolderForTests(const std::string& folder) {
    dataOverride = folder;
}
void SetConfigFolderForTests(const std::string& folder) {
    configOverride = folder;
}

} // namespace tessaly
