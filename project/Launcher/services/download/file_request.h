// One file to download: what to fetch, where it goes, what it must be, and
// whom to tell. Callers fill one in and hand it to the download manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_task.h"

struct FileRequest {
  // The file's path below each mirror (joined to the mirror's URL).
  std::string urlPath;
  // Where the file is written; its resume record sits beside it.
  std::string localFile;
  // The file's MD5 in lower-case hex; empty: no check and no resume record.
  std::string md5;
  int64_t size = 0;
  // Base URLs of the servers that hold the file, asked in this order: each
  // part is tried a few times on one before the next is asked.
  std::vector<std::string> mirrors;
  // Tells the outcome once, with |user|.
  FileDoneCallback onDone;
  int32_t user = 0;
};
