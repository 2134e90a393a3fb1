/*
 * Exercises HttpClient against local test servers and checks what it sends and how it reads
 * replies. FakeServer scripts raw replies from a handler that receives each recorded request and
 * its index, and TlsServer serves https. Each test points kHost at one of these servers through
 * setConnectTo, so the real host is never reached. The tests then call Get, which returns decoded
 * text or throws, or Fetch, which returns an HttpReply. They compare what came back with what each
 * server recorded. DecodeBody is also called directly to check charset choice.
 */
#include "platform/base/Failure.h"
#include "platform/net/BodyDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkFailure.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TlsServer.h"

#include <QSet>
#include <QTest>
#include <mutex>

namespace {

// Every test routes this host to a local server, so its address only names the request's Host and
// the cookie and upgrade bookkeeping; kUrl below is a query on it.
const QString kHost = QStringLiteral("completion.amazon.com");
const QString kUrl = QStringLiteral("http://completion.amazon.com/search/complete?q=x");

// Runs Get and returns the failure's message, or "<no failure>".
QString FailureOf(HttpClient& client, const QString& url = kUrl) {
    try {
        client.Get(url);
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

// The address of a query at the US completion host.
QString QueryUrl(const QByteArray& query, const QString& host = kHost) {
    return QStringLiteral("http://%1/search/complete?q=%2").arg(host, QString::fromLatin1(query));
}

} // namespace

// Each slot with a _data twin is run once per row that the twin adds to QTest's table. QFETCH
// reads that row's columns by the names given to addColumn.
class HttpClientTest : public QObject {
    Q_OBJECT

private slots:
    void requestHeadersOnTheWire();
    void cookiesFromOneReplyGoBackOnTheNext();
    void proxySettingsAreIgnored();
    void redirectLimit_data();
    void redirectLimit();
    void relativeRedirect();
    void statusFailures_data();
    void statusFailures();
    void noContentGivesEmptyText();
    void fetchGivesTheFinalReply_data();
    void fetchGivesTheFinalReply();
    void retryAfterOfTheFinalReply_data();
    void retryAfterOfTheFinalReply();
    void charset_data();
    void charset();
    void replyKinds_data();
    void replyKinds();
    void noByteDecodesToNothing();
    void networkFailures_data();
    void networkFailures();
    void failureKinds_data();
    void failureKinds();
    void silentServerFailsAfterStallTime();
    void dripWithinTheTimeLimit();
    void endlessDripFailsAtTheTimeLimit();
    void timeLimitCoversRedirects();
    void bodyLimit_data();
    void bodyLimit();
    void contentEncoding_data();
    void contentEncoding();
    void headerTooLarge_data();
    void headerTooLarge();
    void staleKeptAliveConnectionIsRetried_data();
    void staleKeptAliveConnectionIsRetried();
    void everyStaleConnectionIsRetried();
    void oneConnectionServesManyCalls();
    void redirectToHttpsChecksTheCertificate();
    void permanentUpgradeIsRemembered_data();
    void permanentUpgradeIsRemembered();
    void rememberedUpgradeKeepsTheRedirectRules_data();
    void rememberedUpgradeKeepsTheRedirectRules();
    void strictTransportSecurityIsKept_data();
    void strictTransportSecurityIsKept();
    void refusedOptionFailsEveryRequest();
};

// The whole request is compared byte for byte, so the header order, the identity Accept-Encoding,
// the fixed User-Agent and the absence of any other header all form part of the contract. Adding
// or reordering a header breaks this test.
void HttpClientTest::requestHeadersOnTheWire() {
    FakeServer server([](const RecordedRequest&, int) { return ScriptedReply::ok("[]"); });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    client.Get(kUrl);
    QCOMPARE(server.requests().value(0).raw,
             QByteArray("GET /search/complete?q=x HTTP/1.1\r\n"
                        "Host: completion.amazon.com\r\n"
                        "Accept: text/html, */*\r\n"
                        "Accept-Encoding: identity\r\n"
                        "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n"
                        "\r\n"));
}

// The cookie store lives on the client object, so both calls must go through the same HttpClient.
// Only reply 0 sets the cookie, so request 0 must carry none and request 1 must send back just the
// name and value, without the Path attribute.
void HttpClientTest::cookiesFromOneReplyGoBackOnTheNext() {
    FakeServer server([](const RecordedRequest&, int index) {
        return index == 0
                   ? ScriptedReply::ok("[]", "text/plain", {"Set-Cookie: session=abc; Path=/"})
                   : ScriptedReply::ok("[]");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    client.Get(kUrl);
    client.Get(kUrl);
    const auto requests = server.requests();
    QVERIFY(!requests[0].hasHeader("Cookie"));
    QCOMPARE(requests[1].header("Cookie"), QByteArray("session=abc"));
    // libcurl writes the Cookie line right after Host.
    QVERIFY(requests[1].raw.contains("Host: completion.amazon.com\r\nCookie: session=abc\r\n"));
}

void HttpClientTest::proxySettingsAreIgnored() {
    FakeServer server(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("fine", "text/plain"); });
    // A proxy at port 9 on the loopback address would not answer. If the client honoured either
    // spelling of the variable, the call would fail instead of returning "fine". Both variables
    // are cleared before the comparison so that later tests run without them.
    qputenv("http_proxy", "http://127.0.0.1:9");
    qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    const QString text = client.Get(kUrl);
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QCOMPARE(text, QString("fine"));
}

// The client follows at most 14 redirects, so a chain of 14 ends at the 15th request with "final".
// At 15 or more, the 15th request gets a redirect and Get yields empty text rather than a failure.
void HttpClientTest::redirectLimit_data() {
    QTest::addColumn<int>("redirects");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << 1 << "final";
    QTest::newRow("fourteen are followed") << 14 << "final";
    QTest::newRow("a fifteenth gives empty text") << 15 << "";
    QTest::newRow("endless") << 1000 << "";
}

void HttpClientTest::redirectLimit() {
    QFETCH(int, redirects);
    QFETCH(QString, expected);
    // Request n, counted from 0, is redirected to /hop(n+1) with code 301, 302 or 303 in turn,
    // from 301 + n % 3. So a run mixes all three permanent and temporary codes.
    FakeServer server([redirects](const RecordedRequest&, int index) {
        if (index < redirects)
            return ScriptedReply::redirect("/hop" + QByteArray::number(index + 1), 301 + index % 3);
        return ScriptedReply::ok("final", "text/plain");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(client.Get(kUrl), expected);
    const auto requests = server.requests();
    // With 1000 redirects, qMin(1001, 15) gives exactly 15 requests, which shows the client stops
    // instead of looping. Each later request i must target /hop i, which shows every Location was
    // followed in order.
    QCOMPARE(requests.size(), qMin(redirects + 1, 15));
    for (qsizetype i = 1; i < requests.size(); ++i)
        QCOMPARE(requests[i].target, "/hop" + QByteArray::number(i));
}

void HttpClientTest::relativeRedirect() {
    // Only the first request's target starts with /search. "../moved?x=1" resolved against
    // /search/complete climbs to the root and gives /moved?x=1, which the second reply echoes
    // back.
    FakeServer server([](const RecordedRequest& r, int) {
        return r.target.startsWith("/search")
                   ? ScriptedReply::redirect("../moved?x=1", 307)
                   : ScriptedReply::ok("moved " + r.target, "text/plain");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(client.Get("http://completion.amazon.com/search/complete?q=x"),
             QString("moved /moved?x=1"));
}

// The expected message is the status line exactly as received, with its reason text unchanged.
// That includes 304 and a 302 that carries no Location, both of which count as failures here.
void HttpClientTest::statusFailures_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found") << "HTTP/1.1 404 Not Found";
    QTest::newRow("reason as received")
        << QByteArray("HTTP/1.1 503 Try Later, Please") << "HTTP/1.1 503 Try Later, Please";
    QTest::newRow("not modified") << QByteArray("HTTP/1.1 304 Not Modified")
                                  << "HTTP/1.1 304 Not Modified";
    QTest::newRow("redirect without location")
        << QByteArray("HTTP/1.1 302 Found") << "HTTP/1.1 302 Found";
}

void HttpClientTest::statusFailures() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    FakeServer server([reply](const RecordedRequest&, int) {
        // A 304 reply carries no body, so it is sent as a bare head on a connection kept open. The
        // other statuses go out with a plain-text body that the failure must not include.
        if (reply.contains(" 304 "))
            return ScriptedReply::raw(reply + "\r\n\r\n", ScriptedReply::After::KeepOpen);
        return ScriptedReply::status(reply, {"Content-Type: text/plain"}, "body");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(FailureOf(client), message);

    // Fetch hands the same reply back instead of failing.
    const HttpReply fetched = client.Fetch(kUrl);
    QCOMPARE(fetched.outcome, HttpReply::Outcome::FailedStatus);
    QCOMPARE(fetched.statusLine, message);
    // The numeric status is the second space-separated field of the line. For "HTTP/1.1 503 Try
    // Later, Please" that field is "503", which becomes 503.
    QCOMPARE(fetched.status, message.section(u' ', 1, 1).toLong());
    // Fetch reports the failed status with empty text, so the body "body" is never decoded into
    // the reply.
    QCOMPARE(fetched.text, QString());
}

void HttpClientTest::noContentGivesEmptyText() {
    FakeServer server([](const RecordedRequest&, int) {
        return ScriptedReply::raw("HTTP/1.1 204 No Content\r\n\r\n",
                                  ScriptedReply::After::KeepOpen);
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(client.Get(kUrl), QString());
    QCOMPARE(client.Get(kUrl), QString());
}

void HttpClientTest::fetchGivesTheFinalReply_data() {
    QTest::addColumn<int>("redirects");
    QTest::addColumn<QByteArray>("final"); // status line; the body is "caf\xE9"
    QTest::addColumn<long>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<HttpReply::Outcome>("outcome");
    using enum HttpReply::Outcome;
    QTest::newRow("200 after a redirect")
        << 1 << QByteArray("HTTP/1.1 200 OK") << 200L << "café" << Success;
    QTest::newRow("204") << 0 << QByteArray("HTTP/1.1 204 No Content") << 204L << "" << Success;
    // The final status line is left empty because with 15 redirects the handler never reaches it.
    // The reply reports the 15th redirect's 302 and the TooManyRedirects outcome.
    QTest::newRow("a fifteenth redirect") << 15 << QByteArray() << 302L << "" << TooManyRedirects;
}

// What Get returns, with the final status and content type beside it; a
// redirect loop is an outcome of its own, never a 2xx reply.
void HttpClientTest::fetchGivesTheFinalReply() {
    QFETCH(int, redirects);
    QFETCH(QByteArray, final);
    QFETCH(long, status);
    QFETCH(QString, text);
    QFETCH(HttpReply::Outcome, outcome);
    // The handler captures the fetched row by reference. This is valid because the server is
    // destroyed at the end of this function, before those locals go out of scope.
    FakeServer server([&](const RecordedRequest&, int index) {
        if (index < redirects) return ScriptedReply::redirect("/hop", 302);
        if (final.contains(" 204 "))
            return ScriptedReply::raw(final + "\r\n\r\n", ScriptedReply::After::KeepOpen);
        return ScriptedReply::status(final, {"Content-Type: text/plain; charset=ISO-8859-1"},
                                     "caf\xE9");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    const HttpReply reply = client.Fetch(kUrl);
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.text, text);
    // Only the 200 row checks the raw body and content type. It shows that Fetch keeps the
    // undecoded bytes beside the Latin-1 decoded text "café".
    if (status == 200) {
        QCOMPARE(reply.statusLine, QString::fromLatin1(final));
        QCOMPARE(reply.contentType, QByteArray("text/plain; charset=ISO-8859-1"));
        QCOMPARE(reply.body, QByteArray("caf\xE9"));
    }
}

void HttpClientTest::retryAfterOfTheFinalReply_data() {
    // Each entry is the head of one reply, sent without its final CRLF. The handler below appends
    // Content-Length and a two-byte body to it.
    QTest::addColumn<QByteArrayList>("replies"); // one a request, the last one final
    QTest::addColumn<long>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    const QByteArray date = "Sun, 06 Nov 1994 08:49:37 GMT";
    QTest::newRow("503 with seconds")
        << QByteArrayList{"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 120"} << 503L
        << QByteArray("120");
    // The header name is matched regardless of case. The value has its surrounding spaces trimmed
    // but is otherwise kept as text, not parsed as a date.
    QTest::newRow("429 with a date, as received")
        << QByteArrayList{"HTTP/1.1 429 Too Many Requests\r\nretry-after:  " + date + " "} << 429L
        << date;
    QTest::newRow("none") << QByteArrayList{"HTTP/1.1 200 OK"} << 200L << QByteArray();
    QTest::newRow("a redirect's stays with the redirect")
        << QByteArrayList{"HTTP/1.1 302 Found\r\nLocation: /next\r\nRetry-After: 5",
                          "HTTP/1.1 200 OK"}
        << 200L << QByteArray();
    QTest::newRow("the final reply's after a redirect")
        << QByteArrayList{"HTTP/1.1 302 Found\r\nLocation: /next",
                          "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 7"}
        << 503L << QByteArray("7");
    // This single scripted reply holds an interim 100 head and then the real 200 head, both for
    // one request. So the expected request count is 1, and the 9 from the interim head must not
    // appear.
    QTest::newRow("an interim reply's is forgotten")
        << QByteArrayList{"HTTP/1.1 100 Continue\r\nRetry-After: 9\r\n\r\nHTTP/1.1 200 OK"} << 200L
        << QByteArray();
}

// The throttle reads the final reply's Retry-After, also from a reply Fetch
// hands back as failed; no other reply's leaks into it.
void HttpClientTest::retryAfterOfTheFinalReply() {
    QFETCH(QByteArrayList, replies);
    QFETCH(long, status);
    QFETCH(QByteArray, retryAfter);
    FakeServer server([replies](const RecordedRequest&, int index) {
        // replies.value(index) yields an empty head for any request past the list. The final
        // comparison of request counts makes sure no such extra request was sent.
        return ScriptedReply::raw(replies.value(index) + "\r\nContent-Length: 2\r\n\r\n[]",
                                  ScriptedReply::After::KeepOpen);
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    const HttpReply reply = client.Fetch(kUrl);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.retryAfter, retryAfter);
    // One request per listed head shows that a redirect was followed exactly once and that nothing
    // was retried.
    QCOMPARE(server.requests().size(), replies.size());
}

// Each row pairs the Content-Type the server sends with raw body bytes and the text Get must
// return. Rows cover a named charset, the Latin-1 default for text types, an XML encoding
// declaration, byte-for-byte mapping for other or missing types, and truncated multi-byte input.
void HttpClientTest::charset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utf-8") << QByteArray("application/json;charset=UTF-8")
                           << QByteArray("Gr\xC3\xB6\xC3\x9F"
                                         "e")
                           << "Größe";
    QTest::newRow("utf-8, bad byte") << QByteArray("text/plain; charset=utf-8")
                                     << QByteArray("a\xFF"
                                                   "b")
                                     << "a\uFFFDb";
    QTest::newRow("text without charset is latin-1") << QByteArray("text/html")
                                                     << QByteArray("Gr\xF6\xDF"
                                                                   "e")
                                                     << "Größe";
    QTest::newRow("quoted windows-1252")
        << QByteArray("text/plain; charset=\"windows-1252\"") << QByteArray("\x80 5") << "€ 5";
    QTest::newRow("iso-8859-15") << QByteArray("text/plain; charset=ISO-8859-15")
                                 << QByteArray("\xA4") << "€";
    QTest::newRow("shift_jis") << QByteArray("application/json; charset=Shift_JIS")
                               << QByteArray("\x82\xA0") << "あ";
    QTest::newRow("xml declaration")
        << QByteArray("application/xml")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xC0")
        << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>А";
    QTest::newRow("xml without declaration is utf-8")
        << QByteArray("application/xml") << QByteArray("<a>\xC3\xA4</a>") << "<a>ä</a>";
    QTest::newRow("other type, byte for byte")
        << QByteArray("application/octet-stream") << QByteArray("\xC3\xA4") << "Ã¤";
    QTest::newRow("no type, byte for byte") << QByteArray() << QByteArray("\xE4") << "ä";
    QTest::newRow("unknown charset, byte for byte")
        << QByteArray("text/plain; charset=x-nonsense") << QByteArray("\xE4") << "ä";
    // A sequence cut off at the end becomes U+FFFD (Qt's UTF-8 decoder gives
    // one for each of its bytes), never nothing.
    QTest::newRow("bare +xml, latin-1 byte")
        << QByteArray("+xml") << QByteArray("\xE4") << "\uFFFD";
    QTest::newRow("utf-8 cut off")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("\xEE") << "\uFFFD";
    QTest::newRow("utf-8 cut off after text")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("a\xE2\x82") << "a\uFFFD\uFFFD";
    QTest::newRow("UTF32, one byte")
        << QByteArray("text/plain; charset=UTF32") << QByteArray("A") << "\uFFFD";
    // In a UTF-16 body an odd final byte cannot form a code unit. "A\0" decodes to A and the
    // leftover "B" becomes a single replacement character.
    QTest::newRow("utf-16le, odd length")
        << QByteArray("text/plain; charset=UTF-16LE") << QByteArray("A\0B", 3) << "A\uFFFD";
    QTest::newRow("utf-16le, lone lead surrogate at the end")
        << QByteArray("text/plain; charset=UTF-16LE") << QByteArray("A\0\x3D\xD8", 4) << "A\uFFFD";
    QTest::newRow("shift_jis cut off")
        << QByteArray("text/plain; charset=Shift_JIS") << QByteArray("a\x82") << "a\uFFFD";
}

void HttpClientTest::charset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // The server echoes the row's type and body, so this checks that Get passes the reply's
    // Content-Type through to the decoding that charset_data describes.
    FakeServer server(
        [=](const RecordedRequest&, int) { return ScriptedReply::ok(body, contentType); });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(client.Get(kUrl), expected);
}

void HttpClientTest::replyKinds_data() {
    QTest::addColumn<ReplyKind>("kind");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // These rows call DecodeBody directly. ReplyKind::Json assumes UTF-8 when no charset is named,
    // even under a text/html type. ReplyKind::Document keeps the type-based rules, so the same
    // UTF-8 bytes under application/json map byte for byte.
    const QByteArray utf8 = "Caf\xC3\xA9";
    QTest::newRow("JSON without a charset is UTF-8")
        << ReplyKind::Json << QByteArray("application/json") << utf8 << "Café";
    QTest::newRow("JSON under another type too")
        << ReplyKind::Json << QByteArray("text/html") << utf8 << "Café";
    QTest::newRow("JSON naming its charset")
        << ReplyKind::Json << QByteArray("application/json; charset=ISO-8859-1")
        << QByteArray("Caf\xE9") << "Café";
    QTest::newRow("a document of another type, byte for byte")
        << ReplyKind::Document << QByteArray("application/json") << utf8 << "CafÃ©";
    QTest::newRow("a text document, latin-1")
        << ReplyKind::Document << QByteArray("text/html") << QByteArray("Caf\xE9") << "Café";
}

// The charset named wins; the kind says what a reply that names none is.
void HttpClientTest::replyKinds() {
    QFETCH(ReplyKind, kind);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(DecodeBody(body, contentType, kind), expected);
}

// No single byte decodes to nothing, whatever the charset.
void HttpClientTest::noByteDecodesToNothing() {
    // The list covers single-byte, multi-byte, stateful and UTF-16/32 charsets, plus the XML and
    // octet-stream paths. Each one must turn every one of the 256 single bytes into non-empty
    // text, which makes 10 × 256 = 2560 checks.
    const QList<QByteArray> types = {
        "+xml",
        "application/xml",
        "text/plain; charset=utf-8",
        "text/plain; charset=UTF32",
        "text/plain; charset=UTF-16",
        "text/plain; charset=Shift_JIS",
        "text/plain; charset=GB18030",
        "text/plain; charset=ISO-2022-JP",
        "text/plain; charset=windows-1252",
        "application/octet-stream",
    };
    for (const QByteArray& type : types)
        for (int byte = 0; byte < 256; ++byte)
            QVERIFY2(!DecodeBody(QByteArray(1, char(byte)), type).isEmpty(),
                     qPrintable(type + " byte " + QByteArray::number(byte)));
}

// Each row scripts bytes and then how the server ends the connection. The tests only require some
// non-empty failure message, because the wording here comes from the network library.
void HttpClientTest::networkFailures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("after");
    QTest::newRow("reset before reply") << QByteArray() << int(ScriptedReply::After::Reset);
    QTest::newRow("closed before reply") << QByteArray() << int(ScriptedReply::After::Close);
    QTest::newRow("closed mid body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort")
        << int(ScriptedReply::After::Close);
    QTest::newRow("garbage reply")
        << QByteArray("NONSENSE\r\n\r\n") << int(ScriptedReply::After::Close);
}

void HttpClientTest::networkFailures() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, after);
    FakeServer server([=](const RecordedRequest&, int) {
        return ScriptedReply::raw(bytes, ScriptedReply::After(after));
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    const QString message = FailureOf(client);
    QVERIFY2(message != "<no failure>" && !message.isEmpty(), qPrintable(message));

    // Nothing listens: connection refused.
    HttpClient refused;
    // The route string maps kHost port 80 to loopback port 1. Because no test server listens
    // there, the connect attempt is refused. This part does not depend on the row and repeats for
    // each one.
    refused.setConnectTo({kHost + ":80:127.0.0.1:1"});
    const QString refusal = FailureOf(refused);
    QVERIFY2(refusal.contains("connect", Qt::CaseInsensitive), qPrintable(refusal));
}

void HttpClientTest::failureKinds_data() {
    using Kind = NetworkFailure::Kind;
    QTest::addColumn<QString>("way");
    QTest::addColumn<Kind>("kind");
    // Only three rows fix the wording: resolve, time limit, stall and too-large messages. Those
    // messages are the client's own and name the configured number of seconds or KiB.
    QTest::addColumn<QString>("message"); // empty: the network library's own words
    QTest::newRow("name does not resolve")
        << "unknown name" << Kind::Resolve << "Could not resolve host: completion.amazon.com";
    QTest::newRow("refused") << "refused" << Kind::Connect << "";
    QTest::newRow("reset before reply") << "reset" << Kind::Closed << "";
    QTest::newRow("closed before reply") << "closed" << Kind::Closed << "";
    QTest::newRow("closed mid body") << "cut" << Kind::Closed << "";
    QTest::newRow("garbage reply") << "garbage" << Kind::Malformed << "";
    QTest::newRow("time limit") << "stall" << Kind::TimeLimit
                                << "The server did not complete its reply within the time limit "
                                   "(1 s)";
    QTest::newRow("stalled") << "stalled" << Kind::Stalled << "The server sent nothing for 1 s";
    QTest::newRow("too large") << "large" << Kind::TooLarge
                               << "The server's reply is larger than 1 KiB";
    QTest::newRow("untrusted certificate") << "untrusted" << Kind::Tls << "";
    QTest::newRow("name not in the certificate") << "other name" << Kind::Tls << "";
}

// A failed call says what kind of trouble it met, so that a caller can move
// on from a name that does not resolve and stop at anything else. The name
// is the address's, whatever a route made of it.
void HttpClientTest::failureKinds() {
    QFETCH(QString, way);
    QFETCH(NetworkFailure::Kind, kind);
    QFETCH(QString, message);
    FakeServer server([way](const RecordedRequest&, int) {
        if (way == "reset") return ScriptedReply::reset();
        if (way == "closed") return ScriptedReply::raw({}, ScriptedReply::After::Close);
        if (way == "cut")
            return ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
                                      ScriptedReply::After::Close);
        if (way == "garbage")
            return ScriptedReply::raw("NONSENSE\r\n\r\n", ScriptedReply::After::Close);
        // "stall" and "stalled" use the same silent reply. They differ only in the client's limits
        // set below: a 1 s overall limit gives TimeLimit, while a 60 s limit with a 1 s stall time
        // gives Stalled.
        if (way == "stall" || way == "stalled") return ScriptedReply::stall();
        // This fallback serves the "large" row: 4096 announced bytes exceed the 1024-byte limit
        // set below. The resolve, refuse and TLS rows never reach this server because their routes
        // point elsewhere.
        return ScriptedReply::streamed(4096, true);
    });
    TlsServer tls;
    HttpClient client;
    client.setTimeLimitSeconds(1);
    client.setBodyLimit(1024);
    if (way == "stalled") {
        client.setTimeLimitSeconds(60);
        client.setStallSeconds(1);
    }
    QString url = kUrl;
    if (way == "unknown name") {
        // Names under .invalid never resolve. The expected message still names kHost, which shows
        // the failure reports the address's host and not the route target.
        client.setConnectTo({kHost + ":80:no-such-host.invalid:80"});
    } else if (way == "refused") {
        client.setConnectTo({kHost + ":80:127.0.0.1:1"});
    } else if (way == "untrusted" || way == "other name") {
        // For "untrusted" no CA file is given, so the test certificate is not trusted. For "other
        // name" the certificate is trusted, but the address uses a host name that the row says the
        // certificate does not name.
        const QString host = way == "untrusted" ? kHost : QStringLiteral("suggestions.example");
        url = "https://" + host + "/search/complete?q=x";
        client.setConnectTo({tls.route(host)});
        if (way == "other name") client.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    } else {
        client.setConnectTo(server.routes({kHost}));
    }
    try {
        client.Get(url);
        // Only NetworkFailure is caught here. A success reaches QFAIL, and any other exception
        // type fails the test.
        QFAIL("no failure");
    } catch (const NetworkFailure& failure) {
        QVERIFY2(failure.kind() == kind, qPrintable(failure.message()));
        if (message.isEmpty())
            QVERIFY(!failure.message().isEmpty());
        else
            QCOMPARE(failure.message(), message);
    }
}

void HttpClientTest::silentServerFailsAfterStallTime() {
    FakeServer server([](const RecordedRequest&, int index) {
        // The first request gets no reply at all. The second call must get "back", which shows
        // that the stalled connection is dropped and not reused.
        return index == 0 ? ScriptedReply::stall() : ScriptedReply::ok("back", "text/plain");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    client.setStallSeconds(1);
    QCOMPARE(FailureOf(client), QString("The server sent nothing for 1 s"));
    QCOMPARE(client.Get(kUrl), QString("back")); // the client recovers on a new connection
}

void HttpClientTest::dripWithinTheTimeLimit() {
    const QByteArray body = R"(["q",["slow but whole"]])";
    // The body arrives in small pieces, slowly but within the default limits. The whole JSON must
    // come back intact, decoded as Latin-1 because no text type names a charset.
    FakeServer server([&](const RecordedRequest&, int) { return ScriptedReply::drip(body, 5); });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(client.Get(kUrl), QString::fromLatin1(body));
}

// Ten bytes a second never stall, but the call ends at the time limit.
void HttpClientTest::endlessDripFailsAtTheTimeLimit() {
    FakeServer server([](const RecordedRequest&, int index) {
        // Only the first connection drips forever. The follow-up call checks that the client gives
        // up that connection and opens a fresh one that answers "back".
        return index == 0 ? ScriptedReply::endlessDrip(100)
                          : ScriptedReply::ok("back", "text/plain");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    client.setTimeLimitSeconds(1);
    QCOMPARE(FailureOf(client),
             QString("The server did not complete its reply within the time limit (1 s)"));
    QCOMPARE(client.Get(kUrl), QString("back"));
}

// Two hops of 0.8 s each, each within a limit of 1 s, are over it together.
void HttpClientTest::timeLimitCoversRedirects() {
    FakeServer server([](const RecordedRequest&, int index) {
        ScriptedReply reply = ScriptedReply::drip("12345678", 100, "text/plain");
        // Every reply drips the same eight-byte body, but the first head becomes a 302 to /next.
        // The second hop then starts with part of the single 1 s budget already spent, so the call
        // fails even though each hop alone fits.
        if (index == 0) reply.bytes.replace("200 OK", "302 Found\r\nLocation: /next");
        return reply;
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    client.setTimeLimitSeconds(1);
    QCOMPARE(FailureOf(client),
             QString("The server did not complete its reply within the time limit (1 s)"));
}

void HttpClientTest::bodyLimit_data() {
    // limit is 64 × 1024 = 65536 bytes, which the failure message reports as 64 KiB. The rows try
    // one byte over it, forty times it (2621440 bytes) streamed, and exactly the limit, which must
    // pass.
    const qint64 limit = 64 * 1024;
    QTest::addColumn<QByteArray>("encoding"); // of the body as sent
    QTest::addColumn<qint64>("size");         // of the body as decoded
    QTest::addColumn<bool>("announceLength");
    QTest::addColumn<bool>("fails");
    QTest::newRow("announced, over") << QByteArray() << limit + 1 << true << true;
    QTest::newRow("streamed, over") << QByteArray() << 40 * limit << false << true;
    QTest::newRow("streamed, just over") << QByteArray() << limit + 1 << false << true;
    QTest::newRow("exactly the limit") << QByteArray() << limit << false << false;
    // 2621440 repeated 'x' bytes compress to a small gzip body. The limit must apply to the
    // decoded size, so this row still fails.
    QTest::newRow("small gzip, decoded over") << QByteArray("gzip") << 40 * limit << true << true;
}

void HttpClientTest::bodyLimit() {
    QFETCH(QByteArray, encoding);
    QFETCH(qint64, size);
    QFETCH(bool, announceLength);
    QFETCH(bool, fails);
    FakeServer server([&](const RecordedRequest&, int index) {
        // Only the first request gets the large body. The follow-up call must read "back", which
        // shows that a connection abandoned over the limit is not reused mid-body.
        if (index > 0) return ScriptedReply::ok("back", "text/plain");
        if (encoding.isEmpty()) return ScriptedReply::streamed(size, announceLength);
        return ScriptedReply::ok(Gzip(QByteArray(size, 'x')), "text/plain",
                                 {"Content-Encoding: " + encoding});
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    client.setBodyLimit(64 * 1024);
    if (fails) {
        QCOMPARE(FailureOf(client), QString("The server's reply is larger than 64 KiB"));
        QCOMPARE(client.Get(kUrl), QString("back"));
    } else {
        // QString(size, u'x') builds the expected 65536-character string, one character for each
        // byte sent.
        QCOMPARE(client.Get(kUrl), QString(size, u'x'));
    }
}

void HttpClientTest::contentEncoding_data() {
    const QByteArray text = R"(["q",["größe","pump"]])";
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // empty: the call fails
    QTest::newRow("gzip") << QByteArray("gzip") << Gzip(text) << QString::fromUtf8(text);
    // qCompress puts a four-byte length in front of a zlib stream. Dropping those bytes leaves the
    // stream that a deflate Content-Encoding carries.
    QTest::newRow("deflate") << QByteArray("deflate") << qCompress(text).mid(4)
                             << QString::fromUtf8(text);
    QTest::newRow("identity") << QByteArray("identity") << text << QString::fromUtf8(text);
    // An encoding the client does not know fails the call, with a message mentioning content
    // encoding, instead of returning the raw bytes as text.
    QTest::newRow("unknown") << QByteArray("x-squeeze") << text << QString();
}

// The request asks for no compression; a compressed body comes decoded.
void HttpClientTest::contentEncoding() {
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    FakeServer server([&](const RecordedRequest&, int) {
        return ScriptedReply::ok(body, "application/json;charset=UTF-8",
                                 {"Content-Encoding: " + encoding});
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    if (expected.isEmpty()) {
        const QString message = FailureOf(client);
        QVERIFY2(message.contains("content encoding", Qt::CaseInsensitive), qPrintable(message));
    } else {
        QCOMPARE(client.Get(kUrl), expected);
    }
    const RecordedRequest request = server.requests().value(0);
    // Whatever the reply's encoding, the request carries Accept-Encoding exactly once, with the
    // value identity. So decoding is done for servers that compress anyway, not because the client
    // asked for it.
    QCOMPARE(request.raw.count("Accept-Encoding"), 1);
    QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
}

void HttpClientTest::headerTooLarge_data() {
    // One mebibyte, 1048576 bytes, goes either in a header value or in the status line's reason.
    // Both must be rejected with the same message about a header too large to accept.
    const QByteArray huge(1024 * 1024, 'h');
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("one huge header line") << "HTTP/1.1 200 OK\r\nX-Huge: " + huge + "\r\n";
    QTest::newRow("huge status line") << "HTTP/1.1 200 " + huge + "\r\n";
}

void HttpClientTest::headerTooLarge() {
    QFETCH(QByteArray, head);
    FakeServer server([&](const RecordedRequest&, int) {
        return ScriptedReply::raw(head + "Content-Length: 2\r\n\r\n[]",
                                  ScriptedReply::After::Close);
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(FailureOf(client), QString("The server's reply has a header too large to accept"));
}

// The server answers on a kept-alive connection, then that connection dies
// before any byte of the next reply: libcurl asks once more on a new one.
void HttpClientTest::staleKeptAliveConnectionIsRetried_data() {
    QTest::addColumn<int>("death");
    QTest::addColumn<bool>("retryDiesToo");
    QTest::newRow("closed") << int(ScriptedReply::After::Close) << false;
    QTest::newRow("reset") << int(ScriptedReply::After::Reset) << false;
    QTest::newRow("only once") << int(ScriptedReply::After::Close) << true;
}

void HttpClientTest::staleKeptAliveConnectionIsRetried() {
    QFETCH(int, death);
    QFETCH(bool, retryDiesToo);
    FakeServer server([&](const RecordedRequest& r, int index) {
        if (index == 0) return ScriptedReply::ok("first", "text/plain");
        // Connections are numbered from 1. The second call first reuses connection 1 and gets a
        // dead socket before any reply byte. The retry arrives on connection 2 and is answered
        // unless retryDiesToo also kills that one.
        if (r.connection == 1 || retryDiesToo)
            return ScriptedReply::raw({}, ScriptedReply::After(death));
        return ScriptedReply::ok("second", "text/plain");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    QCOMPARE(client.Get(kUrl), QString("first"));
    if (retryDiesToo) {
        const QString message = FailureOf(client);
        QVERIFY2(message != "<no failure>" && !message.isEmpty(), qPrintable(message));
    } else {
        QCOMPARE(client.Get(kUrl), QString("second"));
    }
    const auto requests = server.requests();
    // There are exactly three requests: the first call, the stale attempt and one retry. The
    // identical raw bytes of requests 1 and 2 show that the retry resends the same request and
    // that there is no second retry when it dies too.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[1].connection, 1);
    QCOMPARE(requests[2].connection, 2);
    QCOMPARE(requests[2].raw, requests[1].raw);
}

// A server that drops each kept-alive connection once it has answered on
// it, as one with a short idle timeout does while the client waits: every
// call meets a dead connection and is retried, however many calls met one
// before (libcurl counts such retries on the handle and stops retrying
// after five).
void HttpClientTest::everyStaleConnectionIsRetried() {
    std::mutex mutex;
    // The handler closes any connection that has already answered once. The lock serialises reads
    // and inserts on this set, which the handler shares across calls.
    QSet<int> answered; // connections that have answered a request
    FakeServer server([&](const RecordedRequest& r, int) {
        const std::lock_guard lock(mutex);
        if (answered.contains(r.connection))
            return ScriptedReply::raw({}, ScriptedReply::After::Close);
        answered.insert(r.connection);
        return ScriptedReply::ok("fresh", "text/plain");
    });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    // Eight calls exceed the five retries the comment above mentions. Each call first meets the
    // previous connection dead and then succeeds on a new one, so eight connections in total means
    // every call retried once and none gave up.
    constexpr int kCalls = 8;
    for (int i = 0; i < kCalls; ++i)
        QCOMPARE(FailureOf(client), QString("<no failure>"));
    QCOMPARE(server.connectionCount(), kCalls);
}

void HttpClientTest::oneConnectionServesManyCalls() {
    FakeServer server([](const RecordedRequest&, int) { return ScriptedReply::ok("[]"); });
    HttpClient client;
    client.setConnectTo(server.routes({kHost}));
    // All 25 sequential calls must share a single kept-alive connection, which is what the count
    // of one connection checks below.
    for (int i = 0; i < 25; ++i)
        client.Get(kUrl);
    QCOMPARE(server.requests().size(), 25);
    QCOMPARE(server.connectionCount(), 1);
}

void HttpClientTest::redirectToHttpsChecksTheCertificate() {
    TlsServer tls;
    FakeServer plain([](const RecordedRequest& r, int) {
        return ScriptedReply::redirect("https://completion.amazon.com" + r.target, 301);
    });
    // Port 80 of kHost goes to the plain server, which redirects to https. The extra route sends
    // port 443 of kHost to the TLS server's local port, in the same host:port:address:port form
    // that routes produces.
    const QStringList routes = plain.routes({kHost})
                               << QStringLiteral("%1:443:127.0.0.1:%2").arg(kHost).arg(tls.port());

    HttpClient trusting;
    trusting.setConnectTo(routes);
    // Only this client trusts the fixtures certificate. That is why it reads the secure answer
    // after following the redirect to https.
    trusting.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    QCOMPARE(trusting.Get("http://completion.amazon.com/search/complete?q=lamp"),
             QString(R"(["q",["secure lamp"]])"));

    // With the system's store alone the test certificate is not trusted.
    HttpClient strict;
    strict.setConnectTo(routes);
    const QString message =
        FailureOf(strict, "http://completion.amazon.com/search/complete?q=lamp");
    QVERIFY2(message.contains("certificate", Qt::CaseInsensitive), qPrintable(message));
}

void HttpClientTest::permanentUpgradeIsRemembered_data() {
    QTest::addColumn<int>("code");
    // The handler replaces {target} with the request's path and query. Only a 301 or 308 to the
    // same host, matched without regard to case, with the same port, path and query and only the
    // scheme changed, counts as an upgrade to remember.
    QTest::addColumn<QByteArray>("location"); // {target}: the request's path and query
    QTest::addColumn<bool>("remembered");
    const QByteArray same = "https://completion.amazon.com{target}";
    QTest::newRow("301") << 301 << same << true;
    QTest::newRow("308") << 308 << same << true;
    QTest::newRow("302") << 302 << same << false;
    QTest::newRow("303") << 303 << same << false;
    QTest::newRow("307") << 307 << same << false;
    QTest::newRow("host in other case")
        << 301 << QByteArray("https://Completion.Amazon.COM{target}") << true;
    QTest::newRow("another path") << 301
                                  << QByteArray("https://completion.amazon.com/moved{target}")
                                  << false;
    QTest::newRow("another query")
        << 308 << QByteArray("https://completion.amazon.com{target}&from=http") << false;
    QTest::newRow("another host") << 301 << QByteArray("https://completion.amazon.co.uk{target}")
                                  << false;
    QTest::newRow("another port") << 301 << QByteArray("https://completion.amazon.com:8443{target}")
                                  << false;
}

// Once a permanent redirect has moved an address from http to https and
// nothing else, every later query on that host takes one request.
void HttpClientTest::permanentUpgradeIsRemembered() {
    QFETCH(int, code);
    QFETCH(QByteArray, location);
    QFETCH(bool, remembered);
    const QString ukHost = QStringLiteral("completion.amazon.co.uk");
    TlsServer tls;
    FakeServer plain([&](const RecordedRequest& r, int) {
        // Requests for the second host are answered over plain http. This checks that a remembered
        // upgrade is tied to kHost only.
        if (r.header("Host") == ukHost.toLatin1()) return ScriptedReply::ok("plain", "text/plain");
        return ScriptedReply::redirect(QByteArray(location).replace("{target}", r.target), code);
    });
    HttpClient client;
    client.setConnectTo(plain.routes({kHost, ukHost})
                        << tls.route(kHost) << tls.route(ukHost)
                        << QStringLiteral("%1:8443:127.0.0.1:%2").arg(kHost).arg(tls.port()));
    client.setCaFile(QUILLET_FIXTURES "/test-cert.pem");

    const QList<QByteArray> queries = {"lamp", "desk", "lamp"};
    for (const QByteArray& q : queries)
        QCOMPARE(client.Get(QueryUrl(q)), QString(R"(["q",["secure %1"]])").arg(q));
    // When the upgrade is remembered, only the first lamp query touches the plain server, and desk
    // and the repeated lamp go straight to https. Otherwise all three queries are redirected,
    // giving 3 plain requests, while TLS always sees 3.
    QCOMPARE(plain.requests().size(), remembered ? 1 : 3);
    QCOMPARE(tls.targets().size(), 3);
    if (remembered)
        QCOMPARE(tls.targets(),
                 (QList<QByteArray>{"/search/complete?q=lamp", "/search/complete?q=desk",
                                    "/search/complete?q=lamp"}));

    // Another host is asked as it was.
    QCOMPARE(client.Get(QueryUrl("mat", ukHost)), QString("plain"));
    QCOMPARE(plain.requests().last().header("Host"), ukHost.toLatin1());
}

void HttpClientTest::rememberedUpgradeKeepsTheRedirectRules_data() {
    QTest::addColumn<int>("redirects"); // -1: the https server fails instead
    QTest::addColumn<QString>("expected");
    QTest::newRow("fourteen redirects are followed") << 14 << "final";
    QTest::newRow("a fifteenth gives empty text") << 15 << "";
    QTest::newRow("an error status fails") << -1 << "HTTP/1.1 503 Service Unavailable";
}

// After the upgrade the https server redirects to http addresses on the same
// host: each goes to https at once, and only the redirects count as hops.
void HttpClientTest::rememberedUpgradeKeepsTheRedirectRules() {
    QFETCH(int, redirects);
    QFETCH(QString, expected);
    TlsServer tls([redirects](const httplib::Request& req, httplib::Response& res) {
        // The /learn call teaches the upgrade. After it, /start is followed through /hop1, /hop2
        // and so on. Each hop n is parsed from the path after "/hop" and redirects over http,
        // alternating 301 and 302 by n % 2.
        if (req.path == "/learn") return res.set_content("learnt", "text/plain");
        if (redirects < 0) {
            res.status = 503;
            return;
        }
        const int hop = req.path == "/start" ? 0 : std::stoi(req.path.substr(4));
        if (hop == redirects) return res.set_content("final", "text/plain");
        res.set_redirect("http://completion.amazon.com/hop" + std::to_string(hop + 1),
                         hop % 2 ? 302 : 301);
    });
    FakeServer plain([](const RecordedRequest& r, int) {
        return ScriptedReply::redirect("https://completion.amazon.com" + r.target, 301);
    });
    HttpClient client;
    client.setConnectTo(plain.routes({kHost}) << tls.route(kHost));
    client.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    // Learning costs the one plain request that the final check allows. Every later http address
    // on kHost must go straight to TLS, including the redirect targets.
    QCOMPARE(client.Get("http://completion.amazon.com/learn"), QString("learnt"));

    if (redirects < 0)
        QCOMPARE(FailureOf(client, "http://completion.amazon.com/start"), expected);
    else
        QCOMPARE(client.Get("http://completion.amazon.com/start"), expected);
    QCOMPARE(plain.requests().size(), 1);
    // TLS sees /learn plus the /start chain. With 14 redirects the chain is 15 requests, giving
    // 16; with 15 redirects it is capped at 15, also giving 16; and the 503 row gives 1 + 1 = 2.
    QCOMPARE(tls.targets().size(), 1 + (redirects < 0 ? 1 : qMin(redirects + 1, 15)));
}

void HttpClientTest::strictTransportSecurityIsKept_data() {
    QTest::addColumn<bool>("strict");
    QTest::newRow("with the header") << true;
    QTest::newRow("without") << false;
}

// A 302 teaches nothing, but the https server's Strict-Transport-Security
// header sends later http requests to https at once.
void HttpClientTest::strictTransportSecurityIsKept() {
    QFETCH(bool, strict);
    TlsServer tls([strict](const httplib::Request& req, httplib::Response& res) {
        // With max-age=3600 the client must treat kHost as https-only. Without the header, each
        // plain query is redirected again by the 302.
        if (strict) res.set_header("Strict-Transport-Security", "max-age=3600");
        TlsServer::SecureSuggestion(req, res);
    });
    FakeServer plain([](const RecordedRequest& r, int) {
        return ScriptedReply::redirect("https://completion.amazon.com" + r.target, 302);
    });
    HttpClient client;
    client.setConnectTo(plain.routes({kHost}) << tls.route(kHost));
    client.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
    QCOMPARE(client.Get(QueryUrl("lamp")), QString(R"(["q",["secure lamp"]])"));
    QCOMPARE(client.Get(QueryUrl("desk")), QString(R"(["q",["secure desk"]])"));
    // The first query always passes through the plain server. The second skips it only when the
    // header was kept, so the plain server sees 1 request with the header and 2 without it, while
    // TLS serves both queries.
    QCOMPARE(plain.requests().size(), strict ? 1 : 2);
    QCOMPARE(tls.targets().size(), 2);
}

// An option the installed libcurl refuses is never skipped: every request
// fails with a message naming it, and none goes out without it.
void HttpClientTest::refusedOptionFailsEveryRequest() {
    FakeServer server(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("answer", "text/plain"); });
    HttpPolicy policy;
    // The out-of-range value makes libcurl reject the option when it is set. Both calls must fail
    // and name the option, and the server must record zero requests.
    policy.limits.connectSeconds = -1; // libcurl takes no negative connect time
    HttpClient client(policy);
    client.setConnectTo(server.routes({kHost}));
    for (int call = 0; call < 2; ++call) {
        const QString message = FailureOf(client);
        QVERIFY2(message.contains("CONNECTTIMEOUT"), qPrintable(message));
    }
    QCOMPARE(server.requests().size(), 0);
}

// A GUI-less main is enough because the tests need only Qt's core event types. The moc include
// follows because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
