// Takes the data that arrives for the running transfers: libcurl's header,
// write and progress callbacks of each part. A part's bytes are written at
// its offset, hashed (or kept for its file's hasher), counted, and its
// record follows them; a transfer is held (paused) while the speed limit's
// budget is spent or its file's hasher falls behind. A server that ignores
// the range and sends the whole file has the transfer take the whole file.
//
// Worker thread: libcurl calls back inside the multi handle's calls there.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/part_records.h"
#include "project/Launcher/services/download/statistics_feed.h"
#include "project/Launcher/services/download/transfer_budget.h"
#include "project/Launcher/services/download/transfer_pool.h"

class TransferReceiver {
 public:
  // Tests: an errno that the write of a file at an offset fails with instead
  // of writing (0: it writes).
  using WriteFault = std::function<int(const std::string& localFile, int64_t offset)>;

  // |running| false ends every transfer at its next callback; |ending| (the
  // downloads end) lets the bytes on their way through whatever the budget.
  TransferReceiver(const std::atomic<bool>& running, const bool& ending, TransferPool& transfers,
                   PartRecords& records, TransferBudget& budget, StatisticsFeed& feed,
                   DownloadTrace& trace, const WriteFault& writeFault);

  // The callbacks to give every transfer's handle; each takes the transfer's
  // DownloadTask, whose owner is this receiver.
  static TransferPool::Callbacks Callbacks();
  static size_t OnWriteData(char* data, size_t size, size_t count, void* task);
  static size_t OnHeader(char* data, size_t size, size_t count, void* task);
  static int OnTransferProgress(void* task, curl_off_t dlTotal, curl_off_t dlNow,
                                curl_off_t ulTotal, curl_off_t ulNow);

  // Bytes the transfers wrote so far.
  int64_t taken_bytes() const { return taken_bytes_; }

 private:
  size_t WriteTaskData(DownloadTask& task, const char* data, size_t n);
  // The |n| bytes at the part's next byte reached the file: they are hashed
  // or kept for the hash, counted, and the part moves past them.
  void TakeWrittenBytes(DownloadTask& task, const char* data, size_t n, bool atPrefix);
  // The server ignored the range and sends the whole file: this transfer
  // takes the whole file from byte 0, the file's other parts end.
  void TakeWholeFile(DownloadTask& task);
  // Keeps the part's next byte current and lets the file's hasher follow.
  void NoteProgress(const DownloadTask& task);
  void AppendTrace(const std::string& line) { trace_.Append(line); }

  const std::atomic<bool>& running_;
  const bool& ending_;
  TransferPool& transfers_;
  PartRecords& part_records_;
  TransferBudget& budget_;
  StatisticsFeed& feed_;
  DownloadTrace& trace_;
  const WriteFault& write_fault_;
  int64_t taken_bytes_ = 0;
};
