#include "project/Launcher/services/download/transfer_judge.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/files/file_operations.h"
#include "project/Launcher/services/download/file_download.h"

namespace {

struct TransferFailure {
  DownloadResult result;
  std::string text;
};

// What a part's last failed attempt on |mirror| was, told apart for the
// player (the result) and for support (the status or what libcurl saw, and
// the mirror). The file's name is the failure's detail already.
TransferFailure DescribeTransferFailure(const DownloadTask& task, CURLcode result, int status,
                                        const std::string& mirror) {
  const std::string from = " from " + ServerName(mirror);
  const std::string libcurl =
      std::to_string(static_cast<int>(result)) + (task.errorText[0] ? std::string(",") + task.errorText : "");
  if (status == 404 || status == 410)
    return {kDownloadFileMissing, "HTTP " + std::to_string(status) + from};
  if (status >= 300 || (status > 0 && status < 200))
    return {kDownloadServerError, "HTTP " + std::to_string(status) + from};
  if ((status == 200 || status == 206) && task.writer.answer() == PartWriter::Answer::kRefused)
    return {kDownloadNotAFile,
            "HTTP " + std::to_string(status) + " with other bytes than asked for" + from};
  if (IsConnectionFailure(result, task.errorText))
    return {kDownloadUnreachable, "no connection (" + libcurl + ")" + from};
  switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:  // "Received HTTP/0.9 when not allowed"
    case CURLE_WEIRD_SERVER_REPLY:
      return {kDownloadNotAFile, "no HTTP answer (" + libcurl + ")" + from};
    case CURLE_OPERATION_TIMEDOUT:  // the stall detector
      return {kDownloadStalled, "nothing received for too long (" + libcurl + ")" + from};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return {kDownloadStalled, "the answer ended early (" + libcurl + ")" + from};
    default:
      return {kDownloadTransferFailed, libcurl + "," + std::to_string(status) + from};
  }
}

}  // namespace

TransferJudge::TransferJudge(const std::atomic<bool>& running, bool& ending, bool& failureTold,
                             TransferPool& transfers, PartRecords& records, FileStarter& starter,
                             HashFinisher& finisher, StatisticsFeed& feed, DownloadTrace& trace)
    : running_(running),
      ending_(ending),
      failure_told_(failureTold),
      transfers_(transfers),
      part_records_(records),
      starter_(starter),
      finisher_(finisher),
      feed_(feed),
      trace_(trace),
      verifying_(transfers.verifying()) {}

void TransferJudge::OnTransferDone(CURLMsg* message) {
  TaskPtr task = transfers_.TakeActive(message->easy_handle);
  if (!task) {
    AppendTrace("handle task but not found:" +
                std::to_string(static_cast<uint32_t>(
                    reinterpret_cast<uintptr_t>(message->easy_handle))) + "\n");
    return;
  }
  const CURLcode result = message->data.result;
  long status = 0;
  curl_easy_getinfo(task->easy, CURLINFO_RESPONSE_CODE, &status);
  transfers_.ReleaseTaskHandles(*task);
  if (task->superseded) return;  // another transfer takes the whole file
  if (task->writeError == ENOSPC || task->writeError == EDQUOT) {
    StopForFullDisk(std::move(task));
    return;
  }
  const int64_t served = task->writer.served_size();
  if (task->writer.Judge(task->begin, task->end, task->file->request().size) ==
      PartWriter::Answer::kSizeMismatch) {
    RetryAfterSizeMismatch(std::move(task), served);
    return;
  }
  if (!task->finished()) {
    JudgeUnfinishedPart(std::move(task), result, static_cast<int>(status));
    return;
  }

  FileDownload& file = *task->file;
  if (!file.has_digest()) {
    file.RemovePart(task->partIndex);
    FinishTask(std::move(task), kDownloadOk, "", true);
    return;
  }
  if (file.RemovePart(task->partIndex) > 0) {
    FinishTask(std::move(task), kDownloadOk, "waiting", false);  // other parts still run
    return;
  }
  // The last part: the whole file is final; judge it once its hash is done.
  file.ForgetParts();
  FileHasher* hasher = file.hasher();
  if (hasher == nullptr) {
    hasher = starter_.StartFileHasher(file, false);
    if (hasher == nullptr) {  // told already
      FinishTask(std::move(task), kDownloadStartFailed, "", false);
      return;
    }
  }
  hasher->Advance(INT64_MAX);
  verifying_.push_back(std::move(task));
}

void TransferJudge::JudgeUnfinishedPart(TaskPtr task, CURLcode result, int status) {
  // An attempt that moved the part forward is not counted against its mirror:
  // a slow or interrupted but working transfer goes on.
  const bool progressed = task->begin > task->beginAtStart;
  const bool failed = result != CURLE_OK || (status != 200 && status != 206);
  const std::string& urlPath = task->file->request().urlPath;
  if (!failed) {
    AppendTrace(urlPath + ":" + std::to_string(task->begin) +
                "<=" + std::to_string(task->end) + "\n");
  }
  if (progressed) part_records_.SaveTaskRecord(*task);  // where the next attempt starts
  const std::string mirror =
      task->file->request().mirrors.at(static_cast<size_t>(task->mirror));
  // A mirror that stopped sending is likely to stop again: the next one, if
  // there is one, is asked first.
  if (result == CURLE_OPERATION_TIMEDOUT &&
      static_cast<size_t>(task->mirror) + 1 < task->file->request().mirrors.size()) {
    AppendTrace(urlPath + ":stalled:" + ServerName(mirror) + "\n");
    task->retry = 0;
    task->mirror += 1;
    transfers_.Queue(std::move(task));
    return;
  }
  if (progressed || RotateAttempt(*task)) {
    transfers_.Queue(std::move(task));
    return;
  }
  if (failed) {
    const TransferFailure failure = DescribeTransferFailure(*task, result, status, mirror);
    AppendTrace(urlPath + ":" + std::to_string(static_cast<int>(result)) + "," +
                std::to_string(status) + (task->errorText[0] ? "," : "") + task->errorText + "\n");
    FinishTask(std::move(task), failure.result, failure.text, true);
  } else {
    const std::string text =
        "incomplete:" + std::to_string(task->begin) + "-" + std::to_string(task->end);
    FinishTask(std::move(task), kDownloadNoMirror, text, true);
  }
}

void TransferJudge::RetryAfterSizeMismatch(TaskPtr task, int64_t servedSize) {
  FileDownload& file = *task->file;
  const FileRequest& request = file.request();
  file.NoteServedSize(servedSize);
  AppendTrace(SizeMismatchText(request.urlPath, {servedSize}, request.size) + "\n");
  // Bytes of the file counted so far are fetched again from the start.
  const int64_t counted = request.size - file.Missing();
  // The file's other parts end with this one, and its sized-up copy and
  // record go, so nothing of that size stays on disk.
  AbandonFile(file);
  platform::RemoveFileIfPresent(request.localFile);
  platform::RemoveFileIfPresent(ResumeInfoPath(request.localFile));
  // A mirror's copy keeps its size from one attempt to the next: the next
  // mirror is asked at once.
  task->retry = 0;
  task->mirror += 1;
  if (static_cast<size_t>(task->mirror) >= request.mirrors.size()) {
    const std::string text = SizeMismatchText(request.urlPath, file.served_sizes(), request.size);
    FinishTask(std::move(task), kDownloadSizeMismatch, text, true);
    return;
  }
  feed_.AddDownloaded(-counted);
  starter_.Queue(task->file, task->retry, task->mirror);
  FinishTask(std::move(task), kDownloadOk, "replace", false);
}

void TransferJudge::StopForFullDisk(TaskPtr task) {
  // No other attempt or mirror can help: the file stops here. Its record
  // keeps every byte its parts wrote (written atomically, so a record the
  // full disk cannot take leaves the last one whole), and a later run
  // resumes from it once there is room.
  part_records_.SaveTaskRecord(*task, true);
  // The folder as the player finds it, whatever folder the program runs in.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(task->file->request().localFile, ec);
  if (ec) folder = task->file->request().localFile;
  folder = folder.lexically_normal().parent_path();
  AppendTrace("disk full:" + task->file->request().localFile + "\n");
  FinishTask(std::move(task), kDownloadDiskFull, folder.string() + "/", true);
}

void TransferJudge::CheckVerifications() {
  // Take the judged tasks out first: a callback may queue or cancel downloads.
  std::vector<std::pair<TaskPtr, std::string>> ready;
  for (auto it = verifying_.begin(); it != verifying_.end();) {
    FileDownload& file = *(*it)->file;
    FileHasher* hasher = file.hasher();
    std::string computed;
    if (hasher && !hasher->Finished(&computed)) {
      // Woken when it ends; asked first, then looked at again, so an end
      // in between is not missed.
      transfers_.WakeOnHasherProgress(*hasher);
      if (!hasher->Finished(&computed)) {
        ++it;
        continue;
      }
    }
    if (hasher) {
      read_back_bytes_ += hasher->read_back();
      file.DropHasher();
    }
    ready.emplace_back(std::move(*it), computed);
    it = verifying_.erase(it);
  }
  for (auto& [task, computed] : ready) {
    const FileRequest& request = task->file->request();
    if (!computed.empty() && computed == request.md5) {
      MarkFileChecked(request.localFile, request.md5);
      FinishTask(std::move(task), kDownloadOk, "", true);
    } else {
      AppendTrace(request.urlPath + ":" + request.md5 + "!=" + computed + "\n");
      if (ending_) {
        DropDamagedFile(std::move(task));
      } else {
        RetryAfterMd5Mismatch(std::move(task));
      }
    }
  }
}

void TransferJudge::DropDamagedFile(TaskPtr task) {
  // While the downloads end nothing is fetched again: the damaged file and
  // its record go, and the next start fetches it afresh without hashing it.
  FileDownload& file = *task->file;
  platform::RemoveFileIfPresent(file.local_file());
  file.RemoveRecord();
  feed_.AddDownloaded(-file.request().size);
  FinishTask(std::move(task), kDownloadOk, "replace", false);
}

void TransferJudge::RetryAfterMd5Mismatch(TaskPtr task) {
  if (!RotateAttempt(*task)) {
    FinishTask(std::move(task), kDownloadMd5Mismatch, "check md5 error", true);
    return;
  }
  FileDownload& file = *task->file;
  platform::RemoveFileIfPresent(file.local_file());
  file.RemoveRecord();
  feed_.AddDownloaded(-file.request().size);
  starter_.Queue(task->file, task->retry, task->mirror);
  FinishTask(std::move(task), kDownloadOk, "replace", false);
}

void TransferJudge::JudgeVerifyingFiles() {
  // The files whose last part has come (while the downloads end, or before
  // with their hash still running) are judged as files that complete in the
  // run, without waiting for a hash: one that has ended is judged now (a
  // match marks the file, then its record goes); one still running goes on
  // on its thread after the file's record says it is whole, and the
  // finisher marks the file when the hash ends. So the end is bounded by the
  // transfers alone, and a process that ends before the mark leaves a file
  // that the next start hashes once and never fetches. No outcome is told
  // and nothing is queued again meanwhile.
  if (verifying_.empty()) return;
  ending_ = true;
  transfers_.FlushHashers();
  CheckVerifications();
  for (TaskPtr& task : verifying_) {
    FileDownload& file = *task->file;
    file.ForgetParts();
    // The record of a whole file: no part left to fetch.
    if (!file.SaveRecord(true)) continue;
    file.SettleRecord();
    std::unique_ptr<FileHasher> hasher = file.TakeHasher();
    if (hasher && running_) finisher_.Add(std::move(hasher), file.local_file(), file.request().md5);
  }
  verifying_.clear();
  ending_ = false;
}

void TransferJudge::FinishTask(TaskPtr task, int32_t result, const std::string& message,
                               bool callBack) {
  transfers_.ReleaseTaskHandles(*task);
  if (result != kDownloadOk) AbandonFile(*task->file);
  if (callBack) task->file->ForgetServedSizes();  // the file's outcome is known
  const FileRequest& file = task->file->request();
  // A file's failure ends its job (its requester cancels the rest): no
  // transfer starts after it, so no request goes out for nothing.
  if (callBack && result != kDownloadOk) failure_told_ = true;
  if (callBack && file.onDone && Tells()) file.onDone(file.user, result, file.urlPath, message);
  if (result == kDownloadOk && message.empty()) task->file->RemoveRecord();
}

void TransferJudge::AbandonFile(FileDownload& file) {
  // Kept to the end: they may hold the last reference to |file|.
  const std::list<TaskPtr> dropped = transfers_.TakeFileTasks(file);
  // The record stays for a later attempt, as exact as the last hand-over.
  file.SettleRecord();
  file.ForgetParts();
  file.DropHasher();
}

bool TransferJudge::RotateAttempt(DownloadTask& task) const {
  task.retry += 1;
  if (task.retry >= kAttemptsPerMirror) {
    task.retry = 0;
    task.mirror += 1;
  }
  return static_cast<size_t>(task.mirror) < task.file->request().mirrors.size();
}
