/*
 * Reads versions digit by digit into at most four parts. The text is refused as soon as a part
 * passes nine digits or a fifth part starts, so the work stays bounded. OfferedVersion first
 * screens the head of a server answer, and VersionQueryStamp strips the dots from a time-of-day
 * stamp.
 */
#include "common/SoftwareVersion.h"

#include "common/header.h"

namespace {

constexpr qsizetype kMaxParts = 4;
constexpr qsizetype kMaxPartDigits = 9;
constexpr qsizetype kCheckedAnswerLength = 7;

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<SoftwareVersion> LeadingVersion(const QString& text) {
    SoftwareVersion version;
    qsizetype part = 0;
    qsizetype digits = 0;
    qsizetype end = 0;
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        if (IsAsciiDigit(c)) {
            // Nine digits keep a part below 10^9, within quint32.
            if (++digits > kMaxPartDigits) return std::nullopt;
            auto& number = version.parts[std::size_t(part)];
            number = number * 10 + quint32(c.unicode() - u'0');
        } else if (c == u'.') {
            // A leading dot and a doubled dot are both refused here, e.g. ".1" and "1..2".
            if (digits == 0 || ++part == kMaxParts) return std::nullopt;
            digits = 0;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt; // empty, or a dot at the end
    version.text = text.left(end);
    return version;
}

std::optional<SoftwareVersion> OfferedVersion(const QString& answer) {
    const QStringView head = QStringView(answer).left(kCheckedAnswerLength);
    // Only the first seven characters are screened; LeadingVersion then stops at the first
    // character after them that is neither a digit nor a dot.
    for (const QChar c : head)
        if (!IsAsciiDigit(c) && c != u'.') return std::nullopt;
    return LeadingVersion(answer);
}

QString VersionQueryStamp(const QTime& time, const QString& decimalSeparator) {
    return TimeOfDayStamp(time, decimalSeparator).remove(u'.');
}
