#pragma once
// A wake-up that any thread can signal and a loop watches as a descriptor
// (an eventfd): readable from the first signal until it is cleared, so many
// signals before the loop looks wake it once.

namespace platform {

class WakeDescriptor {
 public:
  WakeDescriptor();
  ~WakeDescriptor();
  WakeDescriptor(const WakeDescriptor&) = delete;
  WakeDescriptor& operator=(const WakeDescriptor&) = delete;

  // The descriptor to watch for reading; -1 when none could be made.
  int fd() const { return fd_; }
  // Any thread.
  void Signal();
  // The watching thread: takes every signal so far.
  void Clear();

 private:
  int fd_ = -1;
};

}  // namespace platform
