// The download service of the launcher: whole files fetched from a list of
// mirrors as ranged HTTP(S) transfers in parts, several at once on one libcurl
// multi handle. A queued file waits as its plain request; it becomes a
// FileDownload only when a transfer is free for it: its request (the file
// and its mirrors), its unfinished parts with their resume record, and the
// MD5 check that judges the finished file; each part's transfer (its
// attempt and its writer) points to it. So a job of 100,000 files costs the
// threads, open files and objects of the few that run, and its disk work
// (the file made and sized, its record) happens when its transfer starts. Around it: the speed limit's budget,
// the job's statistics, the synchronous requests and the usage-event queue,
// each a class of its own.
//
// The manager lives on the worker thread: everything but `paused()`,
// `Stop()` and `ApplySpeedLimit()` is called there. When the worker runs an
// I/O loop, the transfers join it (TransferDriver): the worker sleeps until a
// socket is ready or a time the transfers need comes (libcurl's, the speed
// limit's refill, a record's hand-over, a progress report) or a hasher has
// made the progress a transfer waits for. Without one, PumpTransfers drives
// them for a bounded time at a call. It reaches the program
// around it only through its DownloadHost, and tells it of progress, speed,
// pause and checks as events.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_host.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/download/download_statistics.h"
#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/file_download.h"
#include "project/Launcher/services/download/file_hasher.h"
#include "project/Launcher/services/download/file_request.h"
#include "project/Launcher/services/download/hash_finisher.h"
#include "project/Launcher/services/download/present_file_checks.h"
#include "project/Launcher/services/download/request_client.h"
#include "project/Launcher/services/download/resume_info.h"
#include "project/Launcher/services/download/resume_record_writer.h"
#include "project/Launcher/services/download/thread_starter.h"
#include "project/Launcher/services/download/transfer_budget.h"
#include "project/Launcher/services/download/transfer_driver.h"
#include "project/Launcher/services/events/usage_event_queue.h"

// Figures that the tests and the benchmark may change; the defaults are the
// launcher's.
struct DownloadTuning {
  int64_t partSize = 0x2000000;        // 32 MiB
  int maxActive = 5;                   // transfers at once
  int connectTimeoutSeconds = 10;
  // A transfer that receives less than one byte a second for this long has
  // stalled and fails; a slow but moving one never does.
  int stallSeconds = 20;
  int pumpBudgetMs = 10;               // longest a pump call runs
  int64_t maxAnswerBytes = 64 << 20;   // bound of a request's answer in memory
  long receiveBufferBytes = 500000;
  // A file up to this size is hashed on the worker alone; a larger one also
  // gets a hashing thread while it downloads, for the bytes that arrived out
  // of order (its bytes that come in order are hashed on the worker too,
  // straight from the receive buffer).
  int64_t inlineHashBytes = int64_t{4} << 20;
};

class DownloadManager final : public DownloadService {
 public:
  static constexpr int32_t kAttemptsPerMirror = RequestClient::kAttemptsPerMirror;
  static constexpr int64_t kNoMinSpeed = DownloadStatistics::kNoMinSpeed;

  // The process-wide manager.
  static DownloadManager& GetInstance();

  DownloadManager();
  ~DownloadManager() override;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // --- life ---
  // Worker thread, once. The host must outlive the manager.
  void Init(DownloadHost* host, const DownloadTuning& tuning = DownloadTuning());
  // Any thread: every loop, callback and request stops; requests in progress
  // abort promptly.
  void Stop() { running_ = false; }
  bool running() const { return running_; }
  // Worker thread, after Stop: cancels every transfer, drops queued events and
  // releases every handle.
  void Shutdown();
  // Clock of the manager in milliseconds (monotonic); tests may replace it.
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
  // Tests: an errno that the write of a file at an offset fails with instead
  // of writing (0: it writes). Kept across Init.
  using WriteFault = std::function<int(const std::string& localFile, int64_t offset)>;
  void SetWriteFault(WriteFault fault) { write_fault_ = std::move(fault); }
  // Tests: how the hashing threads are made (one that throws refuses them).
  // Worker thread, while nothing is queued.
  void SetThreadFactory(ThreadStarter::Factory factory) {
    threads_ = ThreadStarter(std::move(factory));
  }

  // --- servers ---
  // The download servers: |urls| unless the gate configuration names its own.
  void SetDlcUrls(const std::vector<std::string>& urls) override { dlc_urls_ = DlcUrlsFor(urls); }
  std::vector<std::string> DlcUrlsFor(const std::vector<std::string>& urls) const override;
  const std::vector<std::string>& gate_urls() const override { return gate_urls_; }
  const std::vector<std::string>& dlc_urls() const override { return dlc_urls_; }

  // --- downloads ---
  // Queues the file; its work starts when a transfer is free for it. A file
  // already present at its size without a resume record is checked against
  // its MD5 on a hashing thread first (the host hears of the check's
  // progress); it is fetched only when it differs.
  void DownloadFile(FileRequest request) override;
  // Takes the bytes already on their way first (TakeArrivedData), and judges
  // the files whose last part has come: now when their hash has ended, else
  // on its thread afterwards (their records say they are whole meanwhile).
  // It waits for no hash.
  void CancelAllTasks(int32_t mode) override;
  // Pauses every transfer (the pause toggle); ResumeTransfers undoes it.
  void PauseTransfers();
  void ResumeTransfers();
  bool paused() const { return paused_; }
  int32_t limit_mode() const { return limit_mode_; }
  // Files waiting for a transfer and parts waiting to start again.
  size_t pending_count() const { return waiting_.size() + pending_.size(); }
  size_t active_count() const { return active_.size(); }
  size_t verifying_count() const { return verifying_.size(); }
  size_t checking_count() const { return checks_.size(); }
  // Bytes of the checked downloads that their hash read back from the disk
  // (they arrived out of order, or before a resume); the rest was hashed
  // straight from the receive buffer.
  int64_t read_back_bytes() const { return read_back_bytes_; }
  // Resume records written to disk so far.
  int64_t record_writes() const { return records_.writes(); }

  // --- pump, statistics, limit ---
  // Driven by the worker's loop: one look at the transfers, without waiting.
  // Otherwise the transfers run for up to pumpBudgetMs, waiting on their
  // sockets meanwhile.
  void PumpTransfers();
  // True while the transfers need PumpTransfers called again and again:
  // they have work and no loop drives them.
  bool HasWork() const;
  // True while the worker's loop drives the transfers.
  bool loop_driven() const { return driver_.loop_driven(); }
  // Times the transfers were looked at (the service ran) so far.
  int64_t service_runs() const { return service_runs_; }
  // The job's statistics look at the bytes received; every running transfer
  // asks as libcurl reports its progress (about once a second at least).
  void SampleSpeed();
  void ResetSpeedStats() override { stats_.ResetSpeeds(Now()); }
  // Any thread; takes effect on the worker.
  void ApplySpeedLimit(int32_t mode);
  void ReportDownloadSpeed(const std::string& actionType) override {
    stats_.ReportSpeed(actionType, Now());
  }
  void ReportDownloadStats(const std::string& actionId, const std::string& eventName,
                           bool onlyWhileMoving) override {
    stats_.ReportStats(actionId, eventName, onlyWhileMoving, Now());
  }
  void AppendTrace(const std::string& line) { trace_.Append(line); }
  // Bytes per second for the limit mode (0 = none).
  int64_t ReceiveLimit(int32_t mode) const;

  // The job being downloaded, set by the state that queues it.
  void SetJob(int64_t totalBytes) override { stats_.SetJob(totalBytes, Now()); }
  int64_t total_bytes() const override { return stats_.total_bytes(); }
  int64_t downloaded_bytes() const override { return stats_.downloaded_bytes(); }
  int64_t speed() const { return stats_.speed(); }
  int64_t min_speed() const { return stats_.min_speed(); }
  int64_t max_speed() const { return stats_.max_speed(); }
  const std::string& slowest_file() const { return stats_.slowest_file(); }
  size_t sample_count() const { return stats_.sample_count(); }

  // --- synchronous requests ---
  // Each asks |mirrors| in order for |path| below them.
  bool ProbeRemoteFile(const std::vector<std::string>& mirrors, const std::string& path,
                       const std::string& body, ProbeDoneCallback callback, int32_t user) override {
    return requests_.Probe(mirrors, path, body, callback, user);
  }
  bool FetchUrlMemory(const std::string& url, const std::string& body, MemoryDoneCallback callback,
                      int32_t user) override {
    return requests_.FetchUrl(url, body, callback, user);
  }
  bool DownloadMemory(const std::vector<std::string>& mirrors, const std::string& path,
                      const std::string& body, MemoryDoneCallback callback, int32_t user) override {
    return requests_.FetchFromMirrors(mirrors, path, body, callback, user);
  }
  void PostJson(const std::string& body, const std::string& url) {
    requests_.PostJson(body, url, events_.TakesQuery(url));
  }
  const std::string& post_response() const { return requests_.post_response(); }

  // --- usage events ---
  void SendEvent(const std::string& body, const std::string& url, bool sendNow);
  void SendQueuedEvent() override;
  std::string GetAttributionUrl() const { return events_.attribution_url(); }
  const std::string& track_url() const { return events_.track_url(); }
  void SetEndpointsForTesting(const std::string& trackUrl, const std::string& attributionUrl) {
    events_.SetEndpoints(trackUrl, attributionUrl);
  }
  size_t queued_event_count() const override { return events_.size(); }

  // libcurl callbacks.
  static size_t OnWriteData(char* data, size_t size, size_t count, void* task);
  static size_t OnHeader(char* data, size_t size, size_t count, void* task);
  static int OnTransferProgress(void* task, curl_off_t dlTotal, curl_off_t dlNow,
                                curl_off_t ulTotal, curl_off_t ulNow);

 private:
  using TaskPtr = std::unique_ptr<DownloadTask>;
  using FilePtr = std::shared_ptr<FileDownload>;
  int64_t Now() const { return clock_(); }
  void FillHandlePool();
  // The multi handle, made on first use; false when libcurl is unavailable.
  bool EnsureMulti();
  void ConfigureHandle(CURL* easy) const;

  // Takes the next waiting file into the transfers' lists when there is room
  // for it; false when none was taken.
  bool AdmitNextFile();
  // The waiting file at the front as a FileDownload, queued; a failure to
  // allocate fails that file only.
  void AdmitFile(FileRequest request);

  // Queues the request from the attempt |retry| on |mirror|: resumed from
  // its record, taken as it is, checked first, or fetched afresh.
  void Queue(const FilePtr& download, int32_t retry, int32_t mirror);
  // A present file without a record, as |look| found it: taken when its mark
  // proves it, fetched afresh at another size, else checked first.
  void QueueUnrecordedFile(const FilePtr& download, const CheckedLook& look, int32_t retry,
                           int32_t mirror);
  // A present file proved complete: its record goes, its bytes count as
  // downloaded, and its outcome is told.
  void TakePresentFile(FileDownload& download);
  // Divides the file, writes its first record and queues its parts.
  void StartFreshFile(const FilePtr& download, int32_t retry, int32_t mirror);
  void QueueParts(const std::vector<PartInfo>& parts, const FilePtr& download, int32_t retry,
                  int32_t mirror);
  void CreateTask(const PartInfo& part, const FilePtr& download, int32_t retry, int32_t mirror);
  bool StartTask(DownloadTask& task, std::string* error);
  void FinishTask(TaskPtr task, int32_t result, const std::string& message, bool callBack);
  void ReleaseTaskHandles(DownloadTask& task);
  // Ends every other part of a file that has failed, without callbacks: a
  // file gets one outcome. Its resume record stays for a later attempt.
  void AbandonFile(FileDownload& file);
  bool IsTaskRunning(const DownloadTask* task) const;
  std::vector<CURL*> ActiveHandles() const;
  // Advances retry and mirror; true while a mirror is left.
  bool RotateAttempt(DownloadTask& task) const;
  void Requeue(TaskPtr task) { pending_.push_back(std::move(task)); }
  // The file's hasher (a new one when |restart|); null after telling the
  // file's failure when no thread could be made for it.
  FileHasher* StartFileHasher(FileDownload& file, bool restart);
  // Ends the transfers whose file another transfer now takes whole.
  void DropSupersededTasks();

  // Judges the present files whose check is done: complete, or fetched.
  void CheckPresentFiles();

  // Before the downloads end: the transfers that have asked take the bytes
  // that have arrived and keep arriving (the speed limit does not hold them),
  // until every one has its answer and none receives for a moment, for at
  // most a second. A file that so comes whole is checked and marked, a
  // part's record holds every byte that reached the program. Nothing starts
  // meanwhile and no outcome is told.
  void TakeArrivedData();
  // Judges the files whose last part has come and whose hash has ended as
  // CheckVerifications does; the hashes still running finish on their
  // threads (the finisher marks their files), each file's record saying it
  // is whole meanwhile. Nothing waits for a hash.
  void JudgeVerifyingFiles();
  // The transfers that have not sent their request yet end at once: they
  // ask nothing while the downloads end.
  void DropUnaskedTransfers();
  // True while a transfer has asked and no answer has come yet.
  bool AwaitsAnAnswer() const;
  // Outcomes reach the files' requesters: not while stopping or ending.
  bool Tells() const { return running_ && !ending_; }

  // Hands the task's file's record to the record writer; |now| writes it at
  // once instead of within the second.
  void SaveTaskRecord(const DownloadTask& task, bool now = false);
  // Hands the records of parts that moved since their last hand-over to the
  // writer, at most five times a second a part: a part that goes quiet has
  // its record exact within about a second.
  void HandOverRecords();
  // Every file's record to the byte, written at once.
  void SaveAllRecordsNow();
  size_t WriteTaskData(DownloadTask& task, const char* data, size_t n);
  // The |n| bytes at the part's next byte reached the file: they are hashed
  // or kept for the hash, counted, and the part moves past them.
  void TakeWrittenBytes(DownloadTask& task, const char* data, size_t n, bool atPrefix);
  // The server ignored the range and sends the whole file: this transfer
  // takes the whole file from byte 0, the file's other parts end.
  void TakeWholeFile(DownloadTask& task);
  void OnTransferDone(CURLMsg* message);
  void JudgeUnfinishedPart(TaskPtr task, CURLcode result, int status);
  // The mirror's copy of the task's file has another size than the map's:
  // the file is fetched afresh from the next mirror; it fails once every
  // mirror has disagreed.
  void RetryAfterSizeMismatch(TaskPtr task, int64_t servedSize);
  // Keeps the part's next byte current and lets the file's hasher follow.
  void NoteProgress(const DownloadTask& task);
  // Hashers that have nothing else to do take the final bytes not handed
  // over yet.
  void FlushHashers();
  // Judges files whose last part has ended once their MD5 is known.
  void CheckVerifications();
  void RetryAfterMd5Mismatch(TaskPtr task);
  // The same while the downloads end: the file and its record go, nothing
  // is fetched.
  void DropDamagedFile(TaskPtr task);
  // A write found the disk full: the file ends with kDownloadDiskFull and its
  // record as far as its parts had written.
  void StopForFullDisk(TaskPtr task);
  void AddDownloaded(int64_t delta) { stats_.AddDownloaded(delta, pump_tick_, paused_); }
  // The file made anew (emptied), open for writing; -1 with the reason.
  int OpenFreshFile(const std::string& localFile, std::string* error);
  // The same, sized and closed.
  bool PrepareFreshFile(const std::string& localFile, int64_t size, std::string* error);
  // Makes the folder of |file| and those above it; false when it cannot be.
  bool CreateParentFolder(const std::string& file);

  // One look at the transfers after libcurl ran: finished ones judged,
  // queued ones started, held ones released, records handed over; then the
  // next time a look is needed is planned.
  void Service();
  void PlanNextService();
  // The worker is woken when |hasher| has made progress.
  void WakeOnHasherProgress(FileHasher& hasher);
  bool HasTransferWork() const;

  void ReadCompletions();
  void StartPendingTasks();
  std::list<TaskPtr>::iterator NextTaskToStart();
  void ReleaseHeldTransfers();
  // Lifts the pause of |easy| when a transfer still runs on it; a transfer
  // whose held data the write refuses then (a full disk) ends as failed.
  void ContinueTransfer(CURL* easy);

  DownloadHost* host_ = nullptr;
  DownloadHost default_host_;
  DownloadTuning tuning_;
  std::function<int64_t()> clock_;
  WriteFault write_fault_;

  CURLM* multi_ = nullptr;
  // Outlives the hashers (declared before them): they wake it.
  TransferDriver driver_{[this] { Service(); }};
  std::atomic<bool> running_{false};
  std::atomic<bool> paused_{false};
  int32_t limit_mode_ = 0;
  std::vector<std::string> gate_urls_;
  std::vector<std::string> dlc_urls_;
  // Outlive the files in download (declared before the lists that hold
  // them): they hand the writer their records and take their hashing threads
  // from the starter.
  ResumeRecordWriter records_;
  ThreadStarter threads_;
  // The hashes that go on after their job ended (takes threads from the
  // starter, so declared after it).
  HashFinisher finisher_{threads_};
  // Files queued and not yet started, as their requests.
  std::deque<FileRequest> waiting_;
  int admits_left_ = 0;  // in this look at the transfers
  // A file failed: its job ends, nothing starts until the next request.
  bool failure_told_ = false;
  std::string last_folder_made_;
  // The folder of the file made or opened last was made by this run (it did
  // not exist before).
  bool in_new_folder_ = false;
  // The parts waiting for a transfer and the ones transferring; each points
  // to its file's FileDownload.
  std::list<TaskPtr> pending_;
  std::list<TaskPtr> active_;
  std::list<CURL*> idle_handles_;
  mutable std::mutex lock_;  // guards active_
  std::list<TaskPtr> verifying_;  // last parts whose file is being hashed
  // Wakes the worker as each check ends.
  PresentFileChecks checks_{threads_, [this] { driver_.Wake(); }};
  TransferBudget budget_;
  DownloadStatistics stats_;
  DownloadTrace trace_;
  RequestClient requests_{running_};
  UsageEventQueue events_;
  int64_t pump_tick_ = 0;
  int64_t read_back_bytes_ = 0;
  // Bytes the transfers wrote, and whether TakeArrivedData runs.
  int64_t taken_bytes_ = 0;
  bool ending_ = false;
  int64_t service_runs_ = 0;
};
