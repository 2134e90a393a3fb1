/*
 * Tests an INI settings reader and writer. It covers reading one value from a section, and writing
 * values while every untouched byte stays as it was. It also covers writing in place where the
 * folder takes no new file, refusing FIFOs, devices and folders, and sending settings to a
 * per-user folder when the program's own place cannot be written. Each test builds its files in a
 * fresh QTemporaryDir, runs IniFile on them, then compares the bytes on disk and the values read
 * back. Tests that act as another user do so only inside an ActAsUser scope, and are skipped when
 * it reports a failure; the static user folder set through SetUserFolder is reset by a scope guard
 * so no test leaves it to the next.
 */
#include "platform/base/Failure.h"
#include "platform/files/IniFile.h"
#include "tests/support/LockedFolder.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A FIFO has no end of its own: a reader that opens it waits for a writer.
// Should the code under test wait so, this opens the FIFO for writing and
// closes it again every 20 s, which lets the reader go on, and records that
// it had to; a correct reader never opens it.
class FifoRescue {
public:
    // The path is encoded once to local 8-bit bytes for ::open; the thread starts at once and
    // wakes every 20 s until stop_ is set.
    explicit FifoRescue(const QString& fifo) : fifo_(QFile::encodeName(fifo)) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // With a predicate, wait_for returns false only when 20 s pass while stop_ stays
            // false, so the body runs once per timeout and the loop ends on the wake after stop_
            // is set.
            while (!stopped_.wait_for(lock, std::chrono::seconds(20), [this] { return stop_; })) {
                // A write-only open with O_NONBLOCK succeeds only while some reader holds the FIFO
                // open, so success means a reader was waiting; opening and then closing lets that
                // reader go on and see end of file.
                const int fd = ::open(fifo_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    rescued_ = true;
                    ::close(fd);
                }
            }
        });
    }
    // stop_ is set under the mutex before the notify, so the thread cannot miss it between its
    // check and its wait; join then ends the thread before the members go.
    ~FifoRescue() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    // Shares the thread's mutex, so the flag is never read while it is being set.
    bool rescued() const {
        std::lock_guard lock(mutex_);
        return rescued_;
    }

private:
    QByteArray fifo_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

} // namespace

class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void readMissingFile();
    void write_data();
    void write();
    void writeFailureNamesTheFile();
    void writeInPlaceInLockedFolder_data();
    void writeInPlaceInLockedFolder();
    void twoProgramsWriteInPlaceAtOnce();
    void onlyARegularFileIsSettings_data();
    void onlyARegularFileIsSettings();
    void userFolder_data();
    void userFolder();
};

void IniFileTest::read_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("[SETTINGS]\nWorkingDir=/home/u/kw/\n") << "/home/u/kw/";
    QTest::newRow("case of names ignored")
        << QByteArray("[settings]\r\nworkingdir=/a/\r\n") << "/a/";
    QTest::newRow("spaces around")
        << QByteArray(" [ SETTINGS ] \n  WorkingDir =  /b/  \n") << "/b/";
    QTest::newRow("empty value") << QByteArray("[SETTINGS]\nWorkingDir=\n") << "";
    QTest::newRow("quoted") << QByteArray("[SETTINGS]\nWorkingDir=\"/c d/\"\n") << "/c d/";
    // "<default>" is the fallback that read() passes, so these rows expect the key to count as
    // absent.
    QTest::newRow("key absent") << QByteArray("[SETTINGS]\nOther=1\n") << "<default>";
    QTest::newRow("key in other section")
        << QByteArray("[X]\nWorkingDir=/x/\n[SETTINGS]\n") << "<default>";
    QTest::newRow("section absent") << QByteArray("WorkingDir=/x/\n") << "<default>";
    QTest::newRow("commented out") << QByteArray("[SETTINGS]\n;WorkingDir=/x/\n") << "<default>";
    QTest::newRow("first of two") << QByteArray("[SETTINGS]\nWorkingDir=/1/\nWorkingDir=/2/\n")
                                  << "/1/";
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBF[SETTINGS]\nWorkingDir=/Größe/\n") << "/Größe/";
    QTest::newRow("no final line break") << QByteArray("[SETTINGS]\nWorkingDir=/z/") << "/z/";
    QTest::newRow("lone CR ends lines")
        << QByteArray("[X]\rA=1\r[SETTINGS]\rWorkingDir=/r/\r") << "/r/";
    // 3000 bytes are stored but 2047 characters come back: a longer value is cut, not refused.
    QTest::newRow("long value cut at 2047")
        << QByteArray("[SETTINGS]\nWorkingDir=" + QByteArray(3000, 'v') + "\n")
        << QString(2047, u'v');
}

void IniFileTest::read() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("app.ini");
    WriteBytes(path, content);
    QCOMPARE(IniFile(path).ReadString("SETTINGS", "WorkingDir", "<default>"), expected);
}

void IniFileTest::readMissingFile() {
    QTemporaryDir dir;
    QCOMPARE(IniFile(dir.filePath("none.ini")).ReadString("SETTINGS", "WorkingDir", "/d/"),
             QString("/d/"));
}

void IniFileTest::write_data() {
    QTest::addColumn<QByteArray>("before"); // "<none>": no file
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("creates the file")
        << QByteArray("<none>") << QByteArray("[SETTINGS]\nWorkingDir=/new/\n");
    // Trace: 'workingdir = /old/' keeps its spelling and the space before '=', while all after '='
    // becomes the new value with no space, giving 'workingdir =/new/'; the other lines keep their
    // bytes.
    QTest::newRow("replaces only the value")
        << QByteArray("; kept\n[Other]\nA=1\n\n[settings]\nworkingdir = /old/\nB=2\n")
        << QByteArray("; kept\n[Other]\nA=1\n\n[settings]\nworkingdir =/new/\nB=2\n");
    // A missing key goes after the section's last non-blank line, before the blank line, and takes
    // the file's CRLF.
    QTest::newRow("adds the key to its section")
        << QByteArray("[SETTINGS]\r\nB=2\r\n\r\n[Other]\r\nA=1\r\n")
        << QByteArray("[SETTINGS]\r\nB=2\r\nWorkingDir=/new/\r\n\r\n[Other]\r\nA=1\r\n");
    // A missing section goes at the end; the last line had no break, so a line feed is put before
    // the new heading.
    QTest::newRow("adds the section")
        << QByteArray("[Other]\nA=1") << QByteArray("[Other]\nA=1\n[SETTINGS]\nWorkingDir=/new/\n");
    QTest::newRow("keeps bom and line ends")
        << QByteArray("\xEF\xBB\xBF[SETTINGS]\r\nWorkingDir=/old/\r\nZ=ä\r\n")
        << QByteArray("\xEF\xBB\xBF[SETTINGS]\r\nWorkingDir=/new/\r\nZ=ä\r\n");
    QTest::newRow("section last, no final break")
        << QByteArray("[SETTINGS]\nB=2") << QByteArray("[SETTINGS]\nB=2\nWorkingDir=/new/\n");

    // Lines the write does not change keep their bytes exactly.
    QTest::newRow("invalid UTF-8 kept")
        << QByteArray("; \xFF\xFE\n[SETTINGS]\nA=\xC3(\nWorkingDir=\xFF/old/\nB=\xE2\x82")
        << QByteArray("; \xFF\xFE\n[SETTINGS]\nA=\xC3(\nWorkingDir=/new/\nB=\xE2\x82");
    QTest::newRow("two byte-order marks kept")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[SETTINGS]\r\nWorkingDir=/old/\r\n")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[SETTINGS]\r\nWorkingDir=/new/\r\n");
    // The lone CR already ends A=1, so no break is added before the new section, whose own lines
    // end with CRLF.
    QTest::newRow("lone CR on an unterminated last line kept")
        << QByteArray("[Other]\r\nA=1\r")
        << QByteArray("[Other]\r\nA=1\r[SETTINGS]\r\nWorkingDir=/new/\r\n");
    QTest::newRow("lone CR endings kept") << QByteArray("[SETTINGS]\rWorkingDir=/old/\rB=2\r")
                                          << QByteArray("[SETTINGS]\rWorkingDir=/new/\rB=2\r");
    // Lengths are given because the zero byte would end the literal: 28 bytes before, and 28 plus
    // 17 for 'WorkingDir=/new/' and its line feed gives 45.
    QTest::newRow("control bytes kept")
        << QByteArray("; \x00\x01\x7F\x1B[31m\n[SETTINGS]\nB=\t2 \n", 28)
        << QByteArray("; \x00\x01\x7F\x1B[31m\n[SETTINGS]\nB=\t2 \nWorkingDir=/new/\n", 45);
}

void IniFileTest::write() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath("app.ini");
    if (before != "<none>") WriteBytes(path, before);
    IniFile ini(path);
    ini.WriteStrings("SETTINGS", {{"WorkingDir", "/new/"}});
    QCOMPARE(ReadBytes(path), after);
    QCOMPARE(ini.ReadString("SETTINGS", "WorkingDir", "<default>"), QString("/new/"));
}

void IniFileTest::writeFailureNamesTheFile() {
    QTemporaryDir dir;
    // missing-folder is never made, so the write must fail.
    const QString path = dir.filePath("missing-folder/app.ini");
    try {
        IniFile(path).WriteStrings("SETTINGS", {{"WorkingDir", "/x/"}});
        QFAIL("the write should fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), "Unable to write to " + path);
    }

    // A line break would split the value into a second, forged line.
    const QString good = dir.filePath("app.ini");
    WriteBytes(good, "[SETTINGS]\nWorkingDir=/old/\n");
    try {
        IniFile(good).WriteStrings("SETTINGS", {{"WorkingDir", "/a\nEvil=1"}});
        QFAIL("the write should fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), "Unable to write to " + good +
                                        ": a WorkingDir value with a line break cannot be kept "
                                        "in the settings file");
    }
    // The refused value changes nothing on disk.
    QCOMPARE(ReadBytes(good), QByteArray("[SETTINGS]\nWorkingDir=/old/\n"));
}

void IniFileTest::writeInPlaceInLockedFolder_data() {
    QTest::addColumn<QString>("value");
    // A longer value grows the file and a shorter one shrinks it, so an in-place write must both
    // extend the file and cut it to its new length.
    QTest::newRow("grows") << "/a/much/longer/folder/than/before/";
    QTest::newRow("shrinks") << "/";
}

// A settings file that may be written in a folder that takes no new file is
// written over in place, with nothing left beside it.
void IniFileTest::writeInPlaceInLockedFolder() {
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QByteArray before("[SETTINGS]\r\nWorkingDir=/old/folder/\r\nZ=\xFF\r\n");
    LockedFolder locked(dir.path(), "app.ini", before);
    const QString path = locked.filePath("app.ini");
    {
        // The write happens inside the ActAsUser scope; a non-empty failure() skips the row with
        // that text instead of failing it.
        ActAsUser user;
        if (!user.failure().isEmpty()) QSKIP(qPrintable(user.failure()));
        IniFile(path).WriteStrings("SETTINGS", {{"WorkingDir", value}});
    }
    // Only the value changes: the CRLF ends and the invalid byte in Z keep their bytes.
    QCOMPARE(ReadBytes(path), "[SETTINGS]\r\nWorkingDir=" + value.toUtf8() + "\r\nZ=\xFF\r\n");
    // app.ini alone in the folder shows that no temporary or backup file was left beside it.
    QCOMPARE(QDir(locked.path()).entryList(QDir::Files), QStringList{"app.ini"});
}

// Two copies of the program write one settings file in place, in a folder
// that takes no new file, many times at once. Each write holds the file
// from its read to its end, so every read and the file at the end are one
// whole version, with the other lines kept.
void IniFileTest::twoProgramsWriteInPlaceAtOnce() {
    QTemporaryDir dir;
    LockedFolder locked(dir.path(), "app.ini", "[SETTINGS]\nWorkingDir=/old/\nOther=kept\n");
    const QString path = locked.filePath("app.ini");
    QList<QProcess*> writers;
    // The guard deletes the processes on every exit, including the early return of a failed
    // QVERIFY or a QSKIP.
    const auto cleanup = qScopeGuard([&writers] { qDeleteAll(writers); });
    {
        ActAsUser user;
        if (!user.failure().isEmpty()) QSKIP(qPrintable(user.failure()));
        for (const char* name : {"first", "second"}) {
            auto* writer = new QProcess;
            writers << writer;
            writer->setProcessChannelMode(QProcess::ForwardedChannels);
            // QUILLET_INI_WRITER names the helper program; each copy gets the file path, its own
            // name and "200".
            writer->start(QUILLET_INI_WRITER, {path, name, "200"});
        }
        for (QProcess* writer : writers) {
            // Each copy has up to 240000 ms, four minutes, and must end normally with exit code 0.
            QVERIFY(writer->waitForFinished(240000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }
    }
    const QByteArray after = ReadBytes(path);
    // Only one whole file matches: WorkingDir is /first/ or /second/, then whole runs of seven x,
    // then a slash, with Other=kept after it; a value torn between two writes, or a lost line,
    // fails.
    static const QRegularExpression whole(
        "^\\[SETTINGS\\]\nWorkingDir=/(first|second)/(x{7})*/\nOther=kept\n$");
    QVERIFY2(whole.match(QString::fromLatin1(after)).hasMatch(),
             after.toPercentEncoding().left(400));
    QCOMPARE(QDir(locked.path()).entryList(QDir::Files), QStringList{"app.ini"});
}

void IniFileTest::onlyARegularFileIsSettings_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "/dev/zero";
    QTest::newRow("link to /dev/full") << "/dev/full";
    QTest::newRow("a folder") << "folder";
}

// A FIFO, a device or a folder in the settings file's place reads as a file
// that cannot be read; a write to it fails with the usual message, and the
// settings do not move to the user's folder.
void IniFileTest::onlyARegularFileIsSettings() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("app.ini");
    // Any other kind is the target of a symbolic link made at the path.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(QFile::link(kind, path));
    const QString userFolder = dir.filePath("config/Quillet");
    // SetUserFolder is static, so the guard sets it back to empty when the test ends, even after a
    // failed check.
    IniFile::SetUserFolder(userFolder);
    const auto restore = qScopeGuard([] { IniFile::SetUserFolder({}); });
    std::optional<FifoRescue> rescue;
    // Only the FIFO row gets a rescue; declared after the guard, it is destroyed first, stopping
    // and joining its thread.
    if (kind == "fifo") rescue.emplace(path);

    IniFile ini(path);
    QCOMPARE(ini.ReadString("SETTINGS", "WorkingDir", "<default>"), QString("<default>"));
    try {
        ini.WriteStrings("SETTINGS", {{"WorkingDir", "/new/"}});
        QFAIL("the write should fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), "Unable to write to " + path);
    }
    // A true rescued() would mean a reader sat on the FIFO until the rescue opened it for writing.
    if (rescue) QVERIFY2(!rescue->rescued(), "the FIFO was opened and waited on");
    // The user folder was set but never made: a failed write here does not fall back to it.
    QVERIFY(!QFileInfo::exists(userFolder));
    QFileInfo after(path);
    // The path still exists and is still not a regular file: the failed write neither replaced nor
    // removed it.
    QVERIFY(!after.isFile());
    QVERIFY(after.exists());
}

void IniFileTest::userFolder_data() {
    QTest::addColumn<bool>("ownLocked");        // the own folder takes no new file
    QTest::addColumn<QByteArray>("ownBefore");  // "<none>": no file
    QTest::addColumn<bool>("ownWritable");      // the own file may be written
    QTest::addColumn<QByteArray>("userBefore"); // "<none>": no copy in the user's folder
    QTest::addColumn<bool>("userFolderLocked"); // the user's folder cannot be made
    QTest::addColumn<QString>("readBefore");    // what is read before the write
    QTest::addColumn<QByteArray>("ownAfter");   // "<missing>": no file
    QTest::addColumn<QByteArray>("userAfter");  // "<missing>": none; "<failure>": the write fails

    const QByteArray none("<none>");
    const QByteArray missing("<missing>");
    const QByteArray written("[SETTINGS]\nWorkingDir=/new/\n");
    const QByteArray mine("; mine\n[SETTINGS]\nWorkingDir=/own/\n");
    const QByteArray mineWritten("; mine\n[SETTINGS]\nWorkingDir=/new/\n");
    const QByteArray users("[SETTINGS]\nWorkingDir=/user/\nZ=1\n");
    // Trace: the own folder is open and has no file, so the write creates own/app.ini with the new
    // value and the user folder is never made.
    QTest::newRow("open folder keeps the file beside")
        << false << none << true << none << false << "<default>" << written << missing;
    QTest::newRow("locked folder: the file moves to the user")
        << true << none << false << none << false << "<default>" << missing << written;
    // The own file can be read but not written in a locked folder, so the write makes a user copy
    // that keeps its comment and takes the new value, and the own file stays.
    QTest::newRow("locked folder, locked file: its lines move along")
        << true << mine << false << none << false << "/own/" << mine << mineWritten;
    // Once a user copy exists, it is what is read, /user/ rather than /own/, and what is written,
    // keeping Z=1.
    QTest::newRow("locked folder, locked file: the user's copy once it exists")
        << true << mine << false << users << false << "/user/" << mine
        << QByteArray("[SETTINGS]\nWorkingDir=/new/\nZ=1\n");
    // Another copy's file in the user's folder is not this copy's.
    QTest::newRow("open folder: its own file, not the user's")
        << false << mine << true << users << false << "/own/" << mineWritten << users;
    QTest::newRow("locked folder, writable file: its own file, not the user's")
        << true << mine << true << users << false << "/own/" << mineWritten << users;
    // The own folder and the user's home both take no new file, so the write throws.
    QTest::newRow("neither place can be written")
        << true << none << false << none << true << "<default>" << missing
        << QByteArray("<failure>");
}

// A copy that can write beside itself keeps its settings there; one that
// cannot sends them to the user's folder.
void IniFileTest::userFolder() {
    QFETCH(bool, ownLocked);
    QFETCH(QByteArray, ownBefore);
    QFETCH(bool, ownWritable);
    QFETCH(QByteArray, userBefore);
    QFETCH(bool, userFolderLocked);
    QFETCH(QString, readBefore);
    QFETCH(QByteArray, ownAfter);
    QFETCH(QByteArray, userAfter);

    QTemporaryDir dir;
    // A folder anyone may write (rwx for all), locked ones below made by LockedFolder.
    const auto open = [](const QString& path) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::Permissions::fromInt(0x7777));
        return path;
    };
    // The temporary folder is opened too, so the folders below it can be reached whatever user the
    // test acts as.
    open(dir.path());
    std::optional<LockedFolder> ownLock, userLock;
    QString own = open(dir.filePath("own"));
    if (ownLocked) {
        // Without an own file, LockedFolder is given another name to create, so app.ini is absent.
        ownLock.emplace(own, ownBefore == "<none>" ? "other" : "app.ini", ownBefore);
        own = ownLock->path();
        // Read-only for owner and others: the own file can be read but not written.
        if (!ownWritable)
            QFile::setPermissions(ownLock->filePath("app.ini"),
                                  QFile::ReadOwner | QFile::ReadOther);
    } else if (ownBefore != "<none>") {
        WriteBytes(own + "/app.ini", ownBefore);
    }
    QString home = open(dir.filePath("home"));
    if (userFolderLocked) {
        // The home is locked with a stray file in it, so config/Quillet cannot be made below it.
        userLock.emplace(home, "other", "");
        home = userLock->path();
    }
    const QString userFolder = home + "/config/Quillet";
    if (userBefore != "<none>") WriteBytes(open(userFolder) + "/app.ini", userBefore);
    IniFile::SetUserFolder(userFolder);
    const auto restore = qScopeGuard([] { IniFile::SetUserFolder({}); });

    // Made before acting as the user; path() must stay own/app.ini even when the write went to the
    // user folder.
    IniFile ini(own + "/app.ini");
    {
        ActAsUser user;
        if (!user.failure().isEmpty()) QSKIP(qPrintable(user.failure()));
        QCOMPARE(ini.ReadString("SETTINGS", "WorkingDir", "<default>"), readBefore);
        try {
            ini.WriteStrings("SETTINGS", {{"WorkingDir", "/new/"}});
            // Reaching here means the write succeeded, which only rows not expecting <failure>
            // allow.
            QVERIFY(userAfter != "<failure>");
            QCOMPARE(ini.ReadString("SETTINGS", "WorkingDir", "<default>"), QString("/new/"));
        } catch (const Failure& failure) {
            QCOMPARE(userAfter, QByteArray("<failure>"));
            // The message names the user folder's file, not the own one.
            QCOMPARE(failure.message(), "Unable to write to " + userFolder + "/app.ini");
        }
    }
    QCOMPARE(ini.path(), own + "/app.ini");
    QCOMPARE(ReadBytes(own + "/app.ini"), ownAfter);
    if (userAfter == "<missing>")
        QVERIFY(!QFileInfo::exists(userFolder));
    else if (userAfter != "<failure>")
        QCOMPARE(ReadBytes(userFolder + "/app.ini"), userAfter);
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
