#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A 429 or 503 reply of the completion service: it asks the client to slow
// down.
struct Throttle {
    long status = 0; // of the last 429 or 503 reply
    QString statusLine;
    QByteArray retryAfter; // that reply's Retry-After header, as received
};

// What asking one query came to.
struct QueryAnswer {
    // No address gave suggestions, none failed in a way that ends the query, and one
    // asked to slow down: the query is to be asked again later. Keys untouched.
    bool throttled = false;
    // The last 429 or 503 met while asking, whether or not the query was answered.
    std::optional<Throttle> refusal;
    // Answered without suggestions, before any address was remembered for the storefront
    // and department, while some address said it does not serve it (404, 410, a name that
    // does not resolve): the first such failure's message. Else empty.
    QString unserved;
};
