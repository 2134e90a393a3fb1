/*
 * Each HttpClient wraps one libcurl easy handle for plain GET requests. Impl sets the handle up
 * once: fixed headers, cookies kept in memory across requests, no proxy, manual redirects and a
 * stall timeout. fetchOnce runs one request into a Reply, and Get follows redirects itself, checks
 * the status and decodes the body. Options set later through setConnectTo, setCaFile and
 * setStallSeconds stay on the handle for every later request. The header and connect-to lists are
 * owned by Impl, because libcurl does not copy lists.
 */
#include "platform/HttpClient.h"

#include "platform/Failure.h"
#include "platform/BodyDecoder.h"

#include <curl/curl.h>
#include <mutex>

namespace {

// curl_global_init must run before any handle is made. If the first attempt throws, call_once
// leaves the flag unset, so the next call tries again.
void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Failure(QStringLiteral("The network library could not be initialised"));
    });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns null without freeing the list, so the part built so far is freed here
// before throwing.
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

struct Reply {
    long status = 0;
    QByteArray statusLine;
    QByteArray body;
    QByteArray contentType;
    QByteArray redirectUrl;
};

// Returning the full count tells libcurl every byte was taken; any other value aborts the
// transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* reply) {
    static_cast<Reply*>(reply)->body.append(data, qsizetype(size * count));
    return size * count;
}

// Only a line starting "HTTP/" is kept, and a later status line replaces an earlier one.
size_t CollectHeader(char* data, size_t size, size_t count, void* reply) {
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/")) static_cast<Reply*>(reply)->statusLine = line.trimmed();
    return size * count;
}

// 304 has no new location. It falls through to Get's 2xx check instead.
bool IsRedirect(long status) {
    return status >= 300 && status < 400 && status != 304;
}

} // namespace

struct HttpClient::Impl {
    EasyHandle handle;
    Slist headers;
    Slist connectTo;
    QByteArray caFile;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Impl() {
        EnsureCurlInitialised();
        handle.reset(curl_easy_init());
        if (!handle) throw Failure(QStringLiteral("The network library could not start a session"));
        // The Accept header given here also keeps libcurl from adding its own.
        headers = MakeSlist({QStringLiteral("Accept: text/html, */*"),
                             QStringLiteral("Accept-Encoding: identity"),
                             QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; "
                                            "Windows NT 6.0)")});
        CURL* h = handle.get();
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // in-memory cookie engine
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        // Get follows redirects itself, so that it can cap their number.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl's timeouts from relying on signals.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CollectHeader);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        setStall(kDefaultStallSeconds);
    }

    void setStall(long seconds) {
        // Less than one byte a second over the whole period counts as a stall.
        curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, seconds);
    }

    Reply fetchOnce(const QByteArray& url) {
        Reply reply;
        CURL* h = handle.get();
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
        // Cleared so that a message left by an earlier request is not reported for this one;
        // libcurl fills it only on failure.
        errorBuffer[0] = '\0';
        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK) {
            const QString message = errorBuffer[0] ? QString::fromLocal8Bit(errorBuffer)
                                                   : QString::fromUtf8(curl_easy_strerror(rc));
            throw Failure(message);
        }
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
        const char* type = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            reply.contentType = type;
        const char* location = nullptr;
        // Gives the Location header resolved against the request URL, even with following turned
        // off.
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            reply.redirectUrl = location;
        return reply;
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

QString HttpClient::Get(const QString& url) {
    QByteArray next = url.toUtf8();
    // reply counts responses. A redirect in response number kMaxRedirects+1 makes Get return an
    // empty string, so at most kMaxRedirects redirects are followed.
    for (int reply = 1;; ++reply) {
        const Reply r = impl_->fetchOnce(next);
        if (IsRedirect(r.status)) {
            if (r.redirectUrl.isEmpty()) throw Failure(QString::fromLatin1(r.statusLine));
            if (reply > kMaxRedirects) return QString();
            next = r.redirectUrl;
            continue;
        }
        if (r.status < 200 || r.status > 299) throw Failure(QString::fromLatin1(r.statusLine));
        if (r.status == 204) return QString();
        return DecodeBody(r.body, r.contentType);
    }
}

// Each call replaces the whole route list. An empty list gives a null slist, which clears the
// option.
void HttpClient::setConnectTo(const QStringList& routes) {
    impl_->connectTo = MakeSlist(routes);
    curl_easy_setopt(impl_->handle.get(), CURLOPT_CONNECT_TO, impl_->connectTo.get());
}

void HttpClient::setCaFile(const QString& path) {
    impl_->caFile = path.toLocal8Bit();
    curl_easy_setopt(impl_->handle.get(), CURLOPT_CAINFO, impl_->caFile.constData());
}

void HttpClient::setStallSeconds(long seconds) {
    impl_->setStall(seconds);
}
