#include "project/Launcher/services/download/download_manager.h"

#include <algorithm>
#include <chrono>

namespace {

// Gates of the publisher (configuration; the gate's own configuration may
// replace the list).
constexpr const char* kPrimaryGate = "https://gate.valdrenth-game.com/";
constexpr const char* kGlobalGate = "https://gate-global.valdrenth-game.com/";

// When the downloads end, the bytes already on their way are taken while
// they keep coming: a transfer that receives nothing for this long has
// nothing more on its way (ms)...
constexpr int kArrivalGapMs = 20;
// ...and the taking lasts at most this long (ms).
constexpr int64_t kArrivalTakeMs = 1000;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

DownloadManager& DownloadManager::GetInstance() {
  static DownloadManager instance;
  return instance;
}

DownloadManager::DownloadManager() : host_(&default_host_), clock_(SteadyMs) {
  stats_.Bind(host_);
}

DownloadManager::~DownloadManager() {
  running_ = false;
  // The process's manager ends after the worker's loop, which it then only
  // forgets.
  driver_.Detach();
  Shutdown();
}

// --- life ---

void DownloadManager::Init(DownloadHost* host, const DownloadTuning& tuning) {
  host_ = host ? host : &default_host_;
  stats_.Bind(host_);
  tuning_ = tuning;
  gate_urls_ = host_->ConfiguredGateUrls();
  if (gate_urls_.empty()) gate_urls_ = {kPrimaryGate, kPrimaryGate, kGlobalGate};
  // The worker's loop watches the driver's wake-up and timer from now on;
  // libcurl's sockets join it once the first transfer makes the multi handle.
  driver_.Attach(transfers_.multi());
  running_ = true;
  paused_ = false;
  limit_mode_ = 0;
  pump_tick_ = 0;
  stats_.Clear(Now());
  events_.ResetEndpoints(host_->ConfiguredTrackUrl());
  requests_.Configure(host_->CaFile(), tuning_.connectTimeoutSeconds, tuning_.maxAnswerBytes);
  // The transfer handles (and libcurl with them) are made by the first
  // transfer: the worker's start, which the UI thread waits for, loads none.
  trace_.Open(host_->SaveFolder());
}

void DownloadManager::Shutdown() {
  running_ = false;
  CancelAllTasks(0);
  events_.Clear();
  requests_.ReleaseHandles();
  transfers_.ReleaseIdleHandles();
  driver_.PlanService(-1);
  driver_.Detach();
}

std::vector<std::string> DownloadManager::DlcUrlsFor(const std::vector<std::string>& urls) const {
  std::vector<std::string> configured = host_->ConfiguredDlcUrls();
  return configured.empty() ? urls : configured;
}

void DownloadManager::CancelAllTasks(int32_t mode) {
  // What the servers have sent is kept: a file that came whole is checked,
  // a part's record holds every byte that arrived.
  TakeArrivedData();
  judge_.JudgeVerifyingFiles();
  // Every record to the byte before the parts are forgotten: the next start
  // fetches nothing that was written.
  part_records_.SaveAllRecordsNow();
  records_.Flush();
  transfers_.CancelAll();
  queue_.Clear();
  failure_told_ = false;
  files_.Clear();
  transfers_.verifying().clear();
  checks_.Clear();
  paused_ = false;
  stats_.Clear(Now());
  limit_mode_ = mode;
}

void DownloadManager::TakeArrivedData() {
  // On exit (stopped) the transfers end at once; paused ones receive nothing.
  if (!running_ || paused_ || transfers_.active_empty()) return;
  ending_ = true;
  transfers_.DropUnaskedTransfers();
  const int64_t deadline = Now() + kArrivalTakeMs;
  const int64_t takenAtStart = receiver_.taken_bytes();
  const char* ended = "quiet";
  for (;;) {
    const int64_t takenBefore = receiver_.taken_bytes();
    const size_t runningBefore = transfers_.active_count();
    // Transfers held by the speed limit take their bytes too: they have
    // arrived already and cost no more of the line.
    ReleaseHeldTransfers();
    driver_.Poll(kArrivalGapMs);
    ReadCompletions();
    transfers_.DropSupersededTasks();
    judge_.CheckVerifications();
    transfers_.FlushHashers();
    const bool moved =
        receiver_.taken_bytes() != takenBefore || transfers_.active_count() != runningBefore;
    // An exit asked for meanwhile (Stop) ends the taking too.
    if (!running_ || (!moved && !transfers_.AwaitsAnAnswer()) || transfers_.active_empty()) {
      if (!running_) ended = "exit";
      break;
    }
    if (Now() >= deadline) {
      // Bytes may still wait in the connections: the next start fetches
      // them again from the records' last bytes.
      ended = "bound";
      break;
    }
  }
  // Says whether the taking ended because nothing more came or at its bound.
  trace_.Append(std::string("arrived data taken:") + ended + ":" +
                std::to_string(receiver_.taken_bytes() - takenAtStart) + "\n");
  ending_ = false;
  driver_.Wake();  // the loop looks at what the wait took from it
}

void DownloadManager::PauseTransfers() {
  paused_ = true;
  for (CURL* easy : transfers_.ActiveHandles()) curl_easy_pause(easy, CURLPAUSE_ALL);
  stats_.ShowPaused(Now());
  part_records_.SaveAllRecordsNow();
  host_->OnDownloadPaused(true);
  ReportDownloadSpeed("pause");
  ReportDownloadStats("15", "click_launch_pause_game", true);
}

void DownloadManager::ResumeTransfers() {
  paused_ = false;
  transfers_.VisitActive(
      [](const TaskPtr& task) { task->heldByLimit = task->heldByHasher = false; });
  // Resuming may deliver held data at once, through the write callback.
  for (CURL* easy : transfers_.ActiveHandles()) ContinueTransfer(easy);
  ResetSpeedStats();
  stats_.ClearSamples();
  host_->SendLauncherDetailEvent("16", "", "", "");
  host_->SendInstallAttribution("click_launch_continue_download_game", "", "", "");
  host_->OnDownloadPaused(false);
  driver_.Wake();  // queued parts start
}

// --- the pump ---

bool DownloadManager::HasTransferWork() const {
  return !queue_.empty() || transfers_.pending_count() > 0 || !transfers_.active_empty() ||
         transfers_.verifying_count() > 0 || !checks_.empty();
}

bool DownloadManager::HasWork() const {
  return running_ && !driver_.loop_driven() && HasTransferWork();
}

void DownloadManager::PumpTransfers() {
  if (!running_ || !HasTransferWork()) return;
  if (driver_.loop_driven()) {
    Service();
    return;
  }
  // Without a loop the pump runs at most pumpBudgetMs, and every turn reads
  // the finished transfers and starts queued ones, so the caller stays live.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(tuning_.pumpBudgetMs);
  for (;;) {
    Service();
    if (!running_) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (transfers_.active_empty()) {
      // Only hashes and checks of present files are left: they wake the
      // driver as they move, and a wait for that (at most 5 ms) spares a
      // caller that pumps until they end from spinning on a core.
      if (HasTransferWork() && left > 0)
        driver_.WaitForWake(static_cast<int>(std::min<int64_t>(left, 5)));
      return;
    }
    if (left <= 0) return;
    // Nothing tells this wait of a hasher's progress or the budget's
    // refill: it ends within 5 ms to look at them.
    driver_.Poll(static_cast<int>(std::min<int64_t>(left, 5)));
  }
}

void DownloadManager::Service() {
  if (!running_ || !HasTransferWork()) {
    driver_.PlanService(-1);
    return;
  }
  ++service_runs_;
  pump_tick_ = Now();
  stats_.FlushProgress(pump_tick_, paused_);
  starter_.CheckPresentFiles();
  ReadCompletions();
  transfers_.DropSupersededTasks();
  judge_.CheckVerifications();
  StartPendingTasks();
  // The first look has taken in the files found present (checked, or
  // resumed from their records): the job's first progress counts them.
  stats_.ReportOwedProgress(pump_tick_, paused_);
  ReleaseHeldTransfers();
  transfers_.FlushHashers();
  part_records_.HandOverRecords();
  PlanNextService();
}

void DownloadManager::PlanNextService() {
  // The checks of present files wake the worker as each ends; while they
  // last, their progress is looked at every 50 ms too (a large file's check
  // takes long).
  constexpr int64_t kCheckLookMs = 50;
  int64_t next_ms = -1;
  auto want = [&next_ms](int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    next_ms = next_ms < 0 ? ms : std::min(next_ms, ms);
  };
  if (!running_) {
    driver_.PlanService(-1);
    return;
  }
  if (!checks_.empty()) want(kCheckLookMs);
  if (const int64_t progress = stats_.MsUntilProgressDue(pump_tick_, paused_); progress >= 0)
    want(progress);
  int64_t refill_us = -1;
  transfers_.VisitActive([&](const TaskPtr& task) {
    if (task->recordBehind) want(task->lastFlushTick + PartRecords::kHandOverMs - pump_tick_);
    if (task->heldByLimit && !paused_ && refill_us < 0)
      refill_us = budget_.MicrosUntilAvailable();
  });
  int64_t next_us = next_ms < 0 ? -1 : next_ms * 1000;
  if (refill_us >= 0) next_us = next_us < 0 ? refill_us : std::min(next_us, refill_us);
  driver_.PlanService(next_us);
}

void DownloadManager::ReadCompletions() {
  if (!transfers_.multi()) return;  // nothing was ever started
  int left = 0;
  while (running_) {
    CURLMsg* message = curl_multi_info_read(transfers_.multi(), &left);
    if (!message) break;
    if (message->msg == CURLMSG_DONE) judge_.OnTransferDone(message);
  }
}

void DownloadManager::StartPendingTasks() {
  if ((!transfers_.pending().empty() || !queue_.empty()) && !paused_)
    budget_.SetLimit(ReceiveLimit(limit_mode_));
  queue_.BeginLook();
  while (running_ && !paused_ && !failure_told_ &&
         transfers_.active_count() < static_cast<size_t>(tuning_.maxActive)) {
    // A waiting file is taken in once no part waits: files queue as plain
    // requests until a transfer is free for them.
    if (transfers_.pending().empty() && !queue_.AdmitNextFile()) break;
    if (transfers_.pending().empty()) continue;  // it needed no transfer, or failed
    TaskPtr task = transfers_.TakeNextToStart();
    if (task->superseded) continue;
    std::string error;
    if (transfers_.StartTask(*task, &error)) {
      transfers_.AddActive(std::move(task));
    } else if (judge_.RotateAttempt(*task)) {
      transfers_.Queue(std::move(task));
    } else {
      judge_.FinishTask(std::move(task), kDownloadStartFailed, error, true);
    }
  }
  // The rest of the waiting files are taken in at the next look.
  if (queue_.LeftForNextLook()) driver_.Wake();
  checks_.StartQueued();  // the present files taken in are checked
}

// --- speed limit and statistics ---

int64_t DownloadManager::ReceiveLimit(int32_t mode) const {
  const SpeedLimitSetting setting = host_->SpeedLimit(mode);
  return setting.enabled ? LimitBytesPerSecond(setting.figure) : 0;
}

void DownloadManager::ReleaseHeldTransfers() {
  if (paused_) return;
  const bool budgetLeft = ending_ || !(budget_.limited() && budget_.Spent());
  std::vector<CURL*> held;
  transfers_.VisitActive([&](const TaskPtr& task) {
    if (!task->easy) return;
    if (task->heldByHasher && task->file->HasherHolds(task->begin)) {
      // Woken when the hasher moves; looked at again after asking, so
      // progress in between is not missed.
      transfers_.WakeOnHasherProgress(*task->file->hasher());
      if (task->file->HasherHolds(task->begin)) return;
    }
    if ((task->heldByLimit && budgetLeft) || task->heldByHasher) {
      task->heldByLimit = false;
      task->heldByHasher = false;
      held.push_back(task->easy);
    }
  });
  for (CURL* easy : held) ContinueTransfer(easy);
}

void DownloadManager::ContinueTransfer(CURL* easy) {
  // An earlier transfer's end may have ended this one (its file failed).
  const std::vector<CURL*> running = transfers_.ActiveHandles();
  if (std::find(running.begin(), running.end(), easy) == running.end()) return;
  // libcurl hands the held data to the write callback inside this call.
  // When the write refuses it, the transfer has failed, but libcurl neither
  // ends it nor looks at it again (no timer, no socket watch): it would
  // hang unseen. It ends here as a finished transfer with that result.
  const CURLcode result = curl_easy_pause(easy, CURLPAUSE_CONT);
  if (result == CURLE_OK) return;
  CURLMsg ended{};
  ended.msg = CURLMSG_DONE;
  ended.easy_handle = easy;
  ended.data.result = result;
  judge_.OnTransferDone(&ended);
}

void DownloadManager::ApplySpeedLimit(int32_t mode) {
  if (!host_->OnWorkerThread()) {
    host_->PostToWorker([this, mode] { ApplySpeedLimit(mode); });
    return;
  }
  if (mode != limit_mode_) return;
  budget_.SetLimit(ReceiveLimit(mode));
  budget_.Reset();
  stats_.ClearSamples();
  driver_.Wake();  // held transfers see the new limit
}

// --- usage events ---

void DownloadManager::SendEvent(const std::string& body, const std::string& url, bool sendNow) {
  if (sendNow) {
    PostJson(body, url);
    return;
  }
  events_.Add(url, body);
}

void DownloadManager::SendQueuedEvent() {
  std::string url;
  std::string body;
  if (events_.TakeNext(&url, &body)) PostJson(body, url);
}
