#pragma once
// A loop of the I/O type: the same tasks as a default loop, on the I/O pump,
// which also watches descriptors. The worker thread runs one, so that the
// transfers' sockets and timers wake it when they are ready instead of a
// periodic tick.

#include <functional>
#include <map>

#include "base/framework/message_loop.h"
#include "base/framework/win_io_message_pump.h"

namespace kbase {

class IOMessageLoop : public MessageLoop, private WinIOMessagePump::DescriptorWatcher {
 public:
  IOMessageLoop();
  ~IOMessageLoop() override;

  // The calling thread's loop when it is an I/O loop, else null.
  static IOMessageLoop* Current();

  // On the loop's thread: |ready| runs on it with the poll events seen
  // (POLLIN, POLLOUT, POLLERR, POLLHUP) whenever |fd| is ready for |events|,
  // followed by the loop's after-task hook, as a task would be. A later call
  // for the same descriptor replaces the watch; stop watching before the
  // descriptor is closed.
  void WatchDescriptor(int fd, short events, std::function<void(short revents)> ready);
  void StopWatching(int fd);

 private:
  void OnDescriptorReady(int fd, short revents) override;
  WinIOMessagePump* io_pump() const;

  std::map<int, std::function<void(short)>> watchers_;
};

}  // namespace kbase
