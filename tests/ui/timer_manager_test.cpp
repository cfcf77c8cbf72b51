#include "ui/timer_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/clock/fake_clock.h"
#include "platform/message/message_api.h"

namespace ui {
namespace {

constexpr int64_t kMs = 1000;

class TimerManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { manager_->Shutdown(); }

  // Moves the clock and polls, as the tick message would.
  void AdvanceAndPoll(int64_t ms) {
    clock_.Advance(ms * kMs);
    manager_->Poll();
  }

  platform::ScopedFakeClock clock_;
  TimerManager* manager_ = TimerManager::GetInstance();
  kbase::WeakCallbackFlag owner_;
};

TEST_F(TimerManagerTest, RunCountsZeroAndOneRunOnceMinusOneUntilTheFlagGoes) {
  int runs[3] = {0, 0, 0};
  const int counts[3] = {0, 1, -1};
  for (int i = 0; i < 3; ++i) {
    manager_->AddTimer(owner_.GetWeakFlag(), [&runs, i] { ++runs[i]; }, 10, counts[i]);
  }
  for (int tick = 0; tick < 5; ++tick) AdvanceAndPoll(10);
  EXPECT_EQ(runs[0], 1);
  EXPECT_EQ(runs[1], 1);
  EXPECT_EQ(runs[2], 5);
  owner_.Cancel();
  AdvanceAndPoll(10);
  EXPECT_EQ(runs[2], 5);
  EXPECT_EQ(manager_->GetTaskCount(), 0u);
  EXPECT_EQ(manager_->GetTimerPeriod(), 0u) << "no task left: the timer thread stops";
}

TEST_F(TimerManagerTest, TaskRunsOnlyWhenDue) {
  int runs = 0;
  manager_->AddTimer(owner_.GetWeakFlag(), [&runs] { ++runs; }, 50, 3);
  AdvanceAndPoll(49);
  EXPECT_EQ(runs, 0);
  AdvanceAndPoll(1);
  EXPECT_EQ(runs, 1);
  AdvanceAndPoll(120);  // late: one run, not a burst to catch up
  EXPECT_EQ(runs, 2);
  AdvanceAndPoll(50);
  EXPECT_EQ(runs, 3);
  AdvanceAndPoll(50);
  EXPECT_EQ(runs, 3);
}

TEST_F(TimerManagerTest, DeadOwnersTaskIsDroppedWithoutRunning) {
  int runs = 0;
  {
    kbase::WeakCallbackFlag short_lived;
    manager_->AddTimer(short_lived.GetWeakFlag(), [&runs] { ++runs; }, 16, -1);
  }
  AdvanceAndPoll(16);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(manager_->GetTaskCount(), 0u);
}

TEST_F(TimerManagerTest, IntervalZeroRunsOncePerPoll) {
  int runs = 0;
  manager_->AddTimer(owner_.GetWeakFlag(), [&runs] { ++runs; }, 0, -1);
  manager_->Poll();
  EXPECT_EQ(runs, 0) << "due one interval (at least 1 ms) from now";
  AdvanceAndPoll(1);
  EXPECT_EQ(runs, 1);
  AdvanceAndPoll(16);
  EXPECT_EQ(runs, 2) << "returns after one run, not looping inside the poll";
  manager_->Poll();
  EXPECT_EQ(runs, 2);
}

// The timer thread wakes when the nearest task is due (2 ms late rather than
// early), and runs the 16 ms period only while a task is that close: a 2 s
// task on its own costs one tick, not the 60 a second of an animation.
TEST_F(TimerManagerTest, TimerSleepsUntilTheNearestTaskAndRunsFastOnlyWhenOneIsClose) {
  int runs = 0;
  manager_->AddTimer(owner_.GetWeakFlag(), [&runs] { ++runs; }, 2000, -1);
  EXPECT_EQ(manager_->GetTimerPeriod(), 2002u);
  AdvanceAndPoll(1500);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(manager_->GetTimerPeriod(), 502u) << "half a second away: still one tick, sized to it";
  AdvanceAndPoll(480);
  EXPECT_EQ(manager_->GetTimerPeriod(), TimerManager::kFastPeriodMs) << "20 ms away: the fast period";
  AdvanceAndPoll(20);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(manager_->GetTimerPeriod(), 2002u) << "the next run is 2 s away again";

  struct Case {
    uint32_t interval_ms;
    uint32_t period_ms;
  };
  // Each task added is nearer than those before it; the period follows it.
  const Case added[] = {{1000, 1002}, {100, 102}, {32, 34}, {31, TimerManager::kFastPeriodMs},
                        {5, TimerManager::kFastPeriodMs}};
  for (const Case& c : added) {
    manager_->AddTimer(owner_.GetWeakFlag(), [] {}, c.interval_ms, 1);
    EXPECT_EQ(manager_->GetTimerPeriod(), c.period_ms) << "after adding a task in " << c.interval_ms << " ms";
  }
  // A later task leaves the period at the nearer one.
  manager_->AddTimer(owner_.GetWeakFlag(), [] {}, 5000, 1);
  EXPECT_EQ(manager_->GetTimerPeriod(), TimerManager::kFastPeriodMs);
}

TEST_F(TimerManagerTest, TimerThreadPostsTheTickThatRunsTheTask) {
  int runs = 0;
  manager_->AddTimer(owner_.GetWeakFlag(), [&runs] { ++runs; }, 16, 1);
  clock_.Advance(16 * kMs);
  // The timer thread sees the clock move and posts the tick; waiting for the
  // message is waiting for that post.
  platform::MSG message;
  while (runs == 0) {
    ASSERT_EQ(platform::GetMessage(&message, nullptr, 0, 0), 1);
    platform::DispatchMessage(&message);
  }
  EXPECT_EQ(message.message, kMsgTimerManagerTick);
  EXPECT_EQ(runs, 1);
}

TEST_F(TimerManagerTest, ShutdownStopsTheThreadAndDropsTasks) {
  int runs = 0;
  manager_->AddTimer(owner_.GetWeakFlag(), [&runs] { ++runs; }, 16, -1);
  manager_->Shutdown();
  EXPECT_EQ(manager_->GetTimerPeriod(), 0u);
  EXPECT_EQ(manager_->GetTaskCount(), 0u);
  AdvanceAndPoll(32);
  EXPECT_EQ(runs, 0);
}

// On the real clock: while a task keeps the UI thread busy for several
// periods (a large window painted on a loaded machine), the timer thread comes
// round again and again, and leaves one tick waiting, not one for each time
// round. A pile of ticks would keep the windows from painting (their paints
// come after every posted message) and grow while the thread stays slow.
TEST(TimerManagerTickTest, ASlowUiThreadFindsOneTickWaitingAndALostTickHoldsTheNextBackOnlyASecond) {
  TimerManager* manager = TimerManager::GetInstance();
  kbase::WeakCallbackFlag slow;
  int runs = 0;
  // The slow work itself: a task that holds the UI thread for six periods.
  manager->AddTimer(slow.GetWeakFlag(), [&runs] {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(6 * TimerManager::kFastPeriodMs));
  }, TimerManager::kFastPeriodMs, -1);
  platform::MSG message;
  while (runs == 0) {
    ASSERT_EQ(platform::GetMessage(&message, nullptr, 0, 0), 1);
    platform::DispatchMessage(&message);
  }
  slow.Cancel();
  int waiting = 0;
  while (platform::PeekMessage(&message, nullptr, kMsgTimerManagerTick, kMsgTimerManagerTick, platform::PM_REMOVE))
    ++waiting;
  EXPECT_LE(waiting, 1);

  // The waiting tick was taken away unhandled: the next one still comes,
  // and the timers run on.
  kbase::WeakCallbackFlag next;
  manager->AddTimer(next.GetWeakFlag(), [&runs] { ++runs; }, TimerManager::kFastPeriodMs, 1);
  while (runs == 1) {
    ASSERT_EQ(platform::GetMessage(&message, nullptr, 0, 0), 1);
    platform::DispatchMessage(&message);
  }
  EXPECT_EQ(runs, 2);
  manager->Shutdown();
}

}  // namespace
}  // namespace ui
