/*
 * Callers hand over each file's latest record state through Save, which stores it in pending_
 * under mutex_ with a due time. The thread started in the constructor repeatedly takes the entry
 * due first and moves it out. It marks the file in writing_ and writes it with the lock released,
 * then Finish stamps last_write_ and wakes idle_ waiters. Settle and Remove wait out any write of
 * their file in flight, and Flush waits until pending_ and writing_ are both empty.
 */
#include "project/Launcher/services/download/resume_record_writer.h"

#include <algorithm>

#include "platform/files/file_operations.h"

// thread_ is the last member declared, so every member Run reads is constructed before the thread
// starts.
ResumeRecordWriter::ResumeRecordWriter() : thread_([this] { Run(); }) {}

ResumeRecordWriter::~ResumeRecordWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // Run returns only once pending_ is empty with stop_ set, so join waits for every pending
  // record.
  wake_.notify_all();
  thread_.join();
}

void ResumeRecordWriter::Save(const std::string& file, const std::string& md5,
                              std::vector<PartInfo> parts, bool now) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point at = Clock::now();
    Clock::time_point due = at;
    if (!now) {
      auto last = last_write_.find(file);
      // E.g. a write at 0 ms and a Save at 30 ms: due = max(30, 100) = 100 ms.
      if (last != last_write_.end()) due = std::max(at, last->second + kPeriod);
    }
    auto it = pending_.find(file);
    // Keeping the earlier due of an unwritten entry means a stream of Saves never pushes the write
    // later than the first one asked for.
    if (it != pending_.end()) due = std::min(due, it->second.due);
    Pending& entry = pending_[file];
    entry.md5 = md5;
    entry.parts = std::move(parts);
    entry.due = due;
  }
  wake_.notify_one();
}

void ResumeRecordWriter::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point at = Clock::now();
  // Pulling every due time to now makes the worker skip its wait; idle_ is signalled by each
  // Finish.
  for (auto& [file, entry] : pending_) entry.due = std::min(entry.due, at);
  wake_.notify_one();
  idle_.wait(lock, [this] { return pending_.empty() && writing_.empty(); });
}

void ResumeRecordWriter::WaitIdle(std::unique_lock<std::mutex>& lock, const std::string& file) {
  idle_.wait(lock, [&] { return writing_.count(file) == 0; });
}

void ResumeRecordWriter::Settle(const std::string& file) {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock, file);
  auto it = pending_.find(file);
  if (it == pending_.end()) return;
  const Pending entry = std::move(it->second);
  pending_.erase(it);
  // The file stays in writing_ while unlocked, so other Settle, Remove and Flush calls wait for
  // this write.
  writing_.insert(file);
  lock.unlock();
  Write(file, entry);
  lock.lock();
  Finish(file);
}

void ResumeRecordWriter::Remove(const std::string& file) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock, file);
    pending_.erase(file);
    last_write_.erase(file);
  }
  platform::RemoveFileIfPresent(ResumeInfoPath(file));
}

int64_t ResumeRecordWriter::writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

void ResumeRecordWriter::Write(const std::string& file, const Pending& pending) {
  SaveResumeInfo(file, pending.md5, pending.parts, RecordFlush::kToPageCache);
}

void ResumeRecordWriter::Finish(const std::string& file) {
  writing_.erase(file);
  last_write_[file] = Clock::now();
  ++writes_;
  idle_.notify_all();
}

void ResumeRecordWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto next = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (next == pending_.end() || it->second.due < next->second.due) next = it;
    if (next == pending_.end()) {
      if (stop_) return;
      wake_.wait(lock);
      continue;
    }
    // Stopping writes everything pending at once: the records of an exit are
    // exact.
    if (!stop_ && next->second.due > Clock::now()) {
      const Clock::time_point due = next->second.due;  // the entry may go while waiting
      wake_.wait_until(lock, due);
      continue;
    }
    const std::string file = next->first;
    // The entry is moved out before unlocking, so a Save during the write starts a fresh entry.
    const Pending entry = std::move(next->second);
    pending_.erase(next);
    writing_.insert(file);
    lock.unlock();
    Write(file, entry);
    lock.lock();
    Finish(file);
  }
}
