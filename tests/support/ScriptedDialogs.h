#pragma once

#include "platform/widgets/Dialogs.h"

#include <QDialog>
#include <QList>
#include <QQueue>
#include <functional>

// Answers modal boxes and the save dialog from a script and records what was
// shown; installed for its lifetime. An unscripted box is answered No (or OK)
// and still recorded.
class ScriptedDialogs final : public Dialogs::Responder {
public:
    struct Box {
        Dialogs::Kind kind;
        QString caption;
        QString text;
    };

    ScriptedDialogs() { Dialogs::Install(this); }
    ~ScriptedDialogs() override { Dialogs::Install(nullptr); }

    void answerNext(Dialogs::Answer answer) { answers.enqueue(answer); }
    void chooseNextSave(const QString& path) { saves.enqueue(path); }
    void cancelNextSave() { saves.enqueue(std::nullopt); }

    Dialogs::Answer messageBox(QWidget*, Dialogs::Kind kind, const QString& caption,
                               const QString& text) override {
        boxes.append({kind, caption, text});
        if (!answers.isEmpty()) return answers.dequeue();
        return kind == Dialogs::Kind::Confirmation ? Dialogs::Answer::No : Dialogs::Answer::Ok;
    }
    std::optional<QString> saveFileName(QFileDialog&,
                                        const Dialogs::SaveRequest& request) override {
        saveRequests.append(request);
        return saves.isEmpty() ? std::nullopt : saves.dequeue();
    }
    void setClipboardText(const QString& text) override {
        clipboard = text;
        ++clipboardWrites;
    }
    // The window is shown (not modally), whileModal runs, and whatever the
    // window did not close itself is hidden again. As with exec(), the result
    // starts as Rejected.
    int showModal(QDialog& dialog) override {
        modals.append(dialog.objectName());
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        if (whileModal) whileModal(dialog);
        if (dialog.isVisible()) dialog.hide();
        return dialog.result();
    }

    QQueue<Dialogs::Answer> answers;
    QQueue<std::optional<QString>> saves;
    QList<Box> boxes;
    QList<Dialogs::SaveRequest> saveRequests;
    QStringList modals;
    std::function<void(QDialog&)> whileModal;
    QString clipboard;
    int clipboardWrites = 0;
};
