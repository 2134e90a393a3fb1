#pragma once

#include <QList>
#include <chrono>
#include <optional>

// The least time between the starts of two queries, for every storefront
// and host alike. There is none until the service first asks to slow down;
// from then on it adapts, for as long as the program runs.
//
// Services that throttle mostly behave like a token bucket: a burst of
// requests goes through, then a steady rate, and asking faster for long
// empties the bucket. So each stretch of queries that ends in a throttle
// tells how many were answered (n) in how long (t): about burst + rate * t.
// Two stretches at different speeds give the rate (the slope of n over t),
// and the pace is set just under it.
//
// The first throttle only says that queries back to back were too fast: the
// pace starts at half that speed and quickens by 1 % with each answer, up
// to that speed, until the second throttle. Stretches that were burst alone
// differ by a query or two and tell no rate; they bound it instead, and the
// pace is set there, so that the next stretch runs long enough to tell it.
// From then on each answer narrows the pace a little, so that a rate that
// rose is found again, and each throttle widens it at least a little, so
// that a wrong estimate cannot keep the service refusing.
class Pace {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::duration<double>;

    // Whether queries are paced: the service has asked to slow down.
    bool engaged() const { return gap_.has_value(); }
    std::optional<Duration> gap() const { return gap_; }
    // When the next query may start; now when the pace is not engaged.
    Clock::time_point EarliestStart(Clock::time_point now) const;

    // A query starts.
    void Starting(Clock::time_point now);
    // The query was answered, or throttled.
    void Answered();
    void Throttled(Clock::time_point now);
    // Queries stop for a while (a run ended): what comes after is a new
    // stretch.
    void Pause();

private:
    struct Stretch {
        double seconds;
        double answered;
    };
    static constexpr double kFirstGapOfMeanQuery = 2.0;
    static constexpr double kUnderRate = 0.97;
    static constexpr double kProbing = 0.01;
    static constexpr double kNarrowing = 0.0002;
    static constexpr double kLeastWidening = 1.2;
    static constexpr qsizetype kStretchesKept = 4;
    static constexpr double kLeastSpread = 10; // answers between the stretches fitted
    static constexpr Duration kBurstAlone{
        0.2}; // a first stretch this short had no refill to speak of
    static constexpr Duration kShortestGap{0.001};
    static constexpr Duration kLongestGap{30.0};

    std::optional<double> Rate() const;
    double FewestAnswered() const;

    std::optional<Duration> gap_;
    Duration fastest_{0}; // back to back, as before the first throttle
    int burst_ = 0;       // answered before the first throttle, when that was burst alone
    std::optional<Clock::time_point> lastStart_;
    std::optional<Clock::time_point> stretchStart_;
    int answered_ = 0;
    QList<Stretch> stretches_;
};
