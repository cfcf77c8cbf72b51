#include "project/Launcher/services/download/download_queue.h"

#include <new>

namespace {

// Waiting files taken in at one look at the transfers at most: files that
// need no transfer (present and checked) do not keep the worker from the
// running ones for long.
constexpr int kAdmitsPerService = 256;
// Files whose presence is being checked, at most at once.
constexpr size_t kMaxQueuedChecks = 64;

}  // namespace

DownloadQueue::DownloadQueue(const DownloadTuning& tuning, bool& failureTold,
                             TransferDriver& driver, TransferPool& transfers,
                             PresentFileChecks& checks, ResumeRecordWriter& records,
                             const ThreadStarter& threads, FileStarter& starter,
                             TransferJudge& judge, DownloadTrace& trace)
    : tuning_(tuning),
      failure_told_(failureTold),
      driver_(driver),
      transfers_(transfers),
      checks_(checks),
      records_(records),
      threads_(threads),
      starter_(starter),
      judge_(judge),
      trace_(trace) {}

void DownloadQueue::DownloadFile(FileRequest request) {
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

bool DownloadQueue::AdmitNextFile() {
  // Room for one more file: its transfer can start now (no part waits for
  // one), and the files still being hashed or checked stay few.
  if (waiting_.empty() || admits_left_ <= 0 || !transfers_.pending().empty() ||
      transfers_.verifying_count() >= static_cast<size_t>(tuning_.maxActive) ||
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

void DownloadQueue::AdmitFile(FileRequest request) {
  std::shared_ptr<const FileRequest> shared;
  std::shared_ptr<FileDownload> download;
  try {
    const ThreadStarter* hashThreads = request.size > tuning_.inlineHashBytes ? &threads_ : nullptr;
    shared = std::make_shared<const FileRequest>(std::move(request));
    download = std::make_shared<FileDownload>(shared, records_, hashThreads);
    starter_.Queue(download, 0, 0);
  } catch (const std::bad_alloc&) {
    // The file fails alone; whatever of it was queued goes with it.
    if (download) judge_.AbandonFile(*download);
    const FileRequest& failed = shared ? *shared : request;
    AppendTrace("out of memory:" + failed.urlPath + "\n");
    if (failed.onDone) failed.onDone(failed.user, kDownloadStartFailed, failed.urlPath,
                                     "out of memory");
  }
}

void DownloadQueue::BeginLook() { admits_left_ = kAdmitsPerService; }

void DownloadQueue::Clear() {
  std::deque<FileRequest>().swap(waiting_);  // its memory goes too
}
