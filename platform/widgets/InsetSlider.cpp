#include "platform/widgets/InsetSlider.h"

#include <QCursor>
#include <QPainter>
#include <QStyle>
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

// Drawn as QSlider draws itself, but at the track area's origin: Fusion
// places the tick marks from the left of the widget, not of the option's
// rectangle.
void InsetSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks) option.subControls |= QStyle::SC_SliderTickmarks;
    if (isSliderDown()) {
        option.activeSubControls = QStyle::SC_SliderHandle;
        option.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
        option.activeSubControls = style()->hitTestComplexControl(
            QStyle::CC_Slider, &option, mapFromGlobal(QCursor::pos()), this);
    }
    painter.translate(option.rect.topLeft());
    option.rect.moveTopLeft(QPoint(0, 0));
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
