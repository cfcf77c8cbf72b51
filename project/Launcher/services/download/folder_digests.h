// Every file under a folder with its MD5 digest, for a folder found without
// its version map (a repair deletes the map): the map is made anew from what
// the folder holds.
//
// The calling thread walks the folders, each held open while its files wait
// (a file is named relative to its folder, so no list of paths is ever
// held, and no full path is looked up from the root again). A few hashing
// threads (as many as the machine has cores, up to four) open each file in
// its folder, take its digest from its check mark when the mark holds (one
// look at its tags, no read of its bytes) and hash it otherwise, so the
// reads that wait for the disk overlap; the calling thread digests files too
// whenever the threads have enough to do. The threads start only once a
// read has waited for the disk: a game in the page cache is digested on the
// calling thread alone, which costs less than handing its files over. The results come back to the
// calling thread, which tells them as they come. With no thread to be had,
// the calling thread does all the work itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/folder_handle.h"
#include "project/Launcher/services/download/thread_starter.h"

class FolderDigests {
 public:
  // A file's name relative to the folder ("/" between folders), its digest
  // and its size.
  using FileFound =
      std::function<void(const std::string& name, const std::string& md5, int64_t size)>;
  // Files done so far and files listed in all.
  using Progress = std::function<void(int64_t done, int64_t total)>;
  // The files listed and the bytes of their names, before any is digested.
  using Listed = std::function<void(int64_t files, int64_t nameBytes)>;

  // When the hashing threads start: once a read of the calling thread has
  // waited for the disk (the folder is not in the page cache), or at once.
  enum class Pool { kWhenTheDiskWaits, kAlways };

  // |threads| makes the hashing threads and outlives this.
  explicit FolderDigests(const ThreadStarter& threads, Pool pool = Pool::kWhenTheDiskWaits)
      : threads_(threads), pool_(pool) {}
  ~FolderDigests();  // stops the hashing threads and waits for them
  FolderDigests(const FolderDigests&) = delete;
  FolderDigests& operator=(const FolderDigests&) = delete;

  // Walks |folder|: folders named in |excluded| are passed by at any depth,
  // and a symbolic link to a folder is not followed. Every other file that
  // can be opened and read to its end is found, on the calling thread; one
  // that cannot, or is no regular file, is left out. Blocks until every
  // file is done. |listed| (when given) hears what the walk found before
  // the first file is digested, so a table of the results can be made its
  // size at once. The number of files listed; -1 when |folder| cannot be
  // opened.
  int64_t Run(const std::string& folder, const std::vector<std::string>& excluded,
              const FileFound& found, const Progress& progress, const Listed& listed = {});

 private:
  struct Job {
    std::shared_ptr<platform::FolderHandle> folder;  // let go once looked at
    std::string leaf;                                // its name in that folder
    std::string name;                                // relative to the walk's root
    std::string md5;
    int64_t size = -1;  // -1: left out
  };
  using FileListed = std::function<void(const std::shared_ptr<platform::FolderHandle>& folder,
                                        const std::string& leaf, std::string name)>;

  // Every file under |folder| in the order of each folder's listing, a
  // folder's files before its sub-folders; false when |folder| cannot be
  // opened.
  static bool Walk(const std::string& folder, const std::vector<std::string>& excluded,
                   const FileListed& listed);
  // The file's digest from its mark or its bytes.
  static void Digest(Job* job, char* buffer, size_t bufferBytes);

  void StartThreads();
  void StopThreads();
  void Work();
  static void DigestBatch(std::vector<Job>* batch, char* buffer);
  // Hands the batch to the threads; when they have a batch waiting each
  // already, the calling thread digests one itself. Tells what has finished.
  void Hand(std::vector<Job>* batch, char* buffer);
  // Digests what still waits and waits for the threads' last batches,
  // telling each file.
  void Drain(char* buffer);
  // Tells the finished files (called without the lock).
  void Tell(std::vector<Job>* finished);

  const ThreadStarter& threads_;
  const Pool pool_;
  bool pool_started_ = false;  // tried in this run (with no thread to be had, too)
  std::vector<std::thread> workers_;
  const FileFound* found_ = nullptr;
  const Progress* progress_ = nullptr;
  int64_t done_ = 0;
  int64_t total_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;      // the threads wait for batches
  std::condition_variable finished_;  // the calling thread waits for results
  std::deque<std::vector<Job>> waiting_;
  std::vector<Job> finished_jobs_;
  int hashing_ = 0;  // batches a thread is digesting
  bool stop_ = false;
};
