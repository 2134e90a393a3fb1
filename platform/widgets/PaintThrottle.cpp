#include "platform/widgets/PaintThrottle.h"

#include <QCoreApplication>
#include <QEvent>

// Qt's widgets ask their window for a paint with an UpdateRequest event:
// posted by update(), sent at once by repaint(). The window then paints
// every region marked since its last paint, each widget by its own paint
// event over its parents' background. Holding that one event back delays
// the painting and nothing else.
//
// Switching a widget's updates off instead is no throttle: its region can
// still be painted for other reasons (its parent, a neighbour, its own
// updates switched back on), and the window then paints the parents'
// background there and skips the widget, which leaves a blank.
PaintThrottle::PaintThrottle(QWidget& window, std::chrono::milliseconds interval)
    : window_(&window), interval_(interval) {
    release_.setSingleShot(true);
    connect(&release_, &QTimer::timeout, this, &PaintThrottle::paintHeld);
    window.installEventFilter(this);
}

// A request held back means the window counts on one to come: it asks for
// no other until it has painted.
PaintThrottle::~PaintThrottle() {
    if (!window_) return;
    window_->removeEventFilter(this);
    if (held_)
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
}

bool PaintThrottle::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || event->type() != QEvent::UpdateRequest || releasing_) return false;
    const auto elapsed =
        std::chrono::milliseconds(sincePaint_.isValid() ? sincePaint_.elapsed() : 0);
    if (!sincePaint_.isValid() || elapsed >= interval_) {
        sincePaint_.start();
        return false;
    }
    held_ = true;
    if (!release_.isActive()) release_.start(interval_ - elapsed);
    return true;
}

void PaintThrottle::paintHeld() {
    if (!held_ || !window_) return;
    held_ = false;
    sincePaint_.start();
    releasing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    releasing_ = false;
}
