// What the main window adds to a suggestion request: GetAmazon reads the
// storefront chooser at each request, the window's client and memory of
// moved storefronts last across runs, and a run ends on a failure with the
// list kept. The requests and replies themselves are tested in
// tst_completionservice.
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RunChecks.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontStandIn.h"
#include "tests/support/SuggestionChecks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <atomic>

namespace {

// A main window whose client reaches the old path of the US and the UK
// store at a fake server and every storefront's current addresses at the
// storefront stand-in, or, blocked, at a port where nothing listens.
struct Window {
    explicit Window(FakeServer::Handler oldPathReply, bool currentBlocked = false)
        : oldPath(std::move(oldPathReply)) {
        QStringList routes = oldPath.routes({kUsCompletionHost, kUkCompletionHost});
        for (const QString& route : standIn.routes())
            routes << (currentBlocked ? route.section(':', 0, 0) + ":443:127.0.0.1:1" : route);
        form.IdHTTP1.setConnectTo(routes);
        form.IdHTTP1.setCaFile(QUILLET_FIXTURES "/test-cert.pem");
        site = form.findChild<QComboBox*>("AmazonSiteCB");
    }

    QString failureOf(const QString& query, StringList& keys) {
        return FailureOf([&] { form.GetAmazon(query, keys); });
    }

    FakeServer oldPath;
    StorefrontStandIn standIn;
    TMainForm form;
    QComboBox* site = nullptr;
};

ScriptedReply OldPathGone(const RecordedRequest&, int) {
    return ScriptedReply::status("HTTP/1.1 404 Not Found");
}

} // namespace

class GetAmazonTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheChooserAtEachRequest_data();
    void readsTheChooserAtEachRequest();
    void runAfterTheMove_data();
    void runAfterTheMove();
    void signInPageEndsTheRun();
    void queriesWithoutSuggestions_data();
    void queriesWithoutSuggestions();
};

void GetAmazonTest::readsTheChooserAtEachRequest_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("other");
    QTest::newRow("US") << "US" << kUsCompletionHost << "UK";
    QTest::newRow("UK") << "UK" << kUkCompletionHost << "US";
}

// The storefront selected in the chooser is asked, over one connection,
// and a change of storefront applies from the next call on.
void GetAmazonTest::readsTheChooserAtEachRequest() {
    QFETCH(QString, code);
    QFETCH(QString, host);
    QFETCH(QString, other);
    Window w([](const RecordedRequest&, int) {
        return ScriptedReply::ok(SuggestionJson("mug", {"mug warmer"}));
    });
    w.site->setCurrentIndex(EntryOf(code));
    StringList keys;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w.failureOf("mug", keys), kNoFailure);
    QCOMPARE(keys.items(), QStringList{"mug warmer"});
    const auto requests = w.oldPath.requests();
    QCOMPARE(requests.size(), 3);
    for (const RecordedRequest& r : requests)
        QCOMPARE(r.header("Host"), host.toLatin1());
    QCOMPARE(w.oldPath.connectionCount(), 1);
    QCOMPARE(w.standIn.requests().size(), 0); // a storefront that answers lists stays where it is

    w.site->setCurrentIndex(EntryOf(other));
    QCOMPARE(w.failureOf("mug", keys), kNoFailure);
    QVERIFY(w.oldPath.requests().last().header("Host") != host.toLatin1());
}

void GetAmazonTest::runAfterTheMove_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("host"); // where the current service is asked
    QTest::newRow("US, low") << "US" << 0 << "completion.amazon.com";
    QTest::newRow("UK, low") << "UK" << 0 << "completion.amazon.co.uk";
    QTest::newRow("US, medium") << "US" << 1 << "completion.amazon.com";
    // The other storefronts have no old path: their first query goes to
    // their regional host.
    QTest::newRow("DE, low") << "DE" << 0 << "completion.amazon.co.uk";
    QTest::newRow("JP, low") << "JP" << 0 << "completion.amazon.co.jp";
}

// Whole runs against a storefront whose old path answers 404 or that has
// none: one old-path request in all (none), every query at the current
// service on one connection, and every suggestion in the list. The
// stand-in suggests "<query> <code> <host>" for the storefront's own
// marketplace id alone, so a query with another's shows as a missing or a
// wrong line.
void GetAmazonTest::runAfterTheMove() {
    QFETCH(QString, code);
    QFETCH(int, volume);
    QFETCH(QString, host);
    ScriptedDialogs dialogs;
    Window w(OldPathGone);
    w.site->setCurrentIndex(EntryOf(code));
    w.form.findChild<QLineEdit*>("InputEdit")->setText("mug");
    w.form.findChild<QSlider*>("TrackBar")->setValue(volume);
    auto* start = w.form.findChild<QToolButton*>("GoBtn");

    start->click();
    VerifyRunIdle(w.form);
    QCOMPARE(dialogs.boxes.size(), 0);
    const qsizetype queries = volume == 0 ? 36 : 36 * 36;
    const qsizetype oldPathRequests = ChoiceAt(EntryOf(code)).store.oldMarket.isEmpty() ? 0 : 1;
    QCOMPARE(w.oldPath.requests().size(), oldPathRequests);
    QCOMPARE(w.standIn.requests().size(), queries);
    QCOMPARE(w.standIn.connections(), 1);
    for (const QByteArray& asked : w.standIn.hostsAsked())
        QCOMPARE(asked, host.toLatin1());
    const KeywordList& list = w.form.DataMemo->list();
    const QString suffix = " " + code.toLower() + " " + host;
    QCOMPARE(list.Count(), queries);
    QCOMPARE(list.Line(0), (volume == 0 ? "mug 0" : "mug 00") + suffix);
    QCOMPARE(list.Line(list.Count() - 1), (volume == 0 ? "mug z" : "mug zz") + suffix);

    if (volume > 0) return;
    // The next run goes to the current service at once.
    start->click();
    QCOMPARE(w.oldPath.requests().size(), oldPathRequests);
    QCOMPARE(w.standIn.requests().size(), 2 * queries);
}

// An old path that answers a sign-in page with 200, and a current service
// that the network blocks: the run ends with the page's message, nothing of
// the page in the list and the list kept.
void GetAmazonTest::signInPageEndsTheRun() {
    ScriptedDialogs dialogs;
    Window w([](const RecordedRequest&,
                int) { return ScriptedReply::ok(kSignInPage, "text/html; charset=utf-8"); },
             true);
    w.form.DataMemo->list().SetText("kept one\r\nkept two");
    w.form.findChild<QLineEdit*>("InputEdit")->setText("mug");
    w.form.findChild<QToolButton*>("GoBtn")->click();

    VerifyRunIdle(w.form, "Stopped: Start continues");
    QCOMPARE(w.oldPath.requests().size(), 1);
    QCOMPARE(w.form.DataMemo->list().Count(), 2);
    QCOMPARE(w.form.DataMemo->list().Line(1), QString("kept two"));
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].kind, Dialogs::Kind::Error);
    // The message ends with a full stop already.
    QCOMPARE(dialogs.boxes[0].text, kSignInMessage + "\nStart continues the run from \"mug 0\".");
}

void GetAmazonTest::queriesWithoutSuggestions_data() {
    QTest::addColumn<int>("emptyQueries"); // the first ones, answered with empty lists
    QTest::addColumn<int>("requests");     // at the current service
    QTest::addColumn<QString>("box");      // the failure box's text; empty: none
    QTest::newRow("the first two, then suggestions") << 2 << 2 * 2 + 34 << QString();
    QTest::newRow("every one") << 36 << 36 * 2 << "HTTP/1.1 404 Not Found.";
}

// A US low run whose storefront has moved, where completion.amazon.com
// answers the first queries with empty lists and www.amazon.com does not
// serve suggestions at all: those queries have none and the run goes on to
// its end. Had no query any suggestions, the run still ends ("Done", the
// list kept), then says why.
void GetAmazonTest::queriesWithoutSuggestions() {
    QFETCH(int, emptyQueries);
    QFETCH(int, requests);
    QFETCH(QString, box);
    ScriptedDialogs dialogs;
    std::atomic<int> asked = 0; // at completion.amazon.com, on the stand-in's thread
    Window w(OldPathGone);
    w.standIn.answer("completion.amazon.com",
                     [&asked, emptyQueries](const httplib::Request& req, httplib::Response& res) {
                         if (asked++ < emptyQueries)
                             StorefrontStandIn::EmptyList(req, res);
                         else
                             StorefrontStandIn::Suggestions(req, res);
                     });
    w.standIn.answer("www.amazon.com", StorefrontStandIn::NotFound);
    w.site->setCurrentIndex(EntryOf("US"));
    w.form.DataMemo->list().SetText("kept one");
    w.form.findChild<QLineEdit*>("InputEdit")->setText("mug");
    w.form.findChild<QToolButton*>("GoBtn")->click();

    VerifyRunIdle(w.form);
    QCOMPARE(w.standIn.requests().size(), requests);
    const KeywordList& list = w.form.DataMemo->list();
    QCOMPARE(list.Line(0), QString("kept one"));
    QCOMPARE(list.Count(), 1 + 36 - emptyQueries);
    if (box.isEmpty()) {
        QCOMPARE(dialogs.boxes.size(), 0);
        return;
    }
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].kind, Dialogs::Kind::Error);
    QCOMPARE(dialogs.boxes[0].text, box);
}

QTEST_MAIN(GetAmazonTest)
#include "tst_getamazon.moc"
