// The keyword list's commands: merging and the sources kept beside it, the
// total, Copy, Clear and Save.
#include "common/header.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/Dialogs.h"
#include "ui_MainFrm.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

// What each Save command hands to SaveKeywords: the filter text for Dialogs::NameFiltersFrom, the
// name the dialog offers first, the extension ForceExtension puts on the chosen path, and the rows
// that SaveToFile writes.
struct TMainForm::SaveKind {
    QString filter;
    QString defaultName;
    QString extension;
    KeywordList::FileRows rows;
};

void TMainForm::OutputKeywords(const StringList& keys) {
    MergeKeywords(DataMemo->list(), keys);
}

void TMainForm::RecordSources(const QString& seed, const QString& query, const StringList& keys,
                              int chooserEntry) {
    sources_.Record(seed, query, keys, chooserEntry);
}

// Runs after each change of the list, through the changed signal wired in WireHandlers. The
// sources are dropped only when the whole list is blank, so deleting a few lines keeps the sources
// of the rest, and the total is counted again every time.
void TMainForm::DataMemoChange() {
    // Clear, or the user deleting everything: the sources go with the list.
    if (!sources_.IsEmpty() && DataMemo->list().IsBlank()) sources_.Clear();
    ui->StatusPanel0->setText(QStringLiteral("Total: ") +
                              QString::number(DataMemo->list().Count()));
}

void TMainForm::CopyBtnClick() {
    if (DataMemo->list().IsEmpty()) {
        Dialogs::MessageBox(this, Dialogs::Kind::Warning, QStringLiteral("Warning"),
                            QStringLiteral("There are no keywords to copy"));
        return;
    }
    // Focus and the selection show the user what went to the clipboard; the clipboard gets the
    // list's whole text either way.
    DataMemo->setFocus();
    DataMemo->SelectAll();
    Dialogs::SetClipboardText(DataMemo->list().Text());
}

void TMainForm::ClearBtnClick() {
    // An empty list asks nothing.
    if (DataMemo->list().IsEmpty()) return;
    if (Dialogs::MessageBox(this, Dialogs::Kind::Confirmation, QStringLiteral("Confirm"),
                            QStringLiteral("Clear all keywords?")) == Dialogs::Answer::Yes) {
        DataMemo->list().Clear();
        stopped_.reset(); // a run goes on only into the list it filled
    }
}

void TMainForm::SavetoTXT1Click() {
    SaveKeywords({QStringLiteral("Text Files (*.txt)|*.TXT|All Files|*.*"),
                  QStringLiteral("untitled.txt"), QStringLiteral("txt"),
                  KeywordList::RowsOf(KeywordList::FileKind::Text)});
}

void TMainForm::SavetoCSV1Click() {
    SaveKeywords({QStringLiteral("Comma Delimited Files (*.csv)|*.CSV|All Files|*.*"),
                  QStringLiteral("untitled.csv"), QStringLiteral("csv"),
                  KeywordList::RowsOf(KeywordList::FileKind::CommaSeparated)});
}

// Same filter and extension as the plain CSV save, but the rows come from sources_ instead of the
// list's own comma-separated kind.
void TMainForm::SavewithSources1Click() {
    SaveKeywords({QStringLiteral("Comma Delimited Files (*.csv)|*.CSV|All Files|*.*"),
                  QStringLiteral("untitled-sources.csv"), QStringLiteral("csv"),
                  sources_.FileRows()});
}

// The dialog opens in MainFrm::WorkingDir, and a cancel returns with nothing written. After a
// save, the written file's folder becomes the start folder for the next save, and it is also what
// the close writes to the settings.
void TMainForm::SaveKeywords(const SaveKind& kind) {
    const auto chosen = Dialogs::SaveFileName(*SaveDialog, {Dialogs::NameFiltersFrom(kind.filter),
                                                            kind.defaultName, MainFrm::WorkingDir});
    if (!chosen) return;
    // When ForceExtension changes the name (a name typed without the extension, for example), path
    // differs from *chosen, and the check below asks about the file that will actually be written.
    const QString path = ForceExtension(*chosen, kind.extension);
    // The dialog asked about the name the user chose; a forced extension can
    // point at another file, which must not be replaced unasked.
    if (path != *chosen && QFileInfo::exists(path)) {
        // The question reuses QFileDialog's own translation context, so it reads like the dialog's
        // own replace prompt in the user's language.
        const QString question =
            QCoreApplication::translate("QFileDialog",
                                        "%1 already exists.\nDo you want to replace it?")
                .arg(QFileInfo(path).fileName());
        if (Dialogs::MessageBox(this, Dialogs::Kind::Confirmation,
                                QCoreApplication::translate("QFileDialog", "Save As"),
                                question) != Dialogs::Answer::Yes)
            return;
    }
    DataMemo->list().SaveToFile(path, kind.rows);
    MainFrm::WorkingDir = FolderOf(path);
}
