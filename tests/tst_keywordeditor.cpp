#include "platform/KeywordEditor.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

class KeywordEditorTest : public QObject {
    Q_OBJECT

private slots:
    void look();
    void clipboardGetsPlainTextOnly();
    void tabsBecomeFourSpaces();
    void linesBreakOnlyWhereTheListDoes();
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

QTEST_MAIN(KeywordEditorTest)
#include "tst_keywordeditor.moc"
