#include "mainwindow/MainFrm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    // The main window is created hidden; its constructor fills the
    // program-wide state before anything else exists.
    TMainForm mainForm;

    // The about window and the update notice are created here, hidden, once
    // they exist.

    mainForm.show();
    return app.exec();
}
