/*
 * Passes a span inside a nested event loop that a timer quits.
 */
#include "common/RunClock.h"

#include <QEventLoop>
#include <QTimer>

void RunClock::Pass(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}
