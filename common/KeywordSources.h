#pragma once

#include "platform/text/KeywordList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class StringList;

// Where each keyword that a reply brought came from, kept beside the list in
// memory only: the seed and the query of the first reply that brought it,
// its place in that reply, its best place in any reply, how many replies
// brought it, and the chooser entry that first reply was asked at. A line
// is matched to what was kept as the list compares lines
// (KeywordList::ComparedForm: case ignored).
//
// A long run keeps well over 100,000 keywords, so no keyword's text is kept:
// each is found by a hash of its compared form and confirmed by a second,
// independent one. Two keywords that share the first hash but not the second
// (about once in 10^9 lists of that size) keep the first one's sources only.
// Each reply's seed, query and chooser entry are kept once for all the
// keywords it brought first.
class KeywordSources {
public:
    struct Source {
        QString seed;
        QString query;
        int position = 0;     // from 1, in the first reply that brought it
        int bestPosition = 0; // the best place in any reply
        int replies = 0;      // the replies that brought it
        int chooserEntry = -1;
    };

    // One reply: keys as the program took them from it, in its order. Each
    // key counts in the lines the list merges it as (KeywordLines), each of
    // them at the key's place; a reply counts once for each keyword.
    void Record(const QString& seed, const QString& query, const StringList& keys,
                int chooserEntry);
    void Clear();
    bool IsEmpty() const { return kept_.isEmpty(); }
    // What was kept for the keyword of line, if a reply brought it.
    std::optional<Source> Find(const QString& line) const;

    // The file "Save with Sources" writes: a header row, then a row for each
    // non-blank line, every cell a field of a comma-separated file
    // (CsvField). A line no reply brought has its keyword and empty cells.
    KeywordList::FileRows FileRows() const;
    static const QString kHeader;

private:
    struct Origin {
        QString query;
        quint32 seed;
        qint16 chooserEntry;
    };
    struct Kept {
        quint32 check;  // the second hash of the compared form
        quint32 origin; // index in origins_ of the first reply
        quint32 replies;
        quint32 lastReply; // the serial of the last reply that counted it
        quint16 position;
        quint16 bestPosition;
    };

    std::optional<QString> Row(const QString& line) const;
    quint32 SeedIndex(const QString& seed);

    QHash<size_t, Kept> kept_;
    QList<Origin> origins_;
    QStringList seeds_;
    QHash<QString, quint32> seedIndex_;
    quint32 replySerial_ = 0;
};
