/*
 * Holds one file's state across the transfers of its parts: the unfinished parts, the emptied
 * file's descriptor until a transfer takes it, the resume record's status and the hasher.
 * SaveRecord sizes the file before handing the parts to the writer, and the hasher follows the
 * written prefix those parts define.
 */
#include "project/Launcher/services/download/file_download.h"

#include <unistd.h>

#include <algorithm>

FileDownload::FileDownload(std::shared_ptr<const FileRequest> request,
                           ResumeRecordWriter& records, const ThreadStarter* hashThreads)
    : request_(std::move(request)), records_(records), hash_threads_(hashThreads) {}

FileDownload::~FileDownload() {
  if (fresh_fd_ >= 0) close(fresh_fd_);
}

// A new descriptor marks the file unsized, so the next SizeOnDisk or SaveRecord extends it to the
// request's size.
void FileDownload::KeepFreshFile(int fd) {
  if (fresh_fd_ >= 0) close(fresh_fd_);
  fresh_fd_ = fd;
  sized_ = false;
}

int FileDownload::TakeFreshFile() {
  const int fd = fresh_fd_;
  fresh_fd_ = -1;
  return fd;
}

bool FileDownload::SizeOnDisk() {
  if (sized_) return true;
  // Sparse: the bytes not written yet take no room.
  const int64_t size = request_->size;
  // With a kept descriptor the open file is sized, otherwise the path is; on failure sized_ stays
  // false and a later call tries again.
  sized_ = (fresh_fd_ >= 0 ? ftruncate(fresh_fd_, size) : truncate(local_file().c_str(), size)) == 0;
  return sized_;
}

int32_t FileDownload::RemovePart(int32_t index) {
  auto part = std::find_if(parts_.begin(), parts_.end(),
                           [&](const PartInfo& p) { return p.index == index; });
  if (part != parts_.end()) parts_.erase(part);
  return static_cast<int32_t>(parts_.size());
}

bool FileDownload::UpdatePart(const PartInfo& part) {
  for (auto& p : parts_) {
    if (p.index == part.index) {
      p = part;
      return true;
    }
  }
  return false;
}

int64_t FileDownload::WrittenPrefix() const {
  // Parts begin 40 end 99 and begin 150 end 199 give 40; a finished part (begin past end) adds
  // nothing, and no parts give INT64_MAX.
  int64_t prefix = INT64_MAX;
  for (const auto& p : parts_)
    if (p.begin <= p.end) prefix = std::min(prefix, p.begin);
  return prefix;
}

int64_t FileDownload::Missing() const {
  int64_t missing = 0;
  for (const auto& p : parts_) missing += std::max<int64_t>(0, p.end - p.begin + 1);
  return missing;
}

bool FileDownload::SaveRecord(bool now) {
  // A record lies only beside a file at its size: a file the system would
  // not size gets none (a kill then leaves a short file, fetched afresh).
  if (!has_digest() || !SizeOnDisk()) return false;
  records_.Save(local_file(), request_->md5, parts_, now);
  record_handed_over_ = true;
  record_on_disk_ = true;
  return true;
}

void FileDownload::RemoveRecord() {
  if (!record_on_disk_) return;
  records_.Remove(local_file());
  record_on_disk_ = false;
}

FileHasher* FileDownload::StartHasher(std::string* error) {
  auto hasher = std::make_unique<FileHasher>(local_file(), request_->size);
  // Without hash threads the hasher is kept unstarted; a failed start returns null and leaves
  // hasher_ as it was.
  if (hash_threads_ != nullptr && !hasher->Start(*hash_threads_, error)) return nullptr;
  hasher_ = std::move(hasher);
  return hasher_.get();
}

FileHasher* FileDownload::RestartHasher(std::string* error) {
  hasher_.reset();  // the older hasher's thread ends before the new one starts
  return StartHasher(error);
}

FileHasher* FileDownload::EnsureHasher(std::string* error) {
  return hasher_ ? hasher_.get() : StartHasher(error);
}

void FileDownload::AdvanceHasher() {
  if (hasher_) hasher_->Advance(WrittenPrefix());
}

bool FileDownload::HasherHolds(int64_t next) const {
  const FileHasher* running = hasher();
  // The hasher decides, told only whether this part's next byte is the written prefix.
  return running && running->Holds(next == WrittenPrefix());
}

void FileDownload::NoteServedSize(int64_t size) {
  if (std::find(served_sizes_.begin(), served_sizes_.end(), size) == served_sizes_.end())
    served_sizes_.push_back(size);
}
