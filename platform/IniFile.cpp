#include "platform/IniFile.h"

#include "platform/CheckedSaveFile.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString& UserFolderOverride() {
    static QString folder;
    return folder;
}

enum class Outcome { Written, Refused, Failed };

// The system's answer when this user may not write somewhere at all.
bool IsRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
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

bool Load(const QString& path, Document& doc) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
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
Outcome WriteInPlace(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return IsRefusal(errno) ? Outcome::Refused : Outcome::Failed;
    QFile file;
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Outcome::Failed;
    }
    const qint64 oldSize = file.size();
    const QByteArrayView all(bytes);
    if (all.size() > oldSize) {
        if (!file.seek(oldSize) || !WriteAll(file, all.sliced(oldSize)) || !SyncToDisk(file)) {
            file.resize(oldSize);
            return Outcome::Failed;
        }
    }
    const bool written = file.seek(0) &&
                         WriteAll(file, all.first(std::min<qint64>(oldSize, all.size()))) &&
                         file.resize(all.size()) && SyncToDisk(file);
    return written ? Outcome::Written : Outcome::Failed;
}

// Tries to put bytes at path. Refused means this user may not write there
// at all: the folder takes no new file and the file, if any, cannot be
// opened for writing.
Outcome Store(const QString& path, const QByteArray& bytes) {
    CheckedSaveFile out(path);
    if (out.open()) return out.write(bytes) && out.commit() ? Outcome::Written : Outcome::Failed;
    if (!FolderRefusesNewFiles(path)) return Outcome::Failed;
    if (!QFileInfo(path).isFile()) return Outcome::Refused;
    return WriteInPlace(path, bytes);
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

QString IniFile::CurrentPlace() const {
    const QString copy = UserCopy();
    return !copy.isEmpty() && QFileInfo::exists(copy) ? copy : path_;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    Document doc;
    if (!Load(CurrentPlace(), doc)) return defaultValue;
    const auto [begin, end] = FindSection(doc, section);
    if (begin < 0) return defaultValue;
    for (qsizetype i = begin + 1; i < end; ++i) {
        QString value;
        if (IsKeyLine(doc.lines[i].text, key, &value)) return Unquote(value).left(kMaxValueLength);
    }
    return defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    QString place = CurrentPlace();
    const auto fail = [&place] {
        throw Failure(QStringLiteral("Unable to write to %1").arg(place));
    };
    if (value.contains(u'\n') || value.contains(u'\r')) fail();

    Document doc;
    if (QFile::exists(place) && !Load(place, doc)) fail();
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
    } else {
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

    const QByteArray bytes = Serialized(doc);
    const Outcome outcome = Store(place, bytes);
    if (outcome == Outcome::Written) return;
    if (outcome == Outcome::Failed || place != path_ || UserCopy().isEmpty()) fail();
    // The own folder is not this user's to write: the settings move to the
    // user's folder, where they are read from now on.
    place = UserCopy();
    if (!QDir().mkpath(UserFolder()) || Store(place, bytes) != Outcome::Written) fail();
}
