#include "project/Launcher/services/download/download_statistics.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Format3(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The minimum speed is only trusted once the window is full.
constexpr size_t kSamplesForMinimum = DownloadStatistics::kSpeedWindowMs / 1000;
// Bytes that come at least this often (ms) keep a transfer moving: a quiet
// time beyond it counts in the speed.
constexpr int64_t kSteadyGapMs = 1000;

}  // namespace

void DownloadStatistics::SetJob(int64_t totalBytes, int64_t now) {
  total_bytes_ = totalBytes;
  start_tick_ = now;
  progress_owed_ = true;
}

void DownloadStatistics::ReportOwedProgress(int64_t tick, bool paused) {
  if (!progress_owed_ || paused) return;
  progress_owed_ = false;
  ReportProgress(tick);
}

void DownloadStatistics::Clear(int64_t now) {
  total_bytes_ = 0;
  downloaded_bytes_ = 0;
  samples_.clear();
  last_progress_tick_ = 0;
  progress_owed_ = false;
  shown_bytes_ = 0;
  shown_remaining_ = 0;
  last_speed_tick_ = 0;
  last_arrival_tick_ = -1;
  ResetSpeeds(now);
}

void DownloadStatistics::ResetSpeeds(int64_t now) {
  speed_ = 0;
  min_speed_ = kNoMinSpeed;
  max_speed_ = 0;
  slowest_file_.clear();
  bytes_at_last_speed_ = 0;
  start_tick_ = now;
}

void DownloadStatistics::AddDownloaded(int64_t delta, int64_t tick, bool paused) {
  downloaded_bytes_ = std::max<int64_t>(0, downloaded_bytes_ + delta);
  if (paused || progress_owed_) return;
  if (tick - last_progress_tick_ > 999 || downloaded_bytes_ >= total_bytes_) ReportProgress(tick);
}

void DownloadStatistics::ReportProgress(int64_t tick) {
  progress_owed_ = false;
  last_progress_tick_ = tick;
  shown_bytes_ = downloaded_bytes_;
  if (host_) host_->OnDownloadProgress(total_bytes_, downloaded_bytes_);
}

void DownloadStatistics::FlushProgress(int64_t tick, bool paused) {
  if (paused || progress_owed_ || shown_bytes_ == downloaded_bytes_ || tick - last_progress_tick_ <= 999) return;
  ReportProgress(tick);
}

int64_t DownloadStatistics::MsUntilProgressDue(int64_t tick, bool paused) const {
  if (paused || progress_owed_ || shown_bytes_ == downloaded_bytes_) return -1;
  return std::max<int64_t>(0, last_progress_tick_ + 1000 - tick);
}

void DownloadStatistics::ShowPaused(int64_t tick) {
  if (shown_bytes_ != downloaded_bytes_) ReportProgress(tick);
  if (host_) host_->OnDownloadSpeed(shown_remaining_, 0);
}

void DownloadStatistics::AddReceived(int64_t bytes, int64_t tick) {
  received_bytes_ += bytes;
  if (bytes > 0) last_arrival_tick_ = tick;
}

int64_t DownloadStatistics::WindowSpeed(int64_t now, int64_t windowMs) const {
  if (samples_.empty() || now - samples_.front().tick < 1000) return -1;
  // The newest point at or before the window's start (the oldest one while
  // the samples span less than the window).
  auto base_it = samples_.begin();
  for (auto it = samples_.begin(); it != samples_.end() && now - it->tick >= windowMs; ++it)
    base_it = it;
  const Point& base = *base_it;
  const int64_t bytes = received_bytes_ - base.received;
  if (bytes <= 0) return 0;
  // From the base's last arrival to the last one since (both moments just
  // after bytes came), plus any silence since then beyond the gap a steady
  // sender leaves between its bursts. The base's last arrival may lie long
  // before the base itself (a quiet spell): the span then starts no earlier
  // than a steady sender's gap before the base, so the bytes after the
  // spell are not spread over it.
  const int64_t quiet = std::max<int64_t>(0, now - last_arrival_tick_ - kSteadyGapMs);
  const int64_t from = std::max(base.arrival, base.tick - kSteadyGapMs);
  const int64_t span = last_arrival_tick_ - from + quiet;
  return span > 0 ? bytes * 1000 / span : 0;
}

void DownloadStatistics::AddSample(int64_t now, bool paused) {
  // Nothing arrives while paused; the window starts over on resume.
  if (paused) return;
  // The first sample starts the window at its own moment; each later one at
  // the last arrival it counts.
  if (samples_.empty()) {
    samples_.push_back({now, received_bytes_, now});
    last_speed_tick_ = now;
    return;
  }
  if (now - last_speed_tick_ < 1000) return;
  last_speed_tick_ = now;
  const int64_t arrival = last_arrival_tick_ >= 0 ? std::min(last_arrival_tick_, now) : now;
  samples_.push_back({now, received_bytes_, arrival});
  // The newest point at or before the longer window's start stays as its
  // base.
  while (samples_.size() > 2 && now - samples_[1].tick >= kTimeLeftWindowMs) samples_.pop_front();
  const int64_t s = std::max<int64_t>(WindowSpeed(now, kSpeedWindowMs), 0);
  const int64_t steady = std::max<int64_t>(WindowSpeed(now, kTimeLeftWindowMs), 0);
  const int64_t left = total_bytes_ - downloaded_bytes_;
  // Without a speed the time left stays as it was last shown.
  const int64_t remaining = s > 0 && steady > 0 ? (left > 0 ? left / steady : 0) : shown_remaining_;
  speed_ = s;
  if (s < min_speed_ && samples_.size() > kSamplesForMinimum) {
    min_speed_ = s;
    slowest_file_ = current_file_;
  }
  if (s > max_speed_) max_speed_ = s;
  bytes_at_last_speed_ = downloaded_bytes_;
  shown_remaining_ = remaining;
  if (host_) host_->OnDownloadSpeed(remaining, s);
}

DownloadStatistics::Averages DownloadStatistics::JobAverages(int64_t now) const {
  Averages a;
  a.seconds = (now - start_tick_) / 1000;
  a.bytes = bytes_at_last_speed_ - (host_ ? host_->LoggedDownloadSize() : 0);
  a.bytesPerSecond = a.seconds > 0 ? a.bytes / a.seconds : speed_;
  return a;
}

void DownloadStatistics::ReportSpeed(const std::string& actionType, int64_t now) const {
  if (speed_ <= 0 || !host_) return;
  const Averages a = JobAverages(now);
  host_->SendLauncherEvent(Format3(static_cast<double>(a.bytesPerSecond) / (1 << 20)),
                           Format3(static_cast<double>(a.bytes) / (1 << 30)), actionType);
}

void DownloadStatistics::ReportStats(const std::string& actionId, const std::string& eventName,
                                     bool onlyWhileMoving, int64_t now) const {
  if ((speed_ <= 0 && onlyWhileMoving) || !host_) return;
  const Averages a = JobAverages(now);
  const std::string speedText = Format3(static_cast<double>(a.bytesPerSecond) / (1 << 20));
  const std::string sizeText = Format3(static_cast<double>(a.bytes) / (1 << 30));
  const std::string timeText = std::to_string(a.seconds);
  host_->RecordDownloadStats(a.bytesPerSecond, bytes_at_last_speed_, a.seconds);
  host_->SendLauncherDetailEvent(actionId, speedText, sizeText, timeText);
  host_->SendInstallAttribution(eventName, speedText, sizeText, timeText);
}
