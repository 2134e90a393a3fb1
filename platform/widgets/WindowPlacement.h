#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of outer size `size` goes so that it is centred over
// `owner` (the owner's outer frame): the halves truncate toward zero, and a
// place left of or above the desktop is moved onto its left or top edge.
constexpr QPoint CenteredOver(const QRect& owner, const QSize& size, const QRect& desktop) {
    const int left = owner.left() + (owner.width() - size.width()) / 2;
    const int top = owner.top() + (owner.height() - size.height()) / 2;
    return {left < desktop.left() ? desktop.left() : left,
            top < desktop.top() ? desktop.top() : top};
}

class QWidget;

// Moves window so that it is centred over owner's outer frame, kept on the
// desktop of owner's screen. Nothing happens without an owner.
void PlaceCenteredOver(QWidget& window, const QWidget* owner);
