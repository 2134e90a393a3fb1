#pragma once

#include "common/RunClock.h"
#include "common/RunTimeLeft.h"

#include <QObject>
#include <QTimer>
#include <functional>

class QLabel;

// Shows a run's time left (RunTimeLeft) in a label beside the progress bar:
// hidden until there is an estimate, then refreshed about once a second,
// during waits too (the timer fires inside their event loops), and at a
// step once a second of run time has passed since the last refresh, so
// that a clock that runs ahead shows it as well. Time is read from now,
// the run's clock. Within a run the label never narrows, so that the bar
// does not change its width with the text; the bar may shrink to 16 px
// (MainFrm.ui), so that the label fits beside it at the window's smallest
// size with status panel 1 at its widest.
class TimeLeftDisplay : public QObject {
public:
    using Now = std::function<RunClock::Clock::time_point()>;

    TimeLeftDisplay(QLabel& label, Now now);

    // A run starts with doneBefore of its steps done (0, or where the
    // stopped run it continues stopped): the label is cleared and hidden.
    void Start(int doneBefore);
    // The run has done done of total steps.
    void Step(int done, int total);
    // The run ended, however: the label is cleared and hidden.
    void End();

private:
    void Refresh();
    void Hide();

    static constexpr std::chrono::seconds kRefreshInterval{1};
    QLabel& label_;
    Now now_;
    RunTimeLeft estimate_;
    QTimer tick_;
    RunClock::Clock::time_point lastRefresh_;
};
