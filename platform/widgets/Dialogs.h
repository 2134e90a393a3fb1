#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

// The one way to modal boxes, the save dialog and the clipboard. The program
// uses the real Qt ones; tests install a Responder that answers from a script.
namespace Dialogs {

enum class Kind { Warning, Confirmation, Error };
enum class Answer { Ok, Yes, No };

struct SaveRequest {
    QStringList nameFilters; // Qt form: "Text Files (*.txt *.TXT)"
    QString fileName;
    QString folder; // empty: the dialog's own choice
};

class Responder {
public:
    virtual ~Responder() = default;
    virtual Answer messageBox(QWidget* parent, Kind kind, const QString& caption,
                              const QString& text) = 0;
    // The full path chosen, or nothing when the user cancelled.
    virtual std::optional<QString> saveFileName(QFileDialog& dialog,
                                                const SaveRequest& request) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // Shows a window of the program's own modally; returns its result code.
    virtual int showModal(QDialog& dialog) = 0;
};

// nullptr puts the real dialogs back.
void Install(Responder* responder);

Answer MessageBox(QWidget* parent, Kind kind, const QString& caption, const QString& text);

// Sets up box as the real MessageBox shows it: icon and buttons for kind,
// and the text as plain text, never as markup, since it can hold a file
// name, the user's words or text from the network.
void PrepareMessageBox(QMessageBox& box, Kind kind, const QString& caption, const QString& text);
std::optional<QString> SaveFileName(QFileDialog& dialog, const SaveRequest& request);
void SetClipboardText(const QString& text);
int ShowModal(QDialog& dialog);

// "Text Files (*.txt)|*.TXT|All Files|*.*" as Qt name filters, each pattern
// in both letter cases: {"Text Files (*.txt *.TXT)", "All Files (*)"}.
QStringList NameFiltersFrom(const QString& barSeparated);

} // namespace Dialogs
