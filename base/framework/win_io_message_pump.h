#pragma once
// The pump of an I/O loop (the worker's): tasks, delayed tasks and a wake-up
// (an eventfd), waited on to the microsecond together with the descriptors
// it is asked to watch; a descriptor found ready is handed to its watcher
// before the tasks run. Watches are level-triggered: a descriptor that stays
// ready is reported again on the next turn. Completions of asynchronous I/O
// are not delivered through it.

#include <poll.h>

#include <map>
#include <vector>

#include "base/framework/win_message_pump.h"
#include "platform/clock/clock.h"
#include "platform/clock/descriptor_waiter.h"

namespace kbase {

class WinIOMessagePump : public WinMessagePump, private platform::ClockWaiter {
 public:
  // Told on the pump's thread that a watched descriptor is ready.
  class DescriptorWatcher {
   public:
    virtual void OnDescriptorReady(int fd, short revents) = 0;

   protected:
    ~DescriptorWatcher() = default;
  };

  WinIOMessagePump();
  ~WinIOMessagePump() override;

  // On the pump's thread: |watcher| is told whenever |fd| is ready for
  // |events| (POLLIN, POLLOUT); a later call for the same descriptor
  // replaces the watch. Events of 0 end it, as StopWatching does.
  void WatchDescriptor(int fd, short events, DescriptorWatcher* watcher);
  void StopWatching(int fd);

  void SignalWork() override;
  void SignalDelayedWork(int64_t delayed_work_time) override;

 private:
  struct Watch {
    short events = 0;
    DescriptorWatcher* watcher = nullptr;
  };

  void OnClockAdvanced() override;
  // Hands the descriptors found ready to their watchers.
  bool RunNativeWork() override;
  bool LookForWakeUp() override;
  void WaitForMoreWork() override;
  // Waits for the pump's own wake-up or a watched descriptor until |deadline|
  // (0 = none); true when either came (a wake-up clears the have-work flag,
  // ready descriptors wait in ready_ for RunNativeWork).
  bool WaitForWakeUp(int64_t deadline);

  int wake_fd_ = -1;
  platform::DescriptorWaiter waiter_;
  std::map<int, Watch> watches_;
  std::vector<pollfd> ready_;
};

}  // namespace kbase
