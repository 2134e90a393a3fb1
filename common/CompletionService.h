#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <span>

class HttpClient;
struct HttpReply;
class StringList;

// One storefront of the search-completion service. A host asked with a
// marketplace id it does not serve answers with an empty list, not with an
// error, so the id and the hosts that serve it belong together here.
struct Storefront {
    QString code;          // "DE"
    QString domain;        // the storefront is www.amazon.<domain>
    QString marketplaceId; // the current service's mid
    QString locale;        // the current service's lop
    QString regionalHost;  // the completion host the storefront's own pages ask
    QString oldMarket;     // the old path's mkt; empty where it never served
};

// Every storefront, in the chooser's order: the US and the UK first, then
// the others by code.
std::span<const Storefront> Storefronts();

// The storefront of a chooser entry; an entry outside the table (nothing
// chosen) is the UK one: entry 0 alone asks the US store.
const Storefront& StorefrontAt(int chooserEntry);

// "Amazon.de (DE)".
QString StorefrontCaption(const Storefront& store);

// The chooser entry of the storefront at www.amazon.<domain> (case
// ignored), or -1.
int StorefrontEntryOfDomain(const QString& domain);

// The addresses a query is asked at, the query percent-encoded as UTF-8 and
// every space kept as its own %20: the old path
// (http://HOST/search/complete?...&q=), which answers a bracketed list, and
// the current service, which answers a JSON object. The current service's
// addresses in the order they are asked: the regional host
// (https://HOST/api/2017/suggestions?...&prefix=), the storefront's own
// completion.amazon.<domain> when that is another host, then the
// storefront's site (https://www.amazon.<domain>/suggestions?...), all with
// the storefront's marketplace id and locale.
QString OldPathAddress(const Storefront& store, const QString& query);
QStringList CurrentServiceAddresses(const Storefront& store, const QString& query);

// Adds the suggestions of a current-service reply to keys: the "value" of
// each item of the object's "suggestions" array whose "type" is "KEYWORD",
// in order, JSON escapes decoded, each through AddSuggestion. False, with
// keys untouched, when the text is not a JSON object with such an array.
bool SuggestionsFromCurrentReply(const QString& text, StringList& keys);

// The text of a current-service reply: JSON without a charset is UTF-8.
QString CurrentReplyText(const HttpReply& reply);

// What the user is told about a reply that is not a suggestion list: its
// media type, then the start of its text as PlainTextExcerpt gives it, cut
// near 80 characters.
QString NotSuggestionsMessage(const QByteArray& contentType, const QString& text);

// Asks the completion service for one query through a client, following it
// to its current address.
//
// The storefronts the old path served (those with an oldMarket) are first
// asked there. When that answers 404 or 410, or a 2xx reply that is not a
// suggestion list, the same query goes at once to the current service, and
// every later query of that storefront goes there directly, for as long as
// this object lives. A failure to reach the old path at all (refused, reset,
// time limit, an unknown name) is not a move: it fails as it is.
//
// At the current service, the addresses of CurrentServiceAddresses are asked
// in turn within one time limit of the client. Which one serves a storefront
// has changed over the years and differs between storefronts, so a query
// moves on to the next address on 404, 410, any 5xx, a 2xx reply that is
// not a suggestion reply and a host name that does not resolve. It moves on
// on an empty list too, as long as no address has given this storefront a
// non-empty one: a host asked with a marketplace id it does not serve
// answers with an empty list, so an empty list proves nothing until the
// storefront is known to be served. Anything else (a time limit, a refused
// or reset connection, a TLS failure, another status, a reply too large,
// the redirect limit) fails at once with its own message.
//
// The first address that gives a storefront a non-empty list is remembered
// for it (not for the host: one regional host serves many storefronts) for
// as long as this object lives, in memory only, and later queries ask it
// first: one request per query. When it later fails in a way that moves on,
// the other addresses follow in their order, and the first of them that
// gives a non-empty list is remembered instead; an empty list from any of
// them is then an answer, since the storefront is known to be served.
class CompletionService {
public:
    // Adds the new suggestions for query (A-Z lowered, trimmed, not yet in
    // keys with case ignored) to keys. Throws Failure, keys untouched: the
    // status line of a reply outside 2xx, the client's message for a
    // network failure, or NotSuggestionsMessage. When every current address
    // failed, the message is that of the first one that failed (offline, the
    // regional host's name that does not resolve), except that a page that
    // is not a suggestion reply says more and wins, and the old path's page
    // wins over all: it says what is in the way (a network's sign-in page
    // breaks the https requests as well). When every address answered an
    // empty list, the query has no suggestions.
    void Ask(HttpClient& client, int chooserEntry, const QString& query, StringList& keys);

private:
    void AskCurrentService(HttpClient& client, const Storefront& store, const QString& query,
                           StringList& keys);

    QSet<QString> movedStores_;           // codes of storefronts the old path sent away
    QHash<QString, qsizetype> answering_; // code -> index in CurrentServiceAddresses
};
