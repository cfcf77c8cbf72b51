/*
 * Runs the engine as a child process and exchanges NUL-terminated JSON messages with it over two
 * pipes: commands carry an id, a method, params and an optional sessionId. SpawnAndHandshake
 * spawns the engine and waits for its answer to a version question, and Adopt then wraps the
 * descriptors in an EnginePipe and sends the start-up commands. Initialize does this on the
 * calling thread. StartInBackground does it on a starter thread and finishes on the UI thread,
 * guarded by a generation count, and the spawn can be held until ReleaseStart. Replies reach their
 * callbacks through pending_ by id, session events reach handlers through sessions_, and target
 * endings go through targets_. Shutdown and OnEngineDisconnected end the process, reap it and
 * empty these tables.
 */
#include "browser/cef_manager.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/thread/thread_registry.h"
#include "browser/browser_handler.h"
#include "browser/client_app.h"
#include "platform/message/message_api.h"
#include "platform/process/process.h"

namespace jov_comp {

namespace {

// Waits up to |timeout_ms| for |pid| to end; true once it has (not reaped).
bool WaitForExitWithin(pid_t pid, int timeout_ms) {
  // A pidfd becomes readable once the process has ended. If it cannot be opened because the
  // process no longer exists (ESRCH), that counts as ended; any other failure answers false, and
  // the callers then kill.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd watch = {fd, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int rc;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remaining time is clamped at zero, so a passed deadline or |timeout_ms| of 0 polls once
    // without waiting.
    rc = ::poll(&watch, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    // An interrupted poll is retried with the time still left, not the full timeout.
    if (rc < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  // Only readability counts as exit: a timeout (0) or a poll error answers false.
  return rc > 0;
}

void IgnoreBrokenPipes() {
  // A write to an engine that died must fail with EPIPE, not end the
  // launcher.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

// Close-on-exec keeps both ends out of any program the process execs. The engine gets its ends
// only through the SpawnOptions hand-over.
bool CreatePipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

}  // namespace

CefManager* CefManager::GetInstance() {
  // Created on first use and never deleted, so no destructor runs at process exit.
  static CefManager* instance = new CefManager();
  return instance;
}

CefManager::CefManager()
    : engine_screens_([this](const std::string& method, const Json::Value& params,
                             EngineScreens::Answer answer) {
        // Screen commands are browser-level (no session id) and go through the same id and
        // callback tracking as every other command.
        return SendCommand(method, params, "", std::move(answer));
      }) {}

void CefManager::PlaceOnScreen(const std::string& target_id, double scale, std::function<void()> placed) {
  engine_screens_.PlaceTarget(target_id, scale, std::move(placed));
}

void CefManager::SetEnginePath(const std::string& path) { engine_path_ = path; }

bool CefManager::SetupEngineEnvironment() {
  // Both tests must pass: a directory can be executable to access() but fails is_regular_file.
  return ::access(engine_path_.c_str(), X_OK) == 0 &&
         std::filesystem::is_regular_file(engine_path_);
}

CefManager::LaunchSettings CefManager::SettingsFor(const std::string& data_folder, int timeout_ms) const {
  LaunchSettings settings;
  settings.engine_path = engine_path_;
  settings.data_folder = data_folder;
  // Developer tools are requested only when they are both enabled and asked to be served.
  settings.dev_tools = dev_tools_enabled_ && serve_dev_tools_;
  settings.screen_width = screen_width_;
  settings.screen_height = screen_height_;
  settings.timeout_ms = timeout_ms;
  return settings;
}

bool CefManager::Initialize(const std::string& data_folder, int timeout_ms) {
  // Succeeds at once when the engine is up. While a background start is running it fails rather
  // than wait or spawn a second engine.
  if (initialized_) return true;
  if (starting_) return false;
  data_folder_ = data_folder;
  start_timeout_ms_ = timeout_ms;
  IgnoreBrokenPipes();
  // -1: this start has no cancel descriptor and only the timeout ends the wait.
  const Launch launch = SpawnAndHandshake(SettingsFor(data_folder, timeout_ms), -1);
  if (!launch.answered) return false;
  Adopt(launch);
  return true;
}

void CefManager::StartInBackground(const std::string& data_folder, std::function<void(bool)> done,
                                   int timeout_ms) {
  // A second request does not start another engine. While a start is still running, |done| gets
  // false right away even though that start may later succeed.
  if (initialized_ || starting_) {
    if (done) done(initialized_);
    return;
  }
  data_folder_ = data_folder;
  start_timeout_ms_ = timeout_ms;
  IgnoreBrokenPipes();
  // AbandonBackgroundStart writes to this descriptor to wake the starter's wait. If eventfd fails
  // it is -1 and the handshake runs without cancel.
  cancel_fd_ = ::eventfd(0, EFD_CLOEXEC);
  starting_ = true;
  start_done_ = std::move(done);
  // A FinishBackgroundStart task posted by an earlier start carries an old number and is ignored.
  ++start_generation_;
  // While held, only the settings are kept; ReleaseStart spawns with them.
  if (start_held_) {
    held_settings_ = SettingsFor(data_folder, timeout_ms);
    return;
  }
  SpawnStarter(SettingsFor(data_folder, timeout_ms));
}

void CefManager::LimitScreenTo(int width, int height) {
  // Non-positive sizes are ignored. Each dimension only shrinks: 1920x1080 and then 1280x1200 give
  // 1280x1080.
  if (width <= 0 || height <= 0) return;
  screen_width_ = screen_width_ > 0 ? std::min(screen_width_, width) : width;
  screen_height_ = screen_height_ > 0 ? std::min(screen_height_, height) : height;
}

void CefManager::ReleaseStart() {
  start_held_ = false;
  if (!held_settings_) return;
  LaunchSettings settings = std::move(*held_settings_);
  held_settings_.reset();
  // The views laid out while the start was held set the screen.
  settings.screen_width = screen_width_;
  settings.screen_height = screen_height_;
  // Spawns only if the start was not given up in the meantime.
  if (starting_) SpawnStarter(std::move(settings));
}

void CefManager::SpawnStarter(LaunchSettings settings) {
  // The descriptor and generation are copied into the thread, so later changes to the members do
  // not affect this run. The outcome is shared only under start_lock_.
  starter_ = std::thread([this, settings = std::move(settings), cancel = cancel_fd_,
                          generation = start_generation_] {
    Launch launch = SpawnAndHandshake(settings, cancel);
    {
      std::lock_guard<std::mutex> hold(start_lock_);
      start_outcome_ = launch;
    }
    // The rest of the start runs on the UI thread, where the manager's other state is used.
    kbase::ThreadRegistry::PostTask(kThreadUI, [this, generation] { FinishBackgroundStart(generation); });
  });
}

void CefManager::RunWhenStarted(std::function<void()> task) {
  // Runs now when the engine is up and queues while a start runs. Otherwise the task is dropped
  // without being run.
  if (initialized_)
    task();
  else if (starting_)
    when_started_.push_back(std::move(task));
}

void CefManager::FinishBackgroundStart(int generation) {
  // Shutdown may have given this start up before the task ran.
  if (!starting_ || generation != start_generation_) return;
  // The thread's last step is the post that queued this task, so the join returns promptly.
  if (starter_.joinable()) starter_.join();
  std::optional<Launch> outcome;
  {
    std::lock_guard<std::mutex> hold(start_lock_);
    // The swap leaves start_outcome_ empty for the next start.
    outcome.swap(start_outcome_);
  }
  if (cancel_fd_ >= 0) ::close(cancel_fd_);
  cancel_fd_ = -1;
  starting_ = false;
  // A missing outcome counts as a failed start.
  const bool answered = outcome && outcome->answered;
  if (answered) Adopt(*outcome);
  std::vector<std::function<void()>> tasks;
  // The queue is taken out before any callback runs. A |done| that calls RunWhenStarted then finds
  // initialized_ set and runs its task at once.
  tasks.swap(when_started_);
  std::function<void(bool)> done = std::move(start_done_);
  start_done_ = nullptr;
  // |done| runs before the queued tasks. On failure the queued tasks are discarded without being
  // run.
  if (done) done(answered);
  if (!answered) return;
  for (auto& task : tasks) task();
}

void CefManager::AbandonBackgroundStart() {
  start_held_ = false;
  held_settings_.reset();
  if (!starting_) return;
  // The starter's wait ends at once; an engine that had not answered is
  // killed by the starter, one that had is ended here like any other.
  if (cancel_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(cancel_fd_, &one, sizeof one);
  }
  // Waits for the handshake to end. A start that was held never made a thread, and nothing is
  // joined.
  if (starter_.joinable()) starter_.join();
  std::optional<Launch> outcome;
  {
    std::lock_guard<std::mutex> hold(start_lock_);
    outcome.swap(start_outcome_);
  }
  if (cancel_fd_ >= 0) ::close(cancel_fd_);
  cancel_fd_ = -1;
  starting_ = false;
  // Queued tasks and |done| are dropped without being called.
  when_started_.clear();
  start_done_ = nullptr;
  // Adopting the answered engine gives Shutdown its pipe, so it can ask the engine to close.
  if (outcome && outcome->answered) Adopt(*outcome);
}

CefManager::Launch CefManager::SpawnAndHandshake(const LaunchSettings& settings, int cancel_fd) {
  Launch launch;
  std::error_code ignored;
  // Errors are ignored here: a missing folder shows up later as a failed log open or a failed
  // start.
  std::filesystem::create_directories(settings.data_folder, ignored);
  std::string folder = settings.data_folder;
  // An empty folder stays empty, so the files are relative to the working directory; "/d" becomes
  // "/d/" and the log "/d/cef.log".
  if (!folder.empty() && folder.back() != '/') folder += '/';

  int to_engine[2], from_engine[2];
  // Failures before the spawn return a launch with no pid and answered false.
  if (!CreatePipe(to_engine)) return launch;
  if (!CreatePipe(from_engine)) {
    ::close(to_engine[0]);
    ::close(to_engine[1]);
    return launch;
  }
  // The log is truncated on every launch and readable only by the owner (0600).
  const int log = ::open((folder + "cef.log").c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string profile = folder + "CefLocalStorage";
  // The engine writes the port its developer tools listen on here; one left
  // by an earlier run must not be taken for this one's.
  const std::string port_file = profile + "/DevToolsActivePort";
  std::filesystem::remove(port_file, ignored);
  std::vector<std::string> argv = {settings.engine_path};
  for (std::string& s : ClientApp::EngineSwitches(profile, ::geteuid() == 0, settings.dev_tools,
                                                  settings.screen_width, settings.screen_height))
    argv.push_back(std::move(s));
  platform::SpawnOptions options;
  options.detach = false;
  // The engine reads commands from to_engine and writes answers into from_engine.
  options.handOverRead = to_engine[0];
  options.handOverWrite = from_engine[1];
  options.standardError = log;
  pid_t pid = 0;
  const bool spawned = platform::SpawnProcess(argv, options, &pid, nullptr);
  ::close(to_engine[0]);
  ::close(from_engine[1]);
  // The child's ends are closed in this process, so a read from the engine sees end of file once
  // the engine exits.
  if (log >= 0) ::close(log);
  launch.read_fd = from_engine[0];
  launch.write_fd = to_engine[1];
  if (spawned) launch.pid = pid;
  // With a 0 timeout, EndLaunch kills an engine that has not already ended, then reaps it.
  if (!spawned || !Handshake(launch.read_fd, launch.write_fd, settings.timeout_ms, cancel_fd)) {
    EndLaunch(launch, 0);
    return launch;
  }
  launch.answered = true;
  // Waits at most the same timeout again for the port file; 0 means no port was found.
  if (settings.dev_tools) launch.dev_tools_port = ReadDevToolsPort(port_file, settings.timeout_ms);
  return launch;
}

int CefManager::ReadDevToolsPort(const std::string& port_file, int timeout_ms) {
  // The engine opens its developer tools beside the pipe, so the file may
  // come a moment after the first answer. Its first line is the port.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int fd = ::open(port_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      char text[64] = {};
      const ssize_t n = ::read(fd, text, sizeof text - 1);
      ::close(fd);
      // atoi stops at the first non-digit: "4321\n..." gives 4321.
      const int port = n > 0 ? std::atoi(text) : 0;
      // The newline must be present, so a file caught half-written is read again. Only ports 1 to
      // 65535 are accepted.
      if (port > 0 && port < 65536 && std::memchr(text, '\n', static_cast<size_t>(n)) != nullptr)
        return port;
    }
    // Polls every 10 ms until the deadline and then gives 0.
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void CefManager::EndLaunch(Launch& launch, int timeout_ms) {
  // The pipes are closed first, so the engine sees its input end before it is waited on, killed if
  // still running, and reaped.
  if (launch.write_fd >= 0) ::close(launch.write_fd);
  if (launch.read_fd >= 0) ::close(launch.read_fd);
  launch.write_fd = launch.read_fd = -1;
  if (launch.pid > 0) {
    if (!WaitForExitWithin(launch.pid, timeout_ms)) ::kill(launch.pid, SIGKILL);
    platform::WaitProcess(launch.pid);
  }
  launch.pid = 0;
  // The launch is left empty, so a second call does nothing.
  launch.answered = false;
}

void CefManager::Adopt(const Launch& launch) {
  engine_pid_ = launch.pid;
  dev_tools_port_ = launch.dev_tools_port;
  // The pipe takes over both descriptors and delivers the engine's messages to this manager on the
  // UI thread.
  pipe_ = std::make_unique<EnginePipe>(launch.read_fd, launch.write_fd, kThreadUI, this);
  pipe_->Start();
  // The engine's own screen is the size it was started with.
  engine_screens_.Forget();
  engine_screens_.SetScreenSize(screen_width_, screen_height_);
  // Downloads are refused for every page; targets report their end.
  Json::Value deny;
  deny["behavior"] = "deny";
  SendCommand("Browser.setDownloadBehavior", deny, "", nullptr);
  Json::Value discover;
  discover["discover"] = true;
  SendCommand("Target.setDiscoverTargets", discover, "", nullptr);
  // Pages may write text to the clipboard (navigator.clipboard.writeText, a
  // "copy the code" button), as a desktop browser lets a focused page; the
  // text then reaches the desktop's clipboard. Reading it stays refused.
  Json::Value write;
  write["permissions"].append("clipboardSanitizedWrite");
  SendCommand("Browser.grantPermissions", write, "", nullptr);
  // Set after the start-up commands are sent, so they are queued ahead of any command sent from
  // then on.
  initialized_ = true;
}

bool CefManager::Handshake(int read_fd, int write_fd, int timeout_ms, int cancel_fd) {
  static const char kQuestion[] = "{\"id\":0,\"method\":\"Browser.getVersion\"}";
  // sizeof includes the closing NUL, which marks the message's end for the engine.
  if (::write(write_fd, kQuestion, sizeof kQuestion) != static_cast<ssize_t>(sizeof kQuestion))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string text;
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The cancel descriptor is watched second, and only when it exists.
    pollfd watch[2] = {{read_fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    const int rc = ::poll(watch, cancel_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    // A cancel wins even when an answer arrived in the same wake-up.
    if (cancel_fd >= 0 && watch[1].revents != 0) return false;
    const ssize_t n = ::read(read_fd, chunk, sizeof chunk);
    // End of file or a read error means the engine ended or closed its pipe.
    if (n <= 0) return false;
    text.append(chunk, static_cast<size_t>(n));
    // Text that grows past the pipe's limit without a complete answer fails the start.
    if (text.size() > EnginePipe::kMaxIncomingBytes) return false;
    size_t nul;
    // Each NUL ends one message. Other messages, such as events, are skipped until the answer with
    // id 0 comes.
    while ((nul = text.find('\0')) != std::string::npos) {
      Json::Value message;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      const bool parsed = reader->parse(text.data(), text.data() + nul, &message, nullptr);
      text.erase(0, nul + 1);
      // The answer to the question decides: true only when its result has a product field.
      if (parsed && message.isObject() && message["id"] == 0)
        return message["result"].isMember("product");
    }
  }
}

void CefManager::ReapEngine(int timeout_ms) {
  if (engine_pid_ <= 0) return;
  // Same wait, kill and reap sequence as EndLaunch, for the adopted engine.
  if (!WaitForExitWithin(engine_pid_, timeout_ms)) ::kill(engine_pid_, SIGKILL);
  platform::WaitProcess(engine_pid_);
  engine_pid_ = 0;
}

void CefManager::Shutdown() {
  // Runs first, so an engine still starting is either killed or adopted and then ended with the
  // rest.
  AbandonBackgroundStart();
  if (pipe_ && !pipe_->broken()) {
    Json::Value none(Json::objectValue);
    SendCommand("Browser.close", none, "", nullptr);
  }
  // The engine ends by itself after Browser.close (or when it sees its pipe
  // close); what does not end within the bound is killed.
  if (engine_pid_ > 0 && !WaitForExitWithin(engine_pid_, kExitTimeoutMs))
    ::kill(engine_pid_, SIGKILL);
  if (pipe_) pipe_->Stop();
  // The engine has already ended or been killed, so this wait returns at once before the reap.
  ReapEngine(kExitTimeoutMs);
  pipe_.reset();
  // Pending callbacks are dropped without being called, and handlers are not told their targets
  // are gone.
  pending_.clear();
  targets_.clear();
  sessions_.clear();
  initialized_ = false;
  dev_tools_port_ = 0;
}

void CefManager::ServeDevTools(bool serve) {
  // Serving cannot be turned on unless developer tools are enabled.
  serve_dev_tools_ = serve && dev_tools_enabled_;
  // An engine still starting keeps the settings it was spawned with; the
  // next start takes the new ones.
  if (!initialized_ || starting_ || !pipe_) return;
  // Nothing to do when the running engine already matches: a port above 0 means it serves.
  if (serve_dev_tools_ == (dev_tools_port_ > 0)) return;
  // The debugging server is a switch of the engine's start: the engine is
  // ended (its browsers count as closed, as when it goes by itself) and
  // started again.
  if (!pipe_->broken()) {
    Json::Value none(Json::objectValue);
    SendCommand("Browser.close", none, "", nullptr);
  }
  if (engine_pid_ > 0 && !WaitForExitWithin(engine_pid_, kExitTimeoutMs)) ::kill(engine_pid_, SIGKILL);
  // Tells each handler its target is gone, clears the tables and reaps the old engine.
  OnEngineDisconnected();
  pipe_.reset();
  initialized_ = false;
  // Started again with the saved folder and timeout and no completion callback; SettingsFor picks
  // up the new serving choice.
  StartInBackground(data_folder_, nullptr, start_timeout_ms_);
}

void CefManager::DropPipeForTesting() {
  if (pipe_) pipe_->Stop();
}

void CefManager::IncrementBrowserCount() { ++browser_count_; }

void CefManager::DecrementBrowserCount() {
  // Never goes below zero, so an extra decrement is harmless.
  if (browser_count_ > 0) --browser_count_;
}

void CefManager::PostQuitMessage(int exit_code) { PostQuitWithin(exit_code, kQuitRechecks); }

void CefManager::PostQuitWithin(int exit_code, int rechecks_left) {
  // While browsers remain, the check is repeated up to kQuitRechecks times,
  // kQuitRecheckMicroseconds apart. After that the quit is posted anyway.
  if (browser_count_ != 0 && rechecks_left > 0) {
    kbase::ThreadRegistry::PostDelayedTask(
        kThreadUI, [this, exit_code, rechecks_left] { PostQuitWithin(exit_code, rechecks_left - 1); },
        kbase::TimeDelta(kQuitRecheckMicroseconds));
    return;
  }
  // Posted, not called, so the quit runs after tasks already queued on the UI thread.
  kbase::ThreadRegistry::PostTask(kThreadUI, [exit_code] { platform::PostQuitMessage(exit_code); });
}

bool CefManager::SendCommand(const std::string& method, const Json::Value& params,
                             const std::string& session_id, CommandCallback callback) {
  // Without a pipe nothing is sent and the callback is never called.
  if (!pipe_) return false;
  // While a method has refusals left, one is used up, nothing is sent, and the callback gets a
  // "refused" error on the UI thread.
  if (auto refused = refusals_.find(method); refused != refusals_.end() && refused->second > 0) {
    --refused->second;
    kbase::ThreadRegistry::PostTask(kThreadUI, [callback = std::move(callback)] {
      Json::Value error;
      error["code"] = -32000;
      error["message"] = "refused";
      if (callback) callback(nullptr, &error);
    });
    return true;
  }
  const int id = next_command_id_++;
  if (next_command_id_ <= 0) next_command_id_ = 1;
  Json::Value message;
  message["id"] = id;
  message["method"] = method;
  // Null params are sent as an empty object.
  message["params"] = params.isNull() ? Json::Value(Json::objectValue) : params;
  if (!session_id.empty()) message["sessionId"] = session_id;
  // A failed send returns false and stores no callback.
  if (!pipe_->Send(message)) return false;
  // The callback is stored only after a successful send. Without one, the reply is dropped in
  // OnEngineMessage.
  if (callback) pending_[id] = std::move(callback);
  return true;
}

void CefManager::AddTarget(const std::string& target_id,
                           const std::weak_ptr<BrowserHandler>& handler) {
  // Weak pointers let a table entry outlive its handler without keeping it alive; expired entries
  // are skipped when events come.
  targets_[target_id] = handler;
}

void CefManager::AddSession(const std::string& session_id,
                            const std::weak_ptr<BrowserHandler>& handler) {
  sessions_[session_id] = handler;
}

void CefManager::RemoveTarget(const std::string& target_id, const std::string& session_id) {
  targets_.erase(target_id);
  sessions_.erase(session_id);
}

bool CefManager::TakeFrame(const std::string& session_id, EnginePipe::Frame* frame) {
  return pipe_ && pipe_->TakeFrame(session_id, frame);
}

void CefManager::OnEngineMessage(const Json::Value& message) {
  if (message.isMember("id")) {
    auto it = pending_.find(message["id"].asInt());
    // A reply whose id has no stored callback is ignored.
    if (it == pending_.end()) return;
    CommandCallback callback = std::move(it->second);
    // Erased before the call, so a callback that sends a new command can add to pending_ safely.
    pending_.erase(it);
    if (message.isMember("error"))
      callback(nullptr, &message["error"]);
    else
      callback(&message["result"], nullptr);
    return;
  }
  const std::string method = message["method"].asString();
  if (message.isMember("sessionId")) {
    auto it = sessions_.find(message["sessionId"].asString());
    if (it == sessions_.end()) return;
    // Events for an unknown session or a handler already gone are dropped.
    if (auto handler = it->second.lock())
      handler->HandleSessionEvent(message["sessionId"].asString(), method, message["params"]);
    return;
  }
  RouteBrowserEvent(method, message["params"]);
}

void CefManager::RouteBrowserEvent(const std::string& method, const Json::Value& params) {
  std::string target_id;
  // Only target destruction, crash and detach carry an ending; all other browser-level events are
  // ignored.
  if (method == "Target.targetDestroyed" || method == "Target.targetCrashed")
    target_id = params["targetId"].asString();
  else if (method == "Target.detachedFromTarget")
    target_id = params["targetId"].asString();
  if (target_id.empty()) return;
  auto it = targets_.find(target_id);
  if (it == targets_.end()) return;
  auto handler = it->second.lock();
  if (!handler) return;
  if (method == "Target.targetCrashed")
    handler->HandleTargetCrashed(target_id, params["status"].asString());
  else
    handler->HandleTargetGone(target_id);
}

void CefManager::OnFrameReady(const std::string& session_id) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  if (auto handler = it->second.lock()) handler->HandleFrameReady(session_id);
}

void CefManager::OnEngineDisconnected() {
  // The engine is gone: nothing it owned will report its end, so every
  // browser counts as closed now, and the process is reaped.
  pending_.clear();
  dev_tools_port_ = 0;
  engine_screens_.Forget();
  if (pipe_) pipe_->Stop();
  ReapEngine(kExitTimeoutMs);
  // The copy is walked after the tables are emptied, so a handler that changes them from
  // HandleTargetGone does not disturb the loop.
  auto targets = targets_;
  targets_.clear();
  sessions_.clear();
  for (auto& entry : targets) {
    if (auto handler = entry.second.lock()) handler->HandleTargetGone(entry.first);
  }
}

}  // namespace jov_comp
