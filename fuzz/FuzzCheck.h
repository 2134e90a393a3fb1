#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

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

// A scratch folder for the files a target writes, on a tmpfs where there is
// one: every write syncs the file to the disk, and a disk would be slow.
inline std::unique_ptr<QTemporaryDir> ScratchFolder() {
    const QString shm = QStringLiteral("/dev/shm");
    auto folder =
        QDir(shm).exists()
            ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/quillet-fuzz-XXXXXX"))
            : std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) std::abort();
    return folder;
}
