/*
 * Runs a browser engine as a child process and measures how long a page takes to show a click.
 * Both directions of the connection carry NUL-terminated JSON. Send writes numbered commands. A
 * reader thread splits the output at each NUL, files answers by id and event methods under lock_,
 * and wakes waiters through changed_. Call waits for its own answer. Screencast frames skip full
 * parsing: the ack and the picture are cut straight from the text. OpenPage must come before
 * Press, which times a mouse press until the first differing picture arrives. Destruction asks the
 * engine to close, kills it after a timeout, joins the reader and reaps the process.
 */
#include "bench/browser/bare_engine_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "browser/client_app.h"
#include "platform/process/process.h"

namespace {

// How long Call, WaitForEvent, OpenPage and Press wait for the engine before giving up.
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
// How long the destructor waits for the engine's output to end after Browser.close before killing
// it.
constexpr auto kExitTimeout = std::chrono::seconds(5);
// How an event of the engine starts: its method comes first.
constexpr char kFramePrefix[] = "{\"method\":\"Page.screencastFrame\"";

// No indentation keeps each message one compact run of text, ready for its terminating NUL.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

bool Parse(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Fails both for text that is not JSON and for JSON that is not an object.
  return reader->parse(text.data(), text.data() + text.size(), out, nullptr) && out->isObject();
}

// The number after the last "sessionId": that is a number (the picture's
// own; the session's identifier is a string).
int FrameNumber(const std::string& text) {
  static const std::string kKey = "\"sessionId\":";
  size_t at = text.size();
  // Searches backwards, skipping string values. For ..."sessionId":"s1"..."sessionId":7 it returns
  // 7.
  while ((at = text.rfind(kKey, at)) != std::string::npos) {
    const size_t value = at + kKey.size();
    if (value < text.size() && text[value] >= '0' && text[value] <= '9') return std::atoi(&text[value]);
    // Stops at position 0, where decrementing would wrap around.
    if (at == 0) break;
    --at;
  }
  return -1;
}

// The session a message came from: the last "sessionId" that is a string.
std::string SessionOf(const std::string& text) {
  static const std::string kKey = "\"sessionId\":\"";
  // The value runs to the next quote; with no closing quote the session is empty.
  const size_t at = text.rfind(kKey);
  if (at == std::string::npos) return std::string();
  const size_t start = at + kKey.size();
  const size_t end = text.find('"', start);
  return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// The picture's base64 text, without copying the message.
std::pair<size_t, size_t> PictureSpan(const std::string& text) {
  static const std::string kKey = "\"data\":\"";
  const size_t begin = text.find(kKey);
  // {0, 0} stands for no picture, which compares as an empty string.
  if (begin == std::string::npos) return {0, 0};
  const size_t start = begin + kKey.size();
  const size_t end = text.find('"', start);
  return end == std::string::npos ? std::make_pair(size_t{0}, size_t{0}) : std::make_pair(start, end - start);
}

}  // namespace

BareEngineClient::~BareEngineClient() {
  if (pid_ > 0) {
    // The reader thread sets ended_ once the engine's output closes.
    Send("Browser.close", Json::Value(Json::objectValue), std::string());
    {
      std::unique_lock<std::mutex> guard(lock_);
      // If output has not ended within kExitTimeout, the engine is killed so that the join below
      // can return.
      if (!changed_.wait_for(guard, kExitTimeout, [this] { return ended_; })) ::kill(pid_, SIGKILL);
    }
  }
  if (reader_.joinable()) reader_.join();
  // Descriptors close only after the join, so the reader never reads a closed one.
  for (int* fd : {&read_fd_, &write_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (pid_ > 0) platform::WaitProcess(pid_);
}

bool BareEngineClient::Start(const std::string& engine_path, const std::string& data_folder) {
  std::error_code ignored;
  std::filesystem::create_directories(data_folder, ignored);
  int to_engine[2], from_engine[2];
  if (::pipe2(to_engine, O_CLOEXEC) != 0) return false;
  // If the second pipe fails, the first is closed so that neither leaks.
  if (::pipe2(from_engine, O_CLOEXEC) != 0) {
    ::close(to_engine[0]);
    ::close(to_engine[1]);
    return false;
  }
  std::vector<std::string> argv = {engine_path};
  for (std::string& s : jov_comp::ClientApp::EngineSwitches(data_folder + "/profile", ::geteuid() == 0))
    argv.push_back(std::move(s));
  // The engine's standard error goes to engine.log; if the open fails, log stays -1.
  const int log = ::open((data_folder + "/engine.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  platform::SpawnOptions options;
  options.detach = false;
  options.handOverRead = to_engine[0];
  options.handOverWrite = from_engine[1];
  options.standardError = log;
  const bool spawned = platform::SpawnProcess(argv, options, &pid_, nullptr);
  ::close(to_engine[0]);
  ::close(from_engine[1]);
  if (log >= 0) ::close(log);
  // The parent keeps the other ends: it reads output and writes commands.
  read_fd_ = from_engine[0];
  write_fd_ = to_engine[1];
  if (!spawned) {
    // With pid_ at 0 the destructor sends no close and reaps nothing.
    pid_ = 0;
    return false;
  }
  // The reader must run before any Call, because Call waits for answers the reader files.
  reader_ = std::thread([this] { ReadLoop(); });
  // The version request serves as a handshake: Start succeeds only if the engine answers it.
  return Call("Browser.getVersion", Json::Value(Json::objectValue), false);
}

void BareEngineClient::ReadLoop() {
  // A message longer than one chunk builds up in pending across reads.
  std::vector<char> chunk(256 * 1024);
  std::string pending;
  for (;;) {
    const ssize_t n = ::read(read_fd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const char* begin = chunk.data();
    const char* end = begin + n;
    while (begin < end) {
      // Each NUL ends one message, and the bytes after the last NUL wait for the next read.
      // Reading "A\0B" handles A and keeps B.
      const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
      pending.append(begin, nul ? nul : end);
      if (!nul) break;
      HandleMessage(pending);
      pending.clear();
      begin = nul + 1;
    }
  }
  // Every waiter tests ended_, so none waits out its full timeout after the engine is gone.
  std::lock_guard<std::mutex> guard(lock_);
  ended_ = true;
  changed_.notify_all();
}

void BareEngineClient::HandleMessage(const std::string& text) {
  // The prefix check avoids parsing a message that carries a whole picture. The - 1 drops the
  // array's terminating NUL.
  if (text.compare(0, sizeof kFramePrefix - 1, kFramePrefix) == 0) {
    HandleFrame(text);
    return;
  }
  Json::Value message;
  if (!Parse(text, &message)) return;
  if (message["method"].asString() == "Page.screencastFrame") {
    // Not in the expected order: the slow way.
    HandleFrame(text);
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Messages with an id are answers, kept whole for Call. For other messages only the method is
  // kept, for WaitForEvent.
  if (message.isMember("id"))
    answers_[message["id"].asInt()] = message;
  else
    events_.push_back(message["method"].asString());
  changed_.notify_all();
}

void BareEngineClient::HandleFrame(const std::string& text) {
  const int number = FrameNumber(text);
  const std::string session = SessionOf(text);
  // The ack echoes the numeric sessionId and goes to the frame's string session. Without both, no
  // ack is sent.
  if (number >= 0 && !session.empty()) {
    Json::Value params;
    params["sessionId"] = number;
    Send("Page.screencastFrameAck", params, session);
  }
  ++frames_;
  const auto [start, length] = PictureSpan(text);
  // Compares against the last picture in place; only a differing picture replaces shown_.
  const bool differs = shown_.compare(0, std::string::npos, text, start, length) != 0;
  if (differs) shown_.assign(text, start, length);
  std::lock_guard<std::mutex> guard(lock_);
  // Only the first change while watching counts: clearing watching_ keeps changed_at_ at that
  // moment.
  if (watching_ && differs) {
    watching_ = false;
    changed_seen_ = true;
    changed_at_ = Clock::now();
    changed_.notify_all();
  }
}

bool BareEngineClient::Write(const std::string& text) {
  std::lock_guard<std::mutex> guard(write_lock_);
  size_t done = 0;
  while (done < text.size()) {
    // A pipe write can be partial, hence the loop. write_lock_ keeps the reader's acks and the
    // caller's commands from interleaving.
    const ssize_t n = ::write(write_fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int BareEngineClient::Send(const std::string& method, const Json::Value& params,
                           const std::string& session) {
  int id;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Ids come from one counter under lock_, so acks from the reader and commands from the caller
    // never share an id.
    id = next_id_++;
  }
  Json::Value message;
  message["id"] = id;
  message["method"] = method;
  message["params"] = params;
  if (!session.empty()) message["sessionId"] = session;
  std::string text = Compact(message);
  text.push_back('\0');
  return Write(text) ? id : -1;
}

bool BareEngineClient::Call(const std::string& method, const Json::Value& params, bool in_session,
                            Json::Value* result) {
  const int id = Send(method, params, in_session ? session_id_ : std::string());
  if (id < 0) return false;
  std::unique_lock<std::mutex> guard(lock_);
  // Fails on timeout, and also when the reader ended before the answer came.
  if (!changed_.wait_for(guard, kAnswerTimeout, [&] { return ended_ || answers_.count(id) > 0; }) ||
      answers_.count(id) == 0)
    return false;
  const Json::Value answer = answers_[id];
  answers_.erase(id);
  if (answer.isMember("error")) return false;
  if (result != nullptr) *result = answer["result"];
  return true;
}

bool BareEngineClient::WaitForEvent(const std::string& method) {
  std::unique_lock<std::mutex> guard(lock_);
  // Any event of that method still in events_ counts, hence the clearing before navigation. The
  // result is false once the engine has ended.
  return changed_.wait_for(guard, kAnswerTimeout, [&] {
    for (const std::string& event : events_)
      if (event == method) return true;
    return ended_;
  }) && !ended_;
}

bool BareEngineClient::OpenPage(int width, int height, const std::string& url) {
  // A page already open is closed first, so at most one target exists at a time.
  ClosePage();
  width_ = width;
  height_ = height;
  Json::Value target;
  target["url"] = "about:blank";
  Json::Value result;
  if (!Call("Target.createTarget", target, false, &result)) return false;
  target_id_ = result["targetId"].asString();
  Json::Value attach;
  attach["targetId"] = target_id_;
  attach["flatten"] = true;
  if (!Call("Target.attachToTarget", attach, false, &result)) return false;
  // Every later in-session call is sent under this session.
  session_id_ = result["sessionId"].asString();
  if (!Call("Page.enable", Json::Value(Json::objectValue), true)) return false;
  Json::Value metrics;
  metrics["width"] = width;
  metrics["height"] = height;
  metrics["deviceScaleFactor"] = 1;
  metrics["mobile"] = false;
  if (!Call("Emulation.setDeviceMetricsOverride", metrics, true)) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }
  Json::Value navigate;
  navigate["url"] = url;
  if (!Call("Page.navigate", navigate, true) || !WaitForEvent("Page.loadEventFired")) return false;
  Json::Value screencast;
  screencast["format"] = "jpeg";
  screencast["quality"] = 90;
  screencast["everyNthFrame"] = 1;
  screencast["maxWidth"] = width;
  screencast["maxHeight"] = height;
  // Counts frames before starting, so the wait below sees only pictures from this screencast.
  const uint64_t before = frames();
  if (!Call("Page.startScreencast", screencast, true)) return false;
  std::unique_lock<std::mutex> guard(lock_);
  // The first picture comes with the next frame the page draws.
  return changed_.wait_for(guard, kAnswerTimeout, [&] { return ended_ || frames() > before; }) &&
         !ended_;
}

void BareEngineClient::ClosePage() {
  if (target_id_.empty()) return;
  // Results are ignored, so closing proceeds even when a call fails.
  Call("Page.stopScreencast", Json::Value(Json::objectValue), true);
  Json::Value close;
  close["targetId"] = target_id_;
  Call("Target.closeTarget", close, false);
  target_id_.clear();
  session_id_.clear();
}

void BareEngineClient::SendMouse(const char* type, int buttons) {
  Json::Value event;
  event["type"] = type;
  // Clicks the page's centre: for 800x600 that is (400, 300).
  event["x"] = width_ / 2;
  event["y"] = height_ / 2;
  event["button"] = "left";
  event["buttons"] = buttons;
  event["clickCount"] = 1;
  Send("Input.dispatchMouseEvent", event, session_id_);
}

bool BareEngineClient::Press(Clock::duration* latency) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Watching starts before the press is sent, so a picture arriving right after the press is
    // still seen.
    watching_ = true;
    changed_seen_ = false;
  }
  const Clock::time_point sent = Clock::now();
  SendMouse("mousePressed", 1);
  bool seen;
  {
    std::unique_lock<std::mutex> guard(lock_);
    // The latency has meaning only when seen is true.
    seen = changed_.wait_for(guard, kAnswerTimeout, [this] { return ended_ || changed_seen_; }) &&
           changed_seen_;
    watching_ = false;
    *latency = changed_at_ - sent;
  }
  // The release is sent either way, so the button is not left down.
  SendMouse("mouseReleased", 0);
  return seen;
}
