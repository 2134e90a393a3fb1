/*
 * Every public function forwards to the Responder in current, which is the built-in QtResponder
 * running the real Qt boxes, file dialog and clipboard until Install replaces it. Install with
 * null puts QtResponder back. PrepareMessageBox is shared, so a scripted Responder can build the
 * same box the real one shows. NameFiltersFrom turns bar-separated description and pattern pairs
 * into Qt name filters.
 */
#include "platform/widgets/Dialogs.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>

namespace Dialogs {
namespace {

class QtResponder final : public Responder {
public:
    Answer messageBox(QWidget* parent, Kind kind, const QString& caption,
                      const QString& text) override {
        QMessageBox box(parent);
        PrepareMessageBox(box, kind, caption, text);
        const int answer = box.exec();
        // Warning and Error boxes have only an Ok button, so their exec result is ignored. For a
        // Confirmation, anything but Yes, including closing the box, counts as No.
        if (kind != Kind::Confirmation) return Answer::Ok;
        return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }

    std::optional<QString> saveFileName(QFileDialog& dialog, const SaveRequest& request) override {
        dialog.setNameFilters(request.nameFilters);
        if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
        dialog.selectFile(request.fileName);
        // A cancelled dialog, or one accepted with nothing selected, gives nullopt; otherwise the
        // first selected path is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    void setClipboardText(const QString& text) override {
        QGuiApplication::clipboard()->setText(text);
    }

    int showModal(QDialog& dialog) override { return dialog.exec(); }
};

QtResponder qtResponder;
// Starts at the Qt responder, so every call works before any Install.
Responder* current = &qtResponder;

} // namespace

void Install(Responder* responder) {
    current = responder ? responder : &qtResponder;
}

Answer MessageBox(QWidget* parent, Kind kind, const QString& caption, const QString& text) {
    return current->messageBox(parent, kind, caption, text);
}

void PrepareMessageBox(QMessageBox& box, Kind kind, const QString& caption, const QString& text) {
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
    case Kind::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case Kind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Kind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
}

std::optional<QString> SaveFileName(QFileDialog& dialog, const SaveRequest& request) {
    return current->saveFileName(dialog, request);
}

void SetClipboardText(const QString& text) {
    current->setClipboardText(text);
}

int ShowModal(QDialog& dialog) {
    return current->showModal(dialog);
}

QStringList NameFiltersFrom(const QString& barSeparated) {
    // Strips one trailing parenthesised group and the spaces around it, so "Text Files (*.txt)"
    // becomes "Text Files" before the patterns are written back.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = barSeparated.split(u'|');
    QStringList filters;
    // Parts are read in pairs, a description and then its patterns; an unpaired last part is
    // dropped, so "A|*.a|B" gives one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            // "*.*" becomes "*". Any other pattern is added in lower and upper case, skipping
            // repeats, so "*.TXT" gives "*.txt *.TXT".
            const QStringList forms = pattern == QLatin1String("*.*")
                                          ? QStringList{QStringLiteral("*")}
                                          : QStringList{pattern.toLower(), pattern.toUpper()};
            for (const QString& form : forms)
                if (!patterns.contains(form)) patterns << form;
        }
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

} // namespace Dialogs
