// What the user sees of the drawn look on a real X server (this program runs
// once at scale 1 and once with QT_SCALE_FACTOR=2): each window, the main
// window's drop-downs and a run show under a dark desktop palette exactly as
// under the default one, every text keeping its contrast with its ground.
#include "common/ProgramState.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/DarkDesktop.h"
#include "tests/support/FakeServer.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/StorefrontRoutes.h"
#include "tests/support/ThreeWindows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <optional>

namespace {

// The contrast ratio of a picture's text with its ground: the ground is the
// commonest colour, the text the colour whose luminance lies furthest from
// it.
double TextContrast(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground)) ground = it.key();
    const double groundLight = Luminance(ground);
    double textLight = groundLight;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (qAbs(Luminance(it.key()) - groundLight) > qAbs(textLight - groundLight))
            textLight = Luminance(it.key());
    return (qMax(groundLight, textLight) + 0.05) / (qMin(groundLight, textLight) + 0.05);
}

// What the screen shows of a window: its pixels, and the contrast of each
// text, field or button in it with its own ground.
struct Look {
    QImage pixels;
    QMap<QString, double> contrasts;
};

Look LookOf(QWidget& window) {
    // Once the X server shows the window as it paints now (a palette given
    // while it is shown repaints it).
    if (!QTest::qWaitFor([&] { return ShowsAsPaintedNow(&window); }, 2000))
        qWarning("the screen never showed %s as painted", qPrintable(window.objectName()));
    Look look{ScreenPixels(&window), {}};
    const qreal ratio = look.pixels.width() / qreal(window.width());
    QList<QWidget*> parts{&window};
    for (QWidget* part : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(part);
        const auto* button = qobject_cast<QAbstractButton*>(part);
        if (part->window() == &window && part->isVisible() &&
            ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty()) ||
             qobject_cast<QLineEdit*>(part) || qobject_cast<QComboBox*>(part) ||
             qobject_cast<QPlainTextEdit*>(part) || qobject_cast<QProgressBar*>(part)))
            parts << part;
    }
    for (const QWidget* part : parts) {
        const QRect area(part->mapTo(&window, QPoint()) * ratio, part->size() * ratio);
        const QString name = part->objectName();
        look.contrasts[name.isEmpty() ? part->metaObject()->className() : name] =
            TextContrast(look.pixels.copy(area));
    }
    return look;
}

// How seen falls short of drawn: each text whose contrast drops, and the
// pixels that differ.
QStringList Differences(const Look& drawn, const Look& seen, const QString& when) {
    QStringList faults;
    for (auto it = drawn.contrasts.cbegin(); it != drawn.contrasts.cend(); ++it) {
        const double after = seen.contrasts.value(it.key());
        if (after < it.value() * 0.95)
            faults << QStringLiteral("%1, %2: contrast %3:1, %4:1 under the default palette")
                          .arg(when, it.key())
                          .arg(after, 0, 'f', 1)
                          .arg(it.value(), 0, 'f', 1);
    }
    qint64 differing = 0;
    if (seen.pixels.size() != drawn.pixels.size()) {
        differing = qint64(drawn.pixels.width()) * drawn.pixels.height();
    } else {
        for (int y = 0; y < drawn.pixels.height(); ++y)
            for (int x = 0; x < drawn.pixels.width(); ++x)
                differing += drawn.pixels.pixel(x, y) != seen.pixels.pixel(x, y);
    }
    if (differing > 0)
        faults << QStringLiteral("%1: %2 of %3 pixels differ")
                      .arg(when)
                      .arg(differing)
                      .arg(qint64(drawn.pixels.width()) * drawn.pixels.height());
    return faults;
}

// Makes and shows windows and hands the one to look at to its argument.
using ShowAndLook = std::function<void(const std::function<void(QWidget&)>&)>;

// The faults a dark desktop palette brings into what show puts on the
// screen, given before the windows are made and while they are shown.
QStringList DarkPaletteFaults(const ShowAndLook& show) {
    Look drawn;
    Look turned;
    Look dark;
    show([&](QWidget& window) {
        drawn = LookOf(window);
        const DarkDesktop desktop;
        turned = LookOf(window);
    });
    {
        const DarkDesktop desktop;
        show([&](QWidget& window) { dark = LookOf(window); });
    }
    return Differences(drawn, turned, "turned dark while shown") +
           Differences(drawn, dark, "dark from the start");
}

// The caret stands still while the look is compared.
class SteadyCaret {
public:
    SteadyCaret() { QGuiApplication::styleHints()->setCursorFlashTime(0); }
    ~SteadyCaret() { QGuiApplication::styleHints()->setCursorFlashTime(before_); }
    SteadyCaret(const SteadyCaret&) = delete;
    SteadyCaret& operator=(const SteadyCaret&) = delete;

private:
    const int before_ = QGuiApplication::styleHints()->cursorFlashTime();
};

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { SKIP_WITHOUT_DISPLAY(); }
    void darkPaletteKeepsTheDrawnLook_data();
    void darkPaletteKeepsTheDrawnLook();
    void darkPaletteKeepsARunsLook();
    void listHeadingsShowInTheTextColour_data();
    void listHeadingsShowInTheTextColour();
};

// The first time this process draws the pictures in the windows, their
// lettering comes out a shade different from every later time; each window
// is shown once first, so that the checks compare palettes, not a first
// drawing with a later one.
void PaletteTest::initTestCase() {
    if (!OnRealDisplay()) return;
    for (const char* name : {"TVersionForm", "TAboutForm", "TMainForm"}) {
        ThreeWindows windows;
        QWidget* window = windows.named(name);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
}

void PaletteTest::darkPaletteKeepsTheDrawnLook_data() {
    ThreeWindowRows();
    QTest::newRow("storefront list") << "AmazonSiteCB";
    QTest::newRow("Save menu") << "SaveBtn";
}

// Under a dark desktop palette, each window and the main window's
// drop-downs show exactly as under the default palette: every text keeps
// its contrast with its own ground, in the seed box, the list and the status
// panels too.
void PaletteTest::darkPaletteKeepsTheDrawnLook() {
    QFETCH(QString, window);
    const SteadyCaret caret;
    MainFrm::SOFTVERSION = QStringLiteral("2.0.0.0");
    MainFrm::SOFTCHECKEDVERSION = QStringLiteral("2.0.0.1");
    const QStringList faults = DarkPaletteFaults([&](const auto& look) {
        ThreeWindows windows;
        windows.form.findChild<QLineEdit*>("InputEdit")->setText("garden hose");
        windows.form.DataMemo->setPlainText("garden hose\ngarden hose reel\ngarden hose nozzle");
        windows.form.findChild<QLabel*>("StatusPanel1")->setText("Done");
        QWidget* shown = windows.named(window);
        if (window == "AmazonSiteCB" || window == "SaveBtn") {
            QVERIFY(ShowActive(windows.form));
            if (auto* box = windows.form.findChild<QComboBox*>(window)) {
                // A department's entry, so that the list shows a heading too.
                box->setCurrentIndex(box->findText("Amazon.de (DE) · Books"));
                box->showPopup();
                shown = box->view()->window();
            } else {
                shown = windows.form.findChild<QToolButton*>(window)->menu();
                static_cast<QMenu*>(shown)->popup(windows.form.mapToGlobal(QPoint(20, 20)));
            }
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        look(*shown);
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

// During a run (Start and the others disabled, Abort enabled, the progress
// bar shown) the main window shows under a dark desktop palette as under the
// default one.
void PaletteTest::darkPaletteKeepsARunsLook() {
    FakeServer storefront([](const RecordedRequest& r, int) {
        const QByteArray target = r.target;
        const QString q = QUrl::fromPercentEncoding(target.mid(target.indexOf("&q=") + 3));
        return ScriptedReply::ok(SuggestionJson(q, {q + " x"}));
    });
    const SteadyCaret caret;
    const QStringList faults = DarkPaletteFaults([&](const auto& look) {
        const QuietMakerSite site;
        TMainForm form;
        form.IdHTTP1.setConnectTo(storefront.routes({kUsCompletionHost}));
        site.serve();
        QVERIFY(ShowActive(form));
        QTest::qWait(100);
        form.findChild<QLineEdit*>("InputEdit")->setText("garden hose");
        int step = 0;
        connect(&form, &TMainForm::eventPoint, &form, [&] {
            if (++step == 4) look(form);
        });
        form.findChild<QToolButton*>("GoBtn")->click();
        QVERIFY(step >= 4);
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

void PaletteTest::listHeadingsShowInTheTextColour_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("default palette") << false;
    QTest::newRow("dark desktop palette") << true;
}

// A section's heading in the storefront list cannot be chosen, yet it shows
// in the list's text colour, not greyed as a disabled entry would be.
void PaletteTest::listHeadingsShowInTheTextColour() {
    QFETCH(bool, dark);
    std::optional<DarkDesktop> desktop;
    if (dark) desktop.emplace();
    const QuietMakerSite site;
    TMainForm form;
    site.serve();
    QVERIFY(ShowActive(form));
    auto* box = form.findChild<QComboBox*>("AmazonSiteCB");
    box->setCurrentIndex(box->findText("Amazon.de (DE) · Books"));
    box->showPopup();
    QAbstractItemView* list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    QVERIFY(QTest::qWaitFor([&] { return ShowsAsPaintedNow(list->viewport()); }, 2000));
    const QImage pixels = ScreenPixels(list->viewport());
    const qreal ratio = pixels.width() / qreal(list->viewport()->width());
    const QRect row = list->visualRect(list->model()->index(box->findText("Books"), 0));
    QVERIFY(list->viewport()->rect().contains(row));
    const QImage heading = pixels.copy(QRect(row.topLeft() * ratio, row.size() * ratio));
    const QRgb text = list->palette().color(QPalette::Active, QPalette::Text).rgb();
    int inTextColour = 0;
    for (int y = 0; y < heading.height(); ++y)
        for (int x = 0; x < heading.width(); ++x)
            inTextColour += heading.pixel(x, y) == text;
    QVERIFY2(inTextColour > 0, qPrintable(QColor(text).name()));
}

QTEST_MAIN(PaletteTest)
#include "tst_palette.moc"
