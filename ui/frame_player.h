// Plays the frames of a multi-frame image on the UI thread's timers: each
// frame stays for its own interval, playback wraps after the last frame and
// ends, on the last frame, once the image has cycled its play count (a count
// of 0 or less plays for ever). The owner repaints when told. UI thread only.
#pragma once

#include <functional>

#include "base/callback/weak_callback.h"

namespace ui {

class Image;

class FramePlayer {
 public:
  // Stop frames: the last one, or the one shown now.
  static constexpr int kLastFrame = 0xFFFF;
  static constexpr int kCurrentFrame = -1;

  // |image| outlives the player; |repaint| shows a frame change.
  FramePlayer(Image& image, std::function<void()> repaint);
  FramePlayer(const FramePlayer&) = delete;
  FramePlayer& operator=(const FramePlayer&) = delete;

  // Starts playback on the first frame, or, while playing (the timer's
  // call), moves to the next frame.
  void Play();
  // Stops on |frame|: an index, kLastFrame or kCurrentFrame.
  void Stop(int frame);
  // Stops on the last frame, and the image plays no more until enabled.
  void End();
  // Stops the timer where the frames are, for a control hidden or an image
  // replaced, and repaints.
  void Halt();

  // Whether drawing the image starts its playback.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool IsAnimation() const;
  void CancelPlayback();
  void ScheduleNext(int interval);

  Image& image_;
  std::function<void()> repaint_;
  bool enabled_ = true;
  // Guards the frame timer: cancelled, the pending steps never run.
  kbase::WeakCallbackFlag timer_flag_;
};

}  // namespace ui
