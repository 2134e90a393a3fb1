#include "common/CompletionService.h"

#include "common/header.h"
#include "platform/base/Failure.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkFailure.h"
#include "platform/text/PlainTextExcerpt.h"
#include "platform/text/StringList.h"
#include "platform/text/WhiteSpace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <array>

namespace {

// Marketplace ids are Amazon's published list; the regional hosts are the
// ones each storefront's own pages name for their search box.
const std::array<Storefront, 20> kStorefronts = {{
    {"US", "com", "ATVPDKIKX0DER", "en_US", "completion.amazon.com", "1"},
    {"UK", "co.uk", "A1F83G8C2ARO7P", "en_GB", "completion.amazon.co.uk", "3"},
    {"AE", "ae", "A2VIGQ35RCS4UG", "en_AE", "completion.amazon.co.uk", {}},
    {"AU", "com.au", "A39IBJ37TRP1C6", "en_AU", "completion.amazon.co.jp", {}},
    {"BR", "com.br", "A2Q3Y263D00KWC", "pt_BR", "completion.amazon.com", {}},
    {"CA", "ca", "A2EUQ1WTGCTBG2", "en_CA", "completion.amazon.com", {}},
    {"DE", "de", "A1PA6795UKMFR9", "de_DE", "completion.amazon.co.uk", {}},
    {"EG", "eg", "ARBP9OOSHTCHU", "en_AE", "completion.amazon.co.uk", {}},
    {"ES", "es", "A1RKKUPIHCS9HS", "es_ES", "completion.amazon.co.uk", {}},
    {"FR", "fr", "A13V1IB3VIYZZH", "fr_FR", "completion.amazon.co.uk", {}},
    {"IN", "in", "A21TJRUUN4KGV", "en_IN", "completion.amazon.co.uk", {}},
    {"IT", "it", "APJ6JRA9NG5V4", "it_IT", "completion.amazon.co.uk", {}},
    {"JP", "co.jp", "A1VC38T7YXB528", "ja_JP", "completion.amazon.co.jp", {}},
    {"MX", "com.mx", "A1AM78C64UM0Y8", "es_MX", "completion.amazon.com", {}},
    {"NL", "nl", "A1805IZSGTT6HS", "nl_NL", "completion.amazon.co.uk", {}},
    {"PL", "pl", "A1C3SOZRARQ6R3", "pl_PL", "completion.amazon.co.uk", {}},
    {"SA", "sa", "A17E79C6D8DWNP", "ar_AE", "completion.amazon.co.uk", {}},
    {"SE", "se", "A2NODRKZP88ZB9", "sv_SE", "completion.amazon.co.uk", {}},
    {"SG", "sg", "A19VAU5U5O7RUS", "en_SG", "completion.amazon.co.jp", {}},
    {"TR", "com.tr", "A33AVAJ2PDY3EV", "tr_TR", "completion.amazon.co.uk", {}},
}};

QString Encoded(const QString& query) {
    return QString::fromLatin1(QUrl::toPercentEncoding(query));
}

// The media type of a Content-Type header, lower case, or a note that none
// came.
QString MediaType(const QByteArray& contentType) {
    const qsizetype parameters = contentType.indexOf(';');
    const QString type =
        PlainTextExcerpt(
            QString::fromLatin1(parameters < 0 ? contentType : contentType.first(parameters)), 40)
            .toLower();
    return type.isEmpty() ? QStringLiteral("no content type") : type;
}

// Whether a status says that this address serves no suggestions (now), so
// that another may: gone, or a server in trouble behind it.
bool MovesOn(long status) {
    return status == 404 || status == 410 || (status >= 500 && status <= 599);
}

bool NamesCharset(const QByteArray& contentType) {
    static const QRegularExpression charset(QStringLiteral(";\\s*charset\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    return charset.match(QString::fromLatin1(contentType)).hasMatch();
}

} // namespace

std::span<const Storefront> Storefronts() {
    return kStorefronts;
}

const Storefront& StorefrontAt(int chooserEntry) {
    return chooserEntry >= 0 && size_t(chooserEntry) < kStorefronts.size()
               ? kStorefronts[size_t(chooserEntry)]
               : kStorefronts[1];
}

QString StorefrontCaption(const Storefront& store) {
    return QStringLiteral("Amazon.%1 (%2)").arg(store.domain, store.code);
}

int StorefrontEntryOfDomain(const QString& domain) {
    for (size_t i = 0; i < kStorefronts.size(); ++i)
        if (kStorefronts[i].domain.compare(domain, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QString OldPathAddress(const Storefront& store, const QString& query) {
    return QStringLiteral("http://%1/search/complete?search-alias=aps&mkt=%2&q=")
               .arg(store.regionalHost, store.oldMarket) +
           Encoded(query);
}

QStringList CurrentServiceAddresses(const Storefront& store, const QString& query) {
    const QString parameters =
        QStringLiteral("?alias=aps&mid=%1&lop=%2&client-info=amazon-search-ui"
                       "&site-variant=desktop&limit=11&suggestion-type=KEYWORD&prefix=")
            .arg(store.marketplaceId, store.locale) +
        Encoded(query);
    const QString api = QStringLiteral("/api/2017/suggestions") + parameters;
    const QString ownHost = QStringLiteral("completion.amazon.") + store.domain;
    QStringList addresses = {QStringLiteral("https://") + store.regionalHost + api};
    if (ownHost != store.regionalHost) addresses << QStringLiteral("https://") + ownHost + api;
    addresses << QStringLiteral("https://www.amazon.%1/suggestions").arg(store.domain) + parameters;
    return addresses;
}

namespace {

// Whether an old-path reply is a suggestion list: empty, or beginning with
// "[" once white space is trimmed. Every reply of that service begins so; a
// network's sign-in page or an error page does not.
bool IsOldSuggestionList(const QString& text) {
    for (const QChar c : text)
        if (!IsSpaceOrControl(c) && c != QChar::ByteOrderMark) return c == u'[';
    return text.isEmpty();
}

} // namespace

bool SuggestionsFromCurrentReply(const QString& text, StringList& keys) {
    QString json = text;
    if (json.startsWith(QChar::ByteOrderMark)) json.remove(0, 1);
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    const QJsonValue suggestions = document.object().value(QLatin1String("suggestions"));
    if (!document.isObject() || !suggestions.isArray()) return false;
    for (const QJsonValue item : suggestions.toArray()) {
        // Only the item's own value: its scopes and features carry values of
        // their own (a department's name), which are not suggestions.
        const QJsonObject fields = item.toObject();
        if (fields.value(QLatin1String("type")).toString() != QLatin1String("KEYWORD")) continue;
        const QJsonValue value = fields.value(QLatin1String("value"));
        if (value.isString()) AddSuggestion(value.toString(), keys);
    }
    return true;
}

QString CurrentReplyText(const HttpReply& reply) {
    return NamesCharset(reply.contentType) ? reply.text : QString::fromUtf8(reply.body);
}

QString NotSuggestionsMessage(const QByteArray& contentType, const QString& text) {
    const QString excerpt = PlainTextExcerpt(text, 80);
    return QStringLiteral("The storefront did not answer with suggestions (%1)")
               .arg(MediaType(contentType)) +
           (excerpt.isEmpty() ? QString() : QStringLiteral(": ") + excerpt);
}

void CompletionService::Ask(HttpClient& client, int chooserEntry, const QString& query,
                            StringList& keys) {
    const Storefront& store = StorefrontAt(chooserEntry);
    // The old path's own message, when it answered with something else than
    // suggestions.
    QString oldPathMessage;
    if (!store.oldMarket.isEmpty() && !movedStores_.contains(store.code)) {
        const HttpReply old = client.Fetch(OldPathAddress(store, query));
        if (old.failed) {
            if (old.status != 404 && old.status != 410) throw Failure(old.statusLine);
        } else if (IsOldSuggestionList(old.text)) {
            SuggestionsFromReply(old.text, keys);
            return;
        } else {
            oldPathMessage = NotSuggestionsMessage(old.contentType, old.text);
        }
        movedStores_.insert(store.code);
    }
    try {
        AskCurrentService(client, store, query, keys);
    } catch (const Failure&) {
        if (oldPathMessage.isEmpty()) throw;
        throw Failure(oldPathMessage);
    }
}

void CompletionService::AskCurrentService(HttpClient& client, const Storefront& store,
                                          const QString& query, StringList& keys) {
    const QStringList addresses = CurrentServiceAddresses(store, query);
    const auto remembered = answering_.constFind(store.code);
    const bool known = remembered != answering_.cend();
    QList<qsizetype> order;
    if (known) order << *remembered;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        if (!known || i != *remembered) order << i;

    const auto deadline = client.NewDeadline();
    QString firstMessage; // of the first address that failed
    QString pageMessage;  // of the first one that answered something else than suggestions
    for (const qsizetype i : order) {
        QString message;
        try {
            const HttpReply reply = client.Fetch(addresses[i], deadline);
            if (reply.failed) {
                if (!MovesOn(reply.status)) throw Failure(reply.statusLine);
                message = reply.statusLine;
            } else if (reply.status >= 300) {
                throw Failure(
                    QStringLiteral("The storefront redirected the request more than %1 times")
                        .arg(HttpClient::kMaxRedirects));
            } else {
                const QString text = CurrentReplyText(reply);
                StringList found;
                if (!SuggestionsFromCurrentReply(text, found)) {
                    message = NotSuggestionsMessage(reply.contentType, text);
                    if (pageMessage.isEmpty()) pageMessage = message;
                } else if (found.Count() > 0 || known) {
                    for (const QString& suggestion : found.items())
                        AddSuggestion(suggestion, keys);
                    if (found.Count() > 0) answering_.insert(store.code, i);
                    return;
                } else {
                    continue; // the host may not serve this storefront's id
                }
            }
        } catch (const NetworkFailure& failure) {
            if (failure.kind() != NetworkFailure::Kind::Resolve) throw;
            message = failure.message();
        }
        if (firstMessage.isEmpty()) firstMessage = message;
    }
    if (firstMessage.isEmpty()) return; // empty lists everywhere: no suggestions
    // A sign-in page says what is in the way; a status or a name that does
    // not resolve says less.
    throw Failure(pageMessage.isEmpty() ? firstMessage : pageMessage);
}
