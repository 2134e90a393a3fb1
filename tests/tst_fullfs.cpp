// Saving onto a full disk: a small tmpfs, mounted by the test itself and
// filled to its last byte, holds an older file that must survive the failed
// write whole, and the message must carry the system's reason.
#include "mainwindow/MainFrm.h"
#include "platform/base/Failure.h"
#include "platform/files/IniFile.h"
#include "tests/support/LockedFolder.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A 64 KiB tmpfs mounted in a temporary folder for the life of one test and
// unmounted when it goes, however the test ends. Mounting needs root (with
// CAP_SYS_ADMIN); failure() says why it could not be had.
class SmallDisk {
public:
    SmallDisk() {
        // A mount namespace of this process's own, where it can be had, so
        // that not even a crash leaves the mount behind.
        static const bool ownMounts =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        Q_UNUSED(ownMounts);
        const QByteArray at = QFile::encodeName(folder_.path());
        if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") !=
            0)
            failure_ = QStringLiteral("cannot mount a tmpfs (%1); the full disk cases need root")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk() {
        if (failure_.isEmpty())
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const QString& failure() const { return failure_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    QStringList files() const {
        return QDir(path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Writes a filler file until the system refuses another byte, then gives
    // room bytes back; true when the disk then has just that much free.
    bool Fill(qint64 room = 0) const {
        QFile filler(filePath("filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
        if (room > 0 && !filler.resize(filler.size() - room)) return false;
        struct statvfs disk {};
        return ::statvfs(QFile::encodeName(path()).constData(), &disk) == 0 &&
               qint64(disk.f_bavail * disk.f_frsize) == room;
    }

private:
    QTemporaryDir folder_;
    QString failure_;
};

QString ManyLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("harvested keyword number %1").arg(i, 5, 10, QLatin1Char('0'));
    return lines.join(u'\n');
}

const QByteArray kOlderKeywords("\xEF\xBB\xBF"
                                "older\r\nkeywords\r\n");
const QByteArray kOlderSettings("; settings\n[Window]\nLeft=10\n\n[SETTINGS]\nWorkingDir=/old/\n"
                                "Other=\xFF\n[Last]\nZ=1\n");

} // namespace

class FullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void keywordSave_data();
    void keywordSave();
    void settingsWrite_data();
    void settingsWrite();
};

void FullDiskTest::keywordSave_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("room"); // bytes left free
    QTest::newRow("three lines") << "red shoes\nblue shoes\ngreen shoes" << qint64(0);
    QTest::newRow("a large list") << ManyLines(12'000) << qint64(0);
    // The first piece is written only in part, a write that the system
    // does not refuse: the next one must be made to learn why.
    QTest::newRow("a large list, a little room") << ManyLines(12'000) << qint64(8192);
}

void FullDiskTest::keywordSave() {
    QFETCH(QString, text);
    QFETCH(qint64, room);
    SmallDisk disk;
    if (!disk.failure().isEmpty()) QSKIP(qPrintable(disk.failure()));
    const QString path = disk.filePath("kw.txt");
    WriteBytes(path, kOlderKeywords);
    QVERIFY(disk.Fill(room));

    ScriptedDialogs dialogs;
    TMainForm form;
    MainFrm::WorkingDir = "/before/";
    form.DataMemo->list().SetText(text);
    dialogs.chooseNextSave(path);
    form.findChild<QAction*>("SavetoTXT1")->trigger();

    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].kind, Dialogs::Kind::Error);
    QCOMPARE(dialogs.boxes[0].text,
             QString("Cannot write file \"%1\". No space left on device.").arg(path));
    QCOMPARE(MainFrm::WorkingDir, QString("/before/"));
    QCOMPARE(ReadBytes(path), kOlderKeywords);
    QCOMPARE(disk.files(), (QStringList{"filler", "kw.txt"})); // no temporary file left
}

void FullDiskTest::settingsWrite_data() {
    QTest::addColumn<bool>("lockedFolder");
    QTest::newRow("replaced beside the file") << false;
    // No file can be made beside it, so it is written over in place. It
    // fills one page exactly, so that growing needs a page the disk lacks.
    QTest::newRow("written in place") << true;
}

void FullDiskTest::settingsWrite() {
    QFETCH(bool, lockedFolder);
    SmallDisk disk;
    if (!disk.failure().isEmpty()) QSKIP(qPrintable(disk.failure()));
    QByteArray older = kOlderSettings;
    if (lockedFolder)
        older += "; " + QByteArray(::sysconf(_SC_PAGESIZE) - older.size() - 3, 'p') + '\n';
    std::optional<LockedFolder> locked;
    QString path = disk.filePath("app.ini");
    if (lockedFolder) {
        locked.emplace(disk.path(), "app.ini", older);
        path = locked->filePath("app.ini");
    } else {
        WriteBytes(path, older);
    }
    QVERIFY(disk.Fill());
    const QStringList filesBefore = disk.files();

    {
        std::optional<ActAsUser> user;
        if (lockedFolder) user.emplace();
        if (user && !user->failure().isEmpty()) QSKIP(qPrintable(user->failure()));
        try {
            IniFile(path).WriteStrings("SETTINGS",
                                       {{"WorkingDir", "/a/folder/with/a/longer/name/"}});
            QFAIL("the write should fail");
        } catch (const Failure& failure) {
            QCOMPARE(failure.message(), "Unable to write to " + path);
        }
    }
    QCOMPARE(ReadBytes(path), older);
    QCOMPARE(disk.files(), filesBefore);
    if (locked) QCOMPARE(QDir(locked->path()).entryList(QDir::Files), QStringList{"app.ini"});
}

QTEST_MAIN(FullDiskTest)
#include "tst_fullfs.moc"
