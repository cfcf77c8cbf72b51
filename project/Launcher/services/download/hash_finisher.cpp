#include "project/Launcher/services/download/hash_finisher.h"

#include <algorithm>

#include "platform/files/file_operations.h"
#include "project/Launcher/services/download/resume_info.h"

HashFinisher::~HashFinisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool HashFinisher::Add(std::unique_ptr<FileHasher> hasher, const std::string& localFile,
                       const std::string& md5) {
  if (!thread_.joinable()) {
    std::string error;
    if (!threads_.Start([this] { Run(); }, &thread_, &error)) return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(Entry{std::move(hasher), localFile, md5});
    woken_ = true;
  }
  changed_.notify_all();
  return true;
}

void HashFinisher::Settle(const std::string& localFile) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto pending = [&] {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.localFile == localFile; }) ||
           std::find(judging_.begin(), judging_.end(), localFile) != judging_.end();
  };
  changed_.wait(lock, [&] { return !pending(); });
}

size_t HashFinisher::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size() + judging_.size();
}

void HashFinisher::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
}

void HashFinisher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    woken_ = false;
    // The finished hashes leave the list; each unfinished one wakes this
    // thread as it moves (asked first, then looked at again, so an end in
    // between is not missed).
    std::vector<std::pair<Entry, std::string>> finished;
    for (auto it = entries_.begin(); it != entries_.end();) {
      std::string computed;
      if (!it->hasher->Finished(&computed)) {
        it->hasher->NotifyOnProgress([this] { Wake(); });
        if (!it->hasher->Finished(&computed)) {
          ++it;
          continue;
        }
      }
      judging_.push_back(it->localFile);
      finished.emplace_back(std::move(*it), std::move(computed));
      it = entries_.erase(it);
    }
    if (!finished.empty()) {
      lock.unlock();
      for (auto& [entry, computed] : finished) {
        Judge(entry, computed);
        entry.hasher.reset();
      }
      lock.lock();
      for (auto& [entry, computed] : finished)
        judging_.erase(std::find(judging_.begin(), judging_.end(), entry.localFile));
      changed_.notify_all();
      continue;
    }
    changed_.wait(lock, [this] { return stop_ || woken_; });
  }
  // Stopping: the hashes left stop; their files' records stay whole.
  std::vector<Entry> left;
  left.swap(entries_);
  lock.unlock();
  left.clear();
}

void HashFinisher::Judge(const Entry& entry, const std::string& computed) {
  if (!computed.empty() && computed == entry.md5) {
    // The proof first: a kill between the two leaves a marked file beside
    // a record that says it is whole, which the next run takes as it is.
    MarkFileChecked(entry.localFile, entry.md5);
  } else if (!computed.empty()) {
    platform::RemoveFileIfPresent(entry.localFile);
  }
  // A hash that could not read the file leaves it whole-but-unjudged for the
  // next run's check; its record goes only once the file is judged.
  if (!computed.empty()) platform::RemoveFileIfPresent(ResumeInfoPath(entry.localFile));
}
