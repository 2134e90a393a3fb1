/*
 * Works out each throttled wait from Retry-After or from a doubling delay, never ending past 15
 * min after the query's first throttle.
 */
#include "common/QueryBackoff.h"

#include "platform/net/RetryAfter.h"

#include <algorithm>

QueryBackoff::Wait QueryBackoff::Next(const Throttle& throttle, Clock::time_point now,
                                      const QDateTime& wallNow) {
    using namespace std::chrono;
    if (!first_) first_ = now;
    milliseconds wait;
    if (const auto asked = RetryAfterDelay(throttle.retryAfter, wallNow)) {
        wait = std::clamp<seconds>(*asked, kShortestAsked, kLongestAsked);
    } else {
        // The shift is capped at 8, so the waits run 5, 10, 20 and 40 s, then stay at 60 s.
        wait = std::min<seconds>(kFirstWait * (1 << std::min(doublings_, 8)), kLongestWait);
        ++doublings_;
    }
    // For example, at 14 min 58 s after the first throttle a 5 s wait becomes 2 s and last; a time
    // already past gives zero.
    const auto left = ceil<milliseconds>(*first_ + kGiveUpAfter - now);
    if (wait < left) return {wait, false};
    return {std::max(left, milliseconds::zero()), true};
}

QString QueryBackoff::GiveUpMessage(const Throttle& throttle) {
    return QStringLiteral("%1 (still refused after %2 min of waiting)")
        .arg(throttle.statusLine)
        .arg(kGiveUpAfter.count());
}

void QueryBackoff::Restart() {
    first_.reset();
    doublings_ = 0;
}
