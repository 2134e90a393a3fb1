// Renders the program's windows at work to PNG files, as an X server shows
// them (run it under xvfb-run with QT_QPA_PLATFORM=xcb, as
// scripts/render-screenshots.sh does): the main window during and after a
// real low-volume run for three seeds against a storefront stand-in of its
// own on 127.0.0.1, the about window and the update notice. Each request
// takes 2 s of the run's clock (which runs ahead instead of waiting), so
// that the running window shows the time left. The version check goes to a
// quiet site of its own, so nothing reaches the network.
// Usage: render_windows OUTPUT_FOLDER
#include "dialogs/AboutFrm.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeRunClock.h"
#include "tests/support/FakeServer.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/StorefrontRoutes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QUrl>
#include <chrono>
#include <thread>

namespace {

// What the stand-in suggests after a seed, a space and a symbol.
const QHash<QChar, QStringList> kEndings = {
    {u'1', {"100 ft", "1/2 inch"}},
    {u'2', {"25 ft", "2 way splitter"}},
    {u'3', {"3/4 inch", "3 way splitter"}},
    {u'5', {"50 ft", "5/8 inch"}},
    {u'7', {"75 ft"}},
    {u'a', {"adapter", "and nozzle set"}},
    {u'b', {"bib", "brass fittings"}},
    {u'c', {"connector", "cart"}},
    {u'e', {"expandable", "end cap"}},
    {u'f', {"fittings", "flat"}},
    {u'h', {"holder", "hanger"}},
    {u'k', {"kink free", "kit"}},
    {u'l', {"leak repair", "lightweight"}},
    {u'm', {"mender", "metal"}},
    {u'n', {"nozzle", "nozzle heavy duty"}},
    {u'p', {"pot", "pressure washer"}},
    {u'q', {"quick connect"}},
    {u'r', {"reel", "repair kit"}},
    {u's', {"splitter", "spray nozzle"}},
    {u't', {"timer", "thread tape"}},
    {u'w', {"wand", "washer"}},
    {u'y', {"y connector"}},
    {u'z', {"zero gravity"}},
};

FakeRunClock* runClock = nullptr;

// A storefront that answers each query after a short wait, as a real one
// does, with a suggestion list of the service's shape.
ScriptedReply Suggest(const RecordedRequest& request, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    runClock->Advance(std::chrono::seconds(2));
    const QByteArray target = request.target;
    const QString query = QUrl::fromPercentEncoding(target.mid(target.indexOf("&q=") + 3));
    const QString seed = query.left(query.lastIndexOf(u' '));
    QStringList suggestions;
    for (const QString& ending : kEndings.value(query.back()))
        suggestions << seed + u' ' + ending;
    return ScriptedReply::ok(SuggestionJson(query, suggestions));
}

bool SaveAsShown(QWidget& window, const QString& path) {
    return window.screen()->grabWindow(window.winId()).save(path);
}

bool ShowAndSettle(QWidget& window) {
    window.show();
    window.activateWindow();
    const bool shown = QTest::qWaitForWindowExposed(&window);
    QTest::qWait(300); // first paints, the version check
    return shown;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: render_windows OUTPUT_FOLDER\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    FakeServer storefront(Suggest);

    TMainForm mainForm;
    TAboutForm aboutForm(&mainForm);
    TVersionForm versionForm(&mainForm);
    const QuietMakerSite site;
    site.serve();
    mainForm.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    auto clock = std::make_unique<FakeRunClock>();
    runClock = clock.get();
    mainForm.runClock = std::move(clock);
    if (!ShowAndSettle(mainForm)) return 1;

    mainForm.findChild<QLineEdit*>(QStringLiteral("InputEdit"))
        ->setText("garden hose, hose reel, watering can");
    bool runningSaved = false;
    int step = 0;
    QObject::connect(&mainForm, &TMainForm::eventPoint, &mainForm, [&] {
        if (++step != 48) return;
        QTest::qWait(250); // whatever paint the run held back goes out
        runningSaved = SaveAsShown(mainForm, out.filePath("main-window-running.png"));
    });
    mainForm.findChild<QAbstractButton*>(QStringLiteral("GoBtn"))->click();
    QTest::qWait(300);
    const bool mainSaved = SaveAsShown(mainForm, out.filePath("main-window.png"));

    bool aboutSaved = ShowAndSettle(aboutForm);
    aboutSaved = aboutSaved && SaveAsShown(aboutForm, out.filePath("about-window.png"));
    aboutForm.hide();

    MainFrm::SOFTCHECKEDVERSION = QStringLiteral("2.0.0.1");
    bool noticeSaved = ShowAndSettle(versionForm);
    noticeSaved = noticeSaved && SaveAsShown(versionForm, out.filePath("update-notice.png"));
    versionForm.hide();

    const qsizetype lines = mainForm.DataMemo->list().Count();
    QTextStream(stdout) << "harvested " << lines << " keywords in " << step << " steps\n";
    return runningSaved && mainSaved && aboutSaved && noticeSaved && lines > 24 ? 0 : 1;
}
