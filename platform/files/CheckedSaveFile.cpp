#include "platform/files/CheckedSaveFile.h"

#include "platform/files/WriteAll.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Asks the system to put what was written on the disk (fsync); false, with
// errno set, when it cannot.
bool SyncToDisk(QFileDevice& file) {
    const int fd = file.handle();
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return ::fsync(fd) == 0;
}

} // namespace

bool FolderRefusesNewFiles(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // AT_EACCESS: the rights this process acts with, not those it started with.
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// Unbuffered, so that every write reaches the system at once and is checked
// there: a buffered write that fails only when the file closes is easily
// lost on the way to commit().
bool CheckedSaveFile::open() {
    return file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || fail(file_.errorString());
}

bool CheckedSaveFile::write(QByteArrayView bytes) {
    if (!reason_.isNull()) return false;
    // A refusal leaves its reason in errorString().
    const auto write = [this](const char* data, qint64 size, qint64) {
        return file_.write(data, size);
    };
    return WriteAll(bytes, write) || fail(file_.errorString());
}

bool CheckedSaveFile::commit() {
    if (!reason_.isNull()) return false;
    if (!file_.flush()) return fail(file_.errorString());
    if (!SyncToDisk(file_)) return fail(qt_error_string(errno));
    return file_.commit() || fail(file_.errorString());
}

bool CheckedSaveFile::fail(const QString& reason) {
    if (reason_.isNull()) reason_ = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
    file_.cancelWriting();
    return false;
}
