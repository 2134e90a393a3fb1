// What one suggestion request asks and what it makes of the answers: the
// old path of the US and the UK store and the move from it, the chain of a
// storefront's current addresses, the replies and their parsing, the
// failures and their messages, and the time limits. What the window adds
// (the storefront chooser read at each request, whole runs) is tested in
// tst_getamazon.
#include "common/CompletionService.h"
#include "platform/net/HttpClient.h"
#include "platform/text/StringList.h"
#include "tests/support/FakeServer.h"
#include "tests/support/StorefrontStandIn.h"
#include "tests/support/SuggestionChecks.h"

#include <QFile>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

const QString kUsSite = QStringLiteral("www.amazon.com");

ScriptedReply OldPathGone() {
    return ScriptedReply::status("HTTP/1.1 404 Not Found");
}

// A client that reaches the old path of the US and the UK store at a fake
// server (gone, 404, unless told otherwise) and every storefront's current
// addresses at the storefront stand-in. answers holds "HOST=WHAT": what that
// host does instead of its suggestions (a status, "empty", "sign-in", or
// "missing" and "refused" for a name that does not resolve and a port where
// nothing listens).
struct Service {
    explicit Service(
        const QStringList& answers = {},
        FakeServer::Handler oldPathReply = [](const RecordedRequest&,
                                              int) { return OldPathGone(); })
        : oldPath(std::move(oldPathReply)) {
        for (const QString& answer : answers) {
            const QString host = answer.section('=', 0, 0);
            const QString what = answer.section('=', 1);
            if (what == "missing")
                standIn.miss(host);
            else if (what == "refused")
                refused << host;
            else
                standIn.answer(host, Handler(what));
        }
        reroute();
        client.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    }

    static StorefrontStandIn::Handler Handler(const QString& what) {
        if (what == "empty") return StorefrontStandIn::EmptyList;
        if (what == "sign-in")
            return [](const httplib::Request&, httplib::Response& res) {
                res.set_content(kSignInPage.toStdString(), "text/html; charset=utf-8");
            };
        const int status = what.toInt();
        if (status < 100) qFatal("unknown answer %s", qPrintable(what));
        return [status](const httplib::Request&, httplib::Response& res) { res.status = status; };
    }

    // The client's routes as the refusals stand: port 80 of the old path's
    // hosts to the fake server, port 443 of every storefront host to the
    // stand-in, each to a port where nothing listens when refused.
    void reroute() {
        QStringList routes;
        for (const QString& host : {kUsCompletionHost, kUkCompletionHost})
            routes << (oldPathRefused ? host + ":80:127.0.0.1:1" : oldPath.routes({host}).first());
        for (const QString& route : standIn.routes()) {
            const QString host = route.section(':', 0, 0);
            routes << (refused.contains(host) ? host + ":443:127.0.0.1:1" : route);
        }
        client.setConnectTo(routes);
    }

    void choose(const QString& code) { entry = EntryOf(code); }
    QString failureOf(const QString& query, StringList& keys) {
        return FailureOf([&] { service.Ask(client, entry, query, keys); });
    }
    QStringList hostsAsked(qsizetype from = 0) const {
        QStringList hosts;
        for (const QByteArray& host : standIn.hostsAsked().mid(from))
            hosts << QString::fromLatin1(host);
        return hosts;
    }

    FakeServer oldPath;
    StorefrontStandIn standIn;
    QStringList refused; // storefront hosts whose port 443 refuses
    bool oldPathRefused = false;
    HttpClient client;
    CompletionService service;
    int entry = 0;
};

// The chooser entry with this caption.
int EntryCaptioned(const QString& caption) {
    const auto entries = ChooserEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].caption == caption) return int(i);
    qFatal("no chooser entry %s", qPrintable(caption));
}

// A reply with this status and, when given, this Retry-After.
StorefrontStandIn::Handler Refusal(int status, const QString& retryAfter = {}) {
    return [status, retryAfter](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        if (!retryAfter.isEmpty()) res.set_header("Retry-After", retryAfter.toStdString());
    };
}

// What one query comes to: the throttle's status line and Retry-After, the
// failure's message, or the suggestions, then, each after "; ", the refusal
// met on the way and the failure of an address that does not serve it.
QString OutcomeOf(Service& s, const QString& query = "mug") {
    StringList keys;
    QueryAnswer answer;
    const QString failure =
        FailureOf([&] { answer = s.service.Ask(s.client, s.entry, query, keys); });
    if (failure != kNoFailure) return "failed " + failure;
    if (answer.throttled)
        return QStringLiteral("throttled %1 [%2]")
            .arg(answer.refusal->statusLine, QString::fromLatin1(answer.refusal->retryAfter));
    QStringList parts = {keys.items().join(u'|')};
    if (answer.refusal) parts << "refused " + answer.refusal->statusLine;
    if (!answer.unserved.isEmpty()) parts << "unserved " + answer.unserved;
    parts.removeAll(QString());
    return parts.join("; ");
}

// "HOST=STATUS[,RETRY-AFTER]" or "HOST=empty": what a host answers from now on.
void Reanswer(Service& s, const QString& answer) {
    const QString host = answer.section('=', 0, 0);
    const QString what = answer.section('=', 1);
    s.standIn.answer(host, what == "empty"
                               ? StorefrontStandIn::Handler(StorefrontStandIn::EmptyList)
                               : Refusal(what.section(',', 0, 0).toInt(), what.section(',', 1)));
}

// An old path that answers every query with one suggestion naming the
// department it was asked in: "<search-alias> idea".
ScriptedReply OldPathNamingTheDepartment(const RecordedRequest& request, int) {
    const QUrlQuery query(QUrl::fromEncoded("http://old" + request.target).query());
    return ScriptedReply::ok(SuggestionJson("q", {query.queryItemValue("search-alias") + " idea"}));
}

StorefrontStandIn::Handler
CurrentAnswer(const QByteArray& body,
              const QByteArray& contentType = "application/json;charset=UTF-8") {
    return [body, contentType](const httplib::Request&, httplib::Response& res) {
        res.set_content(body.toStdString(), contentType.toStdString());
    };
}

StorefrontStandIn::Handler CurrentStatus(int status) {
    return [status](const httplib::Request&, httplib::Response& res) { res.status = status; };
}

// The current service's reply in its present shape: three keywords, one of
// them twice (once scoped to a department), an "ask alexa" widget, and
// values of their own inside scopes and features.
QByteArray CurrentFixture() {
    QFile file(QUILLET_FIXTURES "/current-suggestions.json");
    if (!file.open(QIODevice::ReadOnly)) qFatal("fixture missing");
    return file.readAll();
}
const QStringList kFixtureKeywords = {"mug warmer", "mug rack", "mugs with lids"};

std::function<ScriptedReply()> OldAnswer(const QByteArray& body,
                                         const QByteArray& contentType = "application/json;"
                                                                         "charset=UTF-8") {
    return [body, contentType] { return ScriptedReply::ok(body, contentType); };
}

std::function<ScriptedReply()> OldStatus(const QByteArray& statusLine) {
    return [statusLine] { return ScriptedReply::status(statusLine); };
}

// An old path that sends the replies' query ("q") back to its own address.
ScriptedReply OldRedirectsToItself() {
    return ScriptedReply::redirect("/search/complete?search-alias=aps&mkt=1&q=q", 302);
}

ScriptedReply SignInPage() {
    return ScriptedReply::ok(kSignInPage, "text/html; charset=utf-8");
}

// One query of the US store: what its old path answers, then, once that has
// sent the storefront away, what both of its current addresses answer
// (completion.amazon.com, then www.amazon.com).
struct Reply {
    const char* name;
    std::function<ScriptedReply()> oldPath;  // null: nothing listens there
    StorefrontStandIn::Handler current = {}; // null: the stand-in's own suggestions
    QStringList before = {"Kept"};           // the keys before the query
    QStringList after = {"Kept"};            // and after it
    QString message = kNoFailure;            // empty: the network library's own words
    int currentRequests = 0;
    bool moved = true; // the next query goes to the current service directly
    bool currentRefused = false;
    long timeLimitSeconds = 0;
};

// clang-format off
const std::vector<Reply>& Replies() {
    static const std::vector<Reply> rows = {
        // The old path's bracketed list: its phrases, A-Z lowered and
        // trimmed, each new one once; the current service is not asked.
        {.name = "old path: worked example", .oldPath = OldAnswer(R"(["mug",["mug warmer","Mug Rack","mug warmer",],[],[]])"),
         .before = {}, .after = {"mug warmer", "mug rack"}, .moved = false},
        {.name = "old path: empty suggestion list", .oldPath = OldAnswer(R"(["q",[],[],[]])"), .before = {}, .after = {},
         .moved = false},
        {.name = "old path: single phrase", .oldPath = OldAnswer(R"(["q",["Only One"],[{}],[]])"), .before = {},
         .after = {"only one"}, .moved = false},
        {.name = "old path: case merging keeps first seen", .oldPath = OldAnswer(R"(["q",["Ölkanne","ölkanne","OLKANNE","olkanne"]])"),
         .before = {}, .after = {"Ölkanne", "olkanne"}, .moved = false},
        {.name = "old path: keys already present", .oldPath = OldAnswer(R"(["q",["mug warmer","MUG RACK"]])"),
         .before = {"Mug Warmer"}, .after = {"Mug Warmer", "mug rack"}, .moved = false},
        {.name = "old path: comma inside a suggestion", .oldPath = OldAnswer(R"(["q",["a, b"]])"), .before = {},
         .after = {"a", "b"}, .moved = false},
        {.name = "old path: white space trimmed, inner kept", .oldPath = OldAnswer("[\"q\",[\" \tx  y \",\"\r\nz\"]]"),
         .before = {}, .after = {"x  y", "z"}, .moved = false},
        {.name = "old path: no unescaping", .oldPath = OldAnswer(R"(["q",["it\u0027s","19\" tv"]])"), .before = {},
         .after = {"it\\u0027s", "19\\ tv"}, .moved = false},
        {.name = "old path: white space before the list", .oldPath = OldAnswer("\r\n \t[\"q\",[\"after a break\"]]"),
         .before = {}, .after = {"after a break"}, .moved = false},
        {.name = "old path: empty reply", .oldPath = OldAnswer(""), .before = {"x"}, .after = {"x"}, .moved = false},
        // The old path sends the storefront away; the current service's JSON
        // object gives the values of its KEYWORD items.
        {.name = "404, current: present shape, keywords only, each once", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(CurrentFixture()), .before = {}, .after = kFixtureKeywords, .currentRequests = 1},
        {.name = "410, current: present shape", .oldPath = OldStatus("HTTP/1.1 410 Gone"),
         .current = CurrentAnswer(CurrentFixture()), .before = {}, .after = kFixtureKeywords, .currentRequests = 1},
        {.name = "sign-in page, current: present shape", .oldPath = SignInPage,
         .current = CurrentAnswer(CurrentFixture()), .before = {}, .after = kFixtureKeywords, .currentRequests = 1},
        {.name = "redirect loop, current: present shape", .oldPath = OldRedirectsToItself,
         .current = CurrentAnswer(CurrentFixture()), .before = {}, .after = kFixtureKeywords, .currentRequests = 1},
        {.name = "a JSON object, current: present shape",
         .oldPath = OldAnswer(R"({"alias":"aps","suggestions":[]})", "text/html"),
         .current = CurrentAnswer(CurrentFixture()), .before = {}, .after = kFixtureKeywords, .currentRequests = 1},
        {.name = "404, current: keys already present", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(CurrentFixture()), .before = {"MUG RACK", "x"},
         .after = {"MUG RACK", "x", "mug warmer", "mugs with lids"}, .currentRequests = 1},
        {.name = "404, current: JSON escapes decoded", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":[{"type":"KEYWORD","value":"19\" TV"},)"
                                  R"({"type":"KEYWORD","value":"caf\u00e9 \u00C9T\u00C9"},)"
                                  R"({"type":"KEYWORD","value":"AC\/DC"},)"
                                  R"({"type":"KEYWORD","value":"a\tb\t"}]})"),
         .before = {}, .after = {"19\" tv", "café ÉtÉ", "ac/dc", "a\tb"}, .currentRequests = 1},
        {.name = "404, current: a comma stays inside its keyword", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":[{"type":"KEYWORD","value":"salt, pepper"}]})"),
         .before = {}, .after = {"salt, pepper"}, .currentRequests = 1},
        {.name = "404, current: items that are not keywords", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":[{"type":"KEYWORD"},{"type":"KEYWORD","value":7},)"
                                  R"({"value":"no type"},"a string",{"type":"keyword","value":"lower type"},)"
                                  R"({"type":"KEYWORD","value":"  "},{"type":"KEYWORD","value":" Kept\r\n"}]})"),
         .before = {}, .after = {"kept"}, .currentRequests = 1},
        // An empty list proves nothing until the storefront is known to be
        // served: both addresses are asked.
        {.name = "404, current: empty suggestions", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":[]})"), .before = {"x"}, .after = {"x"}, .currentRequests = 2},
        {.name = "404, current: UTF-8 without a charset", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer("{\"suggestions\":[{\"type\":\"KEYWORD\",\"value\":\"Caf\xC3\xA9\"}]}", "application/json"),
         .before = {}, .after = {"café"}, .currentRequests = 1},
        {.name = "404, current: the charset named", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer("{\"suggestions\":[{\"type\":\"KEYWORD\",\"value\":\"Caf\xE9\"}]}",
                                  "application/json; charset=ISO-8859-1"),
         .before = {}, .after = {"café"}, .currentRequests = 1},
        // A failure of the old path that is not an answer is no move.
        {.name = "old path: error status", .oldPath = OldStatus("HTTP/1.1 500 Internal Server Error"),
         .message = "HTTP/1.1 500 Internal Server Error", .moved = false},
        {.name = "old path: 403", .oldPath = OldStatus("HTTP/1.1 403 Forbidden"), .message = "HTTP/1.1 403 Forbidden",
         .moved = false},
        {.name = "old path: refused", .oldPath = nullptr, .message = {}, .moved = false},
        {.name = "old path: reset", .oldPath = ScriptedReply::reset, .message = {}, .moved = false},
        {.name = "old path: time limit", .oldPath = ScriptedReply::stall,
         .message = "The server did not complete its reply within the time limit (1 s)", .moved = false,
         .timeLimitSeconds = 1},
        // The old path is gone and the current service fails too: its own failure.
        {.name = "404, current 502", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = CurrentStatus(502),
         .message = "HTTP/1.1 502 Bad Gateway", .currentRequests = 2},
        {.name = "410, current 502", .oldPath = OldStatus("HTTP/1.1 410 Gone"), .current = CurrentStatus(502),
         .message = "HTTP/1.1 502 Bad Gateway", .currentRequests = 2},
        {.name = "404, current 404", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = CurrentStatus(404),
         .message = "HTTP/1.1 404 Not Found", .currentRequests = 2},
        {.name = "404, current refused", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .message = {},
         .currentRefused = true},
        // What says no to this client, not "not here", ends the chain at once.
        {.name = "404, current 403", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = CurrentStatus(403),
         .message = "HTTP/1.1 403 Forbidden", .currentRequests = 1},
        {.name = "404, current redirects without end", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = [](const httplib::Request& req, httplib::Response& res) {
             res.set_redirect("https://completion.amazon.com" + req.target, 302); },
         .message = "The storefront redirected the request more than 14 times", .currentRequests = 15},
        {.name = "404, current answers a page", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer("<html><body><h1>Service Unavailable</h1>\n<p>Try again later.</p></body></html>", "text/html"),
         .message = "The storefront did not answer with suggestions (text/html): Service Unavailable Try again later.",
         .currentRequests = 2},
        {.name = "404, current answers an old-style list", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"(["mug",["mug warmer"]])"),
         .message = R"(The storefront did not answer with suggestions (application/json): ["mug",["mug warmer"]])",
         .currentRequests = 2},
        {.name = "404, current object without suggestions", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"error":"throttled"})"),
         .message = R"(The storefront did not answer with suggestions (application/json): {"error":"throttled"})",
         .currentRequests = 2},
        {.name = "404, current suggestions not an array", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":{"value":"x"}})"),
         .message = R"(The storefront did not answer with suggestions (application/json): {"suggestions":{"value":"x"}})",
         .currentRequests = 2},
        {.name = "404, current cut short", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":[{"type":"KEYWORD","value":"mu)"),
         .message = R"(The storefront did not answer with suggestions (application/json): {"suggestions":[{"type":"KEYWORD","value":"mu)",
         .currentRequests = 2},
        {.name = "404, current empty", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = CurrentAnswer(""),
         .message = "The storefront did not answer with suggestions (application/json)", .currentRequests = 2},
        // A redirect loop says less than the current service's own failure.
        {.name = "redirect loop, current 502", .oldPath = OldRedirectsToItself, .current = CurrentStatus(502),
         .message = "HTTP/1.1 502 Bad Gateway", .currentRequests = 2},
        // A page instead of suggestions on the old path: its message, whatever the current service does.
        {.name = "sign-in page, current 502", .oldPath = SignInPage, .current = CurrentStatus(502),
         .message = kSignInMessage, .currentRequests = 2},
        {.name = "sign-in page, current refused", .oldPath = SignInPage, .message = kSignInMessage,
         .currentRefused = true},
        {.name = "sign-in page, current answers another page", .oldPath = SignInPage,
         .current = CurrentAnswer("<p>Blocked</p>", "text/html"), .message = kSignInMessage, .currentRequests = 2},
        {.name = "plain text without a bracket", .oldPath = OldAnswer("Alpha,beta, ,Gamma", "text/plain"),
         .current = CurrentStatus(502),
         .message = "The storefront did not answer with suggestions (text/plain): Alpha,beta, ,Gamma",
         .currentRequests = 2},
        {.name = "page whose script holds a list",
         .oldPath = OldAnswer("<html><script>var s = [\"q\",[\"a\",\"b\"]];</script><p>Loading &#8230;</p></html>",
                              "text/html"),
         .current = CurrentStatus(502),
         .message = "The storefront did not answer with suggestions (text/html): Loading \u2026", .currentRequests = 2},
        {.name = "page without a content type", .oldPath = OldAnswer("<b>Login</b> required", ""),
         .current = CurrentStatus(502),
         .message = "The storefront did not answer with suggestions (no content type): Login required",
         .currentRequests = 2},
    };
    return rows;
}
// clang-format on

} // namespace

class CompletionServiceTest : public QObject {
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void moveBelongsToOneStorefront_data();
    void moveBelongsToOneStorefront();
    void chainOfCurrentAddresses_data();
    void chainOfCurrentAddresses();
    void queryOnTheWire_data();
    void queryOnTheWire();
    void rememberedAddressThatFailsLater();
    void timeLimits_data();
    void timeLimits();
    void mediaTypeInTheMessage_data();
    void mediaTypeInTheMessage();
    void chooserEntries_data();
    void chooserEntries();
    void kindleStoreOnlyWhereAmazonHasIt();
    void chooserEntryOfTheSettings_data();
    void chooserEntryOfTheSettings();
    void departmentOnTheWire_data();
    void departmentOnTheWire();
    void answeringAddressPerDepartment();
    void throttle_data();
    void throttle();
    void throttleAtTheOldPath();
    void rememberedAddressLater_data();
    void rememberedAddressLater();
    void firstQueryWithoutSuggestions_data();
    void firstQueryWithoutSuggestions();
};

void CompletionServiceTest::replies_data() {
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(Replies().size()); ++row)
        QTest::newRow(Replies()[row].name) << row;
}

// What one query of the US store adds to keys, or the failure it ends in
// with keys untouched. The storefront stays moved once its old path has sent
// it away, even when the current service then failed too.
void CompletionServiceTest::replies() {
    QFETCH(int, row);
    const Reply& reply = Replies()[row];
    std::atomic<bool> recovered = false; // from here on both paths answer suggestions
    Service s({}, [&](const RecordedRequest&, int) {
        return recovered ? ScriptedReply::ok(R"(["q",["from the old path"]])") : reply.oldPath();
    });
    for (const QString& host : {kUsCompletionHost, kUsSite})
        s.standIn.answer(host, reply.current);
    if (reply.currentRefused) s.refused = QStringList{kUsCompletionHost, kUsSite};
    s.oldPathRefused = !reply.oldPath;
    s.reroute();
    if (reply.timeLimitSeconds > 0) s.client.setTimeLimitSeconds(reply.timeLimitSeconds);
    StringList keys = ListOf(reply.before);

    const QString message = s.failureOf("q", keys);
    if (reply.message.isEmpty())
        QVERIFY2(message != kNoFailure && !message.startsWith("HTTP/") &&
                     !message.startsWith("The storefront"),
                 qPrintable(message));
    else
        QCOMPARE(message, reply.message);
    QCOMPARE(keys.items(), reply.after);
    QCOMPARE(s.standIn.requests().size(), reply.currentRequests);
    // No row's suggestions are all in the keys already.
    QCOMPARE(s.service.HasServed(s.entry), reply.after != reply.before);

    recovered = true;
    for (const QString& host : {kUsCompletionHost, kUsSite})
        s.standIn.answer(host, {});
    s.refused.clear();
    s.oldPathRefused = false;
    s.reroute();
    const qsizetype oldRequests = s.oldPath.requests().size();
    QCOMPARE(s.failureOf("q", keys), kNoFailure);
    QCOMPARE(s.oldPath.requests().size(), oldRequests + (reply.moved ? 0 : 1));
    QCOMPARE(keys.items(), reply.after + QStringList{reply.moved ? "q us completion.amazon.com"
                                                                 : "from the old path"});
}

void CompletionServiceTest::moveBelongsToOneStorefront_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("host"); // of its old path and its current service
    QTest::addColumn<QString>("other");
    QTest::newRow("US") << "US" << kUsCompletionHost << "UK";
    QTest::newRow("UK") << "UK" << kUkCompletionHost << "US";
}

// The first query of a storefront goes to the old path; once that has sent
// it away, the query and every later one go to the current service, over
// one kept-alive TLS connection. The other storefront of the old path is
// still asked there.
void CompletionServiceTest::moveBelongsToOneStorefront() {
    QFETCH(QString, code);
    QFETCH(QString, host);
    QFETCH(QString, other);
    Service s;
    s.choose(code);
    StringList keys;
    for (const char* query : {"mug", "cup", "mug"})
        QCOMPARE(s.failureOf(query, keys), kNoFailure);
    const QString suffix = " " + code.toLower() + " " + host;
    QCOMPARE(keys.items(), (QStringList{"mug" + suffix, "cup" + suffix}));
    QCOMPARE(s.oldPath.requests().size(), 1);
    QCOMPARE(s.oldPath.requests()[0].header("Host"), host.toLatin1());
    QCOMPARE(s.hostsAsked(), (QStringList{host, host, host}));
    QList<QString> prefixes;
    for (const StorefrontStandIn::Request& r : s.standIn.requests())
        prefixes << r.prefix;
    QCOMPARE(prefixes, (QList<QString>{"mug", "cup", "mug"}));
    QCOMPARE(s.standIn.connections(), 1);

    s.choose(other);
    QCOMPARE(s.failureOf("mug", keys), kNoFailure);
    QCOMPARE(s.oldPath.requests().size(), 2);
    QVERIFY(s.oldPath.requests()[1].header("Host") != host.toLatin1());
}

void CompletionServiceTest::chainOfCurrentAddresses_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked"); // the hosts the stand-in saw, in order
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("message"); // how the failure's message begins
    const QString uk = "completion.amazon.co.uk";
    QTest::newRow("DE answers at its regional host")
        << "DE" << QStringList() << QStringList{uk} << QStringList{"mug de " + uk} << kNoFailure;
    QTest::newRow("IN: regional host 502, its own host answers")
        << "IN" << QStringList{uk + "=502"} << QStringList{uk, "completion.amazon.in"}
        << QStringList{"mug in completion.amazon.in"} << kNoFailure;
    QTest::newRow("FR: regional host answers only empty lists")
        << "FR" << QStringList{uk + "=empty"} << QStringList{uk, "completion.amazon.fr"}
        << QStringList{"mug fr completion.amazon.fr"} << kNoFailure;
    QTest::newRow("AU: empty lists until www")
        << "AU" << QStringList{"completion.amazon.co.jp=empty", "completion.amazon.com.au=empty"}
        << QStringList{"completion.amazon.co.jp", "completion.amazon.com.au", "www.amazon.com.au"}
        << QStringList{"mug au www.amazon.com.au"} << kNoFailure;
    QTest::newRow("IN ends at www") << "IN" << QStringList{uk + "=502", "completion.amazon.in=502"}
                                    << QStringList{uk, "completion.amazon.in", "www.amazon.in"}
                                    << QStringList{"mug in www.amazon.in"} << kNoFailure;
    QTest::newRow("SA: 404, own host missing, ends at www")
        << "SA" << QStringList{uk + "=404", "completion.amazon.sa=missing"}
        << QStringList{uk, "www.amazon.sa"} << QStringList{"mug sa www.amazon.sa"} << kNoFailure;
    QTest::newRow("JP: its regional host is its own, 410")
        << "JP" << QStringList{"completion.amazon.co.jp=410"}
        << QStringList{"completion.amazon.co.jp", "www.amazon.co.jp"}
        << QStringList{"mug jp www.amazon.co.jp"} << kNoFailure;
    QTest::newRow("US after the move ends at www")
        << "US" << QStringList{"completion.amazon.com=503"}
        << QStringList{"completion.amazon.com", "www.amazon.com"}
        << QStringList{"mug us www.amazon.com"} << kNoFailure;
    QTest::newRow("UK after the move answers at its host")
        << "UK" << QStringList() << QStringList{uk} << QStringList{"mug uk " + uk} << kNoFailure;
    QTest::newRow("DE offline: the regional host named")
        << "DE"
        << QStringList{uk + "=missing", "completion.amazon.de=missing", "www.amazon.de=missing"}
        << QStringList() << QStringList() << "Could not resolve host: " + uk;
    QTest::newRow("TR: empty lists everywhere, no suggestions")
        << "TR"
        << QStringList{uk + "=empty", "completion.amazon.com.tr=empty", "www.amazon.com.tr=empty"}
        << QStringList{uk, "completion.amazon.com.tr", "www.amazon.com.tr"} << QStringList()
        << kNoFailure;
    QTest::newRow("ES: the first failure's message")
        << "ES" << QStringList{uk + "=502", "completion.amazon.es=404", "www.amazon.es=missing"}
        << QStringList{uk, "completion.amazon.es"} << QStringList() << "HTTP/1.1 502 Bad Gateway";
    QTest::newRow("ES: an empty list, then failures")
        << "ES" << QStringList{uk + "=empty", "completion.amazon.es=missing", "www.amazon.es=502"}
        << QStringList{uk, "www.amazon.es"} << QStringList()
        << "Could not resolve host: completion.amazon.es";
    QTest::newRow("NL: a sign-in page's message wins")
        << "NL" << QStringList{uk + "=404", "completion.amazon.nl=sign-in", "www.amazon.nl=502"}
        << QStringList{uk, "completion.amazon.nl", "www.amazon.nl"} << QStringList()
        << kSignInMessage;
    QTest::newRow("MX: 429 moves on")
        << "MX" << QStringList{"completion.amazon.com=429"}
        << QStringList{"completion.amazon.com", "completion.amazon.com.mx"}
        << QStringList{"mug mx completion.amazon.com.mx"} << kNoFailure;
    QTest::newRow("CA: 400 fails at once")
        << "CA" << QStringList{"completion.amazon.com=400"} << QStringList{"completion.amazon.com"}
        << QStringList() << "HTTP/1.1 400 Bad Request";
    QTest::newRow("BR: a refused connection fails at once")
        << "BR" << QStringList{"completion.amazon.com=refused"} << QStringList() << QStringList()
        << "Failed to connect to"; // the network library's own words
}

// Each storefront's query goes down its chain of current addresses until
// one gives it suggestions; the next query asks that address alone.
void CompletionServiceTest::chainOfCurrentAddresses() {
    QFETCH(QString, code);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, keys);
    QFETCH(QString, message);
    Service s(answers);
    s.choose(code);
    StringList found;
    const QString failure = s.failureOf("mug", found);
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    QCOMPARE(s.hostsAsked(), asked);
    QCOMPARE(found.items(), keys);
    QCOMPARE(s.oldPath.requests().size(), code == "US" || code == "UK" ? 1 : 0);
    if (keys.isEmpty()) return;

    // The storefront's answering address is remembered: one request each.
    const QString host = asked.last();
    for (const char* query : {"cup", "pen"}) {
        const qsizetype before = s.standIn.requests().size();
        QCOMPARE(s.failureOf(query, found), kNoFailure);
        QCOMPARE(s.hostsAsked(before), QStringList{host});
        QCOMPARE(found.items().last(), QString(query) + " " + code.toLower() + " " + host);
    }
    QCOMPARE(s.oldPath.requests().size(), code == "US" || code == "UK" ? 1 : 0);
}

void CompletionServiceTest::queryOnTheWire_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("keyword"); // as the list shows it
    const QString us = " us www.amazon.com";
    QTest::newRow("spaces") << "US"
                            << "garden hose 0" << QByteArray("garden%20hose%200")
                            << "garden hose 0" + us;
    QTest::newRow("double space") << "US"
                                  << "a  b" << QByteArray("a%20%20b") << "a  b" + us;
    QTest::newRow("leading and trailing")
        << "US"
        << " lead trail " << QByteArray("%20lead%20trail%20") << "lead trail " + us;
    QTest::newRow("ampersand") << "US"
                               << "salt & pepper" << QByteArray("salt%20%26%20pepper")
                               << "salt & pepper" + us;
    QTest::newRow("plus") << "US"
                          << "c++" << QByteArray("c%2B%2B") << "c++" + us;
    QTest::newRow("percent, hash, equals")
        << "US"
        << "50% off #1 a=b" << QByteArray("50%25%20off%20%231%20a%3Db") << "50% off #1 a=b" + us;
    QTest::newRow("non-ASCII as UTF-8") << "US"
                                        << "größe" << QByteArray("gr%C3%B6%C3%9Fe") << "größe" + us;
    QTest::newRow("outside the BMP")
        << "US"
        << "\U0001F600" << QByteArray("%F0%9F%98%80") << "\U0001F600" + us;
    QTest::newRow("unreserved kept") << "US"
                                     << "Az09-._~" << QByteArray("Az09-._~") << "az09-._~" + us;
    QTest::newRow("empty") << "US"
                           << "" << QByteArray("") << us.mid(1);
    QTest::newRow("UK, spaces at both ends")
        << "UK"
        << " garden  hose " << QByteArray("%20garden%20%20hose%20")
        << "garden  hose  uk www.amazon.co.uk";
    QTest::newRow("German") << "DE"
                            << "Größe Ölkanne 0" << QByteArray("Gr%C3%B6%C3%9Fe%20%C3%96lkanne%200")
                            << "größe Ölkanne 0 de www.amazon.de";
    QTest::newRow("Japanese") << "JP"
                              << "水筒 ステンレス a"
                              << QByteArray("%E6%B0%B4%E7%AD%92%20%E3%82%B9%E3%83%86%E3%83%B3"
                                            "%E3%83%AC%E3%82%B9%20a")
                              << "水筒 ステンレス a jp www.amazon.co.jp";
    QTest::newRow("Arabic") << "SA"
                            << "قهوة  عربية 1"
                            << QByteArray("%D9%82%D9%87%D9%88%D8%A9%20%20%D8%B9%D8%B1%D8%A8%D9%8A"
                                          "%D8%A9%201")
                            << "قهوة  عربية 1 sa www.amazon.sa";
}

// A query goes out as UTF-8, every space as %20, to the old path (for the
// storefronts it served) and to every address of the chain, each with the
// storefront's marketplace id and locale; its suggestions come back as the
// service wrote them (only A-Z lowered, trimmed).
void CompletionServiceTest::queryOnTheWire() {
    QFETCH(QString, code);
    QFETCH(QString, query);
    QFETCH(QByteArray, sent);
    QFETCH(QString, keyword);
    const Storefront& store = ChoiceAt(EntryOf(code)).store;
    Service s({store.regionalHost + "=502", "completion.amazon." + store.domain + "=502"});
    s.choose(code);
    StringList keys;
    QCOMPARE(s.failureOf(query, keys), kNoFailure);
    QCOMPARE(keys.items(), QStringList{keyword});

    const auto old = s.oldPath.requests();
    QCOMPARE(old.size(), store.oldMarket.isEmpty() ? 0 : 1);
    for (const RecordedRequest& r : old) {
        QCOMPARE(r.header("Host"), store.regionalHost.toLatin1());
        QCOMPARE(r.target, "/search/complete?search-alias=aps&mkt=" + store.oldMarket.toLatin1() +
                               "&q=" + sent);
    }
    const auto requests = s.standIn.requests();
    QCOMPARE(requests.size(), store.regionalHost == "completion.amazon." + store.domain ? 2 : 3);
    const QByteArray parameters = "?alias=aps&mid=" + store.marketplaceId.toLatin1() +
                                  "&lop=" + store.locale.toLatin1() +
                                  "&client-info=amazon-search-ui&site-variant=desktop&limit=11"
                                  "&suggestion-type=KEYWORD&prefix=" +
                                  sent;
    for (const StorefrontStandIn::Request& r : requests) {
        const QByteArray path =
            r.host.startsWith("www.") ? "/suggestions" : "/api/2017/suggestions";
        QCOMPARE(r.target, path + parameters);
        QCOMPARE(r.prefix, query);
    }
}

// The remembered address is asked first; when it later fails in a way that
// moves on, the others follow in their order and the one that answers is
// remembered instead. Once the storefront is known to be served, an empty
// list is an answer. The memory is the storefront's, not the host's.
void CompletionServiceTest::rememberedAddressThatFailsLater() {
    const QString uk = "completion.amazon.co.uk";
    Service s({uk + "=502"});
    s.choose("IN");
    StringList keys;
    const auto ask = [&](const char* query, const QStringList& hosts) {
        const qsizetype before = s.standIn.requests().size();
        QCOMPARE(s.failureOf(query, keys), kNoFailure);
        QCOMPARE(s.hostsAsked(before), hosts);
    };
    ask("a", {uk, "completion.amazon.in"});
    ask("b", {"completion.amazon.in"});
    s.standIn.answer("completion.amazon.in", StorefrontStandIn::BadGateway);
    ask("c", {"completion.amazon.in", uk, "www.amazon.in"});
    ask("d", {"www.amazon.in"});
    s.standIn.answer("www.amazon.in", StorefrontStandIn::EmptyList);
    ask("e", {"www.amazon.in"});
    QCOMPARE(keys.items(), (QStringList{"a in completion.amazon.in", "b in completion.amazon.in",
                                        "c in www.amazon.in", "d in www.amazon.in"}));

    // Germany shares India's regional host but not what India learnt.
    s.choose("DE");
    ask("f", {uk, "completion.amazon.de"});
    QCOMPARE(keys.items().last(), QString("f de completion.amazon.de"));
}

void CompletionServiceTest::timeLimits_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("slowOldPath");    // 404 after a pause
    QTest::addColumn<QStringList>("answers"); // each after a pause
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("keys");
    const QString uk = "completion.amazon.co.uk";
    QTest::newRow("the old path and the current service: a limit each")
        << "US" << true << QStringList{"completion.amazon.com="} << kNoFailure
        << QStringList{"completion.amazon.com"}
        << QStringList{"Kept", "mug us completion.amazon.com"};
    QTest::newRow("the current addresses: one limit for all")
        << "DE" << false << QStringList{uk + "=502", "completion.amazon.de=empty"}
        << "The server did not complete its reply within the time limit (1 s)"
        << QStringList{uk, "completion.amazon.de"} << QStringList{"Kept"};
}

// The client's time limit (lowered to 1 s) against answers that each take
// 0.7 s: the old path's request has a limit of its own, and the addresses
// of the current service share one, so two of them do not fit in it.
void CompletionServiceTest::timeLimits() {
    QFETCH(QString, code);
    QFETCH(bool, slowOldPath);
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, keys);
    const auto pause = std::chrono::milliseconds(700);
    Service s({}, [&](const RecordedRequest&, int) {
        if (slowOldPath) std::this_thread::sleep_for(pause);
        return OldPathGone();
    });
    for (const QString& answer : answers) {
        const QString host = answer.section('=', 0, 0);
        const QString what = answer.section('=', 1);
        if (!what.isEmpty()) s.standIn.answer(host, Service::Handler(what));
        s.standIn.pause(host, pause);
    }
    s.client.setTimeLimitSeconds(1);
    s.choose(code);
    StringList found = ListOf({"Kept"});
    QCOMPARE(s.failureOf("mug", found), message);
    QCOMPARE(found.items(), keys);
    QCOMPARE(s.hostsAsked(), asked);
}

void CompletionServiceTest::mediaTypeInTheMessage_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString start = "The storefront did not answer with suggestions ";
    QTest::newRow("parameters left out")
        << QByteArray("Text/HTML; charset=UTF-8") << "<p>x</p>" << start + "(text/html): x";
    QTest::newRow("nothing at all") << QByteArray() << "" << start + "(no content type)";
    QTest::newRow("only white space") << QByteArray("text/plain") << " \r\n"
                                      << start + "(text/plain)";
}

void CompletionServiceTest::mediaTypeInTheMessage() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(NotSuggestionsMessage(contentType, text), message);
}

void CompletionServiceTest::chooserEntries_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("caption"); // empty: no entry there
    QTest::addColumn<bool>("heading");
    QTest::addColumn<QString>("code"); // what the entry asks for
    QTest::addColumn<QString>("alias");
    QTest::newRow("first") << 0 << "Amazon.com (US)" << false << "US"
                           << "aps";
    QTest::newRow("last with All Departments") << 19 << "Amazon.com.tr (TR)" << false << "TR"
                                               << "aps";
    QTest::newRow("heading Books") << 20 << "Books" << true << "UK"
                                   << "aps";
    QTest::newRow("first in Books") << 21 << "Amazon.com (US) · Books" << false << "US"
                                    << "stripbooks";
    QTest::newRow("DE in Books") << 27 << "Amazon.de (DE) · Books" << false << "DE"
                                 << "stripbooks";
    QTest::newRow("last in Books") << 40 << "Amazon.com.tr (TR) · Books" << false << "TR"
                                   << "stripbooks";
    QTest::newRow("heading Kindle Store") << 41 << "Kindle Store" << true << "UK"
                                          << "aps";
    QTest::newRow("first in Kindle Store")
        << 42 << "Amazon.com (US) · Kindle Store" << false << "US"
        << "digital-text";
    QTest::newRow("AU follows the UK in Kindle Store")
        << 44 << "Amazon.com.au (AU) · Kindle Store" << false << "AU"
        << "digital-text";
    QTest::newRow("last in Kindle Store") << 54 << "Amazon.nl (NL) · Kindle Store" << false << "NL"
                                          << "digital-text";
    QTest::newRow("nothing chosen") << -1 << "" << false << "UK"
                                    << "aps";
    QTest::newRow("past the end") << 55 << "" << false << "UK"
                                  << "aps";
}

// The chooser's sections, and what each entry asks for: a heading or no
// entry at all asks as nothing chosen always did.
void CompletionServiceTest::chooserEntries() {
    QFETCH(int, entry);
    QFETCH(QString, caption);
    QFETCH(bool, heading);
    QFETCH(QString, code);
    QFETCH(QString, alias);
    const auto entries = ChooserEntries();
    if (caption.isEmpty()) {
        QVERIFY(entry < 0 || size_t(entry) >= entries.size());
    } else {
        QCOMPARE(entries[size_t(entry)].caption, caption);
        QCOMPARE(entries[size_t(entry)].heading, heading);
    }
    const StorefrontChoice choice = ChoiceAt(entry);
    QCOMPARE(choice.store.code, code);
    QCOMPARE(choice.department.alias, alias);
}

// Books on every storefront; Kindle Store only where Amazon's own search
// box offers it.
void CompletionServiceTest::kindleStoreOnlyWhereAmazonHasIt() {
    const QStringList without = {"AE", "EG", "PL", "SA", "SE", "SG", "TR"};
    for (const Storefront& store : Storefronts()) {
        const QString caption = QStringLiteral("Amazon.%1 (%2)").arg(store.domain, store.code);
        int books = 0;
        int kindle = 0;
        for (const ChooserEntry& entry : ChooserEntries()) {
            books += entry.caption == caption + " · Books";
            kindle += entry.caption == caption + " · Kindle Store";
        }
        QCOMPARE(books, 1);
        QCOMPARE(kindle, without.contains(store.code) ? 0 : 1);
    }
}

void CompletionServiceTest::chooserEntryOfTheSettings_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("caption");
    QTest::newRow("DE, Books") << "de"
                               << "stripbooks"
                               << "Amazon.de (DE) · Books";
    QTest::newRow("case ignored") << "CO.JP"
                                  << "Digital-Text"
                                  << "Amazon.co.jp (JP) · Kindle Store";
    QTest::newRow("All Departments") << "co.uk"
                                     << "aps"
                                     << "Amazon.co.uk (UK)";
    QTest::newRow("no department") << "de"
                                   << ""
                                   << "Amazon.de (DE)";
    QTest::newRow("unknown department") << "de"
                                        << "toys"
                                        << "Amazon.de (DE)";
    QTest::newRow("a department the storefront lacks") << "ae"
                                                       << "digital-text"
                                                       << "Amazon.ae (AE)";
    QTest::newRow("no storefront") << ""
                                   << "stripbooks"
                                   << "Amazon.com (US)";
    QTest::newRow("not a storefront") << "xx"
                                      << "digital-text"
                                      << "Amazon.com (US)";
}

// The entry that a close wrote as Storefront and Department comes back,
// and what cannot come back falls back to All Departments.
void CompletionServiceTest::chooserEntryOfTheSettings() {
    QFETCH(QString, domain);
    QFETCH(QString, alias);
    QFETCH(QString, caption);
    QCOMPARE(ChooserEntryOf(domain, alias), EntryCaptioned(caption));
}

void CompletionServiceTest::departmentOnTheWire_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("oldPathAnswers"); // else it answers 404
    QTest::addColumn<QStringList>("asked");   // the hosts the stand-in saw, in order
    QTest::addColumn<QStringList>("keys");
    const QString uk = "completion.amazon.co.uk";
    QTest::newRow("DE, Books, at its regional host")
        << "Amazon.de (DE) · Books" << false << QStringList{uk}
        << QStringList{"mug de " + uk + " stripbooks"};
    QTest::newRow("JP, Kindle Store, at its own host")
        << "Amazon.co.jp (JP) · Kindle Store" << false << QStringList{"completion.amazon.co.jp"}
        << QStringList{"mug jp completion.amazon.co.jp digital-text"};
    QTest::newRow("US, Books, on the old path")
        << "Amazon.com (US) · Books" << true << QStringList() << QStringList{"stripbooks idea"};
    QTest::newRow("UK, Kindle Store, moves on to the current service")
        << "Amazon.co.uk (UK) · Kindle Store" << false << QStringList{uk}
        << QStringList{"mug uk " + uk + " digital-text"};
    QTest::newRow("US, All Departments, as it always was")
        << "Amazon.com (US)" << false << QStringList{"completion.amazon.com"}
        << QStringList{"mug us completion.amazon.com"};
}

// Every address of a query carries the chosen department's alias, on the
// old path as on the current service, and each department has suggestions
// of its own.
void CompletionServiceTest::departmentOnTheWire() {
    QFETCH(QString, caption);
    QFETCH(bool, oldPathAnswers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, keys);
    Service h;
    if (oldPathAnswers) h.oldPath.setHandler(OldPathNamingTheDepartment);
    h.entry = EntryCaptioned(caption);
    StringList found;
    QCOMPARE(h.failureOf("mug", found), kNoFailure);
    QCOMPARE(found.items(), keys);
    QCOMPARE(h.hostsAsked(), asked);
    const StorefrontChoice choice = ChoiceAt(h.entry);
    const QByteArray alias = choice.department.alias.toLatin1();
    for (const StorefrontStandIn::Request& r : h.standIn.requests())
        QVERIFY2(r.target.contains("?alias=" + alias + "&"), r.target.constData());
    const auto old = h.oldPath.requests();
    QCOMPARE(old.size(), choice.store.oldMarket.isEmpty() ? 0 : 1);
    for (const RecordedRequest& r : old)
        QVERIFY2(r.target.startsWith("/search/complete?search-alias=" + alias + "&mkt="),
                 r.target.constData());
}

// The address that answers is remembered per storefront and department. A
// host that serves a storefront's All Departments and answers its Kindle
// Store with an empty list does not empty every Kindle Store query: that
// department goes down the chain as a storefront not yet answered does, and
// neither department's address stands in for the other's.
void CompletionServiceTest::answeringAddressPerDepartment() {
    const QString uk = "completion.amazon.co.uk";
    const QString de = "completion.amazon.de";
    Service h;
    h.standIn.answer(uk, [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("alias") == "digital-text")
            StorefrontStandIn::EmptyList(req, res);
        else
            StorefrontStandIn::Suggestions(req, res);
    });
    StringList keys;
    const auto ask = [&](const QString& caption, const char* query, const QStringList& hosts) {
        h.entry = EntryCaptioned(caption);
        const qsizetype before = h.standIn.requests().size();
        QCOMPARE(h.failureOf(query, keys), kNoFailure);
        QCOMPARE(h.hostsAsked(before), hosts);
    };
    ask("Amazon.de (DE)", "a", {uk});
    ask("Amazon.de (DE) · Kindle Store", "b", {uk, de});
    ask("Amazon.de (DE)", "c", {uk});
    ask("Amazon.de (DE) · Kindle Store", "d", {de});
    ask("Amazon.de (DE) · Books", "e", {uk});
    QCOMPARE(keys.items(),
             (QStringList{"a de " + uk, "b de " + de + " digital-text", "c de " + uk,
                          "d de " + de + " digital-text", "e de " + uk + " stripbooks"}));
}

void CompletionServiceTest::throttle_data() {
    QTest::addColumn<QStringList>("answers"); // of DE's three addresses
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("requests");
    const QString uk = "completion.amazon.co.uk", de = "completion.amazon.de",
                  site = "www.amazon.de";
    const QString busy = "throttled HTTP/1.1 503 Service Unavailable [%1]";
    QTest::newRow("503 everywhere, no Retry-After")
        << QStringList{uk + "=503", de + "=503", site + "=503"} << busy.arg("") << 3;
    QTest::newRow("429 with seconds") << QStringList{uk + "=429,7", de + "=429,7", site + "=429,7"}
                                      << "throttled HTTP/1.1 429 Too Many Requests [7]" << 3;
    QTest::newRow("503 with a date")
        << QStringList{uk + "=404", de + "=404", site + "=503,Wed, 21 Oct 2015 07:28:00 GMT"}
        << busy.arg("Wed, 21 Oct 2015 07:28:00 GMT") << 3;
    QTest::newRow("503 with 0, then empty lists")
        << QStringList{uk + "=503,0", de + "=empty", site + "=empty"} << busy.arg("0") << 3;
    QTest::newRow("one address 503, the next answers: no throttle, the refusal told")
        << QStringList{uk + "=503"} << "mug de " + de + "; refused HTTP/1.1 503 Service Unavailable"
        << 2;
    QTest::newRow("429 among pages not found: the throttle")
        << QStringList{uk + "=404", de + "=429", site + "=404"}
        << "throttled HTTP/1.1 429 Too Many Requests []" << 3;
    QTest::newRow("403 after a 503 ends the query at once")
        << QStringList{uk + "=503", de + "=403"} << "failed HTTP/1.1 403 Forbidden" << 2;
}

// A query is throttled when its addresses gave no suggestions and no
// failure that ends it, and one of them answered 429 or 503.
void CompletionServiceTest::throttle() {
    QFETCH(QStringList, answers);
    QFETCH(QString, outcome);
    QFETCH(int, requests);
    Service s;
    s.choose("DE");
    for (const QString& answer : answers)
        Reanswer(s, answer);
    QCOMPARE(OutcomeOf(s), outcome);
    QCOMPARE(s.standIn.requests().size(), requests);
}

// The old path's 429 or 503 is a throttle, not a move: the next query asks
// it again.
void CompletionServiceTest::throttleAtTheOldPath() {
    Service s({}, [](const RecordedRequest&, int index) {
        if (index == 0)
            return ScriptedReply::status("HTTP/1.1 503 Service Unavailable", {"Retry-After: 2"});
        return ScriptedReply::ok(SuggestionJson("q", {"old " + QString::number(index)}),
                                 "text/plain");
    });
    QCOMPARE(OutcomeOf(s), QString("throttled HTTP/1.1 503 Service Unavailable [2]"));
    QCOMPARE(OutcomeOf(s), QString("old 1"));
    QCOMPARE(s.oldPath.requests().size(), 2);
    QCOMPARE(s.standIn.requests().size(), 0);
}

void CompletionServiceTest::rememberedAddressLater_data() {
    QTest::addColumn<QStringList>("later"); // what the hosts answer after DE's first query
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("asked");     // by the second query
    QTest::addColumn<QStringList>("thenAsked"); // by a third, all hosts answering again
    const QString uk = "completion.amazon.co.uk", de = "completion.amazon.de",
                  site = "www.amazon.de";
    QTest::newRow("remembered 404, another host empty: on to www")
        << QStringList{uk + "=404", de + "=empty"} << "mug de " + site << QStringList{uk, de, site}
        << QStringList{site};
    QTest::newRow("remembered 404, every other empty: its message")
        << QStringList{uk + "=404", de + "=empty", site + "=empty"}
        << "failed HTTP/1.1 404 Not Found" << QStringList{uk, de, site} << QStringList{uk};
    QTest::newRow("remembered empty: the answer")
        << QStringList{uk + "=empty"} << "" << QStringList{uk} << QStringList{uk};
    QTest::newRow("remembered 503, another answers: still remembered, the refusal told")
        << QStringList{uk + "=503"} << "mug de " + de + "; refused HTTP/1.1 503 Service Unavailable"
        << QStringList{uk, de} << QStringList{uk};
}

// Only the remembered address can say that a query has no suggestions; a
// throttle never changes which address is remembered.
void CompletionServiceTest::rememberedAddressLater() {
    QFETCH(QStringList, later);
    QFETCH(QString, outcome);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, thenAsked);
    Service s;
    s.choose("DE");
    QCOMPARE(OutcomeOf(s), QString("mug de completion.amazon.co.uk"));
    for (const QString& answer : later)
        Reanswer(s, answer);
    QCOMPARE(OutcomeOf(s), outcome);
    QCOMPARE(s.hostsAsked(1), asked);
    for (const QString& host : asked)
        s.standIn.answer(host, {});
    const qsizetype before = s.standIn.requests().size();
    OutcomeOf(s);
    QCOMPARE(s.hostsAsked(before), thenAsked);
}

void CompletionServiceTest::firstQueryWithoutSuggestions_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("answers"); // of its current addresses, to the first query
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("host"); // that answers the next query, all answering again
    const QString uk = "completion.amazon.co.uk", de = "completion.amazon.de",
                  site = "www.amazon.de";
    QTest::newRow("empty lists, then 404: no suggestions, the 404 told")
        << "DE" << QStringList{uk + "=empty", de + "=empty", site + "=404"}
        << "unserved HTTP/1.1 404 Not Found" << uk;
    QTest::newRow("a name that does not resolve, among empty lists")
        << "DE" << QStringList{uk + "=empty", de + "=missing", site + "=empty"}
        << "unserved Could not resolve host: " + de << uk;
    QTest::newRow("404, empty, 410: the first failure told")
        << "DE" << QStringList{uk + "=404", de + "=empty", site + "=410"}
        << "unserved HTTP/1.1 404 Not Found" << uk;
    QTest::newRow("US after the move: empty, then 404")
        << "US" << QStringList{"completion.amazon.com=empty", "www.amazon.com=404"}
        << "unserved HTTP/1.1 404 Not Found"
        << "completion.amazon.com";
    QTest::newRow("a 502 among them ends the query as ever")
        << "DE" << QStringList{uk + "=empty", de + "=404", site + "=502"}
        << "failed HTTP/1.1 404 Not Found" << uk;
    QTest::newRow("a 503 among them: throttled")
        << "DE" << QStringList{uk + "=empty", de + "=404", site + "=503"}
        << "throttled HTTP/1.1 503 Service Unavailable []" << uk;
    QTest::newRow("failures alone end the query as ever")
        << "DE" << QStringList{uk + "=404", de + "=404", site + "=410"}
        << "failed HTTP/1.1 404 Not Found" << uk;
}

// Before any address is remembered, an empty list and addresses that do not
// serve the storefront are a query without suggestions, and the caller is
// told; nothing is remembered, and the next query that gets suggestions is
// remembered as any first one is.
void CompletionServiceTest::firstQueryWithoutSuggestions() {
    QFETCH(QString, code);
    QFETCH(QStringList, answers);
    QFETCH(QString, outcome);
    QFETCH(QString, host);
    Service s(answers);
    s.choose(code);
    QCOMPARE(OutcomeOf(s, "seed 0"), outcome);
    QVERIFY(!s.service.HasServed(s.entry));

    for (const QString& answer : answers)
        s.standIn.answer(answer.section('=', 0, 0), {});
    const QString suffix = " " + code.toLower() + " " + host;
    QCOMPARE(OutcomeOf(s, "seed 1"), "seed 1" + suffix);
    QVERIFY(s.service.HasServed(s.entry));
    const qsizetype before = s.standIn.requests().size();
    QCOMPARE(OutcomeOf(s, "seed 2"), "seed 2" + suffix);
    QCOMPARE(s.hostsAsked(before), QStringList{host});
}

QTEST_MAIN(CompletionServiceTest)
#include "tst_completionservice.moc"
