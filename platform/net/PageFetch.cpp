#include "platform/net/PageFetch.h"

#include "platform/net/CurlHandle.h"

#include <QList>
#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleEvery = std::chrono::milliseconds(50);

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// Keeps an easy handle in a multi handle; takes it out before either goes.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) {
        if (multi && easy && curl_multi_add_handle(multi, easy) == CURLM_OK) {
            multi_ = multi;
            easy_ = easy;
        }
    }
    ~Attachment() {
        if (multi_) curl_multi_remove_handle(multi_, easy_);
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    explicit operator bool() const { return multi_ != nullptr; }

private:
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};

} // namespace

struct PageFetch::Impl {
    // Member order matters: the attachment is released first.
    MultiHandle multi;
    CurlEasyHandle easy;
    std::optional<Attachment> attachment;

    QByteArray url;
    QByteArray userAgent;
    QByteArray caFile;
    Idle idle;
    std::function<bool()> stopNow;
    Clock::duration stallTime;
    Clock::duration totalTime;
    qsizetype bodyLimit = 0;

    QString refusal; // an option libcurl refused: the fetch cannot be made

    QByteArray pending; // body bytes received and not yet read
    qsizetype consumed = 0;
    qsizetype consumedTotal = 0; // bytes of pending dropped after they were read

    // The header block being received: its status and whether libcurl will
    // follow it elsewhere.
    int blockStatus = 0;
    bool blockHasLocation = false;
    bool finalHeaders = false;

    bool opened = false;
    bool done = false;
    bool failed = false;
    bool capped = false; // the body reached its limit; its end is no failure
    bool timedOut = false;
    std::optional<Clock::time_point> waitingSince; // last byte, once the request went out
    Clock::time_point lastIdle;
    Clock::time_point deadline;

    qsizetype available() const { return pending.size() - consumed; }

    void received() { waitingSince = Clock::now(); }

    static int onRequestReady(void* self, char*, char*, int, int) {
        static_cast<Impl*>(self)->received();
        return CURL_PREREQFUNC_OK;
    }

    // Beyond the body limit nothing is kept, and a short count makes libcurl
    // end the transfer: the rest of a long body is never received.
    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        Impl* impl = static_cast<Impl*>(self);
        const qsizetype bytes = qsizetype(size * count);
        impl->received();
        if (impl->bodyLimit > 0) {
            const qsizetype room = impl->bodyLimit - (impl->consumedTotal + impl->pending.size());
            if (bytes >= room) {
                impl->pending.append(data, room);
                impl->capped = true;
                return 0;
            }
        }
        impl->pending.append(data, bytes);
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        static_cast<Impl*>(self)->headerLine(QByteArray(data, qsizetype(size * count)));
        return size * count;
    }

    // libcurl hands over every header line of every reply, redirects and
    // interim replies included; the final reply is the first whose block ends
    // without being one libcurl goes on from.
    void headerLine(const QByteArray& raw) {
        received();
        const QByteArray line = raw.trimmed();
        if (line.startsWith("HTTP/")) {
            blockStatus = line.split(' ').value(1).toInt();
            blockHasLocation = false;
        } else if (line.isEmpty()) {
            const bool interim = blockStatus >= 100 && blockStatus < 200;
            const bool followed = blockStatus >= 300 && blockStatus < 400 && blockHasLocation;
            if (!interim && !followed) finalHeaders = true;
        } else if (line.left(9).compare("location:", Qt::CaseInsensitive) == 0) {
            blockHasLocation = !line.mid(9).trimmed().isEmpty();
        }
    }

    void configure(const PageFetchSettings& settings) {
        CURL* h = easy.get();
        SetSharedOptions(h, caFile, refusal);
        SetOption(h, CURLOPT_URL, url.constData(), refusal);
        SetOption(h, CURLOPT_USERAGENT, userAgent.constData(), refusal);
        // Unlike the suggestion client, a page fetch goes through the proxy
        // the environment names (libcurl's default) and lets libcurl follow
        // redirects: it has no rules of its own for them beyond the count.
        SetOption(h, CURLOPT_FOLLOWLOCATION, 1L, refusal);
        SetOption(h, CURLOPT_MAXREDIRS, 30L, refusal);
        // A proxy's answer to CONNECT is not the page's reply.
        SetOption(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, refusal);
        SetOption(h, CURLOPT_CONNECTTIMEOUT, settings.connectSeconds, refusal);
        SetOption(h, CURLOPT_PREREQFUNCTION, onRequestReady, refusal);
        SetOption(h, CURLOPT_PREREQDATA, this, refusal);
        SetOption(h, CURLOPT_WRITEFUNCTION, onBody, refusal);
        SetOption(h, CURLOPT_WRITEDATA, this, refusal);
        SetOption(h, CURLOPT_HEADERFUNCTION, onHeader, refusal);
        SetOption(h, CURLOPT_HEADERDATA, this, refusal);
    }

    void finish(bool withFailure) {
        done = true;
        failed = withFailure;
    }

    void collectResult() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            if (message->msg == CURLMSG_DONE) finish(message->data.result != CURLE_OK && !capped);
    }

    bool stalled() const { return waitingSince && Clock::now() - *waitingSince >= stallTime; }

    // Moves the transfer on until ready() holds or the transfer has ended,
    // running the idle callback about every 50 ms while it waits. The stall
    // and time tests come after libcurl has taken what arrived, so time spent
    // in the idle callback never counts against a server that did answer.
    template <class Ready> void driveUntil(Ready ready) {
        while (!done && !ready()) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                finish(true);
                break;
            }
            collectResult();
            if (done || ready()) break;
            if (Clock::now() >= deadline) {
                timedOut = true;
                finish(true);
                break;
            }
            if (stalled()) {
                finish(true);
                break;
            }
            curl_multi_poll(multi.get(), nullptr, 0, int(kIdleEvery.count()), nullptr);
            if (Clock::now() - lastIdle >= kIdleEvery) {
                if (idle) idle();
                lastIdle = Clock::now();
                if (stopNow && stopNow()) {
                    finish(true);
                    break;
                }
            }
        }
    }
};

PageFetch::PageFetch(const QString& url, const QByteArray& userAgent, Idle idle,
                     const PageFetchSettings& settings)
    : impl_(std::make_unique<Impl>()) {
    CurlInitialised();
    impl_->url = url.toUtf8();
    impl_->userAgent = userAgent;
    impl_->caFile = settings.caFile.toLocal8Bit();
    impl_->idle = std::move(idle);
    impl_->stopNow = settings.stopNow;
    impl_->stallTime = std::chrono::seconds(settings.stallSeconds);
    impl_->totalTime = std::chrono::seconds(settings.totalSeconds);
    impl_->bodyLimit = settings.bodyLimit;
    impl_->multi.reset(curl_multi_init());
    impl_->easy.reset(curl_easy_init());
    if (impl_->easy) impl_->configure(settings);
}

PageFetch::~PageFetch() = default;

bool PageFetch::open() {
    Impl& d = *impl_;
    if (d.opened || d.done) return d.opened;
    // An option the fetch relies on was refused: no request goes out.
    if (!d.refusal.isEmpty()) return false;
    d.attachment.emplace(d.multi.get(), d.easy.get());
    if (!*d.attachment) return false;
    d.lastIdle = Clock::now();
    d.deadline = d.lastIdle + d.totalTime;
    d.driveUntil([&d] { return d.finalHeaders; });
    d.opened = d.finalHeaders || (d.done && !d.failed);
    return d.opened;
}

qsizetype PageFetch::read(char* out, qsizetype size) {
    Impl& d = *impl_;
    if (!d.opened || size <= 0) return 0;
    d.driveUntil([&d, size] { return d.available() >= size; });
    qsizetype n = 0;
    if (d.available() >= size)
        n = size;
    else if (!d.failed)
        n = d.available();
    std::copy_n(d.pending.constData() + d.consumed, n, out);
    d.consumed += n;
    if (d.consumed > 65536 && d.consumed * 2 > d.pending.size()) {
        d.pending.remove(0, d.consumed);
        d.consumedTotal += d.consumed;
        d.consumed = 0;
    }
    return n;
}

bool PageFetch::outOfTime() const {
    return impl_->timedOut;
}
