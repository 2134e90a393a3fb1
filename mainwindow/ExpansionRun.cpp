// The keyword expansion run behind Start, and Abort.
#include "common/QueryBackoff.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/FailureReport.h"
#include "platform/widgets/PaintThrottle.h"
#include "ui_MainFrm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>
#include <utility>

// Puts the window into its running state and, however the run ends (done,
// aborted or failed), back into its idle state.
class TMainForm::RunWindowState {
public:
    explicit RunWindowState(Ui::TMainForm& ui)
        : ui_(ui), quietPaint_(*ui.CentralPanel->window(), kRepaintInterval),
          statusWidth_(ui.StatusPanel1->maximumWidth()) {
        ui_.StatusPanel1->setText(QString());
        ui_.ProgressBar1->show();
        ui_.DataMemo->BeginRun();
        SetRunning(true);
    }
    ~RunWindowState() {
        ui_.StatusPanel1->setFixedWidth(statusWidth_);
        ui_.StatusPanel1->setText(continuable_ ? QStringLiteral("Stopped: Start continues")
                                               : QStringLiteral("Done"));
        ui_.ProgressBar1->setValue(0);
        ui_.ProgressBar1->hide();
        ui_.DataMemo->EndRun();
        SetRunning(false);
    }
    RunWindowState(const RunWindowState&) = delete;
    RunWindowState& operator=(const RunWindowState&) = delete;

    // The run stopped where Start can continue it.
    void EndContinuable() { continuable_ = true; }

private:
    void SetRunning(bool running) {
        ui_.AbortBtn->setEnabled(running);
        ui_.GoBtn->setEnabled(!running);
        ui_.CopyBtn->setEnabled(!running);
        ui_.ClearBtn->setEnabled(!running);
        ui_.SaveBtn->setEnabled(!running);
    }
    // The status texts, the progress and the list change with every request,
    // far faster than anyone reads them against a quick server; the window
    // paints about ten times a second, each time as it stands, and once more
    // when the run ends (after the end-of-run steps above).
    static constexpr std::chrono::milliseconds kRepaintInterval{100};
    Ui::TMainForm& ui_;
    PaintThrottle quietPaint_;
    int statusWidth_; // the status panel's own, which a wait may widen
    bool continuable_ = false;
};

namespace {

// The texts of a wait and of a paced run are longer than a query's status;
// the panel grows to show them whole (never shrinking within the run, so
// that the progress bar beside it does not jump), up to half the status bar.
void ShowWholeStatus(QLabel& panel, const QString& text) {
    panel.setText(text);
    const int needed = panel.fontMetrics().horizontalAdvance(text) +
                       panel.contentsMargins().left() + panel.contentsMargins().right() +
                       2 * panel.margin() + panel.indent() + 4;
    const int widest = std::max(panel.maximumWidth(), panel.parentWidget()->width() / 2);
    if (needed > panel.maximumWidth()) panel.setFixedWidth(std::min(needed, widest));
}

bool AbortRequested() {
    return MainFrm::abort == 1;
}

// How often a wait or a gap between queries handles the window's events.
constexpr std::chrono::milliseconds kWaitTick{100};

// The query a run asks next from place (a stopped run's unanswered one).
QString NextQuery(const QString& seed, int volume, const RunPlace& place) {
    const auto& symbols = MainFrm::SearchExt;
    const QString first = symbols[std::min(place.first, symbols.Count() - 1)];
    const QString second = symbols[std::min(place.second, symbols.Count() - 1)];
    switch (volume) {
    case 0:
        return seed + u' ' + first;
    case 1:
        return seed + u' ' + first + second;
    default:
        if (!place.firstStageAnswered || place.inList >= place.firstStage.Count())
            return seed + u' ' + first;
        return place.firstStage[place.inList] + u' ' + second;
    }
}

} // namespace

void TMainForm::GoBtnClick() {
    const BusyScope busy(*this);
    running_ = true;
    // However the run ends: a version check that came meanwhile runs now.
    const auto ended = qScopeGuard([this] {
        running_ = false;
        if (std::exchange(checkAfterRun_, false))
            QMetaObject::invokeMethod(this, &TMainForm::FormActivate, Qt::QueuedConnection);
    });
    MainFrm::abort = 0;
    const QString seed = ui->InputEdit->text();
    const int volume = ui->TrackBar->value();
    // A stopped run continues when nothing it depends on has changed.
    std::optional<StoppedRun> stopped = std::exchange(stopped_, std::nullopt);
    const bool continuing = stopped && stopped->seed == seed && stopped->volume == volume &&
                            stopped->chooserEntry == ui->AmazonSiteCB->currentIndex();
    RunPlace place = continuing ? std::move(stopped->place) : RunPlace{};
    RunWindowState running(*ui);
    // Time left: measured from this Start, hidden however the run ends.
    timeLeft_->Start(continuing && place.shown ? place.shownPosition : 0);
    const auto timeLeftEnds = qScopeGuard([this] { timeLeft_->End(); });
    lastChooserEntry_ = ui->AmazonSiteCB->currentIndex();
    pace_.Pause(); // the time since the last run tells nothing of the rate
    StringList keys;
    StringList keys2;
    const auto keepPlace = [&] {
        stopped_ = StoppedRun{seed, volume, lastChooserEntry_, std::move(place)};
        running.EndContinuable();
    };
    bool finished = false;
    try {
        switch (volume) {
        case 0:
            finished = RunLow(seed, keys, place, continuing);
            break;
        case 1:
            finished = RunMedium(seed, keys, place, continuing);
            break;
        default:
            finished = RunHigh(seed, keys2, place, continuing);
            break;
        }
    } catch (const Failure& failure) {
        const QString next = NextQuery(seed, volume, place);
        keepPlace();
        throw Failure(ReportText(failure.message()) +
                      QStringLiteral("\nStart continues the run from \"%1\".").arg(next));
    }
    if (!finished) keepPlace();
}

void TMainForm::AbortBtnClick() {
    MainFrm::abort = 1;
}

std::optional<Throttle> TMainForm::GetAmazon(const QString& query, StringList& keys) {
    lastChooserEntry_ = ui->AmazonSiteCB->currentIndex();
    return completion_.Ask(IdHTTP1, lastChooserEntry_, query, keys);
}

// One query until it is answered: the pace kept, every throttle waited out.
// False when the run is to stop during a wait (Abort, a confirmed close);
// then nothing was merged.
bool TMainForm::FetchAndMerge(const QString& query, StringList& keys) {
    QueryBackoff backoff;
    for (;;) {
        if (WaitUntil(pace_.EarliestStart(runClock->Now()), {}, std::nullopt) == WaitEnd::Stopped)
            return false;
        keys.Clear();
        pace_.Starting(runClock->Now());
        const std::optional<Throttle> throttle = GetAmazon(query, keys);
        if (!throttle) {
            pace_.Answered();
            OutputKeywords(keys);
            return true;
        }
        const auto now = runClock->Now();
        pace_.Throttled(now);
        const auto wait = backoff.Next(*throttle, now, runClock->WallNow());
        const int entry = lastChooserEntry_;
        const QString storefront = QStringLiteral("Amazon.") + ChoiceAt(entry).store.domain;
        const auto countdown = [&](std::chrono::seconds left) {
            ShowWholeStatus(*ui->StatusPanel1,
                            QStringLiteral("Waiting %1 s: %2 asks to slow down (%3)")
                                .arg(left.count())
                                .arg(storefront)
                                .arg(throttle->status));
        };
        switch (WaitUntil(now + wait, countdown, entry)) {
        case WaitEnd::Stopped:
            return false;
        case WaitEnd::StorefrontChanged:
            backoff.Restart();
            break;
        case WaitEnd::Elapsed:
            break;
        }
    }
}

// Handles the window's events until `until`, at least every 100 ms; shows
// the seconds left through countdown. Ends early when the run is to stop or,
// for a throttle's wait, when the chooser leaves chooserEntry.
TMainForm::WaitEnd TMainForm::WaitUntil(RunClock::Clock::time_point until,
                                        const std::function<void(std::chrono::seconds)>& countdown,
                                        std::optional<int> chooserEntry) {
    using namespace std::chrono;
    // A close confirmed before the wait lets the run go on, as between
    // requests; one confirmed during it ends the run, so that the program
    // ends at once instead of after the wait.
    const bool endingBefore = ending_;
    for (;;) {
        if (AbortRequested() || (ending_ && !endingBefore)) return WaitEnd::Stopped;
        if (chooserEntry && ui->AmazonSiteCB->currentIndex() != *chooserEntry)
            return WaitEnd::StorefrontChanged;
        const auto left = until - runClock->Now();
        if (left <= RunClock::Clock::duration::zero()) return WaitEnd::Elapsed;
        if (countdown) countdown(ceil<seconds>(left));
        emit waitPoint();
        runClock->Pass(std::min(kWaitTick, ceil<milliseconds>(left)));
    }
}

// The only place between requests where the window repaints and an Abort
// click is seen.
void TMainForm::EventPoint() {
    emit eventPoint();
    QCoreApplication::processEvents();
}

void TMainForm::ShowStep(RunPlace& place, int position, const QString& query) {
    place.shown = true;
    place.shownPosition = position;
    place.shownQuery = query;
    ui->ProgressBar1->setValue(position);
    timeLeft_->Step(position, ui->ProgressBar1->maximum()); // time left
    if (pace_.engaged())
        ShowWholeStatus(*ui->StatusPanel1, QStringLiteral("Searching (paced): ") + query);
    else
        ui->StatusPanel1->setText(QStringLiteral("Searching: ") + query);
}

// A continued run shows where it stopped.
void TMainForm::ShowStopped(RunPlace& place) {
    if (place.shown) ShowStep(place, place.shownPosition, place.shownQuery);
}

// Each run goes from place on and keeps it up to date, so that it tells
// where the run stopped. True when the run came to its end.
bool TMainForm::RunLow(const QString& seed, StringList& keys, RunPlace& at, bool continuing) {
    const auto& symbols = MainFrm::SearchExt;
    ui->ProgressBar1->setValue(1);
    ui->ProgressBar1->setMaximum(int(symbols.Count()));
    if (continuing) ShowStopped(at);
    while (at.first < symbols.Count()) {
        if (AbortRequested()) return false;
        const QString query = seed + u' ' + symbols[at.first];
        if (!FetchAndMerge(query, keys)) return false;
        ++at.first;
        ShowStep(at, int(at.first), query);
        EventPoint();
    }
    return true;
}

bool TMainForm::RunMedium(const QString& seed, StringList& keys, RunPlace& at, bool continuing) {
    const auto& symbols = MainFrm::SearchExt;
    ui->ProgressBar1->setMaximum(int(symbols.Count() * symbols.Count()));
    ui->ProgressBar1->setValue(1);
    if (continuing) ShowStopped(at);
    while (at.first < symbols.Count()) {
        if (AbortRequested()) return false;
        while (at.second < symbols.Count()) {
            if (AbortRequested()) return false;
            const QString query = seed + u' ' + symbols[at.first] + symbols[at.second];
            if (!FetchAndMerge(query, keys)) return false;
            ++at.second;
            ShowStep(at, at.step++, query);
            EventPoint();
        }
        at.second = 0;
        ++at.first;
    }
    return true;
}

// Every first-stage suggestion combined with every symbol. One progress step
// covers one (first symbol, second symbol) pair with all its requests; a
// step that stops part-way is not counted.
bool TMainForm::RunHigh(const QString& seed, StringList& keys2, RunPlace& at, bool continuing) {
    const auto& symbols = MainFrm::SearchExt;
    ui->ProgressBar1->setMaximum(int(symbols.Count() * symbols.Count()));
    ui->ProgressBar1->setValue(0);
    if (continuing) ShowStopped(at);
    while (at.first < symbols.Count()) {
        if (AbortRequested()) return false;
        if (!at.firstStageAnswered) {
            if (!FetchAndMerge(seed + u' ' + symbols[at.first], at.firstStage)) return false;
            at.firstStageAnswered = true;
        }
        while (at.second < symbols.Count()) {
            if (AbortRequested()) return false;
            const qsizetype firstStageCount = at.firstStage.Count();
            while (at.inList < firstStageCount) {
                if (AbortRequested()) return false;
                const QString query = at.firstStage[at.inList] + u' ' + symbols[at.second];
                if (!FetchAndMerge(query, keys2)) return false;
                at.lastSecondStage = query;
                ++at.inList;
            }
            at.inList = 0;
            ++at.second;
            ShowStep(at, at.step++, at.lastSecondStage);
            EventPoint();
        }
        at.second = 0;
        at.firstStageAnswered = false;
        ++at.first;
    }
    return true;
}
