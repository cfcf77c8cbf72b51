// The on-screen keyboard for text input by touch: whether the desktop has
// one, whether it shows, and showing and hiding it. The real one is Debian's
// onboard over its D-Bus interface; tests put a fake in its place. No call
// waits for the desktop: a bus call can take up to its time-out, which the
// UI thread that asks must never spend.
#pragma once

#include <functional>

namespace platform {

struct OnScreenKeyboardState {
  bool available = false;  // a keyboard can be reached at all
  bool shown = false;
};

class OnScreenKeyboard {
 public:
  using StateAnswer = std::function<void(OnScreenKeyboardState)>;

  virtual ~OnScreenKeyboard() = default;
  // Asks the desktop and returns at once; |answer| runs later with what it
  // said, on a thread of the keyboard's own (or at once, on the asking
  // thread, for a keyboard that need not wait).
  virtual void AskState(StateAnswer answer) = 0;
  // Each returns at once; the request goes out behind the questions before it.
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

// The process's keyboard: the installed one, else onboard's.
OnScreenKeyboard* GetOnScreenKeyboard();
// Puts a keyboard in place (not owned); null goes back to onboard's.
void InstallOnScreenKeyboard(OnScreenKeyboard* keyboard);

}  // namespace platform
