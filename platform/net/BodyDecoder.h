#pragma once

#include <QByteArray>
#include <QString>

// What a reply is read as. A charset that its Content-Type names always
// wins; the kind says what a reply that names none is read as.
enum class ReplyKind {
    // Any reply but the ones below: text/* as ISO-8859-1, XML by its
    // declaration (UTF-8 without one, unless it is text/*), anything else
    // byte for byte (Latin-1).
    Document,
    // A reply asked for as JSON: UTF-8, whatever its media type says, as JSON
    // has no other encoding on the wire.
    Json,
};
// The version check's page is neither: it is read as UTF-8 whatever it
// names, piece by piece as it arrives (Utf8ChunkDecoder).

// Turns a reply body into text by its Content-Type and kind. Bytes the
// charset cannot decode become U+FFFD, and so does a sequence cut off at the
// end: a body decodes to nothing only when it holds nothing but byte-order
// marks or shift sequences. An unknown charset name falls back to byte for
// byte.
QString DecodeBody(const QByteArray& body, const QByteArray& contentType,
                   ReplyKind kind = ReplyKind::Document);
