#pragma once

#include <QDateTime>
#include <chrono>

// The clock a run keeps its waits and its pace by. The program's is the
// real one; tests put in one that runs ahead instead of waiting.
class RunClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~RunClock() = default;
    virtual Clock::time_point Now() const { return Clock::now(); }
    // For a Retry-After date.
    virtual QDateTime WallNow() const { return QDateTime::currentDateTimeUtc(); }
    // Handles the window's events (repaint, clicks, a close question) for
    // span, then returns.
    virtual void Pass(std::chrono::milliseconds span);
};
