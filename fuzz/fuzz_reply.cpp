// One completion reply as the window handles it, without the network: the
// input's first line is the Content-Type, the rest the body. The body is
// decoded as the client decodes it and its suggestions are gathered as
// GetAmazon gathers them. Whatever the service sends, every key is a
// trimmed, non-empty piece without A-Z, comma or double quote, no two keys
// are equal with case ignored, and the same reply again adds nothing.
#include "FuzzCheck.h"

#include "common/header.h"
#include "platform/BodyDecoder.h"
#include "platform/StringList.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [contentType, body] = SplitAtFirstLf(InputBytes(data, size));
    const QString text = DecodeBody(body, contentType);

    StringList keys;
    SuggestionsFromReply(text, keys);

    QSet<QString> folded;
    for (const QString& key : keys.items()) {
        FUZZ_CHECK(!key.isEmpty(), key);
        FUZZ_CHECK(TrimControl(key) == key, key);
        FUZZ_CHECK(AsciiLower(key) == key, key);
        FUZZ_CHECK(!key.contains(u',') && !key.contains(u'"'), key);
        FUZZ_CHECK(!folded.contains(key.toCaseFolded()), key);
        folded.insert(key.toCaseFolded());
        FUZZ_CHECK(keys.IndexOf(key) == folded.size() - 1, key);
    }

    const QStringList first = keys.items();
    SuggestionsFromReply(text, keys);
    FUZZ_CHECK(keys.items() == first, QString::number(keys.Count()));
    return 0;
}
