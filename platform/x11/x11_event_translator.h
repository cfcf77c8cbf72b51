// Translates the X server's events for the back-end's windows into window
// messages: pointer buttons, double clicks, the wheel, moves, hover and
// leave, keys and the text they type (through the input method), focus,
// size and position, the window manager's requests and the messages other
// processes send (only those of their own protocols, WM_USER and up). It keeps the input state the translation needs (keys held,
// the last click, hover tracking); the windows, focus, capture and drag stay
// with the back-end, which hands every event here on the UI thread.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <set>

#include "platform/window/double_click_detector.h"
#include "platform/window/mouse_tracker.h"
#include "platform/window/window_messages.h"
#include "platform/x11/x11_frame_watch.h"

namespace platform::x11 {

class X11Backend;

// A hit-test result that belongs to the frame: the caption or a border.
bool IsNonClientHit(LRESULT hit);

class X11EventTranslator {
 public:
  explicit X11EventTranslator(X11Backend& backend);
  X11EventTranslator(const X11EventTranslator&) = delete;
  X11EventTranslator& operator=(const X11EventTranslator&) = delete;

  // Sends the window messages the event stands for.
  void Translate(XEvent& event);
  // Sends WM_MOUSEHOVER when a tracked hover fell due by `now_ms`; true when
  // it did.
  bool DeliverDueHover(int64_t now_ms);

  bool IsKeyDown(uint32_t virtual_key) const { return keys_down_.count(virtual_key) != 0; }
  MouseTracker& tracker() { return tracker_; }
  // The window is gone: its frames are no longer watched.
  void ForgetFrames(Window window) { frames_.Forget(window); }
  const MouseTracker& tracker() const { return tracker_; }

 private:
  WPARAM MouseKeyState(unsigned int x_state) const;
  // The modifier keys an event's state found held, as KeyModifier flags.
  static uint32_t ReportedModifiers(unsigned int x_state);
  void OnButtonPress(const XButtonEvent& event);
  void OnButtonRelease(const XButtonEvent& event);
  void OnMotion(const XMotionEvent& event);
  void OnKey(XKeyEvent& event, bool down);
  void OnConfigure(const XConfigureEvent& event);
  void OnReparent(const XReparentEvent& event);
  // The manager changed the window's WM_STATE: minimised or restored by it.
  void OnWmState(Window window);
  // A structure event of a frame around our windows (see X11FrameWatch).
  void OnFrameEvent(const XEvent& event);
  // Asks the server where the window now lies on the screen and takes that
  // place, telling the window WM_MOVE when it changed.
  void RefreshPlace(Window window);
  // Where a window told at |told| lies on the screen: |told| itself unless
  // the place is within a window manager's frame, else the server's answer.
  Point ScreenPlace(Window window, Point told, bool inFrame) const;
  void OnClientMessage(const XClientMessageEvent& event);
  void OnCopyData(const XClientMessageEvent& event);
  void OnFocus(const XFocusChangeEvent& event, bool in);
  // XInput 2: device changes, touches and pens.
  void OnGenericEvent(XGenericEventCookie& cookie);

  X11Backend& backend_;
  std::set<uint32_t> keys_down_;
  DoubleClickDetector double_click_;
  MouseTracker tracker_;
  X11FrameWatch frames_;
  unsigned int swallowed_button_ = 0;  // pressed outside our windows: its release is nobody's either
};

}  // namespace platform::x11
