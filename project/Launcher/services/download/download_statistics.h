// The figures of one download job: its size and the bytes downloaded, the
// bytes the transfers received sampled once a second, the speed over the
// last seconds with its minimum and maximum, and the usage reports built
// from them. The host hears of progress and
// speed as events, at most about once a second each.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "project/Launcher/services/download/download_host.h"

class DownloadStatistics {
 public:
  static constexpr int64_t kNoMinSpeed = 100000000000LL;
  static constexpr int64_t kSpeedWindowMs = 5000;
  // The time left follows the speed over a longer window: a rate held
  // steady shows a time left that falls with the clock, however its bytes
  // come in chunks; a change of the rate reaches it within this time.
  static constexpr int64_t kTimeLeftWindowMs = 60000;

  void Bind(DownloadHost* host) { host_ = host; }

  // A job of |totalBytes| starts at |now| (milliseconds). Its first progress
  // is owed: it reaches the host at ReportOwedProgress, once the files found
  // present have been counted, never file by file before.
  void SetJob(int64_t totalBytes, int64_t now);
  // The job's first progress, when it is owed; never while paused.
  void ReportOwedProgress(int64_t tick, bool paused);
  // Forgets the job: sizes, samples and speeds.
  void Clear(int64_t now);
  // Speeds and the job's start time start over.
  void ResetSpeeds(int64_t now);
  void ClearSamples() { samples_.clear(); }

  // Bytes written (negative when a file is fetched again). Progress reaches
  // the host at most once a second of |tick|, and at every change once the
  // whole job is there; never while paused.
  void AddDownloaded(int64_t delta, int64_t tick, bool paused);
  // Bytes that arrived after the last report, held back by the once-a-second
  // rule, reach the host once that second is over, even when nothing more
  // arrives (a stalled or quiet transfer); never while paused.
  void FlushProgress(int64_t tick, bool paused);
  // Milliseconds from |tick| until FlushProgress has bytes to report; -1
  // while it has none (or paused).
  int64_t MsUntilProgressDue(int64_t tick, bool paused) const;
  // The downloads pause: the host sees every byte that arrived, the time
  // left as it was last shown and a speed of 0.
  void ShowPaused(int64_t tick);
  // Bytes the transfers received and wrote at |tick| (never bytes a resume
  // or a check found present, nor a file fetched again).
  void AddReceived(int64_t bytes, int64_t tick);
  // A transfer moved (or libcurl looked at a quiet one). Once a second the
  // speed becomes the bytes received over the last kSpeedWindowMs divided by
  // the time they took, and the host hears it with the time left at the
  // speed over the last kTimeLeftWindowMs. The time runs from the last
  // arrival before the window to the last one in it: a server that sends
  // each second's bytes at once (a mirror's per-connection rate limit) shows
  // its rate, wherever the samples fall between its bursts. A transfer that
  // goes quiet for longer than a second has its silence counted, so one
  // that stops receiving falls to 0 within the window (the time left then
  // stays as it was last shown).
  void AddSample(int64_t now, bool paused);
  void SetCurrentFile(const std::string& file) { current_file_ = file; }

  void ReportSpeed(const std::string& actionType, int64_t now) const;
  void ReportStats(const std::string& actionId, const std::string& eventName,
                   bool onlyWhileMoving, int64_t now) const;

  int64_t total_bytes() const { return total_bytes_; }
  int64_t downloaded_bytes() const { return downloaded_bytes_; }
  int64_t speed() const { return speed_; }
  int64_t min_speed() const { return min_speed_; }
  int64_t max_speed() const { return max_speed_; }
  const std::string& slowest_file() const { return slowest_file_; }
  size_t sample_count() const { return samples_.size(); }

 private:
  struct Point {
    int64_t tick;
    int64_t received;
    int64_t arrival;  // tick of the last bytes counted in |received|
  };
  // The speed over the |windowMs| ending at |now| (or the time the samples
  // span, when shorter); -1 before a second of it.
  int64_t WindowSpeed(int64_t now, int64_t windowMs) const;
  struct Averages {
    int64_t seconds;
    int64_t bytes;
    int64_t bytesPerSecond;
  };
  Averages JobAverages(int64_t now) const;
  void ReportProgress(int64_t tick);

  DownloadHost* host_ = nullptr;
  int64_t total_bytes_ = 0;
  int64_t downloaded_bytes_ = 0;
  int64_t speed_ = 0;
  int64_t min_speed_ = kNoMinSpeed;
  int64_t max_speed_ = 0;
  int64_t bytes_at_last_speed_ = 0;
  std::string slowest_file_;
  std::string current_file_;
  int64_t last_progress_tick_ = 0;
  bool progress_owed_ = false;  // the job's first progress is still to come
  int64_t shown_bytes_ = 0;      // downloaded_bytes_ as the host last heard it
  int64_t shown_remaining_ = 0;  // seconds left as the host last heard them
  int64_t received_bytes_ = 0;
  int64_t last_arrival_tick_ = -1;  // -1: nothing received since the samples started
  // The received count once a second, the oldest at or before the longer
  // window.
  std::deque<Point> samples_;
  int64_t last_speed_tick_ = 0;
  int64_t start_tick_ = 0;
};
