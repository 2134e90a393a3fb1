/*
 * Checks that RetryAfterDelay turns an HTTP Retry-After value into a wait in whole seconds,
 * measured from the fixed time kNow so that date rows never depend on the clock. The value can be
 * plain seconds or a date in IMF-fixdate, RFC 850 or asctime form. Each row gives the expected
 * seconds, or -1 when the value must be rejected and come back empty.
 */
#include "platform/net/RetryAfter.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Half a second past 08:49:00 GMT on 6 November 1994.
const QDateTime kNow(QDate(1994, 11, 6), QTime(8, 49, 0, 500), QTimeZone::utc());

} // namespace

class RetryAfterTest : public QObject {
    Q_OBJECT

private slots:
    void delay_data();
    void delay();
};

void RetryAfterTest::delay_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("seconds"); // -1: not a Retry-After value
    QTest::newRow("seconds") << QByteArray("120") << 120LL;
    QTest::newRow("zero") << QByteArray("0") << 0LL;
    QTest::newRow("white space around") << QByteArray(" \t7 ") << 7LL;
    // A count too large to hold is expected to be clamped to 2147483647, not rejected.
    QTest::newRow("too many to hold") << QByteArray("99999999999999999999999") << 2147483647LL;
    // kNow is 08:49:00.5, so the gap is 36.5 seconds, rounded up to 37.
    QTest::newRow("IMF-fixdate, rounded up") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << 37LL;
    QTest::newRow("RFC 850") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << 37LL;
    QTest::newRow("asctime") << QByteArray("Sun Nov  6 08:49:37 1994") << 37LL;
    // The 16th is ten days after the 6th: 10 × 86400 + 37 = 864037.
    QTest::newRow("asctime, two-digit day") << QByteArray("Wed Nov 16 08:49:37 1994") << 864037LL;
    QTest::newRow("a date gone by") << QByteArray("Sat, 05 Nov 1994 08:49:37 GMT") << 0LL;
    // A date half a second in the past gives 0, not a negative delay.
    QTest::newRow("this very second") << QByteArray("Sun, 06 Nov 1994 08:49:00 GMT") << 0LL;
    // Second 60 is accepted: 59.5 seconds ahead, rounded up to 60.
    QTest::newRow("leap second") << QByteArray("Sun, 06 Nov 1994 08:49:60 GMT") << 60LL;
    // A two-digit year is the one within 50 years of now.
    QTest::newRow("RFC 850, 50 years ahead")
        << QByteArray("Sunday, 06-Nov-44 08:49:00 GMT") << 18263LL * 86400;
    // "45" means 1945, which is already past, so 0.
    QTest::newRow("RFC 850, 49 years back") << QByteArray("Monday, 06-Nov-45 08:49:00 GMT") << 0LL;
    // Rejected: signs, fractions, units, non-GMT or missing zones, lower-case names, impossible
    // dates, hour 24, an unpadded IMF day, doubled spaces and mixed forms.
    for (const char* value : {"", "-5", "+5", "1.5", "5s", "soon", "Sun, 06 Nov 1994 08:49:37 UTC",
                              "Sun, 06 Nov 1994 08:49:37", "sun, 06 nov 1994 08:49:37 GMT",
                              "Sun, 31 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
                              "Sun, 6 Nov 1994 08:49:37 GMT", "Sun,  06 Nov 1994 08:49:37 GMT",
                              "Sun, 06-Nov-94 08:49:37 GMT", "Sun Nov 6 08:49:37 1994"})
        QTest::addRow("not a value: \"%s\"", value) << QByteArray(value) << -1LL;
}

void RetryAfterTest::delay() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, seconds);
    const auto delay = RetryAfterDelay(value, kNow);
    if (seconds < 0)
        QVERIFY2(!delay, qPrintable(QString::number(delay ? delay->count() : 0)));
    else
        QCOMPARE(delay.value_or(std::chrono::seconds(-1)).count(), seconds);
}

QTEST_GUILESS_MAIN(RetryAfterTest)
#include "tst_retryafter.moc"
