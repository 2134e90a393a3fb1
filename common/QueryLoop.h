#pragma once

#include "common/Pace.h"
#include "common/RunClock.h"
#include "common/Throttle.h"

#include <functional>

// One query of a run until it is answered: the pace kept before it, every
// throttle waited out and the query asked again, given up 15 min after its
// first throttle. The asking, the clock and the waiting are the caller's:
// the window handles its events while it waits, a simulation moves its
// clock on.
class QueryLoop {
public:
    using Clock = RunClock::Clock;
    enum class WaitEnd {
        Elapsed,
        Stopped,           // the run is to stop (Abort, a confirmed close)
        StorefrontChanged, // a throttle's wait: another storefront was chosen
    };
    struct Waiting {
        Clock::time_point until;
        // The refusal being waited out; none for the pace's gap.
        const Throttle* throttle = nullptr;
    };
    using Ask = std::function<QueryAnswer()>;
    using Wait = std::function<WaitEnd(const Waiting&)>;

    QueryLoop(Pace& pace, const RunClock& clock, Wait wait);

    // Asks until ask answers the query: true then. False when a wait was
    // stopped; the query was not answered. Throws what ask throws, and
    // Failure (QueryBackoff::GiveUpMessage) when the query is given up.
    bool Run(const Ask& ask);

private:
    Pace& pace_;
    const RunClock& clock_;
    Wait wait_;
};
