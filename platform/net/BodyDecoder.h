#pragma once

#include <QByteArray>
#include <QString>

// Turns a reply body into text by its Content-Type: the charset it names;
// ISO-8859-1 for text/* without one; the XML declaration's encoding for XML;
// otherwise byte for byte (Latin-1). Bytes the charset cannot decode become
// U+FFFD, and so does a sequence cut off at the end: a body decodes to
// nothing only when it holds nothing but byte-order marks or shift
// sequences. An unknown charset name falls back to byte for byte.
QString DecodeBody(const QByteArray& body, const QByteArray& contentType);
