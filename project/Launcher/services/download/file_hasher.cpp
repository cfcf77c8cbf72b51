#include "project/Launcher/services/download/file_hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "project/Launcher/services/download/file_md5.h"

namespace {
constexpr int64_t kBlockBytes = int64_t{1} << 20;
// Bytes read back are queued once this much more of the file is final (and
// at its end): waking the thread for every received chunk costs more than it
// gains.
constexpr int64_t kReadBackStep = int64_t{1} << 20;
}  // namespace

FileHasher::FileHasher(std::string path, int64_t size)
    : path_(std::move(path)), size_(size) {
  if (size_ <= 0) FinishHash();  // nothing to wait for
}

FileHasher::~FileHasher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopping_.store(true, std::memory_order_relaxed);
  work_.notify_all();
  changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  } else if (state_.fd >= 0) {
    close(state_.fd);
  }
}

bool FileHasher::Start(const ThreadStarter& threads, std::string* error) {
  if (thread_.joinable() || done_.load(std::memory_order_acquire)) return true;
  return threads.Start([this] { Run(); }, &thread_, error);
}

// --- the worker's side ---

void FileHasher::Push(Segment segment) {
  if (!thread_.joinable()) {
    HashInline(std::move(segment));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(segment));
  }
  work_.notify_one();
}

void FileHasher::PushPartialBlock() {
  if (!partial_.block || partial_fill_ == 0) return;
  partial_.length = partial_fill_;
  Push(std::move(partial_));
  partial_ = Segment();
  partial_fill_ = 0;
}

std::unique_ptr<char[]> FileHasher::TakeBlock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_blocks_.empty()) {
      auto block = std::move(free_blocks_.back());
      free_blocks_.pop_back();
      return block;
    }
  }
  return std::unique_ptr<char[]>(new char[kBlockBytes]);
}

void FileHasher::Advance(int64_t prefix) {
  prefix = std::min(prefix, size_);
  if (prefix <= given_) return;
  GiveStashed(prefix);
  if (prefix <= given_) return;
  if (prefix < size_ && prefix - given_ < kReadBackStep) return;
  GiveUpTo(prefix);
}

void FileHasher::GiveStashed(int64_t until) {
  while (!stash_.empty()) {
    auto first = stash_.begin();
    Segment& run = first->second;
    const int64_t end = run.offset + run.length;
    if (end <= given_) {  // handed over another way already
      stash_bytes_ -= run.length;
      std::lock_guard<std::mutex> lock(mutex_);
      free_blocks_.push_back(std::move(run.block));
      stash_.erase(first);
      continue;
    }
    if (run.offset != given_ || end > until) return;
    PushPartialBlock();  // its bytes come first
    stash_bytes_ -= run.length;
    memory_given_ += run.length;
    given_ = end;
    Segment taken = std::move(run);
    stash_.erase(first);
    Push(std::move(taken));
  }
}

void FileHasher::GiveUpTo(int64_t until) {
  for (;;) {
    GiveStashed(until);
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
    QueueReadBack(gapEnd);
  }
}

void FileHasher::QueueReadBack(int64_t until) {
  PushPartialBlock();  // its bytes come before the ones read back
  Segment readBack;
  readBack.offset = given_;
  readBack.length = until - given_;
  given_ = until;
  Push(std::move(readBack));
}

void FileHasher::Feed(int64_t offset, const char* data, size_t n) {
  const int64_t end = std::min(offset + static_cast<int64_t>(n), size_);
  if (end <= given_ || offset >= end) return;
  // Everything before |offset| is final: a gap is handed over first.
  if (offset > given_) GiveUpTo(offset);
  data += given_ - offset;
  if (!thread_.joinable()) {
    // On the caller's thread every byte handed over is hashed already: these
    // are hashed from the receive buffer itself.
    if (done_.load(std::memory_order_relaxed)) return;
    const int64_t take = end - given_;
    state_.context.Update(data, static_cast<uint64_t>(take));
    given_ = end;
    state_.hashed = end;
    hashed_.store(end, std::memory_order_release);
    if (end == size_) FinishHash();
    return;
  }
  while (given_ < end) {
    const int64_t room = kMemoryBytes - memory_backlog();
    if (room <= 0) return;  // the rest is read back later
    if (!partial_.block) {
      partial_.block = TakeBlock();
      partial_.offset = given_;
      partial_fill_ = 0;
    }
    const int64_t take = std::min({end - given_, kBlockBytes - partial_fill_, room});
    std::memcpy(partial_.block.get() + partial_fill_, data, static_cast<size_t>(take));
    partial_fill_ += take;
    given_ += take;
    memory_given_ += take;
    data += take;
    if (partial_fill_ == kBlockBytes || given_ == size_) PushPartialBlock();
  }
}

void FileHasher::Stash(int64_t offset, const char* data, size_t n) {
  int64_t end = std::min(offset + static_cast<int64_t>(n), size_);
  if (offset < given_) {
    data += std::min(given_, end) - offset;
    offset = given_;
  }
  while (offset < end && stash_bytes_ < kStashBytes) {
    // Appended to the run that ends here when its block has room.
    Segment* run = nullptr;
    auto next = stash_.upper_bound(offset);
    if (next != stash_.end()) end = std::min(end, next->first);  // runs never overlap
    if (offset >= end) return;
    if (next != stash_.begin()) {
      auto before = std::prev(next);
      if (before->second.offset + before->second.length == offset &&
          before->second.length < kBlockBytes)
        run = &before->second;
    }
    if (run == nullptr) {
      Segment fresh;
      fresh.offset = offset;
      fresh.block = TakeBlock();
      run = &stash_.emplace(offset, std::move(fresh)).first->second;
    }
    const int64_t take =
        std::min({end - offset, kBlockBytes - run->length, kStashBytes - stash_bytes_});
    std::memcpy(run->block.get() + run->length, data, static_cast<size_t>(take));
    run->length += take;
    stash_bytes_ += take;
    offset += take;
    data += take;
  }
}

void FileHasher::Flush() {
  if (!partial_.block || partial_fill_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queue_.empty()) return;  // the block fills further while the thread works
  }
  PushPartialBlock();
}

int64_t FileHasher::memory_backlog() const {
  return memory_given_ - memory_hashed_.load(std::memory_order_acquire);
}

bool FileHasher::Holds(bool atPrefix) const {
  if (done_.load(std::memory_order_acquire)) return false;
  const int64_t hashed = hashed_.load(std::memory_order_acquire);
  if (hashed < present_) return false;  // the transfers need not wait for that
  return atPrefix && memory_backlog() >= kMemoryBytes;
}

void FileHasher::StartAfterPresentBytes(int64_t prefix) {
  present_ = std::min(prefix, size_);
  if (present_ > given_) GiveUpTo(present_);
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

// --- the hashing side ---

bool FileHasher::HashSegment(Segment& segment) {
  HashState& st = state_;
  if (segment.offset != st.hashed) {  // never a byte twice or out of order
    st.failed = true;
    return true;
  }
  if (segment.block) {
    st.context.Update(segment.block.get(), static_cast<uint64_t>(segment.length));
    memory_hashed_.fetch_add(segment.length, std::memory_order_release);
    st.hashed += segment.length;
    hashed_.store(st.hashed, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    free_blocks_.push_back(std::move(segment.block));
    return true;
  }
  // Read back a MiB at a time; progress shows after each read, and a
  // stopping hasher ends a long read early.
  if (st.fd < 0) st.fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (!st.readBuffer) st.readBuffer.reset(new char[kBlockBytes]);
  const int64_t end = segment.offset + segment.length;
  while (st.hashed < end && !stopping_.load(std::memory_order_relaxed)) {
    const size_t want = static_cast<size_t>(std::min(kBlockBytes, end - st.hashed));
    const ssize_t n = st.fd < 0 ? -1 : pread(st.fd, st.readBuffer.get(), want, st.hashed);
    if (n <= 0) {
      st.failed = true;
      return true;
    }
    st.context.Update(st.readBuffer.get(), static_cast<uint64_t>(n));
    st.hashed += n;
    read_back_.fetch_add(n, std::memory_order_release);
    CountHashedFileBytes(n);
    hashed_.store(st.hashed, std::memory_order_release);
  }
  return st.hashed >= end;
}

void FileHasher::HashInline(Segment segment) {
  if (done_.load(std::memory_order_relaxed)) return;
  const bool whole = HashSegment(segment);
  if (!whole || state_.failed || state_.hashed >= size_) FinishHash();
}

void FileHasher::FinishHash() {
  HashState& st = state_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!st.failed && st.hashed == size_) {
      st.context.finished = true;
      st.context.Final();
      md5_ = Md5DigestToHex(st.context.digest);
    }
    // A stopped hasher never reports a digest; one that failed reports none.
    finished_ = st.failed || st.hashed == size_;
  }
  done_.store(true, std::memory_order_release);
  if (st.fd >= 0) close(st.fd);
  st.fd = -1;
  changed_.notify_all();
  TellProgress();
}

void FileHasher::Run() {
  while (!state_.failed && state_.hashed < size_) {
    Segment segment;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) break;
      segment = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!HashSegment(segment)) break;  // stopped
    if (!state_.failed) TellProgress();
  }
  FinishHash();
}
