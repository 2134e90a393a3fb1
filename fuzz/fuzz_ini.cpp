// The settings file's reader and writer over any file. Input: one byte that
// picks the section and key (and whether the file exists), the value up to
// the first LF, then the file's bytes. The file is read, one key is written
// and read back: the value reads back as written (trimmed, outer quotes
// removed, at most 2047 characters), and every line of the file keeps its
// bytes except the one key line written, the lines added for a missing
// section or key, and the ending that a last line without one gets before a
// line is added after it. A value the file cannot hold (a CR) changes
// nothing.
#include "FuzzCheck.h"

#include "platform/base/Failure.h"
#include "platform/files/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace {

struct Names {
    const char16_t* section;
    const char16_t* key;
};

// The program's own names, other cases, and names outside ASCII, which
// match without regard to case too.
constexpr Names kNames[] = {
    {u"SETTINGS", u"WorkingDir"},
    {u"settings", u"WORKINGDIR"},
    {u"a", u"b"},
    {u"Two Words", u"Key Name"},
    {u"Ölkanne", u"Größe"},
    {u"x", u"x"},
    {u"s", u"k.1"},
    {u"ΣΊΣΥΦΟΣ", u"ς"},
};

// A line as the INI file takes it: bytes up to CR LF, LF or a lone CR.
struct RawLine {
    QByteArray bytes;
    QByteArray ending;
    bool operator==(const RawLine&) const = default;
};

const QByteArray kBom("\xEF\xBB\xBF");

// Byte by byte: a CR or an LF ends a line, and an LF right after a CR
// belongs to that CR's ending.
QList<RawLine> LinesOf(QByteArray bytes) {
    if (bytes.startsWith(kBom)) bytes.remove(0, kBom.size());
    QList<RawLine> lines;
    RawLine line;
    for (const char c : bytes) {
        if (c == '\n' && line.ending == "\r") {
            line.ending += c;
            continue;
        }
        if (!line.ending.isEmpty()) lines.append(std::exchange(line, {}));
        if (c == '\r' || c == '\n')
            line.ending = QByteArray(1, c);
        else
            line.bytes += c;
    }
    if (!line.bytes.isEmpty() || !line.ending.isEmpty()) lines.append(line);
    return lines;
}

QString Describe(const QByteArray& before, const QByteArray& after) {
    return QStringLiteral("before %1\n  after  %2")
        .arg(QString::fromLatin1(before.toHex(' ')), QString::fromLatin1(after.toHex(' ')));
}

bool IsAddedEnding(const QByteArray& ending) {
    return ending == "\n" || ending == "\r\n";
}

// Lines the write added: the key's line, after the section's header when
// the section was missing.
bool AreAddedLines(const QList<RawLine>& added, const QByteArray& header,
                   const QByteArray& keyLine) {
    if (added.isEmpty() || added.size() > 2) return false;
    for (const RawLine& line : added)
        if (!IsAddedEnding(line.ending)) return false;
    if (added.size() == 2 && added[0].bytes != header) return false;
    return added.back().bytes == keyLine;
}

// Every difference between the lines before and after a write is one the
// write may make.
void CheckOnlyTheKeyChanged(const QByteArray& beforeBytes, const QByteArray& afterBytes,
                            const QByteArray& header, const QByteArray& keyLine,
                            const QByteArray& value) {
    const QString detail = Describe(beforeBytes, afterBytes);
    FUZZ_CHECK(beforeBytes.startsWith(kBom) == afterBytes.startsWith(kBom), detail);
    const QList<RawLine> before = LinesOf(beforeBytes);
    const QList<RawLine> after = LinesOf(afterBytes);
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QList<RawLine> gone = before.mid(prefix, before.size() - prefix - suffix);
    QList<RawLine> added = after.mid(prefix, after.size() - prefix - suffix);

    if (gone.isEmpty()) {
        FUZZ_CHECK(added.isEmpty() || AreAddedLines(added, header, keyLine), detail);
        return;
    }
    FUZZ_CHECK(gone.size() == 1 && !added.isEmpty(), detail);
    const RawLine& old = gone[0];
    if (added.size() == 1 && added[0].ending == old.ending) {
        // The key's line: its name and '=' as they were, then the value.
        const qsizetype eq = old.bytes.indexOf('=');
        FUZZ_CHECK(eq >= 0 && added[0].bytes == old.bytes.left(eq + 1) + value, detail);
        return;
    }
    // A last line without an ending got one, and lines follow it.
    FUZZ_CHECK(old.ending.isEmpty() && suffix == 0 && prefix + 1 == before.size(), detail);
    FUZZ_CHECK(added[0].bytes == old.bytes && IsAddedEnding(added[0].ending), detail);
    added.removeFirst();
    FUZZ_CHECK(AreAddedLines(added, header, keyLine), detail);
}

// The value as a read gives it back: trimmed, a pair of like quotes around
// all of it removed, cut.
QString AsRead(const QString& value) {
    static const QRegularExpression quoted(QStringLiteral("^([\"'])(.*)\\1$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QString v = value.trimmed();
    const QRegularExpressionMatch m = quoted.match(v);
    return (m.hasMatch() ? m.captured(2) : v).left(IniFile::kMaxValueLength);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<QTemporaryDir> gDir;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gDir = ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const quint8 choice = data[0];
    const auto [valueBytes, fileBytes] = SplitAtFirstLf(InputBytes(data + 1, size - 1));
    const Names& names = kNames[choice % std::size(kNames)];
    const QString section = QString::fromUtf16(names.section);
    const QString key = QString::fromUtf16(names.key);
    const QString value = QString::fromUtf8(valueBytes);
    const bool fileExists = (choice & 0x80) == 0;

    const QString path = gDir->filePath(QStringLiteral("settings.ini"));
    QFile::remove(path);
    if (fileExists) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes) != fileBytes.size())
            std::abort();
    }

    IniFile ini(path);
    const QString missing = QStringLiteral("\x01missing");
    const QString read = ini.ReadString(section, key, missing);
    FUZZ_CHECK(read == missing || read.size() <= IniFile::kMaxValueLength, read);

    const bool refused = value.contains(u'\r');
    try {
        ini.WriteStrings(section, {{key, value}});
        FUZZ_CHECK(!refused, value);
    } catch (const Failure& failure) {
        FUZZ_CHECK(refused, failure.message() + u' ' + value);
        FUZZ_CHECK(ReadAll(path) == (fileExists ? fileBytes : QByteArray()), value);
        FUZZ_CHECK(QFile::exists(path) == fileExists, value);
        return 0;
    }

    const QByteArray after = ReadAll(path);
    const QByteArray header = (u'[' + section + u']').toUtf8();
    const QByteArray keyLine = (key + u'=' + value).toUtf8();
    CheckOnlyTheKeyChanged(fileExists ? fileBytes : QByteArray(), after, header, keyLine,
                           value.toUtf8());
    const QString reread = ini.ReadString(section, key, missing);
    FUZZ_CHECK(reread == AsRead(value), reread + QStringLiteral(" <> ") + value);

    // Writing the same value again changes no byte.
    ini.WriteStrings(section, {{key, value}});
    FUZZ_CHECK(ReadAll(path) == after, value);
    return 0;
}
