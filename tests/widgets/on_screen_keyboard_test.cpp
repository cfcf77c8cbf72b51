// The on-screen keyboard's 10 ms check against a fake keyboard, on the fake
// clock: closely following requests end in the last wish, a keyboard in the
// wished state is left alone, no keyboard means no check, a keyboard that
// comes later is used, and answers that come from another thread are acted
// on once they reach the UI thread's loop.
#include "ui/controls/on_screen_keyboard_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard/on_screen_keyboard.h"
#include "platform/keyboard/onboard_keyboard.h"
#include "tests/ui/control_tree_fixture.h"
#include "tests/widgets/fake_on_screen_keyboard.h"

namespace ui::testing {
namespace {

// A keyboard whose answers wait until the test gives them, from a thread of
// its own, as a keyboard on the bus answers.
class SlowKeyboard : public FakeOnScreenKeyboard {
 public:
  void AskState(StateAnswer answer) override {
    ++asks;
    held.push_back(std::move(answer));
  }
  void AnswerFromAnotherThread() {
    std::vector<StateAnswer> answers = std::move(held);
    held.clear();
    const platform::OnScreenKeyboardState state{available, shown};
    std::thread([&answers, state] {
      for (const StateAnswer& answer : answers) answer(state);
    }).join();
  }

  std::vector<StateAnswer> held;
};

class OnScreenKeyboardTest : public ControlTreeTest {
 protected:
  void SetUp() override { Use(keyboard_); }
  void TearDown() override {
    Advance(OnScreenKeyboardManager::kCheckDelayMs);
    platform::InstallOnScreenKeyboard(nullptr);
    manager_->ResetAvailability();
    ControlTreeTest::TearDown();
  }
  void Use(platform::OnScreenKeyboard& keyboard) {
    platform::InstallOnScreenKeyboard(&keyboard);
    manager_->ResetAvailability();
  }

  OnScreenKeyboardManager* manager_ = OnScreenKeyboardManager::GetInstance();
  FakeOnScreenKeyboard keyboard_;
};

TEST_F(OnScreenKeyboardTest, ClosePairsOfRequestsEndInTheLastWish) {
  struct Case {
    bool shown_before;
    bool first;
    bool second;
    int shows;
    int hides;
  };
  const Case cases[] = {
      {false, false, true, 1, 0},  // hidden, hide then show: shown once
      {true, false, true, 0, 0},   // visible, hide then show: stays up
      {true, true, true, 0, 0},    // visible and asked to show: left alone
      {false, true, false, 0, 0},  // hidden, show then hide: nothing
      {true, true, false, 0, 1},   // visible, show then hide: hidden once
  };
  for (const Case& c : cases) {
    FakeOnScreenKeyboard keyboard;
    keyboard.shown = c.shown_before;
    Use(keyboard);
    manager_->ShowOSK(c.first);
    Advance(5);
    manager_->ShowOSK(c.second);
    EXPECT_EQ(keyboard.shows + keyboard.hides, 0) << "nothing happens before the check";
    Advance(5);
    Advance(5);
    EXPECT_EQ(keyboard.shows, c.shows);
    EXPECT_EQ(keyboard.hides, c.hides);
    EXPECT_EQ(keyboard.shown, c.second);
  }
}

TEST_F(OnScreenKeyboardTest, NoKeyboardMeansNoCheckAndAKeyboardStartedLaterIsUsed) {
  FakeOnScreenKeyboard none;
  none.available = false;
  Use(none);
  const size_t tasks = TimerManager::GetInstance()->GetTaskCount();
  manager_->ShowOSK(true);
  EXPECT_EQ(TimerManager::GetInstance()->GetTaskCount(), tasks) << "no timer is started";
  Advance(20);
  EXPECT_EQ(none.shows, 0);

  // The keyboard program starts: the next request finds it.
  none.available = true;
  manager_->ShowOSK(true);
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_EQ(none.shows, 1);

  // It goes away again: a request asks, and finds it back once it returns.
  none.available = false;
  manager_->ShowOSK(false);
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_EQ(none.hides, 0);
  none.available = true;
  manager_->ShowOSK(false);
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_EQ(none.hides, 1);
}

TEST_F(OnScreenKeyboardTest, TheUiThreadGoesOnWhileTheKeyboardIsAskedAndActsOnTheLateAnswer) {
  SlowKeyboard slow;
  Use(slow);
  manager_->ShowOSK(true);
  ASSERT_EQ(slow.held.size(), 1u) << "asked, and not waited for";
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_EQ(slow.shows, 0) << "no check before the keyboard answered";

  slow.AnswerFromAnotherThread();
  EXPECT_EQ(slow.shows, 0) << "the answer waits for the UI thread";
  RunUntilIdle();
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  ASSERT_EQ(slow.held.size(), 1u) << "the check asks whether it shows";
  slow.AnswerFromAnotherThread();
  RunUntilIdle();
  EXPECT_EQ(slow.shows, 1);
}

TEST_F(OnScreenKeyboardTest, OnboardWithoutASessionBusIsNoKeyboard) {
  platform::InstallOnScreenKeyboard(nullptr);
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string address = saved != nullptr ? saved : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // A keyboard made now sees no bus; the process's own may have been made
  // before, with or without one, so a fresh one is asked.
  {
    platform::OnboardKeyboard onboard;
    if (saved != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    onboard.Show();
    onboard.Hide();
    std::promise<platform::OnScreenKeyboardState> answered;
    onboard.AskState([&answered](platform::OnScreenKeyboardState state) { answered.set_value(state); });
    const platform::OnScreenKeyboardState state = answered.get_future().get();
    EXPECT_FALSE(state.available);
    EXPECT_FALSE(state.shown);
  }
}

}  // namespace
}  // namespace ui::testing
