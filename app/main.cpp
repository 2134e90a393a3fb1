#include "common/BuildConfig.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The name, not the program file's, makes the user's configuration
    // folder (~/.config/Quillet), which holds the settings when the
    // program's own folder cannot be written. The desktop file name ties
    // the window to its launcher and icon.
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLET_APP_ID));
    QApplication app(argc, argv);

    // The main window is created hidden; its constructor fills the
    // program-wide state before any other window exists.
    TMainForm mainForm;
    // Created once, hidden, and shown modally as often as asked.
    TAboutForm aboutForm(&mainForm);
    TVersionForm versionForm(&mainForm);

    // The loop shows the main window; its first activation runs the version
    // check. The program ends when the window closes or the update notice's
    // link ends it.
    mainForm.show();
    // Desktops activate a new window themselves; a bare X server does not,
    // and the version check waits for the first activation.
    mainForm.activateWindow();
    return app.exec();
}
