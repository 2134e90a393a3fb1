#include "platform/widgets/Ribbon.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

RibbonBar::RibbonBar(QWidget* parent) : QFrame(parent) {}

void RibbonBar::MakeDropDowns() {
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QList<QAction*> items = button->actions();
        if (items.isEmpty() || button->menu()) continue;
        // The button owns its menu, so the menu lives and dies with it.
        auto* menu = new QMenu(button);
        menu->setObjectName(button->objectName() + QStringLiteral("Menu"));
        // A menu is a window of its own, which takes the application's face
        // rather than the ribbon's.
        menu->setFont(button->font());
        menu->addActions(items);
        for (QAction* item : items)
            button->removeAction(item);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        button->installEventFilter(this);
    }
}

// Space opens a drop-down as a click does; Return, Enter and Down, which a
// tool button would ignore or take for a focus move, open it too.
bool RibbonBar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && button->menu() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->key() == Qt::Key_Down;
        if (opens && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            button->showMenu();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

RibbonGroup::RibbonGroup(QWidget* parent) : QFrame(parent) {}

void RibbonGroup::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void RibbonGroup::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // the stylesheet's background and border
    QPainter painter(this);
    const QRect captionArea(0, height() - kCaptionHeight - 2, width(), kCaptionHeight);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(captionArea, Qt::AlignCenter, caption_);
}
