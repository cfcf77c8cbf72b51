// Shows and hides the on-screen keyboard for text input by touch. A request
// only records the wish; 10 ms later, on the timer manager, the wish is
// checked against the keyboard's real state and acted on, so requests that
// follow each other closely end in the last wish without a series of
// toggles. With no keyboard on the desktop a request does nothing more than
// ask whether one has come since; once one answers, requests are checked
// again. The keyboard's answers come back to this thread through its
// message loop: the UI thread never waits for the desktop. (On X11 nothing
// delivers touch input, so an edit never asks on a real desktop.) UI thread
// only.
#pragma once

#include <functional>

#include "base/callback/weak_callback.h"
#include "platform/keyboard/on_screen_keyboard.h"

namespace ui {

class OnScreenKeyboardManager : public virtual kbase::SupportWeakCallback {
 public:
  static constexpr int kCheckDelayMs = 10;

  static OnScreenKeyboardManager* GetInstance();

  void ShowOSK(bool show);
  bool GetWish() const { return wish_; }
  // Forgets that a keyboard answered (after a test puts its own in place).
  void ResetAvailability() { available_ = false; }

 private:
  OnScreenKeyboardManager() = default;
  void StartCheck();
  void OnTimer();
  // Asks the keyboard; |then| runs on this thread with the answer, unless
  // the thread's loop is gone by then.
  void Ask(std::function<void(platform::OnScreenKeyboardState)> then);

  bool wish_ = false;
  bool available_ = false;
};

}  // namespace ui
