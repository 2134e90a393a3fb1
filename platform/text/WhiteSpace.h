#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// White space as the program trims and tests for blankness: a character of
// code 32 or less, that is the space and the controls below it. Nothing
// above it counts, not even the no-break space.
constexpr bool IsWhiteSpace(QChar c) {
    return c.unicode() <= 32;
}

// Wider than IsWhiteSpace: Unicode's spaces and controls too, which may
// stand before a reply's list and which an excerpt for a message folds away.
inline bool IsSpaceOrControl(QChar c) {
    return IsWhiteSpace(c) || c.isSpace() || c.category() == QChar::Other_Control;
}

// Where s ends once the white space at its end is cut off.
constexpr qsizetype TrimmedEnd(QStringView s) {
    qsizetype end = s.size();
    while (end > 0 && IsWhiteSpace(s[end - 1]))
        --end;
    return end;
}

// s with the white space at both ends removed. A text is blank when
// nothing remains.
inline QString TrimWhiteSpace(QStringView s) {
    const qsizetype end = TrimmedEnd(s);
    qsizetype begin = 0;
    while (begin < end && IsWhiteSpace(s[begin]))
        ++begin;
    return s.mid(begin, end - begin).toString();
}
