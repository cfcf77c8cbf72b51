#include "platform/keyboard/on_screen_keyboard.h"

#include "platform/keyboard/onboard_keyboard.h"

namespace platform {

namespace {

OnScreenKeyboard* g_installed_keyboard = nullptr;

}  // namespace

OnScreenKeyboard* GetOnScreenKeyboard() {
  if (g_installed_keyboard != nullptr) return g_installed_keyboard;
  // Made on first use and kept until the process ends.
  static OnboardKeyboard* const onboard = new OnboardKeyboard();
  return onboard;
}

void InstallOnScreenKeyboard(OnScreenKeyboard* keyboard) { g_installed_keyboard = keyboard; }

}  // namespace platform
