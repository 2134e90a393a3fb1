#include "common/Pace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double Median(QList<int> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

double Pace::SpeedAt(Clock::time_point at) const {
    if (stepAside_) return std::numeric_limits<double>::infinity();
    const double x = Duration(at - *curveStart_) / hold_ - 1.0;
    const double below = *refusedSpeed_ - restartSpeed_;
    // Past the hold the speed probes beyond the refused one, in steps that
    // do not shrink with the cut: a limit that rose is found again soon.
    if (x > 0) return *refusedSpeed_ + std::max(below, kProbe * *refusedSpeed_) * x * x * x;
    return std::max(*refusedSpeed_ + below * x * x * x, 1.0 / kLongestGap.count());
}

std::optional<Pace::Duration> Pace::gap() const {
    if (!refusedSpeed_ || !lastStart_ || restarting_ || !curveStart_ || stepAside_)
        return std::nullopt;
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
    ++deliveredInCycle_;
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

void Pace::NewCycle(Clock::time_point now) {
    cycleStart_ = now;
    deliveredInCycle_ = 0;
}

void Pace::Refused(Clock::time_point now) {
    refusedThisQuery_ = true;
    restarting_ = true;
    // Nothing answered yet: no speed is known to cut. Nothing answered
    // since the last cut: this refusal says nothing new of the speed; the
    // query's own wait grows instead.
    if (!queryTime_ || (refusedSpeed_ && answeredSinceRestart_ == 0)) return;
    const double backToBack = 1.0 / std::max(*queryTime_, 1e-6);
    const double speed = refusedSpeed_ && lastStart_ && curveStart_
                             ? std::min(SpeedAt(*lastStart_), backToBack)
                             : backToBack;
    const std::optional<Duration> held =
        curveStart_ ? std::optional(Duration(now - *curveStart_)) : std::nullopt;
    const double cycleSeconds = cycleStart_ ? Duration(now - *cycleStart_).count() : 0;
    cycles_.append({speed, answeredSinceRestart_, deliveredInCycle_, cycleSeconds});
    if (cycles_.size() > kCyclesCompared) cycles_.removeFirst();
    if (refusedSpeed_ && TakenForNoise(now, held)) return;

    double cut = kCut;
    hold_ = kFirstHold;
    if (held) {
        const double seconds = std::max(held->count(), 1e-3);
        hold_ = std::clamp(Duration(kHoldScale / seconds), kShortestHold, kLongestHold);
        if (*held < kQuick) cut = kQuickCut;
    }
    double refused = speed;
    if (held && *held < kBurst && answeredSinceRestart_ >= kBurstAnswers && cycleSeconds > 0) {
        const double bound = kDeliveredBound * deliveredInCycle_ / cycleSeconds;
        if (speed > 2 * bound) refused = bound;
    }
    NewCycle(now);
    refusedSpeed_ = refused;
    restartSpeed_ = cut * std::min(speed, refused);
    cutAt_ = now;
}

// Whether the refusal is taken for noise: while the pace stands aside, and
// when the last cycles show that slowing down did not help.
bool Pace::TakenForNoise(Clock::time_point now, std::optional<Duration> held) {
    if (stepAside_) {
        StepAside& aside = *stepAside_;
        ++aside.refusals;
        aside.delivered += deliveredInCycle_;
        aside.seconds += cycleStart_ ? Duration(now - *cycleStart_).count() : 0;
        NewCycle(now);
        // A burst spent at once after the wait is a limit's, never noise's;
        // so is going fast that delivers no more than going slowly did.
        const bool burst = held && *held < kBurst && answeredSinceRestart_ >= kBurstAnswers;
        if (burst || (aside.refusals >= kTrialRefusals &&
                      aside.delivered < kTrialGain * aside.slowYield * aside.seconds)) {
            refusedSpeed_ = aside.slowSpeed;
            restartSpeed_ = aside.slowSpeed;
            hold_ = kFirstHold;
            cutAt_ = now;
            stepAside_.reset();
            cycles_.clear();
            refusalsBeforeTrial_ = kRefusalsBeforeAnotherTrial;
        }
        return true;
    }
    if (refusalsBeforeTrial_ > 0) {
        --refusalsBeforeTrial_;
        return false;
    }
    if (!LooksLikeNoise()) return false;
    const qsizetype half = cycles_.size() / 2;
    double delivered = 0, seconds = 0;
    for (qsizetype i = half; i < cycles_.size(); ++i) {
        if (cycles_[i].seconds <= 0) continue; // the first, which began with the run
        delivered += cycles_[i].delivered;
        seconds += cycles_[i].seconds;
    }
    stepAside_ = StepAside{cycles_.last().speed, delivered / std::max(seconds, 1e-9)};
    NewCycle(now);
    return true;
}

// The cuts brought the speed down to 60 %, yet refusals came after about as
// many answers as before (not fewer answers at the faster speeds, nor more
// and more as it slowed), and fewer answers came a second, waits included.
bool Pace::LooksLikeNoise() const {
    if (cycles_.size() < kCyclesCompared) return false;
    const qsizetype half = cycles_.size() / 2;
    QList<int> answered, earlier, later;
    double earlierDelivered = 0, earlierSeconds = 0, laterDelivered = 0, laterSeconds = 0;
    for (qsizetype i = 0; i < cycles_.size(); ++i) {
        const Cycle& c = cycles_[i];
        answered << c.answered;
        (i < half ? earlier : later) << c.answered;
        if (c.seconds <= 0) continue; // the first, which began with the run
        (i < half ? earlierDelivered : laterDelivered) += c.delivered;
        (i < half ? earlierSeconds : laterSeconds) += c.seconds;
    }
    int rising = 0;
    for (qsizetype i = 2; i < answered.size(); ++i)
        rising += answered[i] > answered[i - 1];
    const double risingShare = double(rising) / double(std::max<qsizetype>(answered.size() - 2, 1));
    return cycles_.last().speed <= kFellTo * cycles_.first().speed &&
           Median(answered) >= kFewestAnswered && Median(later) < kAnswersGrew * Median(earlier) &&
           risingShare < kMostlyRising && earlierSeconds > 0 && laterSeconds > 0 &&
           laterDelivered / laterSeconds < earlierDelivered / earlierSeconds;
}

void Pace::Pause() {
    if (curveStart_ && lastStart_ && !restarting_) paused_ = Duration(*lastStart_ - *curveStart_);
    lastStart_.reset();
}
