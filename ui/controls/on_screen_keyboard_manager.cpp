#include "ui/controls/on_screen_keyboard_manager.h"

#include <memory>
#include <utility>

#include "base/framework/message_loop.h"
#include "base/framework/message_loop_proxy.h"
#include "ui/timer_manager.h"

namespace ui {

OnScreenKeyboardManager* OnScreenKeyboardManager::GetInstance() {
  static OnScreenKeyboardManager* const manager = new OnScreenKeyboardManager();
  return manager;
}

void OnScreenKeyboardManager::ShowOSK(bool show) {
  wish_ = show;
  if (available_) {
    StartCheck();
    return;
  }
  // No keyboard at the last look, or no look yet: one started since is used.
  Ask([this](platform::OnScreenKeyboardState state) {
    available_ = state.available;
    if (available_) StartCheck();
  });
}

void OnScreenKeyboardManager::StartCheck() {
  // Every request has its own tick; each acts on the wish of its moment.
  TimerManager::GetInstance()->AddTimer(GetWeakFlag(), [this] { OnTimer(); }, kCheckDelayMs, 1);
}

void OnScreenKeyboardManager::OnTimer() {
  Ask([this](platform::OnScreenKeyboardState state) {
    if (!state.available) {
      available_ = false;
      return;
    }
    if (state.shown == wish_) return;
    platform::OnScreenKeyboard* keyboard = platform::GetOnScreenKeyboard();
    if (state.shown) {
      keyboard->Hide();
    } else {
      keyboard->Show();
    }
  });
}

void OnScreenKeyboardManager::Ask(std::function<void(platform::OnScreenKeyboardState)> then) {
  kbase::MessageLoop* loop = kbase::MessageLoop::Current();
  if (loop == nullptr) return;
  std::shared_ptr<kbase::MessageLoopProxy> proxy = loop->message_loop_proxy();
  auto act = WrapWeak(std::move(then));
  platform::GetOnScreenKeyboard()->AskState([proxy, act](platform::OnScreenKeyboardState state) {
    // An answer given at once, on this thread, is acted on at once.
    if (proxy->IsOnLoopThread()) {
      act(state);
    } else {
      proxy->PostTask([act, state] { act(state); });
    }
  });
}

}  // namespace ui
