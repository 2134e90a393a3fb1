/*
 * Turns a Retry-After header value into a wait in seconds, measured from the given now. All-digit
 * text is a count of seconds. Anything else is tried as an HTTP date in three forms in turn:
 * IMF-fixdate, RFC 850, then asctime. Each parser checks its words against fixed day and month
 * tables and converts through Utc. A date already past gives zero, and text no form accepts gives
 * no value.
 */
#include "platform/net/RetryAfter.h"

#include <QList>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace {

using std::chrono::seconds;

// The longest wait given: 68 years, which a duration of any clock holds,
// down to nanoseconds.
constexpr seconds::rep kMostSeconds = std::numeric_limits<std::int32_t>::max();

// Names must match exactly, case included, because QByteArray compares them byte for byte with the
// C strings.
constexpr std::array<const char*, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <std::size_t N>
bool IsOneOf(const QByteArray& word, const std::array<const char*, N>& list) {
    for (const char* name : list)
        if (word == name) return true;
    return false;
}

// Returns 1 for "Jan" through 12 for "Dec". Any other word gives 0, which callers test as the
// failure.
int MonthOf(const QByteArray& word) {
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (word == kMonths[i]) return int(i) + 1;
    return 0;
}

// The number that exactly `digits` decimal digits spell, or -1.
int Digits(const QByteArray& text, qsizetype digits) {
    // The width test rejects "6" where "06" is required. At most four digits are ever asked for,
    // so n stays small.
    if (text.size() != digits) return -1;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "HH:MM:SS" as seconds into the day (a leap second allowed), or -1.
int TimeOfDay(const QByteArray& text) {
    // For example, "08:49:37" gives 8*3600 + 49*60 + 37 = 31777.
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3) return -1;
    const int h = Digits(parts[0], 2), m = Digits(parts[1], 2), s = Digits(parts[2], 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return -1;
    return h * 3600 + m * 60 + s;
}

// An impossible date such as 31 Feb fails isValid. A -1 from TimeOfDay fails here too, so callers
// pass it on unchecked. A leap second of 60 rolls into the next minute through addSecs.
std::optional<QDateTime> Utc(int year, int month, int day, int secondsIntoDay) {
    const QDate date(year, month, day);
    if (!date.isValid() || secondsIntoDay < 0) return std::nullopt;
    return QDateTime(date, QTime(0, 0), QTimeZone::utc()).addSecs(secondsIntoDay);
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<QDateTime> ImfFixdate(const QByteArray& value) {
    // Splitting on single spaces turns a doubled space into an empty word, so the word count
    // fails.
    const QList<QByteArray> w = value.split(' ');
    if (w.size() != 6 || !w[0].endsWith(',') || !IsOneOf(w[0].chopped(1), kDays) || w[5] != "GMT")
        return std::nullopt;
    const int day = Digits(w[1], 2), month = MonthOf(w[2]), year = Digits(w[3], 4);
    if (day < 0 || month == 0 || year < 0) return std::nullopt;
    return Utc(year, month, day, TimeOfDay(w[4]));
}

// "Sunday, 06-Nov-94 08:49:37 GMT". A two-digit year is the one within 50
// years of now: never more than 50 years ahead, as HTTP asks.
std::optional<QDateTime> Rfc850Date(const QByteArray& value, const QDateTime& now) {
    const QList<QByteArray> w = value.split(' ');
    if (w.size() != 4 || !w[0].endsWith(',') || !IsOneOf(w[0].chopped(1), kLongDays) ||
        w[3] != "GMT")
        return std::nullopt;
    const QList<QByteArray> date = w[1].split('-');
    if (date.size() != 3) return std::nullopt;
    const int day = Digits(date[0], 2), month = MonthOf(date[1]), yy = Digits(date[2], 2);
    if (day < 0 || month == 0 || yy < 0) return std::nullopt;
    const int thisYear = now.toUTC().date().year();
    // With now in 2024, yy 94 gives 2094, which is beyond 2074, so the year becomes 1994. yy 30
    // stays 2030.
    int year = thisYear - thisYear % 100 + yy;
    if (year > thisYear + 50)
        year -= 100;
    else if (year <= thisYear - 50)
        year += 100;
    return Utc(year, month, day, TimeOfDay(w[2]));
}

// "Sun Nov  6 08:49:37 1994": a day below 10 has a space for its first digit.
std::optional<QDateTime> AsctimeDate(const QByteArray& value) {
    // The fields sit at fixed offsets: weekday 0-2, month 4-6, day 8-9, time 11-18, year 20-23.
    if (value.size() != 24 || value[3] != ' ' || value[7] != ' ' || value[10] != ' ' ||
        value[19] != ' ' || !IsOneOf(value.left(3), kDays))
        return std::nullopt;
    const QByteArray dayText = value.mid(8, 2);
    const int day = dayText[0] == ' ' ? Digits(dayText.mid(1), 1) : Digits(dayText, 2);
    const int month = MonthOf(value.mid(4, 3)), year = Digits(value.mid(20, 4), 4);
    if (day < 0 || month == 0 || year < 0) return std::nullopt;
    return Utc(year, month, day, TimeOfDay(value.mid(11, 8)));
}

} // namespace

std::optional<seconds> RetryAfterDelay(const QByteArray& value, QDateTime now) {
    const QByteArray text = value.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Each step's min keeps n saturated at kMostSeconds, so a digit string of any length never
    // wraps.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        seconds::rep n = 0;
        for (const char c : text)
            n = std::min(n * 10 + (c - '0'), kMostSeconds);
        return seconds(n);
    }
    std::optional<QDateTime> date = ImfFixdate(text);
    if (!date) date = Rfc850Date(text, now);
    if (!date) date = AsctimeDate(text);
    if (!date) return std::nullopt;
    // A partial second rounds up, so 1500 ms gives 2 s and the wait never ends before the date. A
    // past date gives a negative count, which clamps to 0.
    const qint64 ms = now.msecsTo(*date);
    return seconds(std::clamp<qint64>(ms / 1000 + (ms % 1000 > 0), 0, kMostSeconds));
}
