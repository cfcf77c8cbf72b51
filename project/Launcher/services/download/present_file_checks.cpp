#include "project/Launcher/services/download/present_file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/resume_info.h"

namespace {

constexpr size_t kCheckReadBytes = size_t{1} << 20;

}  // namespace

PresentFileChecks::PresentFileChecks(const ThreadStarter& threads,
                                     std::function<void()> finished)
    : threads_(threads), finished_(std::move(finished)), max_threads_(HashingThreadsForTheMachine()) {}

PresentFileChecks::~PresentFileChecks() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    for (auto& entry : waiting_) entry->cancelled = true;
    for (auto& entry : hashing_) entry->cancelled = true;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void PresentFileChecks::Add(Check check) {
  auto entry = std::make_shared<Entry>();
  entry->request = check.file->shared_request();
  entry->check = std::move(check);
  total_bytes_ += entry->request->size;
  staged_.push_back(std::move(entry));
  ++count_;
}

void PresentFileChecks::StartQueued() {
  if (staged_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : staged_) waiting_.push_back(std::move(entry));
  }
  staged_.clear();
  AddThreadsIfUseful();
  work_.notify_all();
}

void PresentFileChecks::AddThreadsIfUseful() {
  const size_t wanted = std::min(max_threads_, size());
  while (workers_.size() < wanted) {
    std::thread worker;
    std::string error;
    if (!threads_.Start([this] { Work(); }, &worker, &error)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (workers_.empty()) no_thread_ = error;  // with one thread at least, the checks go on
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.push_back(std::move(worker));
    no_thread_.clear();
  }
}

bool PresentFileChecks::TakeFinished(Check* check, std::string* md5, std::string* error) {
  md5->clear();
  error->clear();
  EntryPtr taken;
  if (taken_.empty()) {
    // Every check finished so far, at one lock.
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.swap(finished_checks_);
    if (taken_.empty() && workers_.empty() && !no_thread_.empty() && !waiting_.empty()) {
      // No thread could be had at all: the checks fail with the reason.
      taken = std::move(waiting_.front());
      waiting_.pop_front();
      *error = no_thread_;
    }
  }
  if (!taken_.empty()) {
    taken = std::move(taken_.front());
    taken_.pop_front();
    *md5 = taken->md5;
  }
  if (!taken) return false;
  --count_;
  *check = std::move(taken->check);
  return true;
}

bool PresentFileChecks::TakeProgress(int* percent) {
  if (total_bytes_ <= 0) return false;
  const int64_t checked = std::min(hashed_bytes_.load(std::memory_order_relaxed), total_bytes_);
  const bool runOver = empty();
  const int now = runOver ? 100 : static_cast<int>(checked * 100 / total_bytes_);
  const bool changed = now != reported_;
  reported_ = now;
  *percent = now;
  if (runOver) {  // the next check starts a new run
    total_bytes_ = 0;
    hashed_bytes_ = 0;
    reported_ = -1;
  }
  return changed;
}

void PresentFileChecks::Clear() {
  std::vector<EntryPtr> dropped = std::move(staged_);
  staged_.clear();
  for (auto& entry : taken_) dropped.push_back(std::move(entry));
  taken_.clear();
  count_ = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto* list : {&waiting_, &finished_checks_})
      for (auto& entry : *list) dropped.push_back(std::move(entry));
    waiting_.clear();
    finished_checks_.clear();
    for (auto& entry : hashing_) dropped.push_back(std::move(entry));
    hashing_.clear();
    for (auto& entry : dropped) entry->cancelled = true;
  }
  // The downloads go here, on the worker; a hashing thread that still holds
  // an entry keeps only its path.
  for (auto& entry : dropped) entry->check = Check();
  total_bytes_ = 0;
  hashed_bytes_ = 0;
  reported_ = -1;
}

void PresentFileChecks::Work() {
  std::unique_ptr<char[]> buffer(new char[kCheckReadBytes]);
  for (;;) {
    EntryPtr entry;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
      if (stop_) return;
      entry = std::move(waiting_.front());
      waiting_.pop_front();
      hashing_.push_back(entry);
    }
    std::string md5 = CheckFile(*entry, buffer.get(), kCheckReadBytes);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A check dropped meanwhile (Clear) is nobody's to take.
      auto held = std::find(hashing_.begin(), hashing_.end(), entry);
      if (held != hashing_.end()) {
        hashing_.erase(held);
        entry->md5 = std::move(md5);
        finished_checks_.push_back(std::move(entry));
        wake = finished_checks_.size() == 1;
      }
    }
    if (wake && finished_) finished_();
  }
}

std::string PresentFileChecks::CheckFile(const Entry& entry, char* buffer, size_t bufferBytes) {
  const FileRequest& file = *entry.request;
  // Reading for a check leaves the file's access time alone (nothing of the
  // file changes, no inode is written); a file of another owner is read
  // plainly.
  int fd = open(file.localFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(file.localFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // The file as it is before a byte is read: the mark names this state, so
  // a change while it is hashed leaves the mark stale, never wrongly valid.
  struct stat before {};
  if (fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) ||
      static_cast<int64_t>(before.st_size) != file.size) {
    close(fd);
    return {};
  }
  // The read that comes short at the file's size ends the hash: no read
  // only to find the end.
  std::string digest;
  int64_t total = 0;
  const bool hashed =
      OpenFileMd5(fd, file.size, buffer, bufferBytes, &digest, &total, [&](int64_t n) {
        hashed_bytes_.fetch_add(n, std::memory_order_relaxed);
        return !entry.cancelled.load(std::memory_order_relaxed);
      });
  if (!hashed || total != file.size || entry.cancelled.load(std::memory_order_relaxed)) {
    digest.clear();
  } else if (digest == file.md5) {
    MarkOpenFileChecked(fd, before, digest);
  }
  close(fd);
  return digest;
}
