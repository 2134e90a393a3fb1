#include "platform/widgets/ListHeadings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardItemModel>

namespace {

constexpr int kHeadingRole = Qt::UserRole + 0x4865; // marks an entry as a heading

// Type-ahead that starts from the top, and the headings' colour. The box
// keeps its own view and delegate, which draw its entries in the style's
// way (as a menu's items or a list's).
class ListHeadings : public QObject {
public:
    explicit ListHeadings(QComboBox& box) : QObject(&box), box_(box) {
        box.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The list is made when first asked for, and made then as the box's
        // style has it (a menu or a list that scrolls): it is asked for once
        // the box shows with its style.
        if (watched == &box_ && type == QEvent::Show && !view_) {
            view_ = box_.view();
            view_->installEventFilter(this);
        }
        if (watched == view_ && (type == QEvent::Show || type == QEvent::PaletteChange)) {
            Recolour();
        } else if (type == QEvent::KeyPress && (watched == &box_ || watched == view_)) {
            const int row = TypedAhead(*static_cast<QKeyEvent*>(event));
            if (row == kNotTyped) return false;
            if (row >= 0 && watched == view_)
                view_->setCurrentIndex(
                    box_.model()->index(row, box_.modelColumn(), box_.rootModelIndex()));
            else if (row >= 0)
                box_.setCurrentIndex(row);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kNotTyped = -2;

    // The headings take the text colour of the list as it is when it shows:
    // a disabled entry would be greyed.
    void Recolour() {
        const QBrush text = view_->palette().brush(QPalette::Active, QPalette::Text);
        for (int row = 0; row < box_.count(); ++row)
            if (box_.itemData(row, kHeadingRole).toBool() &&
                box_.itemData(row, Qt::ForegroundRole).value<QBrush>() != text)
                box_.setItemData(row, text, Qt::ForegroundRole);
    }

    // The row that the typed text now selects, -1 for none, or kNotTyped
    // when the key is not one of type-ahead's.
    int TypedAhead(const QKeyEvent& key) {
        const QString text = key.text();
        const bool printable =
            !text.isEmpty() && text.at(0).isPrint() &&
            !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool going = typing_.isValid() &&
                           typing_.elapsed() <= QApplication::keyboardInputInterval() &&
                           !typed_.isEmpty();
        // A space that starts nothing opens and closes the list as before.
        if (!printable || (text == QLatin1String(" ") && !going)) return kNotTyped;
        if (!going) typed_.clear();
        typed_ += text;
        typing_.start();
        for (int row = 0; row < box_.count(); ++row) {
            const QModelIndex entry =
                box_.model()->index(row, box_.modelColumn(), box_.rootModelIndex());
            if ((entry.flags() & Qt::ItemIsEnabled) &&
                box_.itemText(row).startsWith(typed_, Qt::CaseInsensitive))
                return row;
        }
        return -1;
    }

    QComboBox& box_;
    QPointer<QAbstractItemView> view_;
    QString typed_;
    QElapsedTimer typing_;
};

} // namespace

void UseListHeadings(QComboBox& box) {
    new ListHeadings(box); // the box owns it
}

void AddListHeading(QComboBox& box, const QString& text) {
    box.addItem(text);
    const int row = box.count() - 1;
    QFont bold = box.font();
    bold.setBold(true);
    box.setItemData(row, bold, Qt::FontRole);
    box.setItemData(row, true, kHeadingRole);
    if (auto* entries = qobject_cast<QStandardItemModel*>(box.model())) {
        QStandardItem* heading = entries->item(row, box.modelColumn());
        heading->setFlags(heading->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
}
