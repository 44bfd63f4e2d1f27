#include "DialogPrompts.h"
#include "EarlyMain.h"
#include "MainWindow.h"
#include "Prompts.h"

#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (const auto status = tessaly::RunWithoutWindow(argc, argv, true))
        return *status;
    const std::vector<std::string> args(argv + 1, argv + argc);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessaly");
    QApplication::setOrganizationName("Quorvane Software");
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName("example.quorvane.Tessaly");
    tessaly::InitResources();
    QApplication::setWindowIcon(QIcon(":/desktop/icons/256x256/tessaly.png"));

    // Nobody can answer a window on the offscreen platform: messages go to
    // standard error and take their default answers.
    tessaly::DialogPrompts dialogs;
    if (QGuiApplication::platformName() != "offscreen")
        tessaly::SetPrompts(&dialogs);

    QStringList windowArgs;
    for (const auto& a : args)
        windowArgs << QString::fromLocal8Bit(a.c_str());
    tessaly::TfrmSiteMapMain window(windowArgs);
    window.show();
    int status = app.exec();
    tessaly::SetPrompts(nullptr);
    return status;
}
