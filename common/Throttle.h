#pragma once

#include <QByteArray>
#include <QString>

// A query the completion service asked to slow down for: the storefront's
// addresses gave no suggestions and no failure, and at least one of them
// answered 429 or 503.
struct Throttle {
    long status = 0; // of the last 429 or 503 reply
    QString statusLine;
    QByteArray retryAfter; // that reply's Retry-After header, as received
};
