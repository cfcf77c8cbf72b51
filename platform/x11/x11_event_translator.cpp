#include "platform/x11/x11_event_translator.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XInput2.h>

#include <string>
#include <vector>

#include "platform/text/utf_conversion.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_protocol.h"

namespace platform::x11 {

bool IsNonClientHit(LRESULT hit) { return hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT); }

X11EventTranslator::X11EventTranslator(X11Backend& backend) : backend_(backend), frames_(backend.display_) {}

bool X11EventTranslator::DeliverDueHover(int64_t now_ms) {
  auto hover = tracker_.TakeDueHover(now_ms);
  if (!hover) return false;
  // The point where the pointer rests now, in the window's coordinates.
  const Window window = static_cast<Window>(hover->window);
  Window root_return = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int x = hover->client.x;
  int y = hover->client.y;
  unsigned int mask = 0;
  X11ErrorTrap trap(backend_.display_);
  XQueryPointer(backend_.display_, window, &root_return, &child, &root_x, &root_y, &x, &y, &mask);
  backend_.Send(window, WM_MOUSEHOVER, MouseKeyState(mask), MakeLParam(x, y));
  return true;
}

WPARAM X11EventTranslator::MouseKeyState(unsigned int state) const {
  WPARAM w = 0;
  if (state & Button1Mask) w |= MK_LBUTTON;
  if (state & Button2Mask) w |= MK_MBUTTON;
  if (state & Button3Mask) w |= MK_RBUTTON;
  if (state & ShiftMask) w |= MK_SHIFT;
  if (state & ControlMask) w |= MK_CONTROL;
  return w;
}

uint32_t X11EventTranslator::ReportedModifiers(unsigned int state) {
  uint32_t held = kModifiersReported;
  if (state & ShiftMask) held |= kShiftHeld;
  if (state & ControlMask) held |= kControlHeld;
  if (state & Mod1Mask) held |= kAltHeld;
  return held;
}

void X11EventTranslator::Translate(XEvent& event) {
  const Window window = event.xany.window;
  if (frames_.IsFrame(window)) {
    OnFrameEvent(event);
    return;
  }
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      if (backend_.client_ && backend_.Find(window)) {
        backend_.client_->OnBackendInvalidate(window, Rect{e.x, e.y, e.x + e.width, e.y + e.height});
      }
      break;
    }
    case MapNotify:
      if (X11Backend::NativeRecord* r = backend_.Find(window)) {
        r->mapped = true;
        if (r->focus_on_map) {
          r->focus_on_map = false;
          backend_.SetFocus(window);
        }
        // A grab asked for before the pop-up could hold it.
        if (backend_.popups_.IsArmed(window) && !backend_.popup_grab_) backend_.RestorePointerGrab();
      }
      break;
    case UnmapNotify:
      if (X11Backend::NativeRecord* r = backend_.Find(window)) r->mapped = false;
      break;
    case ReparentNotify:
      OnReparent(event.xreparent);
      break;
    case ConfigureNotify:
      OnConfigure(event.xconfigure);
      break;
    case ButtonPress:
      OnButtonPress(event.xbutton);
      break;
    case ButtonRelease:
      OnButtonRelease(event.xbutton);
      break;
    case MotionNotify:
      // Only the latest position of a burst of moves matters; a burst ends
      // at any other event, so enter and leave keep their place.
      while (XEventsQueued(backend_.display_, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(backend_.display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != window) break;
        XNextEvent(backend_.display_, &event);
      }
      OnMotion(event.xmotion);
      break;
    case LeaveNotify:
      if (event.xcrossing.mode == NotifyNormal && tracker_.OnLeave(window)) backend_.Send(window, WM_MOUSELEAVE, 0, 0);
      break;
    case KeyPress:
      OnKey(event.xkey, true);
      break;
    case KeyRelease:
      OnKey(event.xkey, false);
      break;
    case FocusIn:
      OnFocus(event.xfocus, true);
      break;
    case FocusOut:
      OnFocus(event.xfocus, false);
      break;
    case ClientMessage:
      OnClientMessage(event.xclient);
      break;
    case GenericEvent:
      OnGenericEvent(event.xcookie);
      break;
    case PropertyNotify:
      if (window == backend_.root_ && event.xproperty.atom == backend_.resource_manager_) {
        backend_.OnResourcesChanged();
      } else if (event.xproperty.atom == backend_.AtomFor("WM_STATE")) {
        OnWmState(window);
      }
      break;
    default:
      if (backend_.xfixes_ && event.type == backend_.xfixes_event_base_ + XFixesSelectionNotify) {
        backend_.OnCompositorChange();
      }
      break;
  }
}

void X11EventTranslator::OnGenericEvent(XGenericEventCookie& cookie) {
  if (!backend_.xi22_ || cookie.extension != backend_.xi_opcode_) return;
  if (!XGetEventData(backend_.display_, &cookie)) return;
  switch (cookie.evtype) {
    case XI_HierarchyChanged:
      backend_.RefreshXi2Devices();
      break;
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd:
    case XI_ButtonPress:
    case XI_ButtonRelease:
    case XI_Motion:
      backend_.OnXi2Event(*static_cast<const XIDeviceEvent*>(cookie.data));
      break;
    default:
      break;
  }
  XFreeEventData(backend_.display_, &cookie);
}

void X11EventTranslator::OnConfigure(const XConfigureEvent& event) {
  const Window window = event.window;
  X11Backend::NativeRecord* record = backend_.Find(window);
  if (!record) return;
  // A window manager's frame makes a real event's coordinates relative to
  // it; a synthetic one, or one of a window that is the root's child, has
  // them on the screen already.
  const Point place = ScreenPlace(window, Point{event.x, event.y}, !event.send_event && record->reparented);
  const int x = place.x;
  const int y = place.y;
  const Rect old = record->rect;
  record->rect = Rect{x, y, x + event.width, y + event.height};
  if (old.Width() != event.width || old.Height() != event.height) {
    backend_.ApplyShape(window, *record);
    if (backend_.client_) backend_.client_->OnBackendInvalidate(window, Rect{0, 0, event.width, event.height});
    backend_.Send(window, WM_SIZE, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(event.width, event.height));
  }
  if (old.left != x || old.top != y) backend_.Send(window, WM_MOVE, 0, MakeLParam(x, y));
}

void X11EventTranslator::OnReparent(const XReparentEvent& event) {
  X11Backend::NativeRecord* record = backend_.Find(event.window);
  if (!record) return;
  record->reparented = event.parent != backend_.root_;
  frames_.Follow(event.window);
  // A new parent moves the window on the screen without a ConfigureNotify.
  const Point place = ScreenPlace(event.window, Point{event.x, event.y}, record->reparented);
  const Rect old = record->rect;
  record->rect = Rect{place.x, place.y, place.x + old.Width(), place.y + old.Height()};
  if (old.left != place.x || old.top != place.y) backend_.Send(event.window, WM_MOVE, 0, MakeLParam(place.x, place.y));
}

void X11EventTranslator::OnWmState(Window window) {
  X11Backend::NativeRecord* record = backend_.Find(window);
  if (!record || !record->shown) return;
  constexpr long kNormalState = 1;
  constexpr long kIconicState = 3;
  const X11Property state(backend_.display_, window, backend_.AtomFor("WM_STATE"), AnyPropertyType, 2);
  if (!state.Holds(backend_.AtomFor("WM_STATE"), 32) || state.count() < 1) return;
  const long now = state.longs()[0];
  // The manager minimised or restored the window itself (its own button,
  // a taskbar entry, a key): the window is told as when it does so itself,
  // so it stops or starts painting and its timers.
  if (now == kIconicState && !record->minimized) {
    record->minimized = true;
    backend_.Send(window, WM_SIZE, SIZE_MINIMIZED, 0);
  } else if (now == kNormalState && record->minimized) {
    record->minimized = false;
    const int width = record->rect.Width();
    const int height = record->rect.Height();
    backend_.Send(window, WM_SIZE, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(width, height));
    if (backend_.client_) backend_.client_->OnBackendInvalidate(window, Rect{0, 0, width, height});
  }
}

void X11EventTranslator::OnFrameEvent(const XEvent& event) {
  const Window frame = event.xany.window;
  const std::vector<Window> inside = frames_.WindowsInside(frame);
  switch (event.type) {
    case DestroyNotify:
      frames_.FrameDestroyed(frame);
      return;
    case ReparentNotify:
      // The frame went into another window (a virtual root): the chain
      // above ours is read again.
      for (Window window : inside) frames_.Follow(window);
      break;
    case ConfigureNotify:
      // Several moves in a row: only where the last one left the frame
      // matters, and the server's answer below already says it.
      break;
    default:
      return;
  }
  for (Window window : inside) RefreshPlace(window);
}

void X11EventTranslator::RefreshPlace(Window window) {
  X11Backend::NativeRecord* record = backend_.Find(window);
  if (!record || !record->reparented) return;
  const Point place = ScreenPlace(window, Point{record->rect.left, record->rect.top}, true);
  const Rect old = record->rect;
  if (old.left == place.x && old.top == place.y) return;
  record->rect = Rect{place.x, place.y, place.x + old.Width(), place.y + old.Height()};
  backend_.Send(window, WM_MOVE, 0, MakeLParam(place.x, place.y));
}

Point X11EventTranslator::ScreenPlace(Window window, Point told, bool inFrame) const {
  // Asking the server waits behind whatever it is still doing (mapping a
  // new window): only a window inside a frame asks.
  if (!inFrame) return told;
  Window child = 0;
  XTranslateCoordinates(backend_.display_, window, backend_.root_, 0, 0, &told.x, &told.y, &child);
  return told;
}

void X11EventTranslator::OnButtonPress(const XButtonEvent& event) {
  // The pointer event of a pen press the window took as the pen's.
  if (backend_.xi2_.IsCoreDuplicate(event.time)) return;
  const Window window = event.window;
  if (!backend_.Find(window)) return;
  const Point client{event.x, event.y};
  const Point screen{event.x_root, event.y_root};
  const LPARAM client_point = MakeLParam(client.x, client.y);
  const WPARAM state = MouseKeyState(event.state);
  if (event.button >= 4 && event.button <= 7) {
    // The wheel: one notch is 120, positive away from the user (up) and to
    // the right; the point is in screen coordinates.
    const bool vertical = event.button <= 5;
    const int delta = (event.button == 4 || event.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
    backend_.SendInput(window, vertical ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL,
                       MakeWParam(static_cast<unsigned>(state), static_cast<unsigned>(delta)),
                       MakeLParam(screen.x, screen.y), ReportedModifiers(event.state));
    return;
  }
  int button = 0;
  WPARAM own_flag = 0;
  switch (event.button) {
    case Button1: button = 1, own_flag = MK_LBUTTON; break;
    case Button2: button = 2, own_flag = MK_MBUTTON; break;
    case Button3: button = 3, own_flag = MK_RBUTTON; break;
    default: return;
  }
  // A press of the button whose release was to be swallowed: that release
  // happened where we were not told (the pop-up had let the pointer go), and
  // this press's release is its own.
  if (event.button == swallowed_button_) swallowed_button_ = 0;
  if (backend_.capture_ == 0 && !backend_.popups_.empty()) {
    // Under the pop-ups' grab a press outside our windows comes to the
    // latest pop-up, outside its rectangle.
    const Window pressed = backend_.Find(window)->rect.Contains(screen) ? window : 0;
    backend_.LeavePopups(screen, pressed);
    if (!pressed) {
      swallowed_button_ = event.button;
      return;
    }
    if (!backend_.Find(window)) return;
  }
  const bool is_double = double_click_.OnPress(window, button, screen, static_cast<int64_t>(event.time));
  if (button == 1 && backend_.capture_ == 0) {
    const LRESULT hit = backend_.Send(window, WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
    if (IsNonClientHit(hit)) {
      backend_.Send(window, is_double ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
           MakeLParam(screen.x, screen.y));
      if (!is_double) backend_.BeginMoveResize(window, hit, screen);
      return;
    }
  }
  static constexpr uint32_t kDown[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr uint32_t kDouble[] = {0, WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK};
  backend_.SendInput(window, is_double ? kDouble[button] : kDown[button], state | own_flag, client_point,
                     ReportedModifiers(event.state));
}

void X11EventTranslator::OnButtonRelease(const XButtonEvent& event) {
  if (backend_.xi2_.IsCoreDuplicate(event.time) && !backend_.drag_) return;
  const Window window = event.window;
  if (backend_.drag_ && event.button == Button1) {
    backend_.UpdateDrag(Point{event.x_root, event.y_root});
    backend_.drag_.reset();
    XUngrabPointer(backend_.display_, CurrentTime);
    backend_.RestorePointerGrab();
    return;
  }
  if (swallowed_button_ != 0 && event.button == swallowed_button_) {
    // The release of a press that belonged to nobody.
    swallowed_button_ = 0;
    return;
  }
  if (!backend_.Find(window)) return;
  WPARAM own_flag = 0;
  uint32_t message = 0;
  switch (event.button) {
    case Button1: message = WM_LBUTTONUP, own_flag = MK_LBUTTON; break;
    case Button2: message = WM_MBUTTONUP, own_flag = MK_MBUTTON; break;
    case Button3: message = WM_RBUTTONUP, own_flag = MK_RBUTTON; break;
    default: return;
  }
  backend_.SendInput(window, message, MouseKeyState(event.state) & ~own_flag, MakeLParam(event.x, event.y),
                     ReportedModifiers(event.state));
}

void X11EventTranslator::OnMotion(const XMotionEvent& event) {
  if (backend_.drag_) {
    backend_.UpdateDrag(Point{event.x_root, event.y_root});
    return;
  }
  if (backend_.xi2_.IsCoreDuplicate(event.time)) return;
  const Window window = event.window;
  const X11Backend::NativeRecord* record = backend_.Find(window);
  if (!record) return;
  // Under the pop-ups' grab the pointer over other programs is reported to
  // the pop-up; without a capture Windows tells no window of it.
  if (backend_.popup_grab_ && backend_.capture_ == 0 && !record->rect.Contains(Point{event.x_root, event.y_root})) {
    return;
  }
  tracker_.OnMove(window, Point{event.x, event.y}, backend_.NowMs());
  backend_.SendInput(window, WM_MOUSEMOVE, MouseKeyState(event.state), MakeLParam(event.x, event.y),
                     ReportedModifiers(event.state));
}

void X11EventTranslator::OnKey(XKeyEvent& event, bool down) {
  const Window window = event.window;
  X11Backend::NativeRecord* record = backend_.Find(window);
  if (!record) return;
  const uint32_t vk = VirtualKeyFromKeysym(XLookupKeysym(&event, 0));
  const bool alt = (event.state & Mod1Mask) != 0 && vk != VK_MENU;
  const bool was_down = vk && keys_down_.count(vk) != 0;
  const uint32_t scan = (event.keycode >= 8 ? event.keycode - 8 : 0) & 0xFF;
  // The modifiers held as the key was typed: the key state of the thread
  // that handles the message follows them, however late it reads it.
  const uint32_t held = ReportedModifiers(event.state);
  if (vk) {
    if (down) {
      keys_down_.insert(vk);
    } else {
      keys_down_.erase(vk);
    }
  }
  if (!down) {
    if (vk) {
      const LPARAM lparam = static_cast<LPARAM>(0xC0000001u | (scan << 16));
      backend_.SendInput(window, alt ? WM_SYSKEYUP : WM_KEYUP, vk, lparam, held);
    }
    return;
  }
  if (vk) {
    const LPARAM lparam = static_cast<LPARAM>(1u | (scan << 16) | (was_down ? 0x40000000u : 0u));
    backend_.SendInput(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lparam, held);
  }
  // The text the key typed, through the input method when there is one.
  std::u16string text;
  if (record->input_context) {
    char buffer[64];
    KeySym keysym = NoSymbol;
    Status status = 0;
    int length = Xutf8LookupString(record->input_context, &event, buffer, sizeof(buffer) - 1, &keysym, &status);
    std::string utf8;
    if (status == XBufferOverflow) {
      utf8.resize(static_cast<size_t>(length));
      length = Xutf8LookupString(record->input_context, &event, utf8.data(), length, &keysym, &status);
      utf8.resize(length > 0 ? static_cast<size_t>(length) : 0);
    } else if (length > 0 && (status == XLookupChars || status == XLookupBoth)) {
      utf8.assign(buffer, static_cast<size_t>(length));
    }
    text = UTF8ToUTF16(utf8);
  } else {
    char buffer[16];
    KeySym keysym = NoSymbol;
    XLookupString(&event, buffer, sizeof(buffer), &keysym, nullptr);
    if ((event.state & ControlMask) && keysym >= XK_a && keysym <= XK_z) {
      text.push_back(static_cast<char16_t>(keysym - XK_a + 1));
    } else if (char32_t cp = CodePointFromKeysym(keysym)) {
      AppendUTF16(cp, &text);
    }
  }
  for (char16_t unit : text) {
    // Windows types no character for Delete.
    if (unit == 0x7F) continue;
    backend_.SendInput(window, WM_CHAR, unit, static_cast<LPARAM>(1u | (scan << 16)), held);
  }
}

void X11EventTranslator::OnFocus(const XFocusChangeEvent& event, bool in) {
  if (event.detail == NotifyPointer || event.detail == NotifyInferior) return;
  // A keyboard grab (a menu's, or the manager's while it switches windows)
  // moves no focus: the keys come back where they went once it ends.
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
  const Window window = event.window;
  X11Backend::NativeRecord* record = backend_.Find(window);
  if (!record) return;
  if (in) {
    if (backend_.focus_ == window) return;
    const Window old = backend_.focus_;
    backend_.focus_ = window;
    if (record->input_context) XSetICFocus(record->input_context);
    backend_.Send(window, WM_SETFOCUS, old, 0);
  } else {
    if (backend_.focus_ != window) return;
    backend_.focus_ = 0;
    keys_down_.clear();
    if (record->input_context) XUnsetICFocus(record->input_context);
    backend_.Send(window, WM_KILLFOCUS, 0, 0);
  }
}

void X11EventTranslator::OnClientMessage(const XClientMessageEvent& event) {
  const Window window = event.window;
  if (!backend_.Find(window)) return;
  if (event.message_type == backend_.AtomFor("WM_PROTOCOLS") && event.format == 32) {
    const Atom protocol = static_cast<Atom>(event.data.l[0]);
    if (protocol == backend_.AtomFor("WM_DELETE_WINDOW")) {
      // The window manager's close button is the system menu's Close.
      backend_.Send(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (protocol == backend_.AtomFor("_NET_WM_PING")) {
      XEvent reply{};
      reply.xclient = event;
      reply.xclient.window = backend_.root_;
      XSendEvent(backend_.display_, backend_.root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
      XFlush(backend_.display_);
    }
    return;
  }
  if (event.message_type == backend_.AtomFor(kPostedMessageAtom) && event.format == 32) {
    const PostedMessage m = DecodePostedMessage(event);
    // Another process names only messages of its own protocol (WM_USER and
    // up; the game's start at 2025). A system message from outside could
    // carry a pointer of that process's memory in a parameter (WM_NOTIFY,
    // WM_SETTEXT ...), which our handlers would read; it is dropped.
    if (m.message < WM_USER) return;
    backend_.Send(window, m.message, m.wparam, m.lparam);
    return;
  }
  if (event.message_type == backend_.AtomFor(kCopyDataAtom) && event.format == 32) {
    OnCopyData(event);
  }
}

void X11EventTranslator::OnCopyData(const XClientMessageEvent& event) {
  const CopyDataRequest request = DecodeCopyDataRequest(event);
  CopyDataAck ack;
  ack.serial = request.serial;
  // The payload sits in a property of the sender's window; it counts only
  // when it holds exactly the size the request claims, within our bound.
  std::vector<unsigned char> payload;
  bool valid = request.size <= kMaxCopyDataBytes && request.sender != 0;
  if (valid) {
    X11ErrorTrap trap(backend_.display_);
    const long words = static_cast<long>((kMaxCopyDataBytes + 3) / 4) + 1;
    const X11Property stored(backend_.display_, request.sender, backend_.AtomFor(kCopyDataPayloadAtom), XA_CARDINAL,
                           words);
    valid = stored.read() && trap.SyncAndCheck() && stored.type() == XA_CARDINAL && stored.format() == 8 &&
            stored.remaining() == 0 && stored.count() == request.size;
    if (valid && stored.data()) payload.assign(stored.data(), stored.data() + stored.count());
  }
  if (valid) {
    CopyDataStruct copy;
    copy.dwData = request.data_kind;
    copy.cbData = request.size;
    copy.lpData = payload.empty() ? nullptr : payload.data();
    ack.delivered = true;
    ack.result = backend_.Send(event.window, WM_COPYDATA, static_cast<WPARAM>(request.sender),
                      static_cast<LPARAM>(reinterpret_cast<intptr_t>(&copy)));
  }
  if (request.sender == 0) return;
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.window = request.sender;
  reply.xclient.message_type = backend_.AtomFor(kCopyDataAckAtom);
  EncodeCopyDataAck(ack, &reply.xclient);
  X11ErrorTrap trap(backend_.display_);
  XSendEvent(backend_.display_, request.sender, False, NoEventMask, &reply);
  XFlush(backend_.display_);
}

}  // namespace platform::x11
