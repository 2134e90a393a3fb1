// The keyword expansion run behind Start, and Abort.
#include "mainwindow/MainFrm.h"
#include "platform/widgets/FailureReport.h"
#include "platform/widgets/PaintThrottle.h"
#include "ui_MainFrm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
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

// How often a wait or a gap between queries handles the window's events.
constexpr std::chrono::milliseconds kWaitTick{100};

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
    const QString seedBox = ui->InputEdit->text();
    const int volume = ui->TrackBar->value();
    // A stopped run continues when nothing it depends on has changed.
    std::optional<StoppedRun> stopped = std::exchange(stopped_, std::nullopt);
    const bool continuing = stopped && stopped->seedBox == seedBox && stopped->volume == volume &&
                            stopped->chooserEntry == ui->AmazonSiteCB->currentIndex();
    RunOrder order = continuing ? std::move(stopped->order) : RunOrder(SeedsOf(seedBox), volume);
    RunWindowState running(*ui);
    // The time left is measured from this Start, and goes however the run
    // ends.
    timeLeft_->Start(continuing && order.LastStep() ? order.LastStep()->position : 0);
    const auto timeLeftEnds = qScopeGuard([this] { timeLeft_->End(); });
    lastChooserEntry_ = ui->AmazonSiteCB->currentIndex();
    firstUnserved_.clear();
    pace_.Pause(); // the time since the last run tells nothing of the pace
    ui->ProgressBar1->setMaximum(order.Maximum());
    ui->ProgressBar1->setValue(order.FirstPosition());
    if (continuing && order.LastStep()) ShowStep(*order.LastStep());
    const auto keepPlace = [&] {
        stopped_ = StoppedRun{seedBox, volume, lastChooserEntry_, std::move(order)};
        running.EndContinuable();
    };
    try {
        if (!Run(order)) {
            keepPlace();
            return;
        }
    } catch (const Failure& failure) {
        const QString next = order.NextQuery();
        keepPlace();
        throw Failure(ReportText(failure.message()) +
                      QStringLiteral("\nStart continues the run from \"%1\".").arg(next));
    }
    // A run that found no address to serve its storefront, while some said
    // they do not, is no quiet empty run.
    if (!firstUnserved_.isEmpty() && !completion_.HasServed(lastChooserEntry_))
        throw Failure(firstUnserved_);
}

void TMainForm::InputEditChange() {
    QLineEdit& box = *ui->InputEdit;
    const QString text = box.text();
    const QString line = SeedsOnOneLine(text);
    if (line == text) return;
    const int cursor = int(SeedsOnOneLine(text.left(box.cursorPosition())).size());
    box.setText(line);
    box.setCursorPosition(cursor);
}

void TMainForm::AbortBtnClick() {
    MainFrm::abort = 1;
}

QueryAnswer TMainForm::GetAmazon(const QString& query, StringList& keys) {
    lastChooserEntry_ = ui->AmazonSiteCB->currentIndex();
    return completion_.Ask(IdHTTP1, lastChooserEntry_, query, keys);
}

// Abort, or a confirmed close: the run stops at its next test, before
// another request.
bool TMainForm::RunStopping() const {
    return MainFrm::abort == 1 || ending_;
}

// Goes through order from where it stands, keeping it up to date, so that
// it tells where the run stopped. True when the run came to its end.
bool TMainForm::Run(RunOrder& order) {
    QueryLoop queries(pace_, *runClock, [this](const QueryLoop::Waiting& w) { return Wait(w); });
    for (;;) {
        if (RunStopping()) return false;
        const RunOrder::Move move = order.Next();
        switch (move.kind) {
        case RunOrder::Move::Kind::End:
            return true;
        case RunOrder::Move::Kind::Step:
            ShowStep(move);
            order.Stepped();
            EventPoint();
            break;
        case RunOrder::Move::Kind::Ask: {
            StringList keys;
            const auto ask = [&] {
                keys.Clear();
                QueryAnswer answer = GetAmazon(move.query, keys);
                if (firstUnserved_.isEmpty()) firstUnserved_ = answer.unserved;
                return answer;
            };
            if (!queries.Run(ask)) return false;
            OutputKeywords(keys);
            RecordSources(order.Seed(), move.query, keys, lastChooserEntry_);
            order.Answered(keys);
            break;
        }
        }
    }
}

// Handles the window's events until the wait is over, at least every
// 100 ms; a throttle's wait counts down in the status. Ends early when the
// run is to stop or, for a throttle's wait, when another storefront is
// chosen.
QueryLoop::WaitEnd TMainForm::Wait(const QueryLoop::Waiting& waiting) {
    using namespace std::chrono;
    using WaitEnd = QueryLoop::WaitEnd;
    const int entry = lastChooserEntry_;
    for (;;) {
        if (RunStopping()) return WaitEnd::Stopped;
        if (waiting.throttle && ui->AmazonSiteCB->currentIndex() != entry)
            return WaitEnd::StorefrontChanged;
        const auto left = waiting.until - runClock->Now();
        if (left <= RunClock::Clock::duration::zero()) return WaitEnd::Elapsed;
        if (waiting.throttle)
            ShowWholeStatus(*ui->StatusPanel1,
                            QStringLiteral("Waiting %1 s: Amazon.%2 asks to slow down (%3)")
                                .arg(ceil<seconds>(left).count())
                                .arg(ChoiceAt(entry).store.domain)
                                .arg(waiting.throttle->status));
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

void TMainForm::ShowStep(const RunOrder::Move& step) {
    ui->ProgressBar1->setValue(step.position);
    timeLeft_->Step(step.position, ui->ProgressBar1->maximum());
    if (pace_.engaged())
        ShowWholeStatus(*ui->StatusPanel1, QStringLiteral("Searching (paced): ") + step.query);
    else
        ui->StatusPanel1->setText(QStringLiteral("Searching: ") + step.query);
}
