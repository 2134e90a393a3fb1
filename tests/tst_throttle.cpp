// How long a throttled query waits, when it is given up, and the pace kept
// between queries, run through the query loop that the window uses against
// services in simulated time.
#include "common/Pace.h"
#include "common/QueryBackoff.h"
#include "common/QueryLoop.h"
#include "platform/base/Failure.h"

#include <QTest>
#include <QTimeZone>
#include <random>

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

namespace {

const QDateTime kWallStart(QDate(2026, 12, 13), QTime(12, 0), QTimeZone::utc());

// A run's clock that only moves when told to.
class SimulatedClock final : public RunClock {
public:
    Clock::time_point Now() const override { return origin_ + Ticks(now_); }
    QDateTime WallNow() const override { return kWallStart.addMSecs(qint64(now_ * 1000)); }
    void Pass(std::chrono::milliseconds span) override { now_ += Seconds(span).count(); }

    double seconds() const { return now_; }
    void MoveTo(Clock::time_point t) { now_ = std::max(now_, Seconds(t - origin_).count()); }
    void Advance(double seconds) { now_ += seconds; }
    static Clock::duration Ticks(double s) {
        return std::chrono::duration_cast<Clock::duration>(Seconds(s));
    }

private:
    Clock::time_point origin_ = Clock::now();
    double now_ = 0;
};

// The query loop with the program's pace, whose waits move clock on to
// their end; each throttle's wait counted in throttleWaits, if given.
QueryLoop SimulatedLoop(Pace& pace, SimulatedClock& clock, int* throttleWaits = nullptr) {
    return QueryLoop(pace, clock, [&clock, throttleWaits](const QueryLoop::Waiting& waiting) {
        if (waiting.throttle && throttleWaits) ++*throttleWaits;
        clock.MoveTo(waiting.until);
        return QueryLoop::WaitEnd::Elapsed;
    });
}

// A completion service as a simulation sees it: each query one request,
// judged when it starts, answered after the latency.
struct Service {
    int burst = 0;           // a token bucket, full at the start; 0: no limit
    double rate = 0;         // tokens a second
    double laterRate = 0;    // from the run's middle query on; 0: rate
    double penalty = 5;      // s in which every request is refused after one found no token
    double noise = 0;        // share of the admitted requests refused all the same
    QByteArray retryAfter{}; // of each refusal
};

struct Outcome {
    double seconds = 0;
    int refusals = 0;
    int refusalsAfterAMinute = 0;
    int noiseRefusals = 0;
};

// A run of `queries` queries through the query loop with the program's
// pace and waits: the loop's waits move the clock on to their end.
Outcome Simulate(const Service& s, double latency, int queries, std::uint64_t seed) {
    SimulatedClock clock;
    Pace pace;
    QueryLoop loop = SimulatedLoop(pace, clock);
    std::mt19937_64 random(seed);
    const auto chance = [&random] { return double(random() >> 11) * 0x1.0p-53; };
    double tokens = s.burst, filled = 0, refusedUntil = -1;
    Outcome out;
    for (int query = 0; query < queries; ++query) {
        const double rate = s.laterRate > 0 && query >= queries / 2 ? s.laterRate : s.rate;
        loop.Run([&] {
            const double now = clock.seconds();
            bool admitted = true;
            if (s.burst > 0) {
                tokens = std::min<double>(s.burst, tokens + (now - filled) * rate);
                filled = now;
                admitted = now >= refusedUntil && tokens >= 1;
                if (admitted)
                    tokens -= 1;
                else if (now >= refusedUntil)
                    refusedUntil = now + s.penalty;
            }
            if (admitted && s.noise > 0 && chance() < s.noise) {
                admitted = false;
                ++out.noiseRefusals;
            }
            clock.Advance(latency);
            QueryAnswer answer;
            if (admitted) return answer;
            ++out.refusals;
            if (now >= 60) ++out.refusalsAfterAMinute;
            answer.throttled = true;
            answer.refusal = Throttle{503, "HTTP/1.1 503 Service Unavailable", s.retryAfter};
            return answer;
        });
    }
    out.seconds = clock.seconds();
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Service)

class ThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void waitsOfOneQuery_data();
    void waitsOfOneQuery();
    void waitCutAtFifteenMinutes();
    void paceNoneUntilAnAnsweredQueryIsRefused();
    void refusalAnsweredElsewhereReachesThePace();
    void paceHoldsOnServices_data();
    void paceHoldsOnServices();
};

void ThrottleTest::waitsOfOneQuery_data() {
    QTest::addColumn<QByteArrayList>("retryAfters"); // of each throttle in turn
    QTest::addColumn<QList<int>>("waits");           // seconds
    QTest::newRow("5 s, doubling, at most 60")
        << QByteArrayList(7) << QList<int>{5, 10, 20, 40, 60, 60, 60};
    QTest::newRow("as asked, within 1 to 300 s")
        << QByteArrayList{"3", "0", "1000", "Sun, 13 Dec 2026 12:00:30 GMT", "x"}
        << QList<int>{3, 1, 300, 30, 5};
}

void ThrottleTest::waitsOfOneQuery() {
    QFETCH(QByteArrayList, retryAfters);
    QFETCH(QList<int>, waits);
    QueryBackoff backoff;
    QList<int> got;
    const auto now = QueryBackoff::Clock::now();
    for (const QByteArray& retryAfter : retryAfters)
        got << int(
            std::chrono::duration_cast<std::chrono::seconds>(
                backoff.Next({503, "HTTP/1.1 503 Service Unavailable", retryAfter}, now, kWallStart)
                    .span)
                .count());
    QCOMPARE(got, waits);
}

// A query refused every time: its waits run to exactly 15 min after its
// first refusal, the last one cut there, and it then fails without being
// asked again.
void ThrottleTest::waitCutAtFifteenMinutes() {
    SimulatedClock clock;
    Pace pace;
    QList<double> asked;
    QueryLoop loop = SimulatedLoop(pace, clock);
    try {
        loop.Run([&] {
            asked << clock.seconds();
            QueryAnswer answer;
            answer.throttled = true;
            answer.refusal = Throttle{429, "HTTP/1.1 429 Too Many Requests", {}};
            return answer;
        });
        QFAIL("not given up");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(),
                 QString("HTTP/1.1 429 Too Many Requests (still refused after 15 min of waiting)"));
    }
    // 5, 10, 20, 40, then 60 s at a time.
    QCOMPARE(asked.mid(0, 6), (QList<double>{0, 5, 15, 35, 75, 135}));
    QVERIFY(asked.last() < 900);
    QCOMPARE(clock.seconds(), 900.0);
}

// Nothing paces queries until a refusal comes after an answered query, and
// how fast queries go is learned from answered ones only: a first query
// refused (after a slow chain of addresses) sets no floor.
void ThrottleTest::paceNoneUntilAnAnsweredQueryIsRefused() {
    const auto t0 = Pace::Clock::now();
    const auto at = [t0](double s) { return t0 + SimulatedClock::Ticks(s); };
    Pace pace;
    pace.Starting(at(0));
    pace.Refused(at(2)); // the first query, after two seconds of addresses
    QVERIFY(!pace.engaged());
    double now = 7;
    for (int i = 0; i < 100; ++i, now += 0.01) {
        QCOMPARE(pace.EarliestStart(at(now)), at(now));
        pace.Starting(at(now));
        pace.Answered(at(now + 0.01));
    }
    pace.Starting(at(now));
    pace.Refused(at(now + 0.01));
    QVERIFY(pace.engaged());
    // Back to back was 10 ms a query: the pace starts from 80 % of that
    // speed, not from the refused first query's 2 s.
    pace.Starting(at(now + 5));
    QCOMPARE(qRound(pace.gap()->count() * 1e4), qRound(0.01 / 0.8 * 1e4));
}

// A query that one address refused and another answered is not waited,
// and the pace hears of the refusal.
void ThrottleTest::refusalAnsweredElsewhereReachesThePace() {
    SimulatedClock clock;
    Pace pace;
    int waits = 0;
    QueryLoop loop = SimulatedLoop(pace, clock, &waits);
    for (int i = 0; i < 20; ++i)
        QVERIFY(loop.Run([&] {
            clock.Advance(0.05);
            return QueryAnswer{};
        }));
    QVERIFY(loop.Run([&] {
        clock.Advance(0.05);
        QueryAnswer answer;
        answer.refusal = Throttle{503, "HTTP/1.1 503 Service Unavailable", {}};
        return answer;
    }));
    QCOMPARE(waits, 0);
    QVERIFY(pace.engaged());
}

void ThrottleTest::paceHoldsOnServices_data() {
    QTest::addColumn<Service>("service");
    QTest::addColumn<double>("latency"); // s a request takes
    QTest::addColumn<int>("queries");
    QTest::addColumn<double>("bound"); // times the least the service allows
    QTest::addColumn<bool>("fewRefusals");
    QTest::addColumn<quint64>("seed");
    const auto row = [](const char* name, Service service, double latency, int queries,
                        double bound, bool fewRefusals) {
        const QList<quint64> seeds =
            service.noise > 0 ? QList<quint64>{1, 2, 3} : QList<quint64>{1};
        for (const quint64 seed : seeds)
            QTest::addRow("%s%s", name,
                          service.noise > 0 ? qPrintable(QString(", seed %1").arg(seed)) : "")
                << service << latency << queries << bound << fewRefusals << seed;
    };
    const Service quick{.burst = 30, .rate = 20};
    const Service slow{.burst = 30, .rate = 3};
    row("burst 30, then 20/s", quick, 0.005, 1296, 1.6, false);
    row("burst 10, then 2/s", {.burst = 10, .rate = 2}, 0.005, 36, 1.3, false);
    row("burst 30, then 3/s", slow, 0.2, 1296, 1.3, true);
    row("burst 5, then 0.5/s", {.burst = 5, .rate = 0.5}, 0.3, 400, 1.3, true);
    row("3/s rising to 6/s at the half", {.burst = 30, .rate = 3, .laterRate = 6}, 0.2, 1296, 1.3,
        true);
    row("6/s falling to 3/s at the half", {.burst = 30, .rate = 6, .laterRate = 3}, 0.1, 1296, 1.3,
        true);
    row("no limit, 1 % refused at random", {.noise = 0.01}, 0.15, 1296, 1.6, false);
    row("no limit, 0.3 % refused at random", {.noise = 0.003}, 0.15, 13000, 1.3, false);
    row("burst 30, then 3/s, 0.3 % at random", {.burst = 30, .rate = 3, .noise = 0.003}, 0.2, 13000,
        1.3, false);
    row("burst 30, then 20/s, 0.5 % at random", {.burst = 30, .rate = 20, .noise = 0.005}, 0.005,
        1296, 2.0, false);
    row("burst 30, then 20/s, a high run", quick, 0.005, 13000, 1.3, true);
    row("burst 30, then 20/s, over a slower line", quick, 0.012, 1296, 1.6, false);
    row("home line, burst 20, then 1.5/s", {.burst = 20, .rate = 1.5}, 0.15, 1296, 1.3, true);
    row("429 with Retry-After 3, burst 10, then 2/s",
        {.burst = 10, .rate = 2, .penalty = 0, .retryAfter = "3"}, 0.003, 36, 1.3, false);
    row("30 s of refusals after each, burst 30, then 2/s", {.burst = 30, .rate = 2, .penalty = 30},
        0.2, 12996, 1.3, true);
}

// The least a service allows: the requests back to back, or the bucket's
// refill, whichever is slower, plus 5 s for each refusal at random (the
// wait it costs at least).
void ThrottleTest::paceHoldsOnServices() {
    QFETCH(Service, service);
    QFETCH(double, latency);
    QFETCH(int, queries);
    QFETCH(double, bound);
    QFETCH(bool, fewRefusals);
    QFETCH(quint64, seed);
    const Outcome out = Simulate(service, latency, queries, seed);
    double least = queries * latency;
    if (service.burst > 0) {
        const double refill = service.laterRate > 0 ? (queries / 2 - service.burst) / service.rate +
                                                          (queries / 2) / service.laterRate
                                                    : (queries - service.burst) / service.rate;
        least = std::max(least, refill);
    }
    least += 5.0 * out.noiseRefusals;
    qInfo("%.3f x the least (%.0f s of %.0f s), %d refusals, %d after the first minute",
          out.seconds / least, out.seconds, least, out.refusals, out.refusalsAfterAMinute);
    QVERIFY2(out.seconds <= bound * least, qPrintable(QString("%1 s, %2 x the least, %3 refusals")
                                                          .arg(out.seconds)
                                                          .arg(out.seconds / least)
                                                          .arg(out.refusals)));
    // Each refusal counts against the client: after the first minute, at
    // most one in 20 s.
    if (fewRefusals)
        QVERIFY2(out.refusalsAfterAMinute <= (out.seconds - 60) / 20,
                 qPrintable(QString("%1 refusals after the first minute of %2 s")
                                .arg(out.refusalsAfterAMinute)
                                .arg(out.seconds)));
}

QTEST_MAIN(ThrottleTest)
#include "tst_throttle.moc"
