// The keyword list's merge over batches from the input, as a run makes
// them: the input is cut at each byte FF (never part of UTF-8). The first
// piece is the list's text before the run (none when empty); each further
// piece is a completion reply's text, whose suggestions are gathered as
// GetAmazon gathers them and merged as OutputKeywords merges them; a piece
// that starts with byte 01 is text the user pastes at a place given by its
// next byte, 02 a save, 03 a Clear. After every batch: lines already in the
// list are as they were (a blank list is replaced whole), each merged line
// is non-empty, trimmed, lowered, without a line break or tab, and equal to
// no other line with case ignored; IndexOf finds the first line equal to
// each line; the blank test agrees with the lines; one change event when
// lines were added, none otherwise; and the same batch again changes
// nothing.
#include "FuzzCheck.h"

#include "common/header.h"
#include "platform/text/KeywordList.h"
#include "platform/text/StringList.h"
#include "platform/text/WhiteSpace.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace {

QString LookupKey(const QString& line) {
    return KeywordList::StoredForm(line).toCaseFolded();
}

QStringList LinesOf(const KeywordList& list) {
    QStringList lines;
    for (qsizetype i = 0; i < list.Count(); ++i)
        lines << list.Line(i);
    return lines;
}

bool IsBlankText(const QStringList& lines) {
    for (const QString& line : lines)
        for (const QChar c : line)
            if (c.unicode() > 32) return false;
    return true;
}

bool HoldsBreakOrTab(const QString& line) {
    for (const QChar c : line)
        if (c == u'\t' || KeywordList::IsLineBreak(c)) return true;
    return false;
}

// Pastes text as the editor does: cut where the list cuts, tabs as stored.
void Paste(QTextDocument& document, const QByteArray& piece) {
    if (piece.isEmpty()) return;
    const quint8 place = quint8(piece[0]);
    QStringList lines = KeywordList::SplitLines(QString::fromUtf8(piece.mid(1)));
    for (QString& line : lines)
        line = KeywordList::StoredForm(line);
    QTextCursor cursor(&document);
    cursor.setPosition(int(qint64(place) * (document.characterCount() - 1) / 255));
    cursor.insertText(lines.join(u'\n'));
}

QString WithoutTrailingSpace(QString line) {
    while (!line.isEmpty() && line.back().unicode() <= 32)
        line.chop(1);
    return line;
}

// A save trims the lines' ends in the list itself (one change event, none
// when no line changes) and writes a byte-order mark and every line with CR
// LF.
void Save(KeywordList& list, const QString& path, int& changes) {
    const QStringList older = LinesOf(list);
    QStringList trimmed;
    QByteArray expected("\xEF\xBB\xBF");
    for (const QString& line : older) {
        trimmed << WithoutTrailingSpace(line);
        expected += trimmed.back().toUtf8() + "\r\n";
    }
    changes = 0;
    list.SaveToFile(path);
    FUZZ_CHECK(LinesOf(list) == trimmed, QStringLiteral("save"));
    FUZZ_CHECK(changes == (trimmed == older ? 0 : 1), QStringLiteral("save"));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == expected,
               QStringLiteral("save"));
}

void CheckList(const KeywordList& list, const QStringList& lines, qsizetype firstMerged,
               const QString& detail) {
    FUZZ_CHECK(list.IsBlank() == IsBlankText(lines), detail);
    QHash<QString, qsizetype> firstByKey;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString key = LookupKey(line);
        const qsizetype first = firstByKey.value(key, i);
        FUZZ_CHECK(list.IndexOf(line) == first, detail + u' ' + line);
        if (i >= firstMerged) {
            FUZZ_CHECK(first == i, detail + u' ' + line); // no twin anywhere before
            FUZZ_CHECK(!line.isEmpty() && TrimWhiteSpace(AsciiLower(line)) == line, line);
            FUZZ_CHECK(!HoldsBreakOrTab(line), line);
        }
        firstByKey.insert(key, first);
    }
}

void MergeBatch(KeywordList& list, const QByteArray& piece, int& changes) {
    StringList keys;
    SuggestionsFromReply(QString::fromUtf8(piece), keys);
    const QStringList older = LinesOf(list);
    const bool wasBlank = list.IsBlank();
    const QString detail = QString::fromLatin1(piece.toHex(' '));

    changes = 0;
    MergeKeywords(list, keys);
    const QStringList lines = LinesOf(list);
    const bool added = changes > 0;
    FUZZ_CHECK(changes <= 1, detail);
    qsizetype firstMerged = older.size();
    if (added && wasBlank) {
        firstMerged = 0; // a blank list is replaced whole
    } else {
        FUZZ_CHECK(lines.mid(0, older.size()) == older, detail);
        FUZZ_CHECK(added == (lines.size() > older.size()), detail);
    }
    CheckList(list, lines, firstMerged, detail);

    MergeKeywords(list, keys);
    FUZZ_CHECK(changes == (added ? 1 : 0), detail);
    FUZZ_CHECK(LinesOf(list) == lines, detail);
}

} // namespace

namespace {
std::unique_ptr<QTemporaryDir> gDir;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The document lays out text with fonts, which want a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_merge";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    gDir = ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> pieces = InputBytes(data, size).split('\xFF');
    QTextDocument document;
    KeywordList list(&document);
    int changes = 0;
    QObject::connect(&list, &KeywordList::changed, [&changes] { ++changes; });
    if (!pieces[0].isEmpty()) list.SetText(QString::fromUtf8(pieces[0]));

    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const char op = pieces[i].isEmpty() ? 0 : pieces[i][0];
        if (op == '\x01' || op == '\x02' || op == '\x03') {
            if (op == '\x01') Paste(document, pieces[i].mid(1));
            if (op == '\x02') Save(list, gDir->filePath(QStringLiteral("kw.txt")), changes);
            if (op == '\x03') list.Clear();
            const QStringList lines = LinesOf(list);
            CheckList(list, lines, lines.size(), QStringLiteral("edit"));
        } else {
            MergeBatch(list, pieces[i], changes);
        }
    }
    return 0;
}
