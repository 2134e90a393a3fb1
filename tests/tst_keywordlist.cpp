#include "platform/base/Failure.h"
#include "platform/text/KeywordList.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QStringList LinesOf(const KeywordList& list) {
    QStringList lines;
    for (qsizetype i = 0; i < list.Count(); ++i)
        lines << list.Line(i);
    return lines;
}

// An edit as the user makes it: through the document, not the list.
void UserTypes(QTextDocument& document, int position, const QString& text) {
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.insertText(text);
}

} // namespace

class KeywordListTest : public QObject {
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void addAndIndex();
    void userEditsKeepTheIndexRight();
    void oneChangeEventPerChange();
    void savedBytes_data();
    void savedBytes();
    void saveTrimsTheListEvenWhenItFails();
    void failedSaveLeavesTheOldFile();
};

void KeywordListTest::shapes_data() {
    QTest::addColumn<QString>("text"); // "<none>": never set, no lines
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("blank");
    QTest::newRow("no lines") << "<none>" << QStringList() << "" << true << true;
    QTest::newRow("set empty") << "" << QStringList() << "" << true << true;
    QTest::newRow("one empty line") << "\r\n" << QStringList{""} << "\r\n" << true << true;
    QTest::newRow("two empty lines") << "\n\n"
                                     << QStringList{"", ""} << "\r\n\r\n"
                                     << false << true;
    QTest::newRow("spaces") << "   " << QStringList{"   "} << "   \r\n" << false << true;
    QTest::newRow("control characters") << "\x01\t" << QStringList{"\x01    "} << "\x01    \r\n"
                                        << false << true;
    QTest::newRow("two lines") << "a\r\nb" << QStringList{"a", "b"} << "a\r\nb\r\n"
                               << false << false;
    QTest::newRow("every break kind") << "a\rb\nc\r\n"
                                      << QStringList{"a", "b", "c"} << "a\r\nb\r\nc\r\n"
                                      << false << false;
    QTest::newRow("the document's own breaks")
        << QString("a") + QChar(0x2029) + "b" + QChar(0x2028) + "c" + QChar(0xFDD0) + "d" +
               QChar(0xFDD1) + "e" + QChar(0x2029)
        << QStringList{"a", "b", "c", "d", "e"} << "a\r\nb\r\nc\r\nd\r\ne\r\n"
        << false << false;
    QTest::newRow("blank then word")
        << "\r\n \r\nx" << QStringList{"", " ", "x"} << "\r\n \r\nx\r\n"
        << false << false;
}

void KeywordListTest::shapes() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, readBack);
    QFETCH(bool, empty);
    QFETCH(bool, blank);
    QTextDocument document;
    KeywordList list(&document);
    if (text != "<none>") list.SetText(text);
    QCOMPARE(list.Count(), lines.size());
    QCOMPARE(LinesOf(list), lines);
    QCOMPARE(list.Text(), readBack);
    QCOMPARE(list.IsEmpty(), empty);
    QCOMPARE(list.IsBlank(), blank);
}

void KeywordListTest::addAndIndex() {
    QTextDocument document;
    KeywordList list(&document);
    QCOMPARE(list.IndexOf("x"), -1);
    list.Add("Shoes");
    list.Add("shoes ");
    list.Add("Ölkanne");
    list.Add("tab\there");
    QCOMPARE(LinesOf(list), (QStringList{"Shoes", "shoes ", "Ölkanne", "tab    here"}));
    QCOMPARE(list.IndexOf("SHOES"), 0);
    QCOMPARE(list.IndexOf("shoes "), 1); // nothing is trimmed
    QCOMPARE(list.IndexOf("ölkanne"), 2);
    QCOMPARE(list.IndexOf("tab    here"), 3);
    QCOMPARE(list.IndexOf("TAB\there"), 3); // looked up in the form it is stored
    QCOMPARE(list.IndexOf("boots"), -1);

    list.Clear();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.IndexOf("shoes"), -1);
    list.Add("a\nb"); // a line break inside makes more lines
    list.Add(QString("c") + QChar(0x2029) + "d");
    QCOMPARE(LinesOf(list), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(list.IndexOf("b"), 1);
    QCOMPARE(list.IndexOf("d"), 3);
}

void KeywordListTest::userEditsKeepTheIndexRight() {
    QTextDocument document;
    KeywordList list(&document);
    list.SetText("boots\nshoes");
    QCOMPARE(list.IndexOf("shoes"), 1);
    UserTypes(document, 0, "Sandals\n");
    QCOMPARE(list.IndexOf("shoes"), 2);
    QCOMPARE(list.IndexOf("sandals"), 0);
    list.Add("hats");
    QCOMPARE(list.IndexOf("hats"), 3);
    // A raw tab that reached the document is found in either form.
    UserTypes(document, 0, "raw\ttab\n");
    QCOMPARE(list.IndexOf("raw\ttab"), 0);
    QCOMPARE(list.IndexOf("raw    tab"), 0);

    // The user empties the list by hand: one empty line, blank, not "no lines".
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QCOMPARE(list.Count(), 1);
    QVERIFY(list.IsEmpty());
    QVERIFY(list.IsBlank());
    QCOMPARE(list.IndexOf("shoes"), -1);

    // Typing into a list with no lines gives it a line.
    list.Clear();
    UserTypes(document, 0, "typed");
    QCOMPARE(LinesOf(list), QStringList{"typed"});
    QVERIFY(!list.IsBlank());
}

void KeywordListTest::oneChangeEventPerChange() {
    QTextDocument document;
    KeywordList list(&document);
    QSignalSpy changes(&list, &KeywordList::changed);
    list.Add("a");
    list.Add("b");
    list.SetText("x\ny\nz");
    list.Clear();
    UserTypes(document, 0, "q");
    QCOMPARE(changes.count(), 5);
    list.IndexOf("q");
    list.IsBlank();
    list.Text();
    QCOMPARE(changes.count(), 5); // questions change nothing
}

void KeywordListTest::savedBytes_data() {
    QTest::addColumn<QString>("text"); // "<none>": no lines
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two lines") << "a\nb"
                               << QByteArray("\xEF\xBB\xBF"
                                             "a\r\nb\r\n");
    QTest::newRow("one empty line") << "\n" << QByteArray("\xEF\xBB\xBF\r\n");
    QTest::newRow("no lines") << "<none>" << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("trailing spaces trimmed") << "abc  \n x\t"
                                             << QByteArray("\xEF\xBB\xBF"
                                                           "abc\r\n x\r\n");
    QTest::newRow("non-English keywords")
        << "größe\nκλειδί\n鍵"
        << QByteArray("\xEF\xBB\xBF"
                      "gr\xC3\xB6\xC3\x9F"
                      "e\r\n"
                      "\xCE\xBA\xCE\xBB\xCE\xB5\xCE\xB9\xCE\xB4\xCE\xAF\r\n"
                      "\xE9\x8D\xB5\r\n");
}

void KeywordListTest::savedBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTextDocument document;
    KeywordList list(&document);
    if (text != "<none>") list.SetText(text);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    list.SaveToFile(path);
    QCOMPARE(ReadBytes(path), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"}); // no temp file left
}

void KeywordListTest::saveTrimsTheListEvenWhenItFails() {
    QTextDocument document;
    KeywordList list(&document);
    list.SetText("abc  \nshoes");
    QSignalSpy changes(&list, &KeywordList::changed);
    QTemporaryDir dir;
    const QString path = dir.filePath("no-such-folder/out.txt");
    try {
        list.SaveToFile(path);
        QFAIL("the save should fail");
    } catch (const Failure& failure) {
        QVERIFY2(failure.message().startsWith("Cannot create file \"" + path + "\". "),
                 qPrintable(failure.message()));
        QVERIFY(failure.message().size() > QString("Cannot create file \"" + path + "\". ").size());
    }
    QCOMPARE(LinesOf(list), (QStringList{"abc", "shoes"}));
    QCOMPARE(list.IndexOf("abc"), 0);
    QCOMPARE(changes.count(), 1);
}

// The file is written beside the target and renamed over it only when whole.
// Here the name leaves no room for the temporary file's, so the save fails
// before the rename and the older file must survive as it was.
void KeywordListTest::failedSaveLeavesTheOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(250, u'k') + ".txt");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older keywords\r\n");
    }
    QTextDocument document;
    KeywordList list(&document);
    list.SetText("new");
    QVERIFY_THROWS_EXCEPTION(Failure, list.SaveToFile(path));
    QCOMPARE(ReadBytes(path), QByteArray("older keywords\r\n"));
}

QTEST_MAIN(KeywordListTest)
#include "tst_keywordlist.moc"
