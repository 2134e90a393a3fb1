/*
 * Qt Test cases for the about window and the main window's About command. They check the centring
 * arithmetic of CenteredOver and which addresses IsShellLink accepts. They also check the modal
 * showing started from AboutBtn, which addresses the logo, Resources and the credit links open,
 * the fixed layout and tooltips, and how the default button follows the focus. Each _data slot
 * feeds rows that its test reads with QFETCH. OpenedUrls and ScriptedDialogs are built before the
 * windows, and the tests read the addresses and modal showings they record.
 */
#include "common/ProgramState.h"
#include "dialogs/AboutFrm.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/WindowPlacement.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class AboutTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void shellLinks_data();
    void shellLinks();
    void aboutCommandShowsVersionCentredOverMainWindow_data();
    void aboutCommandShowsVersionCentredOverMainWindow();
    void pagesOpenAndWindowStaysOpen_data();
    void pagesOpenAndWindowStaysOpen();
    void creditLinksOpenOnLeftButtonOnly();
    void looksAsDrawn();
    void onlyTheButtonReturnWouldPressLooksIt();
};

void AboutTest::placement_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QPoint>("expected");
    const QRect desktop(0, 0, 1920, 1080);

    // Window size 461x585. x = 100 + (1000-461)/2 = 100 + 269 = 369; y = 50 + (700-585)/2 = 50 +
    // 57 = 107.
    QTest::newRow("centred") << QRect(100, 50, 1000, 700) << desktop << QPoint(369, 107);
    // A negative half truncates toward zero: x = 100 + (-161)/2 = 100 - 80 = 20; y = 200 +
    // (-285)/2 = 200 - 142 = 58.
    QTest::newRow("odd halves truncate toward zero")
        << QRect(100, 200, 300, 300) << desktop << QPoint(20, 58);
    // The centred x would be -500 + 69 = -431, so it is held at the desktop's left edge, 0.
    QTest::newRow("left of the desktop") << QRect(-500, 50, 600, 700) << desktop << QPoint(0, 107);
    QTest::newRow("above the desktop") << QRect(100, -300, 1000, 400) << desktop << QPoint(369, 0);
    // x = -80 lies inside a desktop starting at -1280 and stays. y would be -142 and is held at
    // the desktop's top, 40.
    QTest::newRow("desktop not at zero")
        << QRect(0, 0, 300, 300) << QRect(-1280, 40, 3200, 1040) << QPoint(-80, 40);
}

void AboutTest::placement() {
    QFETCH(QRect, owner);
    QFETCH(QRect, desktop);
    QFETCH(QPoint, expected);
    // 461x585 is the about window's own size, which looksAsDrawn checks.
    QCOMPARE(CenteredOver(owner, QSize(461, 585), desktop), expected);
}

void AboutTest::shellLinks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << "http://www.example.com/" << true;
    QTest::newRow("https") << "https://invent.kde.org/" << true;
    QTest::newRow("mail") << "mailto:team@example.com" << true;
    // Any scheme followed by "://" counts, as does mailto. Bare hosts, relative pages, javascript:
    // and the empty string do not.
    QTest::newRow("other scheme with ://") << "ftp://example.com/file" << true;
    QTest::newRow("no scheme") << "www.example.com" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("relative") << "help.php" << false;
    QTest::newRow("empty") << "" << false;
}

void AboutTest::shellLinks() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QCOMPARE(IsShellLink(address), opens);

    OpenedUrls opened;
    TAboutForm about;
    about.HTMLabelAnchorClick(address);
    // The anchor handler passes an address on once when IsShellLink accepts it, and opens nothing
    // otherwise.
    QCOMPARE(opened.urls, opens ? QStringList{address} : QStringList{});
}

void AboutTest::aboutCommandShowsVersionCentredOverMainWindow_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("stamped") << "2.0.0.0";
    QTest::newRow("no stamp") << "";
}

// About shows the one about window modally, labelled with the version and
// centred over the main window; its Close button ends the showing.
void AboutTest::aboutCommandShowsVersionCentredOverMainWindow() {
    QFETCH(QString, version);
    ScriptedDialogs dialogs;
    QuietMakerSite site;
    TMainForm form;
    TAboutForm about(&form);
    site.serve();
    // The version is set before the command runs. With the empty row the label reads just
    // "Version: ".
    MainFrm::SOFTVERSION = version;
    form.setGeometry(100, 50, 1000, 700);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    bool closedByButton = false;
    // The hook runs while the dialog is modal, so every check here happens before the command
    // returns.
    dialogs.whileModal = [&](QDialog& shown) {
        QCOMPARE(&shown, static_cast<QDialog*>(&about));
        QCOMPARE(about.findChild<QLabel*>("VersionLabel")->text(), "Version: " + version);
        // The expected position comes from the live frame geometry and virtual desktop, not from
        // fixed numbers.
        QCOMPARE(about.pos(), CenteredOver(form.frameGeometry(), about.frameGeometry().size(),
                                           form.screen()->virtualGeometry()));
        QCOMPARE(about.focusWidget(), about.findChild<QWidget*>("CloseBtn"));
        QTest::mouseClick(about.findChild<QPushButton*>("CloseBtn"), Qt::LeftButton);
        // The flag is true only if the Close click hid the window inside the modal run.
        closedByButton = !about.isVisible();
    };
    form.findChild<QAbstractButton*>("AboutBtn")->click();
    // Exactly one modal showing happened, and it was the about window.
    QCOMPARE(dialogs.modals, QStringList{"TAboutForm"});
    QVERIFY(closedByButton);
}

void AboutTest::pagesOpenAndWindowStaysOpen_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("logo") << "Image1" << false;
    QTest::newRow("logo, Space") << "Image1" << true;
    QTest::newRow("Resources") << "ResourcesBtn" << false;
}

void AboutTest::pagesOpenAndWindowStaysOpen() {
    QFETCH(QString, control);
    QFETCH(bool, byKeyboard);
    OpenedUrls opened;
    TAboutForm about;
    about.show();
    auto* target = about.findChild<QWidget*>(control);
    if (byKeyboard) {
        // Space reaches the logo only if Tab can give it focus.
        QCOMPARE(target->focusPolicy(), Qt::TabFocus);
        QTest::keyClick(target, Qt::Key_Space);
    } else {
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QCOMPARE(opened.urls, QStringList{MainFrm::ResourcesURL});
    // Opening the page leaves the about window shown.
    QVERIFY(about.isVisible());
}

// A click on the first link of the credits (the third line) opens it with the
// left button only.
void AboutTest::creditLinksOpenOnLeftButtonOnly() {
    OpenedUrls opened;
    TAboutForm about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* credits = about.findChild<QLabel*>("HTMLabel1");
    const int line = credits->fontMetrics().lineSpacing();
    // The point x = 10 lies at mid-height of the third line. For example, a line spacing of 16
    // gives y = 32 + 8 = 40.
    const QPoint firstLink(10, 2 * line + line / 2);

    QTest::mouseClick(credits, Qt::RightButton, {}, firstLink);
    QTest::mouseClick(credits, Qt::MiddleButton, {}, firstLink);
    // Right and middle clicks on the link open nothing.
    QVERIFY(opened.urls.isEmpty());
    QTest::mouseClick(credits, Qt::LeftButton, {}, firstLink);
    QCOMPARE(opened.urls, QStringList{"http://www.example.com/"});
    QVERIFY(about.isVisible());
}

void AboutTest::looksAsDrawn() {
    TAboutForm about;
    QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(about.size(), QSize(461, 585));
    // The panel is inset 8 px on the left and top, which leaves 9 px on the right and 8 px at the
    // bottom of 461x585.
    QCOMPARE(about.findChild<QWidget*>("AdvPanel2")->geometry(), QRect(8, 8, 444, 569));
    const auto* resources = about.findChild<QPushButton*>("ResourcesBtn");
    const auto* close = about.findChild<QPushButton*>("CloseBtn");
    QCOMPARE(resources->geometry(), QRect(18, 513, 100, 35));
    QCOMPARE(close->geometry(), QRect(339, 514, 95, 35));
    QCOMPARE(resources->toolTip(), QString("Earn 50% commissions ... click here now!"));
    QCOMPARE(close->toolTip(), QString("Click here to close"));
    // Tab order runs from Close to Resources.
    QCOMPARE(close->nextInFocusChain(), resources);
    const QString credits = about.findChild<QLabel*>("HTMLabel1")->text();
    // Each fragment is its own failure message, so a failing check names the missing text.
    for (const char* page : {"\"http://www.example.com/\"", "resources.php", "help.php",
                             "updates.php", "Designed and developed by the Quillet team"})
        QVERIFY2(credits.contains(QLatin1String(page)), page);
}

// Close is the default button; while Resources has the focus, Return
// presses Resources, and only Resources looks the default.
void AboutTest::onlyTheButtonReturnWouldPressLooksIt() {
    TAboutForm about;
    about.show();
    about.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    auto* close = about.findChild<QPushButton*>("CloseBtn");
    auto* resources = about.findChild<QPushButton*>("ResourcesBtn");
    // Close holds the focus as soon as the window is active.
    QCOMPARE(QApplication::focusWidget(), close);
    QVERIFY(close->isDefault());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), resources);
    QVERIFY(resources->isDefault());
    QVERIFY(!close->isDefault());
    // A focused widget that is not a button hands default status back to Close.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // to the artwork
    QVERIFY(close->isDefault());
    QVERIFY(!resources->isDefault());
}

QTEST_MAIN(AboutTest)
#include "tst_about.moc"
