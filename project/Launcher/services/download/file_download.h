// One file in download, shared by the transfers of its parts: the request
// (what to fetch and where it goes), the unfinished parts that its resume
// record holds, the record itself, the hasher that judges the finished file,
// and the sizes its mirrors served that differ from the expected one. It
// lives from the request to the file's outcome, across the fresh starts a
// size or MD5 mismatch causes, so what one attempt learnt reaches the next.
//
// Only the worker thread touches it (a hasher given a thread works on it
// behind its own interface).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/Launcher/services/download/file_hasher.h"
#include "project/Launcher/services/download/file_request.h"
#include "project/Launcher/services/download/resume_info.h"
#include "project/Launcher/services/download/resume_record_writer.h"

class FileDownload {
 public:
  // |records| writes the file's resume record and outlives the download.
  // Its hash runs on a thread from |hashThreads| when given (a large file,
  // whose hash must not hold up the transfers), else on the worker as the
  // bytes arrive; |hashThreads| outlives the download too.
  FileDownload(std::shared_ptr<const FileRequest> request, ResumeRecordWriter& records,
               const ThreadStarter* hashThreads = nullptr);
  ~FileDownload();
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  const FileRequest& request() const { return *request_; }
  const std::shared_ptr<const FileRequest>& shared_request() const { return request_; }
  const std::string& local_file() const { return request_->localFile; }
  // A file without a digest has neither a record nor a hasher.
  bool has_digest() const { return !request_->md5.empty(); }

  // --- the unfinished parts ---
  void AddPart(const PartInfo& part) { parts_.push_back(part); }
  void ResetParts(std::vector<PartInfo> parts) { parts_ = std::move(parts); }
  // Drops the part; the number of parts left.
  int32_t RemovePart(int32_t index);
  void ForgetParts() { parts_.clear(); }
  bool has_parts() const { return !parts_.empty(); }
  const std::vector<PartInfo>& parts() const { return parts_; }
  // Takes the part's new next byte; false when no such part is left.
  bool UpdatePart(const PartInfo& part);
  // Bytes below this offset are all written: the first unwritten byte of the
  // unfinished parts (INT64_MAX when none is left).
  int64_t WrittenPrefix() const;
  // Bytes still to be written.
  int64_t Missing() const;

  // --- the file made by a fresh start ---
  // Keeps |fd|, the emptied file open for writing, for the first transfer
  // (a descriptor kept before is closed); the file is not at its size yet.
  void KeepFreshFile(int fd);
  // The kept descriptor, now the caller's; -1 when none is kept.
  int TakeFreshFile();
  // Sizes (sparse) the file a fresh start made, once; false with errno when
  // the system refuses.
  bool SizeOnDisk();

  // --- the resume record ---
  // The record is to hold the parts as they are now: within the writer's
  // period, or at once with |now|. A file made by a fresh start is sized
  // first, so a record on disk always lies beside a file at its size (the
  // next start resumes only such a file); false, with no record handed
  // over, when the file could not be sized (or has no digest).
  bool SaveRecord(bool now);
  // True once a record was handed to the writer for this download.
  bool record_handed_over() const { return record_handed_over_; }
  // The record on disk is the latest state handed over.
  void SettleRecord() { records_.Settle(local_file()); }
  // Deletes the record; nothing to do when the file had none on disk when it
  // was last looked at and none was handed over since.
  void RemoveRecord();
  // The file was found without a record on disk (after SettleRecord): no
  // deletion of it is needed until one is handed over.
  void NoteNoRecordOnDisk() { record_on_disk_ = false; }

  // --- the hasher ---
  // None before it starts, after it is dropped, or for a file without a
  // digest.
  FileHasher* hasher() const { return has_digest() ? hasher_.get() : nullptr; }
  // A new hasher from the file's first byte; an older one stops first.
  // Null, with the reason in |error|, when its thread could not be made.
  FileHasher* RestartHasher(std::string* error);
  // The running hasher, or a new one when none runs (null as above).
  FileHasher* EnsureHasher(std::string* error);
  void DropHasher() { hasher_.reset(); }
  // The hasher, now the caller's (none is left with the file).
  std::unique_ptr<FileHasher> TakeHasher() { return std::move(hasher_); }
  // The hasher follows the written prefix.
  void AdvanceHasher();
  // True while the part whose next byte is |next| should wait for the hasher.
  bool HasherHolds(int64_t next) const;

  // --- sizes served by the mirrors ---
  // Notes a size a mirror gave that differs from the request's, once each.
  void NoteServedSize(int64_t size);
  const std::vector<int64_t>& served_sizes() const { return served_sizes_; }
  void ForgetServedSizes() { served_sizes_.clear(); }

 private:
  FileHasher* StartHasher(std::string* error);

  const std::shared_ptr<const FileRequest> request_;
  ResumeRecordWriter& records_;
  const ThreadStarter* const hash_threads_;
  std::vector<PartInfo> parts_;
  std::unique_ptr<FileHasher> hasher_;
  std::vector<int64_t> served_sizes_;
  bool record_handed_over_ = false;
  bool record_on_disk_ = true;  // as far as is known: true when unknown
  int fresh_fd_ = -1;           // the file made by a fresh start, until a transfer takes it
  bool sized_ = true;           // false from a fresh start until the file is sized
};
