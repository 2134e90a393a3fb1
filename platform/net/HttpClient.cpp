/*
 * Makes GET requests over one libcurl easy handle that every request reuses. Impl sets the
 * handle's options once from the HttpPolicy, and CurlExchange carries each transfer. open follows
 * redirects itself, one request per hop, and stops at the header of the first reply that is not a
 * redirect. It also sends http addresses as https for hosts that a permanent redirect showed to
 * move. Fetch then waits for the end and decodes the body, while Open leaves the body to Read. A
 * failed set-up or a refused option is kept in refusal and thrown as a Failure at the next
 * request, not at construction.
 */
#include "platform/net/HttpClient.h"

#include "platform/base/Failure.h"
#include "platform/net/BodyDecoder.h"
#include "platform/net/CurlExchange.h"
#include "platform/net/CurlHandle.h"

#include <QSet>
#include <optional>

namespace {

using Clock = HttpClient::Clock;

bool IsRedirect(long status) {
    // 304 is excluded, so open hands it back as a reply and does not look for a Location to
    // follow.
    return status >= 300 && status < 400 && status != 304;
}

// Whether url is on the given scheme at that scheme's default port.
bool IsPlainScheme(const CurlUrl& url, const char* scheme, const char* defaultPort) {
    return UrlPart(url, CURLUPART_SCHEME).toLower() == scheme &&
           UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT) == defaultPort;
}

// The host, when a permanent redirect from -> to only moves the address
// from http to https; else empty.
QByteArray UpgradedHost(const QByteArray& from, const QByteArray& to) {
    const CurlUrl a = ParseUrl(from);
    const CurlUrl b = ParseUrl(to);
    if (!a || !b || !IsPlainScheme(a, "http", "80") || !IsPlainScheme(b, "https", "443")) return {};
    const QByteArray host = UrlPart(a, CURLUPART_HOST).toLower();
    if (host != UrlPart(b, CURLUPART_HOST).toLower()) return {};
    for (const CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_PATH, CURLUPART_QUERY})
        if (UrlPart(a, part) != UrlPart(b, part)) return {};
    return host;
}

QStringList Lines(const QList<QByteArray>& lines) {
    QStringList out;
    for (const QByteArray& line : lines)
        out << QString::fromLatin1(line);
    return out;
}

} // namespace

struct HttpClient::Impl {
    HttpPolicy policy;
    CurlMultiHandle multi;
    CurlEasyHandle easy;
    CurlSlist headers;
    CurlSlist connectTo;
    QByteArray caFile;
    // Hosts whose http addresses are asked at https (lower case).
    QSet<QByteArray> upgradedHosts;
    // Why no request can be made (libcurl not set up, an option it refused);
    // each request fails with it, as with any other failure.
    QString refusal;
    // Last, so that a transfer still going ends before the handles go.
    std::optional<CurlExchange> exchange;

    explicit Impl(HttpPolicy chosen) : policy(std::move(chosen)) {
        if (!CurlInitialised()) {
            refusal = QStringLiteral("The network library could not be initialised");
            return;
        }
        multi.reset(curl_multi_init());
        easy.reset(curl_easy_init());
        if (!multi || !easy) {
            refusal = QStringLiteral("The network library could not start a session");
            return;
        }
        configure();
        // Made only after configure, and only when set-up succeeded; on an early return exchange
        // stays empty, and send throws refusal before it is ever used.
        exchange.emplace(easy.get(), multi.get(), refusal);
    }

    void configure() {
        CURL* h = easy.get();
        SetOption(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1), refusal);
        // http and https only, for redirects too.
        SetOption(h, CURLOPT_PROTOCOLS_STR, "http,https", refusal);
        SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https", refusal);
        // The program's one thread must never get a signal from a name lookup.
        SetOption(h, CURLOPT_NOSIGNAL, 1L, refusal);
        SetOption(h, CURLOPT_SSL_VERIFYPEER, 1L, refusal);
        SetOption(h, CURLOPT_SSL_VERIFYHOST, 2L, refusal);
        // Redirects are followed by Open, by the rules of HttpClient.
        SetOption(h, CURLOPT_FOLLOWLOCATION, 0L, refusal);
        // A proxy's answer to CONNECT is not the server's reply.
        SetOption(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, refusal);
        // headers keeps the list alive, because libcurl points at it for as long as the option is
        // set.
        headers = MakeSlist(Lines(policy.headers));
        SetOption(h, CURLOPT_HTTPHEADER, headers.get(), refusal);
        if (policy.decodeCompressed) SetOption(h, CURLOPT_ACCEPT_ENCODING, "identity", refusal);
        if (policy.cookies) SetOption(h, CURLOPT_COOKIEFILE, "", refusal); // in memory only
        if (policy.proxy == HttpPolicy::Proxy::None) SetOption(h, CURLOPT_NOPROXY, "*", refusal);
        if (policy.learnHttps) SetOption(h, CURLOPT_HSTS_CTRL, long(CURLHSTS_ENABLE), refusal);
        applyCaFile();
        applyConnectTo();
    }

    void applyCaFile() {
        // An empty path sets nothing, so clearing it leaves an earlier CA file in force on the
        // handle.
        caFile = policy.caFile.toLocal8Bit();
        if (easy && !caFile.isEmpty())
            SetOption(easy.get(), CURLOPT_CAINFO, caFile.constData(), refusal);
    }

    void applyConnectTo() {
        // libcurl is pointed at the new list before the move into connectTo frees the old one.
        // With no routes, MakeSlist gives null and the option is cleared.
        CurlSlist routes = MakeSlist(policy.connectTo);
        if (easy) SetOption(easy.get(), CURLOPT_CONNECT_TO, routes.get(), refusal);
        connectTo = std::move(routes);
    }

    void learnFromRedirect(long status, const QByteArray& from, const QByteArray& to) {
        // Only 301 and 308 are permanent; a 302 or 307 teaches nothing.
        if (!policy.learnHttps || (status != 301 && status != 308)) return;
        const QByteArray host = UpgradedHost(from, to);
        if (!host.isEmpty()) upgradedHosts.insert(host);
    }

    // address at https when it is an http address on an upgraded host.
    QByteArray upgraded(const QByteArray& address) const {
        if (upgradedHosts.isEmpty()) return address;
        const CurlUrl url = ParseUrl(address);
        if (!url || !IsPlainScheme(url, "http", "80") ||
            !upgradedHosts.contains(UrlPart(url, CURLUPART_HOST).toLower()))
            return address;
        if (curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK ||
            curl_url_set(url.get(), CURLUPART_PORT, nullptr, 0) != CURLUE_OK)
            return address;
        const QByteArray https = UrlPart(url, CURLUPART_URL);
        // A rewrite libcurl cannot read back keeps the address as asked.
        return https.isEmpty() ? address : https;
    }

    // Sends one request, which must be over by the deadline.
    void send(const QByteArray& url, Clock::time_point deadline) {
        const HttpLimits& limits = policy.limits;
        if (easy) {
            // Set again on every request, so a limit changed through a setter takes effect on the
            // next one.
            SetOption(easy.get(), CURLOPT_CONNECTTIMEOUT, limits.connectSeconds, refusal);
            // Refuses at once a reply whose announced length is over the limit.
            SetOption(easy.get(), CURLOPT_MAXFILESIZE_LARGE,
                      curl_off_t(policy.cutAtBodyLimit ? 0 : limits.bodyLimit), refusal);
        }
        if (!refusal.isEmpty()) throw Failure(refusal);
        // The deadline is shared by every hop of one open, so all redirects draw on one time
        // budget.
        exchange->start(url, {.deadline = deadline,
                              .totalSeconds = limits.totalSeconds,
                              .stallSeconds = limits.stallSeconds,
                              .bodyLimit = limits.bodyLimit,
                              .cutAtBodyLimit = policy.cutAtBodyLimit,
                              .wait = &policy.wait});
    }

    HttpReply open(const QString& url, Clock::time_point deadline) {
        QByteArray next = url.toUtf8();
        for (int hop = 1;; ++hop) {
            next = upgraded(next); // not a redirect hop: nothing was asked
            send(next, deadline);
            exchange->awaitHeader();
            HttpReply reply;
            reply.status = exchange->status();
            reply.statusLine = QString::fromLatin1(exchange->statusLine());
            reply.contentType = exchange->contentType();
            reply.retryAfter = exchange->retryAfter();
            // A status outside 200–299 is marked FailedStatus but still returned with its header,
            // and its body is left unread.
            if (!IsRedirect(reply.status)) {
                if (reply.status < 200 || reply.status > 299)
                    reply.outcome = HttpReply::Outcome::FailedStatus;
                return reply;
            }
            // The redirect is read to its end, so its connection stays in the multi handle's cache
            // for the next hop instead of being closed by start.
            exchange->awaitEnd();
            const QByteArray location = exchange->redirectUrl();
            if (location.isEmpty()) {
                reply.outcome = HttpReply::Outcome::FailedStatus;
                return reply;
            }
            // Learned before the hop check, so even a redirect past the limit upgrades later
            // requests to that host.
            learnFromRedirect(reply.status, next, location);
            // hop counts requests: with maxRedirects 2, hops 1 and 2 follow their redirects, and a
            // third redirect at hop 3 comes back as TooManyRedirects.
            if (hop > policy.maxRedirects) {
                reply.outcome = HttpReply::Outcome::TooManyRedirects;
                return reply;
            }
            next = location;
        }
    }
};

HttpClient::HttpClient() : HttpClient(HttpPolicy()) {}
HttpClient::HttpClient(HttpPolicy policy) : impl_(std::make_unique<Impl>(std::move(policy))) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

QString HttpClient::Get(const QString& url) {
    HttpReply reply = Fetch(url);
    switch (reply.outcome) {
    case HttpReply::Outcome::Success:
        return std::move(reply.text);
    case HttpReply::Outcome::FailedStatus:
        throw Failure(reply.statusLine);
    case HttpReply::Outcome::TooManyRedirects:
        // Too many redirects reads as empty text, not as a thrown Failure.
        break;
    }
    return {};
}

HttpReply HttpClient::Fetch(const QString& url) {
    return Fetch(url, NewDeadline());
}

HttpClient::Clock::time_point HttpClient::NewDeadline() const {
    // Each call starts a fresh budget of totalSeconds from now.
    return Clock::now() + std::chrono::seconds(impl_->policy.limits.totalSeconds);
}

HttpReply HttpClient::Fetch(const QString& url, Clock::time_point deadline) {
    HttpReply reply = impl_->open(url, deadline);
    // Also waits on a failed status, so a transfer failure throws here and the connection finishes
    // its transfer.
    impl_->exchange->awaitEnd();
    // A 204 has no body, so body and text stay empty, as they do for any outcome other than
    // Success.
    if (reply.outcome != HttpReply::Outcome::Success || reply.status == 204) return reply;
    reply.body = impl_->exchange->takeBody();
    reply.text = DecodeBody(reply.body, reply.contentType);
    return reply;
}

HttpReply HttpClient::Open(const QString& url) {
    // Returns once the final header has come; the transfer stays open for Read, under the same
    // deadline.
    return impl_->open(url, NewDeadline());
}

qsizetype HttpClient::Read(char* out, qsizetype size) {
    // Without an exchange, set-up failed and nothing is read; otherwise it blocks until size bytes
    // are to hand or the transfer ends, and throws the failure that cut it short.
    return impl_->exchange ? impl_->exchange->read(out, size) : 0;
}

void HttpClient::setConnectTo(const QStringList& routes) {
    impl_->policy.connectTo = routes;
    impl_->applyConnectTo();
}

void HttpClient::setCaFile(const QString& path) {
    impl_->policy.caFile = path;
    impl_->applyCaFile();
}

void HttpClient::setStallSeconds(long seconds) {
    // Like the two setters below, this reaches only the next request's Rules; a transfer already
    // going keeps its own.
    impl_->policy.limits.stallSeconds = seconds;
}

void HttpClient::setTimeLimitSeconds(long seconds) {
    impl_->policy.limits.totalSeconds = seconds;
}

void HttpClient::setBodyLimit(qsizetype bytes) {
    impl_->policy.limits.bodyLimit = bytes;
}
