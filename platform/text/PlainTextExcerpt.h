#pragma once

#include <QString>

// The start of text as one line of plain text, for a message: tags,
// comments, scripts and styles removed, the common entities and character
// references decoded, white space and controls (IsSpaceOrControl) folded into
// single spaces, and a half of a surrogate pair without its other half
// replaced by U+FFFD, so that a message box never shows a broken character.
// At most maxChars characters, or, when more follows, at most maxChars
// followed by "...": the cut falls between words when one ends in the last
// quarter, and never between the two halves of a pair.
QString PlainTextExcerpt(const QString& text, qsizetype maxChars);
