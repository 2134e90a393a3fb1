#include "platform/widgets/PaintThrottle.h"
#include "tests/support/ScreenCheck.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

namespace {

// Two labels on a bar with a gradient and separators, as the status bar
// draws them, at fixed places, so that a new text moves nothing.
struct ShownLabels {
    ShownLabels() {
        window.resize(320, 60);
        window.setStyleSheet(QStringLiteral(
            "#bar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e6eef8, "
            "stop:1 #c7d8ed); } #bar QLabel { border-right: 1px solid #a7bfdf; }"));
        bar->setObjectName(QStringLiteral("bar"));
        bar->setGeometry(0, 20, 320, 25);
        a->setGeometry(0, 0, 150, 25);
        b->setGeometry(150, 0, 150, 25);
        if (!ShowActive(window)) qFatal("the window never became active");
        QCoreApplication::processEvents();
    }
    void setTexts(int i) {
        a->setText(QStringLiteral("Total: %1").arg(i));
        b->setText(QStringLiteral("Searching: hose %1").arg(i));
    }
    QWidget window;
    QFrame* bar = new QFrame(&window);
    QLabel* a = new QLabel(QStringLiteral("Total: 0"), bar);
    QLabel* b = new QLabel(bar);
};

} // namespace

class PaintThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_DISPLAY(); }
    void labelsStayPaintedAndPaintSparingly();
    void aHeldPaintGoesOutWhenTheIntervalIsOver();
    void slowChangesPaintAtOnce();
};

// Texts set many times a second, events processed after each: the texts are
// current at once, the screen never shows a label's area without the label,
// the labels paint about once an interval, and the latest texts show once
// the throttle ends.
void PaintThrottleTest::labelsStayPaintedAndPaintSparingly() {
    ShownLabels shown;
    const PaintCounter paints(shown.a);
    QStringList blank;
    QElapsedTimer clock;
    {
        const PaintThrottle throttle(shown.window, 100ms);
        clock.start();
        for (int i = 1; i <= 80; ++i) {
            shown.setTexts(i);
            QCOMPARE(shown.a->text(), QStringLiteral("Total: %1").arg(i));
            QCoreApplication::processEvents();
            for (QLabel* label : {shown.a, shown.b})
                if (BackgroundOnly(ScreenPixels(label))) blank << label->text();
            QThread::msleep(5);
        }
        QVERIFY2(blank.isEmpty(), qPrintable("blank while showing: " + blank.join(", ")));
        QVERIFY2(paints.count <= clock.elapsed() / 100 + 2,
                 qPrintable(
                     QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(clock.elapsed())));
        QVERIFY(paints.count >= 2); // held, not stopped
    }
    QVERIFY(ShowsAsPaintedNow(shown.a));
    QVERIFY(ShowsAsPaintedNow(shown.b));
    QVERIFY(!BackgroundOnly(ScreenPixels(shown.b)));
}

// A change that comes too soon after a paint shows once the interval is
// over, though nothing else happens.
void PaintThrottleTest::aHeldPaintGoesOutWhenTheIntervalIsOver() {
    ShownLabels shown;
    const PaintThrottle throttle(shown.window, 300ms);
    shown.setTexts(1);
    QTRY_VERIFY(ShowsAsPaintedNow(shown.a)); // the first paint goes at once
    QElapsedTimer clock;
    clock.start();
    shown.setTexts(2);
    QCoreApplication::processEvents();
    QVERIFY(!ShowsAsPaintedNow(shown.a));
    QTRY_VERIFY(ShowsAsPaintedNow(shown.a) && ShowsAsPaintedNow(shown.b));
    QVERIFY(clock.elapsed() >= 250);
}

// Changes further apart than the interval (a storefront that answers in
// 150 ms or more) show at the first events after them.
void PaintThrottleTest::slowChangesPaintAtOnce() {
    ShownLabels shown;
    const PaintThrottle throttle(shown.window, 50ms);
    for (int i = 1; i <= 3; ++i) {
        QThread::msleep(60);
        shown.setTexts(i);
        QVERIFY(ShowsAsPaintedNow(shown.a));
        QVERIFY(ShowsAsPaintedNow(shown.b));
    }
}

QTEST_MAIN(PaintThrottleTest)
#include "tst_paintthrottle.moc"
