#pragma once

#include "common/Throttle.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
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

// Every storefront, in the chooser's order: the US (entry 0) and the UK
// (entry 1) first, then the others by code.
std::span<const Storefront> Storefronts();

// The storefront as the chooser names it: "Amazon.de (DE)".
QString StorefrontCaption(const Storefront& store);

// One department of the storefronts' search boxes: a query asked with its
// alias gets the suggestions Amazon's search box shows once the department
// is picked. Amazon shows the name translated on each storefront; the
// chooser shows it in English.
struct Department {
    QString name;            // "Books"
    QString alias;           // the service's value for it: "stripbooks"
    QStringList storefronts; // codes of the storefronts that have it; empty: every one
};

// One entry of the storefront chooser: a storefront in a department, or the
// heading of a department's section ("Books").
struct ChooserEntry {
    QString caption; // "Amazon.de (DE) · Books"
    bool heading = false;
};

// The chooser's entries: every storefront with All Departments in the
// table's order (entries 0 to 19), then for each further department its
// heading and the storefronts that have it, in the same order.
std::span<const ChooserEntry> ChooserEntries();

// What a chooser entry asks for.
struct StorefrontChoice {
    const Storefront& store;
    const Department& department;
};

// The storefront and department of a chooser entry. An entry that names
// none (nothing chosen, a heading, past the end) is the UK store with All
// Departments, as nothing chosen always was.
StorefrontChoice ChoiceAt(int chooserEntry);

// The chooser entry of the storefront at www.amazon.<domain> in the
// department with this alias, both with case ignored. A domain that names no
// storefront gives entry 0, the US store with All Departments; an alias that
// names no department of that storefront gives its All Departments entry.
int ChooserEntryOf(const QString& domain, const QString& alias);

// The addresses a query is asked at in a department, the query
// percent-encoded as UTF-8 and every space kept as its own %20: the old path
// (http://HOST/search/complete?...&q=), which answers a bracketed list, and
// the current service, which answers a JSON object. The current service's
// addresses in the order they are asked: the regional host
// (https://HOST/api/2017/suggestions?...&prefix=), the storefront's own
// completion.amazon.<domain> when that is another host, then the
// storefront's site (https://www.amazon.<domain>/suggestions?...), all with
// the storefront's marketplace id and locale. Each carries the department's
// alias (search-alias= on the old path, alias= on the current service).
QString OldPathAddress(const Storefront& store, const Department& department, const QString& query);
QStringList CurrentServiceAddresses(const Storefront& store, const Department& department,
                                    const QString& query);

// Adds the suggestions of a current-service reply to keys: the "value" of
// each item of the object's "suggestions" array whose "type" is "KEYWORD",
// in order, JSON escapes decoded, each through AddSuggestion. False, with
// keys untouched, when the text is not a JSON object with such an array.
bool SuggestionsFromCurrentReply(const QString& text, StringList& keys);

// The text of a current-service reply, read as JSON (ReplyKind::Json).
QString CurrentReplyText(const HttpReply& reply);

// What the user is told about a reply that is not a suggestion list: its
// media type, then the start of its text as PlainTextExcerpt gives it, cut
// near 80 characters.
QString NotSuggestionsMessage(const QByteArray& contentType, const QString& text);

// Asks the completion service for one query at the storefront and in the
// department of a chooser entry through a client, following it to its
// current address.
//
// The storefronts the old path served (those with an oldMarket) are first
// asked there. When that answers 404 or 410, a 2xx reply that is not a
// suggestion list, or redirects more often than the client follows, the
// same query goes at once to the current service, and every later query of
// that storefront goes there directly, for as long as this object lives. A
// failure to reach the old path at all (refused, reset, time limit, an
// unknown name) is not a move: it fails as it is.
//
// At the current service, the addresses of CurrentServiceAddresses are asked
// in turn within one time limit of the client. Which one serves a storefront
// has changed over the years and differs between storefronts, so a query
// moves on to the next address on 404, 410, 429, any 5xx, a 2xx reply that
// is not a suggestion reply and a host name that does not resolve. Anything
// else (a time limit, a refused or reset connection, a TLS failure, another
// status, a reply too large, the redirect limit) fails at once with its own
// message.
//
// The first address that gives a storefront a non-empty list is remembered
// for it in that department (not for the host: one regional host serves
// many storefronts; nor for the storefront alone: a host that serves its All
// Departments may not serve its Kindle Store) for as long as this object
// lives, in memory only, and later queries ask it first: one request per
// query. Only that address can answer that a query has no suggestions: a
// host asked with a marketplace id (or a department) it does not serve
// answers with an empty list too, so an empty list from any other address
// moves on. When the remembered address later fails in a way that moves on,
// the others follow in their order, and the first of them that gives a
// non-empty list is remembered instead.
//
// Before an address is remembered, a query that some address answers with
// an empty list while every other one does not serve it (404, 410, a name
// that does not resolve) has no suggestions: a storefront's first queries
// ("seed 0") often have none, and that is no reason to end a run. The
// caller hears of the failure (QueryAnswer::unserved), so that a run no address
// ever serves does not end in silence.
//
// 429 and 503 ask the client to slow down. They never change which address
// is remembered; when no address gave suggestions and none failed in a way
// that ends the query, the query is throttled: it is to be asked again
// later. The caller hears of the last one also when another address
// answered (QueryAnswer::refusal), so that it can ease off.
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
    // empty list, the query has no suggestions. A throttled query comes back
    // with throttled set, keys untouched.
    QueryAnswer Ask(HttpClient& client, int chooserEntry, const QString& query, StringList& keys);

    // Whether any address (the old path included) has given suggestions for
    // the storefront and department of a chooser entry since this object
    // was made.
    bool HasServed(int chooserEntry) const;

private:
    QueryAnswer AskCurrentService(HttpClient& client, const Storefront& store,
                                  const Department& department, const QString& query,
                                  StringList& keys);

    QSet<QString> movedStores_; // codes of storefronts the old path sent away
    QSet<QString> served_; // AnsweringKeys of the storefronts and departments given suggestions
    // the AnsweringKey of a storefront and department -> index in
    // CurrentServiceAddresses
    QHash<QString, qsizetype> answering_;
};
