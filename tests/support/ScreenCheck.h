#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Whether the screen shows widget exactly as it would paint now, once the
// events pending are processed, so that no repaint it needed was left out.
inline bool ShowsAsPaintedNow(QWidget* widget) {
    // A widget that the last events showed paints only in a later round.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint()), widget->size());
    const auto image = [&](const QPixmap& pixmap) {
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32).copy(area);
    };
    return image(window->screen()->grabWindow(window->winId())) == image(window->grab());
}

// Counts the paint events a widget receives while the counter lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};
