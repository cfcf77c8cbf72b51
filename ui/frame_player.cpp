/*
 * Advances an image's frame index on a timer. Play starts at frame 0 and schedules that frame's
 * interval, and each timer call steps one frame, wrapping and counting cycles. Stop, End and Halt
 * cancel the timer through the weak flag and repaint. The state they share lives in the Image: its
 * playing flag, current frame and cycle count.
 */
#include "ui/frame_player.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/image.h"
#include "ui/timer_manager.h"

namespace ui {

FramePlayer::FramePlayer(Image& image, std::function<void()> repaint)
    : image_(image), repaint_(std::move(repaint)) {}

bool FramePlayer::IsAnimation() const { return image_.imageCache && image_.imageCache->IsAnimation(); }

void FramePlayer::CancelPlayback() {
  // Clearing the playing flag makes the next Play start over at frame 0.
  image_.bPlaying = false;
  timer_flag_.Cancel();
}

void FramePlayer::ScheduleNext(int interval) {
  // Cancelling first leaves at most one pending frame timer.
  timer_flag_.Cancel();
  TimerManager::GetInstance()->AddTimer(timer_flag_.GetWeakFlag(), [this] { Play(); },
                                        static_cast<uint32_t>(interval), -1);
}

void FramePlayer::Play() {
  Image& image = image_;
  if (!IsAnimation() || (image.imageAttribute.nPlayCount > 0 &&
                         image.nCycledCount >= image.imageAttribute.nPlayCount)) {
    CancelPlayback();
    return;
  }
  if (!image.bPlaying) {
    image.nCurrentFrame = 0;
    timer_flag_.Cancel();
    const std::optional<int> interval = image.imageCache->GetFrameInterval(0);
    // A first frame without an interval leaves the image not playing.
    if (!interval) return;
    image.bPlaying = true;
    ScheduleNext(*interval);
    repaint_();
    return;
  }
  const std::optional<int> current = image.imageCache->GetFrameInterval(image.nCurrentFrame);
  ++image.nCurrentFrame;
  // Example: 3 frames and a play count of 2. Stepping from frame 2 wraps to 0 with one cycle; the
  // second wrap reaches 2 cycles, and End stops on frame 2.
  if (image.nCurrentFrame >= image.imageCache->GetFrameCount()) {
    image.nCurrentFrame = 0;
    ++image.nCycledCount;
  }
  const std::optional<int> next = image.imageCache->GetFrameInterval(image.nCurrentFrame);
  if (image.imageAttribute.nPlayCount > 0 &&
      image.nCycledCount >= image.imageAttribute.nPlayCount) {
    End();
    return;
  }
  if (!current || !next) {
    CancelPlayback();
    return;
  }
  // The repeating timer keeps its interval while the frames share one.
  if (*current != *next) ScheduleNext(*next);
  repaint_();
}

void FramePlayer::Stop(int frame) {
  if (!IsAnimation()) return;
  CancelPlayback();
  if (frame == kLastFrame) {
    image_.nCurrentFrame = image_.imageCache->GetFrameCount() - 1;
  } else if (frame != kCurrentFrame) {
    // Any other index is stored as given.
    image_.nCurrentFrame = frame;
  }
  repaint_();
}

void FramePlayer::End() {
  // Disabled before stopping, so drawing does not start playback again.
  enabled_ = false;
  Stop(kLastFrame);
}

void FramePlayer::Halt() {
  if (!IsAnimation()) return;
  CancelPlayback();
  repaint_();
}

}  // namespace ui
