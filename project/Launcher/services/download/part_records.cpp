/*
 * Passes the download tasks' part progress on to their files' resume records. It reads the
 * TransferPool's active and pending tasks, and the pump time it holds by reference, so each call
 * sees the tick of the current look.
 */
#include "project/Launcher/services/download/part_records.h"

#include <set>

#include "project/Launcher/services/download/file_download.h"

PartRecords::PartRecords(TransferPool& transfers, const int64_t& pumpTick)
    : transfers_(transfers), pump_tick_(pumpTick) {}

void PartRecords::SaveTaskRecord(const DownloadTask& task, bool now) {
  if (!task.file->has_digest()) return;  // a file without a digest has no record
  if (task.file->UpdatePart(PartInfo{task.partIndex, task.begin, task.end}))
    task.file->SaveRecord(now);
}

void PartRecords::HandOverRecords() {
  transfers_.VisitActive([this](const TaskPtr& task) {
    // Example: a part last handed over at tick 1000 is skipped at 1050 and handed over at 1100,
    // while a part whose recordBehind is clear is never handed over here.
    if (!task->recordBehind || pump_tick_ - task->lastFlushTick < kHandOverMs) return;
    task->recordBehind = false;
    task->lastFlushTick = pump_tick_;
    SaveTaskRecord(*task);
  });
}

void PartRecords::SaveAllRecordsNow() {
  std::set<FileDownload*> files;
  // The set keeps one entry for a file that several tasks share, so its record is written once.
  transfers_.VisitActive([&files](const TaskPtr& task) { files.insert(task->file.get()); });
  for (auto& task : transfers_.pending()) files.insert(task->file.get());
  for (FileDownload* file : files)
    if (file->has_digest() && file->has_parts()) file->SaveRecord(true);
  transfers_.VisitActive([](const TaskPtr& task) { task->recordBehind = false; });
}
