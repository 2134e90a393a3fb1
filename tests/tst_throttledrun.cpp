// A run through the window against a storefront that throttles: the waits,
// Abort and close during them, giving up, and Start continuing a stopped
// run.
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeRunClock.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RunChecks.h"
#include "tests/support/RunWindow.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

const QByteArray kBusy = "HTTP/1.1 503 Service Unavailable";

// What the window showed at one event point.
struct Step {
    int position;
    QString status;
    bool operator==(const Step&) const = default;
};

// A main window whose run keeps a clock that runs ahead, asking the US and
// the UK old path at a scripted server, which notes each request's time on
// that clock.
struct Harness {
    explicit Harness(FakeServer::Handler handler)
        : server([this, handler](const RecordedRequest& r, int index) {
              times.append(clock->Now());
              passesAt.append(clock->passes.load());
              return handler(r, index);
          }) {
        auto owned = std::make_unique<FakeRunClock>();
        clock = owned.get();
        form.runClock = std::move(owned);
        form.IdHTTP1.setConnectTo(OldPathRoutes(server));
        QObject::connect(&form, &TMainForm::eventPoint, [this] {
            steps.append({progress()->value(), status()});
        });
        QObject::connect(&form, &TMainForm::waitPoint, [this] { waits.append(status()); });
    }

    template <class T> T* find(const char* name) const { return form.findChild<T*>(name); }
    QProgressBar* progress() const { return ProgressOf(form); }
    QString status() const { return StatusOf(form); }
    QStringList queries(qsizetype from = 0) const { return QueriesOf(server, from); }
    QStringList keywords() const { return KeywordsOf(form); }
    void start(const QString& seed, int volume) {
        SetUpRun(form, seed, volume);
        find<QToolButton>("GoBtn")->click();
    }
    double secondsBetween(int a, int b) const {
        return std::chrono::duration<double>(times.value(b) - times.value(a)).count();
    }

    ScriptedDialogs dialogs;
    FakeRunClock* clock = nullptr;
    QList<RunClock::Clock::time_point> times; // of each request, on the run's clock
    QList<int> passesAt;                      // the clock's passes before each request
    FakeServer server;
    TMainForm form;
    QList<Step> steps;
    QStringList waits; // the status at each tick of a wait
};

// Suggests "<query> x" and "<query> y"; at high volume, only the first two
// first-stage queries bring suggestions, so that a high run stays short.
ScriptedReply Suggestions(const RecordedRequest& r, int) {
    const QString q = QueryOf(r);
    if (q.count(u' ') == 1 && !q.endsWith(" 0") && !q.endsWith(" 1") && q.startsWith("high"))
        return ScriptedReply::ok(SuggestionJson(q, {}));
    return ScriptedReply::ok(SuggestionJson(q, {q + " x", q + " y"}));
}

void QueueClick(QAbstractButton* button) {
    QMetaObject::invokeMethod(
        button, [button] { button->click(); }, Qt::QueuedConnection);
}

QString SeedOf(int volume) {
    return QStringList{"low", "medium", "high"}[volume];
}

} // namespace

class ThrottledRunTest : public QObject {
    Q_OBJECT

private slots:
    void throttledQueryWaits_data();
    void throttledQueryWaits();
    void abortDuringAWaitThenContinue();
    void closeConfirmedDuringAWait();
    void givenUpAfterFifteenMinutes();
    void storefrontChangeEndsTheWait();
    void continuesWhereItStopped_data();
    void continuesWhereItStopped();
    void startsAnewWhenSomethingChanged_data();
    void startsAnewWhenSomethingChanged();
};

void ThrottledRunTest::throttledQueryWaits_data() {
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QByteArray>("retryAfter"); // "date" for a date 12 s ahead
    QTest::addColumn<int>("wait");
    QTest::newRow("503 without Retry-After") << kBusy << QByteArray() << 5;
    QTest::newRow("429 with seconds")
        << QByteArray("HTTP/1.1 429 Too Many Requests") << QByteArray("7") << 7;
    QTest::newRow("429 with a date")
        << QByteArray("HTTP/1.1 429 Too Many Requests") << QByteArray("date") << 12;
    QTest::newRow("503 with 0") << kBusy << QByteArray("0") << 1;
    QTest::newRow("503 with an hour") << kBusy << QByteArray("3600") << 300;
}

// "low 3" is refused once: it waits, then is asked again and the run goes
// on, paced, to the same list as without the refusal.
void ThrottledRunTest::throttledQueryWaits() {
    QFETCH(QByteArray, refusal);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, wait);
    Harness* self = nullptr;
    Harness h([&](const RecordedRequest& r, int index) {
        if (index != 3) return Suggestions(r, index);
        QByteArray value = retryAfter;
        if (value == "date")
            value = QLocale::c()
                        .toString(self->clock->WallNow().addSecs(12), "ddd, dd MMM yyyy hh:mm:ss")
                        .toLatin1() +
                    " GMT";
        return ScriptedReply::status(refusal, value.isEmpty()
                                                  ? QList<QByteArray>{}
                                                  : QList<QByteArray>{"Retry-After: " + value});
    });
    self = &h;
    h.start("low", 0);

    QStringList expected;
    for (qsizetype i = 0; i < MainFrm::SearchExt.Count(); ++i)
        expected << "low " + MainFrm::SearchExt[i];
    expected.insert(3, "low 3");
    QCOMPARE(h.queries(), expected);
    QVERIFY2(h.secondsBetween(3, 4) >= wait - 1 && h.secondsBetween(3, 4) < wait + 1,
             qPrintable(QString::number(h.secondsBetween(3, 4))));
    // Back to back until the first throttle; paced from then on.
    QCOMPARE(h.passesAt.mid(0, 4), QList<int>(4, 0));
    const QString code = refusal.mid(9, 3);
    // A date counts from a whole second.
    const QString waiting = QString("Waiting %1 s: Amazon.com asks to slow down (%2)");
    QVERIFY2(h.waits.value(0) == waiting.arg(wait).arg(code) ||
                 (retryAfter == "date" && h.waits.value(0) == waiting.arg(wait - 1).arg(code)),
             qPrintable(h.waits.value(0)));
    QCOMPARE(h.steps.value(2).status, QString("Searching: low 2"));
    QCOMPARE(h.steps.value(3).status, QString("Searching (paced): low 3"));
    QCOMPARE(h.keywords().size(), 72);
    VerifyRunIdle(h.form);
    QVERIFY(h.form.pace().engaged());
}

void ThrottledRunTest::abortDuringAWaitThenContinue() {
    Harness h([](const RecordedRequest& r, int index) {
        if (index == 3) return ScriptedReply::status(kBusy);
        return Suggestions(r, index);
    });
    auto* abort = h.find<QToolButton>("AbortBtn");
    QObject::connect(&h.form, &TMainForm::waitPoint, [&] {
        if (h.waits.size() == 3) abort->click();
    });
    h.start("low", 0);
    QCOMPARE(h.server.requests().size(), 4);
    QCOMPARE(h.waits.size(), 3); // the wait ended at the next tick
    QCOMPARE(h.dialogs.boxes.size(), 0);
    VerifyRunIdle(h.form, "Stopped: Start continues");

    h.start("low", 0);
    QCOMPARE(h.queries(4).value(0), QString("low 3"));
    QCOMPARE(h.queries(4).size(), 33);
    QCOMPARE(h.keywords().size(), 72);
    VerifyRunIdle(h.form);
}

// The close is confirmed while a query waits: the run ends at once, and the
// program with it.
void ThrottledRunTest::closeConfirmedDuringAWait() {
    Harness h([](const RecordedRequest& r, int index) {
        if (index == 3) return ScriptedReply::status(kBusy);
        return Suggestions(r, index);
    });
    QObject::connect(&h.form, &TMainForm::waitPoint, [&] {
        if (h.waits.size() == 2) h.form.close();
    });
    h.start("low", 0);
    QCOMPARE(h.server.requests().size(), 4);
    QCOMPARE(h.waits.size(), 2);
    QCOMPARE(h.dialogs.boxes.size(), 1); // the close question
}

// The query is refused until its waits have run 15 min from its first
// refusal: the last wait is cut there, and the run stops then, without
// asking again.
void ThrottledRunTest::givenUpAfterFifteenMinutes() {
    Harness h([](const RecordedRequest& r, int index) {
        if (index >= 3) return ScriptedReply::status(kBusy);
        return Suggestions(r, index);
    });
    h.start("low", 0);
    const double ended = std::chrono::duration<double>(h.clock->Now() - h.times[3]).count();
    QVERIFY(h.secondsBetween(3, int(h.server.requests().size()) - 1) < 15 * 60);
    QVERIFY2(ended >= 15 * 60 && ended < 15 * 60 + 5, qPrintable(QString::number(ended)));
    QCOMPARE(h.dialogs.boxes.size(), 1);
    QCOMPARE(h.dialogs.boxes[0].text,
             QString("HTTP/1.1 503 Service Unavailable (still refused after 15 min of waiting)\n"
                     "Start continues the run from \"low 3\"."));
    QCOMPARE(h.keywords().size(), 6);
    VerifyRunIdle(h.form, "Stopped: Start continues");
}

// Another storefront chosen during a wait is asked at once.
void ThrottledRunTest::storefrontChangeEndsTheWait() {
    Harness h([](const RecordedRequest& r, int index) {
        if (index == 3) return ScriptedReply::status(kBusy);
        return Suggestions(r, index);
    });
    auto* site = h.find<QComboBox>("AmazonSiteCB");
    QObject::connect(&h.form, &TMainForm::waitPoint, [&] {
        if (h.waits.size() == 2) site->setCurrentIndex(1);
    });
    h.start("low", 0);
    const auto requests = h.server.requests();
    QCOMPARE(requests.size(), 37);
    QCOMPARE(QueryOf(requests[4]), QString("low 3"));
    QCOMPARE(requests[4].header("Host"), QByteArray("completion.amazon.co.uk"));
    QVERIFY(h.secondsBetween(3, 4) < 1);
    VerifyRunIdle(h.form);
}

void ThrottledRunTest::continuesWhereItStopped_data() {
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("seedBox"); // empty: the volume's own seed
    QTest::addColumn<int>("stopAt");      // the request index
    QTest::addColumn<bool>("fails");      // else Abort is clicked during that request
    QTest::addColumn<QString>("next");
    QTest::newRow("low, failure") << 0 << "" << 5 << true << "low 5";
    QTest::newRow("low, abort") << 0 << "" << 5 << false << "";
    QTest::newRow("medium, failure") << 1 << "" << 40 << true << "medium 14";
    QTest::newRow("medium, abort") << 1 << "" << 40 << false << "";
    QTest::newRow("high, failure inside a group") << 2 << "" << 40 << true << "high 0 y j";
    QTest::newRow("high, failure at a first-stage query") << 2 << "" << 146 << true << "high 2";
    QTest::newRow("high, abort") << 2 << "" << 40 << false << "";
    QTest::newRow("two seeds, failure in the second")
        << 0 << "low, lower" << 40 << true << "lower 4";
    QTest::newRow("two seeds, abort after the first seed's last query")
        << 0 << "low, lower" << 35 << false << "";
    QTest::newRow("two seeds at high volume, abort in the second")
        << 2 << "high, higher" << 200 << false << "";
}

// The stopped run's answered requests and the continued run's are those of
// a run that never stopped, the list is the same, and so are the steps
// shown.
void ThrottledRunTest::continuesWhereItStopped() {
    QFETCH(int, volume);
    QFETCH(QString, seedBox);
    QFETCH(int, stopAt);
    QFETCH(bool, fails);
    QFETCH(QString, next);
    if (seedBox.isEmpty()) seedBox = SeedOf(volume);
    Harness whole(Suggestions);
    whole.start(seedBox, volume);

    QAbstractButton* abort = nullptr;
    Harness h([&](const RecordedRequest& r, int index) {
        if (index == stopAt && fails) return ScriptedReply::status("HTTP/1.1 403 Forbidden");
        if (index == stopAt) QueueClick(abort);
        return Suggestions(r, index);
    });
    abort = h.find<QToolButton>("AbortBtn");
    h.start(seedBox, volume);
    VerifyRunIdle(h.form, "Stopped: Start continues");
    if (fails) {
        QCOMPARE(h.dialogs.boxes.size(), 1);
        QCOMPARE(
            h.dialogs.boxes[0].text,
            QString("HTTP/1.1 403 Forbidden.\nStart continues the run from \"%1\".").arg(next));
    }
    QStringList asked = h.queries();
    if (fails) asked.removeLast();
    const qsizetype stepsBefore = h.steps.size();
    QList<int> resumedAt;
    QObject::connect(h.progress(), &QProgressBar::valueChanged,
                     [&](int value) { resumedAt << value; });

    h.start(seedBox, volume);
    VerifyRunIdle(h.form);
    QCOMPARE(asked + h.queries(asked.size() + (fails ? 1 : 0)), whole.queries());
    QCOMPARE(h.keywords(), whole.keywords());
    QCOMPARE(h.steps, whole.steps);
    // The progress starts from the stopped place, not from the start.
    if (stepsBefore > 0) QVERIFY(resumedAt.contains(h.steps[stepsBefore - 1].position));
}

void ThrottledRunTest::startsAnewWhenSomethingChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("first"); // query of the next Start
    QTest::newRow("nothing") << ""
                             << "low 5";
    QTest::newRow("the seed") << "seed"
                              << "lower 0";
    QTest::newRow("the volume") << "volume"
                                << "low 00";
    QTest::newRow("the storefront") << "storefront"
                                    << "low 0";
    QTest::newRow("Clear used") << "clear"
                                << "low 0";
}

void ThrottledRunTest::startsAnewWhenSomethingChanged() {
    QFETCH(QString, change);
    QFETCH(QString, first);
    Harness h([](const RecordedRequest& r, int index) {
        if (index == 5) return ScriptedReply::status("HTTP/1.1 403 Forbidden");
        return Suggestions(r, index);
    });
    h.start("low", 0);
    QCOMPARE(h.server.requests().size(), 6);
    QString seed = "low";
    int volume = 0;
    if (change == "seed") seed = "lower";
    if (change == "volume") volume = 1;
    if (change == "storefront") h.find<QComboBox>("AmazonSiteCB")->setCurrentIndex(1);
    if (change == "clear") {
        h.dialogs.answerNext(Dialogs::Answer::Yes);
        h.find<QAbstractButton>("ClearBtn")->click();
    }
    QObject::connect(&h.form, &TMainForm::eventPoint,
                     [&] { h.find<QAbstractButton>("AbortBtn")->click(); });
    h.start(seed, volume);
    QCOMPARE(h.queries(6).value(0), first);
}

QTEST_MAIN(ThrottledRunTest)
#include "tst_throttledrun.moc"
