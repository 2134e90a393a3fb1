#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

// The final reply of one call, redirects followed.
struct HttpReply {
    // What the call came to. Only Success carries a body to read: a caller
    // that asks for it by name cannot take a redirect loop for an answer.
    enum class Outcome {
        Success,      // a 2xx reply
        FailedStatus, // a status that Get fails with: outside 2xx, 304, a redirect without Location
        TooManyRedirects, // the call ended at a redirect beyond the policy's limit
    };
    Outcome outcome = Outcome::Success;
    long status = 0;
    QString statusLine;     // as received
    QByteArray contentType; // the Content-Type header; empty when there was none
    QByteArray retryAfter;  // the Retry-After header as received; empty when there was none
    QByteArray body;        // the body's bytes, as received; empty for a failure
    QString text; // the body decoded by its charset; empty unless a 2xx reply other than 204
};

// How long a call may take and how much it may receive.
struct HttpLimits {
    long connectSeconds = 0; // name lookup, TCP connect and TLS handshake; 0: libcurl's 300 s
    long stallSeconds = 60;  // once the request is out, nothing received this long fails the call
    // The whole call, from the request to the last byte, redirects included:
    // a server that drips its reply never stalls, but it runs out of this.
    long totalSeconds = 60;
    qsizetype bodyLimit = 16 * 1024 * 1024; // of one reply's body, decoded
};

// What one client does that another does otherwise. The defaults are those
// of the suggestion requests (the main window's IdHTTP1): an old browser's
// headers, cookies, no proxy, redirects by the rules of HttpClient, https
// learnt, and a call that blocks.
struct HttpPolicy {
    static constexpr int kSuggestionRedirects = 14;
    enum class Proxy {
        None,            // straight to the server, whatever the environment says
        FromEnvironment, // http_proxy, https_proxy, all_proxy, no_proxy, as libcurl reads them
    };

    // The header lines after Host, in this order (the Cookie line, when
    // there is one, comes right after Host). An Accept or User-Agent line
    // here keeps libcurl from adding its own.
    QList<QByteArray> headers = {"Accept: text/html, */*", "Accept-Encoding: identity",
                                 "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)"};
    // We ask for no compression, but some servers compress all the same: then
    // libcurl decodes any Content-Encoding it knows (and fails on one it does
    // not) instead of handing over the compressed bytes.
    bool decodeCompressed = true;
    bool cookies = true; // kept in memory for the client's life, never on disk
    // http addresses of a host learnt to be on https are asked there at once
    // (see HttpClient), and Strict-Transport-Security is kept in memory.
    bool learnHttps = true;
    Proxy proxy = Proxy::None;
    int maxRedirects = kSuggestionRedirects;
    HttpLimits limits;
    // A body that reaches the limit is cut there and the transfer ends as if
    // the body had; otherwise the call fails.
    bool cutAtBodyLimit = false;
    QString caFile; // when set, trust these certificates instead of the system's store
    // host:port pairs routed elsewhere ("HOST:PORT:CONNECT-HOST:CONNECT-PORT",
    // libcurl's CONNECT_TO form) while the address, Host header and cookies
    // keep the original host.
    QStringList connectTo;
    // Runs about every 50 ms while a call waits for the network; false stops
    // the call (NetworkFailure::Kind::Stopped). Without one a call blocks.
    std::function<bool()> wait;
};

// An HTTP/1.1 client over one libcurl handle that lives as long as the
// client, so that cookies and a kept-alive connection serve every call. Its
// policy says what it sends, where and within which limits.
//
// Redirects are followed here, not by libcurl, so that these rules hold
// exactly: at most maxRedirects in one call, and the reply to the request
// after that, a redirect again, ends the call (Outcome::TooManyRedirects); 304 and
// a redirect without Location are final replies.
//
// Network failures are NetworkFailure, with their kind and libcurl's readable
// message (a name that does not resolve is named as the address holds it).
// A call fails when it receives nothing for the stall time, when it has not
// finished within its total time, when a reply body grows past the body
// limit (unless the policy cuts it there; the body is never held whole
// beyond it) and when a reply header is too large. An option the installed
// libcurl refuses fails every call with a message that names it.
//
// A kept-alive connection that the server dropped while it was idle shows
// only when the next request on it dies before any reply byte. libcurl then
// sends that request once more on a new connection, which is sound for
// these GETs (nothing was answered, and asking again changes nothing) and
// keeps a long run from ending on a server's idle timeout.
//
// A server that has moved to https answers every http request with a
// redirect, which doubles each call's round trips. So a client that learns
// https learns, for its own life and in memory only: once a 301 or 308 has
// sent http://HOST/PATH?QUERY to https://HOST/PATH?QUERY (default ports,
// nothing else changed), every later http address on HOST is asked at https
// at once, and this step is no redirect hop. A 302, 303 or 307 teaches
// nothing, and neither does a redirect that changes anything beyond the
// scheme.
class HttpClient {
public:
    static constexpr int kMaxRedirects = HttpPolicy::kSuggestionRedirects;
    using Clock = std::chrono::steady_clock;

    HttpClient(); // with the suggestion requests' policy
    explicit HttpClient(HttpPolicy policy);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GETs url and returns the final 2xx reply's body as text, decoded by its
    // charset. Throws Failure. A redirect beyond the limit is no failure
    // here: the call ends there with empty text, so that nothing is added.
    QString Get(const QString& url);
    // The same call, but a status that Get fails with comes back as the
    // reply instead (Outcome::FailedStatus), and so does a redirect beyond
    // the limit (Outcome::TooManyRedirects), so that a caller can tell one
    // answer from another. Everything else that Get fails with still throws
    // Failure.
    HttpReply Fetch(const QString& url);
    // The same, but over by deadline rather than by the total time from now,
    // so that several calls can share one time limit.
    HttpReply Fetch(const QString& url, Clock::time_point deadline);
    // When the total time of a call that starts now runs out.
    Clock::time_point NewDeadline() const;

    // The same call, up to the final reply's header: its status and headers
    // (body and text empty, the outcome as Fetch gives it, whatever the
    // status). Its body then comes through Read, as it arrives. Throws
    // Failure.
    HttpReply Open(const QString& url);
    // Copies the next `size` bytes of the opened reply's body into out:
    // exactly `size` until the body ends, fewer only for its last part, 0
    // after it. Throws NetworkFailure when the transfer fails before `size`
    // bytes came; those bytes are lost.
    qsizetype Read(char* out, qsizetype size);

    void setConnectTo(const QStringList& routes);
    void setCaFile(const QString& path);
    void setStallSeconds(long seconds);
    void setTimeLimitSeconds(long seconds);
    void setBodyLimit(qsizetype bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
