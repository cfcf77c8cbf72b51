// One ranged transfer of one part of one file, owned by one of the transfer
// pool's lists (waiting, transferring, or waiting for its file's hash).
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "project/Launcher/services/download/part_writer.h"

// Results handed to every callback of the download manager.
enum DownloadResult : int32_t {
  kDownloadOk = 0,
  kDownloadNoMirror = -1,      // no mirror, or a part stayed incomplete everywhere
  kDownloadStartFailed = -2,   // no transfer could start; a request failed everywhere
  kDownloadTransferFailed = -3,
  kDownloadMd5Mismatch = -4,
  // The disk has no room left for the file: the download stops with every
  // resume record kept; the message is the file's folder.
  kDownloadDiskFull = -5,
  // Transfer failures the player is told apart (the message names the
  // status or what was received, and the mirror):
  kDownloadServerError = -6,  // the mirror answered an error status
  kDownloadFileMissing = -7,  // the mirror has no such file (404, 410)
  kDownloadNotAFile = -8,     // the answer was no file (not HTTP, other bytes)
  kDownloadStalled = -9,      // the mirror stopped sending
  kDownloadUnreachable = -10, // no connection to the mirror
  kDownloadSizeMismatch = -11, // every mirror's file has another size than the map's
};

using FileDoneCallback =
    std::function<void(int32_t user, int32_t result, std::string urlPath, std::string message)>;
using MemoryDoneCallback =
    std::function<void(int32_t user, int32_t result, std::string key, const char* data,
                       int64_t length, std::string message)>;
using ProbeDoneCallback = std::function<void(int32_t user, int32_t result, std::string key,
                                             bool exists, std::string message)>;

class TransferReceiver;
class FileDownload;

struct DownloadTask {
  TransferReceiver* owner = nullptr;  // takes the transfer's data
  // The file this part belongs to, shared by all its parts.
  std::shared_ptr<FileDownload> file;
  CURL* easy = nullptr;
  PartWriter writer;
  // The attempt: the mirror asked and the tries on it so far.
  int32_t retry = 0;
  int32_t mirror = 0;
  int64_t lastFlushTick = 0;  // last hand-over of the record to its writer
  bool recordBehind = false;  // bytes written since that hand-over
  int32_t partIndex = 0;
  int64_t begin = 0;
  int64_t end = 0;
  char errorText[CURL_ERROR_SIZE] = {};

  // State of the current attempt; the writer judges its answer.
  int64_t beginAtStart = 0;
  bool writeFailed = false;
  int writeError = 0;        // errno of the failed write
  bool heldByLimit = false;  // paused until the speed-limit budget refills
  bool heldByHasher = false; // paused until the file's hasher catches up
  // Another transfer takes the whole file (its server ignores ranges): this
  // one ends silently.
  bool superseded = false;

  bool finished() const { return begin > end; }
};
