#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// True when the folder that holds path takes no new file from this process:
// no write permission, a read-only file system or an immutable folder.
bool FolderRefusesNewFiles(const QString& path);

// A file whose older content is replaced only once the new content is on the
// disk whole: each write is checked as it is made (no buffer hides a
// failure until the file closes), the data is synced to the disk, and only
// then does the new file take the older one's place. After any failure the
// older file is as it was, the temporary file goes with this object, and
// reason() holds the system's words, such as "No space left on device".
class CheckedSaveFile {
public:
    explicit CheckedSaveFile(const QString& path) : file_(path) {}

    bool open();
    bool write(QByteArrayView bytes);
    bool commit();
    const QString& reason() const { return reason_; }

private:
    bool fail(const QString& reason);

    QSaveFile file_;
    QString reason_;
};
