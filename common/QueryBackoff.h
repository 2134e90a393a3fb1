#pragma once

#include "common/Throttle.h"

#include <QDateTime>
#include <chrono>
#include <optional>

// How long a throttled query waits before it is asked again, and when it is
// given up. One object serves one query.
class QueryBackoff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kGiveUpAfter{15};
    static constexpr std::chrono::seconds kFirstWait{5};
    static constexpr std::chrono::seconds kLongestWait{60};
    static constexpr std::chrono::seconds kShortestAsked{1};
    static constexpr std::chrono::seconds kLongestAsked{300};

    struct Wait {
        std::chrono::milliseconds span;
        // The wait ends the query's 15 min: once it is over, the query is
        // given up (GiveUp) instead of asked again.
        bool last = false;
    };

    // The wait after a throttle at now: what the reply's Retry-After asks
    // (a date read against wallNow), kept within 1 to 300 s; without one,
    // 5 s, doubled at each further throttle of the query, at most 60 s. A
    // wait that would end past 15 min after the query's first throttle is
    // cut there.
    Wait Next(const Throttle& throttle, Clock::time_point now, const QDateTime& wallNow);
    // The failure of a query given up: the last reply's status line and how
    // long it waited.
    static QString GiveUpMessage(const Throttle& throttle);
    // The query is asked anew (another storefront): its next throttle is its
    // first.
    void Restart();

private:
    std::optional<Clock::time_point> first_;
    int doublings_ = 0;
};
