#include "platform/base/Failure.h"
#include "platform/text/KeywordList.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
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
    void csvReadsBackLineForLine_data();
    void csvReadsBackLineForLine();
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
    // Blank lines typed keep it blank; a word in its last line does not.
    UserTypes(document, 0, " \n\t\n");
    QVERIFY(list.IsBlank());
    UserTypes(document, document.characterCount() - 1, "x");
    QVERIFY(!list.IsBlank());
    QCOMPARE(list.IndexOf("x"), 2);
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();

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

// Both kinds of file from one list. Only a line with a comma, a semicolon or
// a double quote is written otherwise as a comma-separated field, so a list
// without such lines gives the same bytes in both.
void KeywordListTest::savedBytes_data() {
    QTest::addColumn<QString>("text"); // "<none>": no lines
    QTest::addColumn<QByteArray>("txt");
    QTest::addColumn<QByteArray>("csv");
    const auto same = [](const char* name, const QString& text, const QByteArray& bytes) {
        QTest::newRow(name) << text << bytes << bytes;
    };
    same("two lines", "a\nb",
         QByteArray("\xEF\xBB\xBF"
                    "a\r\nb\r\n"));
    same("one empty line", "\n", QByteArray("\xEF\xBB\xBF\r\n"));
    same("no lines", "<none>", QByteArray("\xEF\xBB\xBF"));
    same("trailing spaces trimmed", "abc  \n x\t",
         QByteArray("\xEF\xBB\xBF"
                    "abc\r\n x\r\n"));
    same("non-English keywords", "größe\nκλειδί\n鍵",
         QByteArray("\xEF\xBB\xBF"
                    "gr\xC3\xB6\xC3\x9F"
                    "e\r\n"
                    "\xCE\xBA\xCE\xBB\xCE\xB5\xCE\xB9\xCE\xB4\xCE\xAF\r\n"
                    "\xE9\x8D\xB5\r\n"));
    same("empty lines between", "a\n\n\nb",
         QByteArray("\xEF\xBB\xBF"
                    "a\r\n\r\n\r\nb\r\n"));
    // Kept as typed: no prefix against a spreadsheet's formulas.
    same("formula-like lines", "=1+2\n+49 30\n-5%\n@home",
         QByteArray("\xEF\xBB\xBF"
                    "=1+2\r\n+49 30\r\n-5%\r\n@home\r\n"));
    QTest::newRow("comma") << "hose, 50 ft, green\nhose"
                           << QByteArray("\xEF\xBB\xBF"
                                         "hose, 50 ft, green\r\nhose\r\n")
                           << QByteArray("\xEF\xBB\xBF"
                                         "\"hose, 50 ft, green\"\r\nhose\r\n");
    QTest::newRow("semicolon") << "a;b"
                               << QByteArray("\xEF\xBB\xBF"
                                             "a;b\r\n")
                               << QByteArray("\xEF\xBB\xBF"
                                             "\"a;b\"\r\n");
    QTest::newRow("quotes doubled") << "monitor 24\" curved\n\"the hobbit\" book"
                                    << QByteArray("\xEF\xBB\xBF"
                                                  "monitor 24\" curved\r\n"
                                                  "\"the hobbit\" book\r\n")
                                    << QByteArray("\xEF\xBB\xBF"
                                                  "\"monitor 24\"\" curved\"\r\n"
                                                  "\"\"\"the hobbit\"\" book\"\r\n");
    QTest::newRow("trimmed before quoting") << "a, b  "
                                            << QByteArray("\xEF\xBB\xBF"
                                                          "a, b\r\n")
                                            << QByteArray("\xEF\xBB\xBF"
                                                          "\"a, b\"\r\n");
}

void KeywordListTest::savedBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, txt);
    QFETCH(QByteArray, csv);
    QTemporaryDir dir;
    for (const auto kind : {KeywordList::FileKind::Text, KeywordList::FileKind::CommaSeparated}) {
        QTextDocument document;
        KeywordList list(&document);
        if (text != "<none>") list.SetText(text);
        const bool asCsv = kind == KeywordList::FileKind::CommaSeparated;
        const QString path = dir.filePath(asCsv ? "out.csv" : "out.txt");
        list.SaveToFile(path, kind);
        QCOMPARE(ReadBytes(path), asCsv ? csv : txt);
    }
    // no temporary file left
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"out.csv", "out.txt"}));
}

// What a spreadsheet makes of the saved file, asked of Python's csv reader:
// every line of the list one row, every non-empty line one cell holding its
// text unchanged, read with a comma and with a semicolon as the separator
// (spreadsheets in German, French or Italian settings split at semicolons).
// The lines stand between two neighbours, so that a field left open would
// swallow the next line and show.
void KeywordListTest::csvReadsBackLineForLine_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("comma") << "hose, 50 ft, green";
    QTest::newRow("semicolon") << "schlauch; 20 m";
    QTest::newRow("quote") << "monitor 24\" curved";
    QTest::newRow("comma and quote") << "\"the hobbit\", book";
    QTest::newRow("leading quote") << "\"the hobbit\" book";
    QTest::newRow("only a quote") << "\"";
    QTest::newRow("German") << "Gartenschlauch, grün; 25 m";
    QTest::newRow("Japanese") << "ホース, 緑 \"庭\"";
    QTest::newRow("Arabic") << "خرطوم، حديقة, \"أخضر\"";
    QTest::newRow("formula-like") << "=SUM(1,2)";
    QTest::newRow("leading spaces") << "  indented, keyword";
    QTest::newRow("plain") << "garden hose";
    QTest::newRow("empty line") << "";
}

void KeywordListTest::csvReadsBackLineForLine() {
    QFETCH(QString, line);
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed (scripts/install-deps.sh test installs it); the saved file "
              "is read back with Python's csv module");
    QTextDocument document;
    KeywordList list(&document);
    list.SetText("before\n" + line + "\nafter");
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    list.SaveToFile(path, KeywordList::FileKind::CommaSeparated);

    QProcess reader;
    reader.start(python, {"-c",
                          "import csv, json, sys\n"
                          "rows = {}\n"
                          "for d in (',', ';'):\n"
                          "    with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                          "        rows[d] = list(csv.reader(f, delimiter=d))\n"
                          "print(json.dumps(rows))\n",
                          path});
    QVERIFY2(reader.waitForFinished(30000), qPrintable(reader.errorString()));
    QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
             reader.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    const QJsonArray lineRow = line.isEmpty() ? QJsonArray() : QJsonArray{line};
    const QJsonArray expected{QJsonArray{"before"}, lineRow, QJsonArray{"after"}};
    QCOMPARE(read.value(","), QJsonValue(expected));
    QCOMPARE(read.value(";"), QJsonValue(expected));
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
