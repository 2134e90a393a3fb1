// The time a run has left: the estimate and its text from a clock seam, a
// run through the window on a clock that runs ahead, and, on a real X
// server (at scale 1 and 2), the text legible beside the progress bar at
// its narrowest, under the default and a dark desktop palette.
#include "common/RunTimeLeft.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/DarkDesktop.h"
#include "tests/support/FakeRunClock.h"
#include "tests/support/FakeServer.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/RunWindow.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/StorefrontRoutes.h"

#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Steps of one length in a row.
struct Stretch {
    int steps;
    int seconds;
};

const QByteArray kBusy = "HTTP/1.1 503 Service Unavailable";

// The minutes a time-left text tells: 0 for less than a minute, -1 for a
// text of another form.
int MinutesOf(const QString& text) {
    if (text == "less than a minute left") return 0;
    static const QRegularExpression form("^about (?:(\\d+) h)?(?: ?(\\d+) min)? left$");
    const auto match = form.match(text);
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return -1;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// The most common colour of each row of image.
QList<QRgb> RowGrounds(const QImage& image) {
    QList<QRgb> grounds;
    for (int y = 0; y < image.height(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
        QRgb ground = image.pixel(0, y);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(ground)) ground = it.key();
        grounds << ground;
    }
    return grounds;
}

// What keeps the label's text from being read whole on the screen: the
// label outside the window or covered, its ink cut off or touching its
// edges, the text's colour under 4.5:1 against the ground of any of its
// rows (the status bar is a gradient).
QStringList LegibilityFaults(QLabel& label) {
    QStringList faults;
    QWidget& window = *label.window();
    const QRect inWindow(label.mapTo(&window, QPoint()), label.size());
    if (!window.rect().contains(inWindow) || label.visibleRegion() != QRegion(label.rect()))
        faults << QStringLiteral("the label is not shown whole: %1,%2 %3x%4 in the window")
                      .arg(inWindow.x())
                      .arg(inWindow.y())
                      .arg(inWindow.width())
                      .arg(inWindow.height());
    const QImage pixels = ScreenPixels(&label);
    const qreal ratio = pixels.width() / qreal(label.width());
    const QList<QRgb> grounds = RowGrounds(pixels);
    QRect ink;
    QRgb text = grounds.value(0);
    double textContrast = 1;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const double contrast = ContrastRatio(pixels.pixel(x, y), grounds[y]);
            if (contrast < 1.3) continue;
            ink |= QRect(x, y, 1, 1);
            if (contrast > textContrast) {
                textContrast = contrast;
                text = pixels.pixel(x, y);
            }
        }
    if (ink.isEmpty()) return faults << "no text on the screen";
    if (ink.left() < 1 || ink.top() < 1 || ink.right() > pixels.width() - 2 ||
        ink.bottom() > pixels.height() - 2)
        faults << QStringLiteral("the text touches the label's edge: ink %1..%2 of %3 px")
                      .arg(ink.left())
                      .arg(ink.right())
                      .arg(pixels.width());
    const int drawn = QFontMetrics(label.font()).tightBoundingRect(label.text()).width();
    if (qAbs(ink.width() - drawn * ratio) > 3 * ratio)
        faults << QStringLiteral("the text is cut: %1 px of ink, %2 px drawn whole")
                      .arg(ink.width())
                      .arg(drawn * ratio);
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        if (ContrastRatio(text, grounds[y]) < 4.5)
            faults << QStringLiteral("contrast %1:1 of %2 on %3 (row %4)")
                          .arg(ContrastRatio(text, grounds[y]), 0, 'f', 2)
                          .arg(QColor(text).name(), QColor(grounds[y]).name())
                          .arg(y);
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(QList<Stretch>)

class TimeLeftTest : public QObject {
    Q_OBJECT

private slots:
    void timeLeftText_data();
    void timeLeftText();
    void shownFromThirtySecondsOfRunTime();
    void legibleBesideTheNarrowestBar_data();
    void legibleBesideTheNarrowestBar();
};

void TimeLeftTest::timeLeftText_data() {
    QTest::addColumn<int>("doneBefore");       // of a continued run
    QTest::addColumn<QList<Stretch>>("steps"); // from the Start on
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("startedAgain"); // a new Start after the last step
    QTest::addColumn<int>("askedAfter");    // seconds after the last step
    QTest::addColumn<QString>("text");
    using S = QList<Stretch>;
    QTest::newRow("under 30 s") << 0 << S{{5, 5}} << 100 << false << 4 << "";
    QTest::newRow("no step in 40 s") << 0 << S{} << 100 << false << 40 << "";
    // 88 steps of 5 s: 7 min 20 s.
    QTest::newRow("steady steps") << 0 << S{{12, 5}} << 100 << false << 0 << "about 8 min left";
    QTest::newRow("steady, within a step")
        << 0 << S{{12, 5}} << 100 << false << 5 << "about 8 min left";
    // 30 s into a step: 13 steps in 90 s, 88 left: 10 min 9 s.
    QTest::newRow("a long wait raises it")
        << 0 << S{{12, 5}} << 100 << false << 30 << "about 11 min left";
    // 5 min into a step: nothing ended in the last 2 min; 300 s for each of
    // 88 steps.
    QTest::newRow("a wait of minutes raises it more")
        << 0 << S{{12, 5}} << 100 << false << 300 << "about 7 h 20 min left";
    // The 30 s step still in the window: 19 steps in 120 s, 81 left:
    // 8 min 32 s (7 min without it).
    QTest::newRow("a wait just over stays in the window")
        << 0 << S{{12, 5}, {1, 30}, {6, 5}} << 100 << false << 0 << "about 9 min left";
    // 60 steps in the last 2 min: 932 left at 2 s (82 min at the mean of
    // the whole run).
    QTest::newRow("an old slow stretch forgotten")
        << 0 << S{{8, 30}, {60, 2}} << 1000 << false << 0 << "about 32 min left";
    // 784 steps left of a run that continued at 500 of 1296: 65 min 20 s.
    QTest::newRow("continued run")
        << 500 << S{{12, 5}} << 1296 << false << 0 << "about 1 h 10 min left";
    QTest::newRow("a new Start clears it") << 0 << S{{12, 5}} << 100 << true << 40 << "";
    // Steps of 1 s for 60 s; the steps left are the seconds left.
    const auto rounding = [](const char* name, int secondsLeft, const char* text) {
        QTest::newRow(name) << 0 << S{{60, 1}} << 60 + secondsLeft << false << 0 << text;
    };
    rounding("0 s", 0, "less than a minute left");
    rounding("59 s", 59, "less than a minute left");
    rounding("60 s", 60, "about 1 min left");
    rounding("61 s", 61, "about 2 min left");
    rounding("59 min", 59 * 60, "about 59 min left");
    rounding("59 min 1 s", 59 * 60 + 1, "about 1 h left");
    rounding("60 min", 60 * 60, "about 1 h left");
    rounding("60 min 1 s", 60 * 60 + 1, "about 1 h 5 min left");
    rounding("100 min", 100 * 60, "about 1 h 40 min left");
    rounding("100 min 1 s", 100 * 60 + 1, "about 1 h 45 min left");
    rounding("108 h 16 min", (108 * 60 + 16) * 60, "about 108 h 20 min left");
}

// The text as of a time after the steps, each told at its end.
void TimeLeftTest::timeLeftText() {
    QFETCH(int, doneBefore);
    QFETCH(QList<Stretch>, steps);
    QFETCH(int, total);
    QFETCH(bool, startedAgain);
    QFETCH(int, askedAfter);
    QFETCH(QString, text);
    RunTimeLeft left;
    auto now = RunTimeLeft::Clock::time_point() + 1h;
    left.Start(now, doneBefore);
    int done = doneBefore;
    for (const Stretch& stretch : steps)
        for (int i = 0; i < stretch.steps; ++i) {
            now += std::chrono::seconds(stretch.seconds);
            left.Step(now, ++done, total);
        }
    if (startedAgain) left.Start(now);
    QCOMPARE(left.Text(now + std::chrono::seconds(askedAfter)), text);
}

// A low run whose every request takes 3 s of run time, on a clock that runs
// ahead; the 20th request is refused for 300 s. The window shows no time
// left before 30 s of run time and one at every step after; during the long
// wait the estimate rises (the label refreshed by the second); it is gone
// when the run ends.
void TimeLeftTest::shownFromThirtySecondsOfRunTime() {
    FakeRunClock* clock = nullptr;
    FakeServer storefront([&clock](const RecordedRequest& r, int index) {
        clock->Advance(3s);
        if (index == 19) return ScriptedReply::status(kBusy, {"Retry-After: 300"});
        return ScriptedReply::ok(SuggestionJson(QueryOf(r), {QueryOf(r) + " x"}));
    });
    TMainForm form;
    auto owned = std::make_unique<FakeRunClock>();
    clock = owned.get();
    form.runClock = std::move(owned);
    form.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    const auto* label = form.findChild<QLabel*>("TimeLeftLabel");
    const auto shown = [&] { return label->isVisibleTo(&form) ? label->text() : QString(); };
    const auto start = clock->Now();
    QStringList early;
    QStringList late;
    connect(&form, &TMainForm::eventPoint, this,
            [&] { (clock->Now() - start < 30s ? early : late) << shown(); });
    QString beforeWait;
    std::optional<RunClock::Clock::time_point> waitStart;
    QString duringWait;
    connect(&form, &TMainForm::waitPoint, this, [&] {
        if (!StatusOf(form).startsWith("Waiting")) return;
        if (!waitStart) {
            waitStart = clock->Now();
            beforeWait = shown();
        } else if (clock->Now() - *waitStart >= 200s && duringWait.isEmpty()) {
            QTest::qWait(1200);
            duringWait = shown();
        }
    });
    SetUpRun(form, "garden hose", 0);
    form.findChild<QToolButton*>("GoBtn")->click();
    QCOMPARE(early.size(), 9);
    QCOMPARE(early, QStringList(9));
    QCOMPARE(late.size(), 27);
    for (const QString& text : late)
        QVERIFY2(MinutesOf(text) >= 0, qPrintable(text));
    QCOMPARE(late.first(), QString("about 2 min left")); // 26 steps of 3 s
    QVERIFY2(MinutesOf(duringWait) > MinutesOf(beforeWait),
             qPrintable(beforeWait + " before the wait, " + duringWait + " during it"));
    QCOMPARE(shown(), QString());
    QVERIFY(label->isHidden());
}

void TimeLeftTest::legibleBesideTheNarrowestBar_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("default palette") << false;
    QTest::newRow("dark desktop palette") << true;
}

// The window at its smallest, status panel 1 at its widest (half the status
// bar, as a long paced query makes it), and a long time left (each request
// takes 5 min of run time at medium volume, about 216 h for the 1295 steps
// left): the X server shows the text whole beside the bar, with at least
// 4.5:1 contrast, and the window keeps its size with room for every panel.
void TimeLeftTest::legibleBesideTheNarrowestBar() {
    SKIP_WITHOUT_DISPLAY();
    QFETCH(bool, dark);
    std::optional<DarkDesktop> desktop;
    if (dark) desktop.emplace();
    FakeRunClock* clock = nullptr;
    FakeServer storefront([&clock](const RecordedRequest& r, int index) {
        clock->Advance(5min);
        // A refusal after an answered query engages the pace.
        if (index == 1) return ScriptedReply::status(kBusy, {"Retry-After: 1"});
        return ScriptedReply::ok(SuggestionJson(QueryOf(r), {QueryOf(r) + " x"}));
    });
    const QuietMakerSite site;
    TMainForm form;
    auto owned = std::make_unique<FakeRunClock>();
    clock = owned.get();
    form.runClock = std::move(owned);
    form.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    site.serve();
    form.resize(form.minimumSize());
    QVERIFY(ShowActive(form));
    QTest::qWait(100); // the first activation's version check
    const int smallest = form.minimumWidth();
    QCOMPARE(form.width(), smallest);
    auto* label = form.findChild<QLabel*>("TimeLeftLabel");
    const auto* panel = form.findChild<QLabel*>("StatusPanel1");
    auto* statusBar = panel->parentWidget();
    const auto* bar = ProgressOf(form);
    QStringList faults;
    bool looked = false;
    int points = 0;
    connect(&form, &TMainForm::eventPoint, this, [&] {
        if (++points < 2 || std::exchange(looked, true)) return;
        if (!QTest::qWaitFor([&] { return ShowsAsPaintedNow(statusBar); }, 2000))
            faults << "the screen never showed the status bar as painted";
        if (panel->width() != statusBar->width() / 2)
            faults << QStringLiteral("status panel 1 is %1 px of %2, not at its widest")
                          .arg(panel->width())
                          .arg(statusBar->width());
        if (form.width() != smallest)
            faults << QStringLiteral("the window grew to %1 px").arg(form.width());
        // Else its panels are squeezed under the widths they need.
        if (statusBar->minimumSizeHint().width() > statusBar->width())
            faults << QStringLiteral("the status bar needs %1 px, has %2")
                          .arg(statusBar->minimumSizeHint().width())
                          .arg(statusBar->width());
        if (!label->isVisible() || MinutesOf(label->text()) < 100 * 60)
            faults << "no long time left shown: " + label->text();
        if (bar->geometry().right() >= label->geometry().left())
            faults << "the bar runs into the label";
        faults << LegibilityFaults(*label);
        form.findChild<QToolButton*>("AbortBtn")->click();
    });
    SetUpRun(form, "garden hose reel cart with wheels and hose for the backyard", 1);
    form.findChild<QToolButton*>("GoBtn")->click();
    QVERIFY(looked);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

QTEST_MAIN(TimeLeftTest)
#include "tst_timeleft.moc"
