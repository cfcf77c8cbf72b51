#pragma once
// Which keys are held as of the input messages taken so far, as GetKeyState
// answers on Windows: the state follows the messages a thread takes from its
// queue, not the keyboard, so a key handled late still sees the modifiers
// that were held when it was typed. A key's own down and up messages set
// it; the modifiers an input message reports (MSG::modifiers) set Shift,
// Ctrl and Alt, which also mends what messages that went to other programs
// left unsaid (a Ctrl pressed before the focus came here).

#include <bitset>
#include <cstdint>
#include <optional>

#include "platform/message/message_types.h"

namespace platform {

class KeyState {
 public:
  // Follows a message as it is taken: the modifiers it reports, then a key
  // message's own key.
  void Take(const MSG& message);
  // A key's own message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP);
  // any other message changes nothing.
  void OnKeyMessage(UINT message, WPARAM virtual_key);
  // Whether the key is held, when a message has told; nullopt otherwise.
  std::optional<bool> Find(uint32_t virtual_key) const;
  // Nothing is known any more (the keys went elsewhere, a new keyboard).
  void Forget();

 private:
  static constexpr size_t kKeys = 256;
  void Set(uint32_t virtual_key, bool down);

  std::bitset<kKeys> known_;
  std::bitset<kKeys> down_;
};

}  // namespace platform
