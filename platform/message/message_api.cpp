/*
 * Routes the Win32-shaped calls to the window registry and to the calling thread's MessageQueue.
 * Each window record names the queue of the thread that made it, and FindOwnWindow accepts a
 * handle only when that queue is the caller's; this check gates destroying, dispatching and window
 * timers. Posting looks up the target's queue and works from any thread. Peeking, getting,
 * waiting, quitting, timers and hooks always act on the caller's own queue, and foreign windows
 * are handed to internal helpers.
 */
#include "platform/message/message_api.h"

#include "platform/message/window_registry.h"
#include "platform/window/window_api.h"

namespace platform {

namespace {

// Null for an unknown handle or for a window of another thread; comparing the shared_ptrs compares
// queue identity.
std::shared_ptr<WindowRecord> FindOwnWindow(HWND hwnd) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(hwnd);
  if (!record || record->queue != MessageQueue::ForCurrentThread())
    return nullptr;
  return record;
}

}  // namespace

HWND CreateMessageWindow(WNDPROC proc) {
  if (!proc)
    return nullptr;
  auto record = std::make_shared<WindowRecord>();
  record->queue = MessageQueue::ForCurrentThread();
  record->proc = proc;
  record->message_only = true;
  return WindowRegistry::Instance().Add(std::move(record));
}

bool DestroyWindow(HWND hwnd) {
  std::shared_ptr<WindowRecord> record = FindOwnWindow(hwnd);
  // exchange sets the flag and returns its old value, so a second DestroyWindow on the same
  // window, such as one made from inside its own WM_DESTROY, returns false instead of running the
  // teardown twice.
  if (!record || record->destroying.exchange(true))
    return false;
  // Owned windows are destroyed before this window gets WM_DESTROY.
  internal::DestroyOwnedWindows(hwnd);
  // Loaded once, so WM_NCDESTROY goes to the same procedure as WM_DESTROY even if that handler
  // replaces GWLP_WNDPROC.
  WNDPROC proc = record->proc.load();
  proc(hwnd, WM_DESTROY, 0, 0);
  proc(hwnd, WM_NCDESTROY, 0, 0);
  internal::ReleaseWindowState(hwnd);
  // The registry entry goes only after both messages, so IsWindow is still true inside them; then
  // the queue drops the window's timers, pending paint and posted messages.
  WindowRegistry::Instance().Remove(hwnd);
  record->queue->ForgetWindow(hwnd);
  return true;
}

bool IsWindow(HWND hwnd) {
  if (IsForeignWindow(hwnd))
    return internal::ForeignWindowExists(hwnd);
  return WindowRegistry::Instance().Find(hwnd) != nullptr;
}

uint32_t GetWindowThreadId(HWND hwnd) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(hwnd);
  return record ? record->queue->thread_id() : 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(hwnd);
  if (!record)
    return 0;
  switch (index) {
    case GWLP_USERDATA:
      return record->user_data.exchange(value);
    case GWLP_WNDPROC:
      // A zero procedure is refused: 0 is returned and the current procedure stays.
      if (value == 0)
        return 0;
      return reinterpret_cast<LONG_PTR>(record->proc.exchange(reinterpret_cast<WNDPROC>(value)));
    default:
      // Any other index goes to the window-style store.
      return internal::SetWindowStyleLong(hwnd, index, value);
  }
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(hwnd);
  if (!record)
    return 0;
  switch (index) {
    case GWLP_USERDATA:
      return record->user_data.load();
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record->proc.load());
    default:
      return internal::GetWindowStyleLong(hwnd, index);
  }
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (IsForeignWindow(hwnd))
    return internal::PostToForeignWindow(hwnd, message, wparam, lparam);
  // A plain post carries modifiers 0, so taking it leaves Shift, Ctrl and Alt in the key state as
  // they were.
  return PostInputMessage(hwnd, message, wparam, lparam, 0);
}

bool PostInputMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, uint32_t modifiers) {
  std::shared_ptr<WindowRecord> record = WindowRegistry::Instance().Find(hwnd);
  if (!record)
    return false;
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wparam;
  msg.lParam = lparam;
  msg.modifiers = modifiers;
  // Post stamps the time and fails once the target queue holds kMaxPostedMessages.
  return record->queue->Post(msg);
}

void PostQuitMessage(int exit_code) { MessageQueue::ForCurrentThread()->PostQuit(exit_code); }

bool PeekMessage(MSG* message, HWND hwnd, UINT min, UINT max, UINT remove) {
  return MessageQueue::ForCurrentThread()->Peek(message, MessageFilter{hwnd, min, max},
                                                (remove & PM_REMOVE) != 0);
}

int GetMessage(MSG* message, HWND hwnd, UINT min, UINT max) {
  // A window filter naming no live window returns -1 at once instead of blocking forever on
  // messages that cannot come.
  if (hwnd != nullptr && hwnd != kThreadMessagesOnly && !IsWindow(hwnd))
    return -1;
  std::shared_ptr<MessageQueue> queue = MessageQueue::ForCurrentThread();
  MessageFilter filter{hwnd, min, max};
  // WaitForInput with deadline 0 has no time limit; the loop peeks again after each wake until a
  // matching message is taken.
  while (!queue->Peek(message, filter, true))
    queue->WaitForInput(0, filter);
  return message->message == WM_QUIT ? 0 : 1;
}

void WaitMessage() { MessageQueue::ForCurrentThread()->WaitForInput(0); }

bool WaitForQueueInput(int64_t deadline) {
  return MessageQueue::ForCurrentThread()->WaitForInput(deadline);
}

bool TranslateMessage(const MSG* message) {
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // Only key messages reach the translator; with none installed the result is false.
      return MessageQueue::ForCurrentThread()->Translate(*message);
    default:
      return false;
  }
}

LRESULT DispatchMessage(const MSG* message) {
  // A WM_TIMER whose lParam is nonzero carries the timer procedure (PeekTimer stores it there),
  // which is called directly instead of the window procedure.
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(static_cast<intptr_t>(message->lParam));
    proc(message->hwnd, WM_TIMER, static_cast<UINT_PTR>(message->wParam), message->time);
    return 0;
  }
  // Held for the call: the procedure may destroy its own window.
  std::shared_ptr<WindowRecord> record = FindOwnWindow(message->hwnd);
  // A message for a window of another thread, or one already gone, is dropped with result 0.
  if (!record)
    return 0;
  return record->proc.load()(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  return internal::DefaultWindowHandling(hwnd, message, wparam, lparam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  // A thread timer (null window) needs no check; an unknown window or one of another thread gives
  // 0.
  if (hwnd != nullptr && !FindOwnWindow(hwnd))
    return 0;
  return MessageQueue::ForCurrentThread()->SetTimer(hwnd, id, elapse_ms, proc);
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  // Only the caller's queue is searched, so a timer of another thread's window is not found.
  return MessageQueue::ForCurrentThread()->KillTimer(hwnd, id);
}

int SetMessageFilterHook(MessageQueue::MessageFilterHook hook) {
  return MessageQueue::ForCurrentThread()->AddMessageFilterHook(std::move(hook));
}

void UnhookMessageFilter(int hook_id) {
  MessageQueue::ForCurrentThread()->RemoveMessageFilterHook(hook_id);
}

bool CallMsgFilter(MSG* message, int code) {
  return MessageQueue::ForCurrentThread()->CallMessageFilterHooks(message, code);
}

}  // namespace platform
