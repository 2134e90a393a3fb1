// Where each keyword came from: what is kept for the replies of a run, and
// the file "Save with Sources" writes.
#include "common/CompletionService.h"
#include "common/KeywordSources.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RunWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace {

// The first row of every saved file: eight column names. readBackAsCsv splits it on commas to get
// the header cells it expects back from Python.
const QString kHeader =
    QStringLiteral("keyword,seed,query,position,best position,replies,storefront,department");

// Copies the items into the program's StringList in their order. Replies reach OutputKeywords,
// RecordSources and KeywordSources::Record in this form.
StringList Keys(const QStringList& items) {
    StringList keys;
    for (const QString& s : items)
        keys.Add(s);
    return keys;
}

// One reply as a table row gives it: the seed, the query, then the keywords
// in the reply's order.
using Reply = QStringList;

// A linear search for an exact caption among ChooserEntries, giving its index for setCurrentIndex
// or as a reply's chooser entry. An unknown caption ends the whole test program through qFatal
// instead of returning.
int EntryCaptioned(const QString& caption) {
    const auto entries = ChooserEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].caption == caption) return int(i);
    qFatal("no chooser entry %s", qPrintable(caption));
}

// The main window with scripted dialogs; its client asks both old paths at a
// fake server, which answers each query from a table (an empty list for any
// other).
struct Window {
    // The lambda captures the answers table by value, so it still holds after the constructor
    // returns. QHash::value gives an empty list for any query not in the table, so such a query
    // gets a reply with no keywords.
    explicit Window(QHash<QString, QStringList> answers = {})
        : server([answers](const RecordedRequest& r, int) {
              return ScriptedReply::ok(SuggestionJson(QueryOf(r), answers.value(QueryOf(r))));
          }) {
        form.IdHTTP1.setConnectTo(OldPathRoutes(server));
    }

    KeywordList& list() { return form.DataMemo->list(); }
    // Feeds one reply without the network: items from the third on are the keywords, put into the
    // list and then recorded with seed reply[0] and query reply[1]. A Reply needs at least two
    // items.
    void reply(const Reply& reply, int chooserEntry = 0) {
        const StringList keys = Keys(reply.mid(2));
        form.OutputKeywords(keys);
        form.RecordSources(reply[0], reply[1], keys, chooserEntry);
    }
    // The tests read a run's results right after calling this, such as the request count in
    // keptForARun, so the run has finished by the time click returns.
    void run(const QString& seed) {
        SetUpRun(form, seed, 0);
        form.findChild<QToolButton*>("GoBtn")->click();
    }
    // The rows of the file "Save with Sources" writes, which must begin with
    // a byte order mark and end each row with CR LF.
    QStringList savedRows() {
        // chooseNextSave scripts the next save dialog to answer with this path, so triggering the
        // action writes the file without a user.
        const QString path = dir.filePath("sources.csv");
        dialogs.chooseNextSave(path);
        form.findChild<QAction*>("SavewithSources1")->trigger();
        const QByteArray bytes = ReadBytes(path);
        // A wrong start or end gives a two-item list: a marker and the raw text. The QCOMPARE that
        // follows then prints what was written.
        if (!bytes.startsWith("\xEF\xBB\xBF") || !bytes.endsWith("\r\n"))
            return {"<not a BOM and CR LF file>", QString::fromUtf8(bytes)};
        // mid(3) drops the three BOM bytes. The final CR LF leaves an empty last piece, which
        // removeLast drops. For example, BOM "a\r\nb\r\n" splits to a, b and an empty string, and
        // ends as a, b.
        QStringList rows = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        rows.removeLast();
        return rows;
    }

    // Removes itself and the saved files when the Window is destroyed.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    // Declared before form, so it is built first and destroyed last; setConnectTo in the
    // constructor body can name it.
    FakeServer server;
    TMainForm form;
};

// Each way the list becomes blank, done as the user does it, and one that
// leaves a line.
void MakeBlank(Window& w, const QString& how) {
    if (how == "Clear") {
        // The answer is queued before the click, so the confirmation that Clear raises gets Yes.
        w.dialogs.answerNext(Dialogs::Answer::Yes);
        w.form.findChild<QPushButton*>("ClearBtn")->click();
        return;
    }
    QTextCursor cursor(w.form.DataMemo->document());
    // The cursor starts at the document's start. KeepAnchor up to the next block selects the first
    // line with its line break, so the later lines stay and the list is not blank.
    if (how == "one line deleted") {
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
    // Whole-document selection: "all deleted" removes it, and "spaces left" replaces it with
    // whitespace lines only, which the data expects IsBlank to treat as blank.
    cursor.select(QTextCursor::Document);
    if (how == "all deleted")
        cursor.removeSelectedText();
    else if (how == "spaces left")
        cursor.insertText("  \n\t\n");
}

} // namespace

class SourcesTest : public QObject {
    Q_OBJECT

private slots:
    void kept_data();
    void kept();
    void keptForARun();
    void savedRows_data();
    void savedRows();
    void readBackAsCsv();
    void blankListForgets_data();
    void blankListForgets();
    void otherSavesUnchanged_data();
    void otherSavesUnchanged();
};

// What is kept for a keyword: the first reply's seed, query and place, the
// best place and the replies that brought it.
void SourcesTest::kept_data() {
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kept"); // seed,query,position,best,replies; empty: none
    // Positions count from 1. Tracing "hose pipe": it is 2nd in "hose 0", 1st in "hose 1" and 3rd
    // in "hose 2", so it is kept as "hose 0", position 2, best 1, three replies.
    const QList<Reply> three = {{"hose", "hose 0", "hose reel", "hose pipe"},
                                {"hose", "hose 1", "hose pipe", "hose reel", "hose cart"},
                                {"hose", "hose 2", "hose cart", "x", "hose pipe"}};
    QTest::newRow("best place later") << three << "hose pipe"
                                      << "hose,hose 0,2,1,3";
    QTest::newRow("best place first") << three << "hose reel"
                                      << "hose,hose 0,1,1,2";
    // "hose cart" is first brought by "hose 1" at 3 and then by "hose 2" at 1, giving "hose 1", 3,
    // best 1, two replies.
    QTest::newRow("first brought later") << three << "hose cart"
                                         << "hose,hose 1,3,1,2";
    QTest::newRow("case ignored") << three << "Hose PIPE"
                                  << "hose,hose 0,2,1,3";
    // The seed is never a keyword of any reply, so nothing is found.
    QTest::newRow("never brought") << three << "hose"
                                   << "";
    QTest::newRow("a later seed keeps the first")
        << QList<Reply>{{"hose", "hose 0", "a", "hose reel"}, {"reel", "reel 0", "hose reel"}}
        << "hose reel"
        << "hose,hose 0,2,1,2";
    // A keyword with a tab is found by the line holding four spaces in its place. Position 2 comes
    // from "a" standing first.
    QTest::newRow("tab as the list stores it")
        << QList<Reply>{{"hose", "hose 0", "a", "hose\treel"}} << "hose    reel"
        << "hose,hose 0,2,2,1";
    // A keyword holding U+2028 splits into pieces; each piece is kept at the keyword's position,
    // so "reel" is at 2.
    QTest::newRow("pieces of a line break take the key's place")
        << QList<Reply>{{"hose", "hose 0", "a", "hose" + QString(QChar(0x2028)) + "reel"}} << "reel"
        << "hose,hose 0,2,2,1";
    // Both pieces of the U+2029 keyword match "reel" in one reply, yet the count after "hose 1" is
    // two replies, with best 1 from that reply.
    QTest::newRow("twice in one reply counts once")
        << QList<Reply>{{"hose", "hose 0", "a", "reel" + QString(QChar(0x2029)) + "REEL", "b"},
                        {"hose", "hose 1", "reel"}}
        << "reel"
        << "hose,hose 0,2,1,2";
}

// Uses KeywordSources alone, with chooser entry 0. A missing source joins to an empty string,
// which matches the "none" rows.
void SourcesTest::kept() {
    QFETCH(QList<Reply>, replies);
    QFETCH(QString, line);
    QFETCH(QString, kept);
    KeywordSources sources;
    for (const Reply& reply : replies)
        sources.Record(reply[0], reply[1], Keys(reply.mid(2)), 0);
    const std::optional<KeywordSources::Source> found = sources.Find(line);
    const QString got =
        found ? QStringList{found->seed, found->query, QString::number(found->position),
                            QString::number(found->bestPosition), QString::number(found->replies)}
                    .join(',')
              : QString();
    QCOMPARE(got, kept);
}

// A low run through the window, then a second seed's, into one list: the
// stand-in's replies bring keywords again at other places, one of them into
// a line the user typed in other letter case.
void SourcesTest::keptForARun() {
    Window w({{"hose 0", {"hose reel", "hose pipe", "garden hose"}},
              {"hose 5", {"hose pipe", "hose 5 m"}},
              {"hose r", {"hose reel", "hose reel cart", "hose pipe"}},
              {"reel a", {"reel", "hose reel cart"}}});
    // "Garden Hose" later comes back from "hose 0" at 3 and takes those sources while keeping the
    // user's letters. "my own idea" gets seven empty cells.
    w.list().SetText("Garden Hose\nmy own idea");
    w.form.findChild<QComboBox*>("AmazonSiteCB")
        ->setCurrentIndex(EntryCaptioned(QString("Amazon.com (US) \u00B7 Books")));
    w.run("hose");
    // Entry 0 stands for All Departments on Amazon.com (US), as the "reel" row shows.
    w.form.findChild<QComboBox*>("AmazonSiteCB")->setCurrentIndex(0);
    w.run("reel");
    QCOMPARE(w.server.requests().size(), 72);
    const QString books = ",Amazon.com (US),Books";
    const QString all = ",Amazon.com (US),All Departments";
    // "hose reel cart" is first brought in the Books run by "hose r" at 2, so its row keeps that
    // query and storefront even though the "reel" run brought it again (two replies).
    QCOMPARE(
        w.savedRows(),
        (QStringList{kHeader, "Garden Hose,hose,hose 0,3,3,1" + books, "my own idea,,,,,,,",
                     "hose reel,hose,hose 0,1,1,2" + books, "hose pipe,hose,hose 0,2,1,3" + books,
                     "hose 5 m,hose,hose 5,2,2,1" + books,
                     "hose reel cart,hose,hose r,2,2,2" + books, "reel,reel,reel a,1,1,1" + all}));
}

// The rows of the file for lists made by typing and by replies.
void SourcesTest::savedRows_data() {
    QTest::addColumn<QString>("typed"); // "<none>": no lines
    QTest::addColumn<QList<Reply>>("replies");
    QTest::addColumn<QString>("entry"); // the chooser entry of every reply
    QTest::addColumn<QStringList>("rows");
    const QString us = "Amazon.com (US)";
    QTest::newRow("no lines") << "<none>" << QList<Reply>{} << us << QStringList{kHeader};
    QTest::newRow("typed lines get empty cells")
        << "my idea\nHose Reel" << QList<Reply>{{"hose", "hose 0", "hose pipe"}} << us
        << QStringList{kHeader, "my idea,,,,,,,", "Hose Reel,,,,,,,",
                       "hose pipe,hose,hose 0,1,1,1,Amazon.com (US),All Departments"};
    // Empty and whitespace-only lines are left out. The typed "\ta" is saved as "    a" with empty
    // cells, separate from the replied "a", and rows follow the list's order.
    QTest::newRow("blank lines left out, the list's order kept")
        << "b\n\n   \n\ta" << QList<Reply>{{"s", "s 0", "a", "c"}, {"s", "s 1", "b"}} << us
        << QStringList{kHeader, "b,s,s 1,1,1,1,Amazon.com (US),All Departments", "    a,,,,,,,",
                       "a,s,s 0,1,1,1,Amazon.com (US),All Departments",
                       "c,s,s 0,2,2,1,Amazon.com (US),All Departments"};
    // Cells with a comma, quote or semicolon are wrapped in double quotes, with inner quotes
    // doubled. The entry caption splits at the middle dot into the storefront and department
    // columns.
    QTest::newRow("comma, semicolon and quote in every text cell")
        << "<none>"
        << QList<Reply>{{"hose, green", "hose, green \"a", "hose, 50 ft", "monitor 24\" curved",
                         "schlauch; 20 m"}}
        << "Amazon.de (DE) \u00B7 Books"
        << QStringList{
               kHeader,
               R"("hose, 50 ft","hose, green","hose, green ""a",1,1,1,Amazon.de (DE),Books)",
               R"("monitor 24"" curved","hose, green","hose, green ""a",2,2,1,Amazon.de (DE),Books)",
               R"("schlauch; 20 m","hose, green","hose, green ""a",3,3,1,Amazon.de (DE),Books)"};
    QTest::newRow("Kindle Store") << "<none>" << QList<Reply>{{"e", "e 0", "ebook"}}
                                  << "Amazon.co.uk (UK) \u00B7 Kindle Store"
                                  << QStringList{
                                         kHeader,
                                         "ebook,e,e 0,1,1,1,Amazon.co.uk (UK),Kindle Store"};
}

void SourcesTest::savedRows() {
    QFETCH(QString, typed);
    QFETCH(QList<Reply>, replies);
    QFETCH(QString, entry);
    QFETCH(QStringList, rows);
    Window w;
    if (typed != "<none>") w.list().SetText(typed);
    for (const Reply& reply : replies)
        w.reply(reply, EntryCaptioned(entry));
    QCOMPARE(w.savedRows(), rows);
}

// What a spreadsheet makes of the file, asked of Python's csv reader: one
// keyword a row, every column in place.
void SourcesTest::readBackAsCsv() {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed (scripts/install-deps.sh test installs it); the saved file "
              "is read back with Python's csv module");
    Window w;
    w.list().SetText("my idea, typed");
    w.reply({"hose, green", "hose \"a", "hose, 50 ft", "monitor 24\" curved", "schlauch; grün"},
            EntryCaptioned("Amazon.de (DE)"));
    const QString path = w.dir.filePath("sources.csv");
    w.dialogs.chooseNextSave(path);
    w.form.findChild<QAction*>("SavewithSources1")->trigger();

    QProcess reader;
    // utf-8-sig drops the BOM, and newline='' leaves CR LF and quoted cells to the csv reader; the
    // rows are printed as JSON for QJsonDocument.
    reader.start(python, {"-c",
                          "import csv, json, sys\n"
                          "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                          "    print(json.dumps(list(csv.reader(f))))\n",
                          path});
    QVERIFY2(reader.waitForFinished(30000), qPrintable(reader.errorString()));
    // The message is Python's standard error, so a traceback shows in the failure.
    QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0,
             reader.readAllStandardError().constData());
    const QJsonArray read = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    const QString de = "Amazon.de (DE)";
    const QString all = "All Departments";
    const auto row = [](const QStringList& cells) { return QJsonArray::fromStringList(cells); };
    // The typed line with a comma comes back as one cell, and the doubled quote comes back as a
    // single one.
    QCOMPARE(
        read,
        (QJsonArray{row(kHeader.split(',')), row({"my idea, typed", "", "", "", "", "", "", ""}),
                    row({"hose, 50 ft", "hose, green", "hose \"a", "1", "1", "1", de, all}),
                    row({"monitor 24\" curved", "hose, green", "hose \"a", "2", "2", "1", de, all}),
                    row({"schlauch; grün", "hose, green", "hose \"a", "3", "3", "1", de, all})}));
}

// Once the list is blank the sources are gone: a keyword brought back
// without a reply has empty cells, and with one, that reply's sources.
void SourcesTest::blankListForgets_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("Clear") << "Clear" << true;
    QTest::newRow("all deleted") << "all deleted" << true;
    QTest::newRow("spaces left") << "spaces left" << true;
    QTest::newRow("one line deleted") << "one line deleted" << false;
}

// "hose pipe" is output again without being recorded. Once forgotten it has empty cells; otherwise
// it keeps its first source. "hose reel" takes its sources from the "reel" reply only when the
// list was blanked.
void SourcesTest::blankListForgets() {
    QFETCH(QString, how);
    QFETCH(bool, forgotten);
    Window w;
    w.reply({"hose", "hose 0", "hose reel", "hose pipe"});
    MakeBlank(w, how);
    QCOMPARE(w.list().IsBlank(), forgotten);
    w.form.OutputKeywords(Keys({"hose pipe"}));
    w.reply({"reel", "reel 0", "hose reel"});
    const QString us = ",Amazon.com (US),All Departments";
    QCOMPARE(
        w.savedRows(),
        (QStringList{kHeader, forgotten ? "hose pipe,,,,,,," : "hose pipe,hose,hose 0,2,2,1" + us,
                     forgotten ? "hose reel,reel,reel 0,1,1,1" + us
                               : "hose reel,hose,hose 0,1,1,2" + us}));
}

// Sources kept change nothing in the other two saves.
void SourcesTest::otherSavesUnchanged_data() {
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    // In these saves a trailing space on a line is gone, a blank line stays, and in csv only the
    // cell with a comma is quoted.
    QTest::newRow("txt") << QByteArray("SavetoTXT1") << "out.txt"
                         << QByteArray("\xEF\xBB\xBF"
                                       "typed\r\n\r\nhose, 50 ft\r\nhose reel\r\n");
    QTest::newRow("csv") << QByteArray("SavetoCSV1") << "out.csv"
                         << QByteArray("\xEF\xBB\xBF"
                                       "typed\r\n\r\n\"hose, 50 ft\"\r\nhose reel\r\n");
}

void SourcesTest::otherSavesUnchanged() {
    QFETCH(QByteArray, action);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    Window w;
    w.list().SetText("typed \n\n");
    w.reply({"hose", "hose 0", "hose, 50 ft", "hose reel"});
    // The path is given without an extension; the file read back is out.txt or out.csv, so the
    // save adds the one that matches the action.
    w.dialogs.chooseNextSave(w.dir.filePath("out"));
    w.form.findChild<QAction*>(action)->trigger();
    QCOMPARE(ReadBytes(w.dir.filePath(file)), bytes);
}

QTEST_MAIN(SourcesTest)
#include "tst_sources.moc"
