#include "project/Launcher/services/download/file_starter.h"

#include <cerrno>
#include <filesystem>

namespace {

bool PresentAtSize(const std::string& localFile, int64_t size) {
  std::error_code ec;
  const auto present = std::filesystem::file_size(localFile, ec);
  return !ec && static_cast<int64_t>(present) == size;
}

}  // namespace

FileStarter::FileStarter(DownloadHost* const& host, const DownloadTuning& tuning,
                         const std::atomic<bool>& running, const bool& ending,
                         LocalFileMaker& files, TransferPool& transfers, TransferReceiver& receiver,
                         HashFinisher& finisher, PresentFileChecks& checks, StatisticsFeed& feed,
                         DownloadTrace& trace)
    : host_(host),
      tuning_(tuning),
      running_(running),
      ending_(ending),
      files_(files),
      transfers_(transfers),
      receiver_(receiver),
      finisher_(finisher),
      checks_(checks),
      feed_(feed),
      trace_(trace) {}

void FileStarter::Queue(const FilePtr& download, int32_t retry, int32_t mirror) {
  const FileRequest& file = download->request();
  auto tell = [this, &file](int32_t result, const std::string& message) {
    if (file.onDone && Tells()) file.onDone(file.user, result, file.urlPath, message);
  };
  std::string error;
  if (file.size == 0) {
    const bool made = files_.PrepareFreshFile(file.localFile, 0, &error);
    tell(made ? kDownloadOk : kDownloadStartFailed, error);
    return;
  }
  download->ForgetParts();
  // A hash of this file still running from an ended job is judged first: it
  // may mark the file, or delete it.
  finisher_.Settle(file.localFile);

  if (file.md5.empty()) {
    if (!files_.PrepareFreshFile(file.localFile, file.size, &error)) {
      tell(kDownloadStartFailed, error);
      return;
    }
    QueueParts({PartInfo{0, 0, file.size - 1}}, download, retry, mirror);
    return;
  }
  auto presentAtSize = [&] { return PresentAtSize(file.localFile, file.size); };
  download->SettleRecord();  // the record on disk is the latest
  // Most files of a game are missing (a first install) or have no record (a
  // start, a repair): one look at the mark, then one for the record, judge
  // them.
  const CheckedLook look = LookAtCheckedFile(file.localFile, file.md5, file.size);
  if (look.known && look.absent) {
    StartFreshFile(download, retry, mirror);
    return;
  }
  if (look.known && HasNoResumeInfo(file.localFile)) {
    QueueUnrecordedFile(download, look, retry, mirror);
    return;
  }
  std::vector<PartInfo> parts;
  const bool presentBefore = presentAtSize();
  if (presentBefore && LoadResumeInfo(file.localFile, file.md5, file.size, &parts)) {
    int64_t missing = 0;
    for (const auto& p : parts) missing += p.end - p.begin + 1;
    feed_.AddDownloaded(file.size - missing);
    host_->SetLoggedDownloadSize(feed_.downloaded_bytes());
    FileHasher* hasher = StartFileHasher(*download, true);
    if (hasher == nullptr) return;
    QueueParts(parts, download, retry, mirror);
    hasher->StartAfterPresentBytes(download->WrittenPrefix());
    return;
  }
  // A file not there at its size is fetched afresh at once: it has neither a
  // check mark nor a digest worth reading (a game's first install).
  if (!presentBefore) {
    StartFreshFile(download, retry, mirror);
    return;
  }
  // A file checked before and unchanged since is complete as it is.
  if (IsFileChecked(file.localFile, file.md5, file.size)) {
    TakePresentFile(*download);
    return;
  }
  // An unusable record has taken the file with it; a file still there at its
  // size may be complete already: its MD5 decides, on a hashing thread, which
  // marks it when it matches.
  if (presentAtSize()) {
    checks_.Add(PresentFileChecks::Check{download, retry, mirror});
    return;
  }
  StartFreshFile(download, retry, mirror);
}

void FileStarter::QueueUnrecordedFile(const FilePtr& download, const CheckedLook& look,
                                      int32_t retry, int32_t mirror) {
  download->NoteNoRecordOnDisk();
  if (look.proved) {
    TakePresentFile(*download);
    return;
  }
  // A file not at its size is fetched afresh: a marked one has changed
  // since its check; one without a mark was left part-written (a file of
  // one part has no size on disk before its first record).
  const int64_t size = download->request().size;
  if (look.size < 0 ? !PresentAtSize(download->request().localFile, size) : look.size != size) {
    StartFreshFile(download, retry, mirror);
    return;
  }
  // Its size and digest are judged on a hashing thread, which marks it when
  // both match.
  checks_.Add(PresentFileChecks::Check{download, retry, mirror});
}

void FileStarter::TakePresentFile(FileDownload& download) {
  const FileRequest& file = download.request();
  download.RemoveRecord();
  feed_.AddDownloaded(file.size);
  host_->SetLoggedDownloadSize(feed_.downloaded_bytes());
  if (file.onDone) file.onDone(file.user, kDownloadOk, file.urlPath, "");
}

void FileStarter::StartFreshFile(const FilePtr& download, int32_t retry, int32_t mirror) {
  const FileRequest& file = download->request();
  if (StartFileHasher(*download, true) == nullptr) return;
  std::string error;
  const int fd = files_.OpenFreshFile(file.localFile, &error);
  if (fd < 0) {
    download->DropHasher();
    if (file.onDone && Tells()) file.onDone(file.user, kDownloadStartFailed, file.urlPath, error);
    return;
  }
  // The emptied file stays open for its first part's transfer. A file in
  // parts is sized (sparse) now, so every part writes at its own offset; a
  // file of one part only before its first record is written (most are
  // fetched before they need one).
  download->KeepFreshFile(fd);
  const std::vector<PartInfo> parts = DivideIntoParts(file.size, tuning_.partSize);
  if (parts.size() > 1 && !download->SizeOnDisk()) {
    const int sizeError = errno;
    download->DropHasher();
    if (file.onDone && Tells())
      file.onDone(file.user, kDownloadStartFailed, file.urlPath, OpenError(file.localFile, sizeError));
    return;
  }
  // A folder this run made holds no record of the file but one it handed
  // over: there is none to delete when it completes (a first install).
  if (files_.in_new_folder() && !download->record_handed_over()) download->NoteNoRecordOnDisk();
  download->ForgetParts();
  QueueParts(parts, download, retry, mirror);
  // A large file's first record is written at once, so a crash soon after
  // resumes it instead of hashing its sized-up copy. A small one gets its
  // record only once its transfer has run a while: most end before that, and
  // a crash before it leaves a copy that the next run checks and fetches
  // again, its digest deciding.
  if (file.size > tuning_.inlineHashBytes) download->SaveRecord(true);
  download->AdvanceHasher();
}

void FileStarter::QueueParts(const std::vector<PartInfo>& parts, const FilePtr& download,
                             int32_t retry, int32_t mirror) {
  for (const auto& p : parts) {
    CreateTask(p, download, retry, mirror);
    download->AddPart(p);
  }
}

void FileStarter::CreateTask(const PartInfo& part, const FilePtr& download, int32_t retry,
                             int32_t mirror) {
  auto task = std::make_unique<DownloadTask>();
  task->owner = &receiver_;
  task->file = download;
  task->partIndex = part.index;
  task->begin = part.begin;
  task->end = part.end;
  task->retry = retry;
  task->mirror = mirror;
  task->lastFlushTick = Now();
  transfers_.Queue(std::move(task));
}

FileHasher* FileStarter::StartFileHasher(FileDownload& file, bool restart) {
  std::string error;
  FileHasher* hasher = restart ? file.RestartHasher(&error) : file.EnsureHasher(&error);
  if (hasher == nullptr) {
    const FileRequest& request = file.request();
    AppendTrace("no hashing thread:" + request.urlPath + ":" + error + "\n");
    if (request.onDone && Tells())
      request.onDone(request.user, kDownloadStartFailed, request.urlPath,
                     "no thread to hash " + request.urlPath + ": " + error);
  }
  return hasher;
}

void FileStarter::CheckPresentFiles() {
  PresentFileChecks::Check check;
  std::string computed;
  std::string error;
  // Each check leaves the queue before its callback: that may queue or
  // cancel downloads.
  while (running_ && checks_.TakeFinished(&check, &computed, &error)) {
    const FileRequest& file = check.file->request();
    if (!error.empty()) {
      AppendTrace("no hashing thread:" + file.urlPath + ":" + error + "\n");
      if (file.onDone)
        file.onDone(file.user, kDownloadStartFailed, file.urlPath,
                    "no thread to check " + file.urlPath + ": " + error);
    } else if (!computed.empty() && computed == file.md5) {
      // Marked by its check already; a record left from the download that
      // wrote it (every part finished) goes now.
      TakePresentFile(*check.file);
    } else {
      StartFreshFile(check.file, check.retry, check.mirror);
    }
  }
  int percent = 0;
  if (checks_.TakeProgress(&percent)) host_->OnFilesCheckProgress(percent);
}
