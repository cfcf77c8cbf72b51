#include "platform/clock/wake_descriptor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

WakeDescriptor::WakeDescriptor() { fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

WakeDescriptor::~WakeDescriptor() {
  if (fd_ >= 0)
    close(fd_);
}

void WakeDescriptor::Signal() {
  uint64_t one = 1;
  ssize_t n = fd_ < 0 ? 0 : write(fd_, &one, sizeof(one));
  (void)n;  // a full counter is still readable: the wake-up is not lost
}

void WakeDescriptor::Clear() {
  uint64_t count = 0;
  ssize_t n = fd_ < 0 ? 0 : read(fd_, &count, sizeof(count));
  (void)n;
}

}  // namespace platform
