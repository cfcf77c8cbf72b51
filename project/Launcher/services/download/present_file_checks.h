// Files already present at their size without a resume record wait here for
// their MD5 check before anything of them is fetched. A few hashing threads
// (as many as the machine has cores, up to four) take the checks in turn, so
// a repair of a game of many files reads and hashes on several cores at once
// and the worker never blocks on a large file. A hashing thread does the
// whole of a file's check: it opens the file, hashes it and, when the digest
// is the expected one, writes the file's check mark through the same open
// file; the worker is left only the file's outcome. A finished check wakes
// the worker unless an earlier one still waits for it to look (it takes
// every finished check at a look). The share of the queued bytes checked so
// far is the checks' progress.
//
// The worker adds and takes the checks; the hashing threads read the files
// and mark the ones that match.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "project/Launcher/services/download/file_download.h"
#include "project/Launcher/services/download/thread_starter.h"

class PresentFileChecks {
 public:
  // The download the check stands for, queued again when the file differs.
  struct Check {
    std::shared_ptr<FileDownload> file;
    int32_t retry = 0;
    int32_t mirror = 0;
  };

  // |threads| makes the hashing threads and outlives the checks; |finished|
  // is called on a hashing thread when a check ends and no other finished
  // check waits to be taken.
  PresentFileChecks(const ThreadStarter& threads, std::function<void()> finished);
  ~PresentFileChecks();  // stops the hashing threads and waits for them
  PresentFileChecks(const PresentFileChecks&) = delete;
  PresentFileChecks& operator=(const PresentFileChecks&) = delete;

  // Queues the check; the hashing threads take it once StartQueued is called
  // (the worker queues several at a look, then hands them over and wakes the
  // threads once).
  void Add(Check check);
  void StartQueued();
  // True with a check whose hash is done and the digest found (empty when
  // the file could not be read, or with the reason in |error| when no thread
  // could hash it); it leaves the queue. A file whose digest is the
  // expected one carries its check mark already (where the file system keeps
  // marks).
  bool TakeFinished(Check* check, std::string* md5, std::string* error);
  // True with the percentage checked when it changed since the last call;
  // after the last check of a run 100 is reported once and the run ends.
  bool TakeProgress(int* percent);
  void Clear();
  // Checks queued and not taken yet.
  size_t size() const { return count_; }
  bool empty() const { return size() == 0; }

 private:
  struct Entry {
    Check check;  // the worker's alone
    // What the file must be (its path, size and digest); never changes.
    std::shared_ptr<const FileRequest> request;
    std::string md5;
    std::atomic<bool> cancelled{false};
  };
  using EntryPtr = std::shared_ptr<Entry>;

  // Starts hashing threads while there are fewer than checks (and than the
  // bound); the reason when none could be had at all.
  void AddThreadsIfUseful();
  void Work();
  // The digest of the whole file at |entry|'s path, which is marked as
  // checked when the digest is the expected one; empty when it could not be
  // read at its size or the check was cancelled.
  std::string CheckFile(const Entry& entry, char* buffer, size_t bufferBytes);

  const ThreadStarter& threads_;
  const std::function<void()> finished_;
  const size_t max_threads_;

  // The worker's alone: the checks added since the last hand-over, the
  // finished ones it has taken from the threads' list and not yet given
  // out, and the count of every check queued and not given out.
  std::vector<EntryPtr> staged_;
  std::deque<EntryPtr> taken_;
  size_t count_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;
  // The checks in order: waiting for a thread, being hashed, finished and
  // waiting for the worker. The first finished one wakes the worker, which
  // takes every finished one when it looks.
  std::deque<EntryPtr> waiting_;
  std::vector<EntryPtr> hashing_;
  std::deque<EntryPtr> finished_checks_;
  std::vector<std::thread> workers_;
  std::string no_thread_;  // why no hashing thread could be made
  bool stop_ = false;

  std::atomic<int64_t> hashed_bytes_{0};  // in this run
  int64_t total_bytes_ = 0;               // of the checks queued in this run
  int reported_ = -1;
};
