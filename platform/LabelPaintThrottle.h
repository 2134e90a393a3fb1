#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <vector>

class QLabel;

// Holds back the repaints of labels whose texts change faster than anyone
// can read them (a run's status texts change with every request): while
// the throttle lives, a label whose text changed repaints at most once an
// interval. A label's text is always the latest one set, whoever reads it;
// only the painting waits. When the throttle ends, every label repaints
// with its latest text.
class LabelPaintThrottle : public QObject {
public:
    LabelPaintThrottle(const QList<QLabel*>& labels, std::chrono::milliseconds interval);
    ~LabelPaintThrottle() override;
    LabelPaintThrottle(const LabelPaintThrottle&) = delete;
    LabelPaintThrottle& operator=(const LabelPaintThrottle&) = delete;

private:
    void repaintChanged();

    struct Held {
        QPointer<QLabel> label;
        QString painted; // the text the label last repainted with
    };
    std::vector<Held> held_;
    QTimer timer_;
};
