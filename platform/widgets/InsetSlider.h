#pragma once

#include <QRect>
#include <QSlider>

// A slider drawn and worked inside one part of its area, its track area,
// so that its positions and tick marks can line up with labels placed
// around it; the rest of its area stays empty. An empty track area is the
// whole slider.
class InsetSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(QRect trackArea READ trackArea WRITE setTrackArea)

public:
    explicit InsetSlider(QWidget* parent = nullptr);

    QRect trackArea() const { return trackArea_; }
    void setTrackArea(const QRect& area);

protected:
    // Clicks and drags go through the style option, with the track area as
    // its rectangle.
    void initStyleOption(QStyleOptionSlider* option) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect trackArea_;
};
