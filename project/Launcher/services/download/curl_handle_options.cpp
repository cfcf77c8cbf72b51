/*
 * Puts the options every libcurl handle shares onto one easy handle, then sets each transfer's URL
 * with a wait-or-connect choice taken from its scheme; ApplyCommonCurlOptions comes first on a
 * handle, SetTransferUrl once per transfer.
 */
#include "project/Launcher/services/download/curl_handle_options.h"

#include <strings.h>

void ApplyCommonCurlOptions(CURL* easy, const std::string& caFile, int connectTimeoutSeconds) {
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeoutSeconds));
}

void SetTransferUrl(CURL* easy, const std::string& url) {
  const bool mayMultiplex = strncasecmp(url.c_str(), "https://", 8) == 0;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT, mayMultiplex ? 1L : 0L);
}
