#include "platform/widgets/KeywordEditor.h"
#include "tests/support/ScreenCheck.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace {

QStringList Numbered(const QString& stem, int from, int count) {
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << QStringLiteral("%1 %2").arg(stem).arg(i, 4, 10, QLatin1Char('0'));
    return lines;
}

// An editor on the screen holding lines, without focus (so without a
// blinking cursor).
struct ShownEditor {
    explicit ShownEditor(const QString& text, QSize size = {300, 200}) {
        editor.resize(size);
        // Active first, so that no later activation gives it focus again.
        if (!ShowActive(editor)) qFatal("the editor never became active");
        editor.list().SetText(text);
        editor.clearFocus();
        QCoreApplication::processEvents();
    }
    KeywordEditor editor;
};

int TopLine(const KeywordEditor& editor) {
    return editor.cursorForPosition(QPoint(0, 0)).blockNumber();
}

bool LastLineShows(const KeywordEditor& editor) {
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    return editor.viewport()->rect().contains(editor.cursorRect(end));
}

} // namespace

class KeywordEditorTest : public QObject {
    Q_OBJECT

private slots:
    void look();
    void clipboardGetsPlainTextOnly();
    void tabsBecomeFourSpaces();
    void linesBreakOnlyWhereTheListDoes();
    void appendedLinesKeepTheViewRight_data();
    void appendedLinesKeepTheViewRight();
};

void KeywordEditorTest::look() {
    KeywordEditor editor;
    QCOMPARE(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(QFontInfo(editor.font()).fixedPitch());
    QCOMPARE(editor.font().pointSize(), 10);
    editor.resize(300, 200);
    QCOMPARE(editor.viewport()->geometry().left() - editor.contentsRect().left(),
             KeywordEditor::kGutterWidth);
    QCOMPARE(editor.palette().color(QPalette::Highlight), QColor(0, 0, 0x80));
    QCOMPARE(editor.palette().color(QPalette::HighlightedText), QColor(Qt::white));
    QVERIFY(editor.extraSelections().isEmpty()); // no current-line highlight
}

void KeywordEditorTest::clipboardGetsPlainTextOnly() {
    KeywordEditor editor;
    editor.list().SetText("alpha\nbeta");
    editor.SelectAll();
    editor.copy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{"text/plain"});
    QCOMPARE(data->text(), QString("alpha\nbeta"));
}

void KeywordEditorTest::tabsBecomeFourSpaces() {
    KeywordEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
    QTest::keyClicks(&editor, "a");
    QTest::keyClick(&editor, Qt::Key_Tab);
    QTest::keyClicks(&editor, "b");
    QTest::keyClick(&editor, Qt::Key_Tab, Qt::KeypadModifier);
    QCOMPARE(editor.list().Line(0), QString("a    b    "));

    QGuiApplication::clipboard()->setText("c\td");
    editor.paste();
    QCOMPARE(editor.list().Line(0), QString("a    b    c    d"));
}

// Shift+Enter and a pasted line separator start a new line, as Enter does,
// instead of a line that shows as two.
void KeywordEditorTest::linesBreakOnlyWhereTheListDoes() {
    KeywordEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
    QTest::keyClicks(&editor, "a");
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&editor, "b");
    QGuiApplication::clipboard()->setText(QString("\r\nc") + QChar(QChar::LineSeparator) + "d");
    editor.paste();
    const KeywordList& list = editor.list();
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list.Text(), QString("a\r\nb\r\nc\r\nd\r\n"));
}

void KeywordEditorTest::appendedLinesKeepTheViewRight_data() {
    QTest::addColumn<int>("lines");      // in the list before
    QTest::addColumn<int>("batch");      // lines in each of five batches
    QTest::addColumn<bool>("atBottom");  // the user scrolled to the bottom
    QTest::addColumn<bool>("running");   // the lines come during a run
    QTest::addColumn<bool>("quietView"); // no new line ever shows
    for (const bool running : {false, true}) {
        const QByteArray run = running ? ", run" : "";
        QTest::newRow("lines arrive in view" + run) << 3 << 1 << false << running << false;
        QTest::newRow("view fills up" + run) << 3 << 10 << false << running << false;
        QTest::newRow("long list, view at the top" + run) << 100 << 10 << false << running << true;
        QTest::newRow("long list, user at the bottom" + run)
            << 100 << 10 << true << running << false;
    }
}

// Lines arriving in batches: the screen shows what a fresh paint would (the
// lines that fall in view, their numbers in the gutter, the scroll bars),
// the view stays where the user left it or follows the bottom, and the
// scroll range is the one the same text gives a new editor.
void KeywordEditorTest::appendedLinesKeepTheViewRight() {
    QFETCH(int, lines);
    QFETCH(int, batch);
    QFETCH(bool, atBottom);
    QFETCH(bool, running);
    QFETCH(bool, quietView);
    ShownEditor shown(Numbered("line", 0, lines).join(u'\n'));
    KeywordEditor& editor = shown.editor;
    QScrollBar* bar = editor.verticalScrollBar();
    if (atBottom) bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const int topLine = TopLine(editor);

    const PaintCounter paints(editor.viewport());
    if (running) editor.BeginRun();
    for (int i = 0; i < 5; ++i) {
        editor.list().AddLines(Numbered("new", i * batch, batch));
        QCoreApplication::processEvents();
    }
    if (running) editor.EndRun();
    QCoreApplication::processEvents();

    QCOMPARE(editor.list().Count(), lines + 5 * batch);
    if (quietView) QCOMPARE(paints.count, 0);
    if (atBottom) {
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(LastLineShows(editor));
    } else {
        QCOMPARE(TopLine(editor), topLine);
    }
    QVERIFY(ShowsAsPaintedNow(&editor));
    ShownEditor fresh(editor.list().Text(), editor.size());
    QCOMPARE(bar->maximum(), fresh.editor.verticalScrollBar()->maximum());
}

QTEST_MAIN(KeywordEditorTest)
#include "tst_keywordeditor.moc"
