#pragma once

#include <QString>

// An INI file read and written in place, one key at a time. Section and key
// names match without regard to case; a line ends at CR LF, LF or a lone CR.
// A write changes only the value of its key and keeps every other line of
// the file byte for byte (invalid UTF-8 and odd line endings included); it
// creates the file, the section or the key when missing. Text is UTF-8.
//
// A file whose own folder this user may not write (a program installed
// under /usr/bin keeps its settings beside itself) has a second home: the
// same file name in the user's folder, UserFolder(). A write that the own
// folder refuses goes there, the file's other lines with it, and from then
// on the copy there is the one read and written. Where the own folder can
// be written, the file stays there and the user's folder is never made.
class IniFile {
public:
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit IniFile(QString path) : path_(std::move(path)) {}

    // The file's own place, as given.
    const QString& path() const { return path_; }

    // The key's value (trimmed, outer quotes removed, at most 2047
    // characters), or defaultValue when the file, section or key is missing.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // Throws Failure("Unable to write to <path>") when the file cannot be
    // written, naming the place tried last, or when the value holds a line
    // break (it would break the file). The file is replaced only once the
    // new text is on the disk whole (in a folder that takes no new file it is
    // written over in place, grown first), so a failed write, on a full disk
    // too, leaves it as it was. Only a refusal (no permission, a read-only
    // file system) sends the write to the user's folder: a full disk or a
    // missing folder is a fault to report, not a reason to move.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // The user's configuration folder for this program
    // (QStandardPaths::AppConfigLocation), unless SetUserFolder chose another.
    static QString UserFolder();
    // For tests: a folder in place of the user's; an empty one puts it back.
    static void SetUserFolder(const QString& folder);

private:
    // The place the settings are read from and written to first: the copy
    // in the user's folder when there is one, else the file's own place.
    QString CurrentPlace() const;
    QString UserCopy() const;

    QString path_;
};
