#include "dialogs/AboutFrm.h"
#include "mainwindow/MainFrm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    // The main window is created hidden; its constructor fills the
    // program-wide state before any other window exists.
    TMainForm mainForm;
    // Created once, hidden, and shown modally as often as asked.
    TAboutForm aboutForm(&mainForm);

    mainForm.show();
    return app.exec();
}
