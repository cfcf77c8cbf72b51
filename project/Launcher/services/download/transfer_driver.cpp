#include "project/Launcher/services/download/transfer_driver.h"

#include <poll.h>

#include <algorithm>
#include <vector>

#include "base/framework/io_message_loop.h"

namespace {

int64_t Earliest(int64_t a, int64_t b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

TransferDriver::TransferDriver(std::function<void()> service) : service_(std::move(service)) {}

TransferDriver::~TransferDriver() {
  // The loop, if any, is the owner's thread's and may be gone: never touched
  // here. Owners detach on their thread before it ends.
  loop_ = nullptr;
  if (multi_) {
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
  }
}

void TransferDriver::BindMulti(CURLM* multi) {
  multi_ = multi;
  if (!multi_) return;
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TransferDriver::OnSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TransferDriver::OnTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

void TransferDriver::Attach(CURLM* multi) {
  BindMulti(multi);
  kbase::IOMessageLoop* loop = kbase::IOMessageLoop::Current();
  if (loop != loop_) Detach();  // only forgets a loop of another thread
  loop_ = loop;
  if (!loop_) return;
  loop_->WatchDescriptor(timer_.fd(), POLLIN, [this](short) { OnTimerReady(); });
  loop_->WatchDescriptor(wake_.fd(), POLLIN, [this](short) { OnWakeReady(); });
  for (const auto& [fd, events] : sockets_) WatchSocket(fd, events);
  armed_us_ = -1;
  ArmTimer();
}

void TransferDriver::Detach() {
  if (!loop_) return;
  if (kbase::IOMessageLoop::Current() != loop_) {
    loop_ = nullptr;  // another thread's loop, perhaps gone: forgotten
    return;
  }
  for (const auto& [fd, events] : sockets_) loop_->StopWatching(fd);
  loop_->StopWatching(timer_.fd());
  loop_->StopWatching(wake_.fd());
  loop_ = nullptr;
  timer_.Disarm();
  armed_us_ = -1;
}

void TransferDriver::PlanService(int64_t delay_us) {
  service_due_us_ = delay_us < 0 ? -1 : platform::TimerDescriptor::NowMicroseconds() + delay_us;
  ArmTimer();
}

// --- libcurl's side ---

int TransferDriver::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  auto* driver = static_cast<TransferDriver*>(self);
  if (what == CURL_POLL_REMOVE) {
    driver->ForgetSocket(socket);
    return 0;
  }
  short events = 0;
  if (what & CURL_POLL_IN) events |= POLLIN;
  if (what & CURL_POLL_OUT) events |= POLLOUT;
  driver->WatchSocket(socket, events);
  return 0;
}

int TransferDriver::OnTimer(CURLM*, long timeout_ms, void* self) {
  auto* driver = static_cast<TransferDriver*>(self);
  // Acted on from the loop (or Poll), never inside libcurl's call.
  driver->curl_due_us_ =
      timeout_ms < 0 ? -1 : platform::TimerDescriptor::NowMicroseconds() + timeout_ms * 1000;
  driver->ArmTimer();
  return 0;
}

void TransferDriver::WatchSocket(int fd, short events) {
  sockets_[fd] = events;
  if (loop_) loop_->WatchDescriptor(fd, events, [this, fd](short revents) { OnSocketReady(fd, revents); });
}

void TransferDriver::ForgetSocket(int fd) {
  sockets_.erase(fd);
  if (loop_) loop_->StopWatching(fd);
}

void TransferDriver::DriveSocket(int fd, short revents) {
  int mask = 0;
  if (revents & (POLLIN | POLLHUP | POLLERR)) mask |= CURL_CSELECT_IN;
  if (revents & POLLOUT) mask |= CURL_CSELECT_OUT;
  if (revents & POLLERR) mask |= CURL_CSELECT_ERR;
  int running = 0;
  curl_multi_socket_action(multi_, fd, mask, &running);
}

void TransferDriver::DriveDueTimer(int64_t now_us) {
  if (curl_due_us_ < 0 || curl_due_us_ > now_us) return;
  curl_due_us_ = -1;  // libcurl plans its next time during the call
  int running = 0;
  curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
}

void TransferDriver::ArmTimer() {
  if (!loop_) return;  // Poll computes its own wait
  // To the millisecond: the many plans a busy second makes mostly name the
  // same one, and the timer descriptor is set again only when it changes.
  // libcurl's time is rounded down (it is often "now"); the owner's up, so
  // its service never runs before what it waits for (a budget's refill).
  int64_t curl = curl_due_us_;
  if (curl > 0) curl -= curl % 1000;
  int64_t service = service_due_us_;
  if (service > 0 && service % 1000 != 0) service += 1000 - service % 1000;
  const int64_t due = Earliest(curl, service);
  if (due == armed_us_) return;
  armed_us_ = due;
  if (due < 0) {
    timer_.Disarm();
  } else {
    timer_.ArmAt(due);
  }
}

// --- the loop's side ---

void TransferDriver::OnSocketReady(int fd, short revents) {
  DriveSocket(fd, revents);
  service_();
}

void TransferDriver::OnTimerReady() {
  timer_.Clear();
  armed_us_ = -1;
  const int64_t now = platform::TimerDescriptor::NowMicroseconds();
  DriveDueTimer(now);
  if (service_due_us_ >= 0 && service_due_us_ <= now) service_due_us_ = -1;
  ArmTimer();
  service_();
}

void TransferDriver::OnWakeReady() {
  wake_.Clear();
  service_();
}

// --- without a loop ---

void TransferDriver::Poll(int timeout_ms) {
  const int64_t now = platform::TimerDescriptor::NowMicroseconds();
  if (curl_due_us_ >= 0)
    timeout_ms = static_cast<int>(
        std::min<int64_t>(timeout_ms, std::max<int64_t>(0, (curl_due_us_ - now + 999) / 1000)));
  std::vector<pollfd> fds;
  fds.reserve(sockets_.size() + 1);
  for (const auto& [fd, events] : sockets_) fds.push_back({fd, events, 0});
  fds.push_back({wake_.fd(), POLLIN, 0});
  const int ready = poll(fds.data(), fds.size(), std::max(timeout_ms, 0));
  if (ready > 0) {
    for (size_t i = 0; i + 1 < fds.size(); ++i)
      if (fds[i].revents != 0) DriveSocket(fds[i].fd, fds[i].revents);
    if (fds.back().revents != 0) wake_.Clear();
  }
  DriveDueTimer(platform::TimerDescriptor::NowMicroseconds());
}

void TransferDriver::WaitForWake(int timeout_ms) {
  pollfd wake{wake_.fd(), POLLIN, 0};
  if (poll(&wake, 1, std::max(timeout_ms, 0)) > 0) wake_.Clear();
}
