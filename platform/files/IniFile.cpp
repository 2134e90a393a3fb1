#include "platform/files/IniFile.h"

#include "platform/base/Failure.h"
#include "platform/files/CheckedSaveFile.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString& UserFolderOverride() {
    static QString folder;
    return folder;
}

// A line keeps the bytes it was read with; only a line that a write
// changes is encoded anew. So bytes that are not valid UTF-8, a second
// byte-order mark or an odd line ending survive every write.
struct Line {
    QByteArray bytes;  // without the ending
    QByteArray ending; // "\r\n", "\n", a lone "\r", or "" for a last line without one
    QString text;      // bytes decoded, for finding sections and keys
};

struct Document {
    QList<Line> lines;
    bool bom = false;
    QByteArray eol = "\n"; // for lines the write adds
};

Line MakeLine(const QString& text, const QByteArray& ending) {
    return {text.toUtf8(), ending, text};
}

QByteArray NameOf(const QString& path) {
    return QFile::encodeName(path);
}

bool Exists(const QString& path) {
    struct stat info {};
    return ::stat(NameOf(path).constData(), &info) == 0;
}

bool IsRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Opens path (links followed) only when it is a regular file. A FIFO would
// block the program and a device such as /dev/zero never ends: neither is
// ever taken for a settings file. The test on the opened file closes the
// gap between looking and opening.
FileDescriptor OpenRegular(const QString& path, int flags) {
    struct stat info {};
    if (::stat(NameOf(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    FileDescriptor fd(::open(NameOf(path).constData(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return fd && IsRegular(fd.get()) ? std::move(fd) : FileDescriptor();
}

bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool ReadAll(int fd, QByteArray& bytes) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.append(buffer, n);
    }
}

bool WriteAllAt(int fd, QByteArrayView bytes, off_t at) {
    return WriteAll(bytes, [fd, at](const char* data, qint64 size, qint64 offset) {
        return qint64(::pwrite(fd, data, size_t(size), at + off_t(offset)));
    });
}

void Parse(QByteArray bytes, Document& doc) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.bom = true;
        bytes.remove(0, 3);
    }
    if (bytes.contains("\r\n")) doc.eol = "\r\n";
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < bytes.size()) next += bytes.mid(next, 2) == "\r\n" ? 2 : 1;
        const QByteArray line = bytes.mid(start, end - start);
        doc.lines.append({line, bytes.mid(end, next - end), QString::fromUtf8(line)});
        start = next;
    }
}

bool Load(const QString& path, Document& doc) {
    const FileDescriptor fd = OpenRegular(path, O_RDONLY);
    if (!fd) return false;
    // A write in place by another copy of the program finishes first. Where
    // the file system knows no locks, the file is read all the same.
    Lock(fd.get(), LOCK_SH);
    QByteArray bytes;
    if (!ReadAll(fd.get(), bytes)) return false;
    Parse(std::move(bytes), doc);
    return true;
}

QByteArray Serialized(const Document& doc) {
    QByteArray bytes;
    if (doc.bom) bytes += "\xEF\xBB\xBF";
    for (const Line& line : doc.lines)
        bytes += line.bytes + line.ending;
    return bytes;
}

// For a settings file in a folder that takes no new file, so that no
// replacement can be made beside it: the file is written over in place. It
// first grows to its new length, so that a full disk refuses before any
// byte of the older text is overwritten; a refused growth is cut off again.
bool WriteInPlace(int fd, const QByteArray& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    const qint64 oldSize = info.st_size;
    const QByteArrayView all(bytes);
    if (all.size() > oldSize) {
        if (!WriteAllAt(fd, all.sliced(oldSize), off_t(oldSize)) || ::fsync(fd) != 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, off_t(oldSize));
            return false;
        }
    }
    return WriteAllAt(fd, all.first(std::min<qint64>(oldSize, all.size())), 0) &&
           ::ftruncate(fd, off_t(all.size())) == 0 && ::fsync(fd) == 0;
}

// The section named by a line like "[name]", or a null string.
QString SectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'[')) return {};
    const qsizetype close = t.indexOf(u']');
    return close < 0 ? QString() : t.mid(1, close - 1).trimmed();
}

bool IsKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const QString t = line.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'#')) return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0 || t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
    if (value) *value = t.mid(eq + 1).trimmed();
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines [begin, end) of the first section named `section`; begin is -1 when
// there is none. begin is the header line.
std::pair<qsizetype, qsizetype> FindSection(const Document& doc, const QString& section) {
    qsizetype begin = -1;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const QString name = SectionName(doc.lines[i].text);
        if (name.isNull()) continue;
        if (begin >= 0) return {begin, i};
        if (SameName(name, section)) begin = i;
    }
    return {begin, doc.lines.size()};
}

QString Unquote(const QString& v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

QString IniFile::UserFolder() {
    const QString& chosen = UserFolderOverride();
    return chosen.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                            : chosen;
}

void IniFile::SetUserFolder(const QString& folder) {
    UserFolderOverride() = folder;
}

QString IniFile::UserCopy() const {
    const QString folder = UserFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + QFileInfo(path_).fileName();
}

bool IniFile::WritesBeside() const {
    // AT_EACCESS: the rights this process acts with, not those it started with.
    return !FolderRefusesNewFiles(path_) ||
           ::faccessat(AT_FDCWD, NameOf(path_).constData(), W_OK, AT_EACCESS) == 0;
}

QString IniFile::ReadPlace() const {
    if (WritesBeside()) return path_;
    const QString copy = UserCopy();
    return !copy.isEmpty() && Exists(copy) ? copy : path_;
}

QString IniFile::WritePlace() const {
    const QString copy = UserCopy();
    return WritesBeside() || copy.isEmpty() ? path_ : copy;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    Document doc;
    if (!Load(ReadPlace(), doc)) return defaultValue;
    const auto [begin, end] = FindSection(doc, section);
    if (begin < 0) return defaultValue;
    for (qsizetype i = begin + 1; i < end; ++i) {
        QString value;
        if (IsKeyLine(doc.lines[i].text, key, &value)) return Unquote(value).left(kMaxValueLength);
    }
    return defaultValue;
}

namespace {

void SetValue(Document& doc, const QString& section, const QString& key, const QString& value) {
    const QString keyLine = key + u'=' + value;
    const auto [begin, end] = FindSection(doc, section);
    // A last line without an ending gets one before anything follows it.
    const auto terminateLast = [&doc] {
        if (!doc.lines.isEmpty() && doc.lines.back().ending.isEmpty())
            doc.lines.back().ending = doc.eol;
    };
    if (begin < 0) {
        terminateLast();
        doc.lines.append(MakeLine(u'[' + section + u']', doc.eol));
        doc.lines.append(MakeLine(keyLine, doc.eol));
        return;
    }
    qsizetype found = -1;
    qsizetype lastContent = begin;
    for (qsizetype i = begin + 1; i < end; ++i) {
        if (IsKeyLine(doc.lines[i].text, key)) {
            found = i;
            break;
        }
        if (!doc.lines[i].text.trimmed().isEmpty()) lastContent = i;
    }
    if (found >= 0) {
        // The name and the '=' keep their bytes; '=' is never part of a
        // longer UTF-8 sequence, so its first byte is the text's first '='.
        Line& line = doc.lines[found];
        line.bytes = line.bytes.left(line.bytes.indexOf('=') + 1) + value.toUtf8();
        line.text = QString::fromUtf8(line.bytes);
    } else {
        if (lastContent == doc.lines.size() - 1) terminateLast();
        doc.lines.insert(lastContent + 1, MakeLine(keyLine, doc.eol));
    }
}

// Writes the document read from `from` (none when it does not exist),
// changed by edit, to place.
template <class Edit> bool Update(const QString& from, const QString& place, Edit edit) {
    Document doc;
    if (FolderRefusesNewFiles(place)) {
        // Neither a replacement nor a lock file can be made beside the file:
        // the file itself is locked, from the read to the end of the write,
        // so that two programs writing at once take turns.
        const FileDescriptor fd = OpenRegular(place, O_RDWR);
        if (!fd || !Lock(fd.get(), LOCK_EX)) return false;
        if (from == place) {
            QByteArray bytes;
            if (!ReadAll(fd.get(), bytes)) return false;
            Parse(std::move(bytes), doc);
        } else if (Exists(from) && !Load(from, doc)) {
            return false;
        }
        edit(doc);
        return WriteInPlace(fd.get(), Serialized(doc));
    }
    if (Exists(place) && !OpenRegular(place, O_RDONLY)) return false; // a FIFO, a device
    if (Exists(from) && !Load(from, doc)) return false;
    edit(doc);
    CheckedSaveFile out(place);
    return out.open() && out.write(Serialized(doc)) && out.commit();
}

} // namespace

void IniFile::WriteStrings(const QString& section, const KeyValues& values) {
    const QString place = WritePlace();
    const auto fail = [&place] {
        throw Failure(QStringLiteral("Unable to write to %1").arg(place));
    };
    // The file keeps one value a line: a line break would forge a second
    // line. The file is left as it is, and the user learns why.
    for (const auto& [key, value] : values)
        if (value.contains(u'\n') || value.contains(u'\r'))
            throw Failure(QStringLiteral("Unable to write to %1: a %2 value with a line break "
                                         "cannot be kept in the settings file")
                              .arg(place, key));
    // The user's folder is made only when the settings go there.
    if (place != path_ && !QDir().mkpath(UserFolder())) fail();
    const auto edit = [&](Document& doc) {
        for (const auto& [key, value] : values)
            SetValue(doc, section, key, value);
    };
    if (!Update(ReadPlace(), place, edit)) fail();
}
