#include "platform/net/CurlHandle.h"

bool CurlInitialised() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return initialised;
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

void SetSharedOptions(CURL* h, const QByteArray& caFile, QString& refusal) {
    SetOption(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1), refusal);
    SetOption(h, CURLOPT_PROTOCOLS_STR, "http,https", refusal);
    SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https", refusal);
    SetOption(h, CURLOPT_NOSIGNAL, 1L, refusal);
    SetOption(h, CURLOPT_SSL_VERIFYPEER, 1L, refusal);
    SetOption(h, CURLOPT_SSL_VERIFYHOST, 2L, refusal);
    if (!caFile.isEmpty()) SetOption(h, CURLOPT_CAINFO, caFile.constData(), refusal);
}
