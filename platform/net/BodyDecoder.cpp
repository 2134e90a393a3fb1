#include "platform/net/BodyDecoder.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <optional>

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// The text of bytes by iconv, or nothing when iconv does not know the name.
std::optional<QString> DecodeWithIconv(const QByteArray& bytes, const QByteArray& charset) {
    const iconv_t raw = iconv_open("UTF-8", charset.constData());
    if (raw == iconv_t(-1)) return std::nullopt;
    const IconvHandle cd(raw);

    QByteArray utf8;
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char chunk[4096];
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        const size_t rc = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        utf8.append(chunk, qsizetype(out - chunk));
        if (rc != size_t(-1) || errno == E2BIG) continue;
        // Invalid or cut-off input: one replacement character, skip a byte.
        utf8.append("\xEF\xBF\xBD");
        ++in;
        --inLeft;
    }
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    iconv(cd.get(), nullptr, nullptr, &out, &outLeft); // flush any shift state
    utf8.append(chunk, qsizetype(out - chunk));
    return QString::fromUtf8(utf8);
}

// Qt's own UTF and Latin-1 decoders. With state they would keep a sequence
// cut off at the end for a next call that never comes, and lose it. Without
// state a cut-off UTF-8 sequence becomes U+FFFD; a partial UTF-16 or UTF-32
// unit and a lone leading surrogate at the end are made U+FFFD here.
QString DecodeWithQt(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    qsizetype unit = 1;
    if (encoding == QStringConverter::Utf16 || encoding == QStringConverter::Utf16LE ||
        encoding == QStringConverter::Utf16BE)
        unit = 2;
    else if (encoding == QStringConverter::Utf32 || encoding == QStringConverter::Utf32LE ||
             encoding == QStringConverter::Utf32BE)
        unit = 4;
    const qsizetype whole = bytes.size() - bytes.size() % unit;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes).first(whole));
    if (!text.isEmpty() && text.back().isHighSurrogate()) text.back() = QChar::ReplacementCharacter;
    if (whole < bytes.size()) text += QChar::ReplacementCharacter;
    return text;
}

// The value of the charset parameter of a Content-Type, unquoted; empty when
// there is none.
QByteArray CharsetParameter(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QByteArray XmlDeclaredEncoding(const QByteArray& body) {
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    const auto match = declaration.match(QString::fromLatin1(body.left(256)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

bool IsXmlType(const QByteArray& mediaType) {
    return mediaType == "text/xml" || mediaType == "application/xml" || mediaType.endsWith("+xml");
}

// The text of bytes in the named charset (any name Qt or iconv knows), or a
// null string when the name is unknown.
QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset) {
    if (const auto own = QStringConverter::encodingForName(charset.constData()))
        return DecodeWithQt(bytes, *own);
    // iconv before Qt's ICU-backed decoders: those drop a sequence cut off at
    // the end without a trace. For the names only they know, a body that
    // held nothing else gets one U+FFFD for it.
    if (auto text = DecodeWithIconv(bytes, charset)) return *std::move(text);
    QStringDecoder decoder(charset.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) return {};
    const QString text = decoder.decode(bytes);
    return text.isEmpty() && !bytes.isEmpty() ? QString(QChar::ReplacementCharacter) : text;
}

} // namespace

QString DecodeBody(const QByteArray& body, const QByteArray& contentType, ReplyKind kind) {
    const QByteArray mediaType = contentType.split(';').value(0).trimmed().toLower();
    QByteArray charset = CharsetParameter(contentType);
    if (charset.isEmpty() && kind == ReplyKind::Json) charset = "UTF-8";
    if (charset.isEmpty() && IsXmlType(mediaType)) {
        charset = XmlDeclaredEncoding(body);
        if (charset.isEmpty() && !mediaType.startsWith("text/")) charset = "UTF-8";
    }
    if (!charset.isEmpty()) {
        const QString text = DecodeCharset(body, charset);
        if (!text.isNull() || body.isEmpty()) return text;
    }
    return QString::fromLatin1(body);
}
