/*
 * Add appends to items_ and records the position under the case-folded text only when that text is
 * new, so IndexOf finds the earliest duplicate.
 */
#include "platform/text/StringList.h"

void StringList::Add(const QString& s) {
    const QString folded = s.toCaseFolded();
    if (!firstIndexByFolded_.contains(folded)) firstIndexByFolded_.insert(folded, items_.size());
    items_.append(s);
}

void StringList::Clear() {
    items_.clear();
    firstIndexByFolded_.clear();
}

qsizetype StringList::IndexOf(const QString& s) const {
    return firstIndexByFolded_.value(s.toCaseFolded(), -1);
}
