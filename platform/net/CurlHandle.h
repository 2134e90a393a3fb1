#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <curl/curl.h>
#include <memory>

// libcurl's global set-up, done once for the whole program before its first
// handle. False when it failed.
bool CurlInitialised();

// One owner for each kind of libcurl handle.
struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlMultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlSlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// A list of lines as libcurl takes them (header lines, routes).
CurlSlist MakeSlist(const QStringList& lines);

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// An address as libcurl reads it, or null when it reads none.
CurlUrl ParseUrl(const QByteArray& address);
// One part of an address; a part that is not there reads as empty.
QByteArray UrlPart(const CurlUrl& url, CURLUPart part, unsigned flags = 0);

// Keeps an easy handle in a multi handle for one transfer, and takes it out
// before either goes: taken out early, the transfer ends there.
class CurlAttachment {
public:
    CurlAttachment(CURLM* multi, CURL* easy);
    ~CurlAttachment();
    CurlAttachment(const CurlAttachment&) = delete;
    CurlAttachment& operator=(const CurlAttachment&) = delete;
    explicit operator bool() const { return multi_ != nullptr; }

private:
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};

// Why a request cannot be made: the installed libcurl refused option (rc).
QString OptionRefused(CURLoption option, CURLcode rc);

// Sets one option of h. Every option set is one a request relies on (for
// safety or behaviour), so an option the installed libcurl refuses is never
// skipped quietly: the first refusal is kept in refusal, and the request that
// needs the option fails with it instead of going out without it.
template <class Value> void SetOption(CURL* h, CURLoption option, Value value, QString& refusal) {
    const CURLcode rc = curl_easy_setopt(h, option, value);
    if (rc != CURLE_OK && refusal.isEmpty()) refusal = OptionRefused(option, rc);
}
