/*
 * Runs the launcher's worker and UI threads against a local publisher that serves this build's
 * content, so end-to-end tests can drive a game check and watch what it does. The constructor
 * prepares the publisher and folders. Start writes the settings, fakes disk space, installs hooks
 * that record relayed messages and dialog boxes, and replaces the flow's ending states with
 * recording ones before it starts the UI thread and then the worker. The recording states, hooks
 * and dialog host append flow ends, messages and boxes under one mutex and wake a condition
 * variable that the Wait methods block on. States created by the flow reach the harness through
 * g_harness.
 */
#include <algorithm>
#include "tests/e2e/worker_harness.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <json/json.h>

#include "base/thread/thread_registry.h"
#include "base/util/string_util.h"
#include <gtest/gtest.h>

#include "platform/disk/disk_space.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/core/flow/apply_update_state.h"
#include "project/Launcher/core/flow/enter_game_state.h"
#include "project/Launcher/core/flow/exception_state.h"
#include "project/Launcher/core/misc_thread.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/core/worker_ticker.h"
#include "project/Launcher/services/download/download_manager.h"
#include "tests/core/test_thread.h"
#include "tools/publisher/content_cache.h"

namespace {

// Registered as the main window on the UI thread by Start; Stop registers 0 in its place.
constexpr WindowHandle kMainWindow = 0x5151;

// Set by the constructor and cleared by the destructor. The recording states report through it and
// report nothing while it is null.
WorkerHarness* g_harness = nullptr;

// A state after the transfers: records how the flow got there.
class FlowEndState : public State {
 public:
  // Keeps its own copy of end; Enter overwrites its typeId with typeId_ on every entry.
  FlowEndState(int32_t typeId, int32_t flow, FlowEnd end)
      : State(flow), typeId_(typeId), end_(std::move(end)) {}
  int32_t TypeId() const override { return typeId_; }
  void Enter(State* previous) override {
    end_.typeId = typeId_;
    // A negative recorded flow is replaced by the mode of the state being left, or by -1 when
    // there is none.
    if (end_.flow < 0) end_.flow = previous ? previous->mode : -1;
    if (g_harness) g_harness->RecordFlowEnd(end_);
  }
  void Update() override {}
  void Leave(State*) override {}

 private:
  int32_t typeId_;
  FlowEnd end_;
};

// The launcher's idle and error states, recording their entry.
class RecordedEnterGameState : public EnterGameState {
 public:
  // The mode is read from previous before the base Enter runs, and the end is recorded only after
  // it, so a waiting test wakes once the real entry has finished.
  void Enter(State* previous) override {
    FlowEnd end;
    end.typeId = kEnterGameStateId;
    end.flow = previous ? previous->mode : -1;
    EnterGameState::Enter(previous);
    if (g_harness) g_harness->RecordFlowEnd(end);
  }
};

class RecordedExceptionState : public ExceptionState {
 public:
  // The base constructor takes only the code, texts and detail, so notice, reason and box detail
  // are copied here; the failed state's mode is kept as the recorded flow.
  RecordedExceptionState(const State& failed, bool offerRetry)
      : ExceptionState(failed.errorCode, failed.errorText, failed.detail, offerRetry),
        flow_(failed.mode) {
    noticeText = failed.noticeText;
    reasonKey = failed.reasonKey;
    boxDetail = failed.boxDetail;
  }
  void Enter(State* previous) override {
    ExceptionState::Enter(previous);
    FlowEnd end;
    end.typeId = kExceptionStateId;
    end.flow = flow_;
    end.errorCode = errorCode;
    end.errorText = errorText;
    end.detail = detail;
    // ErrorDetailText is read after the base Enter has run.
    end.detailText = ErrorDetailText();
    end.noticeText = noticeText;
    end.reasonKey = reasonKey;
    end.offerRetry = offerRetry != 0;
    if (g_harness) g_harness->RecordFlowEnd(end);
  }

 private:
  int32_t flow_;
};


// Stops |thread| (its loop quits, then the join); a stop that takes longer
// than a minute says so in the log before ctest's limit ends the test.
void StopReportingDelay(kbase::FrameworkThread& thread, const char* name) {
  std::promise<void> stopped;
  std::future<void> done = stopped.get_future();
  // Waits in 60-second slices and logs after each one that times out. A stop that takes 150 s logs
  // twice, at 60 s and 120 s.
  std::thread watch([&done, name] {
    while (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      std::fprintf(stderr, "the %s has not stopped yet\n", name);
    }
  });
  thread.Stop();
  // Reached only once Stop has returned; this ends the watcher's loop so the join cannot hang.
  stopped.set_value();
  watch.join();
}

}  // namespace

class WorkerHarness::UiThread : public RegisteredTestThread {
 public:
  UiThread() : RegisteredTestThread(kThreadUI) {}
};

// The worker as the launcher runs it (registration, the store's start, the
// tick of MiscThread as WorkerTicker runs it), with the usage-event
// endpoints on the publisher.
class WorkerHarness::Worker : public kbase::FrameworkThread {
 public:
  Worker(LauncherStore& store, std::string track, std::string attribution)
      : kbase::FrameworkThread("MiscThread"),
        store_(store),
        ticker_(store),
        track_(std::move(track)),
        attribution_(std::move(attribution)) {}
  // Joins the thread before ticker_ and the strings it uses are destroyed.
  ~Worker() override { Stop(); }

  // As the launcher's worker does before it quits: a busy ticker keeps its
  // loop from ever reaching the idle point at which the quit is honoured.
  void StopTicking() { ticker_.Stop(); }

 protected:
  // Runs on the new thread, so registering here makes RunOn(kThreadMisc) reach it. Order:
  // register, start the store's worker, point downloads at the publisher, clear firstTick, and
  // only then start ticking.
  void Init() override {
    kbase::ThreadRegistry::GetInstance()->RegisterCurrentThread(kThreadMisc);
    store_.StartWorker();
    DownloadManager::GetInstance().SetEndpointsForTesting(track_, attribution_);
    store_.worker.firstTick = false;
    ticker_.Start();
  }
  // Undoes Init in reverse order on the same thread.
  void Cleanup() override {
    ticker_.Stop();
    store_.StopWorker();
    kbase::ThreadRegistry::GetInstance()->UnregisterCurrentThread();
  }

 private:
  LauncherStore& store_;
  WorkerTicker ticker_;
  std::string track_;
  std::string attribution_;
};

class WorkerHarness::RecordingDialogs : public DialogHost {
 public:
  explicit RecordingDialogs(WorkerHarness* harness) : harness_(harness) {}
  bool OpenMessageBox(WindowHandle, const MessageBoxContent& content,
                      AnswerCallback answer) override {
    // The harness decides whether the box stays open; its return value is passed back as the
    // result.
    return harness_->RecordOpenBox(kbase::UTF16ToUTF8(content.content.text), std::move(answer));
  }
  // Options boxes are recorded by content key and always reported as not opened. Their callback is
  // dropped, so AnswerBox finds nothing at that index.
  bool OpenOptionsBox(WindowHandle, const OptionsBoxContent& content, AnswerCallback) override {
    harness_->RecordBox(content.contentKey);
    return false;
  }

 private:
  WorkerHarness* harness_;
};

WorkerHarness::WorkerHarness(const std::string& certFile, const std::string& keyFile,
                             const std::string& root)
    : root_(root.empty() ? tmp_.path() : root) {
  std::string error;
  // Failures are reported through gtest without aborting, so later steps run on whatever content
  // was obtained.
  if (!publisher::ContentCache::ForThisBuild().Get({}, &content_, &error)) {
    ADD_FAILURE() << error;
  }
  publisher_ = std::make_unique<publisher::LocalPublisher>(content_);
  if (!publisher_->Start(0, certFile, keyFile)) ADD_FAILURE() << "publisher did not start";
  std::filesystem::create_directories(programFolder());
  std::filesystem::create_directories(gameFolder());
  // Saved because Start changes the working directory; the destructor restores it.
  oldFolder_ = std::filesystem::current_path().string();
  g_harness = this;
}

WorkerHarness::~WorkerHarness() {
  // Threads stop first, then the publisher. The working-directory restore takes an error_code, so
  // a failure there is ignored rather than thrown.
  Stop();
  publisher_->Stop();
  g_harness = nullptr;
  std::error_code ec;
  std::filesystem::current_path(oldFolder_, ec);
  platform::SetDiskSpaceQueryForTesting(nullptr);
}

LauncherStore& WorkerHarness::store() { return LauncherStore::GetInstance(); }

void WorkerHarness::InstallLauncher(const std::string& version) {
  std::string error;
  // Copies the tree of the given version; a failure is reported and the harness goes on.
  if (!publisher::InstallTree(content_.LauncherFolder(version), programFolder(), &error)) {
    ADD_FAILURE() << error;
  }
}

void WorkerHarness::InstallGame(const std::string& version) {
  std::string error;
  if (!publisher::InstallTree(content_.GameFolder(version), gameFolder(), &error)) {
    ADD_FAILURE() << error;
  }
}

void WorkerHarness::SetSetting(const std::string& key, const std::string& value) {
  // Applied by Start on top of the publisher's settings in call order, so a later value for the
  // same key wins.
  extraSettings_.emplace_back(key, value);
}

void WorkerHarness::Start() {
  // The launcher runs from its program folder, where save/setting.json is written.
  std::filesystem::current_path(programFolder());
  std::filesystem::create_directories(programFolder() + "save");
  Json::Value setting;
  {
    Json::CharReaderBuilder reader;
    std::istringstream in(publisher_->SettingJson(withDlcUrls_));
    std::string errors;
    Json::parseFromStream(reader, in, &setting, &errors);
  }
  // Each extra key replaces the publisher's value or adds a new one.
  for (const auto& [key, value] : extraSettings_) setting[key] = value;
  std::ofstream(programFolder() + "save/setting.json") << setting.toStyledString();

  // Room for every update, whatever the machine has.
  platform::SetDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace* out) {
    // A total of 1 TiB (2^40 bytes) with 512 GiB (2^39) available.
    out->total = uint64_t{1} << 40;
    out->available = uint64_t{1} << 39;
    return true;
  });

  LauncherStore& store = this->store();
  store.SetProgramLocation(kbase::UTF8ToUTF16(programFolder()),
                           kbase::UTF8ToUTF16(programFolder() + "launcher.exe"));
  WindowHooks hooks;
  // Every relayed message is recorded first, then handed to answer_ when a test has set one.
  hooks.sendMessage = [this](WindowHandle, uint32_t message, uint64_t wParam, int64_t lParam) {
    RecordMessage({message, wParam, lParam});
    if (answer_) answer_({message, wParam, lParam});
  };
  store.relay().SetWindowHooks(hooks);
  // The texts the flow itself words (the rest stay empty, as without a skin).
  StoreHooks storeHooks = store.hooks();
  // Only the disk-space key gets text; every other key yields an empty string.
  storeHooks.languageText = [](const std::string& key) -> std::u16string {
    if (key == "STRING_ERROR_NEED_DISKSPACE_R") return kDiskSpaceText;
    return std::u16string();
  };
  // The skin reload opens the package through its copy, as the program's
  // does; no framework runs here to read it.
  storeHooks.reloadSkin = [] { PrepareSkinPackage(); };
  storeHooks.keepSkinPackage = KeepUsableSkinPackage;
  store.SetHooks(storeHooks);
  dialogs_ = std::make_unique<RecordingDialogs>(this);
  store.relay().SetDialogHost(dialogs_.get());
  InstallUpdateFlow(store);
  SetAddressEchoUrl(publisher_->EchoUrl());
  // The launcher's transfers; the states that end a flow are stand-ins.
  FlowStates states = GetFlowStates();
  states.reloadSkinPackage = nullptr;
  // By default the update, game and error endings become FlowEndState objects that only record how
  // the flow got there, and no skin reload runs.
  states.applyUpdate = [](int32_t mode) -> std::unique_ptr<State> {
    FlowEnd end;
    end.flow = mode;
    return std::make_unique<FlowEndState>(kApplyUpdateStateId, mode, end);
  };
  states.enterGame = []() -> std::unique_ptr<State> {
    return std::make_unique<FlowEndState>(kEnterGameStateId, kGameFlow, FlowEnd());
  };
  // Copies the failed state's error fields; its mode becomes the recorded flow, which Enter keeps
  // unless it is negative.
  states.exception = [](const State& failed, bool offerRetry) -> std::unique_ptr<State> {
    FlowEnd end;
    end.flow = failed.mode;
    end.errorCode = failed.errorCode;
    end.errorText = failed.errorText;
    end.detail = failed.detail;
    end.detailText = failed.ErrorDetailText();
    end.noticeText = failed.noticeText;
    end.reasonKey = failed.reasonKey;
    end.offerRetry = offerRetry;
    return std::make_unique<FlowEndState>(kExceptionStateId, kGameFlow, end);
  };
  // With realFlowEnds_, the launcher's own ending states run instead. Those for the game and for
  // errors are subclasses that still record their entry.
  if (realFlowEnds_) {
    states.applyUpdate = [](int32_t mode) -> std::unique_ptr<State> {
      return std::make_unique<ApplyUpdateState>(mode);
    };
    states.enterGame = []() -> std::unique_ptr<State> {
      return std::make_unique<RecordedEnterGameState>();
    };
    states.exception = [](const State& failed, bool offerRetry) -> std::unique_ptr<State> {
      return std::make_unique<RecordedExceptionState>(failed, offerRetry);
    };
    states.reloadSkinPackage = [](std::function<void()> then) {
      LauncherStore::GetInstance().gameServices().ReloadSkinPackage(std::move(then));
    };
  }
  SetFlowStates(states);

  // Init runs after the hooks and flow states are in place; the game path is set after it.
  store.Init();
  store.userFiles.SetGamePath(kbase::UTF8ToUTF16(gameFolder()));
  ui_ = std::make_unique<UiThread>();
  ui_->Start();
  // The main window is registered on the UI thread before the worker starts.
  RunOn(kThreadUI, [&store] { store.relay().RegisterMainWindow(kMainWindow); });
  worker_ = std::make_unique<Worker>(store, publisher_->TrackUrl(), publisher_->AttributionUrl());
  worker_->Start();
}

void WorkerHarness::Stop() {
  // Each thread is handled only if present and reset afterwards, so a second Stop (from the
  // destructor) does nothing for it.
  if (worker_) {
    // The ticker is stopped from the worker's own thread before the thread is asked to stop.
    RunOn(kThreadMisc, [this] { worker_->StopTicking(); });
    StopReportingDelay(*worker_, "worker");
    worker_.reset();
  }
  if (ui_) {
    // The main window is cleared on the UI thread before that thread stops.
    RunOn(kThreadUI, [this] { store().relay().RegisterMainWindow(0); });
    StopReportingDelay(*ui_, "UI thread");
    ui_.reset();
  }
  // Cleared because dialogs_ still belongs to this harness and must not be called after it is
  // gone.
  store().relay().SetDialogHost(nullptr);
}

void WorkerHarness::RunOnWorker(std::function<void()> task) { RunOn(kThreadMisc, std::move(task)); }

void WorkerHarness::RunOnUi(std::function<void()> task) { RunOn(kThreadUI, std::move(task)); }

void WorkerHarness::StartGameCheck() {
  RunOn(kThreadUI, [this] { store().relay().StartGameCheck(false, false); });
}

FlowEnd WorkerHarness::CheckGame() {
  StartGameCheck();
  FlowEnd end;
  // On timeout, a default FlowEnd is returned and the test is marked failed.
  if (!WaitForFlowEnd(&end)) ADD_FAILURE() << "the game check did not end";
  return end;
}

bool WorkerHarness::WaitForFlowEnd(FlowEnd* end, std::chrono::seconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  // Ends are handed out in recording order, and each only once. With two recorded, the first call
  // returns ends_[0] and leaves endsTaken_ at 1; a third call waits for a new end.
  if (!changed_.wait_for(hold, timeout, [this] { return ends_.size() > endsTaken_; })) return false;
  *end = ends_[endsTaken_++];
  return true;
}

void WorkerHarness::RecordFlowEnd(const FlowEnd& end) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ends_.push_back(end);
  }
  // Notified after the lock is released, so woken waiters can take it at once.
  changed_.notify_all();
}

void WorkerHarness::RecordMessage(const RelayedMessage& message) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back(message);
  }
  changed_.notify_all();
}

bool WorkerHarness::WaitForMessage(uint32_t message, uint64_t wParam, int64_t lParam,
                                   std::chrono::seconds timeout) {
  return WaitForMessageWhere(
      [&](const RelayedMessage& m) {
        return m.message == message && m.wParam == wParam && m.lParam == lParam;
      },
      timeout);
}

// from skips messages already present. Passing MessageCount() taken before an action matches only
// messages that arrive after it. Returns false if none matches within timeout.
bool WorkerHarness::WaitForMessageWhere(const std::function<bool(const RelayedMessage&)>& match,
                                        std::chrono::seconds timeout, size_t from) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, timeout, [&] {
    return messages_.size() > from && std::any_of(messages_.begin() + static_cast<ptrdiff_t>(from),
                                                  messages_.end(), match);
  });
}

size_t WorkerHarness::MessageCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_.size();
}

void WorkerHarness::RecordBox(const std::string& what) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    boxes_.push_back(what);
    // An empty callback keeps openBoxes_ indexed like boxes_.
    openBoxes_.emplace_back();
  }
  changed_.notify_all();
}

bool WorkerHarness::RecordOpenBox(const std::string& what, std::function<void(int32_t)> answer) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    boxes_.push_back(what);
    // When keepBoxesOpen_ is false, the callback is discarded and false tells the caller that no
    // box stays open.
    openBoxes_.push_back(keepBoxesOpen_ ? std::move(answer) : nullptr);
  }
  changed_.notify_all();
  return keepBoxesOpen_;
}

// count is the total number of boxes since the start, not the number of new ones.
bool WorkerHarness::WaitForBoxes(size_t count, std::chrono::seconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, timeout, [this, count] { return boxes_.size() >= count; });
}

void WorkerHarness::AnswerBox(size_t index, int32_t answer) {
  std::function<void(int32_t)> callback;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The callback is moved out, so a second answer to the same box does nothing; an index out of
    // range is ignored.
    if (index < openBoxes_.size()) callback = std::move(openBoxes_[index]);
  }
  // Runs on the UI thread, outside the lock, because the callback may record further boxes or
  // messages.
  if (callback) RunOn(kThreadUI, [callback, answer] { callback(answer); });
}

std::vector<RelayedMessage> WorkerHarness::Messages() const {
  // Whatever the worker relayed before this call is delivered first.
  if (ui_) RunOn(kThreadUI, [] {});
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

std::vector<std::string> WorkerHarness::BoxesAsked() const {
  // Empties the UI thread's queue first, as Messages does, so boxes opened before this call are
  // included.
  if (ui_) RunOn(kThreadUI, [] {});
  std::lock_guard<std::mutex> hold(lock_);
  return boxes_;
}

std::vector<std::string> WorkerHarness::RequestTargets(size_t first) const {
  std::vector<std::string> targets;
  const auto requests = publisher_->Requests();
  for (size_t i = first; i < requests.size(); ++i) {
    // Formats each request as method and target, plus the range when one was sent: GET of /a
    // without a range gives "GET /a". first skips earlier requests.
    targets.push_back(requests[i].method + " " + requests[i].target +
                      (requests[i].range.empty() ? "" : " " + requests[i].range));
  }
  return targets;
}

std::string FileMd5Hex(const std::string& path) {
  // Returns an empty string when the file cannot be opened; otherwise hashes its whole content,
  // read in binary mode.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return publisher::Md5Hex(bytes.str());
}
