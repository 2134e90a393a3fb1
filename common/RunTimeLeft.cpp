/*
 * Keeps (time, steps done) samples from Start and from each Step that moves done forward. They are
 * trimmed to the 2-minute window plus one sample at or before its start. Left divides the time
 * since that oldest kept sample by the steps done since then, and multiplies the result by the
 * steps left.
 */
#include "common/RunTimeLeft.h"

#include <algorithm>

void RunTimeLeft::Start(Clock::time_point now, int doneBefore) {
    start_ = now;
    total_ = 0;
    samples_.assign({{now, doneBefore}});
}

void RunTimeLeft::Step(Clock::time_point now, int done, int total) {
    // A Step without a Start starts the run at that step's time, with none done.
    if (!start_) Start(now);
    total_ = total;
    const int last = samples_.back().done;
    if (done == last) return;
    if (done < last) {
        samples_.assign({{now, done}});
        return;
    }
    samples_.push_back({now, done});
    // One sample at or before the window's start is kept: the window is
    // timed from it.
    while (samples_.size() > 2 && samples_[1].at <= now - kWindow)
        samples_.pop_front();
}

RunTimeLeft::Clock::duration RunTimeLeft::MeanUpTo(Clock::time_point end, int lastDone) const {
    auto from = samples_.begin();
    for (auto it = samples_.begin(); it != samples_.end() && it->at <= end - kWindow; ++it)
        from = it;
    // E.g. samples (0 s, 10 done) and (90 s, 13), end 90 s: no sample lies before the window, so
    // from is the first, and the mean is 90 s / 3 = 30 s.
    return (end - from->at) / (lastDone - from->done);
}

std::optional<std::chrono::nanoseconds> RunTimeLeft::Left(Clock::time_point now) const {
    if (!start_ || now - *start_ < kQuietFor || samples_.size() < 2) return std::nullopt;
    const Sample& last = samples_.back();
    Clock::duration mean = MeanUpTo(last.at, last.done);
    // The running step counts as ending now with one more step done: with the samples above at now
    // 140 s, the mean becomes 140 s / 4 = 35 s, and it can only raise the mean.
    if (now - last.at > mean) mean = std::max(mean, MeanUpTo(now, last.done + 1));
    // Steps left never fall below zero.
    return mean * std::max(0, total_ - last.done);
}

QString RunTimeLeft::Text(Clock::time_point now) const {
    const auto left = Left(now);
    return left ? TextOf(*left) : QString();
}

QString RunTimeLeft::TextOf(std::chrono::nanoseconds left) {
    using namespace std::chrono;
    if (left < 1min) return QStringLiteral("less than a minute left");
    const auto wholeMinutes = ceil<minutes>(left).count();
    if (wholeMinutes < 60) return QStringLiteral("about %1 min left").arg(wholeMinutes);
    // Rounds the minutes up to a multiple of 5: 61 min becomes 65, which reads "1 h 5 min".
    const auto fives = (wholeMinutes + 4) / 5 * 5;
    const auto hours = fives / 60;
    const auto rest = fives % 60;
    return rest == 0 ? QStringLiteral("about %1 h left").arg(hours)
                     : QStringLiteral("about %1 h %2 min left").arg(hours).arg(rest);
}
