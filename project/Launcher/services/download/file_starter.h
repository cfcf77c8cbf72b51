// Starts a file taken from the queue, or again after a failed attempt: a
// file of size 0 is made at once; one with a usable resume record queues its
// missing parts; one present and proved complete (its check mark, or its MD5
// checked on a hashing thread) is taken as it is; any other is made afresh,
// divided into parts and queued. The checks of present files end here too: a
// file whose digest matches is taken, one that differs is fetched afresh.
//
// Worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_host.h"
#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/download_tuning.h"
#include "project/Launcher/services/download/file_download.h"
#include "project/Launcher/services/download/hash_finisher.h"
#include "project/Launcher/services/download/local_file_maker.h"
#include "project/Launcher/services/download/present_file_checks.h"
#include "project/Launcher/services/download/resume_info.h"
#include "project/Launcher/services/download/statistics_feed.h"
#include "project/Launcher/services/download/transfer_pool.h"
#include "project/Launcher/services/download/transfer_receiver.h"

class FileStarter {
 public:
  using FilePtr = std::shared_ptr<FileDownload>;

  // |host| is read at each use (the manager's Init replaces it); outcomes
  // reach the requesters while |running| and not |ending|.
  FileStarter(DownloadHost* const& host, const DownloadTuning& tuning,
              const std::atomic<bool>& running, const bool& ending, LocalFileMaker& files,
              TransferPool& transfers, TransferReceiver& receiver, HashFinisher& finisher,
              PresentFileChecks& checks, StatisticsFeed& feed, DownloadTrace& trace);

  // Queues the request from the attempt |retry| on |mirror|: resumed from
  // its record, taken as it is, checked first, or fetched afresh.
  void Queue(const FilePtr& download, int32_t retry, int32_t mirror);
  // The file's hasher (a new one when |restart|); null after telling the
  // file's failure when no thread could be made for it.
  FileHasher* StartFileHasher(FileDownload& file, bool restart);
  // Judges the present files whose check is done: complete, or fetched.
  void CheckPresentFiles();

 private:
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
  // Outcomes reach the files' requesters: not while stopping or ending.
  bool Tells() const { return running_ && !ending_; }
  int64_t Now() const { return feed_.Now(); }
  void AppendTrace(const std::string& line) { trace_.Append(line); }

  DownloadHost* const& host_;
  const DownloadTuning& tuning_;
  const std::atomic<bool>& running_;
  const bool& ending_;
  LocalFileMaker& files_;
  TransferPool& transfers_;
  TransferReceiver& receiver_;
  HashFinisher& finisher_;
  PresentFileChecks& checks_;
  StatisticsFeed& feed_;
  DownloadTrace& trace_;
};
