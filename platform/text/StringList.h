#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// An ordered list of texts. IndexOf ignores letter case the Unicode way
// (Ölkanne equals ölkanne) and finds in constant time through a case-folded
// index kept beside the entries. Duplicates are not refused.
class StringList {
public:
    void Add(const QString& s);
    void Clear();
    qsizetype Count() const { return items_.size(); }
    const QString& operator[](qsizetype i) const { return items_.at(i); }
    // Index of the first entry equal to s with case ignored, or -1.
    qsizetype IndexOf(const QString& s) const;

    const QStringList& items() const { return items_; }

private:
    QStringList items_;
    QHash<QString, qsizetype> firstIndexByFolded_;
};
