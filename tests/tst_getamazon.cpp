#include "platform/Failure.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"

#include <QComboBox>
#include <QTest>

namespace {

// A main window whose client reaches both completion hosts at a fake server.
struct Harness {
    explicit Harness(FakeServer::Handler handler) : server(std::move(handler)) {
        form.IdHTTP1.setConnectTo(server.routes({kUsCompletionHost, kUkCompletionHost}));
        site = form.findChild<QComboBox*>("AmazonSiteCB");
    }
    FakeServer server;
    TMainForm form;
    QComboBox* site = nullptr;
};

FakeServer::Handler Answer(const QByteArray& body) {
    return [body](const RecordedRequest&, int) { return ScriptedReply::ok(body); };
}

StringList ListOf(const QStringList& items) {
    StringList list;
    for (const QString& s : items)
        list.Add(s);
    return list;
}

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
    void failureLeavesKeysUntouched_data();
    void failureLeavesKeysUntouched();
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
        h.form.GetAmazon("mug", keys);
    const auto requests = h.server.requests();
    QCOMPARE(requests.size(), 3);
    for (const RecordedRequest& r : requests) {
        QCOMPARE(r.header("Host"), host);
        QCOMPARE(r.target, target);
    }
    QCOMPARE(h.server.connectionCount(), 1);

    // A change of storefront applies from the next call on.
    h.site->setCurrentIndex(1 - entry);
    h.form.GetAmazon("mug", keys);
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

void GetAmazonTest::queryEncoding() {
    QFETCH(QString, query);
    QFETCH(QByteArray, sent);
    Harness h(Answer("[]"));
    StringList keys;
    h.form.GetAmazon(query, keys);
    QCOMPARE(h.server.requests().value(0).target,
             "/search/complete?search-alias=aps&mkt=1&q=" + sent);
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
    QTest::newRow("no bracket at all") << QByteArray("Alpha,beta, ,Gamma") << QStringList()
                                       << QStringList{"alpha", "beta", "gamma"};
    QTest::newRow("empty reply") << QByteArray() << QStringList{"x"} << QStringList{"x"};
}

void GetAmazonTest::suggestionsMerged() {
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Harness h(Answer(reply));
    StringList keys = ListOf(before);
    h.form.GetAmazon("q", keys);
    QCOMPARE(keys.items(), after);
}

void GetAmazonTest::failureLeavesKeysUntouched_data() {
    QTest::addColumn<QByteArray>("reply"); // empty: nothing listens
    QTest::addColumn<QString>("message");
    QTest::newRow("error status") << QByteArray("HTTP/1.1 500 Internal Server Error")
                                  << "HTTP/1.1 500 Internal Server Error";
    QTest::newRow("connection refused") << QByteArray() << "";
}

void GetAmazonTest::failureLeavesKeysUntouched() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    Harness h([reply](const RecordedRequest&, int) {
        return ScriptedReply::status(reply, {}, R"(["q",["should not appear"]])");
    });
    if (reply.isEmpty()) h.form.IdHTTP1.setConnectTo({kUsCompletionHost + ":80:127.0.0.1:1"});
    StringList keys = ListOf({"Kept"});
    try {
        h.form.GetAmazon("q", keys);
        QFAIL("GetAmazon should fail");
    } catch (const Failure& failure) {
        if (!message.isEmpty()) QCOMPARE(failure.message(), message);
        QVERIFY(!failure.message().isEmpty());
    }
    QCOMPARE(keys.items(), QStringList{"Kept"});
}

QTEST_MAIN(GetAmazonTest)
#include "tst_getamazon.moc"
