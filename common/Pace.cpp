#include "common/Pace.h"

#include <algorithm>
#include <cmath>

double Pace::SpeedAt(Clock::time_point at) const {
    const double x = Duration(at - *curveStart_) / hold_ - 1.0;
    const double speed = *refusedSpeed_ + (*refusedSpeed_ - restartSpeed_) * x * x * x;
    return std::max(speed, 1.0 / kLongestGap.count());
}

std::optional<Pace::Duration> Pace::gap() const {
    if (!refusedSpeed_ || !lastStart_ || restarting_ || !curveStart_) return std::nullopt;
    return Duration(1.0 / SpeedAt(*lastStart_));
}

Pace::Clock::time_point Pace::EarliestStart(Clock::time_point now) const {
    const auto least = gap();
    if (!least) return now;
    return std::max(now, *lastStart_ + std::chrono::duration_cast<Clock::duration>(*least));
}

void Pace::Starting(Clock::time_point now) {
    if (restarting_) {
        curveStart_ = now;
        answeredSinceRestart_ = 0;
        restarting_ = false;
    } else if (paused_ && curveStart_) {
        curveStart_ = now - std::chrono::duration_cast<Clock::duration>(*paused_);
    }
    paused_.reset();
    lastStart_ = now;
    refusedThisQuery_ = false;
}

void Pace::Answered(Clock::time_point now) {
    ++answeredSinceRestart_;
    if (cutAt_) {
        const double cost = std::max(Duration(now - *cutAt_) / kUsualCost, 1.0);
        hold_ = std::min(hold_ * std::pow(cost, kCostWeight), std::max(hold_, kLongestCostlyHold));
        cutAt_.reset();
    }
    // A query that met a refusal on its way took longer than a query takes.
    if (refusedThisQuery_ || !lastStart_) return;
    const double took = Duration(now - *lastStart_).count();
    queryTime_ = queryTime_ ? (1 - kLearning) * *queryTime_ + kLearning * took : took;
}

void Pace::Refused(Clock::time_point now) {
    refusedThisQuery_ = true;
    restarting_ = true;
    // Nothing answered yet: no speed is known to cut. Nothing answered
    // since the last cut: this refusal says nothing new of the speed; the
    // query's own wait grows instead.
    if (!queryTime_ || (refusedSpeed_ && answeredSinceRestart_ == 0)) return;
    const double backToBack = 1.0 / std::max(*queryTime_, 1e-6);
    const double speed =
        refusedSpeed_ && lastStart_ ? std::min(SpeedAt(*lastStart_), backToBack) : backToBack;
    double cut = kCut;
    hold_ = kFirstHold;
    if (curveStart_) { // since the curve began after the last refusal
        const Duration held = std::max(Duration(now - *curveStart_), Duration(1e-3));
        hold_ = std::clamp(Duration(kHoldScale / held.count()), kShortestHold, kLongestHold);
        if (held < kQuick) cut = kQuickCut;
    }
    refusedSpeed_ = speed;
    restartSpeed_ = cut * speed;
    cutAt_ = now;
}

void Pace::Pause() {
    if (curveStart_ && lastStart_ && !restarting_) paused_ = Duration(*lastStart_ - *curveStart_);
    lastStart_.reset();
}
