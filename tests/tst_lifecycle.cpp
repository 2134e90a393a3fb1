#include "common/ProgramState.h"
#include "common/header.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "platform/files/IniFile.h"
#include "tests/support/FakeServer.h"
#include "tests/support/LockedFolder.h"
#include "tests/support/OpenedUrls.h"
#include "tests/support/QuietMakerSite.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/StorefrontRoutes.h"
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
#include <chrono>
#include <thread>

namespace {

using Dialogs::Answer;
using Dialogs::Kind;

const QString kCloseQuestion = "Do you want to save your data? Click \"YES\" and use the Save "
                               "button to save the data, or click \"NO\" to close the software.";

// What a close writes for the test window: its save folder, and the US
// storefront with All Departments that a first start selects.
const QByteArray kWrittenSettings =
    "[SETTINGS]\nWorkingDir=/home/user/Keywords/\nStorefront=com\nDepartment=aps\n";

constexpr int kGuardFired = 99;
constexpr int kStillRunning = 7;

// Runs work from inside the application's event loop, as the program does,
// and returns the loop's exit code: 0 when the program ended itself, 99 when
// it did not end within the guard time.
int RunInEventLoop(const std::function<void()>& work, int guardMs = 60000) {
    QTimer::singleShot(0, work);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kGuardFired); });
    guard.start(guardMs);
    return QCoreApplication::exec();
}

// As RunInEventLoop, but once work has returned, a program that did not ask
// to end is told to, with 7: 0 then means work itself ended the program.
int RunToSeeWhetherItEnds(const std::function<void()>& work) {
    return RunInEventLoop([work] {
        work();
        QTimer::singleShot(0, [] { QCoreApplication::exit(kStillRunning); });
    });
}

QString VersionUrlOf(const FakeServer& site) {
    return QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword").arg(site.port());
}

// Waits on a server thread until flag is set, or a generous while has
// passed.
void WaitFor(const std::atomic<bool>& flag) {
    for (int waited = 0; !flag && waited < 20000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Swallows the window's activations until let go, so that a test decides
// when its first activation comes.
class ActivationHold : public QObject {
public:
    explicit ActivationHold(QWidget& window) : window_(window) { window.installEventFilter(this); }
    // Lets the activations through and hands the window its first one now.
    void release() {
        window_.removeEventFilter(this);
        QEvent activation(QEvent::ActivationChange);
        QCoreApplication::sendEvent(&window_, &activation);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::ActivationChange;
    }

private:
    QWidget& window_;
};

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
    void storefrontOfTheLastClose_data();
    void storefrontOfTheLastClose();
    void closePaths_data();
    void closePaths();
    void closeKeepsTheRestOfTheSettingsFile();
    void unwritableSettingsAreReportedAndTheCloseGoesOn();
    void closeFromALockedProgramFolderWritesTheUserCopy();
    void folderWithALineBreakIsNamedAsTheCause();
    void closeDuringARun_data();
    void closeDuringARun();
    void closeDuringTheVersionCheckEndsWhenItReturns();
    void closeEndsAWaitingCheckAtOnce_data();
    void closeEndsAWaitingCheckAtOnce();
    void runNestedInACheck_data();
    void runNestedInACheck();
    void checkComingDuringARunWaitsForIt();
    void noticeLink_data();
    void noticeLink();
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

void LifecycleTest::storefrontOfTheLastClose_data() {
    QTest::addColumn<QByteArray>("stored");  // the settings' lines after WorkingDir
    QTest::addColumn<QString>("shown");      // the chooser's caption at the first show
    QTest::addColumn<QByteArray>("written"); // those lines after Amazon.de (DE) · Books
    const QByteArray deBooks = "Storefront=de\nDepartment=stripbooks\n";
    QTest::newRow("no key") << QByteArray() << "Amazon.com (US)" << deBooks;
    QTest::newRow("de") << QByteArray("Storefront=de\n") << "Amazon.de (DE)" << deBooks;
    QTest::newRow("case ignored") << QByteArray("storefront=CO.JP\ndepartment=Digital-Text\n")
                                  << "Amazon.co.jp (JP) · Kindle Store"
                                  << QByteArray("storefront=de\ndepartment=stripbooks\n");
    QTest::newRow("the UK") << QByteArray("Storefront=co.uk\n") << "Amazon.co.uk (UK)" << deBooks;
    QTest::newRow("not a storefront")
        << QByteArray("Storefront=xx\n") << "Amazon.com (US)" << deBooks;
    QTest::newRow("empty") << QByteArray("Storefront=\n") << "Amazon.com (US)" << deBooks;
    QTest::newRow("DE, Books") << deBooks << "Amazon.de (DE) · Books" << deBooks;
    QTest::newRow("Storefront missing, Department set")
        << QByteArray("Department=digital-text\n") << "Amazon.com (US)"
        << QByteArray("Department=stripbooks\nStorefront=de\n");
    QTest::newRow("a department the storefront lacks")
        << QByteArray("Storefront=ae\nDepartment=digital-text\n") << "Amazon.ae (AE)" << deBooks;
    QTest::newRow("an unknown department")
        << QByteArray("Storefront=de\nDepartment=toys\n") << "Amazon.de (DE)" << deBooks;
}

// The storefront and department chosen before a close are written with the
// save folder and selected at the next start.
void LifecycleTest::storefrontOfTheLastClose() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString program = dir.filePath("Quillet");
    WriteBytes(dir.filePath("Quillet.ini"), "[SETTINGS]\nWorkingDir=/kept/\n" + stored);
    const auto restore = qScopeGuard([] {
        MainFrm::StorefrontDomain.clear();
        MainFrm::DepartmentAlias.clear();
    });
    ScriptedDialogs dialogs;
    QuietMakerSite site;
    {
        TMainForm form;
        MainFrm::FillProgramState(program); // as FormCreate does for the program's own file
        site.serve();
        form.show();
        auto* chooser = form.findChild<QComboBox*>("AmazonSiteCB");
        QCOMPARE(chooser->currentText(), shown);
        chooser->setCurrentIndex(chooser->findText("Amazon.de (DE) · Books"));
        form.close();
        QVERIFY(!form.isVisible());
    }
    QCOMPARE(ReadBytes(dir.filePath("Quillet.ini")), "[SETTINGS]\nWorkingDir=/kept/\n" + written);

    TMainForm next;
    MainFrm::FillProgramState(program);
    site.serve();
    next.show();
    QCOMPARE(next.findChild<QComboBox*>("AmazonSiteCB")->currentText(),
             QString("Amazon.de (DE) · Books"));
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
    QCOMPARE(ReadBytes(w.settingsPath()), stays ? QByteArray("<missing>") : kWrittenSettings);
}

void LifecycleTest::closeKeepsTheRestOfTheSettingsFile() {
    Window w;
    WriteBytes(w.settingsPath(), "; my notes\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\n"
                                 "WorkingDir=/old/\r\nOther=1\r\n");
    w.form.close();
    QCOMPARE(ReadBytes(w.settingsPath()),
             QByteArray("; my notes\r\n[Window]\r\nLeft=10\r\n\r\n[SETTINGS]\r\n"
                        "WorkingDir=/home/user/Keywords/\r\nOther=1\r\nStorefront=com\r\n"
                        "Department=aps\r\n"));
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
    QCOMPARE(ReadBytes(userFolder + "/Quillet.ini"), kWrittenSettings);
    QVERIFY(!QFile::exists(MainFrm::SoftIniFile));
}

void LifecycleTest::closeDuringARun_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("answer"); // to the close question, if asked
    QTest::addColumn<bool>("ends");
    QTest::newRow("blank list: no question") << "  " << int(Answer::No) << true;
    QTest::newRow("keywords, answered No") << "kept keyword" << int(Answer::No) << true;
    QTest::newRow("keywords, answered Yes") << "kept keyword" << int(Answer::Yes) << false;
}

// The close comes at the third event point of a run. Confirmed, it ends
// the run there, as Abort does, with no further request, writes the
// settings and ends the program at once; a second close meanwhile asks
// nothing. Yes keeps the program and the run going.
void LifecycleTest::closeDuringARun() {
    QFETCH(QString, list);
    QFETCH(int, answer);
    QFETCH(bool, ends);
    const bool blank = list.trimmed().isEmpty();
    FakeServer storefront([blank](const RecordedRequest&, int) {
        return ScriptedReply::ok(SuggestionJson("q", blank ? QStringList{} : QStringList{"idea"}));
    });
    Window w;
    w.form.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    w.form.DataMemo->list().SetText(list);
    w.form.findChild<QLineEdit*>("InputEdit")->setText("hose");
    w.dialogs.answerNext(Answer(answer));
    w.dialogs.answerNext(Answer(answer));

    int step = 0;
    qsizetype requestsAtClose = 0;
    QObject::connect(&w.form, &TMainForm::eventPoint, [&] {
        if (++step != 3) return;
        requestsAtClose = storefront.requests().size();
        w.form.close();
        w.form.close();
    });
    const int code =
        RunToSeeWhetherItEnds([&] { w.form.findChild<QToolButton*>("GoBtn")->click(); });

    const QStringList question = blank ? QStringList{} : QStringList{kCloseQuestion};
    if (ends) {
        QCOMPARE(code, 0);
        QCOMPARE(step, 3);
        QCOMPARE(storefront.requests().size(), requestsAtClose);
        QCOMPARE(w.boxTexts(), question);
        QCOMPARE(ReadBytes(w.settingsPath()), kWrittenSettings);
    } else {
        QCOMPARE(code, kStillRunning);
        QCOMPARE(step, 36);
        QCOMPARE(storefront.requests().size(), 36);
        QCOMPARE(w.boxTexts(), question + question);
        QVERIFY(!QFile::exists(w.settingsPath()));
        QVERIFY(w.form.isVisible());
    }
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
    QCOMPARE(ReadBytes(w.settingsPath()), kWrittenSettings);
}

void LifecycleTest::noticeLink_data() {
    QTest::addColumn<QString>("text"); // "<none>": no lines
    QTest::addColumn<int>("answer");   // to the close question, if asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ends");
    const int yes = int(Answer::Yes);
    const int no = int(Answer::No);
    QTest::newRow("empty list") << "<none>" << yes << false << true;
    QTest::newRow("blank list") << " \n\t\n" << yes << false << true;
    QTest::newRow("keywords, Yes keeps them") << "unsaved keyword" << yes << true << false;
    QTest::newRow("keywords, No ends") << "unsaved keyword" << no << true << true;
}

// The notice's link opens the download page. The program then ends, with
// no settings written, unless the list holds keywords and the user keeps
// them: then the notice closes and the program goes on.
void LifecycleTest::noticeLink() {
    QFETCH(QString, text);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ends);
    Window w;
    OpenedUrls opened;
    TVersionForm notice(&w.form);
    FakeServer newerSite(
        [](const RecordedRequest&, int) { return ScriptedReply::ok("2.0.0.1", "text/plain"); });
    MainFrm::VersionURL = VersionUrlOf(newerSite);
    MainFrm::SOFTVERSION = "2.0.0.0";
    if (text != "<none>") w.form.DataMemo->list().SetText(text);
    const QString listBefore = w.form.DataMemo->list().Text();
    WriteBytes(w.settingsPath(), "[SETTINGS]\nWorkingDir=/before/\n");
    w.dialogs.answerNext(Answer(answer));
    w.dialogs.whileModal = [](QDialog& shown) {
        QTest::mouseClick(shown.findChild<QWidget*>("VersionsLabel"), Qt::LeftButton);
    };

    const int code = RunToSeeWhetherItEnds([&] { w.form.CheckVersion(); });
    QCOMPARE(code, ends ? 0 : kStillRunning);
    QCOMPARE(w.dialogs.modals, QStringList{"TVersionForm"});
    QVERIFY(!notice.isVisible());
    QCOMPARE(opened.urls, QStringList{MainFrm::DownloadURL + "?s=keyword&ver=2.0.0.0"});
    QCOMPARE(w.boxTexts(), asked ? QStringList{kCloseQuestion} : QStringList{});
    QCOMPARE(ReadBytes(w.settingsPath()), QByteArray("[SETTINGS]\nWorkingDir=/before/\n"));
    QCOMPARE(w.form.DataMemo->list().Text(), listBefore);
    QVERIFY(w.form.isVisible());
}

// The settings file keeps one value a line; the user learns why the folder
// is not remembered, and the file keeps what it held.
void LifecycleTest::folderWithALineBreakIsNamedAsTheCause() {
    Window w;
    WriteBytes(w.settingsPath(), "[SETTINGS]\nWorkingDir=/before/\nOther=1\n");
    MainFrm::WorkingDir = "/home/user/two\nlines/";
    w.form.close();
    QCOMPARE(w.boxTexts(), QStringList{"Unable to write to " + w.settingsPath() +
                                       ": a WorkingDir value with a line break cannot be kept "
                                       "in the settings file."});
    QCOMPARE(w.dialogs.boxes[0].kind, Kind::Error);
    QCOMPARE(ReadBytes(w.settingsPath()), QByteArray("[SETTINGS]\nWorkingDir=/before/\nOther=1\n"));
    QVERIFY(!w.form.isVisible());
}

void LifecycleTest::closeEndsAWaitingCheckAtOnce_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("keywords"); // the close asks first, answered No
    QTest::newRow("silent site") << "silent" << false;
    QTest::newRow("silent site, keywords answered No") << "silent" << true;
    QTest::newRow("body drips") << "drips" << false;
    QTest::newRow("header lines drip") << "header drips" << false;
    QTest::newRow("site fails after the close") << "fails" << false;
}

// A close confirmed while the check waits for the site ends the check at
// once, and the program with it: no warning, no notice, however the site
// goes on. The guard (20 s) is far beyond "at once" and far below the
// fetch's own limits (60 s).
void LifecycleTest::closeEndsAWaitingCheckAtOnce() {
    QFETCH(QString, site);
    QFETCH(bool, keywords);
    Window w;
    std::atomic<bool> closed = false;
    FakeServer slowSite([&closed, site](const RecordedRequest&, int) {
        if (site == "drips") return ScriptedReply::endlessDrip(200);
        if (site == "header drips") {
            ScriptedReply reply =
                ScriptedReply::raw("HTTP/1.1 200 OK\r\n", ScriptedReply::After::Close);
            reply.more = [](qint64 i) { return "X-Drip-" + QByteArray::number(i) + ": 1\r\n"; };
            reply.pauseMs = 200;
            return reply;
        }
        WaitFor(closed);
        return site == "fails" ? ScriptedReply::reset() : ScriptedReply::stall();
    });
    MainFrm::VersionURL = VersionUrlOf(slowSite);
    if (keywords) w.form.DataMemo->list().SetText("unsaved keyword");
    w.dialogs.answerNext(Answer::No);
    const int code = RunInEventLoop(
        [&] {
            // Runs at a pending-event point inside the check.
            QTimer::singleShot(100, &w.form, [&] {
                w.form.close();
                closed = true;
            });
            w.form.CheckVersion();
        },
        20000);
    QCOMPARE(code, 0);
    QVERIFY(closed);
    QCOMPARE(w.boxTexts(), keywords ? QStringList{kCloseQuestion} : QStringList{});
    QVERIFY(w.dialogs.modals.isEmpty());
    QCOMPARE(ReadBytes(w.settingsPath()), kWrittenSettings);
}

void LifecycleTest::runNestedInACheck_data() {
    QTest::addColumn<int>("abortAt"); // the event point of the Abort click; 0: none
    QTest::addColumn<bool>("siteFails");
    QTest::addColumn<int>("steps");
    QTest::newRow("the run finishes, then the notice") << 0 << false << 36;
    QTest::newRow("Abort stops the run, not the check") << 3 << false << 3;
    QTest::newRow("the run finishes, then the check fails") << 0 << true << 36;
}

// A run started while the check waits goes on to its end, or to its Abort,
// and the check then goes on too: a run's abort is not the check's, and the
// check's failure leaves it as it was.
void LifecycleTest::runNestedInACheck() {
    QFETCH(int, abortAt);
    QFETCH(bool, siteFails);
    QFETCH(int, steps);
    FakeServer storefront([](const RecordedRequest& r, int) {
        const QString q = QString::fromUtf8(r.target.mid(r.target.indexOf("&q=") + 3));
        return ScriptedReply::ok(SuggestionJson("q", {q + " a", q + " b"}));
    });
    Window w;
    w.form.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    TVersionForm notice(&w.form);
    std::atomic<bool> runEnded = false;
    FakeServer heldSite([&runEnded, siteFails](const RecordedRequest&, int) {
        WaitFor(runEnded);
        return siteFails ? ScriptedReply::reset() : ScriptedReply::ok("2.0.0.1", "text/plain");
    });
    MainFrm::VersionURL = VersionUrlOf(heldSite);
    MainFrm::SOFTVERSION = "2.0.0.0";
    w.form.findChild<QLineEdit*>("InputEdit")->setText("hose");
    int step = 0;
    QObject::connect(&w.form, &TMainForm::eventPoint, [&] {
        if (++step == abortAt) w.form.findChild<QToolButton*>("AbortBtn")->click();
    });
    w.dialogs.whileModal = [&](QDialog&) { QVERIFY(runEnded); };

    QTimer::singleShot(100, &w.form, [&] {
        w.form.findChild<QToolButton*>("GoBtn")->click();
        runEnded = true;
    });
    w.form.CheckVersion();

    QVERIFY(runEnded);
    QCOMPARE(step, steps);
    QCOMPARE(w.form.DataMemo->list().Count(), 2 * steps);
    QCOMPARE(MainFrm::abort, abortAt > 0 ? 1 : 0);
    QCOMPARE(w.dialogs.modals, siteFails ? QStringList{} : QStringList{"TVersionForm"});
    QCOMPARE(w.boxTexts(), siteFails ? QStringList{DownloadErrorMessage} : QStringList{});
}

// The window's first activation comes with the click on Start: the check
// waits until the run has ended, so its failure neither stops the run nor
// shows in the middle of it.
void LifecycleTest::checkComingDuringARunWaitsForIt() {
    FakeServer storefront([](const RecordedRequest& r, int) {
        const QString q = QString::fromUtf8(r.target.mid(r.target.indexOf("&q=") + 3));
        return ScriptedReply::ok(SuggestionJson("q", {q + " a", q + " b"}));
    });
    FakeServer failingSite([](const RecordedRequest&, int) { return ScriptedReply::reset(); });
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    TMainForm form;
    MainFrm::SoftIniFile = folder.filePath("Quillet.ini");
    MainFrm::VersionURL = VersionUrlOf(failingSite);
    MainFrm::abort = 0;
    form.IdHTTP1.setConnectTo(OldPathRoutes(storefront));
    ActivationHold hold(form);
    form.show();
    QCoreApplication::processEvents();
    QVERIFY(failingSite.requests().isEmpty());

    auto* start = form.findChild<QToolButton*>("GoBtn");
    form.findChild<QLineEdit*>("InputEdit")->setText("hose");
    QObject::connect(start, &QAbstractButton::pressed, [&hold] { hold.release(); });
    int step = 0;
    qsizetype checksDuringTheRun = 0;
    QObject::connect(&form, &TMainForm::eventPoint, [&] {
        ++step;
        checksDuringTheRun += failingSite.requests().size() + dialogs.boxes.size();
    });
    QTest::mouseClick(start, Qt::LeftButton);

    QCOMPARE(step, 36);
    QCOMPARE(checksDuringTheRun, 0);
    QCOMPARE(form.DataMemo->list().Count(), 72);
    QVERIFY(QTest::qWaitFor([&] { return !dialogs.boxes.isEmpty(); }));
    QCOMPARE(failingSite.requests().size(), 1);
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].text, DownloadErrorMessage);
    QCOMPARE(MainFrm::abort, 0);
}

QTEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
