#include "mainwindow/MainFrm.h"
#include "platform/files/IniFile.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/LockedFolder.h"
#include "tests/support/TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void foldersAndSettingsPath();
    void workingDirFromSettings_data();
    void workingDirFromSettings();
    void defaultSaveFolder_data();
    void defaultSaveFolder();
    void versionOfProgramFile();
    void timeStampFollowsTheLocale();
    void timeStampUnderTheLocale_data();
    void timeStampUnderTheLocale();
    void suffixSymbolsAndPages();
    void mainWindowStartsWithUsStorefront();
};

void StartupTest::foldersAndSettingsPath() {
    MainFrm::FillProgramState("/x/tools.old/tool.beta.exe");
    QCOMPARE(MainFrm::CurDir, QString("/x/tools.old/"));
    QCOMPARE(MainFrm::SoftIniFile, QString("/x/tools.old/tool.beta.ini"));
    QCOMPARE(MainFrm::WorkingDir, MainFrm::CurDir); // no settings file there
    QCOMPARE(MainFrm::SOFTCHECKEDVERSION, QString());
    QCOMPARE(MainFrm::abort, 0);
    QVERIFY(!MainFrm::tuid.isEmpty());
}

void StartupTest::workingDirFromSettings_data() {
    QTest::addColumn<QByteArray>("settings"); // "<none>": no file
    QTest::addColumn<QByteArray>("userCopy"); // in the user's folder; "<none>": no file
    QTest::addColumn<QString>("expected");    // "<CurDir>": the program folder
    const QByteArray none("<none>");
    QTest::newRow("no file") << none << none << "<CurDir>";
    QTest::newRow("saved folder") << QByteArray("[SETTINGS]\nWorkingDir=/home/u/kw/\n") << none
                                  << "/home/u/kw/";
    QTest::newRow("empty value stays empty")
        << QByteArray("[SETTINGS]\nWorkingDir=\n") << none << "";
    QTest::newRow("key absent") << QByteArray("[SETTINGS]\n") << none << "<CurDir>";
    QTest::newRow("unreadable shape") << QByteArray("\x01\x02garbage") << none << "<CurDir>";
    QTest::newRow("only a file in the user's folder")
        << none << QByteArray("[SETTINGS]\nWorkingDir=/home/u/mine/\n") << "<CurDir>";
    // The user's folder belongs to copies that cannot write beside themselves.
    QTest::newRow("the own file before the user's copy")
        << QByteArray("[SETTINGS]\nWorkingDir=/home/u/kw/\n")
        << QByteArray("[SETTINGS]\nWorkingDir=/home/u/mine/\n") << "/home/u/kw/";
}

void StartupTest::workingDirFromSettings() {
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, userCopy);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString program = dir.filePath("Quillet");
    if (settings != "<none>") WriteBytes(dir.filePath("Quillet.ini"), settings);
    QTemporaryDir userFolder;
    IniFile::SetUserFolder(userFolder.path());
    const auto restore = qScopeGuard([] { IniFile::SetUserFolder({}); });
    if (userCopy != "<none>") WriteBytes(userFolder.filePath("Quillet.ini"), userCopy);
    MainFrm::FillProgramState(program);
    QCOMPARE(MainFrm::CurDir, dir.path() + '/');
    QCOMPARE(MainFrm::WorkingDir, expected == "<CurDir>" ? MainFrm::CurDir : expected);
}

void StartupTest::defaultSaveFolder_data() {
    QTest::addColumn<bool>("programFolderLocked");
    QTest::addColumn<bool>("documents");   // the user has a documents folder
    QTest::addColumn<QString>("stored");   // "<none>": no settings; "<program>": its folder
    QTest::addColumn<QString>("expected"); // "<program>", "<documents>", "<home>" or a folder
    QTest::newRow("writable folder") << false << true << "<none>"
                                     << "<program>";
    QTest::newRow("writable folder, remembered") << false << true << "<program>"
                                                 << "<program>";
    QTest::newRow("read-only folder: documents") << true << true << "<none>"
                                                 << "<documents>";
    QTest::newRow("read-only folder, no documents: home") << true << false << "<none>"
                                                          << "<home>";
    QTest::newRow("read-only folder remembered: documents") << true << true << "<program>"
                                                            << "<documents>";
    QTest::newRow("read-only folder, another folder remembered") << true << true << "/home/u/kw/"
                                                                 << "/home/u/kw/";
}

// An installed copy's folder cannot be written, so saves start in the
// user's documents folder (else home); a folder that earlier versions
// remembered there reads as that default.
void StartupTest::defaultSaveFolder() {
    QFETCH(bool, programFolderLocked);
    QFETCH(bool, documents);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const auto openToAll = [](const QString& path) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::Permissions::fromInt(0x7777));
        return path;
    };
    openToAll(dir.path());
    const QString home = openToAll(dir.filePath("home"));
    if (documents) openToAll(home + "/Documents");
    const QByteArray homeBefore = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    const QString userFolder = openToAll(home + "/.config/Quillet");
    IniFile::SetUserFolder(userFolder);
    const auto restore = qScopeGuard([homeBefore] {
        IniFile::SetUserFolder({});
        qputenv("HOME", homeBefore);
    });
    std::optional<LockedFolder> locked;
    QString programFolder = openToAll(dir.filePath("bin"));
    if (programFolderLocked) {
        locked.emplace(programFolder, "Quillet", "");
        programFolder = locked->path();
    }
    const QString settings = (programFolderLocked ? userFolder : programFolder) + "/Quillet.ini";
    if (stored != "<none>")
        WriteBytes(settings, "[SETTINGS]\nWorkingDir=" +
                                 (stored == "<program>" ? programFolder + '/' : stored).toUtf8() +
                                 "\n");
    {
        ActAsUser user;
        if (!user.failure().isEmpty()) QSKIP(qPrintable(user.failure()));
        MainFrm::FillProgramState(programFolder + "/Quillet");
    }
    const QString folder = expected == "<program>"     ? programFolder + '/'
                           : expected == "<documents>" ? home + "/Documents/"
                           : expected == "<home>"      ? home + '/'
                                                       : expected;
    QCOMPARE(MainFrm::WorkingDir, folder);
}

void StartupTest::versionOfProgramFile() {
    MainFrm::FillProgramState(QUILLET_PROGRAM);
    QCOMPARE(MainFrm::SOFTVERSION, QString("2.0.0.0"));
    MainFrm::FillProgramState(QUILLET_STAMPED_PROGRAM);
    QCOMPARE(MainFrm::SOFTVERSION, QString("1.12.0.345"));
    MainFrm::FillProgramState(QUILLET_UNSTAMPED_PROGRAM);
    QCOMPARE(MainFrm::SOFTVERSION, QString());
}

// The stamp of this start (the agent text's tail), as the environment's
// locale writes numbers: digits, and that locale's decimal separator at most
// once, or a point where that separator is not ASCII. Run by itself under
// the locales of timeStampUnderTheLocale.
void StartupTest::timeStampFollowsTheLocale() {
    MainFrm::FillProgramState("/p/app");
    const QString own = QLocale::system().decimalPoint();
    const QString separator = own.size() == 1 && own[0].unicode() < 128 ? own : ".";
    const QString sep = QRegularExpression::escape(separator);
    const QRegularExpression shape("^(0|0" + sep + "\\d{1,15}|\\d(" + sep + "\\d{1,14})?E-\\d+)$");
    QVERIFY2(shape.match(MainFrm::tuid).hasMatch(),
             qPrintable(MainFrm::tuid + " with the separator " + own));
    const QByteArray expectedOwn = qgetenv("QUILLET_EXPECTED_SEPARATOR");
    if (!expectedOwn.isEmpty()) QCOMPARE(own, QString::fromUtf8(expectedOwn));
}

void StartupTest::timeStampUnderTheLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("separator"); // the locale's own
    QTest::newRow("German, a decimal comma") << QByteArray(kCommaLocale) << ",";
    // Qt reads this locale's numbers from its own data, so the system needs
    // no generated ar_SA.
    QTest::newRow("Saudi Arabian, U+066B") << QByteArray("ar_SA.UTF-8") << "\u066B";
}

// A start as a German or a Saudi user makes it: Qt takes the C library's
// locale and the system locale from the environment, and the stamp must
// still come out with one ASCII separator at most.
void StartupTest::timeStampUnderTheLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, separator);
    if (locale == kCommaLocale && !CommaCLocale().available()) QSKIP(kNoCommaLocale);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    environment.insert("QUILLET_EXPECTED_SEPARATOR", separator);
    QProcess start;
    start.setProcessEnvironment(environment);
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.start(QCoreApplication::applicationFilePath(), {"timeStampFollowsTheLocale"});
    QVERIFY2(start.waitForFinished(120000), qPrintable(start.errorString()));
    const QByteArray output = start.readAll();
    QVERIFY2(start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("PASS   : StartupTest::timeStampFollowsTheLocale()"),
             output.constData());
}

void StartupTest::suffixSymbolsAndPages() {
    MainFrm::FillProgramState("/p/app");
    MainFrm::FillProgramState("/p/app"); // a second fill must not double the list
    QCOMPARE(MainFrm::SearchExt.Count(), 36);
    QCOMPARE(MainFrm::SearchExt[0], QString("0"));
    QCOMPARE(MainFrm::SearchExt[9], QString("9"));
    QCOMPARE(MainFrm::SearchExt[10], QString("a"));
    QCOMPARE(MainFrm::SearchExt[35], QString("z"));

    QCOMPARE(MainFrm::HelpURL, QString("http://www.example.com/help.php"));
    QCOMPARE(MainFrm::VersionURL,
             QString("http://www.example.com/software/getversion.php?s=keyword"));
    QCOMPARE(MainFrm::DownloadURL, QString("http://www.example.com/updates.php"));
    QCOMPARE(MainFrm::ResourcesURL, QString("http://www.example.com/resources.php"));
    QCOMPARE(MainFrm::LoginURL, QString("http://www.example.com/members/login.php"));
    QCOMPARE(MainFrm::FacebookURL, QString("http://www.example.com/software/facebook.php"));
    QCOMPARE(MainFrm::GoDaddyURL, QString("http://www.example.com/software/godaddy.php"));
}

void StartupTest::mainWindowStartsWithUsStorefront() {
    TMainForm form;
    QCOMPARE(MainFrm::MainForm, &form);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QString("Quillet"));
    auto* site = form.findChild<QComboBox*>("AmazonSiteCB");
    QVERIFY(site);
    // The chooser comes from the storefront table: the US and the UK store
    // first, then the others by code, all with All
    // Departments; then the sections Books (every storefront) and Kindle
    // Store (13 of them), each under its heading, which cannot be chosen.
    QCOMPARE(site->count(), 20 + 1 + 20 + 1 + 13);
    QCOMPARE(site->currentIndex(), 0);
    QCOMPARE(site->itemText(0), QString("Amazon.com (US)"));
    QCOMPARE(site->itemText(1), QString("Amazon.co.uk (UK)"));
    QCOMPARE(site->itemText(2), QString("Amazon.ae (AE)"));
    QCOMPARE(site->itemText(12), QString("Amazon.co.jp (JP)"));
    QCOMPARE(site->itemText(19), QString("Amazon.com.tr (TR)"));
    QCOMPARE(site->itemText(20), QString("Books"));
    QCOMPARE(site->itemText(21), QString("Amazon.com (US) · Books"));
    QCOMPARE(site->itemText(40), QString("Amazon.com.tr (TR) · Books"));
    QCOMPARE(site->itemText(41), QString("Kindle Store"));
    QCOMPARE(site->itemText(42), QString("Amazon.com (US) · Kindle Store"));
    QCOMPARE(site->itemText(54), QString("Amazon.nl (NL) · Kindle Store"));
    const auto* entries = qobject_cast<QStandardItemModel*>(site->model());
    QVERIFY(entries);
    for (int entry = 0; entry < site->count(); ++entry)
        QCOMPARE(entries->item(entry)->isEnabled(), entry != 20 && entry != 41);
    // FormCreate ran for the test program itself.
    QCOMPARE(MainFrm::CurDir, QCoreApplication::applicationDirPath() + '/');
    QCOMPARE(MainFrm::SearchExt.Count(), 36);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
