/*
 * Keeps the keyword list as the lines of a QTextDocument, one block per line, and answers
 * case-insensitive lookups through an index from the hash of each line's case-folded text to the
 * first line that has it, plus a count of non-blank lines. The index is kept up to date as lines
 * are added, or marked stale and rebuilt in full on the next lookup. noLines_ separates an empty
 * list from a document holding one empty block. The list's own edits run under Applying, so
 * onDocumentChanged ignores them. SaveToFile trims trailing blanks before writing.
 */
#include "platform/KeywordList.h"

#include "platform/Failure.h"

#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace {

constexpr qsizetype kSaveChunk = 64 * 1024;

// Counts every character at or below a space, control characters included, as blank; an empty
// string is blank.
bool IsBlankText(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 32) return false;
    return true;
}

QString WithoutTabs(QString s) {
    return s.replace(u'\t', QStringLiteral("    "));
}

bool HasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

// The index stores only hashes, so each hit must be confirmed against the line's own text.
size_t FoldedHash(const QString& folded) {
    return qHash(folded, QHashSeed::globalSeed());
}

} // namespace

// Marks the list's own changes, so that the document's signals are not taken
// for the user's edits, and raises one change event when done.
class KeywordList::Applying {
public:
    // Construct before touching the document: the flag must be set before contentsChanged fires,
    // and the destructor's signal comes only after the whole edit and index update.
    explicit Applying(KeywordList& list) : list_(list) { list_.applying_ = true; }
    ~Applying() {
        list_.applying_ = false;
        emit list_.changed();
    }

private:
    KeywordList& list_;
};

KeywordList::KeywordList(QTextDocument* document, QObject* parent)
    : QObject(parent), document_(document) {
    connect(document_, &QTextDocument::contentsChanged, this, &KeywordList::onDocumentChanged);
}

void KeywordList::onDocumentChanged() {
    if (applying_) return;
    // Any edit by the user leaves at least one block, so the list has lines again; the index is
    // rebuilt on the next lookup.
    noLines_ = false;
    stale_ = true;
    emit changed();
}

qsizetype KeywordList::Count() const {
    // A QTextDocument always holds at least one block, so only noLines_ can make the count zero.
    return noLines_ ? 0 : document_->blockCount();
}

QString KeywordList::Line(qsizetype i) const {
    return (i < 0 || i >= Count()) ? QString() : document_->findBlockByNumber(int(i)).text();
}

qsizetype KeywordList::IndexOf(const QString& s) const {
    if (noLines_) return -1;
    rebuildIfStale();
    const QString folded = s.toCaseFolded();
    const auto hit = firstIndex_.constFind(FoldedHash(folded));
    if (hit == firstIndex_.cend()) return -1;
    if (Line(*hit).toCaseFolded() == folded) return *hit;
    return scanFor(folded); // two texts share a hash: rare enough to scan
}

qsizetype KeywordList::scanFor(const QString& folded) const {
    qsizetype at = 0;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next(), ++at)
        if (b.text().toCaseFolded() == folded) return at;
    return -1;
}

QString KeywordList::Text() const {
    // Every line, the last included, ends with CR LF: lines "a" and "b" give "a\r\nb\r\n", which
    // SetText turns back into the same two lines.
    QString text;
    if (noLines_) return text;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
        text += b.text();
        text += QLatin1String("\r\n");
    }
    return text;
}

void KeywordList::SetText(const QString& text) {
    if (text.isEmpty()) {
        Clear();
        return;
    }
    QString normal = text;
    // CR LF is replaced first so that it does not become two line breaks: "a\r\nb\r" becomes
    // "a\nb\n", then "a\nb" after the chop.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    if (normal.endsWith(u'\n')) normal.chop(1);
    Applying applying(*this);
    document_->setPlainText(WithoutTabs(normal));
    noLines_ = false;
    stale_ = true;
}

void KeywordList::Add(const QString& s) {
    AddLines({s});
}

void KeywordList::AddLines(const QStringList& lines) {
    if (lines.isEmpty()) return;
    Applying applying(*this);
    QStringList added;
    added.reserve(lines.size());
    bool breaksInside = false;
    for (const QString& line : lines) {
        added << WithoutTabs(line);
        breaksInside = breaksInside || HasLineBreak(line);
    }
    // Taken before the insert: 0 when the list had no lines.
    const qsizetype firstNew = Count();
    const QString text = added.join(u'\n');
    if (noLines_) {
        document_->setPlainText(text);
        noLines_ = false;
        resetIndex();
    } else {
        QTextCursor cursor(document_);
        cursor.movePosition(QTextCursor::End);
        // The leading break starts a new block, so the first added line never joins the current
        // last line.
        cursor.insertText(u'\n' + text);
    }
    // A line break inside a line makes more lines: let the index catch up.
    if (breaksInside) stale_ = true;
    // A stale index will be rebuilt whole anyway; adding to it here would build on wrong line
    // numbers.
    if (stale_) return;
    qsizetype at = firstNew;
    for (const QString& line : added)
        indexLine(line, at++);
}

void KeywordList::Clear() {
    Applying applying(*this);
    document_->clear();
    noLines_ = true;
    resetIndex();
}

bool KeywordList::IsEmpty() const {
    // A document with one empty block also counts as empty, even when noLines_ is false.
    return noLines_ || (document_->blockCount() == 1 && document_->firstBlock().text().isEmpty());
}

bool KeywordList::IsBlank() const {
    if (noLines_) return true;
    rebuildIfStale();
    return nonBlankLines_ == 0;
}

void KeywordList::SaveToFile(const QString& path) {
    if (!noLines_) {
        std::optional<Applying> trimming; // one change event, only if a line changes
        QTextCursor cursor(document_);
        for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
            const QString line = b.text();
            qsizetype keep = line.size();
            // Drops every trailing character at or below a space: "word \t" keeps 4.
            while (keep > 0 && line[keep - 1].unicode() <= 32)
                --keep;
            if (keep == line.size()) continue;
            if (!trimming) {
                trimming.emplace(*this);
                // The removals form one undo step, and the index is marked stale because the line
                // texts change.
                cursor.beginEditBlock();
                stale_ = true;
            }
            cursor.setPosition(b.position() + int(keep));
            cursor.setPosition(b.position() + int(line.size()), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        if (trimming) cursor.endEditBlock();
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    // Written in pieces, so that a long list is never held twice over.
    QByteArray chunk("\xEF\xBB\xBF");
    bool written = true;
    // With noLines_ the loop writes nothing, so the file holds only the byte-order mark.
    for (QTextBlock b = document_->begin(); written && !noLines_ && b.isValid(); b = b.next()) {
        chunk += b.text().toUtf8();
        chunk += "\r\n";
        if (chunk.size() >= kSaveChunk) {
            // A short write ends the loop. The throw below then comes without commit, so QSaveFile
            // drops its temporary file and any older file stays as it was.
            written = file.write(chunk) == chunk.size();
            chunk.clear();
        }
    }
    if (!written || file.write(chunk) != chunk.size() || !file.commit())
        throw Failure(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

void KeywordList::resetIndex() const {
    firstIndex_.clear();
    nonBlankLines_ = 0;
    stale_ = false;
}

void KeywordList::indexLine(const QString& line, qsizetype at) const {
    const size_t hash = FoldedHash(line.toCaseFolded());
    // Only the first line with a given hash is kept, which gives IndexOf its lowest match.
    if (!firstIndex_.contains(hash)) firstIndex_.insert(hash, at);
    if (!IsBlankText(line)) ++nonBlankLines_;
}

// Rebuilds from the whole document in line order, so the first line of each hash wins again.
void KeywordList::rebuildIfStale() const {
    if (!stale_) return;
    resetIndex();
    qsizetype at = 0;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        indexLine(b.text(), at++);
}
