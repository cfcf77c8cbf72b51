#include "project/Launcher/services/download/download_manager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/files/file_operations.h"
#include "project/Launcher/services/download/local_file_maker.h"

namespace {

// Gates of the publisher (configuration; the gate's own configuration may
// replace the list).
constexpr const char* kPrimaryGate = "https://gate.valdrenth-game.com/";
constexpr const char* kGlobalGate = "https://gate-global.valdrenth-game.com/";

// Waiting files taken in at one look at the transfers at most: files that
// need no transfer (present and checked) do not keep the worker from the
// running ones for long.
constexpr int kAdmitsPerService = 256;
// Files whose presence is being checked, at most at once.
constexpr size_t kMaxQueuedChecks = 64;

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

struct TransferFailure {
  DownloadResult result;
  std::string text;
};

// What a part's last failed attempt on |mirror| was, told apart for the
// player (the result) and for support (the status or what libcurl saw, and
// the mirror). The file's name is the failure's detail already.
TransferFailure DescribeTransferFailure(const DownloadTask& task, CURLcode result, int status,
                                        const std::string& mirror) {
  const std::string from = " from " + ServerName(mirror);
  const std::string libcurl =
      std::to_string(static_cast<int>(result)) + (task.errorText[0] ? std::string(",") + task.errorText : "");
  if (status == 404 || status == 410)
    return {kDownloadFileMissing, "HTTP " + std::to_string(status) + from};
  if (status >= 300 || (status > 0 && status < 200))
    return {kDownloadServerError, "HTTP " + std::to_string(status) + from};
  if ((status == 200 || status == 206) && task.writer.answer() == PartWriter::Answer::kRefused)
    return {kDownloadNotAFile,
            "HTTP " + std::to_string(status) + " with other bytes than asked for" + from};
  if (IsConnectionFailure(result, task.errorText))
    return {kDownloadUnreachable, "no connection (" + libcurl + ")" + from};
  switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:  // "Received HTTP/0.9 when not allowed"
    case CURLE_WEIRD_SERVER_REPLY:
      return {kDownloadNotAFile, "no HTTP answer (" + libcurl + ")" + from};
    case CURLE_OPERATION_TIMEDOUT:  // the stall detector
      return {kDownloadStalled, "nothing received for too long (" + libcurl + ")" + from};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return {kDownloadStalled, "the answer ended early (" + libcurl + ")" + from};
    default:
      return {kDownloadTransferFailed, libcurl + "," + std::to_string(status) + from};
  }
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

// --- queueing ---

void DownloadManager::DownloadFile(FileRequest request) {
  // A request that can never be served is told at once.
  const char* refusal = request.mirrors.empty() ? "DownloadFile URL is empty"
                        : request.size < 0      ? "invalid size"
                                                : nullptr;
  if (refusal != nullptr) {
    if (request.onDone) request.onDone(request.user, kDownloadNoMirror, request.urlPath, refusal);
    return;
  }
  // A new job, or its requester goes on after a failure: files start again.
  const bool firstWaiting = waiting_.empty() || failure_told_;
  failure_told_ = false;
  try {
    waiting_.push_back(std::move(request));
  } catch (const std::bad_alloc&) {
    if (request.onDone) request.onDone(request.user, kDownloadStartFailed, request.urlPath,
                                       "out of memory");
    return;
  }
  // A look at the transfers follows this call. While files wait already, one
  // is due anyway: whatever keeps them waiting (the transfers, hashes or
  // checks under way, the admissions of a look used up) calls it when it
  // ends.
  if (firstWaiting) driver_.Wake();
}

bool DownloadManager::AdmitNextFile() {
  // Room for one more file: its transfer can start now (no part waits for
  // one), and the files still being hashed or checked stay few.
  if (waiting_.empty() || admits_left_ <= 0 || !transfers_.pending().empty() ||
      verifying_.size() >= static_cast<size_t>(tuning_.maxActive) ||
      checks_.size() >= kMaxQueuedChecks)
    return false;
  --admits_left_;
  // Out of the queue before anything of it runs: its callback may queue
  // more files or cancel them all.
  FileRequest request = std::move(waiting_.front());
  waiting_.pop_front();
  AdmitFile(std::move(request));
  return true;
}

void DownloadManager::AdmitFile(FileRequest request) {
  std::shared_ptr<const FileRequest> shared;
  std::shared_ptr<FileDownload> download;
  try {
    const ThreadStarter* hashThreads = request.size > tuning_.inlineHashBytes ? &threads_ : nullptr;
    shared = std::make_shared<const FileRequest>(std::move(request));
    download = std::make_shared<FileDownload>(shared, records_, hashThreads);
    starter_.Queue(download, 0, 0);
  } catch (const std::bad_alloc&) {
    // The file fails alone; whatever of it was queued goes with it.
    if (download) AbandonFile(*download);
    const FileRequest& failed = shared ? *shared : request;
    AppendTrace("out of memory:" + failed.urlPath + "\n");
    if (failed.onDone) failed.onDone(failed.user, kDownloadStartFailed, failed.urlPath,
                                     "out of memory");
  }
}

// --- the life of a task ---

void DownloadManager::FinishTask(TaskPtr task, int32_t result, const std::string& message,
                                 bool callBack) {
  transfers_.ReleaseTaskHandles(*task);
  if (result != kDownloadOk) AbandonFile(*task->file);
  if (callBack) task->file->ForgetServedSizes();  // the file's outcome is known
  const FileRequest& file = task->file->request();
  // A file's failure ends its job (its requester cancels the rest): no
  // transfer starts after it, so no request goes out for nothing.
  if (callBack && result != kDownloadOk) failure_told_ = true;
  if (callBack && file.onDone && Tells()) file.onDone(file.user, result, file.urlPath, message);
  if (result == kDownloadOk && message.empty()) task->file->RemoveRecord();
}

void DownloadManager::AbandonFile(FileDownload& file) {
  std::list<TaskPtr> dropped = transfers_.TakeFileTasks(file);
  for (auto it = verifying_.begin(); it != verifying_.end();) {
    if ((*it)->file.get() == &file) {
      transfers_.ReleaseTaskHandles(**it);
      dropped.push_back(std::move(*it));
      it = verifying_.erase(it);
    } else {
      ++it;
    }
  }
  // The record stays for a later attempt, as exact as the last hand-over.
  file.SettleRecord();
  file.ForgetParts();
  file.DropHasher();
}

bool DownloadManager::RotateAttempt(DownloadTask& task) const {
  task.retry += 1;
  if (task.retry >= kAttemptsPerMirror) {
    task.retry = 0;
    task.mirror += 1;
  }
  return static_cast<size_t>(task.mirror) < task.file->request().mirrors.size();
}

void DownloadManager::CancelAllTasks(int32_t mode) {
  // What the servers have sent is kept: a file that came whole is checked,
  // a part's record holds every byte that arrived.
  TakeArrivedData();
  JudgeVerifyingFiles();
  // Every record to the byte before the parts are forgotten: the next start
  // fetches nothing that was written.
  part_records_.SaveAllRecordsNow();
  records_.Flush();
  transfers_.CancelAll();
  std::deque<FileRequest>().swap(waiting_);  // its memory goes too
  failure_told_ = false;
  files_.Clear();
  verifying_.clear();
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
  for (;;) {
    const int64_t takenBefore = receiver_.taken_bytes();
    const size_t runningBefore = transfers_.active_count();
    // Transfers held by the speed limit take their bytes too: they have
    // arrived already and cost no more of the line.
    ReleaseHeldTransfers();
    driver_.Poll(kArrivalGapMs);
    ReadCompletions();
    transfers_.DropSupersededTasks();
    CheckVerifications();
    FlushHashers();
    const bool moved =
        receiver_.taken_bytes() != takenBefore || transfers_.active_count() != runningBefore;
    // An exit asked for meanwhile (Stop) ends the taking too.
    if (!running_ || (!moved && !transfers_.AwaitsAnAnswer()) || transfers_.active_empty() ||
        Now() >= deadline)
      break;
  }
  ending_ = false;
  driver_.Wake();  // the loop looks at what the wait took from it
}

void DownloadManager::JudgeVerifyingFiles() {
  // The files whose last part has come (while the downloads end, or before
  // with their hash still running) are judged as files that complete in the
  // run, without waiting for a hash: one that has ended is judged now (a
  // match marks the file, then its record goes); one still running goes on
  // on its thread after the file's record says it is whole, and the
  // finisher marks the file when the hash ends. So the end is bounded by the
  // transfers alone, and a process that ends before the mark leaves a file
  // that the next start hashes once and never fetches. No outcome is told
  // and nothing is queued again meanwhile.
  if (verifying_.empty()) return;
  ending_ = true;
  FlushHashers();
  CheckVerifications();
  for (TaskPtr& task : verifying_) {
    FileDownload& file = *task->file;
    file.ForgetParts();
    // The record of a whole file: no part left to fetch.
    if (!file.SaveRecord(true)) continue;
    file.SettleRecord();
    std::unique_ptr<FileHasher> hasher = file.TakeHasher();
    if (hasher && running_) finisher_.Add(std::move(hasher), file.local_file(), file.request().md5);
  }
  verifying_.clear();
  ending_ = false;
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
  return !waiting_.empty() || transfers_.pending_count() > 0 || !transfers_.active_empty() ||
         !verifying_.empty() || !checks_.empty();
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
    if (!running_ || transfers_.active_empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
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
  CheckVerifications();
  StartPendingTasks();
  // The first look has taken in the files found present (checked, or
  // resumed from their records): the job's first progress counts them.
  stats_.ReportOwedProgress(pump_tick_, paused_);
  ReleaseHeldTransfers();
  FlushHashers();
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

void DownloadManager::WakeOnHasherProgress(FileHasher& hasher) {
  TransferDriver* driver = &driver_;
  hasher.NotifyOnProgress([driver] { driver->Wake(); });
}

void DownloadManager::ReadCompletions() {
  if (!transfers_.multi()) return;  // nothing was ever started
  int left = 0;
  while (running_) {
    CURLMsg* message = curl_multi_info_read(transfers_.multi(), &left);
    if (!message) break;
    if (message->msg == CURLMSG_DONE) OnTransferDone(message);
  }
}

void DownloadManager::StartPendingTasks() {
  if ((!transfers_.pending().empty() || !waiting_.empty()) && !paused_)
    budget_.SetLimit(ReceiveLimit(limit_mode_));
  admits_left_ = kAdmitsPerService;
  while (running_ && !paused_ && !failure_told_ &&
         transfers_.active_count() < static_cast<size_t>(tuning_.maxActive)) {
    // A waiting file is taken in once no part waits: files queue as plain
    // requests until a transfer is free for them.
    if (transfers_.pending().empty() && !AdmitNextFile()) break;
    if (transfers_.pending().empty()) continue;  // it needed no transfer, or failed
    TaskPtr task = transfers_.TakeNextToStart();
    if (task->superseded) continue;
    std::string error;
    if (transfers_.StartTask(*task, &error)) {
      transfers_.AddActive(std::move(task));
    } else if (RotateAttempt(*task)) {
      transfers_.Queue(std::move(task));
    } else {
      FinishTask(std::move(task), kDownloadStartFailed, error, true);
    }
  }
  // The rest of the waiting files are taken in at the next look.
  if (admits_left_ <= 0 && !waiting_.empty()) driver_.Wake();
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
      WakeOnHasherProgress(*task->file->hasher());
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
  OnTransferDone(&ended);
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

void DownloadManager::FlushHashers() {
  // Each file's hasher once, however many of its parts are listed (they
  // mostly follow each other).
  const FileDownload* last = nullptr;
  auto flush = [&last](const TaskPtr& task) {
    if (task->file.get() == last) return;
    last = task->file.get();
    if (FileHasher* hasher = last->hasher()) hasher->Flush();
  };
  transfers_.VisitActive(flush);
  for (const auto& task : transfers_.pending()) flush(task);
  for (const auto& task : verifying_) flush(task);
}

// --- judging finished transfers ---

void DownloadManager::OnTransferDone(CURLMsg* message) {
  TaskPtr task = transfers_.TakeActive(message->easy_handle);
  if (!task) {
    AppendTrace("handle task but not found:" +
                std::to_string(static_cast<uint32_t>(
                    reinterpret_cast<uintptr_t>(message->easy_handle))) + "\n");
    return;
  }
  const CURLcode result = message->data.result;
  long status = 0;
  curl_easy_getinfo(task->easy, CURLINFO_RESPONSE_CODE, &status);
  transfers_.ReleaseTaskHandles(*task);
  if (task->superseded) return;  // another transfer takes the whole file
  if (task->writeError == ENOSPC || task->writeError == EDQUOT) {
    StopForFullDisk(std::move(task));
    return;
  }
  const int64_t served = task->writer.served_size();
  if (task->writer.Judge(task->begin, task->end, task->file->request().size) ==
      PartWriter::Answer::kSizeMismatch) {
    RetryAfterSizeMismatch(std::move(task), served);
    return;
  }
  if (!task->finished()) {
    JudgeUnfinishedPart(std::move(task), result, static_cast<int>(status));
    return;
  }

  FileDownload& file = *task->file;
  if (!file.has_digest()) {
    file.RemovePart(task->partIndex);
    FinishTask(std::move(task), kDownloadOk, "", true);
    return;
  }
  if (file.RemovePart(task->partIndex) > 0) {
    FinishTask(std::move(task), kDownloadOk, "waiting", false);  // other parts still run
    return;
  }
  // The last part: the whole file is final; judge it once its hash is done.
  file.ForgetParts();
  FileHasher* hasher = file.hasher();
  if (hasher == nullptr) {
    hasher = starter_.StartFileHasher(file, false);
    if (hasher == nullptr) {  // told already
      FinishTask(std::move(task), kDownloadStartFailed, "", false);
      return;
    }
  }
  hasher->Advance(INT64_MAX);
  verifying_.push_back(std::move(task));
}

void DownloadManager::JudgeUnfinishedPart(TaskPtr task, CURLcode result, int status) {
  // An attempt that moved the part forward is not counted against its mirror:
  // a slow or interrupted but working transfer goes on.
  const bool progressed = task->begin > task->beginAtStart;
  const bool failed = result != CURLE_OK || (status != 200 && status != 206);
  const std::string& urlPath = task->file->request().urlPath;
  if (!failed) {
    AppendTrace(urlPath + ":" + std::to_string(task->begin) +
                "<=" + std::to_string(task->end) + "\n");
  }
  if (progressed) part_records_.SaveTaskRecord(*task);  // where the next attempt starts
  const std::string mirror =
      task->file->request().mirrors.at(static_cast<size_t>(task->mirror));
  // A mirror that stopped sending is likely to stop again: the next one, if
  // there is one, is asked first.
  if (result == CURLE_OPERATION_TIMEDOUT &&
      static_cast<size_t>(task->mirror) + 1 < task->file->request().mirrors.size()) {
    AppendTrace(urlPath + ":stalled:" + ServerName(mirror) + "\n");
    task->retry = 0;
    task->mirror += 1;
    transfers_.Queue(std::move(task));
    return;
  }
  if (progressed || RotateAttempt(*task)) {
    transfers_.Queue(std::move(task));
    return;
  }
  if (failed) {
    const TransferFailure failure = DescribeTransferFailure(*task, result, status, mirror);
    AppendTrace(urlPath + ":" + std::to_string(static_cast<int>(result)) + "," +
                std::to_string(status) + (task->errorText[0] ? "," : "") + task->errorText + "\n");
    FinishTask(std::move(task), failure.result, failure.text, true);
  } else {
    const std::string text =
        "incomplete:" + std::to_string(task->begin) + "-" + std::to_string(task->end);
    FinishTask(std::move(task), kDownloadNoMirror, text, true);
  }
}

void DownloadManager::RetryAfterSizeMismatch(TaskPtr task, int64_t servedSize) {
  FileDownload& file = *task->file;
  const FileRequest& request = file.request();
  file.NoteServedSize(servedSize);
  AppendTrace(SizeMismatchText(request.urlPath, {servedSize}, request.size) + "\n");
  // Bytes of the file counted so far are fetched again from the start.
  const int64_t counted = request.size - file.Missing();
  // The file's other parts end with this one, and its sized-up copy and
  // record go, so nothing of that size stays on disk.
  AbandonFile(file);
  platform::RemoveFileIfPresent(request.localFile);
  platform::RemoveFileIfPresent(ResumeInfoPath(request.localFile));
  // A mirror's copy keeps its size from one attempt to the next: the next
  // mirror is asked at once.
  task->retry = 0;
  task->mirror += 1;
  if (static_cast<size_t>(task->mirror) >= request.mirrors.size()) {
    const std::string text = SizeMismatchText(request.urlPath, file.served_sizes(), request.size);
    FinishTask(std::move(task), kDownloadSizeMismatch, text, true);
    return;
  }
  feed_.AddDownloaded(-counted);
  starter_.Queue(task->file, task->retry, task->mirror);
  FinishTask(std::move(task), kDownloadOk, "replace", false);
}

void DownloadManager::StopForFullDisk(TaskPtr task) {
  // No other attempt or mirror can help: the file stops here. Its record
  // keeps every byte its parts wrote (written atomically, so a record the
  // full disk cannot take leaves the last one whole), and a later run
  // resumes from it once there is room.
  part_records_.SaveTaskRecord(*task, true);
  // The folder as the player finds it, whatever folder the program runs in.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(task->file->request().localFile, ec);
  if (ec) folder = task->file->request().localFile;
  folder = folder.lexically_normal().parent_path();
  AppendTrace("disk full:" + task->file->request().localFile + "\n");
  FinishTask(std::move(task), kDownloadDiskFull, folder.string() + "/", true);
}

void DownloadManager::CheckVerifications() {
  // Take the judged tasks out first: a callback may queue or cancel downloads.
  std::vector<std::pair<TaskPtr, std::string>> ready;
  for (auto it = verifying_.begin(); it != verifying_.end();) {
    FileDownload& file = *(*it)->file;
    FileHasher* hasher = file.hasher();
    std::string computed;
    if (hasher && !hasher->Finished(&computed)) {
      // Woken when it ends; asked first, then looked at again, so an end
      // in between is not missed.
      WakeOnHasherProgress(*hasher);
      if (!hasher->Finished(&computed)) {
        ++it;
        continue;
      }
    }
    if (hasher) {
      read_back_bytes_ += hasher->read_back();
      file.DropHasher();
    }
    ready.emplace_back(std::move(*it), computed);
    it = verifying_.erase(it);
  }
  for (auto& [task, computed] : ready) {
    const FileRequest& request = task->file->request();
    if (!computed.empty() && computed == request.md5) {
      MarkFileChecked(request.localFile, request.md5);
      FinishTask(std::move(task), kDownloadOk, "", true);
    } else {
      AppendTrace(request.urlPath + ":" + request.md5 + "!=" + computed + "\n");
      if (ending_) {
        DropDamagedFile(std::move(task));
      } else {
        RetryAfterMd5Mismatch(std::move(task));
      }
    }
  }
}

void DownloadManager::DropDamagedFile(TaskPtr task) {
  // While the downloads end nothing is fetched again: the damaged file and
  // its record go, and the next start fetches it afresh without hashing it.
  FileDownload& file = *task->file;
  platform::RemoveFileIfPresent(file.local_file());
  file.RemoveRecord();
  feed_.AddDownloaded(-file.request().size);
  FinishTask(std::move(task), kDownloadOk, "replace", false);
}

void DownloadManager::RetryAfterMd5Mismatch(TaskPtr task) {
  if (!RotateAttempt(*task)) {
    FinishTask(std::move(task), kDownloadMd5Mismatch, "check md5 error", true);
    return;
  }
  FileDownload& file = *task->file;
  platform::RemoveFileIfPresent(file.local_file());
  file.RemoveRecord();
  feed_.AddDownloaded(-file.request().size);
  starter_.Queue(task->file, task->retry, task->mirror);
  FinishTask(std::move(task), kDownloadOk, "replace", false);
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
