#include "common/ProgramState.h"
#include "common/SoftwareVersion.h"
#include "common/header.h"
#include "dialogs/VersionFrm.h"
#include "mainwindow/MainFrm.h"
#include "tests/support/FakeServer.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTime>

namespace {

// The main window and the update notice, with the maker's site answering
// every version query with `answer`.
struct Check {
    explicit Check(const QByteArray& answer)
        : site([answer](const RecordedRequest&, int) {
              return ScriptedReply::ok(answer, "text/html");
          }) {
        MainFrm::VersionURL =
            QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword")
                .arg(site.port());
        MainFrm::abort = 0;
        dialogs.whileModal = [this](QDialog& shown) {
            labels = QStringList{label(shown, "InstalledLabel"), label(shown, "AvailableLabel")};
        };
    }
    static QString label(QDialog& shown, const char* name) {
        return shown.findChild<QLabel*>(name)->text();
    }

    ScriptedDialogs dialogs;
    FakeServer site;
    TMainForm form;
    TVersionForm notice{&form};
    QStringList labels;
};

} // namespace

class VersionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void fourSingleDigitPartsCompareAsTheirDigits();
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

void VersionCheckTest::noConnectionWarnsOnlyOnce() {
    quint16 closedPort = 0;
    {
        FakeServer gone([](const RecordedRequest&, int) { return ScriptedReply::reset(); });
        closedPort = gone.port();
    }
    Check check("2.0.0.1");
    MainFrm::SOFTVERSION = "2.0.0.0";
    MainFrm::VersionURL =
        QStringLiteral("http://127.0.0.1:%1/software/getversion.php?s=keyword").arg(closedPort);
    check.form.CheckVersionAt(QTime(13, 30), ".");

    QCOMPARE(check.dialogs.boxes.size(), 1);
    QCOMPARE(check.dialogs.boxes[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(check.dialogs.boxes[0].text, DownloadErrorMessage);
    QVERIFY(check.dialogs.modals.isEmpty());
    QCOMPARE(MainFrm::SOFTCHECKEDVERSION, QString());
    QCOMPARE(MainFrm::abort, 1);
}

void VersionCheckTest::stampOnTheWire_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("target");
    const QByteArray path = "/software/getversion.php?s=keyword&";

    QTest::newRow("afternoon") << QTime(13, 30) << "." << path + "05625";
    QTest::newRow("decimal comma") << QTime(13, 30) << "," << path + "0,5625";
    QTest::newRow("just after midnight") << QTime(0, 0, 5) << "." << path + "578703703703704E-5";
    QTest::newRow("midnight") << QTime(0, 0) << "." << path + "0";
}

void VersionCheckTest::stampOnTheWire() {
    QFETCH(QTime, time);
    QFETCH(QString, separator);
    QFETCH(QByteArray, target);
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
