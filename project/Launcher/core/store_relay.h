#pragma once
// The launcher store's relay and requests across threads: the main window's
// registration and the messages relayed to it, the flows asked for from any
// thread and started on the worker, and the message and options boxes opened
// on the UI thread through the dialog host.

#include <cstdint>
#include <functional>

#include "base/callback/weak_callback.h"
#include "base/time/time_delta.h"
#include "project/Launcher/core/dialog_host.h"
#include "project/Launcher/core/store_hooks.h"

class LauncherStore;

class StoreRelay {
 public:
  explicit StoreRelay(LauncherStore& store) : store_(store) {}
  StoreRelay(const StoreRelay&) = delete;
  StoreRelay& operator=(const StoreRelay&) = delete;

  void SetWindowHooks(WindowHooks hooks) { windowHooks_ = std::move(hooks); }
  // The boxes' opener (UI thread); without one every box request is answered
  // kBoxNotShown at once.
  void SetDialogHost(DialogHost* host) { dialogHost_ = host; }

  // UI thread: the main window registers itself (0 when it closes).
  void RegisterMainWindow(WindowHandle window);
  WindowHandle mainWindow() const { return mainWindow_; }
  // Any thread: delivered in a later task of the UI thread, dropped when no
  // main window is registered by then.
  void PostToMainWindow(uint32_t message, uint64_t wParam, int64_t lParam);

  // UI thread: the UI tick, kMsgUiTick to the main window every 500 ms. It
  // is held while the main window is out of sight (hidden to the tray or
  // minimised): all it drives is the pre-download panel's animation, and a
  // launcher nobody sees should not wake twice a second. Shown again, the
  // window gets its ticks again from one period on.
  static constexpr kbase::TimeDelta kUiTickPeriod = kbase::TimeDelta::FromMicroseconds(500000);
  void StartUiTick();
  void SetMainWindowShown(bool shown);
  bool mainWindowShown() const { return mainWindowShown_; }
  bool uiTickRunning() const { return uiTickStarted_ && mainWindowShown_; }

  // Any thread: the flow's first state is made current on the worker; the
  // request to start the game travels with the flow it was made for.
  void StartLauncherCheck();
  void StartGameCheck(bool enterGame, bool honourDisableAutoEnter);
  // UI thread, for kMsgShowLauncher: wParam 1 starts the game flow (entering
  // the game when lParam is 1), wParam 2 the launcher check, and only while
  // no flow runs (no current state, or an idle game-flow state). True when a
  // flow was started.
  bool StartFlowOnShowRequest(uint64_t wParam, int64_t lParam);

  // Any thread: the boxes open on the UI thread. ShowMessageBox also sets the
  // box-requested flag and counts the box as open until it answers or turns
  // out unable to open. A box that cannot open answers kBoxNotShown.
  void ShowMessageBox(MessageBoxRequest request);
  void RequestMessageBox(MessageBoxRequest request);
  // The error box of a failed flow: a message box with a detail line.
  void RequestErrorBox(MessageBoxRequest request);
  // The chosen index, or nothing when the box is dismissed; kBoxNotShown
  // when it cannot open.
  void ShowOptionsBox(OptionsBoxRequest request);

 private:
  enum class BoxKind { kMessage, kError };
  void PostFlowStart(int32_t mode, bool enterGame);
  // |counted|: the box was counted as open by ShowMessageBox and is
  // uncounted when it answers or cannot open.
  void PostMessageBox(BoxKind kind, MessageBoxRequest request, bool counted);
  void OpenMessageBoxTask(BoxKind kind, const MessageBoxRequest& request, bool counted);
  void OpenOptionsBoxTask(const OptionsBoxRequest& request);
  void OnMessageBoxClosed(const std::function<void(int32_t)>& continuation, bool counted,
                          int32_t answer);
  void PostUiTicks();

  LauncherStore& store_;
  WindowHooks windowHooks_;
  DialogHost* dialogHost_ = nullptr;
  WindowHandle mainWindow_ = 0;  // UI thread only
  // UI thread only: the tick's repeating task lives while this flag does.
  kbase::WeakCallbackFlag uiTickFlag_;
  bool uiTickStarted_ = false;
  bool mainWindowShown_ = true;
};
