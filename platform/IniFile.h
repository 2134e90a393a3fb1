#pragma once

#include <QString>

// An INI file read and written in place, one key at a time. Section and key
// names match without regard to case; a line ends at CR LF, LF or a lone CR.
// A write changes only the value of its key and keeps every other line of
// the file byte for byte (invalid UTF-8 and odd line endings included); it
// creates the file, the section or the key when missing. Text is UTF-8.
class IniFile {
public:
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit IniFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // The key's value (trimmed, outer quotes removed, at most 2047
    // characters), or defaultValue when the file, section or key is missing.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // Throws Failure("Unable to write to <path>") when the file cannot be
    // written, or when the value holds a line break (it would break the file).
    // The file is replaced only once the new text is on the disk whole (in a
    // folder that takes no new file it is written over in place, grown
    // first), so a failed write, on a full disk too, leaves it as it was.
    void WriteString(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
};
