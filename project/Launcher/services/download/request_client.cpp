/*
 * Makes single HTTP requests with libcurl's easy interface: it probes a path on a list of mirrors,
 * fetches an answer into memory from one URL or from mirrors, and posts JSON events. Each request
 * goes through NewHandle, which registers the handle in in_flight_ so ReleaseHandles can free it,
 * then runs synchronously and is freed by ReleaseHandle. Bodies pass through an AnswerSink into a
 * string of bounded size. The shared running_ flag is read by the write and progress callbacks, so
 * dropping it aborts a transfer in progress, and by the mirror loops, which then stop trying.
 * Apart from FetchFromMirrors with no mirrors, callbacks are skipped once running_ is down.
 */
#include "project/Launcher/services/download/request_client.h"

#include "project/Launcher/services/download/bounded_detail.h"
#include "project/Launcher/services/download/curl_handle_options.h"

namespace {

// The bound on the answer kept from PostJson, 1 MiB.
constexpr int64_t kMaxPostAnswerBytes = 1 << 20;

struct AnswerSink {
  std::string* buffer = nullptr;  // none: the body is discarded
  // The most bytes the buffer may hold; an answer of exactly limit bytes still fits.
  int64_t limit = 0;
  const std::atomic<bool>* running = nullptr;
  CURL* easy = nullptr;
  // Whether the Content-Length reserve was already tried, so it happens at most once per answer.
  bool sized = false;
};

// An answer that says its length is kept in one allocation of that length:
// grown piece by piece, a game's version map of 10.6 MB ended in a buffer of
// 16 MB, and while it doubled the old and the new buffer (24 MB) were held
// at once. A length over the bound is not reserved (the answer fails there).
void SizeAnswerOnce(AnswerSink* sink) {
  if (sink->sized) return;
  sink->sized = true;
  curl_off_t length = -1;
  if (curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return;
  if (length <= 0 || length > sink->limit) return;
  // The reserve is added on top of what the buffer already holds, so earlier contents are kept.
  sink->buffer->reserve(sink->buffer->size() + static_cast<size_t>(length));
}

size_t OnWriteAnswer(char* data, size_t size, size_t count, void* sinkp) {
  auto* sink = static_cast<AnswerSink*>(sinkp);
  const size_t n = size * count;
  // Returning a count other than n makes libcurl end the transfer with a write error, so a dropped
  // flag or an oversized answer stops it at once.
  if (!sink->running->load()) return 0;
  // With no buffer the bytes are acknowledged and dropped.
  if (!sink->buffer) return n;
  if (static_cast<int64_t>(sink->buffer->size() + n) > sink->limit) return 0;  // too large
  SizeAnswerOnce(sink);
  sink->buffer->append(data, n);
  return n;
}

// Aborts a request once the flag drops; libcurl calls it at least about once
// a second, also while waiting for a silent server.
int OnRequestProgress(void* runningp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Any nonzero return makes libcurl abort the transfer.
  return static_cast<const std::atomic<bool>*>(runningp)->load() ? 0 : 1;
}

// The key handed to the callbacks: the callers name the request by it (and
// show it as a failure's detail). A request without a body is its path alone.
std::string RequestKey(const std::string& path, const std::string& body) {
  return body.empty() ? path : JoinUrl(path, body);
}

// libcurl's own message says what went wrong with this transfer ("Received
// HTTP/0.9 when not allowed"); the result's generic text only when it has
// none. A status is given as its number.
std::string FailureText(CURLcode rc, long status, const char* errorBuffer) {
  // For a transfer that completed but failed, the text is the HTTP status itself, for example
  // "404".
  if (rc == CURLE_OK) return std::to_string(status);
  return BoundedDetail(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
}

}  // namespace

bool IsConnectionFailure(CURLcode result, const char* errorText) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
      // The connect time-out; the stall detector's says "Operation too slow".
      return errorText != nullptr && std::string(errorText).rfind("Connection", 0) == 0;
    default:
      return false;
  }
}

std::string ServerName(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string JoinUrl(const std::string& base, const std::string& path) {
  if (base.empty()) return path;
  if (base.back() == '/') return base + path;
  return base + "/" + path;
}

struct RequestClient::Request {
  std::string url;
  std::string body;
  // Timeouts in seconds; FetchUrl sets shorter ones.
  long connectTimeout = 10;
  long timeout = 60;
  bool probeRange = false;
  // Where the body goes; null discards it.
  std::string* answer = nullptr;
  int64_t answerLimit = 0;
  long status = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

void RequestClient::Attempt::Next() {
  // Each mirror gets kAttemptsPerMirror tries, and the last failed one moves on to the next mirror
  // from retry 0. The callers' loops stop once mirror passes the end of the list.
  if (++retry >= kAttemptsPerMirror) {
    retry = 0;
    ++mirror;
  }
}

void RequestClient::Configure(std::string caFile, int connectTimeoutSeconds,
                              int64_t maxAnswerBytes) {
  ca_file_ = std::move(caFile);
  connect_timeout_seconds_ = connectTimeoutSeconds;
  max_answer_bytes_ = maxAnswerBytes;
  post_response_.clear();
}

void RequestClient::ReleaseHandles() {
  // Frees every handle NewHandle registered that ReleaseHandle has not yet freed.
  for (CURL* easy : in_flight_) curl_easy_cleanup(easy);
  in_flight_.clear();
}

CURL* RequestClient::NewHandle() {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  // Registered before any option is set, so the handle stays in in_flight_ from its creation until
  // ReleaseHandle.
  in_flight_.push_back(easy);
  ApplyCommonCurlOptions(easy, ca_file_, connect_timeout_seconds_);
  // libcurl calls the XFERINFOFUNCTION only with NOPROGRESS set to 0.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnRequestProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &running_);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWriteAnswer);
  return easy;
}

void RequestClient::ReleaseHandle(CURL* easy) {
  in_flight_.remove(easy);
  curl_easy_cleanup(easy);
}

CURLcode RequestClient::Perform(Request& request) {
  CURL* easy = NewHandle();
  if (!easy) return CURLE_OUT_OF_MEMORY;
  // The sink lives on this stack frame, which lasts through curl_easy_perform, the only time
  // libcurl writes to it.
  AnswerSink sink{request.answer, request.answerLimit, &running_, easy};
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  SetTransferUrl(easy, request.url);
  // Cleared so that text left from an earlier transfer is not taken for this one's message.
  request.errorBuffer[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connectTimeout);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, request.timeout);
  // Asks for byte 0 only, so an existing file answers without sending its body.
  if (request.probeRange) curl_easy_setopt(easy, CURLOPT_RANGE, "0-0");
  if (!request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  }
  const CURLcode result = curl_easy_perform(easy);
  // status is reset first, so it stays 0 when no response came.
  request.status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &request.status);
  ReleaseHandle(easy);
  return result;
}

bool RequestClient::Probe(const std::vector<std::string>& mirrors, const std::string& path,
                          const std::string& body, const ProbeDoneCallback& callback,
                          int32_t user) {
  if (mirrors.empty()) return false;
  Attempt attempt;
  bool exists = false;
  int32_t result = kDownloadOk;
  std::string message;
  while (running_ && attempt.mirror < mirrors.size()) {
    exists = false;
    result = kDownloadOk;
    message.clear();
    Request request;
    request.url = JoinUrl(mirrors[attempt.mirror], path);
    request.body = body;
    request.probeRange = true;
    const CURLcode rc = Perform(request);
    // A missing file is a definite answer: the loop ends with result kDownloadOk and exists false,
    // and no other mirror is asked.
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND || (rc == CURLE_OK && request.status == 404)) break;
    if (rc == CURLE_OK && (request.status == 200 || request.status == 206)) {
      exists = true;
      break;
    }
    // Any other outcome moves on to the next try, and only the last try's result and message reach
    // the callback.
    result = IsConnectionFailure(rc, request.errorBuffer) ? kDownloadUnreachable
                                                           : kDownloadStartFailed;
    message = FailureText(rc, request.status, request.errorBuffer);
    attempt.Next();
  }
  // Returns false only for an empty mirror list, where no callback is made.
  if (callback && running_) callback(user, result, RequestKey(path, body), exists, message);
  return true;
}

bool RequestClient::FetchUrl(const std::string& url, const std::string& body,
                             const MemoryDoneCallback& callback, int32_t user) {
  std::string answer;
  Request request;
  request.url = url;
  request.body = body;
  // A single URL with short timeouts and no retry; on failure the bytes received so far are still
  // handed over with the error.
  request.connectTimeout = 5;
  request.timeout = 8;
  request.answer = &answer;
  request.answerLimit = max_answer_bytes_;
  const CURLcode rc = Perform(request);
  int32_t result = kDownloadOk;
  std::string message;
  if (rc != CURLE_OK || request.status != 200) {
    result = kDownloadStartFailed;
    message = FailureText(rc, request.status, request.errorBuffer);
  }
  if (callback && running_)
    callback(user, result, RequestKey(url, body), answer.data(),
             static_cast<int64_t>(answer.size()), message);
  return true;
}

bool RequestClient::FetchFromMirrors(const std::vector<std::string>& mirrors,
                                     const std::string& path, const std::string& body,
                                     const MemoryDoneCallback& callback, int32_t user) {
  if (mirrors.empty()) {
    // This failure is reported even when running_ is down.
    if (callback)
      callback(user, kDownloadNoMirror, RequestKey(path, body), nullptr, 0,
               "DownloadMemory URL is empty");
    return false;
  }
  Attempt attempt;
  std::string answer;
  int32_t result = kDownloadStartFailed;
  std::string message;
  while (running_ && attempt.mirror < mirrors.size()) {
    // Cleared for each try, so the answer holds the body of one try only.
    answer.clear();
    Request request;
    request.url = JoinUrl(mirrors[attempt.mirror], path);
    request.body = body;
    request.answer = &answer;
    request.answerLimit = max_answer_bytes_;
    const CURLcode rc = Perform(request);
    if (rc == CURLE_OK && request.status == 200) {
      result = kDownloadOk;
      message.clear();
      break;
    }
    result = IsConnectionFailure(rc, request.errorBuffer) ? kDownloadUnreachable
                                                           : kDownloadStartFailed;
    message = FailureText(rc, request.status, request.errorBuffer);
    attempt.Next();
  }
  if (callback && running_)
    callback(user, result, RequestKey(path, body), answer.data(),
             static_cast<int64_t>(answer.size()), message);
  return true;
}

void RequestClient::PostJson(const std::string& body, const std::string& url, bool asQuery) {
  post_response_.clear();
  CURL* easy = NewHandle();
  if (!easy) return;
  // The answer is collected in post_response_, up to 1 MiB, and is cleared at the start of each
  // call.
  AnswerSink sink{&post_response_, kMaxPostAnswerBytes, &running_};
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADER, 0L);
  std::string target;
  if (asQuery) {
    // As a query, the body goes after '?' in the URL and is sent with GET.
    target = url + "?" + body;
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    target = url;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // body is the caller's string, which outlives curl_easy_perform below, so libcurl can read its
    // bytes in place.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  SetTransferUrl(easy, target);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 6L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 6L);
  curl_easy_perform(easy);  // the outcome is not reported: events are best effort
  ReleaseHandle(easy);
  // The header list is freed only after the handle that uses it.
  curl_slist_free_all(headers);
}
