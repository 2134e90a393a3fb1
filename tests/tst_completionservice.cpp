// Which of a storefront's current addresses answers, and what the user
// reads about a reply that is not a suggestion list. The old path, the move
// from it and the replies' parsing are tested through GetAmazon
// (tst_getamazon).
#include "common/CompletionService.h"
#include "platform/base/Failure.h"
#include "platform/net/HttpClient.h"
#include "platform/text/StringList.h"
#include "tests/support/FakeServer.h"
#include "tests/support/StorefrontStandIn.h"

#include <QTest>
#include <chrono>
#include <thread>

namespace {

const QString kNoFailure = QStringLiteral("<no failure>");

// A network's sign-in page, as hotel and train networks answer every
// address.
const QByteArray kSignInPage = "<html><head><title>Sign in to the network</title></head>"
                               "<body><p>Please accept the terms.</p></body></html>";
const QString kSignInMessage = "The storefront did not answer with suggestions (text/html): "
                               "Sign in to the network Please accept the terms.";

StringList ListOf(const QStringList& items) {
    StringList list;
    for (const QString& s : items)
        list.Add(s);
    return list;
}

// The chooser entry of the storefront with this code.
int EntryOf(const QString& code) {
    const auto stores = Storefronts();
    for (size_t i = 0; i < stores.size(); ++i)
        if (stores[i].code == code) return int(i);
    qFatal("no storefront %s", qPrintable(code));
}

// A client that reaches every storefront's current addresses at the
// storefront stand-in, and the old path of the US and the UK at a fake
// server that answers 404, so those two move at their first query.
// answers holds "HOST=WHAT": what that host does instead of its suggestions
// (a status, "empty", "sign-in", or "missing" and "refused" for a name that
// does not resolve and a port where nothing listens).
struct ChainHarness {
    explicit ChainHarness(const QStringList& answers)
        : oldPath([](const RecordedRequest&, int) {
              return ScriptedReply::status("HTTP/1.1 404 Not Found");
          }) {
        QStringList refused;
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
        QStringList routes = oldPath.routes({kUsCompletionHost, kUkCompletionHost});
        for (const QString& route : standIn.routes()) {
            const QString host = route.section(':', 0, 0);
            routes << (refused.contains(host) ? host + ":443:127.0.0.1:1" : route);
        }
        client.setConnectTo(routes);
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

    void choose(const QString& code) { entry = EntryOf(code); }
    QString failureOf(const QString& query, StringList& keys) {
        try {
            service.Ask(client, entry, query, keys);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return kNoFailure;
    }
    QStringList hostsAsked(qsizetype from = 0) const {
        QStringList hosts;
        for (const QByteArray& host : standIn.hostsAsked().mid(from))
            hosts << QString::fromLatin1(host);
        return hosts;
    }

    FakeServer oldPath;
    StorefrontStandIn standIn;
    HttpClient client;
    CompletionService service;
    int entry = 0;
};

} // namespace

class CompletionServiceTest : public QObject {
    Q_OBJECT

private slots:
    void chainOfCurrentAddresses_data();
    void chainOfCurrentAddresses();
    void queryEncodingOnEveryAddress_data();
    void queryEncodingOnEveryAddress();
    void rememberedAddressThatFailsLater();
    void chainSharesOneTimeLimit();
    void mediaTypeInTheMessage_data();
    void mediaTypeInTheMessage();
};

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
        << "ES" << QStringList{uk + "=empty", "completion.amazon.es=missing", "www.amazon.es=503"}
        << QStringList{uk, "www.amazon.es"} << QStringList()
        << "Could not resolve host: completion.amazon.es";
    QTest::newRow("NL: a sign-in page's message wins")
        << "NL" << QStringList{uk + "=404", "completion.amazon.nl=sign-in", "www.amazon.nl=502"}
        << QStringList{uk, "completion.amazon.nl", "www.amazon.nl"} << QStringList()
        << kSignInMessage;
    QTest::newRow("MX: 429 fails at once")
        << "MX" << QStringList{"completion.amazon.com=429"} << QStringList{"completion.amazon.com"}
        << QStringList() << "HTTP/1.1 429 Too Many Requests";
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
    ChainHarness h(answers);
    h.choose(code);
    StringList found;
    const QString failure = h.failureOf("mug", found);
    QVERIFY2(failure.startsWith(message), qPrintable(failure));
    QCOMPARE(h.hostsAsked(), asked);
    QCOMPARE(found.items(), keys);
    QCOMPARE(h.oldPath.requests().size(), code == "US" || code == "UK" ? 1 : 0);
    if (keys.isEmpty()) return;

    // The storefront's answering address is remembered: one request each.
    const QString host = asked.last();
    for (const char* query : {"cup", "pen"}) {
        const qsizetype before = h.standIn.requests().size();
        QCOMPARE(h.failureOf(query, found), kNoFailure);
        QCOMPARE(h.hostsAsked(before), QStringList{host});
        QCOMPARE(found.items().last(), QString(query) + " " + code.toLower() + " " + host);
    }
    QCOMPARE(h.oldPath.requests().size(), code == "US" || code == "UK" ? 1 : 0);
}

void CompletionServiceTest::queryEncodingOnEveryAddress_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("keyword"); // as the list shows it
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

// A seed outside ASCII goes out as UTF-8, every space as %20, on every
// address of the chain, and its suggestions come back as the service wrote
// them (only A-Z lowered).
void CompletionServiceTest::queryEncodingOnEveryAddress() {
    QFETCH(QString, code);
    QFETCH(QString, query);
    QFETCH(QByteArray, sent);
    QFETCH(QString, keyword);
    const Storefront& store = StorefrontAt(EntryOf(code));
    ChainHarness h({store.regionalHost + "=502", "completion.amazon." + store.domain + "=502"});
    h.choose(code);
    StringList keys;
    QCOMPARE(h.failureOf(query, keys), kNoFailure);
    QCOMPARE(keys.items(), QStringList{keyword});
    const auto requests = h.standIn.requests();
    QCOMPARE(requests.size(), store.regionalHost == "completion.amazon." + store.domain ? 2 : 3);
    for (const StorefrontStandIn::Request& r : requests) {
        QVERIFY2(r.target.endsWith("&prefix=" + sent), r.target.constData());
        QCOMPARE(r.prefix, query);
    }
}

// The remembered address is asked first; when it later fails in a way that
// moves on, the others follow in their order and the one that answers is
// remembered instead. Once the storefront is known to be served, an empty
// list is an answer. The memory is the storefront's, not the host's.
void CompletionServiceTest::rememberedAddressThatFailsLater() {
    const QString uk = "completion.amazon.co.uk";
    ChainHarness h({uk + "=502"});
    h.choose("IN");
    StringList keys;
    const auto ask = [&](const char* query, const QStringList& hosts) {
        const qsizetype before = h.standIn.requests().size();
        QCOMPARE(h.failureOf(query, keys), kNoFailure);
        QCOMPARE(h.hostsAsked(before), hosts);
    };
    ask("a", {uk, "completion.amazon.in"});
    ask("b", {"completion.amazon.in"});
    h.standIn.answer("completion.amazon.in", StorefrontStandIn::BadGateway);
    ask("c", {"completion.amazon.in", uk, "www.amazon.in"});
    ask("d", {"www.amazon.in"});
    h.standIn.answer("www.amazon.in", StorefrontStandIn::EmptyList);
    ask("e", {"www.amazon.in"});
    QCOMPARE(keys.items(), (QStringList{"a in completion.amazon.in", "b in completion.amazon.in",
                                        "c in www.amazon.in", "d in www.amazon.in"}));

    // Germany shares India's regional host but not what India learnt.
    h.choose("DE");
    ask("f", {uk, "completion.amazon.de"});
    QCOMPARE(keys.items().last(), QString("f de completion.amazon.de"));
}

// The addresses of one query share one time limit: two slow answers of 0.7 s
// do not fit in 1 s. (The old path's request has a limit of its own.)
void CompletionServiceTest::chainSharesOneTimeLimit() {
    ChainHarness h({});
    const auto slow = [](StorefrontStandIn::Handler then) {
        return [then](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            then(req, res);
        };
    };
    h.standIn.answer("completion.amazon.co.uk", slow(StorefrontStandIn::BadGateway));
    h.standIn.answer("completion.amazon.de", slow(StorefrontStandIn::EmptyList));
    h.client.setTimeLimitSeconds(1);
    h.choose("DE");
    StringList keys = ListOf({"Kept"});
    QCOMPARE(h.failureOf("mug", keys),
             QString("The server did not complete its reply within the time limit (1 s)"));
    QCOMPARE(keys.items(), QStringList{"Kept"});
    QCOMPARE(h.hostsAsked(), (QStringList{"completion.amazon.co.uk", "completion.amazon.de"}));
}

QTEST_MAIN(CompletionServiceTest)
#include "tst_completionservice.moc"
