// How long a throttled query waits, when it is given up, and the pace
// learned from throttles.
#include "common/Pace.h"
#include "common/QueryBackoff.h"
#include "platform/base/Failure.h"

#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

class ThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void waitsOfOneQuery_data();
    void waitsOfOneQuery();
    void givenUpAfterFifteenMinutes();
    void paceNoneUntilTheFirstThrottle();
    void paceSettlesUnderATokenBucket_data();
    void paceSettlesUnderATokenBucket();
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
    const QDateTime wall(QDate(2026, 12, 13), QTime(12, 0), QTimeZone::utc());
    QueryBackoff backoff;
    QList<int> got;
    const auto now = QueryBackoff::Clock::now();
    for (const QByteArray& retryAfter : retryAfters)
        got << int(
            std::chrono::duration_cast<std::chrono::seconds>(
                backoff.Next({503, "HTTP/1.1 503 Service Unavailable", retryAfter}, now, wall))
                .count());
    QCOMPARE(got, waits);
}

// Still throttled 15 min after the first throttle: given up with the last
// status line; another storefront starts the 15 min anew.
void ThrottleTest::givenUpAfterFifteenMinutes() {
    const Throttle busy{429, "HTTP/1.1 429 Too Many Requests", {}};
    const auto start = QueryBackoff::Clock::now();
    QueryBackoff backoff;
    backoff.Next(busy, start, {});
    backoff.Next(busy, start + 14min + 59s, {});
    backoff.Restart();
    backoff.Next(busy, start + 15min, {});
    QCOMPARE(backoff.Next(busy, start + 29min, {}), std::chrono::milliseconds(10s));
    try {
        backoff.Next(busy, start + 31min, {});
        QFAIL("not given up");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(),
                 QString("HTTP/1.1 429 Too Many Requests (still refused after 16 min of waiting)"));
    }
}

void ThrottleTest::paceNoneUntilTheFirstThrottle() {
    Pace pace;
    const auto t0 = Pace::Clock::now();
    for (int i = 0; i < 100; ++i) {
        pace.Starting(t0 + i * 1ms);
        pace.Answered();
        QCOMPARE(pace.EarliestStart(t0 + i * 1ms), t0 + i * 1ms);
    }
    QVERIFY(!pace.engaged());
    pace.Throttled(t0 + 100ms);
    QVERIFY(pace.engaged());
    // Twice the mean time a query took until then.
    QCOMPARE(qRound(pace.gap()->count() * 1000), 2);
}

void ThrottleTest::paceSettlesUnderATokenBucket_data() {
    QTest::addColumn<int>("queries");
    QTest::addColumn<int>("burst");
    QTest::addColumn<double>("rate");    // allowed a second
    QTest::addColumn<double>("penalty"); // s of refusals after an overdraw
    QTest::addColumn<double>("latency"); // s a query takes
    QTest::addColumn<int>("retryAfter"); // s; 0 for none
    QTest::addColumn<double>("slowest"); // times the bucket's minimum
    QTest::addColumn<int>("mostRefusals");
    QTest::newRow("medium run, 30 then 20/s, 5 s of 503")
        << 1296 << 30 << 20.0 << 5.0 << 0.003 << 0 << 1.3 << 25;
    QTest::newRow("the same over a slower line")
        << 1296 << 30 << 20.0 << 5.0 << 0.012 << 0 << 1.3 << 25;
    QTest::newRow("low run, 10 then 2/s, 429 with Retry-After 3")
        << 36 << 10 << 2.0 << 0.0 << 0.003 << 3 << 1.5 << 10;
    QTest::newRow("home line, 20 then 1.5/s") << 1296 << 20 << 1.5 << 5.0 << 0.15 << 0 << 1.3 << 25;
    QTest::newRow("slow line, quick service: 30 then 3/s")
        << 1296 << 30 << 3.0 << 5.0 << 0.25 << 0 << 1.3 << 25;
    QTest::newRow("high run, 30 then 2/s, 30 s of 503")
        << 12996 << 30 << 2.0 << 30.0 << 0.2 << 0 << 1.3 << 60;
}

// A service's token bucket in simulated time, asked as a run asks it: the
// pace before each query, each throttle waited out. The run ends within
// its bound of the bucket's own minimum, with few refusals.
void ThrottleTest::paceSettlesUnderATokenBucket() {
    QFETCH(int, queries);
    QFETCH(int, burst);
    QFETCH(double, rate);
    QFETCH(double, penalty);
    QFETCH(double, latency);
    QFETCH(int, retryAfter);
    QFETCH(double, slowest);
    QFETCH(int, mostRefusals);
    using Seconds = std::chrono::duration<double>;
    const auto t0 = Pace::Clock::now();
    const auto at = [t0](double s) {
        return t0 + std::chrono::duration_cast<Pace::Clock::duration>(Seconds(s));
    };
    const Throttle busy{503, "HTTP/1.1 503 Service Unavailable",
                        retryAfter ? QByteArray::number(retryAfter) : QByteArray()};
    Pace pace;
    double now = 0, tokens = burst, filled = 0, refusedUntil = -1;
    int refusals = 0;
    for (int answered = 0; answered < queries;) {
        QueryBackoff backoff;
        for (;;) {
            now = Seconds(pace.EarliestStart(at(now)) - t0).count();
            pace.Starting(at(now));
            tokens = std::min<double>(burst, tokens + (now - filled) * rate);
            filled = now;
            bool ok = false;
            if (now >= refusedUntil && tokens >= 1) {
                tokens -= 1;
                ok = true;
            } else if (now >= refusedUntil) {
                refusedUntil = now + penalty;
            }
            now += latency;
            if (ok) {
                pace.Answered();
                ++answered;
                break;
            }
            ++refusals;
            pace.Throttled(at(now));
            now += Seconds(backoff.Next(busy, at(now), {})).count();
        }
    }
    const double minimum = (queries - burst) / rate;
    QVERIFY2(now <= slowest * minimum, qPrintable(QString("%1 s for %2 s").arg(now).arg(minimum)));
    QVERIFY2(refusals <= mostRefusals, qPrintable(QString::number(refusals)));
}

QTEST_MAIN(ThrottleTest)
#include "tst_throttle.moc"
