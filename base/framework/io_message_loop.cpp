/*
 * Maps each watched descriptor to a callback in watchers_ and registers this loop as the pump's
 * watcher. The pump reports readiness to OnDescriptorReady, which runs the callback and then the
 * after-task hook.
 */
#include "base/framework/io_message_loop.h"

#include <memory>

namespace kbase {

IOMessageLoop::IOMessageLoop()
    : MessageLoop(kIOMessageLoop, std::make_shared<WinIOMessagePump>()) {}

IOMessageLoop::~IOMessageLoop() = default;

IOMessageLoop* IOMessageLoop::Current() {
  MessageLoop* loop = MessageLoop::Current();
  // The downcast rests on the type check; a loop of any other type yields null.
  return loop && loop->IsType(kIOMessageLoop) ? static_cast<IOMessageLoop*>(loop) : nullptr;
}

WinIOMessagePump* IOMessageLoop::io_pump() const {
  return static_cast<WinIOMessagePump*>(pump());
}

void IOMessageLoop::WatchDescriptor(int fd, short events,
                                    std::function<void(short revents)> ready) {
  // No events or an empty callback means no watch, so either one ends any watch already set.
  if (events == 0 || !ready) {
    StopWatching(fd);
    return;
  }
  watchers_[fd] = std::move(ready);
  io_pump()->WatchDescriptor(fd, events, this);
}

void IOMessageLoop::StopWatching(int fd) {
  watchers_.erase(fd);
  io_pump()->StopWatching(fd);
}

void IOMessageLoop::OnDescriptorReady(int fd, short revents) {
  auto watcher = watchers_.find(fd);
  if (watcher == watchers_.end())
    return;
  // A copy: the call may replace or end this very watch.
  std::function<void(short)> ready = watcher->second;
  ready(revents);
  // Readiness work ends like a task, so the hook sees what the callback changed.
  RunAfterTaskHook();
}

}  // namespace kbase
