// Hostile replies against the real main window: each ends with a clear
// message or the right list, never with lines lost or a window left busy.
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RunChecks.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <vector>

namespace {

// One hostile reply: sent to the first request of a low-volume run (every
// later request gets an empty suggestion list), with the client's limits
// lowered for it where the real ones would make the test slow. The run must
// show exactly the message and add exactly the lines given, keep the lines
// the list held before, and leave the window idle. A new case is one row
// of HostileReplies.
struct Hostile {
    const char* name;
    std::function<ScriptedReply()> reply;
    long timeLimitSeconds = 0; // 0: the client's own
    qsizetype bodyLimit = 0;   // 0: the client's own
    QString message = {};      // the error box's text; empty: no box at all
    QStringList added = {};    // the lines the run adds after those it found
};

ScriptedReply Suggesting(const QStringList& suggestions) {
    return ScriptedReply::ok(SuggestionJson("q 0", suggestions));
}

ScriptedReply Dripping(const QStringList& suggestions) {
    return ScriptedReply::drip(SuggestionJson("q 0", suggestions), 5);
}

ScriptedReply Gzipped(const QStringList& suggestions) {
    return ScriptedReply::ok(Gzip(SuggestionJson("q 0", suggestions)),
                             "application/json;charset=UTF-8", {"Content-Encoding: gzip"});
}

// About 1 MB of nested brackets behind a well-formed suggestion list.
ScriptedReply NestedBrackets() {
    const qsizetype depth = 500000;
    return ScriptedReply::ok(R"(["q 0",["deep one","deep two"],)" + QByteArray(depth, '[') +
                             QByteArray(depth, ']') + "]");
}

// Suggestions holding characters that the list's document takes as line
// breaks, and a raw tab, sent as they stand (a JSON writer would escape
// the tab).
ScriptedReply RawBreaksAndTabs() {
    return ScriptedReply::ok("[\"q 0\",[\"Hose\xE2\x80\xA9Reel\",\"a\tb\",\"x\xEF\xB7\x90y\","
                             "\"kept line\"],[{}],[]]");
}

ScriptedReply HugeHeaderLine() {
    return ScriptedReply::raw("HTTP/1.1 200 OK\r\nX-Huge: " + QByteArray(10 * 1024 * 1024, 'h') +
                                  "\r\nContent-Length: 2\r\n\r\n[]",
                              ScriptedReply::After::Close);
}

// clang-format off
const std::vector<Hostile>& HostileReplies() {
    static const std::vector<Hostile> rows = {
        {.name = "drip", .reply = [] { return Dripping({"Slow One", "slow two"}); }, .added = {"slow one", "slow two"}},
        {.name = "endless drip", .reply = [] { return ScriptedReply::endlessDrip(100); }, .timeLimitSeconds = 1,
         .message = "The server did not complete its reply within the time limit (1 s)"},
        {.name = "nested brackets", .reply = NestedBrackets, .added = {"deep one", "deep two"}},
        {.name = "oversized body", .reply = [] { return ScriptedReply::streamed(1024 * 1024, false); },
         .bodyLimit = 64 * 1024, .message = "The server's reply is larger than 64 KiB."},
        {.name = "oversized body at the real cap", .reply = [] { return ScriptedReply::streamed(16 * 1024 * 1024 + 1, false); },
         .message = "The server's reply is larger than 16 MiB."},
        {.name = "gzip body", .reply = [] { return Gzipped({"Packed One", "packed two"}); }, .added = {"packed one", "packed two"}},
        {.name = "huge header line", .reply = HugeHeaderLine, .message = "The server's reply has a header too large to accept."},
        {.name = "line breaks and tabs inside suggestions", .reply = RawBreaksAndTabs, .added = {"hose", "reel", "a    b", "x", "y"}},
        {.name = "markup in suggestions", .reply = [] { return Suggesting({"<b>Bold</b>", "<img src=x>"}); }, .added = {"<b>bold</b>", "<img src=x>"}},
    };
    return rows;
}
// clang-format on

const QStringList kFound = {"Kept Line", "another kept line"};

// A main window whose client reaches both old paths at a fake server.
struct Harness {
    explicit Harness(FakeServer::Handler handler) : server(std::move(handler)) {
        form.IdHTTP1.setConnectTo(OldPathRoutes(server));
    }

    template <class T> T* find(const char* name) const { return form.findChild<T*>(name); }
    QStringList keywords() const {
        QStringList out;
        for (qsizetype i = 0; i < form.DataMemo->list().Count(); ++i)
            out << form.DataMemo->list().Line(i);
        return out;
    }
    void startLowRun(const QString& seed) {
        find<QLineEdit>("InputEdit")->setText(seed);
        find<QSlider>("TrackBar")->setValue(0);
        find<QToolButton>("GoBtn")->click();
    }

    ScriptedDialogs dialogs;
    FakeServer server;
    TMainForm form;
};

} // namespace

class HostileTest : public QObject {
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
};

void HostileTest::reply_data() {
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(HostileReplies().size()); ++row)
        QTest::newRow(HostileReplies()[row].name) << row;
}

void HostileTest::reply() {
    QFETCH(int, row);
    const Hostile& hostile = HostileReplies()[row];
    Harness h([&hostile](const RecordedRequest&, int index) {
        return index == 0 ? hostile.reply() : Suggesting({});
    });
    if (hostile.timeLimitSeconds > 0) h.form.IdHTTP1.setTimeLimitSeconds(hostile.timeLimitSeconds);
    if (hostile.bodyLimit > 0) h.form.IdHTTP1.setBodyLimit(hostile.bodyLimit);
    h.form.DataMemo->list().SetText(kFound.join("\r\n"));

    h.startLowRun("q");

    QCOMPARE(h.keywords(), kFound + hostile.added);
    if (hostile.message.isEmpty()) {
        QCOMPARE(h.dialogs.boxes.size(), 0);
        QCOMPARE(h.server.requests().size(), MainFrm::SearchExt.Count());
    } else {
        QCOMPARE(h.dialogs.boxes.size(), 1);
        QCOMPARE(h.dialogs.boxes[0].kind, Dialogs::Kind::Error);
        QCOMPARE(h.dialogs.boxes[0].text,
                 hostile.message + "\nStart continues the run from \"q 0\".");
    }
    VerifyRunIdle(h.form, hostile.message.isEmpty() ? "Done" : "Stopped: Start continues");
}

QTEST_MAIN(HostileTest)
#include "tst_hostile.moc"
