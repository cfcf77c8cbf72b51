#include "project/Launcher/services/download/transfer_receiver.h"

#include <algorithm>
#include <cerrno>

#include "project/Launcher/services/download/file_download.h"

TransferReceiver::TransferReceiver(const std::atomic<bool>& running, const bool& ending,
                                   TransferPool& transfers, PartRecords& records,
                                   TransferBudget& budget, StatisticsFeed& feed,
                                   DownloadTrace& trace, const WriteFault& writeFault)
    : running_(running),
      ending_(ending),
      transfers_(transfers),
      part_records_(records),
      budget_(budget),
      feed_(feed),
      trace_(trace),
      write_fault_(writeFault) {}

TransferPool::Callbacks TransferReceiver::Callbacks() {
  return {&TransferReceiver::OnWriteData, &TransferReceiver::OnHeader,
          &TransferReceiver::OnTransferProgress};
}

size_t TransferReceiver::OnHeader(char* data, size_t size, size_t count, void* taskp) {
  const size_t n = size * count;
  auto* task = static_cast<DownloadTask*>(taskp);
  if (task) task->writer.OnHeaderLine(data, n);
  return n;
}

size_t TransferReceiver::OnWriteData(char* data, size_t size, size_t count, void* taskp) {
  auto* task = static_cast<DownloadTask*>(taskp);
  if (!task || !task->owner->running_) return 0;
  TransferReceiver* self = task->owner;
  if (!self->transfers_.IsTaskRunning(task)) {
    self->AppendTrace("non work task:" + task->file->request().urlPath + ":begin:" +
                      std::to_string(task->begin) + ":end:" + std::to_string(task->end) + "\n");
    return 0;
  }
  return self->WriteTaskData(*task, data, size * count);
}

int TransferReceiver::OnTransferProgress(void* taskp, curl_off_t, curl_off_t, curl_off_t,
                                         curl_off_t) {
  auto* task = static_cast<DownloadTask*>(taskp);
  if (!task) return 0;
  TransferReceiver* self = task->owner;
  if (!self->running_) return 1;  // abort: the manager is stopping
  if (!self->transfers_.IsTaskRunning(task)) return 0;
  self->feed_.SetCurrentFile(task->file->request().localFile);
  self->feed_.SampleSpeed();
  return 0;
}

size_t TransferReceiver::WriteTaskData(DownloadTask& task, const char* data, size_t n) {
  if (task.superseded) return 0;
  const bool firstChunk = task.writer.answer() == PartWriter::Answer::kPending;
  switch (task.writer.Judge(task.begin, task.end, task.file->request().size)) {
    case PartWriter::Answer::kPart:
      break;
    case PartWriter::Answer::kWholeFile:
      if (firstChunk) TakeWholeFile(task);
      break;
    default:
      return 0;  // nothing of a wrong answer reaches the file
  }
  if (task.finished() || n == 0) return 0;
  if (!ending_ && budget_.limited() && budget_.Spent()) {
    task.heldByLimit = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps the data and hands it over again
  }
  FileHasher* hasher = task.file->hasher();
  const bool atPrefix = hasher && task.begin == task.file->WrittenPrefix();
  if (hasher && hasher->Holds(atPrefix)) {
    task.heldByHasher = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n),
                                                            task.end - task.begin + 1));
  int error = write_fault_ ? write_fault_(task.file->request().localFile, task.begin) : 0;
  size_t written = 0;
  const bool wrote = error == 0 && task.writer.WriteAt(data, take, task.begin, &written);
  if (!wrote && error == 0) error = errno;
  // What reached the file counts, also the start of a chunk a full disk cut:
  // the part's record then holds exactly what is on the disk.
  if (written > 0) TakeWrittenBytes(task, data, written, atPrefix);
  if (!wrote) {
    AppendTrace("recv write failed:" + task.file->request().urlPath + ":" + std::to_string(take) +
                ":begin:" + std::to_string(task.begin) + ":end:" + std::to_string(task.end) +
                ":errno:" + std::to_string(error) + "\n");
    // The transfer fails; the next attempt fetches the rest from the part's
    // next byte.
    task.writeFailed = true;
    task.writeError = error;
    return 0;
  }
  return take;  // less than n past the part's end: libcurl ends the transfer
}

void TransferReceiver::TakeWrittenBytes(DownloadTask& task, const char* data, size_t n,
                                        bool atPrefix) {
  // Bytes at the file's final prefix are hashed from this buffer; the ones
  // of other parts are kept until the prefix reaches them.
  if (FileHasher* hasher = task.file->hasher()) {
    if (atPrefix) {
      hasher->Feed(task.begin, data, n);
    } else {
      hasher->Stash(task.begin, data, n);
    }
  }
  task.begin += static_cast<int64_t>(n);
  taken_bytes_ += static_cast<int64_t>(n);
  if (budget_.limited() && !ending_) budget_.Consume(static_cast<int64_t>(n));
  NoteProgress(task);
  feed_.AddReceived(static_cast<int64_t>(n));
  feed_.AddDownloaded(static_cast<int64_t>(n));
  // The record claims only bytes already handed to the system, so a kill of
  // this process loses nothing of them (the page cache keeps them, as it
  // keeps the record). Should the system itself crash before the data
  // lands, the file's MD5 check catches it and the file is fetched again.
  task.recordBehind = true;
  // A part that ends is recorded at once: a kill right after a file's last
  // byte finds a record that says the file is whole, which the next run
  // hashes once and never fetches. Not the only part of a file that never
  // had a record: its digest alone then judges it, also after a kill (no
  // record for a small file that came quickly).
  if (task.finished() && (task.file->parts().size() > 1 || task.file->record_handed_over()))
    part_records_.SaveTaskRecord(task, true);
}

void TransferReceiver::TakeWholeFile(DownloadTask& task) {
  FileDownload& file = *task.file;
  AppendTrace("range ignored:" + file.request().urlPath + "\n");
  // What the file's parts had written is written again by this transfer.
  feed_.AddDownloaded(-(file.request().size - file.Missing()));
  transfers_.SupersedeOtherParts(task);
  task.begin = 0;
  task.end = file.request().size - 1;
  task.beginAtStart = 0;
  file.ResetParts({PartInfo{task.partIndex, 0, task.end}});
  // The old hasher may have hashed bytes that are written again now. Should
  // no thread be had for the new one, the file is hashed from the disk once
  // it has arrived (or fails then).
  std::string noThread;
  if (file.has_digest() && file.RestartHasher(&noThread) == nullptr)
    AppendTrace("no hashing thread:" + file.request().urlPath + ":" + noThread + "\n");
  part_records_.SaveTaskRecord(task);
}

void TransferReceiver::NoteProgress(const DownloadTask& task) {
  if (task.file->UpdatePart(PartInfo{task.partIndex, task.begin, task.end}))
    task.file->AdvanceHasher();
}
