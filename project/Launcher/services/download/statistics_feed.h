// What the transfers, the checks of present files and the judgement of
// finished files tell the job's statistics: bytes downloaded (negative when
// a file is fetched again), bytes received and the speed's samples, each at
// the manager's clock and the tick of the current look at the transfers,
// and never as progress while the downloads are paused.
//
// Worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "project/Launcher/services/download/download_statistics.h"

class StatisticsFeed {
 public:
  // |clock| (milliseconds, monotonic) may be replaced by the manager's
  // owner; |pumpTick| and |paused| are the manager's as they change.
  StatisticsFeed(DownloadStatistics& stats, const std::function<int64_t()>& clock,
                 const int64_t& pumpTick, const std::atomic<bool>& paused);

  int64_t Now() const { return clock_(); }
  void AddDownloaded(int64_t delta) { stats_.AddDownloaded(delta, pump_tick_, paused_); }
  // Bytes a transfer received and wrote now.
  void AddReceived(int64_t bytes) { stats_.AddReceived(bytes, Now()); }
  void SampleSpeed() { stats_.AddSample(Now(), paused_); }
  void SetCurrentFile(const std::string& file) { stats_.SetCurrentFile(file); }
  int64_t downloaded_bytes() const { return stats_.downloaded_bytes(); }

 private:
  DownloadStatistics& stats_;
  const std::function<int64_t()>& clock_;
  const int64_t& pump_tick_;
  const std::atomic<bool>& paused_;
};
