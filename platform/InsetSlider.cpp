/*
 * Has the style draw the slider within trackArea_, clipped to the widget; an empty area keeps the
 * whole widget.
 */
#include "platform/InsetSlider.h"

#include <QStyleOptionSlider>

InsetSlider::InsetSlider(QWidget* parent) : QSlider(parent) {}

void InsetSlider::setTrackArea(const QRect& area) {
    trackArea_ = area;
    update();
}

void InsetSlider::initStyleOption(QStyleOptionSlider* option) const {
    QSlider::initStyleOption(option);
    if (!trackArea_.isEmpty()) option->rect = trackArea_ & rect();
}
