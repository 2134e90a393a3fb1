/*
 * A Qt Test suite for the main form. Before each test a new TMainForm is made, the QuietMakerSite
 * is served and the form is shown; the form is destroyed after the test, so no state carries over.
 * The tests check the placement of controls through a resize, the minimum size, the palette, the
 * volume labels, the ribbon's groups and menus, the pages the link commands open, and that opening
 * a drop-down without choosing an item does nothing. The data-driven tests use each row's tag as
 * the objectName of the control to look up, so every tag must name a control in the form.
 */
#include "common/ProgramState.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/DrawnPalette.h"
#include "platform/widgets/InsetSlider.h"
#include "platform/widgets/Ribbon.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

namespace {

// The size the form must open at and never shrink below. Expected layout rectangles are measured
// at this size; at 900x760, for example, each control gains dw 266 and dh 198 from it.
const QSize kStartSize(634, 562);

// Maps the widget's top-left corner into band coordinates and keeps its size. QWidget::mapTo
// requires band to be an ancestor of widget, though not necessarily its direct parent.
QRect GeometryIn(const QWidget* widget, const QWidget* band) {
    return QRect(widget->mapTo(band, QPoint(0, 0)), widget->size());
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layoutFollowsTheWindow_data();
    void layoutFollowsTheWindow();
    void cannotShrinkBelowStartSize();
    void keepsThePaletteItWasDrawnWith();
    void volumeLabelsStandUnderTheirPositions();
    void ribbonCommands_data();
    void ribbonCommands();
    void linkCommands_data();
    void linkCommands();
    void openingADropDownAloneDoesNothing_data();
    void openingADropDownAloneDoesNothing();

private:
    // Searches every descendant of the form by objectName. A missing name calls qFatal, which
    // stops the whole run rather than failing one test, so a renamed control shows up at once. It
    // is valid only between init and cleanup, while form exists.
    template <class T = QWidget> T* find(const char* name) const {
        T* widget = form->findChild<T*>(QLatin1String(name));
        if (!widget) qFatal("no control named %s", name);
        return widget;
    }

    QuietMakerSite site;
    // Made anew in init and released in cleanup, so findChild never returns a control left over
    // from an earlier test.
    std::unique_ptr<TMainForm> form;
};

void MainWindowTest::init() {
    form = std::make_unique<TMainForm>();
    site.serve();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Every expected rectangle in layoutFollowsTheWindow assumes this starting size, so a mismatch
    // here would make those comparisons meaningless.
    QCOMPARE(form->size(), kStartSize);
}

void MainWindowTest::cleanup() {
    // Destroys the window before the next init creates another, so only one form exists at a time.
    form.reset();
}

// The palette the windows keep on any desktop is the one they were drawn
// with, Qt's light Fusion palette, colour for colour, so that on a desktop
// without a palette of its own nothing changes; the window and the
// controls in it hold every colour of it.
void MainWindowTest::keepsThePaletteItWasDrawnWith() {
    // QStyleFactory::create hands ownership of the new style to the caller, so unique_ptr deletes
    // it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = fusion->standardPalette();
    const QPalette drawn = DrawnPalette();
    QStringList differing;
    // Every colour group crossed with every colour role, so a single missed role still fails the
    // test.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = QPalette::ColorGroup(group);
            const auto r = QPalette::ColorRole(role);
            // Fusion reckons some of them in HSV: the same colour, told apart
            // by ==.
            if (drawn.color(g, r).rgba() != light.color(g, r).rgba())
                differing << QStringLiteral("group %1 role %2: %3, not %4")
                                 .arg(group)
                                 .arg(role)
                                 .arg(drawn.color(g, r).name(QColor::HexArgb),
                                      light.color(g, r).name(QColor::HexArgb));
            // Each listed control must hold its own brush for every group and role, or the desktop
            // palette could replace that colour.
            for (const char* name : {"InputLabel", "InputEdit", "DataMemo", "StatusPanel0"})
                if (!find(name)->palette().isBrushSet(g, r))
                    differing << QStringLiteral("%1 leaves group %2 role %3 to the desktop")
                                     .arg(QLatin1String(name))
                                     .arg(group)
                                     .arg(role);
        }
    // All differences are collected first, so a single run reports every mismatch.
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join("\n")));
}

// Each control's place in its band at the start size. How it follows a
// resize: "w" grows with the width, "h" with the height, "x" keeps its
// distance from the right edge, "y" from the bottom edge.
void MainWindowTest::layoutFollowsTheWindow_data() {
    QTest::addColumn<QString>("band");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QString>("follows");

    // The bands stack with no gaps: 102 + 100 + 285 + 50 + 25 = 562, the start height.
    QTest::newRow("MainRibbon") << "CentralPanel" << QRect(0, 0, 634, 102) << "w";
    QTest::newRow("InputRow") << "CentralPanel" << QRect(0, 102, 634, 100) << "w";
    QTest::newRow("ListBand") << "CentralPanel" << QRect(0, 202, 634, 285) << "wh";
    QTest::newRow("BottomRow") << "CentralPanel" << QRect(0, 487, 634, 50) << "wy";
    QTest::newRow("MainStatusBar") << "CentralPanel" << QRect(0, 537, 634, 25) << "wy";
    // 433 + 199 = 632 leaves 2 pixels to the right edge; "x" keeps that gap as the window widens.
    QTest::newRow("TopLogo") << "CentralPanel" << QRect(433, 0, 199, 88) << "x";
    // Both labels end at 84, 8 pixels left of their boxes, with room for
    // their text.
    QTest::newRow("AmazonSiteLabel") << "InputRow" << QRect(12, 28, 72, 13) << "";
    QTest::newRow("AmazonSiteCB") << "InputRow" << QRect(92, 25, 225, 21) << "";
    QTest::newRow("InputLabel") << "InputRow" << QRect(12, 60, 72, 13) << "";
    QTest::newRow("InputEdit") << "InputRow" << QRect(92, 57, 225, 21) << "";
    QTest::newRow("VolumeLabel") << "InputRow" << QRect(344, 28, 90, 13) << "";
    QTest::newRow("TrackBar") << "InputRow" << QRect(337, 40, 232, 36) << "";
    QTest::newRow("LowLabel") << "InputRow" << QRect(363, 68, 24, 13) << "";
    QTest::newRow("MediumLabel") << "InputRow" << QRect(438, 68, 44, 13) << "";
    QTest::newRow("HighLabel") << "InputRow" << QRect(526, 68, 26, 13) << "";
    // The memo leaves an 8-pixel margin on each side: 8 + 618 + 8 = 634 and 8 + 269 + 8 = 285.
    QTest::newRow("DataMemo") << "ListBand" << QRect(8, 8, 618, 269) << "wh";
    QTest::newRow("CopyBtn") << "BottomRow" << QRect(8, 1, 100, 40) << "";
    QTest::newRow("ClearBtn") << "BottomRow" << QRect(119, 1, 100, 40) << "";
    QTest::newRow("GoogleBtn") << "BottomRow" << QRect(232, 1, 100, 40) << "";
    QTest::newRow("GoDaddyBtn") << "BottomRow" << QRect(343, 1, 100, 40) << "";
    QTest::newRow("StatusPanel0") << "MainStatusBar" << QRect(0, 0, 150, 25) << "";
    QTest::newRow("StatusPanel1") << "MainStatusBar" << QRect(150, 0, 150, 25) << "";
    // The last panel takes the remaining width, 300 + 334 = 634, and so it is the only panel that
    // grows.
    QTest::newRow("StatusPanel2") << "MainStatusBar" << QRect(300, 0, 334, 25) << "w";
}

void MainWindowTest::layoutFollowsTheWindow() {
    QFETCH(QString, band);
    QFETCH(QRect, start);
    QFETCH(QString, follows);
    // The row tag is the control's name; the band name is converted to Latin-1 because find takes
    // a char pointer.
    const QWidget* control = find(QTest::currentDataTag());
    const QWidget* container = find(band.toLatin1().constData());

    // Grown, then back to the start size: only the list band takes the change.
    for (const QSize size : {kStartSize, QSize(900, 760), kStartSize}) {
        form->resize(size);
        // Waits for the new size, because a resize of a shown window can arrive after the call
        // returns.
        QTRY_COMPARE(form->size(), size);
        // Lets pending layout requests run, so the geometry is measured after the layout has
        // reacted.
        QCoreApplication::processEvents();
        // At 900x760, dw = 266 and dh = 198, so ListBand is expected at (0, 202, 900, 483) and
        // BottomRow at top 685. The final pass with dw = dh = 0 expects the start rectangles
        // again.
        const int dw = size.width() - kStartSize.width();
        const int dh = size.height() - kStartSize.height();
        QRect expected = start;
        if (follows.contains(u'w')) expected.setWidth(start.width() + dw);
        if (follows.contains(u'h')) expected.setHeight(start.height() + dh);
        if (follows.contains(u'x')) expected.moveLeft(start.left() + dw);
        if (follows.contains(u'y')) expected.moveTop(start.top() + dh);
        QCOMPARE(GeometryIn(control, container), expected);
    }
}

void MainWindowTest::cannotShrinkBelowStartSize() {
    form->resize(300, 200);
    QCoreApplication::processEvents();
    // The request for 300x200 must be refused at the start size, and the minimum size must be that
    // same size.
    QCOMPARE(form->size(), kStartSize);
    QCOMPARE(form->minimumSize(), kStartSize);
}

// Each of "low", "medium" and "high" is centred under the handle's place for
// its position, and the tick marks end above the labels.
void MainWindowTest::volumeLabelsStandUnderTheirPositions() {
    const auto* slider = find<InsetSlider>("TrackBar");
    QStyleOptionSlider option;
    option.initFrom(slider);
    // The track area InsetSlider reports is used in place of the whole widget, so handle positions
    // come out where the track is actually drawn.
    option.rect = slider->trackArea();
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.subControls = QStyle::SC_All;
    // Low, Medium and High are matched to slider values 0, 1 and 2 in turn.
    int value = 0;
    for (const char* name : {"LowLabel", "MediumLabel", "HighLabel"}) {
        const auto* label = find<QLabel>(name);
        // Both the position and the value are set, so the style places the handle at this step.
        option.sliderPosition = option.sliderValue = value++;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider);
        const QFontMetrics metrics(label->font());
        // This is the rectangle the label's text actually fills, given its alignment, not the
        // label's own box.
        const QRect text =
            metrics.boundingRect(label->contentsRect(), int(label->alignment()), label->text());
        // Both centres are mapped to form coordinates, because the slider and the labels can have
        // different parents.
        const QPoint handleCentre = slider->mapTo(form.get(), handle.center());
        const QPoint textCentre = label->mapTo(form.get(), text.center());
        QVERIFY2(qAbs(handleCentre.x() - textCentre.x()) <= 4,
                 qPrintable(QStringLiteral("%1: handle at %2, text at %3")
                                .arg(name)
                                .arg(handleCentre.x())
                                .arg(textCentre.x())));
        // The track area's bottom must lie above the top of the text, so tick marks cannot overlap
        // the labels.
        QVERIFY(slider->mapTo(form.get(), option.rect.bottomLeft()).y() <
                label->mapTo(form.get(), text.topLeft()).y());
    }
}

// The ribbon's groups, their commands in order, and each command's state.
void MainWindowTest::ribbonCommands_data() {
    // The first entry is the group's caption, which takeFirst removes; the rest are the button
    // texts in order.
    QTest::addColumn<QStringList>("captions");
    // The menu items of all of the group's buttons, joined in button order.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("FileGroup") << QStringList{"File", "Close", "Save"}
                               << QStringList{"Save to TXT", "Save to CSV", "Save with Sources"}
                               << true;
    QTest::newRow("OtherGroup") << QStringList{"Other", "About", "Help", "Facebook", "Cool"}
                                << QStringList{"Help Videos", "Members Login"} << true;
    QTest::newRow("ControlsGroup")
        << QStringList{"Controls", "Start", "Abort"} << QStringList{} << true;
}

void MainWindowTest::ribbonCommands() {
    QFETCH(QStringList, captions);
    QFETCH(QStringList, items);
    const auto* group = find<RibbonGroup>(QTest::currentDataTag());
    QCOMPARE(group->caption(), captions.takeFirst());

    QStringList shown;
    QStringList menuItems;
    // The ordered comparison below relies on findChildren returning the buttons in the order they
    // became children.
    for (const QToolButton* button : group->findChildren<QToolButton*>()) {
        shown << button->text();
        QCOMPARE(button->iconSize(), QSize(32, 32));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
        // At start AbortBtn is expected to be the only disabled button.
        QCOMPARE(button->isEnabled(), button->objectName() != "AbortBtn");
        if (const QMenu* menu = button->menu()) {
            // InstantPopup makes a click on the button open its menu directly.
            QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
            for (const QAction* item : menu->actions()) {
                menuItems << item->text();
                QVERIFY2(!item->icon().isNull(), qPrintable(item->text()));
            }
        }
    }
    QCOMPARE(shown, captions);
    QCOMPARE(menuItems, items);
    // These form-wide start-state checks repeat for every row.
    QCOMPARE(find<RibbonBar>("MainRibbon")->tabCaption(), QString("Home"));
    QVERIFY(find<QProgressBar>("ProgressBar1")->isHidden());
    QCOMPARE(find<QSlider>("TrackBar")->value(), 0);
}

// Each link command opens exactly its page; the logo and "Cool" open the same.
void MainWindowTest::linkCommands_data() {
    QTest::addColumn<QString>("page");

    QTest::newRow("HelpVideos1") << MainFrm::HelpURL;
    QTest::newRow("MembersLogin1") << MainFrm::LoginURL;
    QTest::newRow("FacebookBtn") << MainFrm::FacebookURL;
    QTest::newRow("ResourcesBtn") << MainFrm::ResourcesURL;
    QTest::newRow("GoogleBtn") << "https://adwords.google.com/select/KeywordToolExternal";
    QTest::newRow("GoDaddyBtn") << MainFrm::GoDaddyURL;
    QTest::newRow("TopLogo") << MainFrm::ResourcesURL;
}

void MainWindowTest::linkCommands() {
    QFETCH(QString, page);
    // Each page must be either under the example.com site over http or any https address.
    QVERIFY(page.startsWith("http://www.example.com/") || page.startsWith("https://"));
    OpenedUrls opened;
    const QString name = QTest::currentDataTag();
    // Menu entries are QActions, not widgets, so a matching action is triggered; otherwise the
    // widget with that name is clicked.
    if (auto* item = form->findChild<QAction*>(name))
        item->trigger();
    else
        QTest::mouseClick(find(name.toLatin1().constData()), Qt::LeftButton);
    // Exactly one URL must be recorded: a second open or none at all fails.
    QCOMPARE(opened.urls, QStringList{page});
}

void MainWindowTest::openingADropDownAloneDoesNothing_data() {
    // A column is needed to add rows; its value is never fetched, because the tag names the
    // button.
    QTest::addColumn<int>("unused");
    QTest::newRow("SaveBtn") << 0;
    QTest::newRow("HelpBtn") << 0;
}

void MainWindowTest::openingADropDownAloneDoesNothing() {
    OpenedUrls opened;
    ScriptedDialogs dialogs;
    auto* button = find<QToolButton>(QTest::currentDataTag());
    QMenu* menu = button->menu();
    bool shown = false;
    // The user opens the list and clicks away from it.
    connect(menu, &QMenu::aboutToShow, this, [&] {
        shown = true;
        // The hide is queued so it runs inside the menu's own event loop after it has shown. This
        // closes the menu the way clicking elsewhere would and lets mouseClick return.
        QMetaObject::invokeMethod(menu, &QMenu::hide, Qt::QueuedConnection);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Proves the menu really opened; otherwise the empty checks below would pass trivially.
    QVERIFY(shown);
    QVERIFY(opened.urls.isEmpty());
    QVERIFY(dialogs.boxes.isEmpty());
    QVERIFY(dialogs.saveRequests.isEmpty());
}

// QTEST_MAIN supplies main; the moc include is required because the Q_OBJECT class is defined in
// this .cpp.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
