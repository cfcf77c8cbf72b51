#include "project/Launcher/services/download/present_file_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/md5_context.h"

namespace {

constexpr size_t kReadBytes = size_t{1} << 20;
constexpr size_t kMostThreads = 4;

size_t ThreadsForTheMachine() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
}

}  // namespace

PresentFileChecks::PresentFileChecks(const ThreadStarter& threads,
                                     std::function<void()> finished)
    : threads_(threads), finished_(std::move(finished)), max_threads_(ThreadsForTheMachine()) {}

PresentFileChecks::~PresentFileChecks() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    for (auto& entry : entries_) entry->cancelled = true;
  }
  work_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void PresentFileChecks::Add(Check check) {
  auto entry = std::make_shared<Entry>();
  entry->path = check.file->request().localFile;
  entry->size = check.file->request().size;
  entry->check = std::move(check);
  total_bytes_ += entry->size;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  AddThreadIfUseful();
  work_.notify_one();
}

void PresentFileChecks::AddThreadIfUseful() {
  size_t checks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    checks = entries_.size();
  }
  if (workers_.size() >= std::min(max_threads_, checks)) return;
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

bool PresentFileChecks::TakeFinished(Check* check, std::string* md5, std::string* error) {
  md5->clear();
  error->clear();
  std::shared_ptr<Entry> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const bool unhashable = workers_.empty() && !no_thread_.empty();
      if (!(*it)->finished && !unhashable) continue;
      taken = std::move(*it);
      entries_.erase(it);
      if (taken->finished) {
        *md5 = taken->md5;
      } else {
        *error = no_thread_;
      }
      break;
    }
  }
  if (!taken) return false;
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
  std::list<std::shared_ptr<Entry>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(entries_);
    for (auto& entry : dropped) entry->cancelled = true;
  }
  // The downloads go here, on the worker; a hashing thread that still holds
  // an entry keeps only its path.
  for (auto& entry : dropped) entry->check = Check();
  total_bytes_ = 0;
  hashed_bytes_ = 0;
  reported_ = -1;
}

size_t PresentFileChecks::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void PresentFileChecks::Work() {
  std::unique_ptr<char[]> buffer(new char[kReadBytes]);
  for (;;) {
    std::shared_ptr<Entry> entry;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto next = entries_.end();
      work_.wait(lock, [&] {
        next = std::find_if(entries_.begin(), entries_.end(),
                            [](const std::shared_ptr<Entry>& e) { return !e->started; });
        return stop_ || next != entries_.end();
      });
      if (stop_) return;
      entry = *next;
      entry->started = true;
    }
    std::string md5 = Digest(*entry, buffer.get(), kReadBytes);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entry->md5 = std::move(md5);
      entry->finished = true;
    }
    if (finished_) finished_();
  }
}

std::string PresentFileChecks::Digest(const Entry& entry, char* buffer, size_t bufferBytes) {
  const int fd = open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  Md5Context context;
  int64_t total = 0;
  bool failed = false;
  while (!entry.cancelled.load(std::memory_order_relaxed)) {
    const ssize_t n = read(fd, buffer, bufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    context.Update(buffer, static_cast<uint64_t>(n));
    total += n;
    hashed_bytes_.fetch_add(n, std::memory_order_relaxed);
    CountHashedFileBytes(n);
  }
  close(fd);
  if (failed || total != entry.size || entry.cancelled.load(std::memory_order_relaxed)) return {};
  context.finished = true;
  context.Final();
  return Md5DigestToHex(context.digest);
}
