#include "platform/net/HttpClient.h"

#include "platform/base/Failure.h"
#include "platform/net/BodyDecoder.h"
#include "platform/net/CurlHandle.h"
#include "platform/net/NetworkFailure.h"

#include <QSet>
#include <chrono>
#include <curl/curl.h>

namespace {

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist MakeSlist(const QStringList& lines) {
    curl_slist* list = nullptr;
    for (const QString& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.toUtf8().constData());
        if (!grown) {
            curl_slist_free_all(list);
            throw std::bad_alloc();
        }
        list = grown;
    }
    return Slist(list);
}

using Clock = HttpClient::Clock;

struct Reply {
    qsizetype bodyLimit = 0;
    long status = 0;
    QByteArray statusLine;
    QByteArray body;
    QByteArray contentType;
    QByteArray redirectUrl;
    QByteArray retryAfter;
    bool headerEnded = false; // the blank line after the current reply's header came
    bool bodyTooLarge = false;
};

size_t CollectBody(char* data, size_t size, size_t count, void* userData) {
    auto* reply = static_cast<Reply*>(userData);
    const qsizetype n = qsizetype(size * count);
    if (n > reply->bodyLimit - reply->body.size()) {
        reply->bodyTooLarge = true;
        return 0; // any count but n ends the transfer
    }
    reply->body.append(data, n);
    return size_t(n);
}

size_t CollectHeader(char* data, size_t size, size_t count, void* userData) {
    auto* reply = static_cast<Reply*>(userData);
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/")) {
        reply->statusLine = line.trimmed();
        reply->retryAfter.clear(); // of this reply, not of one before it
        reply->headerEnded = false;
    } else if (line.size() > 12 && qstrnicmp(line.constData(), "Retry-After:", 12) == 0) {
        reply->retryAfter = line.mid(12).trimmed();
    } else if (line.trimmed().isEmpty()) {
        reply->headerEnded = true;
    }
    return size * count;
}

QString SizeText(qsizetype bytes) {
    if (bytes > 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

NetworkFailure::Kind KindOf(CURLcode rc) {
    using Kind = NetworkFailure::Kind;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Kind::Resolve;
    case CURLE_COULDNT_CONNECT:
        return Kind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::TimeLimit;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return Kind::Tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return Kind::Closed;
    case CURLE_FILESIZE_EXCEEDED:
        return Kind::TooLarge;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // a reply without a status line, or a redirect to ftp:
    case CURLE_BAD_CONTENT_ENCODING:
        return Kind::Malformed;
    default:
        return Kind::Other;
    }
}

bool IsRedirect(long status) {
    return status >= 300 && status < 400 && status != 304;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// An address as libcurl reads it, or null when it reads none.
Url ParseUrl(const QByteArray& address) {
    Url url(curl_url());
    if (!url) throw std::bad_alloc();
    if (curl_url_set(url.get(), CURLUPART_URL, address.constData(), 0) != CURLUE_OK) return {};
    return url;
}

// One part of an address; a part that is not there reads as empty.
QByteArray UrlPart(const Url& url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) return {};
    const std::unique_ptr<char, CurlTextDeleter> owned(text);
    return QByteArray(text);
}

// Whether url is on the given scheme at that scheme's default port.
bool IsPlainScheme(const Url& url, const char* scheme, const char* defaultPort) {
    return UrlPart(url, CURLUPART_SCHEME).toLower() == scheme &&
           UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT) == defaultPort;
}

// The host, when a permanent redirect from -> to only moves the address
// from http to https; else empty.
QByteArray UpgradedHost(const QByteArray& from, const QByteArray& to) {
    const Url a = ParseUrl(from);
    const Url b = ParseUrl(to);
    if (!a || !b || !IsPlainScheme(a, "http", "80") || !IsPlainScheme(b, "https", "443")) return {};
    const QByteArray host = UrlPart(a, CURLUPART_HOST).toLower();
    if (host != UrlPart(b, CURLUPART_HOST).toLower()) return {};
    for (const CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_PATH, CURLUPART_QUERY})
        if (UrlPart(a, part) != UrlPart(b, part)) return {};
    return host;
}

} // namespace

struct HttpClient::Impl {
    CurlEasyHandle handle;
    Slist headers;
    Slist connectTo;
    QByteArray caFile;
    long timeLimitSeconds = kDefaultTimeLimitSeconds;
    qsizetype bodyLimit = kDefaultBodyLimit;
    // Hosts whose http addresses are asked at https (lower case).
    QSet<QByteArray> upgradedHosts;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Why no request can be made (libcurl not set up, an option it refused);
    // each request fails with it, as with any other failure.
    QString refusal;

    Impl() {
        if (!CurlInitialised()) {
            refusal = QStringLiteral("The network library could not be initialised");
            return;
        }
        handle.reset(curl_easy_init());
        if (!handle) {
            refusal = QStringLiteral("The network library could not start a session");
            return;
        }
        // The Accept and Accept-Encoding headers given here also keep libcurl
        // from adding its own, so the request's header lines stay in this
        // order.
        headers = MakeSlist({QStringLiteral("Accept: text/html, */*"),
                             QStringLiteral("Accept-Encoding: identity"),
                             QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; "
                                            "Windows NT 6.0)")});
        CURL* h = handle.get();
        SetSharedOptions(h, {}, refusal);
        SetOption(h, CURLOPT_HTTPHEADER, headers.get(), refusal);
        // We ask for no compression, but some servers compress all the same:
        // with an accepted encoding set, libcurl decodes any Content-Encoding
        // it knows (and fails on one it does not) instead of handing over
        // the compressed bytes as text.
        SetOption(h, CURLOPT_ACCEPT_ENCODING, "identity", refusal);
        // A kept-alive connection that the server dropped while it was idle
        // shows only when the next request on it dies before any reply byte.
        // libcurl then sends that request once more on a new connection.
        // That is sound for these GETs (nothing was answered, and asking
        // again changes nothing) and keeps a long run from ending on a
        // server's idle timeout, so it stays as libcurl does it.
        SetOption(h, CURLOPT_COOKIEFILE, "", refusal); // in-memory cookie engine
        // Unlike the page fetch, no proxy whatever the environment says, and
        // libcurl follows no redirect: Fetch does, by the rules above.
        SetOption(h, CURLOPT_NOPROXY, "*", refusal);
        SetOption(h, CURLOPT_FOLLOWLOCATION, 0L, refusal);
        SetOption(h, CURLOPT_ERRORBUFFER, errorBuffer, refusal);
        SetOption(h, CURLOPT_WRITEFUNCTION, CollectBody, refusal);
        SetOption(h, CURLOPT_HEADERFUNCTION, CollectHeader, refusal);
        // Strict-Transport-Security kept in memory, never in a file.
        SetOption(h, CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE), refusal);
        setStall(kDefaultStallSeconds);
    }

    void learnFromRedirect(long status, const QByteArray& from, const QByteArray& to) {
        if (status != 301 && status != 308) return;
        const QByteArray host = UpgradedHost(from, to);
        if (!host.isEmpty()) upgradedHosts.insert(host);
    }

    // address at https when it is an http address on an upgraded host.
    QByteArray upgraded(const QByteArray& address) const {
        if (upgradedHosts.isEmpty()) return address;
        const Url url = ParseUrl(address);
        if (!url || !IsPlainScheme(url, "http", "80") ||
            !upgradedHosts.contains(UrlPart(url, CURLUPART_HOST).toLower()))
            return address;
        if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_PORT, nullptr, 0) != CURLUE_OK)
            return address;
        const QByteArray https = UrlPart(url, CURLUPART_URL);
        return https.isEmpty() ? address : https;
    }

    void setStall(long seconds) {
        // Less than one byte a second over the whole period counts as a stall.
        SetOption(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L, refusal);
        SetOption(handle.get(), CURLOPT_LOW_SPEED_TIME, seconds, refusal);
    }

    NetworkFailure timeLimitFailure() const {
        return NetworkFailure(
            NetworkFailure::Kind::TimeLimit,
            QStringLiteral("The server did not complete its reply within the time "
                           "limit (%1 s)")
                .arg(timeLimitSeconds));
    }

    // One request, which must be over by the deadline.
    Reply fetchOnce(const QByteArray& url, Clock::time_point deadline) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds(0)) throw timeLimitFailure();
        Reply reply;
        reply.bodyLimit = bodyLimit;
        CURL* h = handle.get();
        SetOption(h, CURLOPT_URL, url.constData(), refusal);
        SetOption(h, CURLOPT_WRITEDATA, &reply, refusal);
        SetOption(h, CURLOPT_HEADERDATA, &reply, refusal);
        SetOption(h, CURLOPT_TIMEOUT_MS, long(left.count()), refusal);
        // Refuses at once a reply whose announced length is over the limit.
        SetOption(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bodyLimit), refusal);
        if (!refusal.isEmpty()) throw Failure(refusal);
        errorBuffer[0] = '\0';
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) throw failureOf(rc, reply, url, deadline);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
        const char* type = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            reply.contentType = type;
        const char* location = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            reply.redirectUrl = location;
        return reply;
    }

    NetworkFailure failureOf(CURLcode rc, const Reply& reply, const QByteArray& url,
                             Clock::time_point deadline) const {
        using Kind = NetworkFailure::Kind;
        // libcurl times out by a clock of its own, which may run a little
        // behind ours. A stall that ends this close to the deadline is
        // reported as the time limit, which is as true.
        constexpr auto kClockSlack = std::chrono::milliseconds(250);
        if (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() >= deadline - kClockSlack)
            return timeLimitFailure();
        if (rc == CURLE_FILESIZE_EXCEEDED || (rc == CURLE_WRITE_ERROR && reply.bodyTooLarge))
            return NetworkFailure(
                Kind::TooLarge,
                QStringLiteral("The server's reply is larger than %1").arg(SizeText(bodyLimit)));
        // libcurl refuses a header line over its limit (100 KiB) as if it had
        // run out of memory, without a message.
        if (rc == CURLE_OUT_OF_MEMORY && !reply.headerEnded)
            return NetworkFailure(
                Kind::TooLarge,
                QStringLiteral("The server's reply has a header too large to accept"));
        // The name the address holds, not the one a route may have sent the
        // request to: that is the one the user knows.
        if (KindOf(rc) == Kind::Resolve) {
            const Url parsed = ParseUrl(url);
            const QByteArray host = parsed ? UrlPart(parsed, CURLUPART_HOST) : QByteArray();
            if (!host.isEmpty())
                return NetworkFailure(
                    Kind::Resolve,
                    QStringLiteral("Could not resolve host: %1").arg(QString::fromUtf8(host)));
        }
        return NetworkFailure(KindOf(rc), errorBuffer[0]
                                              ? QString::fromLocal8Bit(errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(rc)));
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

QString HttpClient::Get(const QString& url) {
    HttpReply reply = Fetch(url);
    if (reply.failed) throw Failure(reply.statusLine);
    return std::move(reply.text);
}

HttpReply HttpClient::Fetch(const QString& url) {
    return Fetch(url, NewDeadline());
}

HttpClient::Clock::time_point HttpClient::NewDeadline() const {
    return Clock::now() + std::chrono::seconds(impl_->timeLimitSeconds);
}

HttpReply HttpClient::Fetch(const QString& url, Clock::time_point deadline) {
    QByteArray next = url.toUtf8();
    for (int hop = 1;; ++hop) {
        next = impl_->upgraded(next); // not a redirect hop: nothing was asked
        Reply r = impl_->fetchOnce(next, deadline);
        HttpReply reply;
        reply.status = r.status;
        reply.statusLine = QString::fromLatin1(r.statusLine);
        reply.contentType = r.contentType;
        reply.retryAfter = r.retryAfter;
        if (IsRedirect(r.status)) {
            reply.failed = r.redirectUrl.isEmpty();
            if (reply.failed) return reply;
            impl_->learnFromRedirect(r.status, next, r.redirectUrl);
            if (hop > kMaxRedirects) return reply;
            next = r.redirectUrl;
            continue;
        }
        reply.failed = r.status < 200 || r.status > 299;
        if (reply.failed || r.status == 204) return reply;
        reply.text = DecodeBody(r.body, r.contentType);
        reply.body = std::move(r.body);
        return reply;
    }
}

void HttpClient::setConnectTo(const QStringList& routes) {
    impl_->connectTo = MakeSlist(routes);
    SetOption(impl_->handle.get(), CURLOPT_CONNECT_TO, impl_->connectTo.get(), impl_->refusal);
}

void HttpClient::setCaFile(const QString& path) {
    impl_->caFile = path.toLocal8Bit();
    SetOption(impl_->handle.get(), CURLOPT_CAINFO, impl_->caFile.constData(), impl_->refusal);
}

void HttpClient::setStallSeconds(long seconds) {
    impl_->setStall(seconds);
}

void HttpClient::setTimeLimitSeconds(long seconds) {
    impl_->timeLimitSeconds = seconds;
}

void HttpClient::setBodyLimit(qsizetype bytes) {
    impl_->bodyLimit = bytes;
}
