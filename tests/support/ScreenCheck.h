#pragma once

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// Whether the screen shows widget exactly as it would paint now, so that no
// repaint it needed was left out. Pending events must have been processed.
inline bool ShowsAsPaintedNow(QWidget* widget) {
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
