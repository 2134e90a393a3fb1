#include "common/ProgramState.h"
#include "common/SoftwareVersion.h"
#include "common/header.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FakeServer.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <atomic>
#include <optional>

namespace {

// The main window and the update notice, with the maker's site answering
// every version query as `reply` says.
struct Check {
    explicit Check(const QByteArray& answer)
        : Check([answer](const RecordedRequest&, int) {
              return ScriptedReply::ok(answer, "text/html");
          }) {}
    explicit Check(FakeServer::Handler reply) : site(std::move(reply)) {
        MainFrm::VersionURL =
            QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword")
                .arg(site.port());
        MainFrm::abort = 0;
        MainFrm::SoftIniFile = settingsFolder.filePath("Quillet.ini");
        dialogs.whileModal = [this](QDialog& shown) {
            labels = QStringList{label(shown, "InstalledLabel"), label(shown, "AvailableLabel")};
        };
    }
    static QString label(QDialog& shown, const char* name) {
        return shown.findChild<QLabel*>(name)->text();
    }
    // Checks, and if the check has not ended after a generous while, stops
    // it every way there is (a close for this program, abort for one that
    // let a run's flag stop its check), so that a fault fails instead of
    // hanging. False when the guard had to step in.
    bool CheckWithinGuard() {
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            MainFrm::abort = 1;
            form.close();
        });
        guard.start(30000);
        form.CheckVersionAt(QTime(13, 30), ".");
        return !guardFired;
    }

    QTemporaryDir settingsFolder;
    ScriptedDialogs dialogs;
    FakeServer site;
    TMainForm form;
    TVersionForm notice{&form};
    QStringList labels;
};

// A reply with a body of `size` bytes of pattern, streamed in pieces of 64
// KiB without a length; sentBytes counts what went out.
ScriptedReply Streamed(const QByteArray& pattern, qint64 size,
                       const std::shared_ptr<std::atomic<qint64>>& sentBytes) {
    ScriptedReply reply = ScriptedReply::raw("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                                             ScriptedReply::After::Close);
    QByteArray piece;
    while (piece.size() < 64 * 1024)
        piece += pattern;
    reply.more = [piece, size, sentBytes](qint64 i) {
        const QByteArray next =
            piece.left(qBound(qint64(0), size - i * piece.size(), piece.size()));
        *sentBytes += next.size();
        return next;
    };
    return reply;
}

} // namespace

class VersionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void fourSingleDigitPartsCompareAsTheirDigits();
    void longDigitsAndDotsAnswer();
    void onlyTheFirst64KiBAreRead();
    void drippingSiteRunsOutOfTime_data();
    void drippingSiteRunsOutOfTime();
    void noConnectionWarnsOnlyOnce_data();
    void noConnectionWarnsOnlyOnce();
    void stampOnTheWire_data();
    void stampOnTheWire();
    void noticeDismissed_data();
    void noticeDismissed();
    void noticeLooksAsDrawn();
};

void VersionCheckTest::answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("offered"); // SOFTCHECKEDVERSION afterwards

    QTest::newRow("newer") << QByteArray("2.0.0.1") << "2.0.0.0" << true << "2.0.0.1";
    QTest::newRow("same") << QByteArray("2.0.0.0") << "2.0.0.0" << false << "2.0.0.0";
    QTest::newRow("older") << QByteArray("1.9.9.9") << "2.0.0.0" << false << "1.9.9.9";
    QTest::newRow("spaces and line break")
        << QByteArray("  2.0.0.1\r\n") << "2.0.0.0" << true << "2.0.0.1";
    QTest::newRow("page footer after it")
        << QByteArray("2.0.0.1\r\n<p>(c) the maker</p>") << "2.0.0.0" << true << "2.0.0.1";
    QTest::newRow("two-digit part shown whole")
        << QByteArray("2.0.0.10") << "2.0.0.0" << true << "2.0.0.10";
    QTest::newRow("parts compare as numbers")
        << QByteArray("2.0.1.0") << "2.0.0.12" << true << "2.0.1.0";
    QTest::newRow("two-digit part is not newer")
        << QByteArray("2.0.0.9") << "2.0.0.12" << false << "2.0.0.9";
    QTest::newRow("short version") << QByteArray("2.1") << "2.0.0.0" << true << "2.1";
    QTest::newRow("seven digits") << QByteArray("1234567") << "2.0.0.0" << true << "1234567";
    QTest::newRow("negative") << QByteArray("-5") << "2.0.0.0" << false << "-5";
    QTest::newRow("hexadecimal") << QByteArray("$1F") << "2.0.0.0" << false << "$1F";
    QTest::newRow("html page") << QByteArray("<html><body>Not Found</body></html>") << "2.0.0.0"
                               << false << "<html><";
    QTest::newRow("empty body") << QByteArray() << "2.0.0.0" << false << "";
    QTest::newRow("five parts") << QByteArray("2.0.0.0.1") << "2.0.0.0" << false << "2.0.0.0";
    QTest::newRow("ten-digit part") << QByteArray("9999999999") << "2.0.0.0" << false << "9999999";
    // Error pages and dates start with digits too: only digits and dots in
    // the first seven characters make a version.
    QTest::newRow("not found page")
        << QByteArray("404 page not found") << "2.0.0.0" << false << "404 pag";
    QTest::newRow("unavailable page")
        << QByteArray("503 Service Unavailable\r\n") << "2.0.0.0" << false << "503 Ser";
    QTest::newRow("date") << QByteArray("2026-12-01") << "2.0.0.0" << false << "2026-12";
    QTest::newRow("version and a word")
        << QByteArray("2.1 beta") << "2.0.0.0" << false << "2.1 bet";
    QTest::newRow("words after seven characters")
        << QByteArray("2.0.0.1 (stable)") << "2.0.0.0" << true << "2.0.0.1";
    QTest::newRow("no stamp of our own") << QByteArray("2.0.0.1") << "" << false << "2.0.0.1";
}

void VersionCheckTest::answers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, running);
    QFETCH(bool, notice);
    QFETCH(QString, offered);
    Check check(answer);
    MainFrm::SOFTVERSION = running;
    check.form.CheckVersionAt(QTime(13, 30), ".");

    QCOMPARE(MainFrm::SOFTCHECKEDVERSION, offered);
    QCOMPARE(check.dialogs.modals, notice ? QStringList{"TVersionForm"} : QStringList{});
    if (notice)
        QCOMPARE(check.labels,
                 (QStringList{"Installed Version: " + running, "Available Version: " + offered}));
    QVERIFY(check.dialogs.boxes.isEmpty());
    QCOMPARE(check.site.requests().size(), 1);
}

// For versions of four single-digit parts, comparing part by part gives what
// comparing the numbers their digits form gives.
void VersionCheckTest::fourSingleDigitPartsCompareAsTheirDigits() {
    const auto text = [](int n) {
        return QStringLiteral("%1.%2.%3.%4")
            .arg(n / 1000)
            .arg(n / 100 % 10)
            .arg(n / 10 % 10)
            .arg(n % 10);
    };
    for (const int running : {0, 2000, 1234, 9999}) {
        const auto mine = LeadingVersion(text(running));
        QVERIFY(mine);
        for (int offered = 0; offered <= 9999; ++offered) {
            const auto theirs = LeadingVersion(text(offered));
            QVERIFY(theirs);
            if ((*theirs > *mine) != (offered > running))
                QFAIL(qPrintable(text(offered) + " against " + text(running)));
        }
    }
}

// A site that streams digits and dots without end: the check reads its
// first 64 KiB, stops the transfer, and finds no version in a run of more
// than four parts.
void VersionCheckTest::longDigitsAndDotsAnswer() {
    const auto sent = std::make_shared<std::atomic<qint64>>(0);
    const qint64 offered = qint64(40) << 20;
    Check check(
        [sent, offered](const RecordedRequest&, int) { return Streamed("1.", offered, sent); });
    MainFrm::SOFTVERSION = "2.0.0.0";
    QVERIFY(check.CheckWithinGuard());
    QCOMPARE(MainFrm::SOFTCHECKEDVERSION, QString("1.1.1.1"));
    QVERIFY(check.dialogs.modals.isEmpty());
    QVERIFY(check.dialogs.boxes.isEmpty());
    // What the system's buffers took before the transfer was cut off, at
    // most, and far from all of it.
    QVERIFY2(*sent < offered / 2, qPrintable(QString::number(*sent)));
}

// The version after the first 64 KiB is never seen.
void VersionCheckTest::onlyTheFirst64KiBAreRead() {
    Check check(QByteArray(kDownloadLimit, '\n') + "2.0.0.1");
    MainFrm::SOFTVERSION = "2.0.0.0";
    check.form.CheckVersionAt(QTime(13, 30), ".");
    QVERIFY(check.dialogs.modals.isEmpty());
    QCOMPARE(MainFrm::SOFTCHECKEDVERSION, QString());
}

void VersionCheckTest::drippingSiteRunsOutOfTime_data() {
    QTest::addColumn<bool>("headers");         // the header lines drip, else the body
    QTest::addColumn<bool>("throughTheCheck"); // else the page fetch alone
    QTest::newRow("page fetch, body drips") << false << false;
    QTest::newRow("page fetch, header lines drip") << true << false;
    QTest::newRow("version check, body drips") << false << true;
    QTest::newRow("version check, header lines drip") << true << true;
}

// A byte or a header line every 100 ms never stalls a fetch; its total time
// (lowered to 1 s, for the check through its own settings) ends it, as a
// fetch that failed: what came is dropped and the user is told. The check
// then shows no notice and leaves the run's flag as it was.
void VersionCheckTest::drippingSiteRunsOutOfTime() {
    QFETCH(bool, headers);
    QFETCH(bool, throughTheCheck);
    Check check([headers](const RecordedRequest&, int) {
        ScriptedReply reply = ScriptedReply::raw(
            headers ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
            ScriptedReply::After::Close);
        reply.more = [headers](qint64 i) -> std::optional<QByteArray> {
            return headers ? "X-Drip-" + QByteArray::number(i) + ": 1\r\n" : QByteArray("d");
        };
        reply.pauseMs = 100;
        return reply;
    });
    MainFrm::SOFTVERSION = "2.0.0.0";
    if (throughTheCheck) {
        check.form.versionFetchLimits.totalSeconds = 1;
        QVERIFY(check.CheckWithinGuard());
        QCOMPARE(MainFrm::SOFTCHECKEDVERSION, QString());
        QVERIFY(check.dialogs.modals.isEmpty());
    } else {
        HttpLimits limits = kDownloadLimits;
        limits.totalSeconds = 1;
        const std::int32_t stop = 0;
        QString s = QStringLiteral("left from before");
        QVERIFY(!MyDownload(QStringLiteral("NORMAL"), MainFrm::VersionURL, s, stop, limits));
        QCOMPARE(s, QString());
    }
    QCOMPARE(check.dialogs.boxes.size(), 1);
    QCOMPARE(check.dialogs.boxes[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(check.dialogs.boxes[0].text, DownloadErrorMessage);
    QCOMPARE(MainFrm::abort, 0);
}

void VersionCheckTest::noConnectionWarnsOnlyOnce_data() {
    QTest::addColumn<int>("abortBefore"); // a run before was aborted, or not
    QTest::newRow("no run aborted") << 0;
    QTest::newRow("a run aborted before") << 1;
}

// The check's failure is its own: the connection warning, and the run's
// flag as it was.
void VersionCheckTest::noConnectionWarnsOnlyOnce() {
    QFETCH(int, abortBefore);
    quint16 closedPort = 0;
    {
        FakeServer gone([](const RecordedRequest&, int) { return ScriptedReply::reset(); });
        closedPort = gone.port();
    }
    Check check("2.0.0.1");
    MainFrm::SOFTVERSION = "2.0.0.0";
    MainFrm::VersionURL =
        QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword").arg(closedPort);
    MainFrm::abort = abortBefore;
    check.form.CheckVersionAt(QTime(13, 30), ".");

    QCOMPARE(check.dialogs.boxes.size(), 1);
    QCOMPARE(check.dialogs.boxes[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(check.dialogs.boxes[0].text, DownloadErrorMessage);
    QVERIFY(check.dialogs.modals.isEmpty());
    QCOMPARE(MainFrm::SOFTCHECKEDVERSION, QString());
    QCOMPARE(MainFrm::abort, abortBefore);
}

// The rows marked commaCLocale run with the C library in a locale with a
// decimal comma, as Qt sets it from the environment at start; the stamp
// keeps its digits and carries the separator given, once, when it is ASCII.
void VersionCheckTest::stampOnTheWire_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("commaCLocale");
    QTest::addColumn<QByteArray>("target");
    const QByteArray path = "/software/getversion.php?s=keyword&";

    QTest::newRow("afternoon") << QTime(13, 30) << "." << false << path + "05625";
    QTest::newRow("decimal comma") << QTime(13, 30) << "," << false << path + "0,5625";
    QTest::newRow("just after midnight")
        << QTime(0, 0, 5) << "." << false << path + "578703703703704E-5";
    QTest::newRow("midnight") << QTime(0, 0) << "." << false << path + "0";
    QTest::newRow("decimal comma, C library in de_DE")
        << QTime(13, 30) << "," << true << path + "0,5625";
    QTest::newRow("decimal comma, 15 digits, C library in de_DE")
        << QTime(9, 49, 30, 123) << "," << true << path + "0,409376423611111";
    QTest::newRow("just after midnight, C library in de_DE")
        << QTime(0, 0, 5) << "," << true << path + "5,78703703703704E-5";
    QTest::newRow("point, C library in de_DE") << QTime(13, 30) << "." << true << path + "05625";
    // A separator outside ASCII never goes on the wire: a point stands in
    // for it, and goes as every point does.
    QTest::newRow("Arabic separator U+066B")
        << QTime(13, 30) << "\u066B" << false << path + "05625";
    QTest::newRow("Arabic separator, just after midnight")
        << QTime(0, 0, 5) << "\u066B" << false << path + "578703703703704E-5";
}

void VersionCheckTest::stampOnTheWire() {
    QFETCH(QTime, time);
    QFETCH(QString, separator);
    QFETCH(bool, commaCLocale);
    QFETCH(QByteArray, target);
    std::optional<CommaCLocale> comma;
    if (commaCLocale) {
        comma.emplace();
        if (!comma->available()) QSKIP(kNoCommaLocale);
    }
    Check check("2.0.0.0");
    check.form.CheckVersionAt(time, separator);
    QCOMPARE(check.site.requests().size(), 1);
    QCOMPARE(check.site.requests()[0].target, target);
}

void VersionCheckTest::noticeDismissed_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Close button") << false;
    QTest::newRow("close box") << true;
}

void VersionCheckTest::noticeDismissed() {
    QFETCH(bool, closeBox);
    Check check("2.0.0.1");
    MainFrm::SOFTVERSION = "2.0.0.0";
    bool dismissed = false;
    check.dialogs.whileModal = [&](QDialog& shown) {
        if (closeBox)
            shown.close();
        else
            QTest::mouseClick(shown.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
        dismissed = !shown.isVisible();
    };
    check.form.CheckVersionAt(QTime(13, 30), ".");
    QCOMPARE(check.dialogs.modals, QStringList{"TVersionForm"});
    QVERIFY(dismissed);
}

void VersionCheckTest::noticeLooksAsDrawn() {
    TVersionForm notice;
    QCOMPARE(notice.windowTitle(), QString("Software Version Check"));
    QVERIFY(notice.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(notice.size(), QSize(397, 245));
    QCOMPARE(notice.minimumSize(), notice.maximumSize());
    const auto geometry = [&](const char* name) {
        return notice.findChild<QWidget*>(name)->geometry();
    };
    QCOMPARE(geometry("Panel1"), QRect(8, 8, 377, 41));
    QCOMPARE(geometry("Panel2"), QRect(8, 56, 377, 145));
    QCOMPARE(geometry("InfoLabel"), QRect(8, 16, 352, 26));
    QCOMPARE(geometry("VersionsLabel"), QRect(16, 108, 341, 13));
    QCOMPARE(geometry("CancelBtn"), QRect(163, 207, 80, 28));
    QCOMPARE(notice.findChild<QLabel*>("Panel1")->text(), QString("Quillet New Version Alert"));
    QCOMPARE(notice.findChild<QLabel*>("VersionsLabel")->text(),
             QString("Click Here to Close Software and go to the  Download Page"));
    QCOMPARE(notice.findChild<QPushButton*>("CancelBtn")->text(), QString("Close"));
}

QTEST_MAIN(VersionCheckTest)
#include "tst_versioncheck.moc"
