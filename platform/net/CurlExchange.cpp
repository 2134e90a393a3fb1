#include "platform/net/CurlExchange.h"

#include <algorithm>
#include <new>

namespace {

using Kind = NetworkFailure::Kind;

// How often a transfer that waits wakes up to look at its clocks and run
// the wait callback.
constexpr auto kWaitEvery = std::chrono::milliseconds(50);

QString SizeText(qsizetype bytes) {
    if (bytes > 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

Kind KindOf(CURLcode rc) {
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

} // namespace

CurlExchange::CurlExchange(CURL* easy, CURLM* multi, QString& refusal)
    : easy_(easy), multi_(multi) {
    SetOption(easy_, CURLOPT_ERRORBUFFER, errorBuffer_, refusal);
    SetOption(easy_, CURLOPT_HEADERFUNCTION, OnHeader, refusal);
    SetOption(easy_, CURLOPT_HEADERDATA, this, refusal);
    SetOption(easy_, CURLOPT_WRITEFUNCTION, OnBody, refusal);
    SetOption(easy_, CURLOPT_WRITEDATA, this, refusal);
    SetOption(easy_, CURLOPT_PREREQFUNCTION, OnRequestOut, refusal);
    SetOption(easy_, CURLOPT_PREREQDATA, this, refusal);
}

void CurlExchange::start(const QByteArray& url, const Rules& rules) {
    attachment_.reset();
    url_ = url;
    rules_ = rules;
    lastByte_.reset();
    lastWait_ = Clock::now();
    status_ = 0;
    statusLine_.clear();
    contentType_.clear();
    retryAfter_.clear();
    headerDone_ = false;
    body_.clear();
    consumed_ = 0;
    received_ = 0;
    bodyTooLarge_ = false;
    cut_ = false;
    done_ = false;
    failure_.reset();
    resentFresh_ = false;
    if (lastWait_ >= rules_.deadline) throw timeLimitFailure();
    errorBuffer_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 0L);
    if (curl_easy_setopt(easy_, CURLOPT_URL, url_.constData()) != CURLE_OK)
        throw std::bad_alloc(); // libcurl copies the address, and only that can fail
    attachment_.emplace(multi_, easy_);
    if (!*attachment_)
        throw NetworkFailure(Kind::Other,
                             QStringLiteral("The network library could not start the request"));
}

void CurlExchange::awaitHeader() {
    drive([this] { return headerDone_; });
    if (!headerDone_) throwIfFailed();
}

void CurlExchange::awaitEnd() {
    drive([] { return false; });
    throwIfFailed();
}

qsizetype CurlExchange::read(char* out, qsizetype size) {
    if (size <= 0) return 0;
    drive([this, size] { return available() >= size; });
    const qsizetype n = std::min(size, available());
    if (n < size) throwIfFailed();
    std::copy_n(body_.constData() + consumed_, n, out);
    consumed_ += n;
    if (consumed_ > 65536 && consumed_ * 2 > body_.size()) {
        body_.remove(0, consumed_);
        consumed_ = 0;
    }
    return n;
}

QByteArray CurlExchange::redirectUrl() const {
    const char* location = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return {};
    return QByteArray(location);
}

QByteArray CurlExchange::takeBody() {
    QByteArray rest = consumed_ == 0 ? std::move(body_) : body_.mid(consumed_);
    body_.clear();
    consumed_ = 0;
    return rest;
}

size_t CurlExchange::OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<CurlExchange*>(self)->headerLine(QByteArray(data, qsizetype(size * count)));
    return size * count;
}

size_t CurlExchange::OnBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlExchange*>(self)->bodyBytes(data, qsizetype(size * count));
}

int CurlExchange::OnRequestOut(void* self, char*, char*, int, int) {
    static_cast<CurlExchange*>(self)->lastByte_ = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// libcurl hands over every line of every header block of the transfer, an
// interim 1xx reply's included; a status line starts a new block, so nothing
// of an earlier one stays.
void CurlExchange::headerLine(const QByteArray& raw) {
    lastByte_ = Clock::now();
    const QByteArray line = raw.trimmed();
    if (line.startsWith("HTTP/")) {
        statusLine_ = line;
        status_ = line.split(' ').value(1).toLong();
        contentType_.clear();
        retryAfter_.clear();
        headerDone_ = false;
    } else if (line.isEmpty()) {
        headerDone_ = status_ < 100 || status_ > 199;
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-type")
            contentType_ = line.mid(colon + 1).trimmed();
        else if (name == "retry-after")
            retryAfter_ = line.mid(colon + 1).trimmed();
    }
}

// Beyond the body limit nothing is kept, and a short count makes libcurl end
// the transfer: the rest of a long body is never received.
size_t CurlExchange::bodyBytes(const char* data, qsizetype n) {
    lastByte_ = Clock::now();
    const qsizetype room = rules_.bodyLimit - received_;
    if (rules_.cutAtBodyLimit ? n >= room : n > room) {
        if (!rules_.cutAtBodyLimit) {
            bodyTooLarge_ = true;
            return 0;
        }
        body_.append(data, room);
        received_ += room;
        cut_ = true;
        return 0;
    }
    body_.append(data, n);
    received_ += n;
    return size_t(n);
}

// Moves the transfer on until ready() holds or the transfer is over. The
// stall and time tests come after libcurl has taken what arrived, so time
// spent in the wait callback never counts against a server that did answer.
template <class Ready> void CurlExchange::drive(Ready ready) {
    while (!done_ && !ready()) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi_, &running);
        if (mc != CURLM_OK) {
            fail(NetworkFailure(Kind::Other, QString::fromUtf8(curl_multi_strerror(mc))));
            break;
        }
        collectResult();
        if (done_ || ready()) break;
        const Clock::time_point now = Clock::now();
        if (now >= rules_.deadline) {
            fail(timeLimitFailure());
            break;
        }
        if (lastByte_ && now - *lastByte_ >= std::chrono::seconds(rules_.stallSeconds)) {
            fail(NetworkFailure(
                Kind::Stalled,
                QStringLiteral("The server sent nothing for %1 s").arg(rules_.stallSeconds)));
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, int(kWaitEvery.count()), nullptr);
        if (rules_.wait && *rules_.wait && Clock::now() - lastWait_ >= kWaitEvery) {
            const bool goOn = (*rules_.wait)();
            lastWait_ = Clock::now();
            if (!goOn) {
                fail(NetworkFailure(Kind::Stopped, QStringLiteral("The request was stopped")));
                break;
            }
        }
    }
}

void CurlExchange::collectResult() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        const CURLcode rc = message->data.result;
        if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && cut_)) {
            if (resendFresh(rc)) return;
            fail(failureOf(rc));
            return;
        }
        done_ = true;
        attachment_.reset(); // the connection stays in the multi handle's cache
        return;
    }
}

// libcurl (7.88) counts the requests it sent again after a kept-alive
// connection died under them on the handle, for the handle's whole life, and
// from the sixth on it gives up at once instead: against a server that
// drops idle connections, a long run would fail on its sixth. A request that
// died so, before any reply and without a connection of its own, goes once
// more on a fresh connection, as a GET may; giving up started libcurl's
// count anew.
bool CurlExchange::resendFresh(CURLcode rc) {
    if (resentFresh_ || status_ != 0 ||
        (rc != CURLE_SEND_ERROR && rc != CURLE_RECV_ERROR && rc != CURLE_GOT_NOTHING))
        return false;
    long connects = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK || connects != 0)
        return false;
    resentFresh_ = true;
    attachment_.reset();
    if (curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L) != CURLE_OK) return false;
    errorBuffer_[0] = '\0';
    attachment_.emplace(multi_, easy_);
    return bool(*attachment_);
}

void CurlExchange::fail(NetworkFailure failure) {
    failure_ = std::move(failure);
    done_ = true;
    attachment_.reset(); // a transfer taken out before its end closes its connection
}

void CurlExchange::throwIfFailed() const {
    if (failure_) throw *failure_;
}

NetworkFailure CurlExchange::timeLimitFailure() const {
    return NetworkFailure(Kind::TimeLimit,
                          QStringLiteral("The server did not complete its reply within the time "
                                         "limit (%1 s)")
                              .arg(rules_.totalSeconds));
}

NetworkFailure CurlExchange::failureOf(CURLcode rc) const {
    if (rc == CURLE_FILESIZE_EXCEEDED || (rc == CURLE_WRITE_ERROR && bodyTooLarge_))
        return NetworkFailure(
            Kind::TooLarge,
            QStringLiteral("The server's reply is larger than %1").arg(SizeText(rules_.bodyLimit)));
    // libcurl refuses a header line over its limit (100 KiB) as if it had
    // run out of memory, without a message.
    if (rc == CURLE_OUT_OF_MEMORY && !headerDone_)
        return NetworkFailure(
            Kind::TooLarge, QStringLiteral("The server's reply has a header too large to accept"));
    // The name the address holds, not the one a route may have sent the
    // request to: that is the one the user knows.
    if (rc == CURLE_COULDNT_RESOLVE_HOST) {
        const CurlUrl parsed = ParseUrl(url_);
        const QByteArray host = parsed ? UrlPart(parsed, CURLUPART_HOST) : QByteArray();
        if (!host.isEmpty())
            return NetworkFailure(
                Kind::Resolve,
                QStringLiteral("Could not resolve host: %1").arg(QString::fromUtf8(host)));
    }
    return NetworkFailure(KindOf(rc), errorBuffer_[0] ? QString::fromLocal8Bit(errorBuffer_)
                                                      : QString::fromUtf8(curl_easy_strerror(rc)));
}
