#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTextDocument;

// The keyword list: the lines of an editor's document. It tells a list with
// no lines (after Clear) from a list of one empty line, although the
// document always holds a block. A case-folded index of the lines answers
// IndexOf and the blank test without scanning; the user's edits mark it
// stale and the next question rebuilds it once.
//
// Text given to the list is cut into lines at every character the document
// takes as a line break (IsLineBreak), and each line is kept in its stored
// form (StoredForm), which is also the form IndexOf looks up.
class KeywordList : public QObject {
    Q_OBJECT

public:
    explicit KeywordList(QTextDocument* document, QObject* parent = nullptr);

    // CR, LF and the characters that the document turns into a new block
    // (U+2029, U+FDD0, U+FDD1) or shows as a line break (U+2028).
    static bool IsLineBreak(QChar c);
    // text cut at every line break, CR LF counting as one: n breaks give
    // n + 1 pieces, none of which holds a break.
    static QStringList SplitLines(const QString& text);
    // A line as the list keeps it: each tab becomes four spaces.
    static QString StoredForm(const QString& line);
    // The form in which the list compares lines: the stored form,
    // case-folded. Two lines are equal with case ignored when these are.
    static QString ComparedForm(const QString& line);

    qsizetype Count() const;
    QString Line(qsizetype i) const;
    // Index of the first line equal to the stored form of s with case
    // ignored (whole lines, nothing trimmed), or -1.
    qsizetype IndexOf(const QString& s) const;
    // Every line followed by CR LF; empty for a list with no lines.
    QString Text() const;
    // Splits at every line break (CR LF, lone CR, lone LF and the others);
    // a final break starts no line.
    void SetText(const QString& text);
    void Add(const QString& s);
    // Appends every line of lines (cut at its line breaks) as one change: one edit of the document
    // and one change event, which a long list needs (each edit of the
    // editor's document costs far more than the text it adds).
    void AddLines(const QStringList& lines);
    void Clear();
    // No lines, or exactly one line that is empty.
    bool IsEmpty() const;
    // Nothing but characters up to U+0020 in the whole text.
    bool IsBlank() const;
    // How SaveToFile writes each line: as it is (Text), or as one field of a
    // comma-separated file (CsvField), which quotes only the lines that need it.
    enum class FileKind { Text, CommaSeparated };
    // What a saved file holds: header as its first row unless it is empty,
    // then the row that row makes of each line, in the list's order; a line
    // it gives no row is left out.
    struct FileRows {
        QString header;
        std::function<std::optional<QString>(const QString& line)> row;
    };
    static FileRows RowsOf(FileKind kind);

    // Trims trailing white space from every line (in the list itself), then
    // writes a UTF-8 byte-order mark and the rows, each followed by CR LF.
    // The file is replaced only once it is on the disk whole; until then an
    // older file stays as it was. Throws Failure with the system's reason,
    // and says so when the folder takes no new file.
    void SaveToFile(const QString& path, const FileRows& rows);
    void SaveToFile(const QString& path, FileKind kind = FileKind::Text) {
        SaveToFile(path, RowsOf(kind));
    }

    QTextDocument* document() const { return document_; }

    // When quiet, the lines AddLines puts after existing ones reach the
    // document with its layout's signals held, so that no view repaints or
    // rescales for them; appended tells the view instead, which can repaint
    // only what shows. A visible editor's full repaint for every batch costs
    // far more than the lines themselves.
    void setQuietAppends(bool quiet) { quietAppends_ = quiet; }

signals:
    // Once after every change of the lines, the user's edits included.
    void changed();
    // After AddLines appended lines after the existing ones, before changed;
    // first is the number of the first new line.
    void appended(qsizetype first);

private:
    class Applying;
    void onDocumentChanged();
    void rebuildIfStale() const;
    void indexLine(const QString& line, qsizetype at) const;
    void resetIndex() const;
    qsizetype scanFor(const QString& key) const;

    QTextDocument* document_;
    bool noLines_ = true;
    bool applying_ = false;
    bool quietAppends_ = false;
    mutable bool stale_ = false;
    // Hash of a case-folded line -> the first line with that hash. Hashes
    // rather than texts keep a long list's index small; a hit is checked
    // against the line itself.
    mutable QHash<size_t, qsizetype> firstIndex_;
    mutable qsizetype nonBlankLines_ = 0;
};
