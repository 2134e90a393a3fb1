#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>

// Offscreen, a grab of the screen is Qt's own backing store, not what an X
// server shows; checks of what the user sees need a real display.
inline bool OnRealDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

#define SKIP_WITHOUT_DISPLAY()                                                                     \
    do {                                                                                           \
        if (!OnRealDisplay())                                                                      \
            QSKIP("needs a real X server: run under xvfb-run with QT_QPA_PLATFORM=xcb "            \
                  "(Debian packages xvfb and xauth)");                                             \
    } while (false)

// Shows a window and makes it the active one. A bare X server has no window
// manager to activate a new window, so the program asks for it itself.
inline bool ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// What the display shows where widget lies, read back from the X server.
inline QImage ScreenPixels(const QWidget* widget) {
    const QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint()), widget->size());
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const qreal ratio = shot.devicePixelRatio();
    const QRect device(area.topLeft() * ratio, area.size() * ratio);
    return shot.toImage().convertToFormat(QImage::Format_RGB32).copy(device);
}

// Whether an image shows background only: every row one colour, as an
// empty patch of a window or of a vertical gradient is. Any text, picture or
// separator line breaks a row.
inline bool BackgroundOnly(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, y)) return false;
    return true;
}

// Whether the screen shows widget exactly as it would paint now, once the
// events pending are processed, so that no repaint it needed was left out.
inline bool ShowsAsPaintedNow(QWidget* widget) {
    // A widget that the last events showed paints only in a later round.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint()), widget->size());
    const auto image = [&](const QPixmap& pixmap) {
        const qreal ratio = pixmap.devicePixelRatio();
        return pixmap.toImage()
            .convertToFormat(QImage::Format_RGB32)
            .copy(QRect(area.topLeft() * ratio, area.size() * ratio));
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

// A colour's relative luminance, as WCAG reckons it.
inline double Luminance(QRgb colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

// The contrast ratio of two colours, as WCAG reckons it: 1 to 21.
inline double ContrastRatio(QRgb one, QRgb other) {
    const double a = Luminance(one);
    const double b = Luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
