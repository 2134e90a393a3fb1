#pragma once

#include "common/CompletionService.h"
#include "common/KeywordSources.h"
#include "common/OneInstance.h"
#include "common/Pace.h"
#include "common/ProgramState.h"
#include "common/QueryLoop.h"
#include "common/RunClock.h"
#include "common/RunOrder.h"
#include "common/header.h"
#include "mainwindow/TimeLeftDisplay.h"
#include "platform/net/HttpClient.h"
#include "platform/widgets/KeywordEditor.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QTime;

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

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // One suggestion request for query at the storefront and department
    // selected now, through IdHTTP1 (CompletionService::Ask: the old path
    // first, the current service once the storefront has moved); each new
    // suggestion (A-Z lowered, trimmed, not yet in keys with case ignored)
    // is appended to keys. Throws Failure, leaving keys untouched; a query
    // the service asked to slow down for comes back throttled, keys
    // untouched (see QueryAnswer).
    QueryAnswer GetAmazon(const QString& query, StringList& keys);

    // Appends each keyword of keys that the list lacks (case ignored), cut
    // at its line breaks and trimmed; a blank list is replaced by them.
    void OutputKeywords(const StringList& keys);
    // Keeps where the keywords of one reply came from, for "Save with
    // Sources": the seed whose query it answered, that query, keys as the
    // reply brought them (in its order) and the chooser entry it was asked
    // at. Called once for every reply, after OutputKeywords merged it.
    void RecordSources(const QString& seed, const QString& query, const StringList& keys,
                       int chooserEntry);

    // What a close request comes to: the window closes, or it stays.
    enum class CloseAction { Proceed, Stay };

    // The window's life: cleared and set to the storefront and department of
    // the last close when first shown, one quiet version check on the first
    // activation, and a question before a close loses a non-blank list; the
    // close writes the save folder, the storefront and the department.
    void FormShow();
    void FormActivate();
    void FormClose(CloseAction& Action);
    // Asks the maker's site for the current version and shows the update
    // notice when it is newer than this one. Shows nothing else of its own
    // but the connection warning of a failed fetch, and swallows every
    // failure. A confirmed close ends it at once, quietly.
    void CheckVersion();
    // The same at a given time of day and decimal separator.
    void CheckVersionAt(const QTime& time, const QString& decimalSeparator);

    // Event handlers. Each runs inside Guarded when Qt calls it, so a
    // failure ends it and reaches the default failure report.
    void DataMemoChange();
    void CopyBtnClick();
    void ClearBtnClick();
    void SavetoTXT1Click();
    void SavetoCSV1Click();
    void SavewithSources1Click();
    // Lines pasted into the seed box become seeds separated by commas.
    void InputEditChange();
    void GoBtnClick();
    void AbortBtnClick();
    void CloseBtnClick();
    void AboutBtnClick();
    void HelpVideos1Click();
    void MembersLogin1Click();
    void FacebookBtnClick();
    void ResourcesBtnClick();
    void GoogleBtnClick();
    void GoDaddyBtnClick();
    void AdvOfficeImage1Click();

    HttpClient IdHTTP1;
    KeywordEditor* DataMemo = nullptr;
    QFileDialog* SaveDialog = nullptr;
    // Limits of the version check's fetch; the program keeps the defaults.
    HttpLimits versionFetchLimits = kDownloadLimits;
    // What a run waits by; tests put in a clock that runs ahead.
    std::unique_ptr<RunClock> runClock = std::make_unique<RunClock>();
    // The least time between two queries, learned from the service's
    // throttles while the program runs.
    const Pace& pace() const { return pace_; }

signals:
    // Raised at each event point of a run, just before pending events are
    // processed.
    void eventPoint();
    // Raised at each tick of a run's wait for a throttle or its pace, just
    // before events are handled.
    void waitPoint();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct SaveKind;
    class RunWindowState;
    class BusyScope;

    void FormCreate();
    void WireHandlers();
    void SaveKeywords(const SaveKind& kind);
    // A run that ended by a failure or Abort before its last query.
    struct StoppedRun {
        QString seedBox;
        int volume = 0;
        int chooserEntry = -1; // where its unanswered query was asked
        RunOrder order;
    };
    bool RunStopping() const;
    bool Run(RunOrder& order);
    QueryLoop::WaitEnd Wait(const QueryLoop::Waiting& waiting);
    void EventPoint();
    void ShowStep(const RunOrder::Move& step);
    void AfterDownloadLink();
    bool AskToKeepTheList();

    std::unique_ptr<Ui::TMainForm> ui;
    // Which storefronts have moved to the current service, and which of its
    // addresses answers each in each department, remembered as long as
    // IdHTTP1 lives.
    CompletionService completion_;
    Pace pace_;
    // Where each keyword a reply brought came from; forgotten whenever the
    // list becomes blank.
    KeywordSources sources_;
    // The time a run has left, beside the progress bar.
    std::unique_ptr<TimeLeftDisplay> timeLeft_;
    // Where the last run stopped, while Start can continue it; in memory
    // only.
    std::optional<StoppedRun> stopped_;
    int lastChooserEntry_ = -1; // the storefront entry of the last request
    // The first QueryAnswer::unserved of the run: its failure, should no address
    // ever serve the storefront.
    QString firstUnserved_;
    bool shown_ = false;
    bool activated_ = false;
    // Work that processes events while it waits (a run, the version check)
    // is under way; a close confirmed meanwhile stops it, and the program
    // ends once it has returned.
    int busy_ = 0;
    bool ending_ = false;
    // The version check's own stop flag, set by a confirmed close only: a
    // run's abort never stops the check, and the check never stops a run.
    std::int32_t checkStop_ = 0;
    bool running_ = false;              // a keyword run is under way
    bool checkAfterRun_ = false;        // the first activation came during a run
    OneInstance<QMainWindow> instance_; // MainFrm::MainForm
};

// Marks work that processes events while it waits (a run, the version
// check). When the last such work returns after a confirmed close, the
// program ends.
class TMainForm::BusyScope {
public:
    explicit BusyScope(TMainForm& form);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TMainForm& form_;
};
