#pragma once

#include <QList>
#include <QString>
#include <utility>

// An INI file read and written in place. Section and key names match
// without regard to case; a line ends at CR LF, LF or a lone CR. A write
// changes only the values of its keys and keeps every other line of the
// file byte for byte (invalid UTF-8 and odd line endings included); it
// creates the file, the section or the key when missing. Text is UTF-8.
// Only a regular file is read or written: a FIFO or a device (a link to
// /dev/zero, say) reads as a file that cannot be read, and a write to it
// fails.
//
// A file that this user can write beside the program (its folder takes new
// files, or the file itself may be written) is the one read and written,
// whatever else exists. One that cannot be (a program installed under
// /usr/bin keeps its settings beside itself) has a second home: the same
// file name in the user's folder, UserFolder(). Such a copy reads the file
// there once it exists (else its own, read-only one) and writes it there,
// the own file's other lines carried along the first time.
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

    // Sets the keys of one section in one write, in this order: the file
    // holds all of the new values or none. Throws Failure("Unable to write
    // to <place>") when the file cannot be written, and one that says why
    // when a value holds a line break (it would forge a line of its own).
    // The file is replaced only once the new text is on the disk whole (in a
    // folder that takes no new file it is written over in place, grown
    // first, and locked against other writers from the read to the end of
    // the write), so a failed write, on a full disk too, leaves it as it
    // was, and two programs writing at once leave one whole version of it.
    using KeyValues = QList<std::pair<QString, QString>>;
    void WriteStrings(const QString& section, const KeyValues& values);

    // For tests: a folder in place of the user's; an empty one puts it back.
    static void SetUserFolder(const QString& folder);

private:
    // The user's configuration folder for this program
    // (QStandardPaths::AppConfigLocation), unless SetUserFolder chose another.
    static QString UserFolder();
    // Whether this user can write the file's own place.
    bool WritesBeside() const;
    // The place the settings are read from.
    QString ReadPlace() const;
    // Where a write goes: the file's own place, or its copy in the user's
    // folder when this user cannot write beside it.
    QString WritePlace() const;
    QString UserCopy() const;

    QString path_;
};
