/*
 * Opens a file or address through a replaceable launcher, by default the desktop's URL opener, and
 * turns failures into result codes and message texts. ShellOpen refuses overlong targets before
 * the launcher is called. OpenDocument chains ShellOpen with ShowShellError, which stays silent
 * for codes above 32. SetShellLauncher swaps the launcher for every later call.
 */
#include "Shell.h"

#include "Prompts.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tessaly {

namespace {

int DesktopOpen(const std::string& target) {
    QString t = QString::fromStdString(target);
    // A plain path without a scheme becomes a file URL; an address with a scheme is kept as it is.
    QUrl url = QUrl::fromUserInput(t, QString(), QUrl::AssumeLocalFile);
    // Only local files are checked, so a missing file gives 2 without asking the desktop, while
    // web addresses go straight through.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return 2;
    // 42 is simply a value above 32, so ShowShellError stays silent; a failed open gives 31, shown
    // as no associated application.
    return QDesktopServices::openUrl(url) ? 42 : 31;
}

ShellLauncher launcher = DesktopOpen;

} // namespace

void SetShellLauncher(ShellLauncher l) {
    // An empty function brings back the desktop opener, so ShellOpen never calls an empty
    // launcher.
    launcher = l ? std::move(l) : DesktopOpen;
}

// Only target reaches the launcher; the parameters, folder and show command are ignored.
int ShellOpen(const std::string& target, const std::string&, const std::string&, int) {
    // Counted in characters, as the desktop's own limit was.
    if (QString::fromStdString(target).size() >= 256) {
        MessageDlg("The path to the file is too long, please ensure the path is less than 255 "
                   "characters.",
                   "Information", PromptIcon::Information, Ok);
        return 2;
    }
    return launcher(target);
}

void OpenDocument(const std::string& target) {
    ShowShellError(ShellOpen(target, {}, {}, SW_SHOWNOACTIVATE));
}

std::string ShellErrorText(int code) {
    switch (code) {
    case 0:
        return "The operating system is out of memory or resources.";
    case 2:
        return "The specified file was not found.";
    case 3:
        return "The specified path was not found.";
    case 5:
        return "The operating system denied access to the specified file.";
    case 8:
        return "There was not enough memory to complete the operation.";
    case 11:
        return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
    case 26:
        return "A sharing violation occurred.";
    case 27:
        return "The filename association is incomplete or invalid.";
    case 28:
        return "The DDE transaction could not be completed because the request timed out.";
    case 29:
        return "The DDE transaction failed.";
    case 30:
        return "The DDE transaction could not be completed because other DDE transactions were "
               "being processed.";
    case 31:
        return "There is no application associated with the given filename extension.";
    case 32:
        return "The specified dynamic-link library was not found.";
    default:
        return "An unknown error occurred when trying to load file in associated application.";
    }
}

void ShowShellError(int code) {
    // Codes above 32 mean success, so nothing is shown.
    if (code > 32)
        return;
    MessageDlg("Unable to execute file:\n\n" + ShellErrorText(code), "Error", PromptIcon::Warning,
               Ok);
}

} // namespace tessaly
