#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decodes UTF-8 text that arrives in pieces. The leading bytes of a character
// that a piece ends in the middle of are held back and joined to the next
// piece. Bytes that are not UTF-8 become U+FFFD.
class Utf8ChunkDecoder {
public:
    QString decode(QByteArrayView piece);
    // Whatever is still held back, as U+FFFD; the decoder is empty afterwards.
    QString finish();

private:
    QByteArray held_;
};
