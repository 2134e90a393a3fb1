/*
 * Takes one query through to its answer, using the pace and a QueryBackoff. Each round waits
 * through the caller's wait_ until the pace allows a start, asks the query, and reports to the
 * pace any refusal and any success. A throttled answer is waited out for the backoff's span and
 * then asked again. Another storefront chosen during that wait restarts the backoff, and a stopped
 * wait returns false.
 */
#include "common/QueryLoop.h"

#include "common/QueryBackoff.h"
#include "platform/base/Failure.h"

QueryLoop::QueryLoop(Pace& pace, const RunClock& clock, Wait wait)
    : pace_(pace), clock_(clock), wait_(std::move(wait)) {}

bool QueryLoop::Run(const Ask& ask) {
    QueryBackoff backoff;
    for (;;) {
        if (wait_({pace_.EarliestStart(clock_.Now())}) == WaitEnd::Stopped) return false;
        pace_.Starting(clock_.Now());
        const QueryAnswer answer = ask();
        const auto now = clock_.Now();
        // A refusal reaches the pace also when another address answered.
        if (answer.refusal) pace_.Refused(now);
        if (!answer.throttled) {
            pace_.Answered(now);
            return true;
        }
        // A throttled answer that carries no refusal is backed off as a default Throttle.
        const Throttle refusal = answer.refusal.value_or(Throttle{});
        const QueryBackoff::Wait wait = backoff.Next(refusal, now, clock_.WallNow());
        switch (wait_({now + wait.span, &refusal})) {
        case WaitEnd::Stopped:
            return false;
        case WaitEnd::StorefrontChanged:
            backoff.Restart();
            break;
        case WaitEnd::Elapsed:
            // Only once the backoff's last wait has run out is the query given up.
            if (wait.last) throw Failure(QueryBackoff::GiveUpMessage(refusal));
            break;
        }
    }
}
