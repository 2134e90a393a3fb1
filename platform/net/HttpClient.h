#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

// The final reply of one call, redirects followed.
struct HttpReply {
    long status = 0;
    QString statusLine;     // as received
    QByteArray contentType; // the Content-Type header; empty when there was none
    QByteArray retryAfter;  // the Retry-After header, as received; empty when there was none
    QByteArray body;        // the body's bytes, as received; empty for a failure
    QString text;           // the body decoded by its charset; empty for a 204 or a failure
    // A status that Get fails with (its status line the message): outside
    // 2xx, 304 and a redirect without Location included. The 15th redirect
    // in a row is no failure: the call ends there with empty text.
    bool failed = false;
};

// A blocking HTTP/1.1 client over one libcurl handle that lives as long as
// its owner, so cookies (kept in memory only) and the kept-alive connection
// serve every request. Redirects are followed here, not by libcurl, so that
// the rules below hold exactly:
//  - at most 14 redirects in one call; a 15th redirect in a row ends the call
//    with empty text and no failure;
//  - 304 and a redirect without Location fail like any status outside 2xx,
//    with the status line as received as the message.
// Network failures are NetworkFailure, with their kind and libcurl's readable
// message (a name that does not resolve is named as the address holds it).
// A call fails when it receives nothing for the stall time (60 s), when it
// has not finished within the time limit (60 s, redirects included: a reply
// that drips never stalls), when a reply body grows past the body limit
// (16 MiB; the body is never held whole beyond it) and when a reply header
// is too large.
// The body comes decoded when the server compressed it in a way libcurl
// knows, although the request asks for none. An option the installed
// libcurl refuses fails every call with a message that names it.
//
// A server that has moved to https answers every http request with a
// redirect, which doubles each call's round trips. So the client learns, for
// its own life and in memory only: once a 301 or 308 has sent
// http://HOST/PATH?QUERY to https://HOST/PATH?QUERY (default ports, nothing
// else changed), every later http address on HOST is asked at https at once,
// and this step is no redirect hop. A 302, 303 or 307 teaches nothing, and
// neither does a redirect that changes anything beyond the scheme. A server's
// Strict-Transport-Security header is kept in memory the same way.
class HttpClient {
public:
    static constexpr int kMaxRedirects = 14;
    static constexpr long kDefaultStallSeconds = 60;
    static constexpr long kDefaultTimeLimitSeconds = 60;
    static constexpr qsizetype kDefaultBodyLimit = 16 * 1024 * 1024;

    HttpClient();
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GETs url and returns the final 2xx reply's body as text, decoded by its
    // charset. Throws Failure.
    QString Get(const QString& url);
    // The same call, but a status that Get fails with comes back as the
    // reply instead (failed set), so that a caller can tell one answer from
    // another. Everything else that Get fails with still throws Failure.
    HttpReply Fetch(const QString& url);
    // The same, but over by deadline rather than by the time limit from now,
    // so that several calls can share one time limit.
    using Clock = std::chrono::steady_clock;
    HttpReply Fetch(const QString& url, Clock::time_point deadline);
    // When the time limit of a call that starts now runs out.
    Clock::time_point NewDeadline() const;

    // Routes host:port pairs elsewhere ("HOST:PORT:CONNECT-HOST:CONNECT-PORT",
    // libcurl's CONNECT_TO form) while the address, Host header and cookies
    // keep the original host.
    void setConnectTo(const QStringList& routes);
    // Trusts the certificates in this PEM file instead of the system's store.
    void setCaFile(const QString& path);
    void setStallSeconds(long seconds);
    void setTimeLimitSeconds(long seconds);
    void setBodyLimit(qsizetype bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
