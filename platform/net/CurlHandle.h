#pragma once

#include <curl/curl.h>
#include <memory>

// libcurl's global set-up, done once for the whole program before its first
// handle, whichever of its users comes first. False when it failed.
bool CurlInitialised();

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
