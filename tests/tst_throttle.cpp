// What a throttle is, how long a throttled query waits, when it is given up,
// and the pace learned from throttles.
#include "common/CompletionService.h"
#include "common/Pace.h"
#include "common/QueryBackoff.h"
#include "platform/base/Failure.h"
#include "platform/net/HttpClient.h"
#include "platform/text/StringList.h"
#include "tests/support/FakeServer.h"
#include "tests/support/StorefrontStandIn.h"

#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

using Handler = StorefrontStandIn::Handler;

const QString kUk = QStringLiteral("completion.amazon.co.uk");
const QString kDe = QStringLiteral("completion.amazon.de");
const QString kDeSite = QStringLiteral("www.amazon.de");

// A reply with this status line and, when given, this Retry-After.
StorefrontStandIn::Handler Refusal(int status, const QString& retryAfter = {}) {
    return [status, retryAfter](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        if (!retryAfter.isEmpty()) res.set_header("Retry-After", retryAfter.toStdString());
    };
}

// DE's addresses at the stand-in, the old path of the US and the UK at a
// scripted server.
struct Service {
    explicit Service(FakeServer::Handler oldPathHandler =
                         [](const RecordedRequest&, int) {
                             return ScriptedReply::status("HTTP/1.1 404 Not Found");
                         })
        : oldPath(std::move(oldPathHandler)) {
        client.setConnectTo(oldPath.routes({kUsCompletionHost, kUkCompletionHost}) +
                            standIn.routes());
        client.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    }
    // The outcome of one query: the throttle's status and Retry-After, the
    // failure's message, or the suggestions.
    QString ask(const QString& code, const QString& query = "mug") {
        StringList keys;
        int entry = 0;
        while (Storefronts()[size_t(entry)].code != code)
            ++entry;
        try {
            if (const auto throttle = service.Ask(client, entry, query, keys))
                return QStringLiteral("throttled %1 [%2]")
                    .arg(throttle->statusLine, QString::fromLatin1(throttle->retryAfter));
        } catch (const Failure& failure) {
            return "failed " + failure.message();
        }
        return keys.items().join(u'|');
    }
    QStringList hostsAsked(qsizetype from) const {
        QStringList hosts;
        for (const QByteArray& host : standIn.hostsAsked().mid(from))
            hosts << QString::fromLatin1(host);
        return hosts;
    }

    FakeServer oldPath;
    StorefrontStandIn standIn;
    HttpClient client;
    CompletionService service;
};

} // namespace

class ThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void throttleAtTheCurrentService_data();
    void throttleAtTheCurrentService();
    void throttleAtTheOldPath();
    void rememberedAddressLater_data();
    void rememberedAddressLater();
    void waitsOfOneQuery_data();
    void waitsOfOneQuery();
    void givenUpAfterFifteenMinutes();
    void paceNoneUntilTheFirstThrottle();
    void paceSettlesUnderATokenBucket_data();
    void paceSettlesUnderATokenBucket();
};

void ThrottleTest::throttleAtTheCurrentService_data() {
    QTest::addColumn<QStringList>("refusals"); // HOST=STATUS[,RETRY-AFTER]
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");
    const QString busy = "throttled HTTP/1.1 503 Service Unavailable [%1]";
    QTest::newRow("503 everywhere, no Retry-After")
        << QStringList{kUk + "=503", kDe + "=503", kDeSite + "=503"} << busy.arg("") << 3;
    QTest::newRow("429 with seconds")
        << QStringList{kUk + "=429,7", kDe + "=429,7", kDeSite + "=429,7"}
        << "throttled HTTP/1.1 429 Too Many Requests [7]" << 3;
    QTest::newRow("503 with a date")
        << QStringList{kUk + "=404", kDe + "=404", kDeSite + "=503,Wed, 21 Oct 2015 07:28:00 GMT"}
        << busy.arg("Wed, 21 Oct 2015 07:28:00 GMT") << 3;
    QTest::newRow("503 with 0") << QStringList{kUk + "=503,0", kDe + "=empty", kDeSite + "=empty"}
                                << busy.arg("0") << 3;
    QTest::newRow("one address 503, the next answers: no throttle")
        << QStringList{kUk + "=503"} << "mug de " + kDe << 2;
    QTest::newRow("429 and a page not found: the throttle")
        << QStringList{kUk + "=404", kDe + "=429", kDeSite + "=404"}
        << "throttled HTTP/1.1 429 Too Many Requests []" << 3;
    QTest::newRow("403 ends the query at once")
        << QStringList{kUk + "=503", kDe + "=403"} << "failed HTTP/1.1 403 Forbidden" << 2;
}

void ThrottleTest::throttleAtTheCurrentService() {
    QFETCH(QStringList, refusals);
    QFETCH(QString, outcome);
    QFETCH(int, requests);
    Service s;
    for (const QString& refusal : refusals) {
        const QString host = refusal.section('=', 0, 0);
        const QString what = refusal.section('=', 1);
        s.standIn.answer(
            host, what == "empty" ? Handler(StorefrontStandIn::EmptyList)
                                  : Refusal(what.section(',', 0, 0).toInt(), what.section(',', 1)));
    }
    QCOMPARE(s.ask("DE"), outcome);
    QCOMPARE(s.standIn.requests().size(), requests);
}

// The old path's 429 or 503 is a throttle, not a move: the next query asks
// it again.
void ThrottleTest::throttleAtTheOldPath() {
    Service s([](const RecordedRequest& r, int index) {
        if (index == 0)
            return ScriptedReply::status("HTTP/1.1 503 Service Unavailable", {"Retry-After: 2"});
        return ScriptedReply::ok(SuggestionJson("q", {"old " + QString::number(index)}),
                                 "text/plain");
        Q_UNUSED(r);
    });
    QCOMPARE(s.ask("US"), QString("throttled HTTP/1.1 503 Service Unavailable [2]"));
    QCOMPARE(s.ask("US"), QString("old 1"));
    QCOMPARE(s.oldPath.requests().size(), 2);
    QCOMPARE(s.standIn.requests().size(), 0);
}

void ThrottleTest::rememberedAddressLater_data() {
    QTest::addColumn<QStringList>("later"); // what the hosts answer after DE's first query
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("asked");     // by the second query
    QTest::addColumn<QStringList>("thenAsked"); // by a third, all hosts answering again
    QTest::newRow("remembered 404, another host empty: on to www")
        << QStringList{kUk + "=404", kDe + "=empty"} << "mug de " + kDeSite
        << QStringList{kUk, kDe, kDeSite} << QStringList{kDeSite};
    QTest::newRow("remembered 404, every other empty: its message")
        << QStringList{kUk + "=404", kDe + "=empty", kDeSite + "=empty"}
        << "failed HTTP/1.1 404 Not Found" << QStringList{kUk, kDe, kDeSite} << QStringList{kUk};
    QTest::newRow("remembered empty: the answer")
        << QStringList{kUk + "=empty"} << "" << QStringList{kUk} << QStringList{kUk};
    QTest::newRow("remembered 503, another answers: still remembered")
        << QStringList{kUk + "=503"} << "mug de " + kDe << QStringList{kUk, kDe}
        << QStringList{kUk};
}

void ThrottleTest::rememberedAddressLater() {
    QFETCH(QStringList, later);
    QFETCH(QString, outcome);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, thenAsked);
    Service s;
    QCOMPARE(s.ask("DE"), "mug de " + kUk);
    for (const QString& answer : later) {
        const QString what = answer.section('=', 1);
        s.standIn.answer(answer.section('=', 0, 0), what == "empty"
                                                        ? Handler(StorefrontStandIn::EmptyList)
                                                        : Refusal(what.toInt()));
    }
    QCOMPARE(s.ask("DE"), outcome);
    QCOMPARE(s.hostsAsked(1), asked);
    for (const QString& host : {kUk, kDe, kDeSite})
        s.standIn.answer(host, {});
    const qsizetype before = s.standIn.requests().size();
    s.ask("DE");
    QCOMPARE(s.hostsAsked(before), thenAsked);
}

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
