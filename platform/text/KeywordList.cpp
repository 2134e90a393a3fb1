/*
 * Keeps a keyword list in a QTextDocument with an index beside it. Changes made through the list
 * run inside an Applying guard, whose applying_ flag makes onDocumentChanged ignore the document's
 * own signals, and they end in one changed. The user's edits instead set stale_, and the next
 * IndexOf rebuilds firstIndex_ and nonBlankLines_ from the blocks. noLines_ tells a cleared list
 * from one holding a single empty block, and the readers check it before the document. SaveToFile
 * trims line ends in the document itself, then streams rows to a CheckedSaveFile.
 */
#include "platform/text/KeywordList.h"

#include "platform/base/Failure.h"
#include "platform/files/CheckedSaveFile.h"
#include "platform/text/CsvField.h"
#include "platform/text/WhiteSpace.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace {

// Once the buffered bytes reach 64 KiB they are written out and the buffer starts over.
constexpr qsizetype kSaveChunk = 64 * 1024;

// One seed for the whole run, so a hash stored when a line was indexed matches the hash of the
// same text looked up later.
size_t KeyHash(const QString& key) {
    return qHash(key, QHashSeed::globalSeed());
}

// The folder is named only when FolderRefusesNewFiles says the folder is the cause; otherwise the
// message gives the path and the reason alone.
QString CannotCreate(const QString& path, const QString& reason) {
    if (FolderRefusesNewFiles(path))
        return QStringLiteral("Cannot create file \"%1\". The folder \"%2\" is not writable (%3); "
                              "choose another folder")
            .arg(path, QFileInfo(path).absolutePath(), reason);
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
}

} // namespace

// Marks the list's own changes, so that the document's signals are not taken
// for the user's edits, and raises one change event when done.
class KeywordList::Applying {
public:
    explicit Applying(KeywordList& list) : list_(list) { list_.applying_ = true; }
    // changed is emitted after applying_ is cleared, so listeners see the finished state; being a
    // destructor, it also runs when the change throws.
    ~Applying() {
        list_.applying_ = false;
        emit list_.changed();
    }

private:
    KeywordList& list_;
};

KeywordList::KeywordList(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document) {
    // Every document change, the list's own included, arrives here; applying_ decides which of
    // them count as the user's edits.
    connect(document_, &QTextDocument::contentsChanged, this, &KeywordList::onDocumentChanged);
}

bool KeywordList::IsLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::LineSeparator:
    case QChar::ParagraphSeparator:
    case 0xFDD0: // the document's marks for the start and end of a frame
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

QStringList KeywordList::SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLineBreak(text[i])) continue;
        lines << text.mid(start, i - start);
        // Skips the LF of a CR LF pair so the pair ends one line: "a\r\nb\rc" gives a, b and c.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // The rest after the last break, empty when text ends in one, which is how n breaks give n + 1
    // pieces.
    lines << text.mid(start);
    return lines;
}

QString KeywordList::StoredForm(const QString& line) {
    // Without a tab the line is returned as it is, with no new string built.
    if (!line.contains(u'\t')) return line;
    return QString(line).replace(u'\t', QStringLiteral("    "));
}

// A line that reached the document some other way (a raw tab) is still
// found by its compared form.
QString KeywordList::ComparedForm(const QString& line) {
    return StoredForm(line).toCaseFolded();
}

void KeywordList::onDocumentChanged() {
    // The list's own changes are reported by Applying instead.
    if (applying_) return;
    // Typing into a cleared list's one block gives it lines again, and the index no longer matches
    // the blocks.
    noLines_ = false;
    stale_ = true;
    emit changed();
}

qsizetype KeywordList::Count() const {
    // A cleared document still holds one block, so noLines_ gives 0 rather than 1.
    return noLines_ ? 0 : document_->blockCount();
}

QString KeywordList::Line(qsizetype i) const {
    return (i < 0 || i >= Count()) ? QString() : document_->findBlockByNumber(int(i)).text();
}

qsizetype KeywordList::IndexOf(const QString& s) const {
    if (noLines_) return -1;
    rebuildIfStale();
    const QString key = ComparedForm(s);
    const auto hit = firstIndex_.constFind(KeyHash(key));
    if (hit == firstIndex_.cend()) return -1;
    // The hit is only the first line with that hash, so it is confirmed against the line's own
    // text.
    if (ComparedForm(Line(*hit)) == key) return *hit;
    return scanFor(key); // two texts share a hash: rare enough to scan
}

qsizetype KeywordList::scanFor(const QString& key) const {
    qsizetype at = 0;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next(), ++at)
        if (ComparedForm(b.text()) == key) return at;
    return -1;
}

QString KeywordList::Text() const {
    QString text;
    if (noLines_) return text;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
        text += b.text();
        // The last line gets CR LF too: lines a and b give "a\r\nb\r\n".
        text += QLatin1String("\r\n");
    }
    return text;
}

void KeywordList::SetText(const QString& text) {
    if (text.isEmpty()) {
        Clear();
        return;
    }
    QStringList lines = SplitLines(text);
    // A final break would leave an empty last piece; removing it makes "a\nb\n" two lines, not
    // three. text is not empty here, so back() exists.
    if (IsLineBreak(text.back())) lines.removeLast();
    for (QString& line : lines)
        line = StoredForm(line);
    Applying applying(*this);
    // Stored lines hold no breaks, so joining with LF makes each one block, in order, and the
    // positions indexed below equal block numbers.
    document_->setPlainText(lines.join(u'\n'));
    noLines_ = false;
    resetIndex();
    qsizetype at = 0;
    for (const QString& line : lines)
        indexLine(line, at++);
}

void KeywordList::Add(const QString& s) {
    AddLines({s});
}

void KeywordList::AddLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    Applying applying(*this);
    // Cut here rather than by the document, so that every new line is known
    // and indexed as it is stored.
    QStringList added;
    added.reserve(lines.size());
    for (const QString& line : lines)
        for (const QString& piece : SplitLines(line))
            added << StoredForm(piece);
    // Taken before inserting: the number of the first new block, 0 after Clear because Count is
    // then 0.
    const qsizetype firstNew = Count();
    const QString text = added.join(u'\n');
    // After Clear the document's one block is not a line, so the text replaces it rather than
    // following a newline.
    const bool appending = !noLines_;
    if (appending) {
        // A blocker given a null pointer does nothing, so the layout's signals are held only when
        // quietAppends_ is set.
        const QSignalBlocker quiet(quietAppends_ ? document_->documentLayout() : nullptr);
        QTextCursor cursor(document_);
        cursor.movePosition(QTextCursor::End);
        // The leading LF ends the current last line, so the first added line starts a block of its
        // own.
        cursor.insertText(u'\n' + text);
    } else {
        document_->setPlainText(text);
        noLines_ = false;
        resetIndex();
    }
    // While stale, the next question rebuilds the whole index from the blocks, so indexing the new
    // lines now would be wasted.
    if (!stale_) {
        qsizetype at = firstNew;
        for (const QString& line : added)
            indexLine(line, at++);
    }
    // Emitted while applying is still alive, so appended comes before the changed its destructor
    // raises.
    if (appending) emit appended(firstNew);
}

void KeywordList::Clear() {
    Applying applying(*this);
    document_->clear();
    noLines_ = true;
    resetIndex();
}

bool KeywordList::IsEmpty() const {
    return noLines_ || (document_->blockCount() == 1 && document_->firstBlock().text().isEmpty());
}

bool KeywordList::IsBlank() const {
    if (noLines_) return true;
    // With a current index the count answers at once.
    if (!stale_) return nonBlankLines_ == 0;
    // After the user's edits the first non-blank line answers: a test after
    // every keystroke must not rebuild a long list's index each time.
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        if (TrimmedEnd(b.text()) > 0) return false;
    return true;
}

KeywordList::FileRows KeywordList::RowsOf(FileKind kind) {
    if (kind == FileKind::CommaSeparated)
        return {{}, [](const QString& line) { return std::optional(CsvField(line)); }};
    return {{}, [](const QString& line) { return std::optional(line); }};
}

void KeywordList::SaveToFile(const QString& path, const FileRows& rows) {
    if (!noLines_) {
        std::optional<Applying> trimming; // one change event, only if a line changes
        QTextCursor cursor(document_);
        for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
            const QString line = b.text();
            const qsizetype keep = TrimmedEnd(line);
            if (keep == line.size()) continue;
            if (!trimming) {
                trimming.emplace(*this);
                // One edit block for all the trims, so they form one undo step.
                cursor.beginEditBlock();
                // Trimmed lines hash differently, so the index no longer matches them.
                stale_ = true;
            }
            // Selects from the end of the kept text to the block's end: "ab  " keeps 2 characters
            // and loses the two spaces.
            cursor.setPosition(b.position() + int(keep));
            cursor.setPosition(b.position() + int(line.size()), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        if (trimming) cursor.endEditBlock();
    }

    CheckedSaveFile file(path);
    // Fails before anything is written, so an older file stays untouched.
    if (!file.open()) throw Failure(CannotCreate(path, file.reason()));
    // Written in pieces, so that a long list is never held twice over.
    QByteArray chunk("\xEF\xBB\xBF");
    if (!rows.header.isEmpty()) chunk += rows.header.toUtf8() + "\r\n";
    bool written = true;
    // A cleared list's empty block is not written, so its file holds only the byte-order mark and
    // the header.
    for (QTextBlock b = document_->begin(); written && !noLines_ && b.isValid(); b = b.next()) {
        const std::optional<QString> row = rows.row(b.text());
        if (!row) continue;
        chunk += row->toUtf8();
        chunk += "\r\n";
        if (chunk.size() >= kSaveChunk) {
            written = file.write(chunk);
            chunk.clear();
        }
    }
    // The last buffer is written even when empty. A failed chunk stops the loop, and commit comes
    // only after every write succeeded.
    if (!written || !file.write(chunk) || !file.commit())
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.reason()));
}

void KeywordList::resetIndex() const {
    firstIndex_.clear();
    nonBlankLines_ = 0;
    stale_ = false;
}

void KeywordList::indexLine(const QString& line, qsizetype at) const {
    const size_t hash = KeyHash(ComparedForm(line));
    // Only the first line with a hash is recorded, so IndexOf finds the earliest of equal lines.
    if (!firstIndex_.contains(hash)) firstIndex_.insert(hash, at);
    if (TrimmedEnd(line) > 0) ++nonBlankLines_;
}

void KeywordList::rebuildIfStale() const {
    if (!stale_) return;
    // Rebuilt in block order, so each at equals its block's number.
    resetIndex();
    qsizetype at = 0;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        indexLine(b.text(), at++);
}
