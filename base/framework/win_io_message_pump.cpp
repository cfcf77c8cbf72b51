#include "base/framework/win_io_message_pump.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <vector>

#include "base/time/task_time_clock.h"

namespace kbase {

namespace {

// Written by a clock advance; only makes the wait recompute its deadline.
constexpr uint64_t kClockMoved = 1;
// Written by SignalWork.
constexpr uint64_t kWork = 1ull << 32;

}  // namespace

WinIOMessagePump::WinIOMessagePump() {
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  platform::AddClockWaiter(this);
}

WinIOMessagePump::~WinIOMessagePump() {
  platform::RemoveClockWaiter(this);
  if (wake_fd_ >= 0)
    close(wake_fd_);
}

void WinIOMessagePump::SignalWork() {
  if (have_work_.exchange(1))
    return;
  uint64_t value = kWork;
  ssize_t written = write(wake_fd_, &value, sizeof(value));
  (void)written;
}

void WinIOMessagePump::SignalDelayedWork(int64_t delayed_work_time) {
  delayed_work_time_ = delayed_work_time;
}

void WinIOMessagePump::OnClockAdvanced() {
  uint64_t value = kClockMoved;
  ssize_t written = write(wake_fd_, &value, sizeof(value));
  (void)written;
}

void WinIOMessagePump::WatchDescriptor(int fd, short events, DescriptorWatcher* watcher) {
  if (events == 0 || watcher == nullptr) {
    StopWatching(fd);
    return;
  }
  watches_[fd] = Watch{events, watcher};
}

void WinIOMessagePump::StopWatching(int fd) { watches_.erase(fd); }

bool WinIOMessagePump::RunNativeWork() {
  if (ready_.empty())
    return false;
  std::vector<pollfd> ready;
  ready.swap(ready_);
  for (const pollfd& seen : ready) {
    // A watch ended (or replaced) by an earlier watcher of this turn is not
    // told of what the wait saw before.
    auto watch = watches_.find(seen.fd);
    if (watch == watches_.end())
      continue;
    const short revents = seen.revents & (watch->second.events | POLLERR | POLLHUP | POLLNVAL);
    if (revents != 0)
      watch->second.watcher->OnDescriptorReady(seen.fd, revents);
    if (QuitRequested())
      break;
  }
  return true;
}

bool WinIOMessagePump::LookForWakeUp() {
  return WaitForWakeUp(TaskTimeClock::Now());  // a look, no wait
}

void WinIOMessagePump::WaitForMoreWork() { WaitForWakeUp(delayed_work_time_); }

bool WinIOMessagePump::WaitForWakeUp(int64_t deadline) {
  for (;;) {
    int64_t timeout = platform::RealTimeoutMicroseconds(deadline);
    std::vector<pollfd> fds;
    fds.reserve(watches_.size() + 1);
    fds.push_back({wake_fd_, POLLIN, 0});
    for (const auto& [fd, watch] : watches_)
      fds.push_back({fd, watch.events, 0});
    if (waiter_.Wait(&fds, timeout) == 0) {
      if (platform::RealTimeoutMicroseconds(deadline) == 0)
        return false;  // the deadline passed
      continue;        // interrupted
    }
    ready_.clear();
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents != 0)
        ready_.push_back(fds[i]);
    }
    bool woken = false;
    uint64_t value = 0;
    if (fds[0].revents != 0 && read(wake_fd_, &value, sizeof(value)) == sizeof(value) &&
        value >= kWork) {
      have_work_.exchange(0);
      woken = true;
    }
    if (woken || !ready_.empty())
      return true;
    // Only the clock moved: recompute the wait (or stop at a passed deadline).
    if (platform::RealTimeoutMicroseconds(deadline) == 0)
      return false;
  }
}

}  // namespace kbase
