// The options every libcurl handle of the launcher shares: HTTP/2 where TLS
// negotiates it, verified TLS peers, HTTP(S) only, redirects followed, no
// signals, and the connect time-out; and the URL of each transfer.
#pragma once

#include <curl/curl.h>

#include <string>

// |caFile| empty: the system's trust store verifies peers.
void ApplyCommonCurlOptions(CURL* easy, const std::string& caFile, int connectTimeoutSeconds);

// Sets the transfer's URL. An https:// transfer waits for a connection to
// its server that is still being set up, as it may carry several transfers
// at once (HTTP/2); any other starts its own connection at once: over plain
// HTTP/1.1 nothing is shared, and waiting would hold every transfer but the
// first until that one ended.
void SetTransferUrl(CURL* easy, const std::string& url);
