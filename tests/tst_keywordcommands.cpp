/*
 * Exercises the main window's keyword commands through Qt Test: merging batches into the list,
 * copy, clear, the text and CSV save actions, and the extension rule those saves use. Each test
 * builds a Window, which reaches the form's keyword list, status label, buttons and actions by
 * object name. Its scripted dialogs record every message box, save request and clipboard write.
 * They hand out answers queued with answerNext, chooseNextSave or cancelNextSave, so the answers
 * must be queued before the command fires. Save tests set MainFrm::WorkingDir first, because it
 * lives outside the Window and the checks read it afterwards.
 */
#include "common/header.h"
#include "mainwindow/MainFrm.h"
#include "platform/text/WhiteSpace.h"
#include "tests/support/LockedFolder.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Dialogs::Answer;
using Dialogs::Kind;

// Builds a one-character string from a UTF-16 code unit, so rows can splice separators such as
// U+2029 or noncharacters into keywords without escapes in the literals.
QString U(char16_t c) {
    return QString(QChar(c));
}

// Converts to the StringList that OutputKeywords takes, keeping order and repeats as given, so
// rows can test how the merge treats duplicates.
StringList Keys(const QStringList& items) {
    StringList keys;
    for (const QString& s : items)
        keys.Add(s);
    return keys;
}

// The main window with scripted dialogs, and the ways a user reaches it.
struct Window {
    // Declared before form, so it is constructed first and destroyed last, outliving the form.
    ScriptedDialogs dialogs;
    TMainForm form;
    // Bound after form is built, since members initialise in declaration order; the reference
    // stays valid for the life of the Window.
    KeywordList& list = form.DataMemo->list();

    // Tests compare this label's text with "Total: " followed by the expected line count.
    QString total() const { return form.findChild<QLabel*>("StatusPanel0")->text(); }
    // Copies the lines in order into a QStringList, so a failing QCOMPARE prints the whole list.
    QStringList lines() const {
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Line(i);
        return out;
    }
    // Goes through the widget itself, so the same slot runs as when a user clicks.
    void click(const char* button) { form.findChild<QPushButton*>(button)->click(); }
    void trigger(const char* action) { form.findChild<QAction*>(action)->trigger(); }
};

} // namespace

class KeywordCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void mergingNothingNewRaisesNoChange();
    void hostileBatches_data();
    void hostileBatches();
    void oneReplyOneChange_data();
    void oneReplyOneChange();
    void typedLinesCount();
    void copy_data();
    void copy();
    void clear_data();
    void clear();
    void saveAsTextOrCsv_data();
    void saveAsTextOrCsv();
    void cancelledSaveChangesNothing();
    void forcedNameAsksBeforeReplacing_data();
    void forcedNameAsksBeforeReplacing();
    void failedSaveIsReportedAndKeepsWorkingDir();
    void lockedFolderIsNamed();
    void forceExtension_data();
    void forceExtension();
};

// Rows give the starting text, the batch and the expected lines. A list holding only empty or
// whitespace lines counts as blank and is replaced outright. Otherwise existing lines stay as
// typed and new keys are appended, unless equal to a line with case ignored. For example, "shoes "
// keeps its trailing space, so "shoes" is not its twin and is appended. Within a batch the first
// spelling of case twins wins.
void KeywordCommandsTest::merge_data() {
    QTest::addColumn<QString>("before"); // "<none>": no lines
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("into no lines") << "<none>" << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("three empty lines replaced") << "\n\n\n"
                                                << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("a line of spaces replaced")
        << "   " << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("Shoes keeps shoes out")
        << "Shoes" << QStringList{"shoes"} << QStringList{"Shoes"};
    QTest::newRow("trailing space differs")
        << "shoes " << QStringList{"shoes"} << QStringList{"shoes ", "shoes"};
    QTest::newRow("appended in order")
        << "x" << QStringList{"c", "x", "a"} << QStringList{"x", "c", "a"};
    QTest::newRow("case twins in one batch")
        << "x" << QStringList{"Red", "red"} << QStringList{"x", "Red"};
    QTest::newRow("case twins into a blank list")
        << "<none>" << QStringList{"Red", "RED"} << QStringList{"Red"};
    // The empty first line survives because "x" makes the list not blank, so "y" is only appended.
    QTest::newRow("empty line above kept when not blank")
        << "\nx" << QStringList{"y"} << QStringList{"", "x", "y"};
}

void KeywordCommandsTest::merge() {
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, after);
    Window w;
    if (before != "<none>") w.list.SetText(before);
    w.form.OutputKeywords(Keys(keys));
    QCOMPARE(w.lines(), after);
    // The status label must follow the merge without any event processing in between.
    QCOMPARE(w.total(), "Total: " + QString::number(after.size()));
}

// The second batch holds only case twins of "solo", so the list must neither change nor emit
// changed.
void KeywordCommandsTest::mergingNothingNewRaisesNoChange() {
    Window w;
    w.form.OutputKeywords(Keys({"solo"}));
    QCOMPARE(w.total(), QString("Total: 1"));
    // Attached after the first merge, so only the second call is counted.
    QSignalSpy changes(&w.list, &KeywordList::changed);
    w.form.OutputKeywords(Keys({"SOLO", "Solo"}));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(w.lines(), QStringList{"solo"});
}

// Batches as a hostile service could make them. Whatever comes, the lines
// already in the list stay as they are, no two lines are equal with case
// ignored, each merged line is trimmed and lowered as a keyword is, the
// index finds every line, and the same batch again adds nothing.
void KeywordCommandsTest::hostileBatches_data() {
    // "added" is what must follow the older lines, in order. In the "tabs" row, "hose\treel"
    // becomes "hose    reel", which is already present. "a\tb" becomes "a    b", so the literal "a
    // b" is then its duplicate, leaving one line added.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<QStringList>("added");
    // "pen" splits off and matches the existing line; the repeated piece "cil" is added only once.
    QTest::newRow("paragraph separator")
        << "pen" << QStringList{"pen" + U(0x2029) + "cil", "pen" + U(0x2029) + "cil"}
        << QStringList{"cil"};
    QTest::newRow("line separator")
        << "x" << QStringList{"hose" + U(0x2028) + "reel"} << QStringList{"hose", "reel"};
    // U+FDD0 and U+FDD1 break pieces here just as separators do, yielding "a" and "b".
    QTest::newRow("frame marks") << "x"
                                 << QStringList{U(0xFDD0) + "a" + U(0xFDD1) + "b" + U(0xFDD0)}
                                 << QStringList{"a", "b"};
    QTest::newRow("tabs") << "hose    reel" << QStringList{"hose\treel", "a\tb", "a    b"}
                          << QStringList{"a    b"};
    // Each of \r, \n, \r\n and \n\r acts as a single break, and no empty line appears between
    // pieces.
    QTest::newRow("CR and LF") << "x" << QStringList{"c\rd\ne\r\nf\n\rg"}
                               << QStringList{"c", "d", "e", "f", "g"};
    // Case folding catches "Ölkanne" against "ölkanne", which ASCII lowering alone would not, and
    // keeps "ÉCLAIR" out after "éclair".
    QTest::newRow("case twins") << "ölkanne" << QStringList{"Ölkanne", "éclair", "ÉCLAIR"}
                                << QStringList{"éclair"};
    QTest::newRow("case twins across a break")
        << "x" << QStringList{"cap" + U(0x2029) + "CAP", "Cap"} << QStringList{"cap"};
    // The ends lose spaces, tabs, \x01 and \x1f, yet the expected "laces\x7f" shows that DEL
    // stays. "boots" matches the existing line.
    QTest::newRow("controls at the ends of pieces")
        << "boots" << QStringList{" \x01shoes\t", "boots \x1f" + U(0x2028) + "\t laces\x7f "}
        << QStringList{"shoes", "laces\x7f"};
    // Every piece is empty after trimming, so nothing at all is appended.
    QTest::newRow("nothing but breaks and controls")
        << "x" << QStringList{U(0x2029), "\r\n", " \t ", U(0xFDD0) + " " + U(0xFDD1)}
        << QStringList{};
}

void KeywordCommandsTest::hostileBatches() {
    QFETCH(QString, before);
    QFETCH(QStringList, batch);
    QFETCH(QStringList, added);
    Window w;
    w.list.SetText(before);
    // Taken after SetText, so the expectation is built from the lines as the list split them.
    const QStringList older = w.lines();
    w.form.OutputKeywords(Keys(batch));
    QCOMPARE(w.lines(), older + added);

    QSet<QString> folded;
    for (qsizetype i = 0; i < w.list.Count(); ++i) {
        const QString line = w.list.Line(i);
        // Case-folded keys catch twins that differ beyond ASCII, such as Ö and ö.
        QVERIFY2(!folded.contains(line.toCaseFolded()), qPrintable(line));
        folded.insert(line.toCaseFolded());
        // IndexOf must find older lines too, not only the merged ones.
        QCOMPARE(w.list.IndexOf(line), i);
        // Older lines are kept as typed, so only merged lines must be trimmed, lowered and
        // non-empty.
        if (i < older.size()) continue;
        QCOMPARE(TrimWhiteSpace(AsciiLower(line)), line);
        QVERIFY(!line.isEmpty());
    }

    // Replaying the identical batch must be a no-op: no changed signal and no new lines.
    QSignalSpy changes(&w.list, &KeywordList::changed);
    w.form.OutputKeywords(Keys(batch));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(w.lines(), older + added);
}

void KeywordCommandsTest::oneReplyOneChange_data() {
    QTest::addColumn<QString>("before"); // "<none>": no lines
    QTest::addColumn<QStringList>("after");
    QTest::newRow("no lines") << "<none>" << QStringList{"a", "b", "c"};
    // Whitespace-only, so the reply replaces it rather than appending after it.
    QTest::newRow("blank list") << " \n\t" << QStringList{"a", "b", "c"};
    QTest::newRow("list with lines") << "x" << QStringList{"x", "a", "b", "c"};
}

// A single OutputKeywords call, even one whose key splits at U+2029 into "b" and "c", must emit
// exactly one changed signal, whether it replaces a blank list or appends.
void KeywordCommandsTest::oneReplyOneChange() {
    QFETCH(QString, before);
    QFETCH(QStringList, after);
    Window w;
    if (before != "<none>") w.list.SetText(before);
    QSignalSpy changes(&w.list, &KeywordList::changed);
    w.form.OutputKeywords(Keys({"a", "b" + U(0x2029) + "c"}));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(w.lines(), after);
    QCOMPARE(w.total(), "Total: " + QString::number(after.size()));
}

// Typed lines count toward the total as they are typed, before any merge. They also act as
// existing lines, so "Red" is kept out by the typed "red".
void KeywordCommandsTest::typedLinesCount() {
    Window w;
    QuietMakerSite site;
    site.serve();
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.form.DataMemo->setFocus();
    QTest::keyClicks(w.form.DataMemo, "red");
    QCOMPARE(w.total(), QString("Total: 1"));
    QTest::keyClick(w.form.DataMemo, Qt::Key_Return);
    QTest::keyClicks(w.form.DataMemo, "blue");
    QCOMPARE(w.total(), QString("Total: 2"));
    w.form.OutputKeywords(Keys({"Red", "green"}));
    QCOMPARE(w.lines(), (QStringList{"red", "blue", "green"}));
}

// "<warning>" means a warning box and no clipboard write. A single empty line counts as nothing to
// copy, but two empty lines are copied. Each copied line ends in CRLF, the last one included.
void KeywordCommandsTest::copy_data() {
    QTest::addColumn<QString>("text");      // "<none>": no lines
    QTest::addColumn<QString>("clipboard"); // "<warning>": nothing copied
    QTest::newRow("no lines") << "<none>"
                              << "<warning>";
    QTest::newRow("one empty line") << "\n"
                                    << "<warning>";
    QTest::newRow("two empty lines") << "\n\n"
                                     << "\r\n\r\n";
    QTest::newRow("two keywords") << "a\nb"
                                  << "a\r\nb\r\n";
}

void KeywordCommandsTest::copy() {
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    Window w;
    if (text != "<none>") w.list.SetText(text);
    w.click("CopyBtn");
    if (clipboard == "<warning>") {
        QCOMPARE(w.dialogs.clipboardWrites, 0);
        QCOMPARE(w.dialogs.boxes.size(), 1);
        QCOMPARE(w.dialogs.boxes[0].kind, Kind::Warning);
        QCOMPARE(w.dialogs.boxes[0].text, QString("There are no keywords to copy"));
    } else {
        QVERIFY(w.dialogs.boxes.isEmpty());
        QCOMPARE(w.dialogs.clipboard, clipboard);
        // characterCount includes the document's final paragraph separator, hence the minus one.
        QCOMPARE(w.form.DataMemo->textCursor().selectedText().size(),
                 w.form.DataMemo->document()->characterCount() - 1); // all selected
    }
}

// "asks" says whether a confirmation must appear. One empty line is treated as empty and cleared
// without asking; two empty lines ask.
void KeywordCommandsTest::clear_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("yes");
    QTest::newRow("no lines") << "<none>" << false << false;
    QTest::newRow("one empty line") << "\n" << false << false;
    QTest::newRow("two empty lines, yes") << "\n\n" << true << true;
    QTest::newRow("keywords, no") << "a\nb" << true << false;
    QTest::newRow("keywords, yes") << "a\nb" << true << true;
}

void KeywordCommandsTest::clear() {
    QFETCH(QString, text);
    QFETCH(bool, asks);
    QFETCH(bool, yes);
    Window w;
    if (text != "<none>") w.list.SetText(text);
    const QStringList before = w.lines();
    // Queued even for rows that must not ask; the box count then shows that no question was put.
    w.dialogs.answerNext(yes ? Answer::Yes : Answer::No);
    w.click("ClearBtn");
    QCOMPARE(w.dialogs.boxes.size(), asks ? 1 : 0);
    if (asks) {
        QCOMPARE(w.dialogs.boxes[0].kind, Kind::Confirmation);
        QCOMPARE(w.dialogs.boxes[0].text, QString("Clear all keywords?"));
    }
    if (asks && yes) {
        QCOMPARE(w.list.Count(), 0);
        QCOMPARE(w.total(), QString("Total: 0"));
    } else {
        QCOMPARE(w.lines(), before);
    }
}

// Columns: the action's object name, the filters and default name offered, the path the dialog
// returns relative to the temp folder, the path actually written, the list text, and the expected
// file bytes. "b  " loses its trailing spaces, and lines end in CRLF. For "csv", the chosen
// "out/my.list.txt" becomes "out/my.csv", since everything from the first dot in the file name is
// replaced.
void KeywordCommandsTest::saveAsTextOrCsv_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const QStringList txt{"Text Files (*.txt *.TXT)", "All Files (*)"};
    const QStringList csv{"Comma Delimited Files (*.csv *.CSV)", "All Files (*)"};
    const QByteArray plain("\xEF\xBB\xBF"
                           "a\r\nb\r\n");
    QTest::newRow("txt") << QByteArray("SavetoTXT1") << txt << "untitled.txt"
                         << "out/keywords"
                         << "out/keywords.txt"
                         << "a\nb  " << plain;
    QTest::newRow("csv") << QByteArray("SavetoCSV1") << csv << "untitled.csv"
                         << "out/my.list.txt"
                         << "out/my.csv"
                         << "a\nb  " << plain;
    // The sources file goes through the same dialog and the same checks.
    QTest::newRow("sources") << QByteArray("SavewithSources1") << csv << "untitled-sources.csv"
                             << "out/my.list.txt"
                             << "out/my.csv"
                             << "a\nb  "
                             << QByteArray("\xEF\xBB\xBF"
                                           "keyword,seed,query,position,best position,replies,"
                                           "storefront,department\r\n"
                                           "a,,,,,,,\r\nb,,,,,,,\r\n");
    // Only the .csv puts a line with a comma or a quote into one quoted field.
    QTest::newRow("txt, comma and quote") << QByteArray("SavetoTXT1") << txt << "untitled.txt"
                                          << "out/keywords"
                                          << "out/keywords.txt"
                                          << "hose, 50 ft\nmonitor 24\" curved"
                                          << QByteArray("\xEF\xBB\xBF"
                                                        "hose, 50 ft\r\nmonitor 24\" curved\r\n");
    QTest::newRow("csv, comma and quote")
        << QByteArray("SavetoCSV1") << csv << "untitled.csv"
        << "out/keywords"
        << "out/keywords.csv"
        << "hose, 50 ft\nmonitor 24\" curved"
        << QByteArray("\xEF\xBB\xBF"
                      "\"hose, 50 ft\"\r\n\"monitor 24\"\" curved\"\r\n");
}

// The "start/" folder is never created; it must only be passed as the dialog's folder. After the
// save, WorkingDir becomes the written file's folder with a trailing slash.
void KeywordCommandsTest::saveAsTextOrCsv() {
    QFETCH(QByteArray, action);
    QFETCH(QStringList, filters);
    QFETCH(QString, defaultName);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("out"));
    Window w;
    MainFrm::WorkingDir = dir.path() + "/start/";
    w.list.SetText(text);
    w.dialogs.chooseNextSave(dir.filePath(chosen));
    w.trigger(action);

    QCOMPARE(w.dialogs.saveRequests.size(), 1);
    QCOMPARE(w.dialogs.saveRequests[0].nameFilters, filters);
    QCOMPARE(w.dialogs.saveRequests[0].fileName, defaultName);
    QCOMPARE(w.dialogs.saveRequests[0].folder, dir.path() + "/start/");
    QVERIFY(w.dialogs.boxes.isEmpty());
    QCOMPARE(ReadBytes(dir.filePath(written)), bytes);
    // Exactly one file in "out" shows the chosen name was not also created beside the forced one.
    QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files).size(), 1);
    QCOMPARE(MainFrm::WorkingDir, dir.path() + "/out/");
    // Saving also trims the list in the editor, so its lines equal the split of the trimmed text.
    QCOMPARE(w.lines(), KeywordList::SplitLines(text.trimmed()));
}

// A cancelled dialog writes nothing, shows no message and leaves WorkingDir alone.
void KeywordCommandsTest::cancelledSaveChangesNothing() {
    QTemporaryDir dir;
    Window w;
    MainFrm::WorkingDir = "/somewhere/";
    w.list.SetText("a");
    w.dialogs.cancelNextSave();
    w.trigger("SavetoTXT1");
    QCOMPARE(MainFrm::WorkingDir, QString("/somewhere/"));
    QVERIFY(w.dialogs.boxes.isEmpty());
}

void KeywordCommandsTest::forcedNameAsksBeforeReplacing_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps the other file") << false;
    QTest::newRow("yes replaces it") << true;
}

// The chosen "my.list.txt" is forced to "my.csv", which already exists, so a confirmation appears.
// No keeps the old bytes and WorkingDir; Yes overwrites and moves WorkingDir to the temp folder.
// In neither case is "my.list.txt" created.
void KeywordCommandsTest::forcedNameAsksBeforeReplacing() {
    QFETCH(bool, yes);
    QTemporaryDir dir;
    WriteBytes(dir.filePath("my.csv"), "precious");
    Window w;
    MainFrm::WorkingDir = "/before/";
    w.list.SetText("kw");
    w.dialogs.chooseNextSave(dir.filePath("my.list.txt"));
    w.dialogs.answerNext(yes ? Answer::Yes : Answer::No);
    w.trigger("SavetoCSV1");

    QCOMPARE(w.dialogs.boxes.size(), 1);
    QCOMPARE(w.dialogs.boxes[0].kind, Kind::Confirmation);
    QVERIFY2(w.dialogs.boxes[0].text.startsWith("my.csv already exists."),
             qPrintable(w.dialogs.boxes[0].text));
    QCOMPARE(ReadBytes(dir.filePath("my.csv")), yes ? QByteArray("\xEF\xBB\xBF"
                                                                 "kw\r\n")
                                                    : QByteArray("precious"));
    QVERIFY(!QFile::exists(dir.filePath("my.list.txt")));
    QCOMPARE(MainFrm::WorkingDir, yes ? dir.path() + "/" : QString("/before/"));

    // A forced name that changes nothing asks nothing more than the dialog did.
    w.dialogs.chooseNextSave(dir.filePath("my.csv"));
    // A box count still at one shows no second question, even though "my.csv" exists.
    w.trigger("SavetoCSV1");
    QCOMPARE(w.dialogs.boxes.size(), 1);
}

// Writing into a subfolder that does not exist must fail. The error box carries the test program's
// name as caption, and its text starts with the path and ends in a period. The middle is left
// unchecked, and WorkingDir stays as it was.
void KeywordCommandsTest::failedSaveIsReportedAndKeepsWorkingDir() {
    QTemporaryDir dir;
    Window w;
    MainFrm::WorkingDir = "/before/";
    w.list.SetText("kw ");
    const QString path = dir.filePath("missing/out.txt");
    w.dialogs.chooseNextSave(path);
    w.trigger("SavetoTXT1");

    QCOMPARE(w.dialogs.boxes.size(), 1);
    const auto& box = w.dialogs.boxes[0];
    QCOMPARE(box.kind, Kind::Error);
    QCOMPARE(box.caption, QString("tst_keywordcommands"));
    QVERIFY2(box.text.startsWith("Cannot create file \"" + path + "\". "), qPrintable(box.text));
    QVERIFY(box.text.endsWith('.'));
    QCOMPARE(MainFrm::WorkingDir, QString("/before/"));
    QCOMPARE(w.lines(), QStringList{"kw"}); // trimmed before the failure
}

// The older file is kept, and the message names the folder as the fault, so
// that the user picks another rather than wonders about the file.
void KeywordCommandsTest::lockedFolderIsNamed() {
    // The save runs only inside ActAsUser's scope; if it reports a failure, the test is skipped
    // with that message.
    QTemporaryDir dir;
    LockedFolder locked(dir.path(), "kw.txt", "older\r\n");
    const QString path = locked.filePath("kw.txt");
    Window w;
    MainFrm::WorkingDir = "/before/";
    w.list.SetText("new");
    w.dialogs.chooseNextSave(path);
    {
        ActAsUser user;
        if (!user.failure().isEmpty()) QSKIP(qPrintable(user.failure()));
        w.trigger("SavetoTXT1");
    }
    QCOMPARE(w.dialogs.boxes.size(), 1);
    QCOMPARE(w.dialogs.boxes[0].text,
             QString("Cannot create file \"%1\". The folder \"%2\" is not writable "
                     "(Permission denied); choose another folder.")
                 .arg(path, locked.path()));
    // The older content survives byte for byte, and no other file is left in the folder.
    QCOMPARE(ReadBytes(path), QByteArray("older\r\n"));
    QCOMPARE(QDir(locked.path()).entryList(QDir::Files), QStringList{"kw.txt"});
    QCOMPARE(MainFrm::WorkingDir, QString("/before/"));
}

// Only the file name's part from its first dot is replaced. Dots in folders are ignored, ".txt"
// keeps an empty stem, and an upper-case extension is swapped for the given lower-case one.
void KeywordCommandsTest::forceExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("forced");
    QTest::newRow("no extension") << "keywords"
                                  << "keywords.csv";
    QTest::newRow("first dot counts") << "my.list.txt"
                                      << "my.csv";
    QTest::newRow("trailing dot") << "name."
                                  << "name.csv";
    QTest::newRow("dot first") << ".txt"
                               << ".csv";
    QTest::newRow("upper case") << "KEYS.CSV"
                                << "KEYS.csv";
    QTest::newRow("dotted folder") << "data.old/report"
                                   << "data.old/report.csv";
    QTest::newRow("full path") << "/home/u/a.b/kw.txt"
                               << "/home/u/a.b/kw.csv";
}

void KeywordCommandsTest::forceExtension() {
    QFETCH(QString, name);
    QFETCH(QString, forced);
    QCOMPARE(ForceExtension(name, "csv"), forced);
}

// Generates the main function that runs every private slot above, each _data slot feeding its
// test.
QTEST_MAIN(KeywordCommandsTest)
#include "tst_keywordcommands.moc"
