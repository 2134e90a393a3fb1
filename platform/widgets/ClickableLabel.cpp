/*
 * Turns left clicks and activating keys into clicked, and paints an SVG picture over the label at
 * its drawing's own size. setPicture reads that size and drops the cached pixmap. paintEvent draws
 * the label, then the picture, then a focus frame, and drawPicture renders the pixmap again only
 * when the device pixel ratio changes.
 */
#include "platform/widgets/ClickableLabel.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::setPicture(const QString& file) {
    picture_ = file;
    // An empty file gives an empty size, which paintEvent takes as no picture.
    pictureSize_ = file.isEmpty() ? QSize() : QImageReader(file).size();
    rendered_ = QPixmap();
    update();
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) emit clicked();
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // The keypad modifier is ignored so keypad Enter counts; any other modifier passes the key on.
    if (!activates || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    // Auto-repeats are swallowed, so holding Space gives one click.
    if (!event->isAutoRepeat()) emit clicked();
}

// Rendered from the drawing for the paint's own pixels (twice as many at a
// scale of 2), never a picture of the window's size scaled up.
void ClickableLabel::drawPicture(QPainter& painter) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    // At a ratio of 2 a 24x24 drawing is rendered at 48x48 pixels and shown in 24x24 logical
    // units.
    if (rendered_.isNull() || rendered_.devicePixelRatio() != ratio) {
        QImageReader reader(picture_);
        reader.setScaledSize(pictureSize_ * ratio);
        rendered_ = QPixmap::fromImage(reader.read());
        rendered_.setDevicePixelRatio(ratio);
    }
    const QRect place =
        QStyle::alignedRect(layoutDirection(), alignment(), pictureSize_, contentsRect());
    painter.drawPixmap(place, rendered_);
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    if (!pictureSize_.isEmpty()) drawPicture(painter);
    if (!hasFocus()) return;
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}
