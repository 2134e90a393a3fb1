/*
 * Centres a window over its owner's outer frame, kept from going past the left or top of the
 * desktop.
 */
#include "platform/widgets/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

void PlaceCenteredOver(QWidget& window, const QWidget* owner) {
    if (!owner) return;
    const QRect desktop = owner->screen() ? owner->screen()->virtualGeometry() : QRect();
    window.move(CenteredOver(owner->frameGeometry(), window.frameGeometry().size(), desktop));
}
