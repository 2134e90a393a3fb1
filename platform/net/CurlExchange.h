#pragma once

#include "platform/net/CurlHandle.h"
#include "platform/net/NetworkFailure.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <optional>

// One request and its reply at a time, over an easy handle that HttpClient
// has set up, driven through a multi handle: the reply's header block read
// once for every use (status line, Content-Type, Retry-After), its body
// gathered within a limit, the stall and total time kept by our own clocks,
// the wait callback run while nothing else can be done, and a libcurl error
// turned into a NetworkFailure of its kind.
class CurlExchange {
public:
    using Clock = std::chrono::steady_clock;

    // What one request is allowed.
    struct Rules {
        Clock::time_point deadline;
        long totalSeconds = 0; // what the deadline came from, for the message
        long stallSeconds = 0;
        qsizetype bodyLimit = 0;
        bool cutAtBodyLimit = false;
        const std::function<bool()>* wait = nullptr;
    };

    // Takes over the easy handle's header, body and error callbacks; a
    // refused option goes to refusal.
    CurlExchange(CURL* easy, CURLM* multi, QString& refusal);
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    // Ends any transfer still going and sends a GET of url. Throws the time
    // limit's failure, without a request, when the deadline has passed.
    void start(const QByteArray& url, const Rules& rules);

    // Each drives the transfer until the final reply's header has come, until
    // the transfer is over, or until `size` bytes of the body are to hand,
    // and throws the transfer's failure when it failed before that.
    void awaitHeader();
    void awaitEnd();
    qsizetype read(char* out, qsizetype size);

    // The final reply's header block (any 1xx reply before it forgotten).
    long status() const { return status_; }
    const QByteArray& statusLine() const { return statusLine_; }
    const QByteArray& contentType() const { return contentType_; }
    const QByteArray& retryAfter() const { return retryAfter_; }
    // Where a redirect leads, resolved against the request's address; empty
    // when the reply has no Location.
    QByteArray redirectUrl() const;
    // The body not yet read, once the transfer is over.
    QByteArray takeBody();

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnRequestOut(void* self, char*, char*, int, int);

    void headerLine(const QByteArray& line);
    size_t bodyBytes(const char* data, qsizetype n);
    template <class Ready> void drive(Ready ready);
    void collectResult();
    // Sends the request again on a fresh connection when it died on a
    // kept-alive one that libcurl would no longer replace; whether it did.
    bool resendFresh(CURLcode rc);
    void fail(NetworkFailure failure);
    void throwIfFailed() const;
    qsizetype available() const { return body_.size() - consumed_; }
    NetworkFailure failureOf(CURLcode rc) const;
    NetworkFailure timeLimitFailure() const;

    CURL* easy_;
    CURLM* multi_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::optional<CurlAttachment> attachment_;

    QByteArray url_;
    Rules rules_;
    std::optional<Clock::time_point> lastByte_; // or the request going out
    Clock::time_point lastWait_;

    long status_ = 0;
    QByteArray statusLine_;
    QByteArray contentType_;
    QByteArray retryAfter_;
    bool headerDone_ = false;
    QByteArray body_;
    qsizetype consumed_ = 0;
    qsizetype received_ = 0; // body bytes in all, read or not
    bool bodyTooLarge_ = false;
    bool cut_ = false; // the body reached its limit; its end is no failure
    bool done_ = false;
    bool resentFresh_ = false;
    std::optional<NetworkFailure> failure_;
};
