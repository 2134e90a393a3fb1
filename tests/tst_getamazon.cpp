#include "mainwindow/MainFrm.h"
#include "platform/base/Failure.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RunChecks.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"
#include "tests/support/TlsServer.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kNoFailure = QStringLiteral("<no failure>");

// One request to the current service as it arrived.
struct CurrentRequest {
    QByteArray host;
    QByteArray target;
    int clientPort = 0; // tells one connection from another
};

using CurrentHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A server in trouble: a status that moves on but asks for no wait.
void BadGateway(const httplib::Request&, httplib::Response& res) {
    res.status = 502;
}

// A main window whose client reaches the old path (http) of both completion
// hosts at a fake server, and every current address of every storefront
// (https) at one TLS stand-in with the test certificate, which the client
// trusts. refuse* sends a service's port to one where nothing listens.
struct Harness {
    explicit Harness(FakeServer::Handler oldPath, CurrentHandler current = BadGateway,
                     bool refuseOldPath = false, bool refuseCurrent = false)
        : server(std::move(oldPath)),
          tls([this, current](const httplib::Request& req, httplib::Response& res) {
              {
                  const std::lock_guard lock(mutex);
                  currentRequests.append({QByteArray::fromStdString(req.get_header_value("Host")),
                                          QByteArray::fromStdString(req.target), req.remote_port});
              }
              current(req, res);
          }) {
        form.IdHTTP1.setConnectTo(routes(refuseOldPath, refuseCurrent));
        form.IdHTTP1.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
        site = form.findChild<QComboBox*>("AmazonSiteCB");
    }

    QStringList routes(bool refuseOldPath = false, bool refuseCurrent = false) const {
        QStringList routes;
        for (const QString& host : {kUsCompletionHost, kUkCompletionHost})
            routes << (refuseOldPath ? host + ":80:127.0.0.1:1" : server.routes({host}).first());
        for (const QString& host : StorefrontHosts())
            routes << (refuseCurrent ? host + ":443:127.0.0.1:1" : tls.route(host));
        return routes;
    }

    QList<CurrentRequest> current() const {
        const std::lock_guard lock(mutex);
        return currentRequests;
    }
    int currentConnections() const {
        QSet<int> ports;
        for (const CurrentRequest& r : current())
            ports.insert(r.clientPort);
        return int(ports.size());
    }
    // The message GetAmazon fails with, or kNoFailure.
    QString failureOf(const QString& query, StringList& keys) {
        try {
            form.GetAmazon(query, keys);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return kNoFailure;
    }

    mutable std::mutex mutex;
    QList<CurrentRequest> currentRequests;
    FakeServer server;
    TlsServer tls;
    TMainForm form;
    QComboBox* site = nullptr;
};

FakeServer::Handler Answer(const QByteArray& body) {
    return [body](const RecordedRequest&, int) { return ScriptedReply::ok(body); };
}

FakeServer::Handler Status(const QByteArray& statusLine) {
    return [statusLine](const RecordedRequest&, int) { return ScriptedReply::status(statusLine); };
}

CurrentHandler CurrentAnswer(const QByteArray& body,
                             const QByteArray& contentType = "application/json;charset=UTF-8") {
    return [body, contentType](const httplib::Request&, httplib::Response& res) {
        res.set_content(body.toStdString(), contentType.toStdString());
    };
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

// Suggests "<prefix> x" and "<prefix> y" for every query.
void EchoCurrent(const httplib::Request& req, httplib::Response& res) {
    const std::string prefix = req.get_param_value("prefix");
    res.set_content(R"({"suggestions":[{"type":"KEYWORD","value":")" + prefix +
                        R"( x"},{"type":"KEYWORD","value":")" + prefix + R"( y"}]})",
                    "application/json;charset=UTF-8");
}

// A network's sign-in page, as hotel and train networks answer every plain
// http address.
const QByteArray kSignInPage =
    "<!doctype html><html><head><title>Sign in to the network</title>"
    "<style>body { font: 14px sans-serif }</style>"
    "<script>var choices = [\"accept\", \"decline\"];</script></head>\n<body>"
    "<h1>Welcome,   guest.</h1>\n<p>To continue, please accept the terms of use&nbsp;&amp; "
    "sign in.</p><form><input type=\"checkbox\"> I agree</form></body></html>";
const QString kSignInMessage = "The storefront did not answer with suggestions (text/html): "
                               "Sign in to the network Welcome, guest. To continue, please "
                               "accept the terms of...";

ScriptedReply SignInPage() {
    return ScriptedReply::ok(kSignInPage, "text/html; charset=utf-8");
}

StringList ListOf(const QStringList& items) {
    StringList list;
    for (const QString& s : items)
        list.Add(s);
    return list;
}

QByteArray CurrentTarget(const QByteArray& mid, const QByteArray& lop, const QByteArray& prefix) {
    return "/api/2017/suggestions?alias=aps&mid=" + mid + "&lop=" + lop +
           "&client-info=amazon-search-ui&site-variant=desktop&limit=11"
           "&suggestion-type=KEYWORD&prefix=" +
           prefix;
}

// One way a request can fail. The old path answers first; the current
// service is asked when the old path has sent the storefront away, at the
// US storefront's two current addresses (its completion host, then
// www.amazon.com), which answer alike.
struct Failing {
    const char* name;
    std::function<ScriptedReply()> oldPath; // null: nothing listens there
    CurrentHandler current;                 // null: nothing listens there
    QString message = {};                   // empty: the network library's own words
    int currentRequests = 2;
    bool moved = true; // the next query goes to the current service directly
    long timeLimitSeconds = 0;
};

std::function<ScriptedReply()> OldStatus(const QByteArray& statusLine) {
    return [statusLine] { return ScriptedReply::status(statusLine); };
}

// clang-format off
const std::vector<Failing>& FailingRows() {
    static const std::vector<Failing> rows = {
        // A failure of the old path that is not an answer is no move.
        {.name = "old path: error status", .oldPath = OldStatus("HTTP/1.1 500 Internal Server Error"), .current = BadGateway,
         .message = "HTTP/1.1 500 Internal Server Error", .currentRequests = 0, .moved = false},
        {.name = "old path: 403", .oldPath = OldStatus("HTTP/1.1 403 Forbidden"), .current = BadGateway,
         .message = "HTTP/1.1 403 Forbidden", .currentRequests = 0, .moved = false},
        {.name = "old path: refused", .oldPath = nullptr, .current = BadGateway, .currentRequests = 0, .moved = false},
        {.name = "old path: reset", .oldPath = ScriptedReply::reset, .current = BadGateway, .currentRequests = 0, .moved = false},
        {.name = "old path: time limit", .oldPath = ScriptedReply::stall, .current = BadGateway,
         .message = "The server did not complete its reply within the time limit (1 s)", .currentRequests = 0,
         .moved = false, .timeLimitSeconds = 1},
        // The old path is gone and the current service fails too: its own failure.
        {.name = "404, current 502", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = BadGateway,
         .message = "HTTP/1.1 502 Bad Gateway"},
        {.name = "410, current 502", .oldPath = OldStatus("HTTP/1.1 410 Gone"), .current = BadGateway,
         .message = "HTTP/1.1 502 Bad Gateway"},
        {.name = "404, current 404", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = [](const httplib::Request&, httplib::Response& res) { res.status = 404; },
         .message = "HTTP/1.1 404 Not Found"},
        {.name = "404, current refused", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = nullptr,
         .currentRequests = 0},
        // What says no to this client, not "not here", ends the chain at once.
        {.name = "404, current 403", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = [](const httplib::Request&, httplib::Response& res) { res.status = 403; },
         .message = "HTTP/1.1 403 Forbidden", .currentRequests = 1},
        {.name = "404, current redirects without end", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = [](const httplib::Request& req, httplib::Response& res) {
             res.set_redirect("https://completion.amazon.com" + req.target, 302); },
         .message = "The storefront redirected the request more than 14 times", .currentRequests = 15},
        {.name = "404, current answers a page", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer("<html><body><h1>Service Unavailable</h1>\n<p>Try again later.</p></body></html>", "text/html"),
         .message = "The storefront did not answer with suggestions (text/html): Service Unavailable Try again later."},
        {.name = "404, current answers an old-style list", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"(["mug",["mug warmer"]])"),
         .message = R"(The storefront did not answer with suggestions (application/json): ["mug",["mug warmer"]])"},
        {.name = "404, current object without suggestions", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"error":"throttled"})"),
         .message = R"(The storefront did not answer with suggestions (application/json): {"error":"throttled"})"},
        {.name = "404, current suggestions not an array", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":{"value":"x"}})"),
         .message = R"(The storefront did not answer with suggestions (application/json): {"suggestions":{"value":"x"}})"},
        {.name = "404, current cut short", .oldPath = OldStatus("HTTP/1.1 404 Not Found"),
         .current = CurrentAnswer(R"({"suggestions":[{"type":"KEYWORD","value":"mu)"),
         .message = R"(The storefront did not answer with suggestions (application/json): {"suggestions":[{"type":"KEYWORD","value":"mu)"},
        {.name = "404, current empty", .oldPath = OldStatus("HTTP/1.1 404 Not Found"), .current = CurrentAnswer(""),
         .message = "The storefront did not answer with suggestions (application/json)"},
        // A page instead of suggestions on the old path: its message, whatever the current service does.
        {.name = "sign-in page, current 502", .oldPath = SignInPage, .current = BadGateway, .message = kSignInMessage},
        {.name = "sign-in page, current refused", .oldPath = SignInPage, .current = nullptr, .message = kSignInMessage,
         .currentRequests = 0},
        {.name = "sign-in page, current answers another page", .oldPath = SignInPage,
         .current = CurrentAnswer("<p>Blocked</p>", "text/html"), .message = kSignInMessage},
        {.name = "plain text without a bracket",
         .oldPath = [] { return ScriptedReply::ok("Alpha,beta, ,Gamma", "text/plain"); }, .current = BadGateway,
         .message = "The storefront did not answer with suggestions (text/plain): Alpha,beta, ,Gamma"},
        {.name = "page whose script holds a list",
         .oldPath = [] { return ScriptedReply::ok("<html><script>var s = [\"q\",[\"a\",\"b\"]];</script>"
                                                  "<p>Loading &#8230;</p></html>", "text/html"); },
         .current = BadGateway,
         .message = "The storefront did not answer with suggestions (text/html): Loading \u2026"},
        {.name = "page without a content type",
         .oldPath = [] { return ScriptedReply::ok("<b>Login</b> required", ""); }, .current = BadGateway,
         .message = "The storefront did not answer with suggestions (no content type): Login required"},
    };
    return rows;
}
// clang-format on

} // namespace

class GetAmazonTest : public QObject {
    Q_OBJECT

private slots:
    void storefrontEndpoints_data();
    void storefrontEndpoints();
    void queryEncoding_data();
    void queryEncoding();
    void suggestionsMerged_data();
    void suggestionsMerged();
    void movesWhenTheOldPathIsGone_data();
    void movesWhenTheOldPathIsGone();
    void currentRequestPerStorefront_data();
    void currentRequestPerStorefront();
    void currentReplyMerged_data();
    void currentReplyMerged();
    void failureLeavesKeysUntouched_data();
    void failureLeavesKeysUntouched();
    void eachRequestHasItsOwnTimeLimit();
    void runAfterTheMove_data();
    void runAfterTheMove();
    void signInPageEndsTheRun();
};

void GetAmazonTest::storefrontEndpoints_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("US") << 0 << QByteArray("completion.amazon.com")
                        << QByteArray("/search/complete?search-alias=aps&mkt=1&q=mug");
    QTest::newRow("UK") << 1 << QByteArray("completion.amazon.co.uk")
                        << QByteArray("/search/complete?search-alias=aps&mkt=3&q=mug");
}

void GetAmazonTest::storefrontEndpoints() {
    QFETCH(int, entry);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, target);
    Harness h(Answer(SuggestionJson("mug", {})));
    h.site->setCurrentIndex(entry);
    StringList keys;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(h.failureOf("mug", keys), kNoFailure);
    const auto requests = h.server.requests();
    QCOMPARE(requests.size(), 3);
    for (const RecordedRequest& r : requests) {
        QCOMPARE(r.header("Host"), host);
        QCOMPARE(r.target, target);
    }
    QCOMPARE(h.server.connectionCount(), 1);
    QCOMPARE(h.current().size(), 0); // a storefront that answers lists stays where it is

    // A change of storefront applies from the next call on.
    h.site->setCurrentIndex(1 - entry);
    QCOMPARE(h.failureOf("mug", keys), kNoFailure);
    QVERIFY(h.server.requests().last().header("Host") != host);
}

void GetAmazonTest::queryEncoding_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("spaces") << "garden hose 0" << QByteArray("garden%20hose%200");
    QTest::newRow("double space") << "a  b" << QByteArray("a%20%20b");
    QTest::newRow("leading and trailing") << " lead trail " << QByteArray("%20lead%20trail%20");
    QTest::newRow("ampersand") << "salt & pepper" << QByteArray("salt%20%26%20pepper");
    QTest::newRow("plus") << "c++" << QByteArray("c%2B%2B");
    QTest::newRow("percent, hash, equals")
        << "50% off #1 a=b" << QByteArray("50%25%20off%20%231%20a%3Db");
    QTest::newRow("non-ASCII as UTF-8") << "größe" << QByteArray("gr%C3%B6%C3%9Fe");
    QTest::newRow("outside the BMP") << "\U0001F600" << QByteArray("%F0%9F%98%80");
    QTest::newRow("unreserved kept") << "Az09-._~" << QByteArray("Az09-._~");
    QTest::newRow("empty") << "" << QByteArray("");
}

// The same query goes out the same way to the old path and, after the move,
// to the current service.
void GetAmazonTest::queryEncoding() {
    QFETCH(QString, query);
    QFETCH(QByteArray, sent);
    Harness h(Status("HTTP/1.1 404 Not Found"), CurrentAnswer(R"({"suggestions":[]})"));
    StringList keys;
    QCOMPARE(h.failureOf(query, keys), kNoFailure);
    QCOMPARE(h.server.requests().value(0).target,
             "/search/complete?search-alias=aps&mkt=1&q=" + sent);
    QCOMPARE(h.current().value(0).target, CurrentTarget("ATVPDKIKX0DER", "en_US", sent));
}

void GetAmazonTest::suggestionsMerged_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("worked example")
        << QByteArray(R"(["mug",["mug warmer","Mug Rack","mug warmer",],[],[]])") << QStringList()
        << QStringList{"mug warmer", "mug rack"};
    QTest::newRow("empty suggestion list")
        << QByteArray(R"(["q",[],[],[]])") << QStringList() << QStringList();
    QTest::newRow("single phrase")
        << QByteArray(R"(["q",["Only One"],[{}],[]])") << QStringList() << QStringList{"only one"};
    QTest::newRow("case merging keeps first seen")
        << QByteArray(R"(["q",["Ölkanne","ölkanne","OLKANNE","olkanne"]])") << QStringList()
        << QStringList{"Ölkanne", "olkanne"};
    QTest::newRow("keys already present")
        << QByteArray(R"(["q",["mug warmer","MUG RACK"]])") << QStringList{"Mug Warmer"}
        << QStringList{"Mug Warmer", "mug rack"};
    QTest::newRow("comma inside a suggestion")
        << QByteArray(R"(["q",["a, b"]])") << QStringList() << QStringList{"a", "b"};
    QTest::newRow("white space trimmed, inner kept")
        << QByteArray("[\"q\",[\" \tx  y \",\"\r\nz\"]]") << QStringList()
        << QStringList{"x  y", "z"};
    QTest::newRow("no unescaping") << QByteArray(R"(["q",["it\u0027s","19\" tv"]])")
                                   << QStringList() << QStringList{"it\\u0027s", "19\\ tv"};
    QTest::newRow("white space before the list") << QByteArray("\r\n \t[\"q\",[\"after a break\"]]")
                                                 << QStringList() << QStringList{"after a break"};
    QTest::newRow("empty reply") << QByteArray() << QStringList{"x"} << QStringList{"x"};
}

void GetAmazonTest::suggestionsMerged() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Harness h(Answer(reply));
    StringList keys = ListOf(before);
    QCOMPARE(h.failureOf("q", keys), kNoFailure);
    QCOMPARE(keys.items(), after);
    QCOMPARE(h.current().size(), 0);
}

void GetAmazonTest::movesWhenTheOldPathIsGone_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("oldReply"); // a status line, or a 200 reply's body
    const QByteArray notFound = "HTTP/1.1 404 Not Found";
    const QByteArray gone = "HTTP/1.1 410 Gone";
    QTest::newRow("US, 404") << 0 << notFound;
    QTest::newRow("UK, 404") << 1 << notFound;
    QTest::newRow("US, 410") << 0 << gone;
    QTest::newRow("UK, 410") << 1 << gone;
    QTest::newRow("US, sign-in page") << 0 << kSignInPage;
    QTest::newRow("UK, a JSON object") << 1 << QByteArray(R"({"alias":"aps","suggestions":[]})");
}

// The first query of a storefront goes to the old path; once that has sent
// it away, the query and every later one go to the current service, over
// one kept-alive TLS connection. The other storefront of the old path is
// still asked there.
void GetAmazonTest::movesWhenTheOldPathIsGone() {
    QFETCH(int, entry);
    QFETCH(QByteArray, oldReply);
    Harness h(
        [oldReply](const RecordedRequest&, int) {
            return oldReply.startsWith("HTTP/") ? ScriptedReply::status(oldReply)
                                                : ScriptedReply::ok(oldReply, "text/html");
        },
        CurrentAnswer(CurrentFixture()));
    h.site->setCurrentIndex(entry);
    const QByteArray host = (entry == 0 ? kUsCompletionHost : kUkCompletionHost).toLatin1();

    StringList keys;
    for (const char* query : {"mug", "cup", "mug"})
        QCOMPARE(h.failureOf(query, keys), kNoFailure);
    QCOMPARE(keys.items(), kFixtureKeywords);
    QCOMPARE(h.server.requests().size(), 1);
    QCOMPARE(h.server.requests()[0].header("Host"), host);
    const auto current = h.current();
    QCOMPARE(current.size(), 3);
    QList<QByteArray> prefixes;
    for (const CurrentRequest& r : current) {
        QCOMPARE(r.host, host);
        prefixes << r.target.mid(r.target.indexOf("&prefix=") + 8);
    }
    QCOMPARE(prefixes, (QList<QByteArray>{"mug", "cup", "mug"}));
    QCOMPARE(h.currentConnections(), 1);

    // The move belongs to one storefront.
    h.site->setCurrentIndex(1 - entry);
    QCOMPARE(h.failureOf("mug", keys), kNoFailure);
    QCOMPARE(h.server.requests().size(), 2);
    QVERIFY(h.server.requests()[1].header("Host") != host);
}

void GetAmazonTest::currentRequestPerStorefront_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("mid");
    QTest::addColumn<QByteArray>("lop");
    QTest::newRow("US") << 0 << QByteArray("completion.amazon.com") << QByteArray("ATVPDKIKX0DER")
                        << QByteArray("en_US");
    QTest::newRow("UK") << 1 << QByteArray("completion.amazon.co.uk")
                        << QByteArray("A1F83G8C2ARO7P") << QByteArray("en_GB");
}

// Each storefront asks its own host with its own marketplace id and locale.
// Like the real service, the stand-in answers a host asked with another
// storefront's id with an empty list, so a swap shows as a missing keyword.
void GetAmazonTest::currentRequestPerStorefront() {
    QFETCH(int, entry);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, mid);
    QFETCH(QByteArray, lop);
    Harness h(Status("HTTP/1.1 404 Not Found"), [](const httplib::Request& req,
                                                   httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        const std::string mid = req.get_param_value("mid");
        const bool pair = (host == "completion.amazon.com" && mid == "ATVPDKIKX0DER") ||
                          (host == "completion.amazon.co.uk" && mid == "A1F83G8C2ARO7P");
        const std::string value = req.get_param_value("prefix") + " " + req.get_param_value("lop");
        res.set_content(pair ? R"({"suggestions":[{"type":"KEYWORD","value":")" + value + "\"}]}"
                             : R"({"suggestions":[]})",
                        "application/json");
    });
    h.site->setCurrentIndex(entry);
    StringList keys;
    QCOMPARE(h.failureOf(" garden  hose ", keys), kNoFailure);
    QCOMPARE(keys.items(), QStringList{"garden  hose  " + QString(lop).toLower()});
    QCOMPARE(h.current().size(), 1);
    QCOMPARE(h.current()[0].host, host);
    QCOMPARE(h.current()[0].target, CurrentTarget(mid, lop, "%20garden%20%20hose%20"));
}

void GetAmazonTest::currentReplyMerged_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QByteArray json = "application/json;charset=UTF-8";
    QTest::newRow("present shape: keywords only, each once")
        << CurrentFixture() << json << QStringList() << kFixtureKeywords;
    QTest::newRow("keys already present")
        << CurrentFixture() << json << QStringList{"MUG RACK", "x"}
        << QStringList{"MUG RACK", "x", "mug warmer", "mugs with lids"};
    QTest::newRow("JSON escapes decoded")
        << QByteArray(R"({"suggestions":[{"type":"KEYWORD","value":"19\" TV"},)"
                      R"({"type":"KEYWORD","value":"caf\u00e9 \u00C9T\u00C9"},)"
                      R"({"type":"KEYWORD","value":"AC\/DC"},)"
                      R"({"type":"KEYWORD","value":"a\tb\t"}]})")
        << json << QStringList() << QStringList{"19\" tv", "café ÉtÉ", "ac/dc", "a\tb"};
    QTest::newRow("a comma stays inside its keyword")
        << QByteArray(R"({"suggestions":[{"type":"KEYWORD","value":"salt, pepper"}]})") << json
        << QStringList() << QStringList{"salt, pepper"};
    QTest::newRow("items that are not keywords")
        << QByteArray(R"({"suggestions":[{"type":"KEYWORD"},{"type":"KEYWORD","value":7},)"
                      R"({"value":"no type"},"a string",{"type":"keyword","value":"lower type"},)"
                      R"({"type":"KEYWORD","value":"  "},{"type":"KEYWORD","value":" Kept\r\n"}]})")
        << json << QStringList() << QStringList{"kept"};
    QTest::newRow("empty suggestions")
        << QByteArray(R"({"suggestions":[]})") << json << QStringList{"x"} << QStringList{"x"};
    QTest::newRow("UTF-8 without a charset")
        << QByteArray("{\"suggestions\":[{\"type\":\"KEYWORD\",\"value\":\"Caf\xC3\xA9\"}]}")
        << QByteArray("application/json") << QStringList() << QStringList{"café"};
    QTest::newRow("the charset named")
        << QByteArray("{\"suggestions\":[{\"type\":\"KEYWORD\",\"value\":\"Caf\xE9\"}]}")
        << QByteArray("application/json; charset=ISO-8859-1") << QStringList()
        << QStringList{"café"};
}

void GetAmazonTest::currentReplyMerged() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Harness h(Status("HTTP/1.1 404 Not Found"), CurrentAnswer(reply, contentType));
    StringList keys = ListOf(before);
    QCOMPARE(h.failureOf("mug", keys), kNoFailure);
    QCOMPARE(keys.items(), after);
}

void GetAmazonTest::failureLeavesKeysUntouched_data() {
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(FailingRows().size()); ++row)
        QTest::newRow(FailingRows()[row].name) << row;
}

// Every failure leaves keys as they were and says what went wrong; the
// storefront stays moved once its old path has sent it away, even when the
// current service then failed too.
void GetAmazonTest::failureLeavesKeysUntouched() {
    QFETCH(int, row);
    const Failing& failing = FailingRows()[row];
    std::atomic<bool> recovered = false; // from here on both addresses answer suggestions
    Harness h(
        [&](const RecordedRequest&, int) {
            return recovered ? ScriptedReply::ok(R"(["q",["from the old path"]])")
                             : failing.oldPath();
        },
        [&](const httplib::Request& req, httplib::Response& res) {
            if (recovered)
                CurrentAnswer(CurrentFixture())(req, res);
            else
                failing.current(req, res);
        },
        !failing.oldPath, !failing.current);
    if (failing.timeLimitSeconds > 0) h.form.IdHTTP1.setTimeLimitSeconds(failing.timeLimitSeconds);
    StringList keys = ListOf({"Kept"});

    const QString message = h.failureOf("q", keys);
    if (failing.message.isEmpty())
        QVERIFY2(message != kNoFailure && !message.startsWith("HTTP/") &&
                     !message.startsWith("The storefront"),
                 qPrintable(message));
    else
        QCOMPARE(message, failing.message);
    QCOMPARE(keys.items(), QStringList{"Kept"});
    QCOMPARE(h.current().size(), failing.currentRequests);

    recovered = true;
    h.form.IdHTTP1.setConnectTo(h.routes());
    const qsizetype oldRequests = h.server.requests().size();
    QCOMPARE(h.failureOf("q", keys), kNoFailure);
    QCOMPARE(h.server.requests().size(), oldRequests + (failing.moved ? 0 : 1));
    QCOMPARE(keys.items(),
             QStringList{"Kept"} +
                 (failing.moved ? kFixtureKeywords : QStringList{"from the old path"}));
}

// The old path and the current service are two requests, each with the
// client's whole time limit.
void GetAmazonTest::eachRequestHasItsOwnTimeLimit() {
    const auto pause = std::chrono::milliseconds(700);
    Harness h(
        [pause](const RecordedRequest&, int) {
            std::this_thread::sleep_for(pause);
            return ScriptedReply::status("HTTP/1.1 404 Not Found");
        },
        [pause](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(pause);
            CurrentAnswer(CurrentFixture())(req, res);
        });
    h.form.IdHTTP1.setTimeLimitSeconds(1);
    StringList keys;
    QCOMPARE(h.failureOf("mug", keys), kNoFailure);
    QCOMPARE(keys.items(), kFixtureKeywords);
}

void GetAmazonTest::runAfterTheMove_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QByteArray>("host"); // where the current service is asked
    QTest::addColumn<QByteArray>("ids");  // the storefront's mid and lop
    const QByteArray us = "mid=ATVPDKIKX0DER&lop=en_US";
    QTest::newRow("US, low") << 0 << 0 << QByteArray("completion.amazon.com") << us;
    QTest::newRow("UK, low") << 1 << 0 << QByteArray("completion.amazon.co.uk")
                             << QByteArray("mid=A1F83G8C2ARO7P&lop=en_GB");
    QTest::newRow("US, medium") << 0 << 1 << QByteArray("completion.amazon.com") << us;
    // The other storefronts have no old path: their first query goes to
    // their regional host.
    QTest::newRow("DE, low") << 6 << 0 << QByteArray("completion.amazon.co.uk")
                             << QByteArray("mid=A1PA6795UKMFR9&lop=de_DE");
    QTest::newRow("JP, low") << 12 << 0 << QByteArray("completion.amazon.co.jp")
                             << QByteArray("mid=A1VC38T7YXB528&lop=ja_JP");
}

// Whole runs against a storefront whose old path answers 404 or that has
// none: one old-path request in all (none), every query at the current
// service on one connection, and every suggestion in the list.
void GetAmazonTest::runAfterTheMove() {
    QFETCH(int, entry);
    QFETCH(int, volume);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, ids);
    ScriptedDialogs dialogs;
    Harness h(Status("HTTP/1.1 404 Not Found"), EchoCurrent);
    h.site->setCurrentIndex(entry);
    h.form.findChild<QLineEdit*>("InputEdit")->setText("mug");
    h.form.findChild<QSlider*>("TrackBar")->setValue(volume);
    auto* start = h.form.findChild<QToolButton*>("GoBtn");

    start->click();
    VerifyRunIdle(h.form);
    QCOMPARE(dialogs.boxes.size(), 0);
    const qsizetype queries = volume == 0 ? 36 : 36 * 36;
    const qsizetype oldPathRequests = entry < 2 ? 1 : 0;
    QCOMPARE(h.server.requests().size(), oldPathRequests);
    QCOMPARE(h.current().size(), queries);
    QCOMPARE(h.currentConnections(), 1);
    for (const CurrentRequest& r : h.current()) {
        QCOMPARE(r.host, host);
        QVERIFY2(r.target.contains(ids), r.target.constData());
    }
    const KeywordList& list = h.form.DataMemo->list();
    QCOMPARE(list.Count(), 2 * queries);
    QCOMPARE(list.Line(0), QString(volume == 0 ? "mug 0 x" : "mug 00 x"));
    QCOMPARE(list.Line(list.Count() - 1), QString(volume == 0 ? "mug z y" : "mug zz y"));

    if (volume > 0) return;
    // The next run goes to the current service at once.
    start->click();
    QCOMPARE(h.server.requests().size(), oldPathRequests);
    QCOMPARE(h.current().size(), 2 * queries);
}

// An old path that answers a sign-in page with 200, and a current service
// that the network blocks: the run ends with the page's message, nothing of
// the page in the list and the list kept.
void GetAmazonTest::signInPageEndsTheRun() {
    ScriptedDialogs dialogs;
    Harness h([](const RecordedRequest&, int) { return SignInPage(); }, BadGateway, false, true);
    h.form.DataMemo->list().SetText("kept one\r\nkept two");
    h.form.findChild<QLineEdit*>("InputEdit")->setText("mug");
    h.form.findChild<QToolButton*>("GoBtn")->click();

    VerifyRunIdle(h.form, "Stopped: Start continues");
    QCOMPARE(h.server.requests().size(), 1);
    QCOMPARE(h.form.DataMemo->list().Count(), 2);
    QCOMPARE(h.form.DataMemo->list().Line(1), QString("kept two"));
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].kind, Dialogs::Kind::Error);
    // The message ends with a full stop already.
    QCOMPARE(dialogs.boxes[0].text, kSignInMessage + "\nStart continues the run from \"mug 0\".");
}

QTEST_MAIN(GetAmazonTest)
#include "tst_getamazon.moc"
