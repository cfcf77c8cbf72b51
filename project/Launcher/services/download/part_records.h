// Hands the parts' progress to the resume record writer: a moving part's
// record at most every kHandOverMs, a part that ends at once, and every
// file's record to the byte when the downloads pause or end. With the
// writer's own period a record follows its part's bytes within about 200 ms,
// so a kill at any instant costs at most that much of the transfers.
//
// Worker thread.
#pragma once

#include <cstdint>

#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/transfer_pool.h"

class PartRecords {
 public:
  // A part's record is handed to the writer at most this often (ms).
  static constexpr int64_t kHandOverMs = 100;

  // |pumpTick| is the time of the current look at the transfers.
  PartRecords(TransferPool& transfers, const int64_t& pumpTick);

  // Hands the task's file's record to the record writer; |now| writes it at
  // once instead of within the second.
  void SaveTaskRecord(const DownloadTask& task, bool now = false);
  // Hands the records of parts that moved since their last hand-over to the
  // writer, at most five times a second a part: a part that goes quiet has
  // its record exact within about a second.
  void HandOverRecords();
  // Every file's record to the byte, written at once.
  void SaveAllRecordsNow();

 private:
  using TaskPtr = TransferPool::TaskPtr;

  TransferPool& transfers_;
  const int64_t& pump_tick_;
};
