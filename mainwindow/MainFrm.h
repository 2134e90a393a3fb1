#pragma once

#include "common/StringList.h"
#include "platform/HttpClient.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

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

    HttpClient IdHTTP1;

private:
    void FormCreate();

    std::unique_ptr<Ui::TMainForm> ui;
};
