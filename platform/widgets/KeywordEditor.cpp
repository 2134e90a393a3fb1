#include "platform/widgets/KeywordEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

class KeywordEditor::Gutter : public QWidget {
public:
    explicit Gutter(KeywordEditor* editor) : QWidget(editor), editor_(editor) {}

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintGutter(event); }

private:
    KeywordEditor* editor_;
};

KeywordEditor::KeywordEditor(QWidget* parent)
    : QPlainTextEdit(parent), list_(document(), this), gutter_(new Gutter(this)) {
    QFont face(QStringLiteral("Courier New"), 10);
    face.setStyleHint(QFont::TypeWriter);
    face.setFixedPitch(true);
    setFont(face);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setTabStopDistance(fontMetrics().horizontalAdvance(u' ') * 4);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(colours);

    setViewportMargins(kGutterWidth, 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, this, &KeywordEditor::onUpdateRequest);

    list_.setQuietAppends(true);
    connect(&list_, &KeywordList::appended, this, &KeywordEditor::onAppended);
    scrollBarRefresh_.setSingleShot(true);
    scrollBarRefresh_.setInterval(kRunRefreshMs);
    connect(&scrollBarRefresh_, &QTimer::timeout, this, &KeywordEditor::refreshScrollBars);
}

void KeywordEditor::BeginRun() {
    running_ = true;
}

void KeywordEditor::EndRun() {
    running_ = false;
    refreshScrollBars();
}

// The list held the layout's signals, which would have repainted the whole
// viewport and the gutter and rescaled the scroll bars for every batch.
void KeywordEditor::onAppended(qsizetype first) {
    if (isVisible()) {
        const QTextBlock block = document()->findBlockByNumber(int(first));
        const int top =
            qMax(0, int(blockBoundingGeometry(block).translated(contentOffset()).top()));
        if (top < viewport()->height()) {
            viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
            gutter_->update(0, top, gutter_->width(), viewport()->height() - top);
        }
    }
    if (!running_)
        refreshScrollBars();
    else if (!scrollBarRefresh_.isActive())
        scrollBarRefresh_.start();
}

void KeywordEditor::refreshScrollBars() {
    scrollBarRefresh_.stop();
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->maximum() > 0 && bar->value() == bar->maximum();
    // What the layout says when the document's size changes, which makes the
    // editor rescale its scroll bars.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    if (atBottom) bar->setValue(bar->maximum());
}

void KeywordEditor::SelectAll() {
    selectAll();
    viewport()->update();
}

void KeywordEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), kGutterWidth, area.height());
}

void KeywordEditor::onUpdateRequest(const QRect& rect, int dy) {
    if (dy != 0)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

// Only the blocks that show are painted, so a long list costs no more than
// a short one.
void KeywordEditor::paintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
    if (list_.Count() == 0) return;
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const qreal bottom = top + blockBoundingRect(block).height();
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.drawText(0, int(top), kGutterWidth - 4, lineHeight, Qt::AlignRight,
                             QString::number(number));
        }
        block = block.next();
        top = bottom;
        ++number;
    }
}

void KeywordEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QColor(0xD3, 0xD3, 0xD3));
    const qreal x = contentOffset().x() + document()->documentMargin() +
                    fontMetrics().horizontalAdvance(QString(kGuideColumn, u'x'));
    painter.drawLine(QPointF(x, event->rect().top()), QPointF(x, event->rect().bottom()));
}

// The keypad's Tab is Tab. Since Tab is text here, Ctrl+Tab and
// Ctrl+Shift+Tab are the keys that move the focus on and back. Shift+Enter
// would put a line separator (U+2028) inside a line, which shows as two
// lines but is one: it starts a new line as Enter does.
void KeywordEditor::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tabKey && (modifiers & Qt::ControlModifier)) {
        // QPlainTextEdit's own focusNextPrevChild refuses while Tab is text.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                    !(modifiers & Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        insertPlainText(QStringLiteral("    "));
        return;
    }
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* KeywordEditor::createMimeDataFromSelection() const {
    auto* data = new QMimeData; // ownership passes to the clipboard or drag
    data->setText(textCursor().selection().toPlainText());
    return data;
}

void KeywordEditor::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return;
    QStringList lines = KeywordList::SplitLines(source->text());
    for (QString& line : lines)
        line = KeywordList::StoredForm(line);
    insertPlainText(lines.join(u'\n'));
}
