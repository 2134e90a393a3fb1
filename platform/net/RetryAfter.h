#pragma once

#include <QByteArray>
#include <QDateTime>
#include <chrono>
#include <optional>

// How long a Retry-After header asks to wait, as of now: delay-seconds, or
// an HTTP date (the IMF-fixdate of today's servers, or the obsolete RFC 850
// and asctime forms); a date in the past asks for no wait. Nothing for a
// value of any other form.
std::optional<std::chrono::seconds> RetryAfterDelay(const QByteArray& value, const QDateTime& now);
