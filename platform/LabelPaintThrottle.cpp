#include "platform/LabelPaintThrottle.h"

#include <QLabel>

// A label with updates disabled ignores the repaint that setText asks for.
// Enabling updates asks for one repaint, which stays asked for when they
// are disabled again at once.
LabelPaintThrottle::LabelPaintThrottle(const QList<QLabel*>& labels,
                                       std::chrono::milliseconds interval) {
    for (QLabel* label : labels) {
        held_.push_back({label, label->text()});
        label->setUpdatesEnabled(false);
    }
    connect(&timer_, &QTimer::timeout, this, &LabelPaintThrottle::repaintChanged);
    timer_.start(interval);
}

LabelPaintThrottle::~LabelPaintThrottle() {
    for (const Held& held : held_)
        if (held.label) held.label->setUpdatesEnabled(true);
}

void LabelPaintThrottle::repaintChanged() {
    for (Held& held : held_) {
        if (!held.label || held.label->text() == held.painted) continue;
        held.painted = held.label->text();
        held.label->setUpdatesEnabled(true);
        held.label->setUpdatesEnabled(false);
    }
}
