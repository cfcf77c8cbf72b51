// Judges what the transfers bring: a part's transfer that ended (finished,
// failed, answered with another size than the map's, stopped by a full
// disk), and a file whose last part has come once its MD5 is known. A part
// is tried again on the same or the next mirror, a file fetched afresh after
// a size or MD5 mismatch, and every file gets one outcome, told to its
// requester; a failure ends the file's other parts, keeping its record.
//
// Worker thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/file_starter.h"
#include "project/Launcher/services/download/hash_finisher.h"
#include "project/Launcher/services/download/part_records.h"
#include "project/Launcher/services/download/request_client.h"
#include "project/Launcher/services/download/statistics_feed.h"
#include "project/Launcher/services/download/transfer_pool.h"

class TransferJudge {
 public:
  using TaskPtr = TransferPool::TaskPtr;
  static constexpr int32_t kAttemptsPerMirror = RequestClient::kAttemptsPerMirror;

  // Outcomes reach the requesters while |running| and not |ending|, which
  // JudgeVerifyingFiles sets while it runs; a failure told sets
  // |failureTold| (nothing starts until the next request).
  TransferJudge(const std::atomic<bool>& running, bool& ending, bool& failureTold,
                TransferPool& transfers, PartRecords& records, FileStarter& starter,
                HashFinisher& finisher, StatisticsFeed& feed, DownloadTrace& trace);

  void OnTransferDone(CURLMsg* message);
  // Judges files whose last part has ended once their MD5 is known.
  void CheckVerifications();
  // Judges the files whose last part has come and whose hash has ended as
  // CheckVerifications does; the hashes still running finish on their
  // threads (the finisher marks their files), each file's record saying it
  // is whole meanwhile. Nothing waits for a hash.
  void JudgeVerifyingFiles();
  void FinishTask(TaskPtr task, int32_t result, const std::string& message, bool callBack);
  // Ends every other part of a file that has failed, without callbacks: a
  // file gets one outcome. Its resume record stays for a later attempt.
  void AbandonFile(FileDownload& file);
  // Advances retry and mirror; true while a mirror is left.
  bool RotateAttempt(DownloadTask& task) const;
  // Bytes of the checked downloads that their hash read back from the disk.
  int64_t read_back_bytes() const { return read_back_bytes_; }

 private:
  void JudgeUnfinishedPart(TaskPtr task, CURLcode result, int status);
  // The mirror's copy of the task's file has another size than the map's:
  // the file is fetched afresh from the next mirror; it fails once every
  // mirror has disagreed.
  void RetryAfterSizeMismatch(TaskPtr task, int64_t servedSize);
  void RetryAfterMd5Mismatch(TaskPtr task);
  // The same while the downloads end: the file and its record go, nothing
  // is fetched.
  void DropDamagedFile(TaskPtr task);
  // A write found the disk full: the file ends with kDownloadDiskFull and its
  // record as far as its parts had written.
  void StopForFullDisk(TaskPtr task);
  // Outcomes reach the files' requesters: not while stopping or ending.
  bool Tells() const { return running_ && !ending_; }
  void AppendTrace(const std::string& line) { trace_.Append(line); }

  const std::atomic<bool>& running_;
  bool& ending_;
  bool& failure_told_;
  TransferPool& transfers_;
  PartRecords& part_records_;
  FileStarter& starter_;
  HashFinisher& finisher_;
  StatisticsFeed& feed_;
  DownloadTrace& trace_;
  // The last parts whose file is being hashed (the pool's list).
  std::list<TaskPtr>& verifying_;
  int64_t read_back_bytes_ = 0;
};
