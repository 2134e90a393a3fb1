#include "platform/text/PlainTextExcerpt.h"

#include "platform/text/WhiteSpace.h"

#include <QHash>
#include <QRegularExpression>
#include <utility>

namespace {

bool StartsTag(const QString& text, qsizetype at) {
    if (at + 1 >= text.size()) return false;
    const QChar next = text[at + 1];
    return (next.unicode() < 128 && next.isLetter()) || next == u'/' || next == u'!' ||
           next == u'?';
}

// The lower-case name of the tag starting at text[at] == '<'.
QString TagName(const QString& text, qsizetype at) {
    qsizetype end = at + 1;
    while (end < text.size() && text[end].unicode() < 128 && text[end].isLetterOrNumber())
        ++end;
    return text.mid(at + 1, end - at - 1).toLower();
}

// Past the end of what follows `from` up to and including `until`; the
// text's end when it never comes.
qsizetype After(const QString& text, qsizetype from, QStringView until) {
    const qsizetype at = text.indexOf(until, from, Qt::CaseInsensitive);
    return at < 0 ? text.size() : at + until.size();
}

// The character an entity at text[at] == '&' stands for, and where it ends;
// an unknown or malformed entity is left as it stands.
std::pair<QString, qsizetype> Entity(const QString& text, qsizetype at) {
    static const QRegularExpression entity(
        QStringLiteral("\\G&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});?"));
    const QRegularExpressionMatch m = entity.match(text, at);
    if (!m.hasMatch()) return {QStringLiteral("&"), at + 1};
    const QString name = m.captured(1);
    const qsizetype end = m.capturedEnd();
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {QString(QChar::ReplacementCharacter), end};
        const char32_t c = code;
        return {QString::fromUcs4(&c, 1), end};
    }
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    const auto found = named.find(name.toLower());
    if (found == named.end()) return {QStringLiteral("&"), at + 1};
    return {*found, end};
}

// The character at text[at]: a whole surrogate pair, or U+FFFD for a half
// without its other half; and where the next one starts.
std::pair<QString, qsizetype> Character(const QString& text, qsizetype at) {
    const QChar c = text[at];
    if (!c.isSurrogate()) return {QString(c), at + 1};
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {text.mid(at, 2), at + 2};
    return {QString(QChar::ReplacementCharacter), at + 1};
}

} // namespace

QString PlainTextExcerpt(const QString& text, qsizetype maxChars) {
    QString out;
    bool pendingSpace = false;
    const auto put = [&](const QString& character) {
        if (IsSpaceOrControl(character[0])) {
            pendingSpace = !out.isEmpty();
            return;
        }
        if (pendingSpace) out += u' ';
        pendingSpace = false;
        out += character;
    };
    // Enough to fill the excerpt and see that more follows.
    for (qsizetype i = 0; i < text.size() && out.size() <= maxChars;) {
        if (text[i] == u'<' && StartsTag(text, i)) {
            const QString name = TagName(text, i);
            if (text.mid(i, 4) == QLatin1String("<!--"))
                i = After(text, i + 4, u"-->");
            else if (name == QLatin1String("script") || name == QLatin1String("style"))
                i = After(text,
                          After(text, After(text, i, u">"), QString(QStringLiteral("</") + name)),
                          u">");
            else
                i = After(text, i, u">");
            pendingSpace = !out.isEmpty(); // a tag parts words ("<p>a</p><p>b</p>")
        } else if (text[i] == u'&') {
            const auto [decoded, end] = Entity(text, i);
            put(decoded);
            i = end;
        } else {
            const auto [character, next] = Character(text, i);
            put(character);
            i = next;
        }
    }
    if (out.size() <= maxChars) return out;
    qsizetype cut = maxChars;
    if (out[cut - 1].isHighSurrogate()) --cut;
    // Cut between words when one ends in the last quarter.
    const qsizetype space = out.lastIndexOf(u' ', cut);
    if (space > maxChars * 3 / 4) cut = space;
    return out.left(cut) + QStringLiteral("...");
}
