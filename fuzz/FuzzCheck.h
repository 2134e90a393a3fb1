#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

// An invariant that failed stops the run: libFuzzer takes the abort for a
// crash and keeps the input that caused it.
[[noreturn]] inline void FuzzFailure(const char* what, const QString& detail, const char* file,
                                     int line) {
    std::fprintf(stderr, "\n%s:%d: invariant failed: %s\n  %s\n", file, line, what,
                 detail.toUtf8().toPercentEncoding(" /:=,[]\"'").constData());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition)) FuzzFailure(#condition, (detail), __FILE__, __LINE__);                   \
    } while (false)

// The input's first line (up to its first LF) and the rest; without an LF
// the first part is empty and the rest is all of it.
struct SplitInput {
    QByteArray head;
    QByteArray rest;
};

inline SplitInput SplitAtFirstLf(const QByteArray& input) {
    const qsizetype lf = input.indexOf('\n');
    if (lf < 0) return {{}, input};
    return {input.left(lf), input.mid(lf + 1)};
}

inline QByteArray InputBytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
