#pragma once

#include <QString>
#include <array>
#include <optional>

// The version stamp that the build links into a program file: an ELF note of
// owner "Quillet", type 1, whose descriptor holds four 16-bit numbers (major,
// minor, release, build) in the file's byte order.
using VersionNumbers = std::array<quint16, 4>;

// The stamp of the ELF file at path; nothing when the file cannot be read,
// is no ELF file, or carries no stamp.
std::optional<VersionNumbers> ReadVersionNote(const QString& path);
