// One completion reply as the window handles it, without the network: the
// input's first line is the Content-Type, the rest the body. The body is
// decoded as the client decodes it, and read both ways GetAmazon reads a
// reply: as the old path's bracketed list and as the current service's JSON
// object. Whatever the service sends, every key is a trimmed, non-empty
// text without A-Z (the old path's also without comma or double quote), no
// two keys are equal with case ignored, and the same reply again adds
// nothing. The message for a reply that is not a suggestion list is one
// short line: no control character, no doubled or outer space, and no half
// of a surrogate pair without its other half. The first line, read as a
// Retry-After value too, asks for no wait below zero.
#include "FuzzCheck.h"

#include "common/CompletionService.h"
#include "common/header.h"
#include "platform/net/BodyDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/net/RetryAfter.h"
#include "platform/text/PlainTextExcerpt.h"
#include "platform/text/StringList.h"
#include "platform/text/WhiteSpace.h"

#include <QSet>
#include <QTimeZone>

namespace {

void CheckKeys(const StringList& keys) {
    QSet<QString> folded;
    for (const QString& key : keys.items()) {
        FUZZ_CHECK(!key.isEmpty(), key);
        FUZZ_CHECK(TrimWhiteSpace(key) == key, key);
        FUZZ_CHECK(AsciiLower(key) == key, key);
        FUZZ_CHECK(!folded.contains(key.toCaseFolded()), key);
        folded.insert(key.toCaseFolded());
        FUZZ_CHECK(keys.IndexOf(key) == folded.size() - 1, key);
    }
}

void CheckExcerpt(const QString& excerpt, qsizetype maxChars) {
    FUZZ_CHECK(excerpt.size() <= maxChars + 3, excerpt);
    FUZZ_CHECK(!excerpt.startsWith(u' ') && !excerpt.endsWith(u' ') && !excerpt.contains(u"  "),
               excerpt);
    for (qsizetype i = 0; i < excerpt.size(); ++i) {
        const QChar c = excerpt[i];
        FUZZ_CHECK(c == u' ' || (c.unicode() > 32 && c.category() != QChar::Other_Control),
                   excerpt);
    }
    // Every half of a surrogate pair stands beside its other half: the cut
    // never parts a pair, and a half that came alone is no longer there.
    FUZZ_CHECK(excerpt.isValidUtf16(), excerpt);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [contentType, body] = SplitAtFirstLf(InputBytes(data, size));
    const QString text = DecodeBody(body, contentType);

    StringList keys;
    SuggestionsFromReply(text, keys);
    CheckKeys(keys);
    for (const QString& key : keys.items())
        FUZZ_CHECK(!key.contains(u',') && !key.contains(u'"'), key);
    const QStringList first = keys.items();
    SuggestionsFromReply(text, keys);
    FUZZ_CHECK(keys.items() == first, QString::number(keys.Count()));

    HttpReply reply;
    reply.contentType = contentType;
    reply.body = body;
    reply.text = text;
    const QString json = CurrentReplyText(reply);
    StringList current;
    const bool isList = SuggestionsFromCurrentReply(json, current);
    FUZZ_CHECK(isList || current.Count() == 0, QString::number(current.Count()));
    CheckKeys(current);
    const QStringList firstCurrent = current.items();
    FUZZ_CHECK(SuggestionsFromCurrentReply(json, current) == isList, json.left(200));
    FUZZ_CHECK(current.items() == firstCurrent, QString::number(current.Count()));

    CheckExcerpt(PlainTextExcerpt(text, 80), 80);
    const QString message = NotSuggestionsMessage(contentType, text);
    FUZZ_CHECK(message.startsWith(u"The storefront did not answer with suggestions ("), message);
    FUZZ_CHECK(!message.contains(u'\n') && message.size() < 200, message);

    static const QDateTime now(QDate(2026, 6, 15), QTime(12, 0, 0, 500), QTimeZone::utc());
    const auto delay = RetryAfterDelay(contentType, now);
    FUZZ_CHECK(!delay || delay->count() >= 0, QString::fromLatin1(contentType));
    return 0;
}
