#pragma once

#include <QString>
#include <array>
#include <optional>

class QTime;

// A version as the program file and the maker's site give it: one to four
// numbers joined by single dots. Versions compare part by part as numbers,
// a missing part counting as 0, so 2.0.1.0 is newer than 2.0.0.12 and 2.1
// is 2.1.0.0.
struct SoftwareVersion {
    QString text;                   // as it was read: "2.0.0.10"
    std::array<quint32, 4> parts{}; // each at most nine digits

    bool operator>(const SoftwareVersion& other) const { return parts > other.parts; }
};

// The version that text starts with: its leading run of digits and dots,
// when that run is one to four numbers of at most nine digits joined by
// single dots. An answer of "2.0.0.1", a line break and a page footer reads
// as 2.0.0.1; "", "-5", "$1F" and an HTML page are no version. The reading
// stops at the fifth part or the tenth digit of a part, so a run of any
// length costs no more than a short one.
std::optional<SoftwareVersion> LeadingVersion(const QString& text);

// The version the maker's site offers in its trimmed answer. The answer is a
// number only when its first seven characters (all of it, when shorter) are
// digits and dots alone; then it is read as LeadingVersion reads it. So
// "2.0.0.1" with a page footer after it, "2.0.0.10", "2.1" and "1234567" are
// versions, and an error page such as "404 page not found" or a date such as
// "2026-12-01" is none.
std::optional<SoftwareVersion> OfferedVersion(const QString& answer);

// The stamp the version query carries so that no cache answers it: the time
// of day as TimeOfDayStamp writes it, with every "." removed (a decimal
// comma stays).
QString VersionQueryStamp(const QTime& time, const QString& decimalSeparator);
