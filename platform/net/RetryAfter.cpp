#include "platform/net/RetryAfter.h"

#include <QLocale>
#include <QTimeZone>
#include <algorithm>

namespace {

// Longer than any wait anyone keeps to; also keeps the sum in range.
constexpr qint64 kLongest = 1'000'000'000;

std::optional<std::chrono::seconds> Seconds(const QByteArray& digits) {
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    if (digits.size() > 10) return std::chrono::seconds(kLongest);
    return std::chrono::seconds(std::min(digits.toLongLong(), kLongest));
}

// The weekday is left out: it only repeats the date, and a two-digit year
// would not match it.
QDateTime HttpDate(const QString& text) {
    const qsizetype space = text.indexOf(u' ');
    if (space < 0) return {};
    const QString date = text.mid(space + 1);
    const QLocale c = QLocale::c();
    for (const char* format :
         {"dd MMM yyyy hh:mm:ss 'GMT'", "dd-MMM-yy hh:mm:ss 'GMT'", "MMM d hh:mm:ss yyyy"}) {
        QDateTime parsed = c.toDateTime(date, QLatin1String(format));
        if (!parsed.isValid()) continue;
        // A two-digit year names the century nearest to us.
        if (parsed.date().year() < 1970) parsed = parsed.addYears(100);
        parsed.setTimeZone(QTimeZone::utc());
        return parsed;
    }
    return {};
}

} // namespace

std::optional<std::chrono::seconds> RetryAfterDelay(const QByteArray& value, const QDateTime& now) {
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.isEmpty() && trimmed[0] >= '0' && trimmed[0] <= '9') return Seconds(trimmed);
    const QDateTime date = HttpDate(QString::fromLatin1(trimmed).simplified());
    if (!date.isValid()) return std::nullopt;
    // Whole seconds, rounded up: the date is the earliest time to ask again.
    const qint64 aheadMs = std::clamp<qint64>(now.msecsTo(date), 0, kLongest * 1000);
    return std::chrono::seconds((aheadMs + 999) / 1000);
}
