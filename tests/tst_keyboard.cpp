// The main window from the keyboard alone: where the focus starts, the tab
// order, names for screen readers, and the controls that need more than
// Space to be worked.
#include "common/ProgramState.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/ClickableLabel.h"
#include "tests/support/FakeServer.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScreenCheck.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// The tab order while no run goes on (Abort, right after Start, is then
// disabled and skipped); Tab from the last goes round to the first.
const QStringList kTabOrder = {"InputEdit",  "AmazonSiteCB", "TrackBar",     "GoBtn",
                               "DataMemo",   "CopyBtn",      "ClearBtn",     "GoogleBtn",
                               "GoDaddyBtn", "CloseBtn",     "SaveBtn",      "AboutBtn",
                               "HelpBtn",    "FacebookBtn",  "ResourcesBtn", "TopLogo"};

// The list takes Tab as text, so the keys that leave it carry Ctrl.
Qt::KeyboardModifiers LeavingModifiers(const QWidget* from) {
    // Every widget but the plain-text list is left with a plain Tab; tabOrder adds Shift itself
    // for Backtab.
    return qobject_cast<const QPlainTextEdit*>(from) ? Qt::ControlModifier : Qt::NoModifier;
}

QString FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void focusStartsInTheSeedBox();
    void tabOrder_data();
    void tabOrder();
    void everyControlIsATabStopWithAName();
    void dropDownsOpenFromTheKeyboard_data();
    void dropDownsOpenFromTheKeyboard();
    void logoLinkFollowsSpaceAndEnter_data();
    void logoLinkFollowsSpaceAndEnter();
    void runStartedAndAbortedFromTheKeyboard();
    void chooserPassesOverHeadings_data();
    void chooserPassesOverHeadings();

private:
    // qFatal ends the whole test run when a name is not found, so a renamed control stops
    // everything rather than leaving a null pointer to dereference.
    template <class T = QWidget> T* find(const QString& name) const {
        T* widget = form->findChild<T*>(name);
        if (!widget) qFatal("no control named %s", qPrintable(name));
        return widget;
    }
    void focusOn(const QString& name) {
        find(name)->setFocus(Qt::OtherFocusReason);
        // QTRY_COMPARE polls while processing events, since focus may be handed over only once
        // events are delivered.
        QTRY_COMPARE(FocusName(), name);
    }

    QuietMakerSite site;
    std::unique_ptr<TMainForm> form;
};

void KeyboardTest::init() {
    // Each test function gets a new, shown and active form, and cleanup destroys it, so focus and
    // run state never carry over.
    form = std::make_unique<TMainForm>();
    site.serve();
    QVERIFY(ShowActive(*form));
}

void KeyboardTest::cleanup() {
    form.reset();
}

void KeyboardTest::focusStartsInTheSeedBox() {
    QCOMPARE(FocusName(), QString("InputEdit"));
}

void KeyboardTest::tabOrder_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // 16 names give 16 rows; the modulo wraps the last, so TopLogo at index 15 goes to
    // kTabOrder[0], InputEdit.
    for (qsizetype i = 0; i < kTabOrder.size(); ++i) {
        const QString& from = kTabOrder[i];
        const QString& to = kTabOrder[(i + 1) % kTabOrder.size()];
        QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
    }
}

// Tab goes one step forward and Shift+Tab the same step back.
void KeyboardTest::tabOrder() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    focusOn(from);
    // The modifiers follow the widget being left: in the row from GoBtn to DataMemo, Tab carries
    // none, but Backtab from DataMemo carries Ctrl as well as Shift.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, LeavingModifiers(find(from)));
    QCOMPARE(FocusName(), to);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ShiftModifier | LeavingModifiers(find(to)));
    QCOMPARE(FocusName(), from);
}

// Whatever can be worked with the mouse is a tab stop, and each stop has a
// name a screen reader can say: its own text, or a name given for it.
void KeyboardTest::everyControlIsATabStopWithAName() {
    QStringList controls;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QSlider*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<ClickableLabel*>(widget);
        // AbortBtn is skipped because it is disabled between runs; widgets hidden in the form are
        // skipped too.
        if (!control || !widget->isVisibleTo(form.get()) || widget->objectName() == "AbortBtn")
            continue;
        controls << widget->objectName();
        // TabFocus is a bit in the policy, so StrongFocus and WheelFocus pass as well.
        QVERIFY2(widget->focusPolicy() & Qt::TabFocus, qPrintable(widget->objectName()));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(widget->objectName()));
    }
    // Sorting both lists checks them as sets: every tab stop is found as a control, and no control
    // lies outside kTabOrder.
    controls.sort();
    QStringList expected = kTabOrder;
    expected.sort();
    QCOMPARE(controls, expected);
}

void KeyboardTest::dropDownsOpenFromTheKeyboard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Two buttons times four keys give eight rows.
    for (const char* button : {"SaveBtn", "HelpBtn"}) {
        QTest::addRow("%s, Space", button) << button << int(Qt::Key_Space);
        QTest::addRow("%s, Return", button) << button << int(Qt::Key_Return);
        QTest::addRow("%s, Enter", button) << button << int(Qt::Key_Enter);
        QTest::addRow("%s, Down", button) << button << int(Qt::Key_Down);
    }
}

// The list opens, and Down then Return carries out its first item.
void KeyboardTest::dropDownsOpenFromTheKeyboard() {
    QFETCH(QString, button);
    QFETCH(int, key);
    ScriptedDialogs dialogs;
    OpenedUrls opened;
    QMenu* menu = find<QToolButton>(button)->menu();
    QVERIFY(menu);
    bool firstItemDone = false;
    connect(menu->actions().first(), &QAction::triggered, this, [&] { firstItemDone = true; });
    // The keys are queued from aboutToShow so they arrive once the menu is up and taking events;
    // sent at once, they would reach a menu not yet shown.
    connect(menu, &QMenu::aboutToShow, this, [menu] {
        QMetaObject::invokeMethod(
            menu,
            [menu] {
                // With no item active, Down selects the first one and Return triggers it.
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            },
            Qt::QueuedConnection);
    });
    focusOn(button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_VERIFY(firstItemDone);
    QVERIFY(!menu->isVisible());
}

void KeyboardTest::logoLinkFollowsSpaceAndEnter_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void KeyboardTest::logoLinkFollowsSpaceAndEnter() {
    QFETCH(int, key);
    OpenedUrls opened;
    focusOn("TopLogo");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // A list of one URL means each key opens the resources page exactly once.
    QCOMPARE(opened.urls, QStringList{MainFrm::ResourcesURL});
}

// Space on Start runs; the focus passes to Abort, where Space stops the run.
void KeyboardTest::runStartedAndAbortedFromTheKeyboard() {
    FakeServer storefront([](const RecordedRequest&, int) {
        // Every request gets the same successful reply with one suggestion, so the run has data to
        // work on.
        return ScriptedReply::ok(SuggestionJson("q", {"idea"}));
    });
    form->IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    // abort is static, so it is cleared before the run and again after, leaving other tests a
    // cleared flag.
    MainFrm::abort = 0;
    find<QLineEdit>("InputEdit")->setText("hose");
    int steps = 0;
    QString focusDuringRun;
    connect(form.get(), &TMainForm::eventPoint, this, [&] {
        // On the second eventPoint only, the focus is recorded and Space is pressed on whatever
        // holds it, which must be Abort.
        if (++steps != 2) return;
        focusDuringRun = FocusName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    focusOn("GoBtn");
    // The checks right after this show that the run, with its eventPoint signals, finishes within
    // this key press.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(focusDuringRun, QString("AbortBtn"));
    // steps staying at 2 shows that no step was signalled after the abort.
    QCOMPARE(steps, 2);
    QCOMPARE(MainFrm::abort, 1);
    MainFrm::abort = 0;
}

void KeyboardTest::chooserPassesOverHeadings_data() {
    QTest::addColumn<QString>("from");     // the chooser's entry before
    QTest::addColumn<bool>("open");        // the keys go to the open list, then Return
    QTest::addColumn<QStringList>("keys"); // key names, else text typed
    QTest::addColumn<QString>("to");
    const QString tr = "Amazon.com.tr (TR)";
    const QString usBooks = "Amazon.com (US) · Books";
    const QString trBooks = "Amazon.com.tr (TR) · Books";
    const QString usKindle = "Amazon.com (US) · Kindle Store";
    const QString nlKindle = "Amazon.nl (NL) · Kindle Store";
    // Each row runs on the closed chooser and again on its open list: nine rows twice, plus two
    // wheel rows for the closed chooser only.
    for (const bool open : {false, true}) {
        const char* where = open ? "open list" : "closed chooser";
        QTest::addRow("%s: Down over Books", where) << tr << open << QStringList{"Down"} << usBooks;
        QTest::addRow("%s: Up over Books", where) << usBooks << open << QStringList{"Up"} << tr;
        QTest::addRow("%s: Down over Kindle Store", where)
            << trBooks << open << QStringList{"Down"} << usKindle;
        QTest::addRow("%s: Up over Kindle Store", where)
            << usKindle << open << QStringList{"Up"} << trBooks;
        QTest::addRow("%s: End", where) << tr << open << QStringList{"End"} << nlKindle;
        QTest::addRow("%s: Home", where)
            << nlKindle << open << QStringList{"Home"} << "Amazon.com (US)";
        QTest::addRow("%s: type-ahead from the top", where)
            << "Amazon.es (ES) · Books" << open << QStringList{"amazon.de"} << "Amazon.de (DE)";
        QTest::addRow("%s: type-ahead into a section", where)
            << "Amazon.com (US)" << open << QStringList{"amazon.de (de) · k"}
            << "Amazon.de (DE) · Kindle Store";
        // Typing the start of a heading's name does not stop on the heading, so the choice stays
        // at tr.
        QTest::addRow("%s: type-ahead passes over a heading", where)
            << tr << open << QStringList{"kindle"} << tr;
    }
    QTest::newRow("closed chooser: wheel down over Books")
        << tr << false << QStringList{"WheelDown"} << usBooks;
    QTest::newRow("closed chooser: wheel up over Kindle Store")
        << usKindle << false << QStringList{"WheelUp"} << trBooks;
}

// The arrow keys, Home and End, the wheel and type-ahead never stop on a
// section's heading, in the closed chooser as in its open list.
void KeyboardTest::chooserPassesOverHeadings() {
    QFETCH(QString, from);
    QFETCH(bool, open);
    QFETCH(QStringList, keys);
    QFETCH(QString, to);
    const QHash<QString, Qt::Key> named = {
        {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
    auto* chooser = find<QComboBox>("AmazonSiteCB");
    // findText gives -1 for an unknown entry, which the QCOMPARE below catches as a wrong current
    // text.
    chooser->setCurrentIndex(chooser->findText(from));
    QCOMPARE(chooser->currentText(), from);
    focusOn("AmazonSiteCB");
    QWidget* target = chooser;
    if (open) {
        chooser->showPopup();
        // When the list is open, keys go to the popup's view, and the Return below commits the
        // highlighted entry and closes it.
        target = chooser->view();
        QTRY_VERIFY(target->isVisible());
    }
    for (const QString& key : keys) {
        if (named.contains(key)) {
            QTest::keyClick(target, named.value(key));
        } else if (key.startsWith("Wheel")) {
            const QPoint centre = chooser->rect().center();
            // 120 is one wheel notch in eighths of a degree; positive y scrolls up and negative
            // scrolls down. The event goes straight to the closed chooser, never to the popup.
            QWheelEvent wheel(centre, chooser->mapToGlobal(centre), QPoint(),
                              QPoint(0, key == "WheelUp" ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(chooser, &wheel);
        } else {
            // Names that are not in the map and do not start with Wheel are typed as text for
            // type-ahead.
            QTest::keyClicks(target, key);
        }
    }
    if (open) {
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_VERIFY(!chooser->view()->isVisible());
    }
    QCOMPARE(chooser->currentText(), to);
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
