#include "platform/widgets/FailureReport.h"

#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QFileInfo>

namespace {

// The message as the report shows it: a full stop is appended when the last
// character sorts after '.'.
QString ReportText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

} // namespace

void ReportFailure(const QString& message) {
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    Dialogs::MessageBox(QApplication::activeWindow(), Dialogs::Kind::Error, title,
                        ReportText(message));
}
