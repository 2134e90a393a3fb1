#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>

// Holds back the painting of a window whose contents change faster than
// anyone can read them (during a run the status texts, the progress bar and
// the list change with every request): while the throttle lives, the window
// paints at most once an interval.
//
// Nothing is switched off. Every widget keeps its updates on and asks for
// its repaints as always, and its state (a label's text, say) is current at
// once for every reader. Only the window's paint requests wait: a request
// that comes too soon after the last paint is held until the interval is
// over, and then one paint shows every widget as it is at that moment. A
// widget is therefore never left with its area unpainted by it: whatever
// is painted, background and all, is painted whole. When the throttle ends,
// a paint still held goes out with the next events.
class PaintThrottle : public QObject {
public:
    PaintThrottle(QWidget& window, std::chrono::milliseconds interval);
    ~PaintThrottle() override;
    PaintThrottle(const PaintThrottle&) = delete;
    PaintThrottle& operator=(const PaintThrottle&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintHeld();

    QPointer<QWidget> window_;
    std::chrono::milliseconds interval_;
    QElapsedTimer sincePaint_; // invalid until the first paint
    QTimer release_;
    bool held_ = false;
    bool releasing_ = false;
};
