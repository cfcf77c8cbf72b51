// An on-screen keyboard that answers at once, on the asking thread, with the
// state the test gives it, and counts the requests to show and hide it.
#pragma once

#include "platform/keyboard/on_screen_keyboard.h"

namespace ui::testing {

class FakeOnScreenKeyboard : public platform::OnScreenKeyboard {
 public:
  void AskState(StateAnswer answer) override {
    ++asks;
    answer({available, shown});
  }
  void Show() override {
    ++shows;
    shown = true;
  }
  void Hide() override {
    ++hides;
    shown = false;
  }

  bool available = true;
  bool shown = false;
  int asks = 0;
  int shows = 0;
  int hides = 0;
};

}  // namespace ui::testing
