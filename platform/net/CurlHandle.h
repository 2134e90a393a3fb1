#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <memory>

// libcurl's global set-up, done once for the whole program before its first
// handle, whichever of its users comes first. False when it failed.
bool CurlInitialised();

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;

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

// What both of the program's clients ask of every request: HTTP/1.1; http
// and https only, for redirects too; no signals (the program's one thread
// must never get one from a name lookup); certificates checked, against
// caFile instead of the system's store when it is given. Refusals go to
// refusal as with SetOption.
void SetSharedOptions(CURL* h, const QByteArray& caFile, QString& refusal);
