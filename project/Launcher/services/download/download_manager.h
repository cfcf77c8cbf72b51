// The download service of the launcher: whole files fetched from a list of
// mirrors as ranged HTTP(S) transfers in parts, several at once on one libcurl
// multi handle. A queued file waits as its plain request; it becomes a
// FileDownload only when a transfer is free for it: its request (the file
// and its mirrors), its unfinished parts with their resume record, and the
// MD5 check that judges the finished file; each part's transfer (its
// attempt and its writer) points to it. So a job of 100,000 files costs the
// threads, open files and objects of the few that run, and its disk work
// (the file made and sized, its record) happens when its transfer starts.
// Around it: the speed limit's budget, the job's statistics, the synchronous
// requests and the usage-event queue,
// each a class of its own.
//
// The manager owns the pieces of the download path and wires them; each
// keeps its own data:
// - DownloadQueue: the queued requests and their admission, a bounded number
//   at a look at the transfers;
// - FileStarter: how an admitted file starts (resumed, taken as present,
//   checked first, or made afresh in parts), and the ends of the checks of
//   present files (PresentFileChecks hashes them on its threads);
// - TransferPool: the parts waiting, transferring and waiting for their
//   file's hash, and the libcurl handles;
// - TransferReceiver: the data that arrives, through libcurl's callbacks;
// - TransferJudge: the transfers that end and the files that come whole;
// - PartRecords: the parts' resume records handed to their writer;
// - StatisticsFeed and LocalFileMaker: the statistics' feed, and the files
//   made and their folders.
// The manager itself keeps the pump (one look at the transfers runs the
// pieces in order), the pause, the speed limit and the end of the downloads.
//
// The manager lives on the worker thread: everything but `paused()`,
// `Stop()` and `ApplySpeedLimit()` is called there. When the worker runs an
// I/O loop, the transfers join it (TransferDriver): the worker sleeps until a
// socket is ready or a time the transfers need comes (libcurl's, the speed
// limit's refill, a record's hand-over, a progress report) or a hasher has
// made the progress a transfer waits for. Without one, PumpTransfers drives
// them for a bounded time at a call. It reaches the program around it only
// through its DownloadHost, and tells it of progress, speed, pause and checks
// as events.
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
#include "project/Launcher/services/download/download_queue.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/download/download_statistics.h"
#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/download_tuning.h"
#include "project/Launcher/services/download/file_download.h"
#include "project/Launcher/services/download/file_hasher.h"
#include "project/Launcher/services/download/file_request.h"
#include "project/Launcher/services/download/file_starter.h"
#include "project/Launcher/services/download/hash_finisher.h"
#include "project/Launcher/services/download/local_file_maker.h"
#include "project/Launcher/services/download/part_records.h"
#include "project/Launcher/services/download/present_file_checks.h"
#include "project/Launcher/services/download/request_client.h"
#include "project/Launcher/services/download/resume_info.h"
#include "project/Launcher/services/download/resume_record_writer.h"
#include "project/Launcher/services/download/statistics_feed.h"
#include "project/Launcher/services/download/thread_starter.h"
#include "project/Launcher/services/download/transfer_budget.h"
#include "project/Launcher/services/download/transfer_driver.h"
#include "project/Launcher/services/download/transfer_judge.h"
#include "project/Launcher/services/download/transfer_pool.h"
#include "project/Launcher/services/download/transfer_receiver.h"
#include "project/Launcher/services/events/usage_event_queue.h"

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
  using WriteFault = TransferReceiver::WriteFault;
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
  void DownloadFile(FileRequest request) override { queue_.DownloadFile(std::move(request)); }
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
  size_t pending_count() const { return queue_.size() + transfers_.pending_count(); }
  size_t active_count() const { return transfers_.active_count(); }
  size_t verifying_count() const { return transfers_.verifying_count(); }
  size_t checking_count() const { return checks_.size(); }
  // Bytes of the checked downloads that their hash read back from the disk
  // (they arrived out of order, or before a resume); the rest was hashed
  // straight from the receive buffer.
  int64_t read_back_bytes() const { return judge_.read_back_bytes(); }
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
  void SampleSpeed() { feed_.SampleSpeed(); }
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

 private:
  using TaskPtr = TransferPool::TaskPtr;
  int64_t Now() const { return clock_(); }

  // Before the downloads end: the transfers that have asked take the bytes
  // that have arrived and keep arriving (the speed limit does not hold them),
  // until every one has its answer and none receives for a moment, for at
  // most a second. A file that so comes whole is checked and marked, a
  // part's record holds every byte that reached the program. Nothing starts
  // meanwhile and no outcome is told.
  void TakeArrivedData();

  // One look at the transfers after libcurl ran: finished ones judged,
  // queued ones started, held ones released, records handed over; then the
  // next time a look is needed is planned.
  void Service();
  void PlanNextService();
  bool HasTransferWork() const;

  void ReadCompletions();
  void StartPendingTasks();
  void ReleaseHeldTransfers();
  // Lifts the pause of |easy| when a transfer still runs on it; a transfer
  // whose held data the write refuses then (a full disk) ends as failed.
  void ContinueTransfer(CURL* easy);

  DownloadHost* host_ = nullptr;
  DownloadHost default_host_;
  DownloadTuning tuning_;
  std::function<int64_t()> clock_;
  WriteFault write_fault_;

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
  // Wakes the worker as each check ends.
  PresentFileChecks checks_{threads_, [this] { driver_.Wake(); }};
  TransferBudget budget_;
  DownloadStatistics stats_;
  DownloadTrace trace_;
  int64_t pump_tick_ = 0;  // time of the current look at the transfers
  StatisticsFeed feed_{stats_, clock_, pump_tick_, paused_};
  // Whether TakeArrivedData runs.
  bool ending_ = false;
  // A file failed: its job ends, nothing starts until the next request.
  bool failure_told_ = false;
  LocalFileMaker files_;

  // The pieces of the download path, each after what it uses.
  // The parts waiting for a transfer, the ones transferring and the last
  // parts whose file is being hashed; each points to its file's FileDownload.
  TransferPool transfers_{host_, tuning_, driver_, files_, trace_, pump_tick_,
                          TransferReceiver::Callbacks()};
  PartRecords part_records_{transfers_, pump_tick_};
  TransferReceiver receiver_{running_, ending_, transfers_, part_records_,
                             budget_, feed_, trace_, write_fault_};
  FileStarter starter_{host_,      tuning_,   running_, ending_, files_, transfers_,
                       receiver_, finisher_, checks_,  feed_,   trace_};
  TransferJudge judge_{running_, ending_,   failure_told_, transfers_, part_records_,
                       starter_, finisher_, feed_,         trace_};
  // Files queued and not yet started, as their requests.
  DownloadQueue queue_{tuning_,  failure_told_, driver_,  transfers_, checks_,
                       records_, threads_,      starter_, judge_,     trace_};

  RequestClient requests_{running_};
  UsageEventQueue events_;
  int64_t service_runs_ = 0;
};
