#include "platform/widgets/DrawnPalette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <iterator>
#include <utility>

namespace {

constexpr char kKeptWindow[] = "drawnPaletteKept";
constexpr char kDrawnIcon[] = "drawnPaletteIcon";

// Fusion's light palette as Qt 6.4 builds it. Written out rather than asked
// of the style: newer Qt versions give a dark one on a dark desktop.
QPalette MakeDrawnPalette() {
    struct Role {
        QPalette::ColorRole role;
        QRgb colour;
        QRgb disabled;
    };
    static constexpr Role kRoles[] = {
        {QPalette::WindowText, 0xff000000, 0xffbebebe},
        {QPalette::Button, 0xffefefef, 0xffefefef},
        {QPalette::Light, 0xffffffff, 0xffffffff},
        {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
        {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
        {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
        {QPalette::Text, 0xff000000, 0xffbebebe},
        {QPalette::BrightText, 0xffffffff, 0xffffffff},
        {QPalette::ButtonText, 0xff000000, 0xffbebebe},
        {QPalette::Base, 0xffffffff, 0xffefefef},
        {QPalette::Window, 0xffefefef, 0xffefefef},
        {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},
        {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
        {QPalette::Link, 0xff0000ff, 0xff0000ff},
        {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
        {QPalette::NoRole, 0xff000000, 0xff000000},
        {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000},
        {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    static_assert(std::size(kRoles) == QPalette::NColorRoles);
    QPalette palette;
    for (const Role& r : kRoles) {
        const QColor colour = QColor::fromRgba(r.colour);
        palette.setColor(QPalette::Active, r.role, colour);
        palette.setColor(QPalette::Inactive, r.role, colour);
        palette.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
    }
    return palette;
}

// Whether every colour of the widget's palette is its own or ours: a
// palette set on a widget takes the colours it leaves open from the
// application's, which is the desktop's.
bool Pinned(const QPalette& palette) {
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            if (!palette.isBrushSet(QPalette::ColorGroup(group), QPalette::ColorRole(role)))
                return false;
    return true;
}

// Whether widget belongs to a kept window: it lies in one, or in a pop-up
// opened from one. Another window on the way (a dialog) is the desktop's.
bool Kept(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget->property(kKeptWindow).toBool()) return true;
        if (widget->isWindow() && widget->windowType() != Qt::Popup) return false;
    }
    return false;
}

// The widget's own colours (its own setting, a stylesheet's) over ours.
void Pin(QWidget& widget) {
    const QPalette own = widget.palette();
    QPalette pinned = DrawnPalette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            if (own.isBrushSet(g, r)) pinned.setBrush(g, r, own.brush(g, r));
        }
    widget.setPalette(pinned);
}

// An icon whose disabled and selected looks are drawn from DrawnPalette.
// Qt draws them from the application's palette, so that a dark desktop
// would darken the greyed Abort and, during a run, Start and the others.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(QIcon icon) : icon_(std::move(icon)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // size is in device pixels, scale the device's pixel ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        const bool drawn = mode == QIcon::Disabled || mode == QIcon::Selected;
        const QPixmap plain =
            icon_.pixmap(size / scale, scale, drawn ? QIcon::Normal : mode, state);
        if (!drawn || plain.isNull()) return plain;
        QStyleOption option(0);
        option.palette = DrawnPalette();
        return QApplication::style()->generatedIconPixmap(mode, plain, &option);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal scale = painter->device()->devicePixelRatio();
        QPixmap shown = scaledPixmap(rect.size() * scale, mode, state, scale);
        shown.setDevicePixelRatio(scale);
        painter->drawPixmap(rect, shown);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon_.availableSizes(mode, state);
    }
    QString iconName() override { return icon_.name(); }
    bool isNull() override { return icon_.isNull(); }
    QString key() const override { return QStringLiteral("DrawnIconEngine"); }
    QIconEngine* clone() const override { return new DrawnIconEngine(icon_); }

private:
    QIcon icon_;
};

// A button's icon, greyed as under DrawnPalette when it is disabled.
void KeepIconLook(QAbstractButton& button) {
    if (button.icon().isNull() || button.property(kDrawnIcon).toBool()) return;
    button.setProperty(kDrawnIcon, true);
    // The icon owns its engine.
    button.setIcon(QIcon(new DrawnIconEngine(button.icon())));
}

// Pins each widget of a kept window as it is polished, before its
// stylesheet adds its colours, and again whenever its palette loses
// colours: a combo box hands its list the palette of a plain menu, which
// is the desktop's.
class PaletteKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::PaletteChange) && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!Pinned(widget->palette()) && Kept(widget)) Pin(*widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QPalette DrawnPalette() {
    static const QPalette palette = MakeDrawnPalette();
    return palette;
}

void KeepDrawnPalette(QWidget& window) {
    // One keeper for the application, which owns it.
    static QPointer<PaletteKeeper> keeper;
    if (!keeper) {
        keeper = new PaletteKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
    window.setProperty(kKeptWindow, true);
    Pin(window);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!Kept(widget)) continue;
        if (!Pinned(widget->palette())) Pin(*widget);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) KeepIconLook(*button);
    }
}
