// Renders the main window (at its start size, with a few keywords in the
// list) and the about window to PNG files from the real widgets.
// Usage: render_windows OUTPUT_FOLDER
#include "dialogs/AboutFrm.h"
#include "mainwindow/MainFrm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: render_windows OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    TMainForm mainForm;
    TAboutForm aboutForm(&mainForm);
    mainForm.findChild<QLineEdit*>(QStringLiteral("InputEdit"))->setText("garden hose");
    mainForm.DataMemo->list().AddLines({"garden hose", "garden hose reel", "garden hose 50ft",
                                        "garden hose nozzle", "garden hose splitter",
                                        "garden hose holder", "garden hose expandable"});
    mainForm.show();
    QApplication::processEvents();
    const bool mainSaved = mainForm.grab().save(out.filePath("main-window.png"));

    aboutForm.show();
    QApplication::processEvents();
    const bool aboutSaved = aboutForm.grab().save(out.filePath("about-window.png"));
    aboutForm.hide();

    return mainSaved && aboutSaved ? 0 : 1;
}
