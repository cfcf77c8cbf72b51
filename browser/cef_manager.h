#pragma once
// The process-wide owner of the browser engine: a chromium-headless-shell
// process driven over the DevTools protocol on a pipe pair. It starts the
// engine with the launcher's settings, counts the browsers that are alive,
// turns the main window's quit request into the end of the UI loop once
// they have closed (within a bound), and ends the engine.
//
// Everything but Initialize and Shutdown runs on the UI thread (kThreadUI);
// Initialize and Shutdown run on the main thread before the UI loop starts
// and after it has ended. StartInBackground is the launcher's way: the
// engine is spawned and waited for on a thread of its own, so the windows
// never wait for it, and the web views join once it has answered.

#include <sys/types.h>

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/callback/weak_callback.h"
#include "browser/engine_pipe.h"
#include "browser/engine_screens.h"

namespace jov_comp {

class BrowserHandler;

class CefManager : public EnginePipe::Listener {
 public:
  static constexpr const char* kDefaultEnginePath = "/usr/lib/chromium/chromium-headless-shell";
  // How long the engine has to answer its first question.
  static constexpr int kStartTimeoutMs = 30000;
  // How long Shutdown waits for the engine to end by itself before it kills.
  static constexpr int kExitTimeoutMs = 5000;
  // The quit request re-checks the browser count every half second, at most
  // this many times; then the UI loop ends anyway.
  static constexpr int64_t kQuitRecheckMicroseconds = 500000;
  static constexpr int kQuitRechecks = 10;

  // Answer of a command: |result| on success, |error| (the engine's error
  // object) otherwise; exactly one of them is set. Runs on the UI thread.
  using CommandCallback = std::function<void(const Json::Value* result, const Json::Value* error)>;

  static CefManager* GetInstance();

  // Where the engine binary is looked for (the default is Debian's).
  void SetEnginePath(const std::string& path);
  const std::string& engine_path() const { return engine_path_; }

  // Developer tools: enabled, they may be shown (ServeDevTools); disabled
  // (the default), never. The engine starts without its debugging server
  // either way and listens on no port until the tools are shown.
  void SetDevToolsEnabled(bool enabled) { dev_tools_enabled_ = enabled; }
  bool dev_tools_enabled() const { return dev_tools_enabled_; }
  // Whether the engine is to serve its protocol and its inspector on
  // 127.0.0.1, at a port the system picks (developer tools enabled only).
  // A running engine that does otherwise is restarted: its browsers close
  // (each handler hears of it), the new engine starts in the background and
  // RunWhenStarted's tasks run once it has answered. Called on the UI thread.
  void ServeDevTools(bool serve);
  // The port of the developer tools while the engine runs with them (0
  // otherwise).
  int dev_tools_port() const { return dev_tools_port_; }

  // The engine's screen is made no larger than |width| x |height| CSS
  // pixels (the smallest of the sizes given before the engine is spawned;
  // later ones count for the next start). The engine keeps a drop-down's
  // open list on its screen, so a screen no larger than the views keeps the
  // whole list inside each view.
  void LimitScreenTo(int width, int height);
  // Moves the window of the page |target_id| to the engine's screen of
  // |scale| device pixels per CSS pixel, where its pictures come at that
  // scale; |placed| runs on the UI thread once it lies there (or the engine
  // refused).
  void PlaceOnScreen(const std::string& target_id, double scale, std::function<void()> placed);

  // True when the engine binary is present: the launcher uses web views.
  bool SetupEngineEnvironment();

  // Starts the engine with its data under |data_folder| (created when
  // missing): the profile in "CefLocalStorage", the engine's standard error
  // in "cef.log". True once the engine has answered Browser.getVersion
  // within |timeout_ms|; otherwise the engine is ended and false returned.
  bool Initialize(const std::string& data_folder, int timeout_ms = kStartTimeoutMs);

  // Starts the engine as Initialize does, but spawns it and waits for its
  // first answer on a thread of its own and returns at once. On the UI
  // thread, |done| then learns whether it answered, and the tasks queued by
  // RunWhenStarted run (or are dropped when it did not). Called on the UI
  // thread.
  void StartInBackground(const std::string& data_folder, std::function<void(bool started)> done,
                         int timeout_ms = kStartTimeoutMs);
  // Holds the next StartInBackground: it counts as starting (the web views
  // made meanwhile wait for the engine) but the engine is spawned only at
  // ReleaseStart. The launcher spawns it once its window's first frame is on
  // the screen, so that the engine's own start, a second or more of several
  // cores, does not compete with the window's.
  void HoldStart() { start_held_ = true; }
  // Spawns a held start (nothing when none is held). Called on the UI thread.
  void ReleaseStart();
  // True from StartInBackground until its outcome has reached the UI thread.
  bool IsStarting() const { return starting_; }
  // Runs |task| on the UI thread once the engine has answered: now when it
  // has, later while it is starting; dropped when there is no engine.
  void RunWhenStarted(std::function<void()> task);

  // Asks the engine to close, waits up to kExitTimeoutMs for it to end,
  // kills it when it did not, and reaps it. Clears the initialised flag.
  // An engine still starting is given up at once: it is killed and reaped.
  void Shutdown();

  bool IsInitialized() const { return initialized_; }
  // Every browser renders off screen: the engine shows no window at all.
  bool IsOffScreenRenderingEnabled() const { return true; }

  void IncrementBrowserCount();
  void DecrementBrowserCount();
  int browser_count() const { return browser_count_; }

  // Ends the UI loop with |exit_code| once no browser is alive, re-checking
  // every half second; after kQuitRechecks checks it ends the loop anyway.
  void PostQuitMessage(int exit_code);

  // The engine's process id while it runs (0 otherwise).
  pid_t engine_pid() const { return engine_pid_; }

  // Sends a command; its answer reaches |callback| on the UI thread. A
  // session command carries |session_id|. False when the engine is gone.
  bool SendCommand(const std::string& method, const Json::Value& params,
                   const std::string& session_id, CommandCallback callback);

  // Browsers report their engine events through their handler.
  void AddTarget(const std::string& target_id, const std::weak_ptr<BrowserHandler>& handler);
  void AddSession(const std::string& session_id, const std::weak_ptr<BrowserHandler>& handler);
  void RemoveTarget(const std::string& target_id, const std::string& session_id);
  bool TakeFrame(const std::string& session_id, EnginePipe::Frame* frame);

  // Test seam: drops the launcher's ends of the pipe as a crashed launcher
  // would, without asking the engine anything.
  void DropPipeForTesting();
  // Test seam: the next |count| commands named |method| are not sent; each
  // is answered with an error, later on the UI thread, as an engine that
  // refuses them would answer.
  void RefuseCommandsForTesting(const std::string& method, int count) { refusals_[method] = count; }
  int RefusalsLeftForTesting(const std::string& method) const {
    auto it = refusals_.find(method);
    return it == refusals_.end() ? 0 : it->second;
  }

  // EnginePipe::Listener
  void OnEngineMessage(const Json::Value& message) override;
  void OnFrameReady(const std::string& session_id) override;
  void OnEngineDisconnected() override;

 private:
  // A spawned engine and its ends of the pipe pair; |answered| once it has
  // answered the first question.
  struct Launch {
    bool answered = false;
    pid_t pid = 0;
    int dev_tools_port = 0;
    int read_fd = -1;
    int write_fd = -1;
  };
  struct LaunchSettings {
    std::string engine_path;
    std::string data_folder;
    bool dev_tools = false;
    int screen_width = 0;  // 0: the engine's own screen size
    int screen_height = 0;
    int timeout_ms = kStartTimeoutMs;
  };

  CefManager();
  LaunchSettings SettingsFor(const std::string& data_folder, int timeout_ms) const;
  // Runs the starter thread of the current background start.
  void SpawnStarter(LaunchSettings settings);
  // Spawns the engine and waits for its first answer, or for |cancel_fd| to
  // become readable (-1: no cancel). Touches no member: it runs on the
  // starter thread. An engine that did not answer is ended and reaped.
  static Launch SpawnAndHandshake(const LaunchSettings& settings, int cancel_fd);
  static bool Handshake(int read_fd, int write_fd, int timeout_ms, int cancel_fd);
  static void EndLaunch(Launch& launch, int timeout_ms);
  // The port the engine wrote into |port_file| once its developer tools
  // listen; 0 when it has not within |timeout_ms|.
  static int ReadDevToolsPort(const std::string& port_file, int timeout_ms);
  // Takes over an engine that answered: the transport and the first commands.
  void Adopt(const Launch& launch);
  void FinishBackgroundStart(int generation);
  void AbandonBackgroundStart();
  void PostQuitWithin(int exit_code, int rechecks_left);
  void ReapEngine(int timeout_ms);
  void RouteBrowserEvent(const std::string& method, const Json::Value& params);

  std::string engine_path_ = kDefaultEnginePath;
  bool initialized_ = false;
  bool dev_tools_enabled_ = false;
  bool serve_dev_tools_ = false;
  // The last start's folder and bound, for a restart.
  std::string data_folder_;
  int start_timeout_ms_ = kStartTimeoutMs;
  int screen_width_ = 0;
  int screen_height_ = 0;
  int dev_tools_port_ = 0;
  EngineScreens engine_screens_;
  int browser_count_ = 0;
  pid_t engine_pid_ = 0;
  std::unique_ptr<EnginePipe> pipe_;
  int next_command_id_ = 1;
  std::map<int, CommandCallback> pending_;
  std::map<std::string, int> refusals_;
  std::map<std::string, std::weak_ptr<BrowserHandler>> targets_;
  std::map<std::string, std::weak_ptr<BrowserHandler>> sessions_;

  // The background start: its thread, the descriptor that cancels its wait,
  // and its outcome, handed from the starter thread under |start_lock_|.
  bool starting_ = false;
  bool start_held_ = false;
  std::optional<LaunchSettings> held_settings_;
  int start_generation_ = 0;
  std::thread starter_;
  int cancel_fd_ = -1;
  std::function<void(bool)> start_done_;
  std::vector<std::function<void()>> when_started_;
  std::mutex start_lock_;
  std::optional<Launch> start_outcome_;
};

}  // namespace jov_comp
