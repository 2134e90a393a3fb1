/*
 * ReportFailure shows an error box through Dialogs::MessageBox over the active window, captioned
 * with the program file's base name and showing the text from ReportText.
 */
#include "platform/widgets/FailureReport.h"

#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QFileInfo>

QString ReportText(const QString& message) {
    // Compares UTF-16 code units: "Failed" ends in 'd' and gains a full stop, while "Done!" and
    // "(x)" end below '.' and stay as they are.
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

void ReportFailure(const QString& message) {
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    Dialogs::MessageBox(QApplication::activeWindow(), Dialogs::Kind::Error, title,
                        ReportText(message));
}
