#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/RunChecks.h"
#include "tests/support/RunWindow.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

// What the window showed at one event point.
struct Step {
    int position;
    int maximum;
    QString status;
    qsizetype requests;
};

// A main window whose client reaches both old paths at a fake server,
// recording each event point of a run.
struct Harness {
    explicit Harness(FakeServer::Handler handler) : server(std::move(handler)) {
        form.IdHTTP1.setConnectTo(OldPathRoutes(server));
        QObject::connect(&form, &TMainForm::eventPoint, [this] {
            steps.append(
                {progress()->value(), progress()->maximum(), status(), server.requests().size()});
        });
        QObject::connect(progress(), &QProgressBar::valueChanged, [this](int value) {
            positions.append({value, server.requests().size()});
        });
    }

    template <class T> T* find(const char* name) const { return form.findChild<T*>(name); }
    QProgressBar* progress() const { return ProgressOf(form); }
    QString status() const { return StatusOf(form); }
    QStringList queries() const { return QueriesOf(server); }
    QStringList keywords() const { return KeywordsOf(form); }
    void start(const QString& seed, int volume) {
        SetUpRun(form, seed, volume);
        progress()->setValue(7); // so that the run's first position shows as a change
        positions.clear();
        find<QToolButton>("GoBtn")->click();
    }

    ScriptedDialogs dialogs;
    FakeServer server;
    TMainForm form;
    QList<Step> steps;
    QList<QPair<int, qsizetype>> positions; // (value, requests so far)
};

// Suggests "<query> x" and "<query> y" for every query.
ScriptedReply EchoSuggestions(const RecordedRequest& r, int) {
    const QString q = QueryOf(r);
    return ScriptedReply::ok(SuggestionJson(q, {q + " x", q + " y"}));
}

QStringList LowQueries(const QString& seed) {
    QStringList out;
    for (qsizetype i = 0; i < MainFrm::SearchExt.Count(); ++i)
        out << seed + ' ' + MainFrm::SearchExt[i];
    return out;
}

// Clicks a button of the window from the server thread: the click waits in
// the GUI thread's queue until the run's next event point.
void QueueClick(QAbstractButton* button) {
    QMetaObject::invokeMethod(
        button, [button] { button->click(); }, Qt::QueuedConnection);
}

} // namespace

class RunTest : public QObject {
    Q_OBJECT

private slots:
    void lowVolume();
    void emptySeed();
    void mediumVolume();
    void highVolumeWithAnEmptyFirstStage();
    void abortAtAnEventPoint();
    void failureEndsTheRun_data();
    void failureEndsTheRun();
    void storefrontChangeDuringARun();
    void severalSeedsAreOneRun_data();
    void severalSeedsAreOneRun();
    void pastedLinesAreSeeds();
    void shownRunLeavesTheWindowRight_data();
    void shownRunLeavesTheWindowRight();
};

void RunTest::lowVolume() {
    Harness h(EchoSuggestions);
    h.start("garden hose", 0);
    QCOMPARE(h.queries(), LowQueries("garden hose"));
    QCOMPARE(h.steps.size(), 36);
    for (int i = 0; i < 36; ++i) {
        QCOMPARE(h.steps[i].position, i + 1);
        QCOMPARE(h.steps[i].maximum, 36);
        QCOMPARE(h.steps[i].requests, i + 1);
        QCOMPARE(h.steps[i].status, "Searching: garden hose " + MainFrm::SearchExt[i]);
    }
    QCOMPARE(h.positions.value(0), (QPair<int, qsizetype>(1, 0))); // 1 before the first request
    QCOMPARE(h.keywords().size(), 72);
    QCOMPARE(h.keywords().value(0), QString("garden hose 0 x"));
    VerifyRunIdle(h.form);
    QCOMPARE(MainFrm::abort, 0);
}

void RunTest::emptySeed() {
    Harness h(EchoSuggestions);
    h.start("", 0);
    QCOMPARE(h.queries(), LowQueries(""));
    QVERIFY(h.server.requests().value(0).target.endsWith("&q=%200"));
    VerifyRunIdle(h.form);
}

void RunTest::mediumVolume() {
    Harness h([](const RecordedRequest& r, int) {
        return ScriptedReply::ok(SuggestionJson(QueryOf(r), {"Shared Keyword", QueryOf(r)}));
    });
    h.start("mug", 1);
    const QStringList queries = h.queries();
    QCOMPARE(queries.size(), 1296);
    QCOMPARE(queries.first(), QString("mug 00"));
    QCOMPARE(queries[10 * 36 + 11], QString("mug ab"));
    QCOMPARE(queries.last(), QString("mug zz"));
    QCOMPARE(h.server.connectionCount(), 1);
    QCOMPARE(h.positions.value(0), (QPair<int, qsizetype>(1, 0)));
    QCOMPARE(h.steps.size(), 1296);
    QCOMPARE(h.steps.first().position, 1);
    QCOMPARE(h.steps.last().position, 1296);
    QCOMPARE(h.steps.last().maximum, 1296);
    QCOMPARE(h.steps[10 * 36 + 11].status, QString("Searching: mug ab"));
    QCOMPARE(h.keywords().size(), 1 + 1296);
    QCOMPARE(h.keywords().first(), QString("shared keyword"));
    VerifyRunIdle(h.form);
}

// "seed 0" brings no suggestions; "seed 1" brings two, each expanded with
// every symbol. The progress moves one step per symbol pair either way.
void RunTest::highVolumeWithAnEmptyFirstStage() {
    Harness h([](const RecordedRequest& r, int) {
        const QString q = QueryOf(r);
        if (q == "seed 1") return ScriptedReply::ok(SuggestionJson(q, {"One A", "one b"}));
        if (q.startsWith("seed ")) return ScriptedReply::ok(SuggestionJson(q, {}));
        return ScriptedReply::ok(SuggestionJson(q, {q + "!"}));
    });
    h.start("seed", 2);
    const QStringList queries = h.queries();
    QCOMPARE(queries.size(), 36 + 2 * 36);
    QCOMPARE(queries.mid(0, 3), (QStringList{"seed 0", "seed 1", "one a 0"}));
    QCOMPARE(queries[2 + 36 + 35], QString("one b z"));
    QCOMPARE(h.positions.value(0), (QPair<int, qsizetype>(0, 0)));
    QCOMPARE(h.steps.size(), 1296);
    for (int s = 0; s < 36; ++s) {
        QCOMPARE(h.steps[s].status, QString("Searching: ")); // nothing asked yet
        QCOMPARE(h.steps[s].requests, 1);
    }
    QCOMPARE(h.steps[36].status, QString("Searching: one b 0"));
    QCOMPARE(h.steps[36].requests, 2 + 2);
    QCOMPARE(h.steps.last().status, QString("Searching: one b z"));
    QCOMPARE(h.steps.last().position, 1296);
    QCOMPARE(h.keywords().mid(0, 3), (QStringList{"one a", "one b", "one a 0!"}));
    QCOMPARE(h.keywords().size(), 2 + 72);
    VerifyRunIdle(h.form);
}

void RunTest::abortAtAnEventPoint() {
    QAbstractButton* abort = nullptr;
    Harness h([&abort](const RecordedRequest& r, int index) {
        if (index == 40) QueueClick(abort);
        return EchoSuggestions(r, index);
    });
    abort = h.find<QToolButton>("AbortBtn");
    h.start("lamp", 1);
    QCOMPARE(h.server.requests().size(), 41); // the request under way completes
    QCOMPARE(h.steps.last().status, QString("Searching: lamp 14"));
    QCOMPARE(h.keywords().size(), 82);
    QCOMPARE(h.keywords().last(), QString("lamp 14 y"));
    QCOMPARE(MainFrm::abort, 1);
    VerifyRunIdle(h.form, "Stopped: Start continues");

    // The next run starts afresh.
    h.server.setHandler(EchoSuggestions);
    h.start("lamp", 0);
    QCOMPARE(h.server.requests().size(), 41 + 36);
    QCOMPARE(MainFrm::abort, 0);
    VerifyRunIdle(h.form);
}

void RunTest::failureEndsTheRun_data() {
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("refuse"); // nothing listens at all
    QTest::newRow("connection refused") << 0 << true;
    QTest::newRow("error status at request 5") << 5 << false;
}

void RunTest::failureEndsTheRun() {
    QFETCH(int, failAt);
    QFETCH(bool, refuse);
    Harness h([failAt](const RecordedRequest& r, int index) {
        if (index == failAt) return ScriptedReply::status("HTTP/1.1 403 Forbidden");
        return EchoSuggestions(r, index);
    });
    if (refuse) h.form.IdHTTP1.setConnectTo({kUsCompletionHost + ":80:127.0.0.1:1"});
    h.start("desk", 0);

    VerifyRunIdle(h.form, "Stopped: Start continues");
    QCOMPARE(h.keywords().size(), 2 * failAt);
    QCOMPARE(h.server.requests().size(), refuse ? 0 : failAt + 1);
    QCOMPARE(h.dialogs.boxes.size(), 1);
    const auto& box = h.dialogs.boxes[0];
    QCOMPARE(box.kind, Dialogs::Kind::Error);
    QCOMPARE(box.caption, QString("tst_run"));
    if (refuse)
        QVERIFY2(box.text.contains("connect", Qt::CaseInsensitive), qPrintable(box.text));
    else
        QCOMPARE(box.text,
                 QString("HTTP/1.1 403 Forbidden.\nStart continues the run from \"desk 5\"."));
}

void RunTest::storefrontChangeDuringARun() {
    QComboBox* site = nullptr;
    Harness h([&site](const RecordedRequest& r, int index) {
        if (index == 3)
            QMetaObject::invokeMethod(
                site, [site] { site->setCurrentIndex(1); }, Qt::QueuedConnection);
        return EchoSuggestions(r, index);
    });
    site = h.find<QComboBox>("AmazonSiteCB");
    h.start("pen", 0);
    const auto requests = h.server.requests();
    QCOMPARE(requests.size(), 36);
    for (int i = 0; i < 36; ++i)
        QCOMPARE(requests[i].header("Host"),
                 QByteArray(i <= 3 ? "completion.amazon.com" : "completion.amazon.co.uk"));
    QVERIFY(requests[4].target.contains("mkt=3"));
}

void RunTest::severalSeedsAreOneRun_data() {
    QTest::addColumn<int>("volume");
    QTest::newRow("low") << 0;
    QTest::newRow("high") << 2;
}

// Two seeds ask what two runs of one seed, pressed one after the other,
// ask, into the same list; but they are one run: the progress spans both
// and only rises, the commands stay disabled, and "Done" comes once.
void RunTest::severalSeedsAreOneRun() {
    QFETCH(int, volume);
    // At high volume only the first two first-stage queries bring
    // suggestions, so that the run stays short.
    const auto reply = [](const RecordedRequest& r, int index) {
        const QString q = QueryOf(r);
        if (q.count(u' ') == 1 && !q.endsWith(" 0") && !q.endsWith(" 1"))
            return ScriptedReply::ok(SuggestionJson(q, {}));
        return EchoSuggestions(r, index);
    };
    Harness apart(reply);
    apart.start("gießkanne", volume);
    apart.start("ホース", volume);
    Harness together(reply);
    bool commandsDisabled = true;
    QObject::connect(&together.form, &TMainForm::eventPoint, [&] {
        for (const char* command : {"GoBtn", "SaveBtn", "CopyBtn", "ClearBtn"})
            commandsDisabled = commandsDisabled && !together.find<QWidget>(command)->isEnabled();
    });
    together.start("gießkanne, ホース", volume);

    QCOMPARE(together.queries(), apart.queries());
    QCOMPARE(together.keywords(), apart.keywords());
    const int perSeed = volume == 0 ? 36 : 1296;
    QCOMPARE(together.steps.size(), 2 * perSeed);
    for (int i = 0; i < together.steps.size(); ++i) {
        QCOMPARE(together.steps[i].maximum, 2 * perSeed);
        QCOMPARE(together.steps[i].position, i + 1);
        QCOMPARE(together.steps[i].status, apart.steps[i].status);
    }
    QVERIFY(commandsDisabled);
    VerifyRunIdle(together.form);
}

// Lines pasted into the seed box are seeds, one a line.
void RunTest::pastedLinesAreSeeds() {
    Harness h(EchoSuggestions);
    auto* box = h.find<QLineEdit>("InputEdit");
    box->setText("mug");
    box->setCursorPosition(3);
    QGuiApplication::clipboard()->setText("\ngarden hose\r\nhose reel\n\nwatering can");
    box->paste();
    QCOMPARE(box->text(), QString("mug, garden hose, hose reel, , watering can"));
    QCOMPARE(box->cursorPosition(), box->text().size());
    QCOMPARE(SeedsOf(box->text()),
             (QStringList{"mug", "garden hose", "hose reel", "watering can"}));
}

void RunTest::shownRunLeavesTheWindowRight_data() {
    QTest::addColumn<bool>("atBottom"); // the user scrolled the list to the bottom
    QTest::newRow("view at the top") << false;
    QTest::newRow("user at the bottom") << true;
}

// The editor and the status texts repaint sparingly during a run, but the
// texts read at each event point are the latest, and when the run ends the
// screen shows the final texts, the list where the user left it (or at its
// new bottom) and scroll bars for the whole list.
void RunTest::shownRunLeavesTheWindowRight() {
    QFETCH(bool, atBottom);
    Harness h(EchoSuggestions);
    KeywordEditor* editor = h.form.DataMemo;
    editor->setFocusPolicy(Qt::NoFocus); // no blinking cursor on the screen
    const QuietMakerSite site;
    site.serve();
    QVERIFY(ShowActive(h.form));
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("earlier keyword %1").arg(i);
    editor->list().SetText(lines.join(u'\n'));
    QScrollBar* bar = editor->verticalScrollBar();
    if (atBottom) bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const int topLine = editor->cursorForPosition(QPoint(0, 0)).blockNumber();
    auto* total = h.find<QLabel>("StatusPanel0");
    QStringList totals;
    QObject::connect(&h.form, &TMainForm::eventPoint, [&] {
        QCOMPARE(total->text(), "Total: " + QString::number(editor->list().Count()));
        totals << total->text();
    });

    h.start("garden hose", 0);
    QCoreApplication::processEvents();

    QCOMPARE(totals.size(), 36);
    QCOMPARE(totals.last(), QString("Total: 272"));
    QCOMPARE(total->text(), QString("Total: 272"));
    VerifyRunIdle(h.form);
    for (QWidget* shown : {static_cast<QWidget*>(total), h.find<QWidget>("StatusPanel1"),
                           static_cast<QWidget*>(editor)})
        QVERIFY2(ShowsAsPaintedNow(shown), qPrintable(shown->objectName()));
    if (atBottom) {
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(editor->cursorForPosition(editor->viewport()->rect().bottomLeft()).blockNumber(),
                 271);
    } else {
        QCOMPARE(editor->cursorForPosition(QPoint(0, 0)).blockNumber(), topLine);
    }
    KeywordEditor fresh;
    fresh.resize(editor->size());
    fresh.list().SetText(editor->list().Text());
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCOMPARE(bar->maximum(), fresh.verticalScrollBar()->maximum());
}

QTEST_MAIN(RunTest)
#include "tst_run.moc"
