/*
 * Finds, inspects, activates and messages other clients' X11 windows over a display connection of
 * its own. Each public call takes lock_ and then uses helpers that take no lock of their own
 * (TopLevelWindows, HasClass, Mailbox). Where the answer depends on it, the call opens an
 * X11ErrorTrap and checks it after a sync. Posted messages and copy-data requests are
 * ClientMessage events encoded by the x11 protocol helpers. For copy data, the bytes sit in a
 * property on a mailbox window made on first use, and the call waits on the connection until an
 * acknowledgement with the matching serial arrives or the deadline passes.
 */
#include "platform/ipc/foreign_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <functional>

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_protocol.h"

namespace platform {

using x11::X11ErrorTrap;

// The error handlers are installed before the display is opened, so they are in place for the
// connection's first requests; null when the display cannot be opened.
std::unique_ptr<ForeignWindows> ForeignWindows::Open(const std::string& display_name) {
  X11ErrorTrap::InstallHandlers();
  Display* display = x11::OpenDisplay(display_name);
  if (!display) return nullptr;
  X11ErrorTrap::SurviveConnectionLoss(display);
  return std::unique_ptr<ForeignWindows>(new ForeignWindows(display));
}

ForeignWindows::ForeignWindows(Display* display) : display_(display) {}

// The mailbox window is destroyed while the connection is still open, and the trap forgets the
// connection before XCloseDisplay frees it.
ForeignWindows::~ForeignWindows() {
  if (mailbox_) XDestroyWindow(display_, mailbox_);
  X11ErrorTrap::ForgetConnection(display_);
  XCloseDisplay(display_);
}

std::vector<NativeWindow> ForeignWindows::TopLevelWindows() {
  // A window manager puts each client window into a frame, and some (fluxbox)
  // into a window inside the frame: look two levels below the root's
  // children as well, each frame's windows after the frame (stacking order).
  constexpr int kFrameDepth = 2;
  std::vector<NativeWindow> result;
  X11ErrorTrap trap(display_);
  const std::function<void(Window, int)> visit = [&](Window window, int depth) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query (the window went away meanwhile) adds nothing below it. The children list is
    // copied and freed before recursing, so no level holds Xlib memory across the calls below it.
    if (!XQueryTree(display_, window, &root_return, &parent, &children, &count)) return;
    const std::vector<Window> below(children, children + count);
    if (children) XFree(children);
    for (Window child : below) {
      result.push_back(child);
      // With kFrameDepth 2, the root's children are listed at depth 0, their children at 1 and
      // those children's children at 2, where the recursion stops; each child comes right after
      // its parent.
      if (depth < kFrameDepth) visit(child, depth + 1);
    }
  };
  visit(DefaultRootWindow(display_), 0);
  return result;
}

std::vector<NativeWindow> ForeignWindows::FindBySelfProperty(const std::string& name) {
  std::lock_guard<std::mutex> lock(lock_);
  const Atom property = XInternAtom(display_, name.c_str(), False);
  std::vector<NativeWindow> found;
  for (NativeWindow w : TopLevelWindows()) {
    uint64_t value = 0;
    // Kept only when the 64-bit cardinal under |name| equals the window's own id, so the window
    // marks itself; a missing or unreadable property fails the read and drops the window.
    if (x11::GetCardinal64Property(display_, static_cast<Window>(w), property, &value) && value == w) {
      found.push_back(w);
    }
  }
  return found;
}

bool ForeignWindows::HasClass(NativeWindow window, const std::string& class_name) {
  X11ErrorTrap trap(display_);
  XClassHint hint{};
  if (!XGetClassHint(display_, static_cast<Window>(window), &hint)) return false;
  // Either half of WM_CLASS may match, the instance name or the class name; each half may be null
  // and is freed on its own.
  const bool match = (hint.res_name && class_name == hint.res_name) || (hint.res_class && class_name == hint.res_class);
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

std::vector<NativeWindow> ForeignWindows::FindByClass(const std::string& class_name) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<NativeWindow> found;
  for (NativeWindow w : TopLevelWindows()) {
    if (HasClass(w, class_name)) found.push_back(w);
  }
  return found;
}

std::optional<uint64_t> ForeignWindows::GetProperty(NativeWindow window, const std::string& name) {
  std::lock_guard<std::mutex> lock(lock_);
  uint64_t value = 0;
  if (!x11::GetCardinal64Property(display_, static_cast<Window>(window), XInternAtom(display_, name.c_str(), False),
                                  &value)) {
    return std::nullopt;
  }
  return value;
}

bool ForeignWindows::Exists(NativeWindow window) {
  std::lock_guard<std::mutex> lock(lock_);
  X11ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  // Both the reply status and the trap's check after a sync must be good, because a window that is
  // gone yields a zero status or an error.
  return XGetWindowAttributes(display_, static_cast<Window>(window), &attributes) && trap.SyncAndCheck();
}

bool ForeignWindows::IsShown(NativeWindow window) {
  std::lock_guard<std::mutex> lock(lock_);
  X11ErrorTrap trap(display_);
  XWindowAttributes attributes{};
  // IsViewable needs the window and every ancestor mapped, so a mapped child of an unmapped frame
  // counts as not shown.
  return XGetWindowAttributes(display_, static_cast<Window>(window), &attributes) && trap.SyncAndCheck() &&
         attributes.map_state == IsViewable;
}

bool ForeignWindows::IsIconic(NativeWindow window) {
  std::lock_guard<std::mutex> lock(lock_);
  X11ErrorTrap trap(display_);
  const Atom wm_state = XInternAtom(display_, "WM_STATE", False);
  bool iconic = false;
  {
    // Reads up to two longs of WM_STATE typed WM_STATE; the braces end |state| before the sync
    // below.
    const x11::X11Property state(display_, static_cast<Window>(window), wm_state, wm_state, 2);
    if (state.read() && state.data() != nullptr && state.format() == 32 && state.count() >= 1) {
      // In ICCCM's WM_STATE the first long is the state, and 3 is IconicState.
      constexpr long kIconicState = 3;
      iconic = state.longs()[0] == kIconicState;
    }
  }
  return iconic && trap.SyncAndCheck();
}

bool ForeignWindows::Activate(NativeWindow window) {
  std::lock_guard<std::mutex> lock(lock_);
  X11ErrorTrap trap(display_);
  const Window w = static_cast<Window>(window);
  // Mapping and raising alone may be overridden by a window manager, so the _NET_ACTIVE_WINDOW
  // request to the root also asks it to activate the window, with source indication 1 (a normal
  // application).
  XMapRaised(display_, w);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  return trap.SyncAndCheck();
}

bool ForeignWindows::PostMessage(NativeWindow window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(lock_);
  X11ErrorTrap trap(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display_, x11::kPostedMessageAtom, False);
  x11::EncodePostedMessage(x11::PostedMessage{message, wparam, lparam}, &event.xclient);
  // Sent straight to the target with no event mask, so only the window's owner gets it; false when
  // XSendEvent fails or the trap sees an error.
  const Status sent = XSendEvent(display_, static_cast<Window>(window), False, NoEventMask, &event);
  return sent != 0 && trap.SyncAndCheck();
}

unsigned long ForeignWindows::Mailbox() {
  if (!mailbox_) {
    // An unmapped input-only window of this process: it carries the payload
    // and receives the answers.
    XSetWindowAttributes attributes{};
    // Placed at (-1,-1), 1x1 and never mapped; the same window is reused for every later request
    // until the destructor.
    mailbox_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
                             &attributes);
  }
  return mailbox_;
}

std::optional<LRESULT> ForeignWindows::SendCopyData(NativeWindow window, uint64_t data_kind, const void* data,
                                                    uint32_t size, int timeout_ms) {
  // Claims the real size.
  return SendCopyDataClaiming(window, data_kind, data, size, size, timeout_ms);
}

std::optional<LRESULT> ForeignWindows::SendCopyDataClaiming(NativeWindow window, uint64_t data_kind, const void* data,
                                                            uint32_t size, uint32_t claimed_size, int timeout_ms) {
  std::lock_guard<std::mutex> lock(lock_);
  // An oversized payload is refused before anything is written.
  if (size > x11::kMaxCopyDataBytes) return std::nullopt;
  const Window mailbox = Mailbox();
  const Atom payload_atom = XInternAtom(display_, x11::kCopyDataPayloadAtom, False);
  const Atom ack_atom = XInternAtom(display_, x11::kCopyDataAckAtom, False);
  // Each request gets a fresh serial, so an acknowledgement arriving late for an earlier,
  // timed-out request is skipped below.
  const uint32_t serial = next_serial_++;
  {
    X11ErrorTrap trap(display_);
    // The payload replaces the mailbox property as 8-bit CARDINAL data before the request goes
    // out, so it is in place when the target reads it; the request carries the mailbox and the
    // claimed size, not the bytes.
    XChangeProperty(display_, mailbox, payload_atom, XA_CARDINAL, 8, PropModeReplace,
                    static_cast<const unsigned char*>(data), static_cast<int>(size));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display_, x11::kCopyDataAtom, False);
    x11::EncodeCopyDataRequest(x11::CopyDataRequest{serial, data_kind, claimed_size, mailbox}, &event.xclient);
    XSendEvent(display_, static_cast<Window>(window), False, NoEventMask, &event);
    if (!trap.SyncAndCheck()) {
      // A failed send leaves nothing behind on the mailbox.
      XDeleteProperty(display_, mailbox, payload_atom);
      return std::nullopt;
    }
  }
  std::optional<LRESULT> result;
  bool answered = false;
  // With timeout_ms 0 or less, the queue is checked once and the loop ends unanswered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!answered) {
    XEvent event;
    // Only ClientMessages to the mailbox are taken; those of another type or serial are consumed
    // and dropped.
    while (XCheckTypedWindowEvent(display_, mailbox, ClientMessage, &event)) {
      if (event.xclient.message_type != ack_atom) continue;
      const x11::CopyDataAck ack = x11::DecodeCopyDataAck(event.xclient);
      if (ack.serial != serial) continue;
      answered = true;
      // An acknowledgement that says not delivered ends the wait with no result.
      if (ack.delivered) result = ack.result;
      break;
    }
    if (answered) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    // Sleeps until the connection has data or the remaining time passes; with 300 ms left, poll
    // waits at most 300 ms, and XEventsQueued then reads whatever arrived into Xlib's queue for
    // the next check.
    poll(&fd, 1, static_cast<int>(left.count()));
    XEventsQueued(display_, QueuedAfterReading);
  }
  // The payload is removed whether answered or not; the flush sends the delete, since nothing
  // after it waits for a reply.
  XDeleteProperty(display_, mailbox, payload_atom);
  XFlush(display_);
  return result;
}

}  // namespace platform
