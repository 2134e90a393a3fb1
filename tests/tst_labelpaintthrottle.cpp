#include "platform/LabelPaintThrottle.h"
#include "tests/support/ScreenCheck.h"

#include <QLabel>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Two labels at fixed places on the screen, so that a new text moves
// nothing.
struct ShownLabels {
    ShownLabels() {
        window.resize(200, 60);
        a->setGeometry(5, 5, 190, 20);
        b->setGeometry(5, 30, 190, 20);
        window.show();
        // Active first, so that no later activation repaints the labels.
        if (!QTest::qWaitForWindowActive(&window)) qFatal("the window never became active");
        QCoreApplication::processEvents();
    }
    QWidget window;
    QLabel* a = new QLabel(QStringLiteral("a 0"), &window);
    QLabel* b = new QLabel(QStringLiteral("b 0"), &window);
};

} // namespace

class LabelPaintThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void latestTextsShowWhenTheThrottleEnds();
    void changedLabelsRepaintEachInterval();
};

void LabelPaintThrottleTest::latestTextsShowWhenTheThrottleEnds() {
    ShownLabels shown;
    const PaintCounter paints(shown.a);
    {
        const LabelPaintThrottle throttle({shown.a, shown.b}, 1h);
        for (int i = 1; i <= 50; ++i) {
            shown.a->setText(QStringLiteral("a %1").arg(i));
            QCoreApplication::processEvents();
        }
        QCOMPARE(shown.a->text(), QString("a 50")); // read as set, painted or not
        QCOMPARE(paints.count, 0);
        QVERIFY(!ShowsAsPaintedNow(shown.a));
        shown.b->setText(QStringLiteral("b 1"));
    }
    QCoreApplication::processEvents();
    QVERIFY(ShowsAsPaintedNow(shown.a));
    QVERIFY(ShowsAsPaintedNow(shown.b));

    // Without a throttle, a label repaints as before.
    shown.a->setText(QStringLiteral("a 51"));
    QCoreApplication::processEvents();
    QVERIFY(ShowsAsPaintedNow(shown.a));
}

void LabelPaintThrottleTest::changedLabelsRepaintEachInterval() {
    ShownLabels shown;
    const PaintCounter paintsOfB(shown.b);
    const LabelPaintThrottle throttle({shown.a, shown.b}, 1ms);
    for (int i = 1; i <= 3; ++i) {
        shown.a->setText(QStringLiteral("a %1").arg(i));
        QTRY_VERIFY(ShowsAsPaintedNow(shown.a));
    }
    QCOMPARE(paintsOfB.count, 0); // its text never changed
}

QTEST_MAIN(LabelPaintThrottleTest)
#include "tst_labelpaintthrottle.moc"
