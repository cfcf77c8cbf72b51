// Figures of the download manager that the tests and the benchmark may
// change; the defaults are the launcher's.
#pragma once

#include <cstdint>

struct DownloadTuning {
  int64_t partSize = 0x2000000;        // 32 MiB
  int maxActive = 5;                   // transfers at once
  int connectTimeoutSeconds = 10;
  // A transfer that receives less than one byte a second for this long has
  // stalled and fails; a slow but moving one never does.
  int stallSeconds = 20;
  int pumpBudgetMs = 10;               // longest a pump call runs
  int64_t maxAnswerBytes = 64 << 20;   // bound of a request's answer in memory
  long receiveBufferBytes = 500000;
  // A file up to this size is hashed on the worker alone; a larger one also
  // gets a hashing thread while it downloads, for the bytes that arrived out
  // of order (its bytes that come in order are hashed on the worker too,
  // straight from the receive buffer).
  int64_t inlineHashBytes = int64_t{4} << 20;
};
