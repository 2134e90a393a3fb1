#include "platform/net/Utf8ChunkDecoder.h"

namespace {

bool IsContinuation(uchar b) {
    return (b & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts; 0 for a byte that cannot lead.
int SequenceLength(uchar b) {
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Whether second can follow lead in a well-formed sequence (no overlong
// forms, no surrogates, nothing above U+10FFFF).
bool CanFollow(uchar lead, uchar second) {
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return IsContinuation(second);
    }
}

// How many bytes at the end of bytes begin a character that is not complete
// yet but still can be; 0 when the end is complete or broken anyway.
qsizetype UnfinishedTail(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype k = 1; k <= 3 && k <= size; ++k) {
        const uchar b = uchar(bytes[size - k]);
        if (IsContinuation(b)) continue;
        const int length = SequenceLength(b);
        if (length <= k) return 0;
        if (k >= 2 && !CanFollow(b, uchar(bytes[size - k + 1]))) return 0;
        return k;
    }
    return 0;
}

} // namespace

QString Utf8ChunkDecoder::decode(QByteArrayView piece) {
    QByteArray bytes = held_;
    bytes.append(piece);
    const qsizetype tail = UnfinishedTail(bytes);
    held_ = bytes.right(tail);
    bytes.chop(tail);
    return QString::fromUtf8(bytes);
}

QString Utf8ChunkDecoder::finish() {
    const QString rest = QString::fromUtf8(held_);
    held_.clear();
    return rest;
}
