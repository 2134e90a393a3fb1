#include "common/CompletionService.h"

#include "common/header.h"
#include "platform/base/Failure.h"
#include "platform/net/BodyDecoder.h"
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

// The aliases of Amazon's search drop-downs, the same on every storefront
// that has the department. Other departments are left out: their aliases
// differ from storefront to storefront (Toys is toys-and-games in the US,
// toys elsewhere).
const std::array<Department, 3> kDepartments = {{
    {"All Departments", "aps", {}},
    {"Books", "stripbooks", {}},
    {"Kindle Store",
     "digital-text",
     {"US", "UK", "AU", "BR", "CA", "DE", "ES", "FR", "IN", "IT", "JP", "MX", "NL"}},
}};

bool Offers(const Department& department, const Storefront& store) {
    return department.storefronts.isEmpty() || department.storefronts.contains(store.code);
}

// A chooser entry by its place in the tables; a heading has no storefront.
struct EntryPlace {
    qsizetype store;
    qsizetype department;
};

const QList<EntryPlace>& EntryPlaces() {
    static const QList<EntryPlace> places = [] {
        QList<EntryPlace> all;
        for (qsizetype d = 0; d < qsizetype(kDepartments.size()); ++d) {
            if (d > 0) all.append({-1, d});
            for (qsizetype s = 0; s < qsizetype(kStorefronts.size()); ++s)
                if (Offers(kDepartments[d], kStorefronts[s])) all.append({s, d});
        }
        return all;
    }();
    return places;
}

// The key under which the address that answers a storefront in a department
// is remembered.
QString AnsweringKey(const Storefront& store, const Department& department) {
    return store.code + u'/' + department.alias;
}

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

// Whether a status asks the client to slow down and ask again later.
bool IsThrottle(long status) {
    return status == 429 || status == 503;
}

Throttle ThrottleOf(const HttpReply& reply) {
    return {reply.status, reply.statusLine, reply.retryAfter};
}

} // namespace

std::span<const Storefront> Storefronts() {
    return kStorefronts;
}

QString StorefrontCaption(const Storefront& store) {
    return QStringLiteral("Amazon.%1 (%2)").arg(store.domain, store.code);
}

std::span<const ChooserEntry> ChooserEntries() {
    static const QList<ChooserEntry> entries = [] {
        QList<ChooserEntry> all;
        for (const EntryPlace& place : EntryPlaces()) {
            const Department& department = kDepartments[size_t(place.department)];
            if (place.store < 0) {
                all.append({department.name, true});
                continue;
            }
            const Storefront& store = kStorefronts[size_t(place.store)];
            QString caption = StorefrontCaption(store);
            if (place.department > 0) caption += QStringLiteral(" \u00B7 ") + department.name;
            all.append({caption, false});
        }
        return all;
    }();
    return {entries.constData(), size_t(entries.size())};
}

StorefrontChoice ChoiceAt(int chooserEntry) {
    const QList<EntryPlace>& places = EntryPlaces();
    if (chooserEntry < 0 || chooserEntry >= places.size() || places[chooserEntry].store < 0)
        return {kStorefronts[1], kDepartments[0]};
    const EntryPlace& place = places[chooserEntry];
    return {kStorefronts[size_t(place.store)], kDepartments[size_t(place.department)]};
}

int ChooserEntryOf(const QString& domain, const QString& alias) {
    const QList<EntryPlace>& places = EntryPlaces();
    int storefrontEntry = 0;
    for (int entry = 0; entry < places.size(); ++entry) {
        if (places[entry].store < 0) continue;
        const StorefrontChoice choice = ChoiceAt(entry);
        if (choice.store.domain.compare(domain, Qt::CaseInsensitive) != 0) continue;
        if (choice.department.alias.compare(alias, Qt::CaseInsensitive) == 0) return entry;
        if (places[entry].department == 0) storefrontEntry = entry;
    }
    return storefrontEntry;
}

QString OldPathAddress(const Storefront& store, const Department& department,
                       const QString& query) {
    return QStringLiteral("http://%1/search/complete?search-alias=%2&mkt=%3&q=")
               .arg(store.regionalHost, department.alias, store.oldMarket) +
           Encoded(query);
}

QStringList CurrentServiceAddresses(const Storefront& store, const Department& department,
                                    const QString& query) {
    const QString parameters =
        QStringLiteral("?alias=%1&mid=%2&lop=%3&client-info=amazon-search-ui"
                       "&site-variant=desktop&limit=11&suggestion-type=KEYWORD&prefix=")
            .arg(department.alias, store.marketplaceId, store.locale) +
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
    return DecodeBody(reply.body, reply.contentType, ReplyKind::Json);
}

QString NotSuggestionsMessage(const QByteArray& contentType, const QString& text) {
    const QString excerpt = PlainTextExcerpt(text, 80);
    return QStringLiteral("The storefront did not answer with suggestions (%1)")
               .arg(MediaType(contentType)) +
           (excerpt.isEmpty() ? QString() : QStringLiteral(": ") + excerpt);
}

QueryAnswer CompletionService::Ask(HttpClient& client, int chooserEntry, const QString& query,
                                   StringList& keys) {
    const auto [store, department] = ChoiceAt(chooserEntry);
    // The old path's own message, when it answered with something else than
    // suggestions.
    QString oldPathMessage;
    if (!store.oldMarket.isEmpty() && !movedStores_.contains(store.code)) {
        const HttpReply old = client.Fetch(OldPathAddress(store, department, query));
        switch (old.outcome) {
        case HttpReply::Outcome::FailedStatus:
            if (IsThrottle(old.status)) {
                QueryAnswer answer;
                answer.throttled = true;
                answer.refusal = ThrottleOf(old);
                return answer;
            }
            if (old.status != 404 && old.status != 410) throw Failure(old.statusLine);
            break;
        case HttpReply::Outcome::TooManyRedirects:
            // An address that sends the query round in circles serves no
            // suggestions; its end says nothing the current service's failure
            // would not say better.
            break;
        case HttpReply::Outcome::Success:
            if (IsOldSuggestionList(old.text)) {
                StringList found;
                SuggestionsFromReply(old.text, found);
                if (found.Count() > 0) served_.insert(AnsweringKey(store, department));
                for (const QString& suggestion : found.items())
                    AddSuggestion(suggestion, keys);
                return {};
            }
            oldPathMessage = NotSuggestionsMessage(old.contentType, old.text);
            break;
        }
        movedStores_.insert(store.code);
    }
    try {
        return AskCurrentService(client, store, department, query, keys);
    } catch (const Failure&) {
        if (oldPathMessage.isEmpty()) throw;
        throw Failure(oldPathMessage);
    }
}

bool CompletionService::HasServed(int chooserEntry) const {
    const auto [store, department] = ChoiceAt(chooserEntry);
    return served_.contains(AnsweringKey(store, department));
}

QueryAnswer CompletionService::AskCurrentService(HttpClient& client, const Storefront& store,
                                                 const Department& department, const QString& query,
                                                 StringList& keys) {
    const QStringList addresses = CurrentServiceAddresses(store, department, query);
    const QString key = AnsweringKey(store, department);
    const auto remembered = answering_.constFind(key);
    const bool known = remembered != answering_.cend();
    QList<qsizetype> order;
    if (known) order << *remembered;
    for (qsizetype i = 0; i < addresses.size(); ++i)
        if (!known || i != *remembered) order << i;

    const auto deadline = client.NewDeadline();
    QueryAnswer answer;   // its refusal: of the last address that asked to slow down
    QString firstMessage; // of the first address that failed
    QString pageMessage;  // of the first one that answered something else than suggestions
    bool rememberedThrottled = false;
    bool emptyList = false;   // an address answered an empty list
    bool onlyUnserved = true; // every failure said that its address does not serve the query
    for (const qsizetype i : order) {
        // Only the address that serves the storefront can say that a query
        // has no suggestions: another host answers an id it does not serve
        // with an empty list too.
        const bool answers = known && i == *remembered;
        QString message;
        bool unserved = false; // the address does not serve the query (as far as it says)
        try {
            const HttpReply reply = client.Fetch(addresses[i], deadline);
            switch (reply.outcome) {
            case HttpReply::Outcome::TooManyRedirects:
                throw Failure(
                    QStringLiteral("The storefront redirected the request more than %1 times")
                        .arg(HttpClient::kMaxRedirects));
            case HttpReply::Outcome::FailedStatus:
                if (IsThrottle(reply.status)) {
                    answer.refusal = ThrottleOf(reply);
                    rememberedThrottled = rememberedThrottled || answers;
                    continue;
                }
                if (!MovesOn(reply.status)) throw Failure(reply.statusLine);
                message = reply.statusLine;
                unserved = reply.status == 404 || reply.status == 410;
                break;
            case HttpReply::Outcome::Success: {
                const QString text = CurrentReplyText(reply);
                StringList found;
                if (!SuggestionsFromCurrentReply(text, found)) {
                    message = NotSuggestionsMessage(reply.contentType, text);
                    if (pageMessage.isEmpty()) pageMessage = message;
                    break;
                }
                if (found.Count() == 0 && !answers) {
                    emptyList = true;
                    continue;
                }
                for (const QString& suggestion : found.items())
                    AddSuggestion(suggestion, keys);
                if (found.Count() > 0) {
                    served_.insert(key);
                    // A throttle is no sign that the address has moved.
                    if (!rememberedThrottled) answering_.insert(key, i);
                }
                return answer;
            }
            }
        } catch (const NetworkFailure& failure) {
            if (failure.kind() != NetworkFailure::Kind::Resolve) throw;
            message = failure.message();
            unserved = true;
        }
        if (firstMessage.isEmpty()) firstMessage = message;
        onlyUnserved = onlyUnserved && unserved;
    }
    if (answer.refusal) {
        answer.throttled = true;
        return answer;
    }
    if (firstMessage.isEmpty()) return answer; // empty lists everywhere: no suggestions
    // Until an address is remembered, an empty list may be the answer, and
    // an address that says it does not serve the query takes nothing from
    // it; the caller is told, so that a storefront no address serves still
    // shows.
    if (!known && emptyList && onlyUnserved) {
        answer.unserved = firstMessage;
        return answer;
    }
    // A sign-in page says what is in the way; a status or a name that does
    // not resolve says less. The remembered address is asked first, so when
    // it failed and every other one answered empty, its message is the one.
    throw Failure(pageMessage.isEmpty() ? firstMessage : pageMessage);
}
