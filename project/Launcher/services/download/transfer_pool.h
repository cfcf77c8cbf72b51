// The transfers of the parts of the files in download: the parts waiting for
// a transfer, the ones transferring, each on an easy handle of one libcurl
// multi handle, and the last parts whose file is being hashed. The handles are made on the first transfer (libcurl with
// them) and reused from a pool; a part's transfer is its handle set up for
// its range on its mirror, writing through its part writer.
//
// Worker thread; the list of running transfers is guarded by its lock.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_host.h"
#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/download_tuning.h"
#include "project/Launcher/services/download/file_hasher.h"
#include "project/Launcher/services/download/local_file_maker.h"
#include "project/Launcher/services/download/transfer_driver.h"

class TransferPool {
 public:
  using TaskPtr = std::unique_ptr<DownloadTask>;
  // What libcurl calls as a transfer receives its header lines and data and
  // reports its progress; each gets the transfer's DownloadTask.
  struct Callbacks {
    curl_write_callback onData = nullptr;
    curl_write_callback onHeader = nullptr;
    curl_xferinfo_callback onProgress = nullptr;
  };

  // |host| is read at each start (the manager's Init replaces it); |pumpTick|
  // is the time of the current look at the transfers.
  TransferPool(DownloadHost* const& host, const DownloadTuning& tuning, TransferDriver& driver,
               LocalFileMaker& files, DownloadTrace& trace, const int64_t& pumpTick,
               Callbacks callbacks);
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  CURLM* multi() const { return multi_; }

  // --- the parts waiting for a transfer ---
  void Queue(TaskPtr task) { pending_.push_back(std::move(task)); }
  std::list<TaskPtr>& pending() { return pending_; }
  size_t pending_count() const { return pending_.size(); }
  // Out of the waiting parts, the one to start next.
  TaskPtr TakeNextToStart();

  // --- the running transfers ---
  // Sets the task's transfer up and adds it to the multi handle; false with
  // the reason when it cannot start.
  bool StartTask(DownloadTask& task, std::string* error);
  // The started task joins the running transfers.
  void AddActive(TaskPtr task);
  // Its file's descriptor closes and its handle returns to the pool.
  void ReleaseTaskHandles(DownloadTask& task);
  // Every running transfer, visited under the lock.
  template <typename Visit>
  void VisitActive(Visit&& visit) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& task : active_) visit(task);
  }
  size_t active_count() const { return active_.size(); }
  bool active_empty() const { return active_.empty(); }
  std::vector<CURL*> ActiveHandles() const;
  bool IsTaskRunning(const DownloadTask* task) const;
  // The running transfer on |easy|, out of the list; null when none runs
  // there.
  TaskPtr TakeActive(CURL* easy);
  // Every other part of |task|'s file ends silently: |task| takes the whole
  // file.
  void SupersedeOtherParts(const DownloadTask& task);
  // Ends the transfers whose file another transfer now takes whole.
  void DropSupersededTasks();
  // The transfers that have not sent their request yet wait again.
  void DropUnaskedTransfers();
  // True while a transfer has asked and no answer has come yet.
  bool AwaitsAnAnswer() const;

  // --- the last parts whose file is being hashed ---
  std::list<TaskPtr>& verifying() { return verifying_; }
  size_t verifying_count() const { return verifying_.size(); }

  // --- the files' hashers ---
  // Hashers that have nothing else to do take the final bytes not handed
  // over yet.
  void FlushHashers();
  // The worker is woken when |hasher| has made progress.
  void WakeOnHasherProgress(FileHasher& hasher);

  // Every part of |file|, waiting, running or verifying, out of the lists
  // with its handles released.
  std::list<TaskPtr> TakeFileTasks(const FileDownload& file);
  // Every part ends and its handles are released.
  void CancelAll();
  // The pooled handles go (the manager shuts down).
  void ReleaseIdleHandles();

 private:
  void FillHandlePool();
  // The multi handle, made on first use; false when libcurl is unavailable.
  bool EnsureMulti();
  void ConfigureHandle(CURL* easy) const;
  // The receive buffer for |task|'s transfer: no larger than the bytes it
  // asks for, at most the tuning's.
  long ReceiveBufferFor(const DownloadTask& task) const;
  void AppendTrace(const std::string& line) { trace_.Append(line); }

  DownloadHost* const& host_;
  const DownloadTuning& tuning_;
  TransferDriver& driver_;
  LocalFileMaker& files_;
  DownloadTrace& trace_;
  const int64_t& pump_tick_;
  const Callbacks callbacks_;

  CURLM* multi_ = nullptr;
  std::list<TaskPtr> pending_;
  std::list<TaskPtr> active_;
  std::list<CURL*> idle_handles_;
  mutable std::mutex lock_;  // guards active_
  std::list<TaskPtr> verifying_;
};
