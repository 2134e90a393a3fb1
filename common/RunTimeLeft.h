#pragma once

#include <QString>
#include <chrono>
#include <deque>
#include <optional>

// How long a run has left, told by the run as it goes: each Start begins
// afresh, each Step says how far the run has come. Time points are passed
// in, so that tests need no real waiting.
//
// The estimate is the steps left times the mean time of a step over about
// the last 2 minutes: the steps that ended within 2 minutes of the last one,
// timed from the end of the step before them (from the Start for the first),
// so that waits and gaps between queries count. The step under way counts
// too once it has taken longer than that mean, as a step ending now: a long
// wait raises the estimate while it lasts, and once the steps come again
// the window forgets it within 2 minutes.
//
// Nothing is told before the run has gone on for 30 s from its Start, nor
// before it has finished a step.
class RunTimeLeft {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuietFor{30};
    static constexpr std::chrono::minutes kWindow{2};

    // A run starts at now with doneBefore of its steps done (0, or where a
    // stopped run that it continues stopped). Forgets the run before.
    void Start(Clock::time_point now, int doneBefore = 0);
    // The run has done done of total steps (total may span several seeds).
    // A report that does not move done on only updates total; one that goes
    // back measures afresh from there.
    void Step(Clock::time_point now, int done, int total);

    // The time left as of now; none before 30 s or the first step.
    std::optional<std::chrono::nanoseconds> Left(Clock::time_point now) const;
    // Left as the window shows it, e.g. "about 12 min left"; empty when none.
    QString Text(Clock::time_point now) const;
    // How a time left reads. Minutes are rounded up: under a minute reads
    // "less than a minute left", 60 s "about 1 min left", 61 s "about 2 min
    // left", up to "about 59 min left". From 59 min and a second on, the
    // minutes are rounded up to a multiple of 5 and read in hours: "about
    // 1 h left" up to 60 min, "about 1 h 5 min left" from 60 min and a
    // second, "about 1 h 40 min left", "about 2 h left".
    static QString TextOf(std::chrono::nanoseconds left);

private:
    struct Sample {
        Clock::time_point at;
        int done;
    };
    // The mean time of a step over the window that ends at end, whose last
    // step ended then, with lastDone steps done.
    Clock::duration MeanUpTo(Clock::time_point end, int lastDone) const;

    std::optional<Clock::time_point> start_;
    int total_ = 0;
    // The Start, then each step that moved done on, back to the last one at
    // or before the window's start.
    std::deque<Sample> samples_;
};
