#pragma once

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

// While alive, a test that runs as root acts as the user nobody, so that
// file permissions bind it as they bind a user (root passes them all). A
// test run by a user is left as it is. failure() is empty when it worked.
class ActAsUser {
public:
    ActAsUser() {
        if (::geteuid() != 0) return;
        if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) {
            failure_ = QStringLiteral("cannot act as an ordinary user: ") + std::strerror(errno);
            ::setegid(0);
            return;
        }
        switched_ = true;
    }
    ~ActAsUser() {
        if (!switched_) return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0) qFatal("cannot act as root again");
        ::prctl(PR_SET_DUMPABLE, 1); // a change of user leaves the process undumpable
    }
    ActAsUser(const ActAsUser&) = delete;
    ActAsUser& operator=(const ActAsUser&) = delete;

    const QString& failure() const { return failure_; }

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
    QString failure_;
};

// A folder that takes no new file (r-x for all) holding one file that anyone
// may write, made inside parent, which is opened to others so that an
// ordinary user can reach it. Unlocked again when it goes, so that a test
// run by a user can remove it.
class LockedFolder {
public:
    LockedFolder(const QString& parent, const QString& fileName, const QByteArray& bytes)
        : path_(parent + QStringLiteral("/locked")) {
        QFile::setPermissions(parent, QFile::permissions(parent) | kOthersMayEnter);
        QDir().mkpath(path_);
        WriteBytes(filePath(fileName), bytes);
        QFile::setPermissions(filePath(fileName), kAllMayWrite);
        QFile::setPermissions(path_, kOthersMayEnter);
    }
    ~LockedFolder() { QFile::setPermissions(path_, kOthersMayEnter | QFile::WriteOwner); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + u'/' + name; }

private:
    static constexpr QFile::Permissions kOthersMayEnter = QFile::ReadOwner | QFile::ExeOwner |
                                                          QFile::ReadGroup | QFile::ExeGroup |
                                                          QFile::ReadOther | QFile::ExeOther;
    static constexpr QFile::Permissions kAllMayWrite = QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::WriteGroup |
                                                       QFile::ReadOther | QFile::WriteOther;
    QString path_;
};
