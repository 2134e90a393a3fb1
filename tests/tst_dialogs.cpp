/*
 * Checks that Dialogs::PrepareMessageBox shapes a QMessageBox for each dialog kind. The _data
 * function gives one row per kind with the icon, the standard buttons and the default button
 * expected. The slot passes markup-filled text through the call and reads back the title, the text
 * formats, the label's text, the icon, the buttons and the default.
 */
#include "platform/widgets/Dialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxes_data();
    void messageBoxes();
};

void DialogsTest::messageBoxes_data() {
    QTest::addColumn<Dialogs::Kind>("kind");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
    QTest::newRow("warning") << Dialogs::Kind::Warning << QMessageBox::Warning
                             << QMessageBox::StandardButtons(QMessageBox::Ok)
                             << QMessageBox::NoButton;
    QTest::newRow("confirmation") << Dialogs::Kind::Confirmation << QMessageBox::Question
                                  << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::Yes;
    QTest::newRow("error, the failure report's kind")
        << Dialogs::Kind::Error << QMessageBox::Critical
        << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::NoButton;
}

// Text that looks like markup (a seed, a file name, a reason phrase from a
// server) shows as typed, never as italics or a fetched image.
void DialogsTest::messageBoxes() {
    QFETCH(Dialogs::Kind, kind);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    const QString text = "Cannot write file \"<i>pen</i><img src=\"x.png\">\". <b>No</b>";
    QMessageBox box;
    Dialogs::PrepareMessageBox(box, kind, "Caption", text);
    QCOMPARE(box.windowTitle(), QString("Caption"));
    QCOMPARE(box.textFormat(), Qt::PlainText);
    // The label is found by Qt's internal object name, and its own format and text are compared as
    // well, because that label is what draws the message.
    const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), text);
    QCOMPARE(box.icon(), icon);
    QCOMPARE(box.standardButtons(), buttons);
    // defaultButton() is null when no default is set, and that is mapped to NoButton so the
    // warning and error rows can expect no default.
    QCOMPARE(box.defaultButton() ? box.standardButton(box.defaultButton()) : QMessageBox::NoButton,
             defaultButton);
}

QTEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
