#include "project/Launcher/services/download/file_hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "project/Launcher/services/download/file_md5.h"

namespace {
// Bytes read back at a time.
constexpr int64_t kReadBytes = int64_t{1} << 20;
// Bytes read back are handed to the thread once this much more of the file
// is final (and at its end): waking the thread for every received chunk
// costs more than it gains.
constexpr int64_t kReadBackStep = int64_t{1} << 20;
}  // namespace

std::atomic<int64_t> FileHasher::held_by_all_{0};

FileHasher::FileHasher(std::string path, int64_t size) : path_(std::move(path)), size_(size) {
  if (size_ > 0) return;
  bool ended;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    ended = EndIfDone(state_, false);  // nothing to wait for
  }
  if (ended) Publish();
}

FileHasher::~FileHasher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopping_.store(true, std::memory_order_relaxed);
  work_.notify_all();
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (state_.fd >= 0) close(state_.fd);
  // What this hasher still holds leaves the process's bound with it.
  held_by_all_.fetch_sub(held_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

bool FileHasher::Start(const ThreadStarter& threads, std::string* error) {
  if (thread_.joinable() || done_.load(std::memory_order_acquire)) return true;
  if (!threads.Start([this] { Run(); }, &thread_, error)) return false;
  threaded_ = true;
  return true;
}

// --- the memory bounds ---

bool FileHasher::Reserve(int64_t n) {
  int64_t all = held_by_all_.load(std::memory_order_relaxed);
  do {
    if (all + n > kAllStashBytes) return false;
  } while (!held_by_all_.compare_exchange_weak(all, all + n, std::memory_order_relaxed));
  held_.fetch_add(n, std::memory_order_relaxed);
  return true;
}

void FileHasher::Release(int64_t n) {
  held_.fetch_sub(n, std::memory_order_relaxed);
  held_by_all_.fetch_sub(n, std::memory_order_relaxed);
}

// --- the worker's side ---

bool FileHasher::Idle() const { return hashed_.load(std::memory_order_acquire) == given_; }

void FileHasher::Push(Segment segment, bool here) {
  if (!here) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(segment));
    }
    work_.notify_one();
    return;
  }
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!state_.ended) {
      const bool whole = HashSegment(state_, segment);
      ended = EndIfDone(state_, !whole);
    } else if (segment.bytes) {
      Release(segment.length);
    }
  }
  if (ended) Publish();
}

void FileHasher::Feed(int64_t offset, const char* data, size_t n) {
  const int64_t end = std::min(offset + static_cast<int64_t>(n), size_);
  if (end <= given_ || offset >= end || done_.load(std::memory_order_acquire)) return;
  prefix_ = std::max(prefix_, offset);  // every byte before |offset| is final
  // The hashing side has taken all it was given: these bytes are hashed from
  // the receive buffer itself, after the gap before them when that is small.
  if (!threaded_ || (Idle() && offset - given_ <= kCatchUpBytes)) {
    HashOnWorker(offset, data, end - offset);
    return;
  }
  // A large gap goes to the thread; these bytes wait in memory while the
  // window allows, else they are read back once the thread gets to them.
  if (Idle()) GiveUpTo(offset, false);
  Stash(offset, data, n);
}

void FileHasher::HashOnWorker(int64_t offset, const char* data, int64_t n) {
  if (offset > given_) GiveUpTo(offset, true);
  const int64_t end = offset + n;
  if (given_ >= end) return;
  const int64_t skip = std::max<int64_t>(0, given_ - offset);
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (state_.ended) return;
    HashBytes(state_, given_, data + skip, n - skip);
    ended = EndIfDone(state_, false);
  }
  given_ = end;
  DropStaleRuns();  // bytes kept for a part tried again, hashed now
  if (ended) Publish();
}

void FileHasher::Stash(int64_t offset, const char* data, size_t n) {
  if (done_.load(std::memory_order_acquire)) return;
  int64_t end = std::min(offset + static_cast<int64_t>(n), size_);
  // Only bytes close to the hash are kept: what is kept is hashed soon, and
  // a file holds no more than the window's bytes at any time.
  end = std::min(end, hashed_.load(std::memory_order_acquire) + kStashBytes);
  if (offset < given_) {
    data += std::min(given_, end) - offset;
    offset = given_;
  }
  while (offset < end) {
    auto next = stash_.upper_bound(offset);
    if (next != stash_.begin()) {
      // Bytes a kept run holds already (a part tried again) are skipped.
      const Segment& before = std::prev(next)->second;
      const int64_t beforeEnd = before.offset + before.length;
      if (beforeEnd > offset) {
        data += std::min(beforeEnd, end) - offset;
        offset = beforeEnd;
        continue;
      }
    }
    const int64_t runEnd = next == stash_.end() ? end : std::min(end, next->first);
    const int64_t length = runEnd - offset;
    if (!Reserve(length)) return;  // the process's bound: read back instead
    Segment run;
    run.offset = offset;
    run.length = length;
    run.bytes.reset(new char[static_cast<size_t>(length)]);
    std::memcpy(run.bytes.get(), data, static_cast<size_t>(length));
    stash_.emplace(offset, std::move(run));
    stash_bytes_ += length;
    offset += length;
    data += length;
  }
}

void FileHasher::Advance(int64_t prefix) {
  prefix = std::min(prefix, size_);
  prefix_ = std::max(prefix_, prefix);
  if (prefix <= given_) return;
  const bool here = !threaded_;
  GiveStashed(prefix, here);
  if (prefix <= given_) return;
  if (prefix < size_ && prefix - given_ < kReadBackStep) return;
  GiveUpTo(prefix, here);
}

void FileHasher::Flush() {
  if (!threaded_ || prefix_ <= given_ || done_.load(std::memory_order_acquire) || !Idle()) return;
  GiveUpTo(prefix_, prefix_ - given_ <= kCatchUpBytes);
}

void FileHasher::DropStaleRuns() {
  while (!stash_.empty()) {
    auto first = stash_.begin();
    const Segment& run = first->second;
    if (run.offset + run.length > given_) return;
    stash_bytes_ -= run.length;
    Release(run.length);
    stash_.erase(first);
  }
}

void FileHasher::GiveStashed(int64_t until, bool here) {
  DropStaleRuns();
  while (!stash_.empty()) {
    auto first = stash_.begin();
    const int64_t end = first->second.offset + first->second.length;
    if (first->second.offset != given_ || end > until) return;
    stash_bytes_ -= first->second.length;
    given_ = end;
    Segment taken = std::move(first->second);
    stash_.erase(first);
    Push(std::move(taken), here);
  }
}

void FileHasher::GiveUpTo(int64_t until, bool here) {
  for (;;) {
    GiveStashed(until, here);
    if (given_ >= until) return;
    // The gap up to the next kept run (or |until|) is read back. A run that
    // starts below given_ but reaches past it cannot be handed over from
    // its middle: its bytes are read back too.
    int64_t gapEnd = until;
    for (auto& [offset, run] : stash_) {
      if (offset > given_) {
        gapEnd = std::min(gapEnd, offset);
        break;
      }
    }
    QueueReadBack(gapEnd, here);
  }
}

void FileHasher::QueueReadBack(int64_t until, bool here) {
  Segment readBack;
  readBack.offset = given_;
  readBack.length = until - given_;
  given_ = until;
  Push(std::move(readBack), here);
}

bool FileHasher::Holds(bool atPrefix) const {
  if (!atPrefix || done_.load(std::memory_order_acquire)) return false;
  const int64_t hashed = hashed_.load(std::memory_order_acquire);
  if (hashed < present_) return false;  // the transfers need not wait for that
  return prefix_ - hashed >= kLagBytes;
}

void FileHasher::StartAfterPresentBytes(int64_t prefix) {
  present_ = std::min(prefix, size_);
  prefix_ = std::max(prefix_, present_);
  if (present_ > given_) GiveUpTo(present_, !threaded_);
}

// --- any thread ---

bool FileHasher::Finished(std::string* md5) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) *md5 = md5_;
  return finished_;
}

void FileHasher::NotifyOnProgress(std::function<void()> notify) {
  std::lock_guard<std::mutex> lock(mutex_);
  notify_ = std::move(notify);
}

void FileHasher::TellProgress() {
  std::function<void()> notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notify.swap(notify_);
  }
  if (notify) notify();
}

void FileHasher::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || stop_; });
}

// --- the hashing side (under state_mutex_) ---

bool FileHasher::HashBytes(HashState& st, int64_t offset, const char* data, int64_t n) {
  if (offset != st.hashed) {  // never a byte twice or out of order
    st.failed = true;
    return false;
  }
  st.context.Update(data, static_cast<uint64_t>(n));
  st.hashed += n;
  hashed_.store(st.hashed, std::memory_order_release);
  return true;
}

bool FileHasher::HashSegment(HashState& st, Segment& segment) {
  if (segment.bytes) {
    HashBytes(st, segment.offset, segment.bytes.get(), segment.length);
    segment.bytes.reset();
    Release(segment.length);
    return true;
  }
  if (segment.offset != st.hashed) {
    st.failed = true;
    return true;
  }
  // Read back a MiB at a time; progress shows after each read, and a
  // stopping hasher ends a long read early.
  if (st.fd < 0) st.fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (!st.readBuffer) st.readBuffer.reset(new char[kReadBytes]);
  const int64_t end = segment.offset + segment.length;
  while (st.hashed < end && !stopping_.load(std::memory_order_relaxed)) {
    const size_t want = static_cast<size_t>(std::min(kReadBytes, end - st.hashed));
    const ssize_t n = st.fd < 0 ? -1 : pread(st.fd, st.readBuffer.get(), want, st.hashed);
    if (n <= 0) {
      st.failed = true;
      return true;
    }
    HashBytes(st, st.hashed, st.readBuffer.get(), n);
    read_back_.fetch_add(n, std::memory_order_release);
    CountHashedFileBytes(n);
  }
  return st.hashed >= end;
}

bool FileHasher::EndIfDone(HashState& st, bool stopped) {
  if (st.ended || !(stopped || st.failed || st.hashed >= size_)) return false;
  st.ended = true;
  std::string md5;
  if (!st.failed && st.hashed == size_) {
    st.context.finished = true;
    st.context.Final();
    md5 = Md5DigestToHex(st.context.digest);
  }
  if (st.fd >= 0) close(st.fd);
  st.fd = -1;
  st.readBuffer.reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    md5_ = std::move(md5);
    // A stopped hasher never reports a digest; one that failed reports none.
    finished_ = st.failed || st.hashed == size_;
  }
  done_.store(true, std::memory_order_release);
  return true;
}

void FileHasher::Publish() {
  changed_.notify_all();
  work_.notify_all();  // the thread, idle or not, ends
  TellProgress();
}

void FileHasher::Run() {
  for (;;) {
    Segment segment;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] {
        return stop_ || !queue_.empty() || done_.load(std::memory_order_acquire);
      });
      if (stop_ || queue_.empty()) return;
      segment = std::move(queue_.front());
      queue_.pop_front();
    }
    bool ended = false;
    {
      std::lock_guard<std::mutex> lock(state_mutex_);
      if (state_.ended) {
        if (segment.bytes) Release(segment.length);
        return;
      }
      const bool whole = HashSegment(state_, segment);
      ended = EndIfDone(state_, !whole);
    }
    if (ended) {
      Publish();
      return;
    }
    TellProgress();
  }
}
