#include "common/ProgramState.h"
#include "common/header.h"
#include "tests/support/FakeServer.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TlsServer.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr qsizetype kChunk = 4097;

// Where a reply waits until the test, on the GUI thread, lets it go on. It
// gives up after a generous while so that a client that never lets it open
// cannot hang the run; the reply is then cut off there.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Letters a to z over and over, so that a misplaced chunk shows.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

QByteArray WithZeroAt(QByteArray bytes, qsizetype offset) {
    bytes[offset] = '\0';
    return bytes;
}

// The charset named here must not be honoured: bodies are read as UTF-8.
QByteArray Head(const QByteArray& statusLine, qsizetype contentLength) {
    return statusLine + "\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Length: " +
           QByteArray::number(contentLength) + "\r\n\r\n";
}

QByteArray OkHead(qsizetype contentLength) {
    return Head("HTTP/1.1 200 OK", contentLength);
}

QList<QByteArray> Split(const QByteArray& bytes, qsizetype pieceSize) {
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        pieces << bytes.mid(at, pieceSize);
    return pieces;
}

QString UrlOf(const FakeServer& server, const QString& path = QStringLiteral("/page")) {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path);
}

// The page fetch with a stop flag that is never set.
bool Fetch(const QString& url, QString& s, const HttpLimits& limits = kDownloadLimits,
           const QString& caFile = {}) {
    const std::int32_t stop = 0;
    return MyDownload(QStringLiteral("NORMAL"), url, s, stop, limits, caFile);
}

// A reply that sends `first` at once and each of `held` only after the
// gate has opened.
FakeServer::Handler HeldReply(Gate& gate, const QByteArray& first, const QList<QByteArray>& held) {
    return [&gate, first, held](const RecordedRequest&, int) {
        return ScriptedReply::streamed(first, held,
                                       [&gate](int piece) { return piece > 0 || gate.wait(); });
    };
}

} // namespace

class WebAccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void body_data();
    void body();
    void requestsOnTheWire();
    void redirectLimit_data();
    void redirectLimit();
    void httpsChecksCertificates_data();
    void httpsChecksCertificates();
    void eventsRunWhileWaiting_data();
    void eventsRunWhileWaiting();
    void stop_data();
    void stop();
    void stopEndsAWaitAtOnce_data();
    void stopEndsAWaitAtOnce();
    void failedReadEndsTheLoop_data();
    void failedReadEndsTheLoop();
    void nothingAnswers_data();
    void nothingAnswers();
    void bodyLimitStopsTheTransfer();
    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
    void failedFetchWarns_data();
    void failedFetchWarns();
    void openedFetchShowsNothing_data();
    void openedFetchShowsNothing();
    void refusedOptionFailsTheFetch();
    void showWebpage_data();
    void showWebpage();

private:
    // The warning boxes the fetch showed, by their text.
    QStringList warnings() const;

    // Answers every box the fetch shows, so that none waits for a user.
    std::optional<ScriptedDialogs> dialogs_;
};

QStringList WebAccessTest::warnings() const {
    QStringList texts;
    for (const ScriptedDialogs::Box& box : dialogs_->boxes) {
        if (box.kind == Dialogs::Kind::Warning && box.caption == QStringLiteral("Warning"))
            texts << box.text;
        else
            texts << QStringLiteral("(not a warning box) ") + box.text;
    }
    return texts;
}

void WebAccessTest::initTestCase() {
    // Whatever the machine says, these tests go straight to 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void WebAccessTest::init() {
    MainFrm::abort = 0;
    MainFrm::tuid = QStringLiteral("0.5");
    dialogs_.emplace();
}

void WebAccessTest::cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    MainFrm::abort = 0;
    dialogs_.reset();
}

void WebAccessTest::body_data() {
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("pieceSize"); // 0: all in one send
    QTest::addColumn<QString>("expected");

    const QByteArray ok = "HTTP/1.1 200 OK";
    const QByteArray tenThousand = Pattern(10000);
    const auto latin1 = [](const QByteArray& b) { return QString::fromLatin1(b); };
    QTest::newRow("empty body") << ok << QByteArray() << 0 << QString();
    QTest::newRow("exactly one chunk") << ok << Pattern(kChunk) << 0 << latin1(Pattern(kChunk));
    QTest::newRow("10,000 bytes") << ok << tenThousand << 0 << latin1(tenThousand);
    QTest::newRow("10,000 bytes in pieces of 1,000")
        << ok << tenThousand << 1000 << latin1(tenThousand);
    QTest::newRow("10,000 bytes in pieces of 7") << ok << tenThousand << 7 << latin1(tenThousand);
    QTest::newRow("error status: the page is the body")
        << QByteArray("HTTP/1.1 404 Not Found") << QByteArray("<h1>Not here</h1>") << 0
        << "<h1>Not here</h1>";

    // A zero byte cuts off the rest of its own chunk only.
    for (const qsizetype k : {qsizetype(0), qsizetype(100), kChunk - 1, kChunk + 10}) {
        const qsizetype chunkEnd = (k / kChunk + 1) * kChunk;
        QTest::addRow("zero byte at offset %lld", qlonglong(k))
            << ok << WithZeroAt(tenThousand, k) << 1000
            << latin1(tenThousand.left(k) + tenThousand.mid(chunkEnd));
    }

    QTest::newRow("two-byte letter split between chunks")
        << ok << QByteArray(kChunk - 1, 'a') + "\xC3\xA9z" << 0
        << QString(kChunk - 1, u'a') + QStringLiteral("éz");
    QTest::newRow("three-byte letter split after its second byte")
        << ok << QByteArray(kChunk - 2, 'a') + "\xE2\x82\xAC!" << 0
        << QString(kChunk - 2, u'a') + QStringLiteral("€!");
    QTest::newRow("undecodable byte") << ok
                                      << QByteArray("a\xFF"
                                                    "b")
                                      << 0 << QStringLiteral("a\uFFFDb");
    QTest::newRow("letter cut off by the end of the body")
        << ok << QByteArray("a\xC3") << 0 << QStringLiteral("a\uFFFD");
}

void WebAccessTest::body() {
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, body);
    QFETCH(int, pieceSize);
    QFETCH(QString, expected);
    FakeServer server([=](const RecordedRequest&, int) {
        const QByteArray head = Head(statusLine, body.size());
        return pieceSize == 0 ? ScriptedReply::raw(head + body, ScriptedReply::After::KeepOpen)
                              : ScriptedReply::streamed(head, Split(body, pieceSize));
    });
    QString s = QStringLiteral("left from before");
    QVERIFY(Fetch(UrlOf(server), s));
    QCOMPARE(s, expected);
    QCOMPARE(warnings(), QStringList());
}

void WebAccessTest::requestsOnTheWire() {
    FakeServer server([](const RecordedRequest&, int index) {
        return index == 0 ? ScriptedReply::redirect("/moved?to=here")
                          : ScriptedReply::ok("arrived", "text/plain");
    });
    MainFrm::tuid = QStringLiteral("0.123456789");
    QString s;
    QVERIFY(Fetch(UrlOf(server, "/start"), s));
    QCOMPARE(s, QStringLiteral("arrived"));

    const QByteArray host = "127.0.0.1:" + QByteArray::number(server.port());
    const auto request = [&host](const QByteArray& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: " + host +
               "\r\nUser-Agent: DivaRez0.123456789\r\nAccept: */*\r\n\r\n";
    };
    const QList<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].raw, request("/start"));
    QCOMPARE(requests[1].raw, request("/moved?to=here"));
}

void WebAccessTest::redirectLimit_data() {
    QTest::addColumn<int>("redirects");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("expected");
    QTest::newRow("30 are followed") << 30 << true << "final";
    QTest::newRow("a 31st is not") << 31 << false << "";
}

void WebAccessTest::redirectLimit() {
    QFETCH(int, redirects);
    QFETCH(bool, opened);
    QFETCH(QString, expected);
    FakeServer server([redirects](const RecordedRequest&, int index) {
        return index < redirects ? ScriptedReply::redirect("/hop" + QByteArray::number(index + 1))
                                 : ScriptedReply::ok("final", "text/plain");
    });
    QString s;
    QCOMPARE(Fetch(UrlOf(server), s), opened);
    QCOMPARE(s, expected);
    QCOMPARE(server.requests().size(), 31);
    QCOMPARE(warnings(), opened ? QStringList() : QStringList{DownloadErrorMessage});
}

void WebAccessTest::httpsChecksCertificates_data() {
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trusted") << QUILLET_FIXTURES "/test-cert.pem" << true << "secure page";
    QTest::newRow("not trusted by the system's store") << QString() << false << "";
}

void WebAccessTest::httpsChecksCertificates() {
    QFETCH(QString, caFile);
    QFETCH(bool, opened);
    QFETCH(QString, expected);
    TlsServer tls([](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure page", "text/plain");
    });
    const QByteArray secure = "https://127.0.0.1:" + QByteArray::number(tls.port()) + "/page";
    FakeServer plain(
        [secure](const RecordedRequest&, int) { return ScriptedReply::redirect(secure, 301); });
    QString s;
    QCOMPARE(Fetch(UrlOf(plain), s, kDownloadLimits, caFile), opened);
    QCOMPARE(s, expected);
    QCOMPARE(warnings(), opened ? QStringList() : QStringList{DownloadErrorMessage});
}

void WebAccessTest::eventsRunWhileWaiting_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArrayList>("held");
    QTest::addColumn<int>("openWhenHolding");

    // The gate can only open from an event processed while the client
    // waits: before the reply there is no pass yet, and mid-body the
    // client is inside its second read.
    const QByteArray body = Pattern(10000);
    QTest::newRow("waiting for the reply")
        << QByteArray() << QByteArrayList{OkHead(10000) + body} << 0;
    QTest::newRow("waiting in the middle of the body")
        << OkHead(10000) + body.left(6000) << QByteArrayList{body.mid(6000)} << int(kChunk);
}

void WebAccessTest::eventsRunWhileWaiting() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArrayList, held);
    QFETCH(int, openWhenHolding);
    Gate gate;
    FakeServer server(HeldReply(gate, first, held));
    QString s;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (s.size() >= openWhenHolding) gate.open();
    });
    watch.start();
    const bool opened = Fetch(UrlOf(server), s);
    watch.stop();
    gate.open();
    QVERIFY(opened);
    QCOMPARE(s, QString::fromLatin1(Pattern(10000)));
}

void WebAccessTest::stop_data() {
    QTest::addColumn<int>("stopWhenHolding"); // -1: the flag is set as the fetch starts
    QTest::newRow("already stopped as the fetch starts") << -1;
    QTest::newRow("stopped at the first event point") << 0;
    // The first chunk has been appended when the stop comes.
    QTest::newRow("stopped while the body arrives") << int(kChunk);
}

// The caller's own flag ends the fetch between passes, quietly: what came is
// no answer, nothing is shown, and a run's abort is left as it was.
void WebAccessTest::stop() {
    QFETCH(int, stopWhenHolding);
    Gate gate;
    const QByteArray a(kChunk, 'a'), b(kChunk, 'b'), c(100, 'c');
    FakeServer server(HeldReply(gate, OkHead(2 * kChunk + 100) + a, {b, c}));
    std::int32_t stop = 0;
    QString s;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (s.size() < stopWhenHolding) return;
        stop = 1;
        gate.open();
    });
    if (stopWhenHolding < 0)
        stop = 1;
    else
        watch.start();
    const bool fetched = MyDownload(QStringLiteral("NORMAL"), UrlOf(server), s, stop);
    watch.stop();
    gate.open();
    QVERIFY(!fetched);
    QCOMPARE(s, QString());
    QCOMPARE(warnings(), QStringList());
    QCOMPARE(MainFrm::abort, 0);
    // The stop came after the request, as the row means it to.
    if (stopWhenHolding >= 0) QCOMPARE(server.requests().size(), 1);
}

void WebAccessTest::stopEndsAWaitAtOnce_data() {
    QTest::addColumn<QByteArray>("sent"); // before the site falls silent
    QTest::addColumn<int>("stopWhenHolding");
    QTest::newRow("waiting for the reply") << QByteArray() << 0;
    QTest::newRow("waiting in the middle of the body")
        << OkHead(10000) + Pattern(5000) << int(kChunk);
}

// The flag ends the fetch in the middle of a wait, quietly: no warning, no
// answer. A silent site would otherwise hold it for the stall time and then
// warn.
void WebAccessTest::stopEndsAWaitAtOnce() {
    QFETCH(QByteArray, sent);
    QFETCH(int, stopWhenHolding);
    std::atomic<bool> asked = false;
    FakeServer server([&asked, sent](const RecordedRequest&, int) {
        asked = true;
        return ScriptedReply::raw(sent, ScriptedReply::After::Stall);
    });
    std::int32_t stop = 0;
    QString s;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (asked && s.size() >= stopWhenHolding) stop = 1;
    });
    watch.start();
    QVERIFY(!MyDownload(QStringLiteral("NORMAL"), UrlOf(server), s, stop));
    QCOMPARE(s, QString());
    QCOMPARE(warnings(), QStringList());
    QCOMPARE(MainFrm::abort, 0);
}

void WebAccessTest::failedReadEndsTheLoop_data() {
    QTest::addColumn<int>("after");
    QTest::addColumn<long>("stallSeconds");
    QTest::newRow("cut off") << int(ScriptedReply::After::Close) << 60L;
    QTest::newRow("silent for the stall time") << int(ScriptedReply::After::Stall) << 1L;
}

void WebAccessTest::failedReadEndsTheLoop() {
    QFETCH(int, after);
    QFETCH(long, stallSeconds);
    // 10,000 bytes announced, 5,000 sent: the first chunk is whole, the
    // second read fails and ends the loop as the end of the body would.
    FakeServer server([after](const RecordedRequest&, int) {
        return ScriptedReply::raw(OkHead(10000) + Pattern(5000), ScriptedReply::After(after));
    });
    HttpLimits limits = kDownloadLimits;
    limits.stallSeconds = stallSeconds;
    QString s;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(Fetch(UrlOf(server), s, limits));
    QCOMPARE(s, QString::fromLatin1(Pattern(kChunk)));
    QCOMPARE(warnings(), QStringList());
    QVERIFY2(clock.elapsed() < 30000, "the lowered limit was not used");
}

void WebAccessTest::nothingAnswers_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("after");
    QTest::addColumn<long>("connectSeconds");
    QTest::addColumn<long>("stallSeconds");
    // The fake server never answers a TLS greeting: the connection phase
    // does not end.
    QTest::newRow("no TLS handshake within the connect time")
        << "https" << int(ScriptedReply::After::KeepOpen) << 1L << 60L;
    QTest::newRow("no reply within the stall time")
        << "http" << int(ScriptedReply::After::Stall) << 60L << 1L;
    QTest::newRow("closed without a reply")
        << "http" << int(ScriptedReply::After::Close) << 60L << 60L;
}

void WebAccessTest::nothingAnswers() {
    QFETCH(QString, scheme);
    QFETCH(int, after);
    QFETCH(long, connectSeconds);
    QFETCH(long, stallSeconds);
    FakeServer server([after](const RecordedRequest&, int) {
        return ScriptedReply::raw({}, ScriptedReply::After(after));
    });
    HttpLimits limits = kDownloadLimits;
    limits.connectSeconds = connectSeconds;
    limits.stallSeconds = stallSeconds;
    QString s = QStringLiteral("left from before");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!Fetch(scheme + "://127.0.0.1:" + QString::number(server.port()) + "/", s, limits));
    QCOMPARE(s, QString());
    QCOMPARE(warnings(), QStringList{DownloadErrorMessage});
    QVERIFY2(clock.elapsed() < 30000, "the lowered limit was not used");
}

// Past its limit the body is neither kept nor received: the transfer stops.
void WebAccessTest::bodyLimitStopsTheTransfer() {
    const QByteArray body = Pattern(1 << 20);
    FakeServer server([&body](const RecordedRequest&, int) {
        return ScriptedReply::streamed(OkHead(body.size()), Split(body, 1000));
    });
    QString s;
    QVERIFY(Fetch(UrlOf(server), s));
    QCOMPARE(s, QString::fromLatin1(body.left(kDownloadLimit)));
    QCOMPARE(warnings(), QStringList());
}

void WebAccessTest::proxyFromEnvironment_data() {
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("throughProxy");
    QTest::newRow("http_proxy is used") << QByteArray() << true;
    // Going direct, the reserved name resolves nowhere.
    QTest::newRow("no_proxy is honoured") << QByteArray("maker.invalid") << false;
}

void WebAccessTest::proxyFromEnvironment() {
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, throughProxy);
    FakeServer proxy(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("via proxy", "text/plain"); });
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
    qputenv("no_proxy", noProxy);
    QString s;
    QCOMPARE(Fetch("http://maker.invalid/version.txt", s), throughProxy);
    QCOMPARE(s, throughProxy ? QStringLiteral("via proxy") : QString());
    QCOMPARE(warnings(), throughProxy ? QStringList() : QStringList{DownloadErrorMessage});
    QCOMPARE(proxy.requests().value(0).target,
             throughProxy ? QByteArray("http://maker.invalid/version.txt") : QByteArray());
}

void WebAccessTest::failedFetchWarns_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("abortBefore"); // a run before was aborted, or not
    const QString refused = QStringLiteral("http://127.0.0.1:1/version.txt");
    const QString unresolvable = QStringLiteral("http://maker.invalid/version.txt");
    QTest::newRow("refused") << refused << 0;
    QTest::newRow("refused while a run's abort is set") << refused << 1;
    QTest::newRow("unresolvable") << unresolvable << 0;
    QTest::newRow("unresolvable while a run's abort is set") << unresolvable << 1;
    QTest::newRow("not an address") << QStringLiteral("no address at all") << 0;
}

// A fetch that fails always tells of the connection, and leaves a run's
// abort as it was.
void WebAccessTest::failedFetchWarns() {
    QFETCH(QString, url);
    QFETCH(int, abortBefore);
    MainFrm::abort = abortBefore;
    QString s = QStringLiteral("left from before");
    QVERIFY(!Fetch(url, s));
    QCOMPARE(s, QString());
    QCOMPARE(warnings(), QStringList{DownloadErrorMessage});
    QCOMPARE(MainFrm::abort, abortBefore);
}

void WebAccessTest::openedFetchShowsNothing_data() {
    QTest::addColumn<int>("abortBefore");
    QTest::newRow("fetched") << 0;
    QTest::newRow("fetched while a run's abort is set") << 1;
}

// A run's abort neither stops the fetch nor is changed by it.
void WebAccessTest::openedFetchShowsNothing() {
    QFETCH(int, abortBefore);
    FakeServer server(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("2.1.0.0", "text/plain"); });
    MainFrm::abort = abortBefore;
    QString s;
    QVERIFY(Fetch(UrlOf(server), s));
    QCOMPARE(s, QStringLiteral("2.1.0.0"));
    QCOMPARE(warnings(), QStringList());
    QCOMPARE(MainFrm::abort, abortBefore);
}

// An option the installed libcurl refuses is never skipped: no request goes
// out without it, and the fetch fails as any fetch that cannot be made.
void WebAccessTest::refusedOptionFailsTheFetch() {
    FakeServer server(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("2.1.0.0", "text/plain"); });
    HttpLimits limits = kDownloadLimits;
    limits.connectSeconds = -1; // libcurl takes no negative connect time
    QString s = QStringLiteral("left from before");
    QVERIFY(!Fetch(UrlOf(server), s, limits));
    QCOMPARE(s, QString());
    QCOMPARE(warnings(), QStringList{DownloadErrorMessage});
    QCOMPARE(server.requests().size(), 0);
}

void WebAccessTest::showWebpage_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("https with a query") << "https://host/path?q=1";
    QTest::newRow("http page") << "http://www.example.com/help.php";
    QTest::newRow("escapes and a fragment") << "https://example.com/a%20b?x=%2F&y=1#top";
}

void WebAccessTest::showWebpage() {
    QFETCH(QString, url);
    OpenedUrls opened;
    ShowWebpage(url);
    QCOMPARE(opened.urls, QStringList{url});
}

QTEST_MAIN(WebAccessTest)
#include "tst_webaccess.moc"
