#include "common/ProgramState.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "platform/IniFile.h"
#include "tests/support/FakeServer.h"
#include "tests/support/LockedFolder.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFiles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>

namespace {

using Dialogs::Answer;
using Dialogs::Kind;

const QString kCloseQuestion = "Do you want to save your data? Click \"YES\" and use the Save "
                               "button to save the data, or click \"NO\" to close the software.";

// Runs work from inside the application's event loop, as the program does,
// and returns the loop's exit code: 0 when the program ended itself, 99 when
// it did not end within the guard time.
int RunInEventLoop(const std::function<void()>& work) {
    QTimer::singleShot(0, work);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    return QCoreApplication::exec();
}

// A shown main window whose settings file lies in a temporary folder, once
// the quiet version check of its first activation is over.
struct Window {
    Window() {
        MainFrm::SoftIniFile = folder.filePath("Quillet.ini");
        MainFrm::WorkingDir = "/home/user/Keywords/";
        MainFrm::abort = 0; // a run aborted by an earlier test would stop every fetch
        site.serve();
        form.show();
        firstCheckDone = QTest::qWaitFor([this] { return site.server.requests().size() == 1; });
    }
    QString settingsPath() const { return MainFrm::SoftIniFile; }
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& box : dialogs.boxes)
            out << box.text;
        return out;
    }

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    QuietMakerSite site;
    TMainForm form;
    bool firstCheckDone = false;
};

} // namespace

class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void firstShowClearsAndSelectsUs();
    void oneVersionCheckPerStart();
    void closePaths_data();
    void closePaths();
    void closeKeepsTheRestOfTheSettingsFile();
    void unwritableSettingsAreReportedAndTheCloseGoesOn();
    void closeFromALockedProgramFolderWritesTheUserCopy();
    void closeConfirmedDuringARunEndsWhenTheRunReturns();
    void closeDuringTheVersionCheckEndsWhenItReturns();
    void noticeLinkEndsTheProgramWithoutClosing();
};

void LifecycleTest::firstShowClearsAndSelectsUs() {
    ScriptedDialogs dialogs;
    QuietMakerSite site;
    TMainForm form;
    site.serve();
    form.DataMemo->list().SetText("left over");
    form.findChild<QComboBox*>("AmazonSiteCB")->setCurrentIndex(1);
    form.show();
    QCOMPARE(form.DataMemo->list().Count(), 0);
    QCOMPARE(form.findChild<QLabel*>("StatusPanel0")->text(), QString("Total: 0"));
    QCOMPARE(form.findChild<QComboBox*>("AmazonSiteCB")->currentIndex(), 0);
    QVERIFY(form.findChild<QLineEdit*>("InputEdit")->text().isEmpty());
    QCOMPARE(form.findChild<QSlider*>("TrackBar")->value(), 0);

    // Only the first showing clears.
    form.DataMemo->list().SetText("kept");
    form.hide();
    form.show();
    QCOMPARE(form.DataMemo->list().Count(), 1);
}

// Modal windows, other windows and minimising come and go; the site is asked
// once.
void LifecycleTest::oneVersionCheckPerStart() {
    Window w;
    QVERIFY(w.firstCheckDone);

    QWidget other;
    other.show();
    for (int round = 0; round < 3; ++round) {
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w.form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        w.form.showMinimized();
        w.form.showNormal();
        w.form.findChild<QToolButton*>("AboutBtn")->click();
        QCoreApplication::processEvents();
    }
    QCOMPARE(w.site.server.requests().size(), 1);
    QVERIFY(w.dialogs.boxes.isEmpty());
}

void LifecycleTest::closePaths_data() {
    QTest::addColumn<QString>("text"); // "<none>": no lines
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<int>("answer"); // what the user answers, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("stays");

    const int yes = int(Answer::Yes);
    const int no = int(Answer::No);
    for (const bool command : {false, true}) {
        const char* via = command ? "Close command" : "close box";
        QTest::addRow("empty list, %s", via) << "<none>" << command << yes << false << false;
        QTest::addRow("blank list, %s", via) << " \t\n  \n" << command << yes << false << false;
        QTest::addRow("keywords, Yes, %s", via) << "red\nblue" << command << yes << true << true;
        QTest::addRow("keywords, No, %s", via) << "red\nblue" << command << no << true << false;
    }
}

void LifecycleTest::closePaths() {
    QFETCH(QString, text);
    QFETCH(bool, byCommand);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, stays);
    Window w;
    if (text != "<none>") w.form.DataMemo->list().SetText(text);
    w.dialogs.answerNext(Answer(answer));

    if (byCommand)
        w.form.findChild<QToolButton*>("CloseBtn")->click();
    else
        w.form.close();

    QCOMPARE(w.boxTexts(), asked ? QStringList{kCloseQuestion} : QStringList{});
    if (asked) QCOMPARE(w.dialogs.boxes[0].kind, Kind::Confirmation);
    QCOMPARE(w.form.isVisible(), stays);
    QCOMPARE(ReadBytes(w.settingsPath()),
             stays ? QByteArray("<missing>")
                   : QByteArray("[SETTINGS]\nWorkingDir=/home/user/Keywords/\n"));
}

void LifecycleTest::closeKeepsTheRestOfTheSettingsFile() {
    Window w;
    WriteBytes(w.settingsPath(), "; my notes\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\n"
                                 "WorkingDir=/old/\r\nOther=1\r\n");
    w.form.close();
    QCOMPARE(ReadBytes(w.settingsPath()),
             QByteArray("; my notes\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\n"
                        "WorkingDir=/home/user/Keywords/\r\nOther=1\r\n"));
    QVERIFY(!w.form.isVisible());
}

void LifecycleTest::unwritableSettingsAreReportedAndTheCloseGoesOn() {
    Window w;
    MainFrm::SoftIniFile = w.folder.filePath("no-such-folder/Quillet.ini");
    w.form.close();
    QCOMPARE(w.boxTexts(), QStringList{"Unable to write to " + MainFrm::SoftIniFile + "."});
    QCOMPARE(w.dialogs.boxes[0].kind, Kind::Error);
    QVERIFY(!w.form.isVisible());
}

// An installed program's folder is not the user's: the close writes the
// settings into the user's folder, quietly, and the program knows its
// settings file by the same name as before.
void LifecycleTest::closeFromALockedProgramFolderWritesTheUserCopy() {
    Window w;
    QFile::setPermissions(w.folder.path(), QFile::Permissions::fromInt(0x7777));
    const LockedFolder programFolder(w.folder.path(), "Quillet", "");
    const QString userFolder = w.folder.filePath("config/Quillet");
    IniFile::SetUserFolder(userFolder);
    const auto restore = qScopeGuard([] { IniFile::SetUserFolder({}); });
    MainFrm::SoftIniFile = programFolder.filePath("Quillet.ini");
    {
        ActAsUser user;
        if (!user.failure().isEmpty()) QSKIP(qPrintable(user.failure()));
        w.form.close();
    }
    QVERIFY(w.dialogs.boxes.isEmpty());
    QVERIFY(!w.form.isVisible());
    QCOMPARE(MainFrm::SoftIniFile, programFolder.filePath("Quillet.ini"));
    QCOMPARE(ReadBytes(userFolder + "/Quillet.ini"),
             QByteArray("[SETTINGS]\nWorkingDir=/home/user/Keywords/\n"));
    QVERIFY(!QFile::exists(MainFrm::SoftIniFile));
}

// The close is confirmed at the third step of a run: the settings are
// written at once, the window stays while the run goes on, and the program
// ends once when the run returns, without asking again.
void LifecycleTest::closeConfirmedDuringARunEndsWhenTheRunReturns() {
    FakeServer storefront([](const RecordedRequest&, int) {
        return ScriptedReply::ok(SuggestionJson("q", {"new idea"}));
    });
    Window w;
    w.form.IdHTTP1.setConnectTo(storefront.routes({kUsCompletionHost, kUkCompletionHost}));
    w.form.DataMemo->list().SetText("kept keyword");
    w.form.findChild<QLineEdit*>("InputEdit")->setText("hose");
    w.form.findChild<QSlider*>("TrackBar")->setValue(1);
    w.dialogs.answerNext(Answer::No);

    int step = 0;
    bool visibleAfterClose = true;
    QObject::connect(&w.form, &TMainForm::eventPoint, [&] {
        ++step;
        if (step == 3) {
            w.form.close();
            w.form.close(); // a second request while ending asks nothing
        }
        if (step > 3) visibleAfterClose = visibleAfterClose && w.form.isVisible();
        if (step == 6) w.form.findChild<QToolButton*>("AbortBtn")->click();
    });
    const int code = RunInEventLoop([&] { w.form.findChild<QToolButton*>("GoBtn")->click(); });

    QCOMPARE(code, 0);
    QCOMPARE(step, 6);
    QVERIFY(visibleAfterClose);
    QCOMPARE(w.boxTexts(), QStringList{kCloseQuestion});
    QCOMPARE(ReadBytes(w.settingsPath()),
             QByteArray("[SETTINGS]\nWorkingDir=/home/user/Keywords/\n"));
    QCOMPARE(w.form.findChild<QLabel*>("StatusPanel1")->text(), QString("Done"));
}

// The site holds its answer until the user has closed the window, so the
// close always lands while the check waits.
void LifecycleTest::closeDuringTheVersionCheckEndsWhenItReturns() {
    Window w;
    std::atomic<bool> closed = false;
    FakeServer heldSite([&closed](const RecordedRequest&, int) {
        for (int waited = 0; !closed && waited < 10000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ScriptedReply::ok("2.0.0.0", "text/plain");
    });
    MainFrm::VersionURL = QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword")
                              .arg(heldSite.port());
    bool visibleWhileChecking = false;
    const int code = RunInEventLoop([&] {
        // Runs at the first pending-event point inside the check.
        QTimer::singleShot(0, &w.form, [&] {
            w.form.close();
            visibleWhileChecking = w.form.isVisible();
            closed = true;
        });
        w.form.CheckVersion();
    });
    QCOMPARE(code, 0);
    QVERIFY(closed);
    QVERIFY(visibleWhileChecking);
    QVERIFY(w.dialogs.boxes.isEmpty());
    QCOMPARE(ReadBytes(w.settingsPath()),
             QByteArray("[SETTINGS]\nWorkingDir=/home/user/Keywords/\n"));
}

// The notice's link opens the download page and ends the program, with no
// question about the list and no settings written.
void LifecycleTest::noticeLinkEndsTheProgramWithoutClosing() {
    Window w;
    OpenedUrls opened;
    TVersionForm notice(&w.form);
    FakeServer newerSite(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("2.0.0.1", "text/plain"); });
    MainFrm::VersionURL = QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword")
                              .arg(newerSite.port());
    MainFrm::SOFTVERSION = "2.0.0.0";
    w.form.DataMemo->list().SetText("unsaved keyword");
    WriteBytes(w.settingsPath(), "[SETTINGS]\nWorkingDir=/before/\n");
    w.dialogs.whileModal = [](QDialog& shown) {
        QTest::mouseClick(shown.findChild<QWidget*>("VersionsLabel"), Qt::LeftButton);
    };

    const int code = RunInEventLoop([&] { w.form.CheckVersion(); });
    QCOMPARE(code, 0);
    QCOMPARE(w.dialogs.modals, QStringList{"TVersionForm"});
    QCOMPARE(opened.urls, QStringList{MainFrm::DownloadURL + "?s=keyword&ver=2.0.0.0"});
    QVERIFY(w.dialogs.boxes.isEmpty());
    QCOMPARE(ReadBytes(w.settingsPath()), QByteArray("[SETTINGS]\nWorkingDir=/before/\n"));
    QVERIFY(w.form.isVisible());
}

QTEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
