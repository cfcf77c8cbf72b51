// onboard reached over the session bus (service org.onboard.Onboard,
// object /org/onboard/Onboard/Keyboard): its Visible property, Show and
// Hide. No session bus or no onboard running means no keyboard; no call
// starts a bus or a program. The bus is spoken to on a thread of the
// keyboard's own, one request after the other, so a slow or hung bus holds
// up nobody who asks.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/keyboard/on_screen_keyboard.h"

struct _GDBusConnection;

namespace platform {

class OnboardKeyboard : public OnScreenKeyboard {
 public:
  static constexpr int kCallTimeoutMs = 200;

  OnboardKeyboard();
  // Waits for the request on the bus, if any, to end.
  ~OnboardKeyboard() override;
  OnboardKeyboard(const OnboardKeyboard&) = delete;
  OnboardKeyboard& operator=(const OnboardKeyboard&) = delete;

  void AskState(StateAnswer answer) override;
  void Show() override;
  void Hide() override;

 private:
  using Job = std::function<void()>;

  void Queue(Job job);
  void Run();
  // On the keyboard's thread.
  bool Connect();
  OnScreenKeyboardState ReadState();
  bool IsOwned();
  bool IsVisible();
  void Call(const char* method);

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
  // Without an address glib would try to start a bus through X11; a desktop
  // without one has no keyboard to show either. Read once, at construction.
  const bool has_bus_address_;
  // Used on the keyboard's thread only.
  _GDBusConnection* bus_ = nullptr;
};

}  // namespace platform
