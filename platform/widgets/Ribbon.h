#pragma once

#include <QFrame>
#include <QString>

class QToolButton;

// A small stand-in for an Office-style ribbon: one tab whose header row is
// hidden, so only its command groups show, with no collapse, no quick access
// toolbar and no application menu. Groups and their large buttons are laid
// out in the window's .ui file; the look comes from the window's stylesheet.
class RibbonBar : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString tabCaption READ tabCaption WRITE setTabCaption)

public:
    explicit RibbonBar(QWidget* parent = nullptr);

    // The one tab's name. Its header is never shown.
    QString tabCaption() const { return tabCaption_; }
    void setTabCaption(const QString& caption) { tabCaption_ = caption; }

    // Turns every large button that carries actions into a drop-down whose
    // own click only opens the list of its items. From the keyboard the list
    // opens with Space, Return, Enter or Down.
    void MakeDropDowns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString tabCaption_;
};

// A group of large buttons with its caption drawn under them.
class RibbonGroup : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    static constexpr int kCaptionHeight = 17;

    explicit RibbonGroup(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
