#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// Limits of one page fetch. The program keeps the defaults; tests lower them.
struct PageFetchSettings {
    long connectSeconds = 60; // name lookup, TCP connect and TLS handshake together
    long stallSeconds = 60;   // a request or read that receives nothing this long fails
    // The whole fetch, from the request to the last byte, redirects included:
    // a server that drips its reply never stalls, but it runs out of this.
    long totalSeconds = 60;
    qsizetype bodyLimit = 0; // when above 0, the body is cut there and the transfer stops
    QString caFile;          // when set, trust these certificates instead of the system's
    // Asked after each idle callback: true ends the fetch at once, whatever
    // it waits for (the reply, or the rest of a read).
    std::function<bool()> stopNow;
};

// One GET of a web address on libcurl handles of its own, handed to the
// caller in reads of a fixed size. The transfer runs through libcurl's multi
// interface, so whenever it has to wait, the idle callback runs about every
// 50 ms (the caller keeps its window alive there).
//
// The request carries the given user agent and nothing else of ours: no extra
// headers, no cookies. Proxies come from libcurl's environment defaults
// (http_proxy, https_proxy, no_proxy). HTTP/1.1; redirects are followed, at
// most 30; https checks certificates; the HTTP status is not examined, so an
// error page is a body like any other.
class PageFetch {
public:
    using Idle = std::function<void()>;

    PageFetch(const QString& url, const QByteArray& userAgent, Idle idle,
              const PageFetchSettings& settings = {});
    ~PageFetch();
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    // Sends the request and waits for the headers of the final reply, after
    // any redirects. False when the address could not be opened: a malformed
    // or unsupported address, a name that does not resolve, no connection, a
    // failed TLS handshake, or no reply at all; also, without a request, when
    // the installed libcurl refused an option the fetch relies on.
    bool open();

    // Copies the next `size` bytes of the body into out: exactly `size` until
    // the body ends (or reaches the body limit), fewer only for its last
    // part, 0 after it. A transfer that fails part-way (cut off, silent for
    // the stall time, out of its total time, or stopped) makes the read in
    // progress return 0, and the bytes gathered for that read are dropped.
    qsizetype read(char* out, qsizetype size);

    // The total time ran out before the body was whole.
    bool outOfTime() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
