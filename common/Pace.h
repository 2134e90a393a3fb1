#pragma once

#include <QList>
#include <chrono>
#include <optional>

// The least time between the starts of two queries, for every storefront
// and host alike. There is none until the service first refuses a query
// (429 or 503) after an answered one; from then on it adapts, for as long
// as the program runs.
//
// A refusal may say that queries come too fast for the service's limit, or
// nothing about the client at all (a brief overload, a host restarting).
// One refusal cannot tell the two apart, so the pace answers each alike,
// in a way that costs little when it was noise and finds the limit when it
// was not, whatever shape that limit has:
//
// - The speed the refused query went at (never faster than queries can go
//   back to back) is cut to 80 %, to 60 % when the refusal came within a
//   second of the previous one's (the pace is far too fast then).
// - From there the speed goes back toward the refused one along a cubic
//   over a hold time: quickly at first, slowly near the speed that was
//   refused, then, past the hold time, on beyond it ever faster, so that a
//   limit that rose is found again.
// - The hold is short after a pace that held long (the refusal was likely
//   noise, or the limit is well known) and long after a quick refusal (the
//   limit is near), in between in inverse proportion to how long the pace
//   held: about 700 s² divided by that time, within 1 to 45 s. A refusal
//   that costs more than the usual 5 s of waiting (a service that goes on
//   refusing for a while, a long Retry-After) makes the hold longer, by the
//   cost's share over 5 s to the power 1.5, up to 3 min.
// - A burst spent within a quarter of a second of the last wait says that
//   the speed is far above what the service gives: the refused speed is
//   then taken as at most four times what the service delivered since the
//   last refusal, wait included.
// - Refusals that go on coming after about as many answers, while the cuts
//   have brought the speed down to 60 % and that cost answers over time,
//   are not about the speed: the pace steps aside (queries go back to back
//   and refusals cost their wait only) until going fast stops paying, when
//   it takes up the slower speed again.
//
// How fast queries go back to back is learned only from answered queries,
// so that a refused first query cannot set a floor.
class Pace {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::duration<double>;

    // Whether queries are paced: a refusal came after an answered query.
    bool engaged() const { return refusedSpeed_.has_value(); }
    // The least time between the last query's start and the next one's, if
    // any.
    std::optional<Duration> gap() const;
    // When the next query may start; now when no gap holds it back.
    Clock::time_point EarliestStart(Clock::time_point now) const;

    // A query starts.
    void Starting(Clock::time_point now);
    // The query started last was answered (after any refusals it met).
    void Answered(Clock::time_point now);
    // The query started last met a 429 or 503, whether another address
    // then answered it or it is to be asked again.
    void Refused(Clock::time_point now);
    // Queries stop for a while (a run ended): the pace takes up where it
    // stood when they start again.
    void Pause();

private:
    // From one refusal to the next.
    struct Cycle {
        double speed;   // queries a second when refused
        int answered;   // since the queries started again
        int delivered;  // since the refusal before, its wait included
        double seconds; // from the refusal before; 0 for the first
    };
    // The pace stepped aside: refusals are taken for noise.
    struct StepAside {
        double slowSpeed; // the speed it stepped aside from
        double slowYield; // answers a second at the slow speeds
        int refusals = 0; // since then
        int delivered = 0;
        double seconds = 0;
    };

    static constexpr double kCut = 0.8;
    static constexpr double kQuickCut = 0.6;
    static constexpr Duration kQuick{1.0};
    static constexpr double kHoldScale = 700; // s²: hold × how long the pace held
    static constexpr Duration kFirstHold{15.0};
    static constexpr Duration kShortestHold{1.0};
    static constexpr Duration kLongestHold{45.0};
    static constexpr Duration kLongestCostlyHold{180.0};
    static constexpr Duration kUsualCost{5.0};
    static constexpr double kCostWeight = 1.5;
    static constexpr double kProbe = 2.0; // past the hold, in refused speeds a hold cubed
    static constexpr Duration kBurst{0.25};
    static constexpr int kBurstAnswers = 15;
    static constexpr double kDeliveredBound = 4.0;
    static constexpr qsizetype kCyclesCompared = 4;
    static constexpr double kFellTo = 0.6;
    static constexpr int kFewestAnswered = 20;
    static constexpr double kAnswersGrew = 1.5;
    static constexpr double kMostlyRising = 0.75;
    static constexpr int kTrialRefusals = 2;
    static constexpr double kTrialGain = 1.1;
    static constexpr int kRefusalsBeforeAnotherTrial = 12;
    static constexpr Duration kLongestGap{30.0};
    // The weight of each answered query's time in the back-to-back time.
    static constexpr double kLearning = 0.1;

    // Queries a second at `at` on the curve since the last refusal.
    double SpeedAt(Clock::time_point at) const;
    bool TakenForNoise(Clock::time_point now, std::optional<Duration> held);
    bool LooksLikeNoise() const;
    void NewCycle(Clock::time_point now);

    std::optional<double> queryTime_;    // s an answered query takes, back to back
    std::optional<double> refusedSpeed_; // queries a second when last refused
    double restartSpeed_ = 0;            // queries a second right after that refusal
    Duration hold_ = kFirstHold;
    std::optional<Clock::time_point> curveStart_; // the first start after the refusal
    std::optional<Clock::time_point> lastStart_;
    bool restarting_ = false;                // the next start begins the curve anew
    std::optional<Duration> paused_;         // the place on the curve where queries paused
    std::optional<Clock::time_point> cutAt_; // a refusal cut the speed; not yet answered
    int answeredSinceRestart_ = 0;
    bool refusedThisQuery_ = false;
    std::optional<Clock::time_point> cycleStart_; // the last refusal that counted
    int deliveredInCycle_ = 0;
    QList<Cycle> cycles_; // the last ones
    std::optional<StepAside> stepAside_;
    int refusalsBeforeTrial_ = 0;
};
