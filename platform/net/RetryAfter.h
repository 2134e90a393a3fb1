#pragma once

#include <QByteArray>
#include <QDateTime>
#include <chrono>
#include <optional>

// How long a Retry-After header value asks to wait, counted from now: its
// delta-seconds, or the time from now until its HTTP-date (the IMF-fixdate
// "Sun, 06 Nov 1994 08:49:37 GMT", or the obsolete RFC 850 "Sunday,
// 06-Nov-94 08:49:37 GMT" and asctime "Sun Nov  6 08:49:37 1994" forms), in
// whole seconds rounded up, at most 2^31 - 1. A date that has passed gives
// 0. Nothing for anything else.
std::optional<std::chrono::seconds> RetryAfterDelay(const QByteArray& value, QDateTime now);
