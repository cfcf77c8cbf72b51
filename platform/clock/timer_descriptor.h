#pragma once
// A one-shot timer on the real monotonic clock that a loop watches as a
// descriptor (a timerfd): it becomes readable once the time it was armed for
// has come, and stays so until it is cleared or armed again. Times are
// microseconds of CLOCK_MONOTONIC (std::chrono::steady_clock), never of the
// installed fake clock: what it times (network time-outs, a transfer rate)
// runs in real time.

#include <cstdint>

namespace platform {

class TimerDescriptor {
 public:
  TimerDescriptor();
  ~TimerDescriptor();
  TimerDescriptor(const TimerDescriptor&) = delete;
  TimerDescriptor& operator=(const TimerDescriptor&) = delete;

  // The descriptor to watch for reading; -1 when none could be made.
  int fd() const { return fd_; }
  // Expires at |monotonic_us|; a time already past expires at once.
  void ArmAt(int64_t monotonic_us);
  // No expiry is pending any more, and none comes.
  void Disarm();
  // Reads an expiry that came, so the descriptor is no longer readable.
  void Clear();

  // Microseconds of CLOCK_MONOTONIC now.
  static int64_t NowMicroseconds();

 private:
  int fd_ = -1;
};

}  // namespace platform
