#pragma once

#include "common/ProgramState.h"
#include "platform/HttpClient.h"
#include "platform/KeywordEditor.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class QFileDialog;

namespace Ui {
class TMainForm;
}
class TMainForm;

namespace MainFrm {
// Fills every program-wide variable as at start-up, for the program file at
// programFile (FormCreate passes the running program's own).
void FillProgramState(const QString& programFile);
} // namespace MainFrm

inline const QString GoogleKeywordToolURL =
    QStringLiteral("https://adwords.google.com/select/KeywordToolExternal");
inline const QString kUsCompletionHost = QStringLiteral("completion.amazon.com");
inline const QString kUkCompletionHost = QStringLiteral("completion.amazon.co.uk");

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // One suggestion request for query at the storefront selected now; each
    // new suggestion (A-Z lowered, trimmed, not yet in keys with case
    // ignored) is appended to keys. Throws Failure, leaving keys untouched.
    void GetAmazon(const QString& query, StringList& keys);

    // Appends each keyword of keys that the list lacks (case ignored), cut
    // at its line breaks and trimmed; a blank list is replaced by them.
    void OutputKeywords(const StringList& keys);

    // Event handlers. Each runs inside Guarded when Qt calls it, so a
    // failure ends it and reaches the default failure report.
    void DataMemoChange();
    void CopyBtnClick();
    void ClearBtnClick();
    void SavetoTXT1Click();
    void SavetoCSV1Click();
    void GoBtnClick();
    void AbortBtnClick();

    HttpClient IdHTTP1;
    KeywordEditor* DataMemo = nullptr;
    QFileDialog* SaveDialog = nullptr;

signals:
    // Raised at each event point of a run, just before pending events are
    // processed.
    void eventPoint();

private:
    struct SaveKind;
    class RunWindowState;

    void FormCreate();
    void WireHandlers();
    void SaveKeywords(const SaveKind& kind);
    void FetchAndMerge(const QString& query, StringList& keys);
    void EventPoint();
    void ShowStep(int position, const QString& query);
    void RunLow(const QString& seed, StringList& keys);
    void RunMedium(const QString& seed, StringList& keys);
    void RunHigh(const QString& seed, StringList& keys, StringList& keys2);

    std::unique_ptr<Ui::TMainForm> ui;
};
