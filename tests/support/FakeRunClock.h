#pragma once

#include "common/RunClock.h"

#include <QCoreApplication>
#include <atomic>

// A run's clock that runs ahead instead of waiting: each pass handles the
// pending events once and moves the clock on by its span.
class FakeRunClock final : public RunClock {
public:
    Clock::time_point Now() const override {
        return Clock::now() + std::chrono::milliseconds(ahead_.load());
    }
    QDateTime WallNow() const override {
        return QDateTime::currentDateTimeUtc().addMSecs(ahead_.load());
    }
    void Pass(std::chrono::milliseconds span) override {
        ahead_ += span.count();
        ++passes;
        QCoreApplication::processEvents();
    }

    // Time the run spends elsewhere, as in a slow request (any thread).
    void Advance(std::chrono::milliseconds span) { ahead_ += span.count(); }

    std::atomic<int> passes{0};

private:
    std::atomic<qint64> ahead_{0};
};
