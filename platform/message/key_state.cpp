/*
 * Keeps two bitsets for the thread's key state, one marking which keys a message has reported and
 * one marking which are held. Take applies the reported modifiers before the message's own key, so
 * a key-up of Shift ends with Shift released even when its reported modifiers still said held.
 */
#include "platform/message/key_state.h"

#include "platform/window/window_messages.h"

namespace platform {

void KeyState::Take(const MSG& message) {
  if (message.modifiers & kModifiersReported) {
    Set(VK_SHIFT, (message.modifiers & kShiftHeld) != 0);
    Set(VK_CONTROL, (message.modifiers & kControlHeld) != 0);
    Set(VK_MENU, (message.modifiers & kAltHeld) != 0);
  }
  OnKeyMessage(message.message, message.wParam);
}

void KeyState::OnKeyMessage(UINT message, WPARAM virtual_key) {
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
  if (down || up) Set(static_cast<uint32_t>(virtual_key), down);
}

std::optional<bool> KeyState::Find(uint32_t virtual_key) const {
  // Key 0 and codes of 256 or above are never stored by Set, so they always read as unknown.
  if (virtual_key == 0 || virtual_key >= kKeys || !known_.test(virtual_key)) return std::nullopt;
  return down_.test(virtual_key);
}

void KeyState::Forget() {
  known_.reset();
  down_.reset();
}

void KeyState::Set(uint32_t virtual_key, bool down) {
  if (virtual_key == 0 || virtual_key >= kKeys) return;
  known_.set(virtual_key);
  down_.set(virtual_key, down);
}

}  // namespace platform
