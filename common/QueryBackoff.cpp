#include "common/QueryBackoff.h"

#include "platform/base/Failure.h"
#include "platform/net/RetryAfter.h"

#include <algorithm>

std::chrono::milliseconds QueryBackoff::Next(const Throttle& throttle, Clock::time_point now,
                                             const QDateTime& wallNow) {
    using namespace std::chrono;
    if (!first_) first_ = now;
    const auto waited = now - *first_;
    if (waited >= kGiveUpAfter)
        throw Failure(QStringLiteral("%1 (still refused after %2 min of waiting)")
                          .arg(throttle.statusLine)
                          .arg(duration_cast<minutes>(waited).count()));
    if (const auto asked = RetryAfterDelay(throttle.retryAfter, wallNow))
        return std::clamp<seconds>(*asked, kShortestAsked, kLongestAsked);
    const seconds wait =
        std::min<seconds>(kFirstWait * (1 << std::min(doublings_, 8)), kLongestWait);
    ++doublings_;
    return wait;
}

void QueryBackoff::Restart() {
    first_.reset();
    doublings_ = 0;
}
