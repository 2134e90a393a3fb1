#pragma once

#include <QLabel>

// A picture or text that acts as a link: a left-button click on it (press
// and release inside) raises clicked, and so do Space, Return and Enter
// once it has the focus (give it a focus policy to make it a tab stop).
// While it has the focus it shows the style's focus frame.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};
