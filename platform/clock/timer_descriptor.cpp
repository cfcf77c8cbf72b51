#include "platform/clock/timer_descriptor.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

TimerDescriptor::TimerDescriptor() {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

TimerDescriptor::~TimerDescriptor() {
  if (fd_ >= 0)
    close(fd_);
}

int64_t TimerDescriptor::NowMicroseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void TimerDescriptor::ArmAt(int64_t monotonic_us) {
  if (fd_ < 0)
    return;
  // An absolute time of zero would disarm: the earliest time is one
  // microsecond, long past, so the timer expires at once.
  monotonic_us = std::max<int64_t>(monotonic_us, 1);
  itimerspec due = {};
  due.it_value.tv_sec = static_cast<time_t>(monotonic_us / 1000000);
  due.it_value.tv_nsec = static_cast<long>((monotonic_us % 1000000) * 1000);
  timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
}

void TimerDescriptor::Disarm() {
  if (fd_ < 0)
    return;
  itimerspec off = {};
  timerfd_settime(fd_, 0, &off, nullptr);  // also drops an expiry not read yet
}

void TimerDescriptor::Clear() {
  uint64_t expiries = 0;
  ssize_t n = fd_ < 0 ? 0 : read(fd_, &expiries, sizeof(expiries));
  (void)n;  // nothing to read (EAGAIN) is as good as read
}

}  // namespace platform
