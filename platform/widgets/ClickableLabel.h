#pragma once

#include <QLabel>
#include <QPixmap>

// A picture or text that acts as a link: a left-button click on it (press
// and release inside) raises clicked, and so do Space, Return and Enter
// once it has the focus (give it a focus policy to make it a tab stop).
// While it has the focus it shows the style's focus frame.
//
// Its picture is a drawing (an SVG file), shown at the drawing's own size
// in the label's alignment and rendered for the display's pixels, so that
// it stays sharp at any screen scale.
class ClickableLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    QString picture() const { return picture_; }
    void setPicture(const QString& file);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawPicture(QPainter& painter);

    bool pressed_ = false;
    QString picture_;
    QSize pictureSize_;
    QPixmap rendered_; // the drawing at the last paint's pixel ratio
};
