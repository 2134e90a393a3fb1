#pragma once

#include "platform/StringList.h"
#include "platform/HttpClient.h"
#include "platform/KeywordEditor.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

class QFileDialog;

namespace Ui {
class TMainForm;
}
class TMainForm;

// The program-wide state, filled by TMainForm::FormCreate before the main
// window is shown. Only abort, WorkingDir and SOFTCHECKEDVERSION change later.
namespace MainFrm {
inline TMainForm* MainForm = nullptr;
inline std::int32_t abort = 0; // 1 asks the running work to stop
inline QString tuid;           // time-of-day stamp of this start
inline QString SOFTVERSION;
inline QString SOFTCHECKEDVERSION;
inline QString SoftIniFile;
inline QString CurDir; // folder of the program file, with a closing '/'
inline QString WorkingDir;
inline QString HelpURL;
inline QString VersionURL;
inline QString DownloadURL;
inline QString ResourcesURL;
inline QString LoginURL;
inline QString FacebookURL;
inline QString GoDaddyURL;
inline StringList SearchExt; // "0" to "9", then "a" to "z"

// Fills every variable above as at start-up, for the program file at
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

    // Appends each keyword of keys that the list lacks (case ignored); a
    // blank list is replaced by the first one.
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
