#pragma once

#include <QString>

// An INI file read and written in place, one key at a time. Section and key
// names match without regard to case. A write changes only the value of its
// key and keeps every other line of the file as it was; it creates the file,
// the section or the key when missing. Text is UTF-8.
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
    void WriteString(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
};
