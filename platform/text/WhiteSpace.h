#pragma once

#include <QChar>

// White space as the program trims and tests for blankness: a character of
// code 32 or less, that is the space and the controls below it. Nothing
// above it counts, not even the no-break space.
constexpr bool IsWhiteSpace(QChar c) {
    return c.unicode() <= 32;
}
