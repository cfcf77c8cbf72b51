#include "ui/timer_manager.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/message/message_api.h"

namespace ui {

namespace {

constexpr int64_t kMicrosecondsPerMs = 1000;
// How long a waiting tick holds back the next one.
constexpr int64_t kTickWaitsAtMostUs = 1000 * kMicrosecondsPerMs;

platform::LRESULT TimerWindowProc(platform::HWND hwnd, platform::UINT message, platform::WPARAM wparam,
                                  platform::LPARAM lparam) {
  if (message == kMsgTimerManagerTick) {
    TimerManager::GetInstance()->Poll();
    return 1;
  }
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

TimerManager* TimerManager::GetInstance() {
  static TimerManager manager;
  manager.EnsureWindow();
  return &manager;
}

TimerManager::~TimerManager() { timer_.Stop(); }

void TimerManager::EnsureWindow() {
  if (window_ == nullptr || !platform::IsWindow(window_)) {
    window_ = platform::CreateMessageWindow(TimerWindowProc);
  }
}

bool TimerManager::AddTimer(const std::weak_ptr<kbase::WeakFlag>& flag, const kbase::StdClosure& callback,
                            uint32_t interval_ms, int run_count) {
  TimerTask task;
  task.callback = callback;
  task.interval_us = std::max<int64_t>(int64_t{interval_ms} * kMicrosecondsPerMs, kMicrosecondsPerMs);
  task.run_count = run_count;
  const int64_t now = platform::NowMicroseconds();
  task.due_us = now + task.interval_us;
  task.flag = flag;
  tasks_.push_back(std::move(task));
  std::push_heap(tasks_.begin(), tasks_.end(), LaterDue());
  ScheduleNextTick(now);
  return true;
}

void TimerManager::Poll() {
  tick_posted_us_.store(0);
  const int64_t now = platform::NowMicroseconds();
  while (!tasks_.empty()) {
    if (tasks_.front().due_us > now) break;
    std::pop_heap(tasks_.begin(), tasks_.end(), LaterDue());
    TimerTask task = std::move(tasks_.back());
    tasks_.pop_back();
    if (task.flag.expired()) continue;
    // The callback may add timers; the task is out of the heap meanwhile.
    task.callback();
    if (task.run_count > 1) {
      --task.run_count;
    } else if (task.run_count != -1) {
      continue;
    }
    task.due_us = now + task.interval_us;
    tasks_.push_back(std::move(task));
    std::push_heap(tasks_.begin(), tasks_.end(), LaterDue());
  }
  ScheduleNextTick(now);
}

void TimerManager::ScheduleNextTick(int64_t now) {
  if (tasks_.empty()) {
    StopTimer();
    return;
  }
  const int64_t wait_ms = (tasks_.front().due_us - now) / kMicrosecondsPerMs;
  // Animations step every 16 ms on the fast period, which stays as it is
  // while they run. A task further away is one tick sized to it, a little
  // late rather than early, so a window at rest wakes when something is due
  // and not 60 times a second before it.
  if (wait_ms < 2 * static_cast<int64_t>(kFastPeriodMs)) {
    if (period_ms_ != kFastPeriodMs) RunTimer(kFastPeriodMs);
    return;
  }
  RunTimer(static_cast<uint32_t>(std::min<int64_t>(wait_ms + 2, UINT32_MAX)));
}

void TimerManager::Shutdown() {
  StopTimer();
  tasks_.clear();
  if (window_ != nullptr && platform::IsWindow(window_)) platform::DestroyWindow(window_);
  window_ = nullptr;
}

uint32_t TimerManager::GetTimerPeriod() const { return period_ms_; }

void TimerManager::RunTimer(uint32_t period_ms) {
  const platform::HWND window = window_;
  std::atomic<int64_t>* posted_us = &tick_posted_us_;  // the manager outlives the thread
  timer_.Start(period_ms, [window, posted_us] {
    const int64_t now = platform::NowMicroseconds();
    const int64_t waiting_since = posted_us->load();
    if (waiting_since != 0 && now - waiting_since < kTickWaitsAtMostUs) return;
    posted_us->store(std::max<int64_t>(now, 1));
    if (!platform::PostMessage(window, kMsgTimerManagerTick, 0, 0)) posted_us->store(0);
  });
  period_ms_ = period_ms;
}

void TimerManager::StopTimer() {
  timer_.Stop();
  period_ms_ = 0;
  // A tick still queued may never be handled (the window goes at shutdown):
  // the next timer must be free to post.
  tick_posted_us_.store(0);
}

}  // namespace ui
