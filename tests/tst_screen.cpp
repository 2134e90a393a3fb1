// What the user sees on a real X server: the status panels during a run,
// the update notice from the keyboard, faces and pictures at the display's
// scale (this program runs once at scale 1 and once with QT_SCALE_FACTOR=2)
// and keywords of other scripts as letters. The drawn look under a dark
// desktop palette is tst_palette's.
#include "common/ProgramState.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/ClickableLabel.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/InsetSlider.h"
#include "tests/support/FakeServer.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/StorefrontRoutes.h"
#include "tests/support/ThreeWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <thread>

namespace {

QString FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}

// Whether the program goes on: an event loop started now runs to its own
// end instead of being told at once that the program is ending.
bool ProgramGoesOn() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 1;
}

// Shows dialog modally, as the program does, and runs whileUp once it is the
// active window; a dialog still up after ten seconds is closed.
void ShowModalAndThen(QDialog& dialog, const std::function<void()>& whileUp) {
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (done || QApplication::activeWindow() != &dialog) return;
        done = true;
        QCoreApplication::processEvents();
        whileUp();
    });
    poll.start(20);
    QTimer::singleShot(10000, &dialog, &QDialog::hide);
    Dialogs::ShowModal(dialog);
}

// The update notice over a shown main window, which checked the version at a
// quiet local site; the versions it names are set.
struct NoticeOverWindow {
    NoticeOverWindow() {
        site.serve();
        if (!ShowActive(form)) qFatal("the main window never became active");
        QTest::qWait(100); // the first activation's version check
        MainFrm::SOFTVERSION = QStringLiteral("2.0.0.0");
        MainFrm::SOFTCHECKEDVERSION = QStringLiteral("2.0.0.1");
    }
    template <class T = QWidget> T* find(const char* name) const {
        return notice.findChild<T*>(QLatin1String(name));
    }
    QuietMakerSite site;
    TMainForm form;
    TVersionForm notice{&form};
};

// How much ink a text takes in a face at a pixel ratio: the sum of its
// pixels' darkness on white.
qint64 Ink(const QString& text, const QFont& face, qreal ratio) {
    const QSize size = QFontMetrics(face).size(0, text) + QSize(4, 4);
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(face);
    painter.drawText(QRect(QPoint(2, 2), size), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

QStringList ScalableFaceFaults(const QWidget& window) {
    QStringList faults;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        if (widget->window() != &window ||
            (!(label && !label->text().isEmpty()) && !(button && !button->text().isEmpty())))
            continue;
        const QFontInfo face(widget->font());
        if (!QFontDatabase::isSmoothlyScalable(face.family(), face.styleName()))
            faults << widget->objectName() + ": " + face.family() + " " + face.styleName();
    }
    return faults;
}

} // namespace

class ScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_DISPLAY(); }
    void statusPanelsShowTextDuringARun();
    void noticeOfTheVersionCheckIsPainted();
    void noticeAnswersReturnWithClose();
    void tabReachesTheNoticeLinkWithAFocusFrame();
    void noticeLinkFollowsItsKeys_data();
    void noticeLinkFollowsItsKeys();
    void facesScaleSmoothly_data();
    void facesScaleSmoothly();
    void textsFitTheirLabels_data();
    void textsFitTheirLabels();
    void volumeTicksStandUnderTheirLabels();
    void picturesDrawnAtTheDisplayScale_data();
    void picturesDrawnAtTheDisplayScale();
    void keywordsOfEveryScriptShowAsText_data();
    void keywordsOfEveryScriptShowAsText();
};

// A storefront that answers after 40 ms: at every event point from the
// fourth on, the X server shows both status panels with something of
// their own on them (text, separator), never bare status bar.
void ScreenTest::statusPanelsShowTextDuringARun() {
    FakeServer storefront([](const RecordedRequest& r, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const QByteArray target = r.target;
        const QString q = QUrl::fromPercentEncoding(target.mid(target.indexOf("&q=") + 3));
        return ScriptedReply::ok(SuggestionJson(q, {q + " x", q + " y"}));
    });
    const QuietMakerSite site;
    TMainForm form;
    form.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    site.serve();
    QVERIFY(ShowActive(form));
    QTest::qWait(100);
    form.findChild<QLineEdit*>("InputEdit")->setText("garden hose");
    QStringList blank;
    int step = 0;
    connect(&form, &TMainForm::eventPoint, this, [&] {
        if (++step < 4) return;
        for (const char* name : {"StatusPanel0", "StatusPanel1"}) {
            auto* panel = form.findChild<QLabel*>(name);
            if (BackgroundOnly(panel->grab().toImage()))
                blank << QStringLiteral("%1 paints nothing at step %2").arg(name).arg(step);
            if (BackgroundOnly(ScreenPixels(panel)))
                blank << QStringLiteral("%1 blank on screen at step %2 (%3)")
                             .arg(name)
                             .arg(step)
                             .arg(panel->text());
        }
    });
    form.findChild<QToolButton*>("GoBtn")->click();
    QCOMPARE(step, 36);
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join("\n")));
    QVERIFY(ShowsAsPaintedNow(form.findChild<QLabel*>("StatusPanel0")));
    QVERIFY(ShowsAsPaintedNow(form.findChild<QLabel*>("StatusPanel1")));
}

// The notice that the first activation's version check brings up shows
// on the screen what it paints, not a blank frame.
void ScreenTest::noticeOfTheVersionCheckIsPainted() {
    FakeServer site(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("2.0.0.1", "text/plain"); });
    TMainForm form;
    TAboutForm about(&form);
    TVersionForm notice(&form);
    MainFrm::VersionURL =
        QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword").arg(site.port());
    MainFrm::SOFTVERSION = QStringLiteral("2.0.0.0");
    bool up = false;
    bool painted = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &notice, [&] {
        if (up || QApplication::activeWindow() != &notice) return;
        up = true;
        painted = QTest::qWaitFor([&] { return ShowsAsPaintedNow(&notice); }, 3000);
        notice.hide();
    });
    poll.start(20);
    QVERIFY(ShowActive(form));
    QVERIFY(QTest::qWaitFor([&] { return up && !notice.isVisible(); }, 20000));
    QVERIFY2(painted, "the screen does not show the notice as it paints");
}

// The user presses Return once on a notice just shown: Close answers it;
// the download page does not open and the program goes on.
void ScreenTest::noticeAnswersReturnWithClose() {
    OpenedUrls opened;
    NoticeOverWindow shown;
    QString focusAtStart;
    ShowModalAndThen(shown.notice, [&] {
        focusAtStart = FocusName();
        QTest::keyClick(shown.notice.windowHandle(), Qt::Key_Return);
    });
    QCOMPARE(focusAtStart, QString("CancelBtn"));
    QVERIFY(!shown.notice.isVisible());
    QCOMPARE(opened.urls, QStringList());
    QVERIFY(ProgramGoesOn());
}

// Tab takes the focus from Close to the link, which then shows a frame.
void ScreenTest::tabReachesTheNoticeLinkWithAFocusFrame() {
    NoticeOverWindow shown;
    auto* link = shown.find<ClickableLabel>("VersionsLabel");
    QString focusAfterTab;
    bool framed = false;
    ShowModalAndThen(shown.notice, [&] {
        const QImage unfocused = ScreenPixels(link);
        QTest::keyClick(shown.notice.windowHandle(), Qt::Key_Tab);
        focusAfterTab = FocusName();
        framed = QTest::qWaitFor([&] { return ScreenPixels(link) != unfocused; }, 1000);
        shown.notice.hide();
    });
    QCOMPARE(focusAfterTab, QString("VersionsLabel"));
    QVERIFY2(framed, "the focused link looks as it did without the focus");
}

void ScreenTest::noticeLinkFollowsItsKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// With the focus on the link, its keys work it as a click does. (What a
// click then does is the notice's own business: cut off here.)
void ScreenTest::noticeLinkFollowsItsKeys() {
    QFETCH(int, key);
    TVersionForm notice;
    auto* link = notice.findChild<ClickableLabel*>("VersionsLabel");
    QVERIFY(ShowActive(notice));
    disconnect(link, &ClickableLabel::clicked, &notice, nullptr);
    const QSignalSpy clicks(link, &ClickableLabel::clicked);
    link->setFocus(Qt::TabFocusReason);
    QTest::keyClick(notice.windowHandle(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(clicks.count(), 1);
}

void ScreenTest::facesScaleSmoothly_data() {
    ThreeWindowRows();
}

// Every caption is drawn in a face that scales smoothly (no bitmap face
// with a few pixel sizes and no bold), and the notice's link is bold, in
// Tahoma where the system carries it.
void ScreenTest::facesScaleSmoothly() {
    QFETCH(QString, window);
    ThreeWindows windows;
    QWidget* shown = windows.named(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QStringList faults = ScalableFaceFaults(*shown);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    // A drop-down's list is a window of its own, in the ribbon's face too.
    const QFontInfo face(shown->font());
    for (const QToolButton* button : shown->findChildren<QToolButton*>()) {
        if (!button->menu()) continue;
        const QFontInfo items(button->menu()->font());
        QCOMPARE(items.family(), face.family());
        QCOMPARE(items.pixelSize(), face.pixelSize());
    }
    if (window == "TVersionForm") {
        const QLabel* label = windows.notice.findChild<QLabel*>("VersionsLabel");
        const QFontInfo link(label->font());
        QVERIFY(link.bold());
        // Bold that shows: thicker strokes, not merely a face called bold.
        QFont regular = label->font();
        regular.setBold(false);
        const qreal ratio = shown->devicePixelRatioF();
        const qint64 boldInk = Ink(label->text(), label->font(), ratio);
        const qint64 regularInk = Ink(label->text(), regular, ratio);
        QVERIFY2(boldInk * 100 >= regularInk * 112,
                 qPrintable(QStringLiteral("bold %1, regular %2").arg(boldInk).arg(regularInk)));
        QVERIFY(link.underline());
        if (QFile::exists("/usr/share/wine/fonts/tahoma.ttf"))
            QCOMPARE(link.family(), QString("Tahoma"));
    }
}

void ScreenTest::textsFitTheirLabels_data() {
    ThreeWindowRows();
}

// No label cuts its text: a line's ink lies inside the label, and wrapped
// text needs no more height than the label has.
void ScreenTest::textsFitTheirLabels() {
    QFETCH(QString, window);
    ThreeWindows windows;
    QWidget* shown = windows.named(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QStringList cut;
    for (const QLabel* label : shown->findChildren<QLabel*>()) {
        if (label->window() != shown || label->text().isEmpty()) continue;
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            if (label->heightForWidth(room.width()) > room.height()) cut << label->objectName();
            continue;
        }
        // Where the label sets its line: inside its margin and indent.
        QRect start =
            room.adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        if (label->indent() > 0 && (label->alignment() & Qt::AlignLeft))
            start.setLeft(start.left() + label->indent());
        if (label->indent() > 0 && (label->alignment() & Qt::AlignRight))
            start.setRight(start.right() - label->indent());
        const QFontMetrics metrics(label->font());
        const QRect line = metrics.boundingRect(start, int(label->alignment()), label->text());
        const QRect ink = metrics.tightBoundingRect(label->text());
        if (line.left() + ink.left() < room.left() || line.left() + ink.right() > room.right() ||
            line.height() > room.height())
            cut << label->objectName() + " (" + label->text() +
                       QStringLiteral(") ink %1..%2, room %3..%4")
                           .arg(line.left() + ink.left())
                           .arg(line.left() + ink.right())
                           .arg(room.left())
                           .arg(room.right());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

// On the screen, the volume slider has one tick mark under the middle of
// each of "low", "medium" and "high".
void ScreenTest::volumeTicksStandUnderTheirLabels() {
    ThreeWindows windows;
    QVERIFY(ShowActive(windows.form));
    const auto* slider = windows.form.findChild<InsetSlider*>("TrackBar");
    const QImage shot = ScreenPixels(slider);
    const qreal ratio = windows.form.devicePixelRatioF();
    // The last rows of the track area lie under the handle: ticks only.
    const int bottom = slider->trackArea().bottom();
    QList<int> tickColumns;
    for (int x = 0; x < slider->width(); ++x)
        for (int y = bottom - 3; y <= bottom; ++y) {
            const QRgb pixel = shot.pixel(int(x * ratio), int(y * ratio));
            const QRgb ground = shot.pixel(0, int(y * ratio));
            if (qAbs(qGray(pixel) - qGray(ground)) > 40) {
                tickColumns << x;
                break;
            }
        }
    QList<int> ticks; // the middle of each run of columns
    for (qsizetype i = 0; i < tickColumns.size();) {
        qsizetype end = i;
        while (end + 1 < tickColumns.size() && tickColumns[end + 1] == tickColumns[end] + 1)
            ++end;
        ticks << (tickColumns[i] + tickColumns[end]) / 2;
        i = end + 1;
    }
    QCOMPARE(ticks.size(), 3);
    qsizetype tick = 0;
    for (const char* name : {"LowLabel", "MediumLabel", "HighLabel"}) {
        const auto* label = windows.form.findChild<QLabel*>(name);
        const QRect text =
            QFontMetrics(label->font())
                .boundingRect(label->contentsRect(), int(label->alignment()), label->text());
        const int middle = label->mapTo(slider->parentWidget(), text.center()).x() - slider->x();
        QVERIFY2(qAbs(ticks[tick++] - middle) <= 4,
                 qPrintable(QStringLiteral("%1: tick at %2, text's middle at %3")
                                .arg(name)
                                .arg(ticks[tick - 1])
                                .arg(middle)));
    }
}

void ScreenTest::picturesDrawnAtTheDisplayScale_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("picture");
    QTest::newRow("logo") << "TopLogo"
                          << ":/logo.svg";
    QTest::newRow("about artwork") << "Image1"
                                   << ":/about.svg";
}

// The picture on the screen is the drawing rendered for the display's
// pixels, not a picture of the window's size scaled up.
void ScreenTest::picturesDrawnAtTheDisplayScale() {
    QFETCH(QString, label);
    QFETCH(QString, picture);
    const QuietMakerSite site;
    TMainForm form;
    TAboutForm about(&form);
    site.serve();
    QWidget* window = label == "TopLogo" ? static_cast<QWidget*>(&form) : &about;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    auto* shown = window->findChild<QLabel*>(label);
    const QImage screen = ScreenPixels(shown);
    const qreal ratio = window->devicePixelRatioF();

    QImageReader drawing(picture);
    const QSize size = drawing.size();
    QVERIFY(!size.isEmpty());
    drawing.setScaledSize(size * ratio);
    const QImage rendered = drawing.read().convertToFormat(QImage::Format_ARGB32);
    const QRect place = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, shown->rect());
    const QPoint origin = place.topLeft() * ratio;
    int opaque = 0;
    int differing = 0;
    for (int y = 0; y < rendered.height(); ++y)
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb want = rendered.pixel(x, y);
            if (qAlpha(want) != 255) continue;
            ++opaque;
            const QRgb got = screen.pixel(origin + QPoint(x, y));
            if (qAbs(qRed(got) - qRed(want)) > 8 || qAbs(qGreen(got) - qGreen(want)) > 8 ||
                qAbs(qBlue(got) - qBlue(want)) > 8)
                ++differing;
        }
    QVERIFY(opaque > 1000);
    QVERIFY2(differing * 1000 < opaque,
             qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(opaque)));
}

void ScreenTest::keywordsOfEveryScriptShowAsText_data() {
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::newRow("Japanese") << QString("東京タワー") << QString("大阪城公園");
    QTest::newRow("Arabic") << QString("سماعة رأس") << QString("كتب أطفال");
    QTest::newRow("Turkish") << QString("ışık ağaç") << QString("güzel çay");
}

// Keywords of the other storefronts show in the list as letters. Where no
// face has a script's letters, every one of them shows as the same empty
// box, and two keywords of as many letters look alike on the screen.
void ScreenTest::keywordsOfEveryScriptShowAsText() {
    QFETCH(QString, one);
    QFETCH(QString, other);
    QCOMPARE(one.size(), other.size());
    QuietMakerSite site;
    TMainForm form;
    site.serve();
    QVERIFY(ShowActive(form));
    const auto onScreen = [&form](const QString& keyword) {
        form.DataMemo->list().SetText(keyword);
        QWidget* list = form.DataMemo->viewport();
        list->repaint();
        QTest::qWait(50);
        return ScreenPixels(list);
    };
    const QImage first = onScreen(one);
    const QImage second = onScreen(other);
    QVERIFY(!BackgroundOnly(first));
    QVERIFY2(first != second, "both keywords show as the same boxes: no face has their letters");
}

QTEST_MAIN(ScreenTest)
#include "tst_screen.moc"
