/*
 * Owns an X11 selection through its own display connection, hidden window and server thread.
 * SetText stores the text and asks Serve, woken through an eventfd, to claim the selection; a
 * generation counter under mutex_ lets SetText wait until that claim is settled. Serve answers
 * other clients' SelectionRequest events from text_ and drops the text on SelectionClear. GetText
 * opens a fresh connection and window for each call and converts the selection into a property
 * there.
 */
#include "platform/clipboard/x11_clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/text/utf_conversion.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_property.h"

namespace platform {

namespace {

using x11::X11ErrorTrap;

// The property read is bounded in 4-byte units, so an answer larger than kMaxTextBytes leaves
// bytes remaining and is refused.
constexpr long kMaxPropertyWords = static_cast<long>(X11Clipboard::kMaxTextBytes / 4);

// A hidden window that only takes part in selection traffic.
::Window MakeSelectionWindow(Display* display) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  return XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                       InputOnly, CopyFromParent, CWEventMask, &attributes);
}

// Waits for the descriptor to become readable; false after `deadline`.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline that has already passed returns at once; otherwise poll would get a negative
  // timeout, which it takes as waiting forever.
  if (left.count() <= 0) return false;
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(left.count())) > 0;
}

// The conversion's answer for `window`, waited for until the deadline.
bool WaitSelectionNotify(Display* display, ::Window window,
                         std::chrono::steady_clock::time_point deadline, XEvent* event) {
  for (;;) {
    // Events Xlib has already queued are drained first, because poll cannot report data Xlib has
    // already read. Any event other than this window's SelectionNotify is discarded.
    while (XPending(display) > 0) {
      XNextEvent(display, event);
      if (event->type == SelectionNotify && event->xselection.requestor == window) return true;
    }
    if (!WaitReadable(ConnectionNumber(display), deadline)) return false;
  }
}

// Reads the property the owner answered into; nothing for a missing, wrong
// typed, incremental or oversized answer.
std::optional<std::string> ReadAnswer(Display* display, ::Window window, Atom property,
                                      Atom expected_type) {
  const x11::X11Property answer(display, window, property, AnyPropertyType, kMaxPropertyWords,
                                /*remove=*/true);
  // The answer must be 8-bit data of the type asked for and complete; an incremental transfer
  // arrives under another type and fails Holds.
  if (!answer.Holds(expected_type, 8) || answer.remaining() != 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(answer.data()), answer.count());
}

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) AppendUTF8(c, &out);
  return out;
}

}  // namespace

X11Clipboard::X11Clipboard(const std::string& display_name, const std::string& selection)
    : display_name_(display_name), selection_name_(selection) {
  X11ErrorTrap::InstallHandlers();
  display_ = x11::OpenDisplay(display_name_);
  // Without a display the object stays closed: a null display_ makes SetText and GetText fail and
  // the destructor do nothing.
  if (display_ == nullptr) return;
  X11ErrorTrap::SurviveConnectionLoss(display_);
  // Non-blocking, so Serve's read of the counter cannot stall; the descriptor is closed on exec.
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    X11ErrorTrap::ForgetConnection(display_);
    XCloseDisplay(display_);
    display_ = nullptr;
    return;
  }
  clipboard_ = XInternAtom(display_, selection_name_.c_str(), False);
  targets_ = XInternAtom(display_, "TARGETS", False);
  utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
  window_ = MakeSelectionWindow(display_);
  // Sends the window's creation to the server before Serve starts answering for it.
  XFlush(display_);
  server_ = std::thread(&X11Clipboard::Serve, this);
}

X11Clipboard::~X11Clipboard() {
  if (display_ == nullptr) return;
  // Serve must leave its loop before the window and connection it uses are destroyed.
  stop_ = true;
  Wake();
  server_.join();
  XDestroyWindow(display_, window_);
  X11ErrorTrap::ForgetConnection(display_);
  XCloseDisplay(display_);
  close(wake_fd_);
}

bool X11Clipboard::OwnsSelection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return owned_;
}

bool X11Clipboard::WaitForOwnershipLoss(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return owned_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !owned_; });
}

void X11Clipboard::Wake() {
  const uint64_t one = 1;
  // Each write adds to the eventfd's counter, and one read in Serve clears it however many wakes
  // have piled up. The result of the write is ignored.
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof(one));
}

bool X11Clipboard::SetText(const std::string& utf8) {
  if (display_ == nullptr || utf8.size() > kMaxTextBytes) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  text_ = utf8;
  take_requested_ = true;
  // Example: if take_generation_ was 4 it becomes 5, and this call waits until TakeSelection sets
  // taken_generation_ to 5 or more. Two calls made before Serve runs share one claim, which
  // answers both.
  const uint64_t generation = ++take_generation_;
  lock.unlock();
  Wake();
  // Returns once the server knows the new owner, so a paste that follows in
  // any client gets this text.
  lock.lock();
  const bool answered = owned_changed_.wait_for(lock, std::chrono::milliseconds(kPasteTimeoutMs), [&] {
    return taken_generation_ >= generation;
  });
  // False on timeout, or when the server named another owner.
  return answered && owned_;
}

std::optional<std::string> X11Clipboard::GetText() {
  if (display_ == nullptr) return std::nullopt;
  // Always asked of the server, even while this clipboard thinks it owns
  // the selection: another client may have taken it a moment ago.
  Display* display = x11::OpenDisplay(display_name_);
  if (display == nullptr) return std::nullopt;
  X11ErrorTrap::SurviveConnectionLoss(display);
  std::optional<std::string> text;
  {
    X11ErrorTrap trap(display);
    const ::Window window = MakeSelectionWindow(display);
    const Atom clipboard = XInternAtom(display, selection_name_.c_str(), False);
    const Atom property = XInternAtom(display, "LAUNCHER_PASTE", False);
    // One deadline covers both attempts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPasteTimeoutMs);
    // UTF-8 first; an owner that only has Latin-1 text answers STRING.
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const Atom target : {utf8, static_cast<Atom>(XA_STRING)}) {
      XConvertSelection(display, clipboard, target, property, window, CurrentTime);
      XFlush(display);
      XEvent event;
      if (!WaitSelectionNotify(display, window, deadline, &event)) break;
      // A refusal, with no property, moves on to STRING; a timeout or any real answer ends the
      // loop.
      if (event.xselection.property == None) continue;
      text = ReadAnswer(display, window, property, target);
      if (text && target == XA_STRING) text = Latin1ToUtf8(*text);
      break;
    }
    XDestroyWindow(display, window);
    trap.SyncAndCheck();
  }
  X11ErrorTrap::ForgetConnection(display);
  XCloseDisplay(display);
  return text;
}

void X11Clipboard::Serve() {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (!stop_) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionRequest) {
        AnswerRequest(event.xselectionrequest);
      } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) {
        std::lock_guard<std::mutex> lock(mutex_);
        owned_ = false;
        text_.clear();
        owned_changed_.notify_all();
      }
    }
    bool take = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The request flag is read and reset under the lock, so a SetText that comes later sets it
      // again for the next pass.
      take = take_requested_;
      take_requested_ = false;
    }
    if (take) TakeSelection();
    // A lost connection ends the thread rather than polling a dead descriptor.
    if (X11ErrorTrap::ConnectionLost(display_)) break;
    // Blocks with no timeout until the server sends data or Wake writes. A failed poll, such as
    // one interrupted by a signal, just goes round the loop again.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof(count));
    }
  }
  // Whoever waits for an answer gets one.
  std::lock_guard<std::mutex> lock(mutex_);
  // Catching taken_generation_ up releases any SetText still waiting, which then returns owned_ as
  // last set.
  taken_generation_ = take_generation_;
  owned_changed_.notify_all();
}

void X11Clipboard::TakeSelection() {
  XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
  // The round trip makes the server apply the change before anyone is told.
  const bool owned = XGetSelectionOwner(display_, clipboard_) == window_;
  std::lock_guard<std::mutex> lock(mutex_);
  owned_ = owned;
  // A refused claim leaves no text behind to answer requests with.
  if (!owned) text_.clear();
  taken_generation_ = take_generation_;
  owned_changed_.notify_all();
}

bool X11Clipboard::WriteTarget(const XSelectionRequestEvent& request, Atom property) {
  // TARGETS lists the two targets offered, as 32-bit atoms. Every other target except UTF8_STRING
  // is refused, STRING included.
  if (request.target == targets_) {
    const Atom offered[] = {targets_, utf8_string_};
    XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 2);
    return true;
  }
  if (request.target != utf8_string_) return false;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!owned_) return false;
    // Copied under the lock so that the property write below runs without holding it.
    text = text_;
  }
  XChangeProperty(display_, request.requestor, property, utf8_string_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return true;
}

void X11Clipboard::AnswerRequest(const XSelectionRequestEvent& request) {
  // Old clients name no property: the target's own name stands for it.
  const Atom property = request.property != None ? request.property : request.target;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display_;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  X11ErrorTrap trap(display_);
  // Requests for any other selection are refused.
  bool written = request.selection == clipboard_ && WriteTarget(request, property);
  // A property the server refused (too large for it, or a requestor gone)
  // is answered as a refusal, never as text that is not there.
  if (written && !trap.SyncAndCheck()) written = false;
  reply.xselection.property = written ? property : None;
  XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
  // This sync flushes the reply; its result goes unused, since nothing more can be sent to a
  // requestor that is gone.
  trap.SyncAndCheck();
}

}  // namespace platform
