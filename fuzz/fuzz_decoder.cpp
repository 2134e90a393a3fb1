// The reply body decoder over any Content-Type and body, read as each kind
// of reply: the input's first line is the Content-Type, the rest the body.
// A body with bytes never decodes to nothing, unless it holds nothing but
// byte-order marks and shift sequences, which stand for no character in any
// charset.
#include "FuzzCheck.h"

#include "platform/net/BodyDecoder.h"

namespace {

// The length of the byte-order mark or shift sequence at the start of
// bytes, or 0.
qsizetype MarkAt(QByteArrayView bytes) {
    static const QByteArray boms[] = {
        QByteArray("\x00\x00\xFE\xFF", 4),
        QByteArray("\xFF\xFE\x00\x00", 4),
        QByteArray("\xEF\xBB\xBF"),
        QByteArray("\xFE\xFF"),
        QByteArray("\xFF\xFE"),
        QByteArray("\xDD\x73\x66\x73"), // UTF-EBCDIC
        QByteArray("\x0E\xFE\xFF"),     // SCSU
        QByteArray("\xFB\xEE\x28"),     // BOCU-1
        QByteArray("\x84\x31\x95\x33"), // GB 18030
        QByteArray("+/v8-"),            // UTF-7
        QByteArray("+/v8"),
        QByteArray("+/v9"),
        QByteArray("+/v+"),
        QByteArray("+/v/"),
        QByteArray("~{"), // HZ
        QByteArray("~}"),
        QByteArray("~\n"),
    };
    for (const QByteArray& bom : boms)
        if (bytes.startsWith(bom)) return bom.size();
    if (bytes.isEmpty()) return 0;
    const char c = bytes[0];
    if (c == '\x0E' || c == '\x0F') return 1; // shift out, shift in
    if (c == '\x1B') {
        // ESC, intermediate bytes 0x20-0x2F, one final byte 0x30-0x7E
        qsizetype i = 1;
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F)
            ++i;
        if (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x7E) return i + 1;
    }
    return 0;
}

bool OnlyMarks(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qsizetype mark = MarkAt(bytes);
        if (mark == 0) return false;
        bytes = bytes.sliced(mark);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [contentType, body] = SplitAtFirstLf(InputBytes(data, size));
    for (const ReplyKind kind : {ReplyKind::Document, ReplyKind::Json}) {
        const QString text = DecodeBody(body, contentType, kind);
        FUZZ_CHECK(!text.isEmpty() || body.isEmpty() || OnlyMarks(body),
                   QString::fromLatin1(contentType) + u' ' + QString::fromLatin1(body.toHex(' ')));
        // No charset makes text out of nothing: a few characters per byte at most.
        FUZZ_CHECK(text.size() <= 4 * body.size() + 4, QString::fromLatin1(contentType));
    }
    return 0;
}
