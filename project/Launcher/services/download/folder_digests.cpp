#include "project/Launcher/services/download/folder_digests.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/resume_info.h"

namespace {

constexpr size_t kWalkReadBytes = size_t{1} << 18;
// Files handed to a thread at once: a thread takes a batch and gives back
// its results in one look at the queue, so the hand-over costs little
// beside a file's own few system calls. Each file holds its folder open
// until it is looked at, so the files on their way stay few.
constexpr size_t kBatch = 16;

// Blocks this thread has read from the disk so far.
int64_t BlocksReadByThisThread() {
  struct rusage usage {};
  return ::getrusage(RUSAGE_THREAD, &usage) == 0 ? static_cast<int64_t>(usage.ru_inblock) : 0;
}

}  // namespace

FolderDigests::~FolderDigests() { StopThreads(); }

bool FolderDigests::Walk(const std::string& folder, const std::vector<std::string>& excluded,
                         const FileListed& listed) {
  struct Level {
    std::shared_ptr<platform::FolderHandle> folder;
    std::string prefix;
    std::vector<std::string> subfolders;
    size_t next = 0;
  };
  std::vector<Level> stack;
  auto enter = [&](std::shared_ptr<platform::FolderHandle> handle, std::string prefix) {
    std::vector<platform::FolderHandle::Entry> entries;
    handle->ReadEntries(&entries);  // what could be read is walked
    Level level{std::move(handle), std::move(prefix), {}};
    for (auto& entry : entries) {
      if (entry.kind == platform::FolderHandle::Kind::kFile) {
        listed(level.folder, entry.name, level.prefix + entry.name);
      } else if (entry.kind == platform::FolderHandle::Kind::kFolder &&
                 std::find(excluded.begin(), excluded.end(), entry.name) == excluded.end()) {
        level.subfolders.push_back(std::move(entry.name));
      }
    }
    stack.push_back(std::move(level));
  };
  std::shared_ptr<platform::FolderHandle> root = platform::FolderHandle::Open(folder);
  if (!root) return false;
  enter(std::move(root), std::string());
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = level.subfolders[level.next++];
    std::shared_ptr<platform::FolderHandle> sub = level.folder->OpenFolder(name);
    std::string prefix = level.prefix + name + "/";
    if (sub) enter(std::move(sub), std::move(prefix));  // |level| is not used after this
  }
  return true;
}

void FolderDigests::Digest(Job* job, char* buffer, size_t bufferBytes) {
  const int fd = job->folder->OpenFileForReading(job->leaf);
  job->folder.reset();
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    int64_t size = 0;
    if (OpenFileCheckedDigest(fd, status, &job->md5)) {
      job->size = static_cast<int64_t>(status.st_size);
    } else if (OpenFileMd5(fd, static_cast<int64_t>(status.st_size), buffer, bufferBytes,
                           &job->md5, &size)) {
      job->size = size;
    }
  }
  ::close(fd);
}

int64_t FolderDigests::Run(const std::string& folder, const std::vector<std::string>& excluded,
                           const FileFound& found, const Progress& progress, const Listed& listed) {
  // A first walk counts the files, so the progress is a share of them all;
  // it also brings the folders into the cache for the second.
  int64_t total = 0;
  int64_t nameBytes = 0;
  const bool walked = Walk(folder, excluded, [&](const auto&, const auto&, const std::string& name) {
    ++total;
    nameBytes += static_cast<int64_t>(name.size());
  });
  if (!walked) return -1;
  if (listed) listed(total, nameBytes);
  found_ = &found;
  progress_ = &progress;
  done_ = 0;
  total_ = total;
  pool_started_ = false;
  if (pool_ == Pool::kAlways) StartThreads();
  std::unique_ptr<char[]> buffer(new char[kWalkReadBytes]);
  std::vector<Job> batch;
  Walk(folder, excluded,
       [&](const std::shared_ptr<platform::FolderHandle>& handle, const std::string& leaf,
           std::string name) {
         batch.push_back(Job{handle, leaf, std::move(name), {}, -1});
         if (batch.size() >= kBatch) Hand(&batch, buffer.get());
       });
  if (!batch.empty()) Hand(&batch, buffer.get());
  Drain(buffer.get());
  StopThreads();
  found_ = nullptr;
  progress_ = nullptr;
  return total;
}

void FolderDigests::StartThreads() {
  pool_started_ = true;
  const size_t wanted = HashingThreadsForTheMachine();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }
  while (workers_.size() < wanted) {
    std::thread worker;
    std::string error;
    // With one thread at least the work goes on; with none, on the caller.
    if (!threads_.Start([this] { Work(); }, &worker, &error)) return;
    workers_.push_back(std::move(worker));
  }
}

void FolderDigests::StopThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
}

void FolderDigests::DigestBatch(std::vector<Job>* batch, char* buffer) {
  for (Job& job : *batch) Digest(&job, buffer, kWalkReadBytes);
}

void FolderDigests::Work() {
  std::unique_ptr<char[]> buffer(new char[kWalkReadBytes]);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopped with nothing left
    std::vector<Job> batch = std::move(waiting_.front());
    waiting_.pop_front();
    ++hashing_;
    lock.unlock();
    DigestBatch(&batch, buffer.get());
    lock.lock();
    --hashing_;
    for (Job& job : batch) finished_jobs_.push_back(std::move(job));
    finished_.notify_one();
  }
}

void FolderDigests::Hand(std::vector<Job>* batch, char* buffer) {
  std::vector<Job> finished;
  if (!pool_started_) {
    // Until a read waits for the disk the calling thread digests every
    // file: with the folder in the page cache a file costs a few system
    // calls, less than handing it to another thread.
    const int64_t before = BlocksReadByThisThread();
    DigestBatch(batch, buffer);
    if (BlocksReadByThisThread() != before) StartThreads();
    Tell(batch);
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(*batch));
    // The threads keep a batch each waiting for them at most; a batch beyond
    // that the calling thread digests itself instead of waiting.
    while (waiting_.size() > workers_.size()) {
      std::vector<Job> own = std::move(waiting_.back());
      waiting_.pop_back();
      lock.unlock();
      DigestBatch(&own, buffer);
      lock.lock();
      for (Job& job : own) finished_jobs_.push_back(std::move(job));
    }
    finished.swap(finished_jobs_);
  }
  batch->clear();
  work_.notify_one();
  Tell(&finished);
}

void FolderDigests::Drain(char* buffer) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::vector<Job> finished;
    if (!waiting_.empty()) {
      finished = std::move(waiting_.back());
      waiting_.pop_back();
      lock.unlock();
      DigestBatch(&finished, buffer);
    } else {
      finished_.wait(lock, [this] { return !finished_jobs_.empty() || hashing_ == 0; });
      if (finished_jobs_.empty()) return;
      finished.swap(finished_jobs_);
      lock.unlock();
    }
    Tell(&finished);
    lock.lock();
  }
}

void FolderDigests::Tell(std::vector<Job>* finished) {
  if (finished->empty()) return;
  for (Job& job : *finished) {
    if (job.size >= 0) (*found_)(job.name, job.md5, job.size);
    ++done_;
  }
  finished->clear();
  if (*progress_) (*progress_)(done_, total_);
}
