// The files queued for download, as their plain requests, and their
// admission: a file becomes a FileDownload (and is started) only when a
// transfer is free for it, so a job of 100,000 files costs the objects,
// threads and open files of the few that run. A look at the transfers
// admits a bounded number of files, so files that need no transfer (present
// and checked) do not keep the worker from the running ones for long.
//
// Worker thread.
#pragma once

#include <cstddef>
#include <deque>

#include "project/Launcher/services/download/download_trace.h"
#include "project/Launcher/services/download/download_tuning.h"
#include "project/Launcher/services/download/file_request.h"
#include "project/Launcher/services/download/file_starter.h"
#include "project/Launcher/services/download/present_file_checks.h"
#include "project/Launcher/services/download/resume_record_writer.h"
#include "project/Launcher/services/download/thread_starter.h"
#include "project/Launcher/services/download/transfer_driver.h"
#include "project/Launcher/services/download/transfer_judge.h"
#include "project/Launcher/services/download/transfer_pool.h"

class DownloadQueue {
 public:
  // |failureTold|: a file failed, its job ends and nothing is admitted until
  // the next request. |records| and |threads| outlive the files admitted.
  DownloadQueue(const DownloadTuning& tuning, bool& failureTold, TransferDriver& driver,
                TransferPool& transfers, PresentFileChecks& checks, ResumeRecordWriter& records,
                const ThreadStarter& threads, FileStarter& starter, TransferJudge& judge,
                DownloadTrace& trace);

  // Queues the file, or tells at once why it can never be served.
  void DownloadFile(FileRequest request);
  // A look at the transfers begins: it may admit files anew.
  void BeginLook();
  // Takes the next waiting file into the transfers' lists when there is room
  // for it; false when none was taken.
  bool AdmitNextFile();
  // True when files wait that this look had no admissions left for.
  bool LeftForNextLook() const { return admits_left_ <= 0 && !waiting_.empty(); }
  bool empty() const { return waiting_.empty(); }
  size_t size() const { return waiting_.size(); }
  // Forgets every waiting file, its memory too.
  void Clear();

 private:
  // The waiting file at the front as a FileDownload, queued; a failure to
  // allocate fails that file only.
  void AdmitFile(FileRequest request);
  void AppendTrace(const std::string& line) { trace_.Append(line); }

  const DownloadTuning& tuning_;
  bool& failure_told_;
  TransferDriver& driver_;
  TransferPool& transfers_;
  PresentFileChecks& checks_;
  ResumeRecordWriter& records_;
  const ThreadStarter& threads_;
  FileStarter& starter_;
  TransferJudge& judge_;
  DownloadTrace& trace_;
  std::deque<FileRequest> waiting_;
  int admits_left_ = 0;  // in this look at the transfers
};
