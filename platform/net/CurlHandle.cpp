/*
 * Small helpers over libcurl's C handles: its one-time global set-up, header lists, address
 * parsing, attaching an easy handle to a multi handle, and the message for a refused option.
 * Whatever libcurl allocates comes back in its owner from CurlHandle.h, and an allocation libcurl
 * reports as failed is thrown as std::bad_alloc.
 */
#include "platform/net/CurlHandle.h"

#include <new>

bool CurlInitialised() {
    // A function-local static runs curl_global_init once, on the first call; later calls return
    // that first result and never try again.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
}

CurlSlist MakeSlist(const QStringList& lines) {
    CurlSlist list;
    for (const QString& line : lines) {
        curl_slist* grown = curl_slist_append(list.get(), line.toUtf8().constData());
        // On failure the list built so far is still owned by list and is freed as the exception
        // leaves.
        if (!grown) throw std::bad_alloc();
        (void)list.release();
        // curl_slist_append returns the same head once the list has one, and reset does not check
        // for the same pointer, so the head is released first or reset would free the list it
        // keeps.
        list.reset(grown);
    }
    return list;
}

CurlUrl ParseUrl(const QByteArray& address) {
    CurlUrl url(curl_url());
    if (!url) throw std::bad_alloc();
    // An address libcurl refuses gives a null owner, and the handle made for it is freed here.
    if (curl_url_set(url.get(), CURLUPART_URL, address.constData(), 0) != CURLUE_OK) return {};
    return url;
}

QByteArray UrlPart(const CurlUrl& url, CURLUPart part, unsigned flags) {
    struct TextDeleter {
        void operator()(char* text) const { curl_free(text); }
    };
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) return {};
    const std::unique_ptr<char, TextDeleter> owned(text);
    return QByteArray(text);
}

CurlAttachment::CurlAttachment(CURLM* multi, CURL* easy) {
    // When adding fails both pointers stay null, so operator bool is false and the destructor
    // removes nothing.
    if (multi && easy && curl_multi_add_handle(multi, easy) == CURLM_OK) {
        multi_ = multi;
        easy_ = easy;
    }
}

CurlAttachment::~CurlAttachment() {
    if (multi_) curl_multi_remove_handle(multi_, easy_);
}

QString OptionRefused(CURLoption option, CURLcode rc) {
    const curl_easyoption* known = curl_easy_option_by_id(option);
    const QString name =
        known ? QString::fromLatin1(known->name) : QStringLiteral("number %1").arg(int(option));
    return QStringLiteral("The network library (libcurl %1) refused its option %2, which this "
                          "request needs: %3")
        .arg(QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version), name,
             QString::fromUtf8(curl_easy_strerror(rc)));
}
