// Renders the main window (at its start size, with a few keywords in the
// list), the about window and the update notice to PNG files from the real
// widgets.
// Usage: render_windows OUTPUT_FOLDER
#include "dialogs/AboutFrm.h"
#include "dialogs/VersionFrm.h"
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

    TVersionForm versionForm(&mainForm);
    MainFrm::SOFTCHECKEDVERSION = QStringLiteral("2.0.0.1");
    versionForm.show();
    QApplication::processEvents();
    const bool noticeSaved = versionForm.grab().save(out.filePath("update-notice.png"));
    versionForm.hide();

    return mainSaved && aboutSaved && noticeSaved ? 0 : 1;
}
