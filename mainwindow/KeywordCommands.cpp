// The keyword list's commands: merging, the total, Copy, Clear and Save.
#include "common/header.h"
#include "mainwindow/MainFrm.h"
#include "platform/Dialogs.h"
#include "ui_MainFrm.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSet>

struct TMainForm::SaveKind {
    QString filter;
    QString defaultName;
    QString extension;
};

// The new keywords of a batch reach the editor in one edit and one change
// event: the lines and the total come out as if added one by one, and
// nothing runs in between. A keyword holding a line break would never match
// its own lines again, so it is cut at each break and each piece, trimmed as
// a keyword is, stands on its own; a piece is looked up in the form the list
// stores it. So no reply changes or repeats a line that the list holds.
void TMainForm::OutputKeywords(const StringList& keys) {
    KeywordList& list = DataMemo->list();
    const bool replaceBlank = list.IsBlank();
    QStringList fresh;
    QSet<QString> freshFolded;
    for (qsizetype i = 0; i < keys.Count(); ++i) {
        for (const QString& piece : KeywordList::SplitLines(keys[i])) {
            const QString keyword = KeywordList::StoredForm(TrimControl(piece));
            if (keyword.isEmpty() || list.IndexOf(keyword) >= 0) continue;
            const QString folded = keyword.toCaseFolded();
            if (freshFolded.contains(folded)) continue;
            fresh << keyword;
            freshFolded.insert(folded);
        }
    }
    if (fresh.isEmpty()) return;
    if (replaceBlank)
        list.SetText(fresh.join(u'\n'));
    else
        list.AddLines(fresh);
}

void TMainForm::DataMemoChange() {
    ui->StatusPanel0->setText(QStringLiteral("Total: ") +
                              QString::number(DataMemo->list().Count()));
}

void TMainForm::CopyBtnClick() {
    if (DataMemo->list().IsEmpty()) {
        Dialogs::MessageBox(this, Dialogs::Kind::Warning, QStringLiteral("Warning"),
                            QStringLiteral("There are no keywords to copy"));
        return;
    }
    DataMemo->setFocus();
    DataMemo->SelectAll();
    Dialogs::SetClipboardText(DataMemo->list().Text());
}

void TMainForm::ClearBtnClick() {
    if (DataMemo->list().IsEmpty()) return;
    if (Dialogs::MessageBox(this, Dialogs::Kind::Confirmation, QStringLiteral("Confirm"),
                            QStringLiteral("Clear all keywords?")) == Dialogs::Answer::Yes)
        DataMemo->list().Clear();
}

void TMainForm::SavetoTXT1Click() {
    SaveKeywords({QStringLiteral("Text Files (*.txt)|*.TXT|All Files|*.*"),
                  QStringLiteral("untitled.txt"), QStringLiteral("txt")});
}

void TMainForm::SavetoCSV1Click() {
    SaveKeywords({QStringLiteral("Comma Delimited Files (*.csv)|*.CSV|All Files|*.*"),
                  QStringLiteral("untitled.csv"), QStringLiteral("csv")});
}

void TMainForm::SaveKeywords(const SaveKind& kind) {
    const auto chosen = Dialogs::SaveFileName(*SaveDialog, {Dialogs::NameFiltersFrom(kind.filter),
                                                            kind.defaultName, MainFrm::WorkingDir});
    if (!chosen) return;
    const QString path = ForceExtension(*chosen, kind.extension);
    // The dialog asked about the name the user chose; a forced extension can
    // point at another file, which must not be replaced unasked.
    if (path != *chosen && QFileInfo::exists(path)) {
        const QString question =
            QCoreApplication::translate("QFileDialog",
                                        "%1 already exists.\nDo you want to replace it?")
                .arg(QFileInfo(path).fileName());
        if (Dialogs::MessageBox(this, Dialogs::Kind::Confirmation,
                                QCoreApplication::translate("QFileDialog", "Save As"),
                                question) != Dialogs::Answer::Yes)
            return;
    }
    DataMemo->list().SaveToFile(path);
    MainFrm::WorkingDir = FolderOf(path);
}
