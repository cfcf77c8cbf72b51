/*
 * Drives an X server connection on behalf of a window layer that speaks Windows-style messages.
 * Open connects and Init prepares a shared 32-bit visual, input method, XFixes, XInput 2.2 and
 * DPI, so both must succeed before any window is made. Each created window gets a NativeRecord in
 * windows_, holding its rectangle, show state, presenter, input context, size limits and shape;
 * requests look the record up with Find and skip windows they do not know. Messages reach client_
 * only through Send and SendInput, which drop them once the window is gone, or through the
 * synthetic_ queue, which DispatchEvents drains before and between X events. Pointer ownership is
 * shared between capture_, drag_ and the armed pop-ups in popups_, and RestorePointerGrab decides
 * which of them holds the grab.
 */
#include "platform/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/utf_conversion.h"
#include "platform/window/window_region.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_event_translator.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_property.h"
#include "platform/x11/x11_protocol.h"
#include "platform/x11/x11_window_manager.h"
#include "platform/x11/x11_window_shape.h"

namespace platform::x11 {

namespace {

// Every window this backend creates selects these events at creation; StructureNotifyMask brings
// the ConfigureNotify events that follow moves and resizes.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | PropertyChangeMask;

// While PopupGrabPending holds, NextTimeoutMs returns this, so the loop wakes every 20 ms and
// DispatchEvents tries the grab again.
constexpr int kPopupGrabRetryMs = 20;
// The same mask serves the capture grab, the manual drag grab and the pop-ups' grab.
constexpr unsigned int kPointerMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                      LeaveWindowMask;

// _NET_WM_MOVERESIZE directions.
constexpr long kMoveResizeMove = 8;

// The eight edge and corner codes run clockwise from top-left as 0 to 7, so HTBOTTOMRIGHT gives 4;
// every other code, HTCAPTION included, asks for a plain move (8).
long MoveResizeDirection(LRESULT hit) {
  switch (hit) {
    case HTTOPLEFT: return 0;
    case HTTOP: return 1;
    case HTTOPRIGHT: return 2;
    case HTRIGHT: return 3;
    case HTBOTTOMRIGHT: return 4;
    case HTBOTTOM: return 5;
    case HTBOTTOMLEFT: return 6;
    case HTLEFT: return 7;
    default: return kMoveResizeMove;
  }
}

// The Xft.dpi of a resource text ("name:\tvalue" lines), rounded; 96 when
// it is absent or out of any screen's range.
int DpiOfResources(const char* resources) {
  // Only the first "Xft.dpi:" counts; strtod skips the tab after it, so "Xft.dpi:\t144" gives 144
  // and 120.4 rounds to 120, while a non-number parses as 0 and falls outside 48..960, giving 96.
  if (resources == nullptr) return 96;
  const char* found = std::strstr(resources, "Xft.dpi:");
  if (found == nullptr) return 96;
  const double dpi = std::strtod(found + std::strlen("Xft.dpi:"), nullptr);
  return dpi >= 48 && dpi <= 960 ? static_cast<int>(std::lround(dpi)) : 96;
}

// |rect| grown or shrunk by |to| / |from| about its centre.
Rect ScaledAboutCentre(const Rect& rect, int to, int from) {
  // The product is taken in 64 bits so a large side times a DPI does not overflow. Example: a
  // 1000x600 rectangle at (100,100) scaled 144/96 becomes 1500x900 with left 100+(1000-1500)/2 =
  // -150 and top 100+(600-900)/2 = -50.
  const int width = static_cast<int>(int64_t{rect.Width()} * to / from);
  const int height = static_cast<int>(int64_t{rect.Height()} * to / from);
  const int left = rect.left + (rect.Width() - width) / 2;
  const int top = rect.top + (rect.Height() - height) / 2;
  return Rect{left, top, left + width, top + height};
}

}  // namespace

// Error handlers go in before the connection opens, so errors during opening are trapped too. When
// Init fails, the unique_ptr destroys the backend, and its destructor closes the display.
std::unique_ptr<X11Backend> X11Backend::Open(const Options& options) {
  X11ErrorTrap::InstallHandlers();
  Display* display = OpenDisplay(options.display_name);
  if (!display) return nullptr;
  X11ErrorTrap::SurviveConnectionLoss(display);
  std::unique_ptr<X11Backend> backend(new X11Backend(display, options));
  if (!backend->Init()) return nullptr;
  return backend;
}

// Only stores its arguments; all server work waits for Init.
X11Backend::X11Backend(Display* display, const Options& options) : display_(display), options_(options) {}

// Fails only when the screen has no 32-bit TrueColor visual. Every window is created with that
// visual and colormap_, and a missing input method is not an error: input_method_ may stay null,
// and then no window gets an input context.
bool X11Backend::Init() {
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  XVisualInfo info{};
  if (!XMatchVisualInfo(display_, screen_, 32, TrueColor, &info)) return false;
  visual_ = info.visual;
  colormap_ = XCreateColormap(display_, root_, visual_, AllocNone);
  // Key repeat arrives as presses only, so a held key is not released between.
  Bool supported = False;
  // Whether the server supports detectable repeat is not checked; without it held keys still come
  // as press and release pairs.
  XkbSetDetectableAutoRepeat(display_, True, &supported);
  XSetLocaleModifiers("");
  // The locale's own input method is tried first; "@im=none" is the fallback that still gives
  // composed input without an external method.
  input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  if (!input_method_) {
    XSetLocaleModifiers("@im=none");
    input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
  }
  // ChooseInputStyle queries input_method_, so it must follow the XOpenIM attempts.
  ChooseInputStyle();
  // A server that cannot attach our memory gets every picture through the
  // connection; one that can is not asked again for each segment.
  if (options_.present_mode != PresentMode::kPutImage && !X11Presenter::SharedMemoryWorks(display_)) {
    options_.present_mode = PresentMode::kPutImage;
  }
  // WatchCompositor subscribes to compositor changes only when xfixes_ is set, and CursorFor names
  // cursors only then, so XFixes is queried before both.
  QueryXFixes();
  WatchCompositor();
  // Run before any window exists, so every window's SelectXi2Events at creation already knows the
  // pen devices.
  StartXi2();
  // A desktop that changes its scale says so in the root's resources; they
  // are read once watched, so that no change slips in between.
  resource_manager_ = AtomFor("RESOURCE_MANAGER");
  // The root now reports its property changes to this connection, among them changes of
  // RESOURCE_MANAGER, which OnResourcesChanged handles.
  XSelectInput(display_, root_, PropertyChangeMask);
  // A positive override pins dpi_; OnResourcesChanged then returns at once and never changes it.
  dpi_ = options_.dpi_override > 0 ? options_.dpi_override : ReadDpi();
  return true;
}

// DestroyNativeWindow erases each record, so the loop ends when windows_ is empty; grabs, input
// contexts and presenters are released before the input method and the connection close.
X11Backend::~X11Backend() {
  while (!windows_.empty()) DestroyNativeWindow(windows_.begin()->first);
  for (Cursor c : cursors_) {
    if (c) XFreeCursor(display_, c);
  }
  if (input_method_) XCloseIM(input_method_);
  if (preedit_fonts_) XFreeFontSet(display_, preedit_fonts_);
  if (colormap_) XFreeColormap(display_, colormap_);
  X11ErrorTrap::ForgetConnection(display_);
  XCloseDisplay(display_);
}

// With only_if_exists False the atom is created on the server when it does not exist yet, so the
// result is never None for a valid name.
Atom X11Backend::AtomFor(const char* name) const { return XInternAtom(display_, name, False); }

// The pointer refers into windows_ and stays usable until that window's entry is erased; callers
// that run client code in between look the window up again.
X11Backend::NativeRecord* X11Backend::Find(Window window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

const X11Backend::NativeRecord* X11Backend::Find(Window window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : &it->second;
}

// Milliseconds on the steady clock since start_, the time base of hover deadlines and mouse
// tracking.
int64_t X11Backend::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// No property, or one that is not 8-bit STRING data, gives empty text and so 96.
int X11Backend::ReadDpi() const {
  // The root's property as it is now: Xlib's copy (XResourceManagerString)
  // is the one it read when the display opened.
  constexpr long kMostResourceWords = 64 * 1024;
  const x11::X11Property resources(display_, root_, resource_manager_, XA_STRING, kMostResourceWords);
  const std::string text = resources.Holds(XA_STRING, 8)
                               ? std::string(reinterpret_cast<const char*>(resources.data()), resources.count())
                               : std::string();
  return DpiOfResources(text.c_str());
}

// Windows are collected first because Send runs client code that may destroy windows and change
// windows_ while it is being walked. Pop-ups are not told. The suggested rectangle lives on the
// stack, so lParam is valid only during Send; for example dpi 96 to 144 turns an 800x600 window
// into a 1200x900 suggestion about the same centre.
void X11Backend::OnResourcesChanged() {
  if (options_.dpi_override > 0) return;
  const int dpi = ReadDpi();
  if (dpi == dpi_) return;
  const int old_dpi = dpi_;
  dpi_ = dpi;
  std::vector<Window> told;
  for (const auto& [window, record] : windows_) {
    if (!record.params.popup) told.push_back(window);
  }
  for (Window window : told) {
    const NativeRecord* record = Find(window);
    if (record == nullptr) continue;  // gone while an earlier one was told
    // The rectangle is scaled by new over old DPI, read from the record before the client gets a
    // chance to move the window.
    Rect suggested = ScaledAboutCentre(record->rect, dpi, old_dpi);
    // As in WM_DPICHANGED, the new DPI fills both words of wParam.
    Send(window, WM_DPICHANGED, MakeWParam(static_cast<unsigned>(dpi), static_cast<unsigned>(dpi)),
         reinterpret_cast<LPARAM>(&suggested));
  }
}

// Returns 0 when the server rejects the window. X refuses zero-sized windows, hence the clamp to
// at least 1. A depth-32 window needs its own colormap and border pixel, and with no background
// pixmap the server does not clear exposed areas before the window paints them.
NativeWindow X11Backend::CreateNativeWindow(const NativeWindowParams& params) {
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;
  attributes.event_mask = kEventMask;
  // A pop-up goes on the screen as it is, without the window manager.
  attributes.override_redirect = params.popup ? True : False;
  const int width = std::max(1, params.rect.Width());
  const int height = std::max(1, params.rect.Height());
  X11ErrorTrap trap(display_);
  const Window window =
      XCreateWindow(display_, root_, params.rect.left, params.rect.top, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, 32, InputOutput, visual_,
                    CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWOverrideRedirect, &attributes);
  // The trap syncs, so a failed XCreateWindow is found here rather than on a later request.
  if (!trap.SyncAndCheck() || !window) return 0;

  // No frame: the window draws its own caption and borders.
  long motif_hints[5] = {2, 0, 0, 0, 0};
  const Atom motif = AtomFor("_MOTIF_WM_HINTS");
  XChangeProperty(display_, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif_hints),
                  5);
  SetIdentity(window, params);
  // WM_DELETE_WINDOW turns the close button into a client message; _NET_WM_PING lets the window
  // manager check that the program answers.
  Atom protocols[2] = {AtomFor("WM_DELETE_WINDOW"), AtomFor("_NET_WM_PING")};
  XSetWMProtocols(display_, window, protocols, 2);
  // Format-32 property data is passed as longs through Xlib, hence a long rather than pid_t.
  long pid = getpid();
  XChangeProperty(display_, window, AtomFor("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  // An owner that is not one of this backend's windows is ignored: no transient hint and no dialog
  // type.
  if (params.owner && Find(static_cast<Window>(params.owner))) {
    XSetTransientForHint(display_, window, static_cast<Window>(params.owner));
    // An owned window (a dialog of the main window) stays above its owner
    // and, as on Windows, has no taskbar entry of its own (SetInitialStates).
    if (!params.popup) {
      Atom dialog = AtomFor("_NET_WM_WINDOW_TYPE_DIALOG");
      XChangeProperty(display_, window, AtomFor("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&dialog), 1);
    }
  }
  // The record is inserted only after the window and its properties exist, so a failed creation
  // leaves windows_ unchanged.
  NativeRecord& record = windows_[window];
  record.params = params;
  // The stored rectangle uses the clamped size, so it matches the created window even for an empty
  // params.rect.
  record.rect = Rect{params.rect.left, params.rect.top, params.rect.left + width, params.rect.top + height};
  record.restore_rect = record.rect;
  // Nobody can answer for the window yet: the defaults until it is asked.
  record.limits = AskSizeLimits(nullptr, window, GetMonitors());
  // Position, size and any limits the record owns go to the window manager before the first map.
  ApplySizeHints(window, record);
  record.presenter = std::make_unique<X11Presenter>(display_, visual_, window, options_.present_mode);
  // May be null when there is no input method or the method refuses both styles.
  record.input_context = CreateInputContext(window);
  SelectXi2Events(window);
  XDefineCursor(display_, window, CursorFor(CursorKind::kArrow));
  SetTitle(window, params.title);
  return window;
}

// Touch events need XInput 2.2; XIQueryVersion sends the wanted version and gets back the
// server's. On any failure xi22_ stays false and every other XI2 function returns at once.
void X11Backend::StartXi2() {
  int event_base = 0;
  int error_base = 0;
  if (!XQueryExtension(display_, "XInputExtension", &xi_opcode_, &event_base, &error_base)) return;
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display_, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) return;
  xi22_ = true;
  // Devices plugged in or out change what is a touch screen or a pen.
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_HierarchyChanged);
  // The root listens for hierarchy changes of all devices, the trigger for rescanning them.
  XIEventMask root_mask{XIAllDevices, static_cast<int>(sizeof(mask)), mask};
  XISelectEvents(display_, root_, &root_mask, 1);
  RefreshXi2Devices();
}

// Rebuilds the device table from scratch, keeping only devices not classified as kOther, then
// selects again on every window so a pen plugged in later gets its own mask.
void X11Backend::RefreshXi2Devices() {
  if (!xi22_) return;
  xi2_.ClearDevices();
  int count = 0;
  XIDeviceInfo* infos = XIQueryDevice(display_, XIAllDevices, &count);
  for (int i = 0; infos && i < count; ++i) {
    const Xi2Input::Device device = Xi2Input::Classify(display_, infos[i]);
    if (device.kind != Xi2Input::Device::Kind::kOther) xi2_.SetDevice(infos[i].deviceid, device);
  }
  if (infos) XIFreeDeviceInfo(infos);
  for (const auto& [window, record] : windows_) SelectXi2Events(window);
}

// Touches through the master pointer (a window that takes them gets no
// pointer events made of them); pens on their own device, beside the core
// pointer events their device also makes.
void X11Backend::SelectXi2Events(Window window) {
  // A single selection gives the touch mask on all master devices plus one pen mask per pen device
  // id in the table.
  if (!xi22_) return;
  unsigned char touch_mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(touch_mask, XI_TouchBegin);
  XISetMask(touch_mask, XI_TouchUpdate);
  XISetMask(touch_mask, XI_TouchEnd);
  unsigned char pen_mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(pen_mask, XI_ButtonPress);
  XISetMask(pen_mask, XI_ButtonRelease);
  XISetMask(pen_mask, XI_Motion);
  std::vector<XIEventMask> masks;
  masks.push_back(XIEventMask{XIAllMasterDevices, static_cast<int>(sizeof(touch_mask)), touch_mask});
  for (const auto& [id, device] : xi2_.devices()) {
    if (device.kind == Xi2Input::Device::Kind::kPen) {
      masks.push_back(XIEventMask{id, static_cast<int>(sizeof(pen_mask)), pen_mask});
    }
  }
  X11ErrorTrap trap(display_);
  XISelectEvents(display_, window, masks.data(), static_cast<int>(masks.size()));
}

// Events for windows not in windows_ are dropped. After a WM_TOUCH, a mouse message may follow
// when MouseForUnclaimedTouch returns one; each other message's result is passed back through
// PointerAnswered.
void X11Backend::OnXi2Event(const XIDeviceEvent& event) {
  if (!Find(event.event)) return;
  for (const Xi2Input::Message& m : xi2_.Translate(event)) {
    const LRESULT result = Send(m.window, m.message, m.wparam, m.lparam);
    if (m.message == WM_TOUCH) {
      if (const std::optional<Xi2Input::Message> mouse = xi2_.MouseForUnclaimedTouch(m)) {
        Send(mouse->window, mouse->message, mouse->wparam, mouse->lparam);
      }
    } else {
      xi2_.PointerAnswered(m, result);
    }
  }
}

// input_style_ becomes over-the-spot only if the method lists exactly that style. That style also
// needs a font set; when none can be made the style falls back to no pre-edit.
void X11Backend::ChooseInputStyle() {
  if (!input_method_) return;
  XIMStyles* styles = nullptr;
  // XGetIMValues returns null on success, so a non-null result means the query failed.
  if (XGetIMValues(input_method_, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles) return;
  constexpr XIMStyle kOverTheSpot = XIMPreeditPosition | XIMStatusNothing;
  for (unsigned short i = 0; i < styles->count_styles; ++i) {
    if (styles->supported_styles[i] == kOverTheSpot) input_style_ = kOverTheSpot;
  }
  XFree(styles);
  if (!(input_style_ & XIMPreeditPosition)) return;
  // The pre-edit text is drawn by the input method in a font set of ours.
  char** missing = nullptr;
  int missing_count = 0;
  char* fallback = nullptr;
  // The trailing "*" lets charsets the first pattern lacks take any font; the list of missing
  // charsets is only freed.
  preedit_fonts_ = XCreateFontSet(display_, "-*-*-medium-r-normal--*-140-*-*-*-*-*-*,*", &missing, &missing_count,
                                  &fallback);
  if (missing) XFreeStringList(missing);
  if (!preedit_fonts_) input_style_ = XIMPreeditNothing | XIMStatusNothing;
}

// Over-the-spot is tried first with the spot at (0,0) and the pre-edit font set; if the method
// refuses it, a context without pre-edit follows.
XIC X11Backend::CreateInputContext(Window window) {
  if (!input_method_) return nullptr;
  if (input_style_ & XIMPreeditPosition) {
    XPoint spot{0, 0};
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, preedit_fonts_, nullptr);
    XIC context = XCreateIC(input_method_, XNInputStyle, input_style_, XNClientWindow, window, XNFocusWindow, window,
                            XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    if (context) return context;
  }
  return XCreateIC(input_method_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                   XNFocusWindow, window, nullptr);
}

// The spot is stored even without a context, so ImeSpot reports it. XPoint holds shorts, so
// coordinates beyond 32767 wrap.
void X11Backend::SetImeSpot(NativeWindow native, Point client) {
  NativeRecord* record = Find(static_cast<Window>(native));
  if (!record) return;
  record->ime_spot = client;
  if (!record->input_context || !(input_style_ & XIMPreeditPosition)) return;
  XPoint spot{static_cast<short>(client.x), static_cast<short>(client.y)};
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(record->input_context, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
}

// std::nullopt for a window not in windows_.
std::optional<Point> X11Backend::ImeSpot(NativeWindow native) const {
  const NativeRecord* record = Find(static_cast<Window>(native));
  return record ? record->ime_spot : std::nullopt;
}

// WM_CLASS takes the instance from params.class_name and the class from application_class unless
// it is empty. Pop-ups get no icon.
void X11Backend::SetIdentity(Window window, const NativeWindowParams& params) {
  XClassHint class_hint{};
  std::string instance_name = params.class_name;
  std::string class_name = options_.application_class.empty() ? params.class_name : options_.application_class;
  class_hint.res_name = instance_name.data();
  class_hint.res_class = class_name.data();
  XSetClassHint(display_, window, &class_hint);
  if (params.popup) return;
  // Width, height, then the pixels, for each size; format 32 data travels
  // as longs through Xlib.
  std::vector<long> icon_data;
  for (const Options::Icon& icon : options_.application_icons) {
    const size_t cells = static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height);
    if (icon.width <= 0 || icon.height <= 0 || icon.pixels.size() != cells) continue;
    icon_data.push_back(icon.width);
    icon_data.push_back(icon.height);
    for (uint32_t pixel : icon.pixels) icon_data.push_back(static_cast<long>(pixel));
  }
  if (icon_data.empty()) return;
  XChangeProperty(display_, window, AtomFor("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(icon_data.data()), static_cast<int>(icon_data.size()));
}

// Every piece of backend state that names the window is cleared before the record goes: capture,
// drag, focus, hover tracking, frames, pop-up arming, tooltip and queued messages, so nothing
// later reaches the client for this window id. A held capture is dropped without
// WM_CAPTURECHANGED.
void X11Backend::DestroyNativeWindow(NativeWindow native) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  if (!record) return;
  if (record->input_context) XDestroyIC(record->input_context);
  record->presenter.reset();
  if (capture_ == window) {
    XUngrabPointer(display_, CurrentTime);
    capture_ = 0;
  }
  if (drag_ && drag_->window == window) drag_.reset();
  if (focus_ == window) focus_ = 0;
  translator_.tracker().Forget(window);
  translator_.ForgetFrames(window);
  // Read before Disarm, which would make IsArmed false.
  const bool was_popup = popups_.IsArmed(window);
  popups_.Disarm(window);
  tooltips_.erase(window);
  {
    // The server may already have destroyed the window, for example with its owner's connection;
    // the trap takes the error.
    X11ErrorTrap trap(display_);
    XDestroyWindow(display_, window);
  }
  windows_.erase(window);
  std::erase_if(synthetic_, [window](const Synthetic& s) { return s.window == window; });
  // The server ended a grab of the destroyed window; the next pop-up takes it.
  if (was_popup) RestorePointerGrab();
}

bool X11Backend::IsNativeWindow(NativeWindow window) const { return Find(static_cast<Window>(window)) != nullptr; }

// Asked of the server on each call; nothing is cached.
bool X11Backend::HasWindowManager() const { return x11::HasWindowManager(display_, root_); }

// False without a window manager, or when _NET_SUPPORTED cannot be read as 32-bit atoms; otherwise
// a linear search of the list.
bool X11Backend::WindowManagerSupports(const char* atom_name) const {
  if (!HasWindowManager()) return false;
  const Atom wanted = AtomFor(atom_name);
  const x11::X11Property supported(display_, root_, AtomFor("_NET_SUPPORTED"), XA_ATOM, 4096);
  if (!supported.read() || supported.data() == nullptr || supported.format() != 32) return false;
  const long* atoms = supported.longs();
  for (unsigned long i = 0; i < supported.count(); ++i) {
    if (static_cast<Atom>(atoms[i]) == wanted) return true;
  }
  return false;
}

// Only owned windows that are not pop-ups are changed; the whole _NET_WM_STATE is replaced by
// skip-taskbar, written directly as a withdrawn window's state is.
void X11Backend::SetInitialStates(Window window, const NativeRecord& record) {
  const bool owned = record.params.owner != 0 && !record.params.popup;
  if (!owned) return;
  Atom skip_taskbar = AtomFor("_NET_WM_STATE_SKIP_TASKBAR");
  XChangeProperty(display_, window, AtomFor("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&skip_taskbar), 1);
}

// An EWMH request to the root: l[0] is 1 to add and 0 to remove, l[1] and l[2] are the two states
// (0 when there is no second), and l[3] = 1 marks it as coming from an application.
void X11Backend::SendNetWmState(Window window, bool add, const char* first, const char* second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomFor("_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(AtomFor(first));
  event.xclient.data.l[2] = second ? static_cast<long>(AtomFor(second)) : 0;
  event.xclient.data.l[3] = 1;
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Backend::ShowNativeWindow(NativeWindow native, ShowCommand command) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  if (!record) return;
  // Read before arming changes, so hiding an armed pop-up still recomputes the grabs at the end.
  const bool popup_was_armed = popups_.IsArmed(window);
  // The picture memory is made while the server is idle: once the window is
  // mapped, the server is busy a while and the first paint would wait for
  // it to take the memory.
  if (command != ShowCommand::kHide && command != ShowCommand::kMinimize && record->presenter) {
    record->presenter->PreparePictureMemory(record->rect.Width(), record->rect.Height());
  }
  // A window the manager withdrew (never shown, or hidden) lost the states
  // it asked for: they are asked for again before it maps.
  if (!record->shown && command != ShowCommand::kHide) SetInitialStates(window, *record);
  // Hiding disarms; showing a pop-up in any way, minimize included, arms it.
  if (command == ShowCommand::kHide) {
    popups_.Disarm(window);
  } else if (record->params.popup) {
    popups_.Arm(window);
  }
  switch (command) {
    case ShowCommand::kHide:
      record->shown = false;
      XUnmapWindow(display_, window);
      // A window faded out (the main window as the game starts) would
      // otherwise keep a copy of its picture, 4 MB at 1340x750, while hidden.
      if (record->presenter) record->presenter->ReleaseFadeSegment();
      break;
    case ShowCommand::kShowNormal:
    case ShowCommand::kShow:
      record->shown = true;
      record->focus_on_map = true;
      // Focus now if the window is already mapped; otherwise focus_on_map carries it to the map.
      XMapRaised(display_, window);
      if (record->mapped) SetFocus(window);
      break;
    case ShowCommand::kShowNoActivate:
      record->shown = true;
      XMapRaised(display_, window);
      break;
    // The window stays shown while minimized; WM_SIZE is queued with lParam 0.
    case ShowCommand::kMinimize:
      record->shown = true;
      record->minimized = true;
      XIconifyWindow(display_, window, screen_);
      // Without a window manager nobody else takes an iconic window away.
      if (!HasWindowManager()) XUnmapWindow(display_, window);
      Queue(window, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case ShowCommand::kMaximize: {
      record->shown = true;
      record->minimized = false;
      XMapRaised(display_, window);
      // The restore rectangle is saved only when maximizing starts, so a second maximize does not
      // replace it with the maximized one.
      if (!record->maximized) record->restore_rect = record->rect;
      record->maximized = true;
      // With a manager, maximized is recorded before the manager confirms the new size; without
      // one, the window fills the work area of the monitor nearest its centre.
      if (HasWindowManager()) {
        SendNetWmState(window, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      } else {
        const Rect r = record->rect;
        const auto monitor = MonitorNearestPoint(GetMonitors(), Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        if (monitor) SetWindowRect(window, monitor->work);
      }
      break;
    }
    case ShowCommand::kRestore:
      record->shown = true;
      record->focus_on_map = true;
      // Restore undoes one thing: a minimized window comes back in its earlier maximized or normal
      // state; otherwise a maximized one is un-maximized, and a normal one is only raised.
      if (record->minimized) {
        record->minimized = false;
        XMapRaised(display_, window);
        Queue(window, WM_SIZE, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
              MakeLParam(record->rect.Width(), record->rect.Height()));
      } else if (record->maximized) {
        record->maximized = false;
        if (HasWindowManager()) {
          SendNetWmState(window, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        } else {
          SetWindowRect(window, record->restore_rect);
        }
      } else {
        XMapRaised(display_, window);
      }
      if (record->mapped) SetFocus(window);
      break;
  }
  // Mapped first: only a viewable window can hold the grab.
  if (popup_was_armed || popups_.IsArmed(window)) RestorePointerGrab();
  XFlush(display_);
}

// These report the backend's own flags, not the server's; false for unknown windows.
bool X11Backend::IsVisible(NativeWindow window) const {
  const NativeRecord* r = Find(static_cast<Window>(window));
  return r && r->shown;
}

bool X11Backend::IsMinimized(NativeWindow window) const {
  const NativeRecord* r = Find(static_cast<Window>(window));
  return r && r->minimized;
}

bool X11Backend::IsMaximized(NativeWindow window) const {
  const NativeRecord* r = Find(static_cast<Window>(window));
  return r && r->maximized;
}

// The record takes the new rectangle at once. Shape and a whole-window invalidation follow only a
// size change, and WM_SIZE and WM_MOVE are queued, not sent. Moving (0,0,800,600) to
// (10,20,810,620) queues only WM_MOVE with lParam MakeLParam(10,20).
void X11Backend::SetWindowRect(NativeWindow native, const Rect& rect) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  if (!record) return;
  const int width = std::max(1, rect.Width());
  const int height = std::max(1, rect.Height());
  XMoveResizeWindow(display_, window, rect.left, rect.top, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XFlush(display_);
  // Windows answers GetWindowRect with the new rectangle at once; the
  // ConfigureNotify that follows brings WM_MOVE and WM_SIZE.
  const Rect old = record->rect;
  record->rect = Rect{rect.left, rect.top, rect.left + width, rect.top + height};
  if (old.Width() != width || old.Height() != height) {
    ApplyShape(window, *record);
    if (client_) client_->OnBackendInvalidate(window, Rect{0, 0, width, height});
    Queue(window, WM_SIZE, record->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(width, height));
  }
  if (old.left != rect.left || old.top != rect.top) Queue(window, WM_MOVE, 0, MakeLParam(rect.left, rect.top));
}

// An empty Rect for a window not in windows_.
Rect X11Backend::GetWindowRect(NativeWindow window) const {
  const NativeRecord* r = Find(static_cast<Window>(window));
  return r ? r->rect : Rect{};
}

// Both the UTF-8 _NET_WM_NAME and the older WM_NAME are set, for managers that read either.
void X11Backend::SetTitle(NativeWindow native, const std::u16string& title) {
  const Window window = static_cast<Window>(native);
  if (!Find(window)) return;
  const std::string utf8 = UTF16ToUTF8(title);
  XChangeProperty(display_, window, AtomFor("_NET_WM_NAME"), AtomFor("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  XStoreName(display_, window, utf8.c_str());
}

// Null when the window is unknown or has no presenter.
std::shared_ptr<PictureMemory> X11Backend::PictureMemoryFor(NativeWindow native, int width, int height) {
  NativeRecord* record = Find(static_cast<Window>(native));
  return record && record->presenter ? record->presenter->PictureMemoryFor(width, height) : nullptr;
}

// The alpha cut is redone only when the picture was sent, the window cuts to alpha and Update
// reports a changed shape.
void X11Backend::Present(NativeWindow native, const PresentBuffer& buffer) {
  NativeRecord* record = Find(static_cast<Window>(native));
  if (!record || !record->presenter) return;
  X11ErrorTrap trap(display_);
  const bool sent = record->presenter->Present(buffer);
  if (sent && CutsToAlpha(*record) && record->alpha_shape.Update(buffer)) {
    ApplyShape(static_cast<Window>(native), *record);
    XFlush(display_);
  }
}

bool X11Backend::UsingSharedMemory(NativeWindow window) const {
  const NativeRecord* r = Find(static_cast<Window>(window));
  return r && r->presenter && r->presenter->UsingSharedMemory();
}

// 0 for an unknown window or one without a presenter.
int X11Backend::HeldSegments(NativeWindow window) const {
  const NativeRecord* r = Find(static_cast<Window>(window));
  return r && r->presenter ? r->presenter->HeldSegments() : 0;
}

// Rounding applies only when both corner sizes are positive, so an ellipse of 0x8 gives a plain
// rectangle. An alpha cut, when used, is intersected with the rounded bands; otherwise the window
// is either rounded or its bounding shape removed.
void X11Backend::ApplyShape(Window window, const NativeRecord& record) {
  const bool round = record.shape.cx > 0 && record.shape.cy > 0;
  const std::vector<Rect> round_bands =
      round ? RoundRectBands(record.rect.Width(), record.rect.Height(), record.shape) : std::vector<Rect>{};
  // A picture without any opaque pixel (nothing drawn yet, or a window that
  // draws no background) leaves the window whole: cut to nothing it would
  // vanish, clicks and all.
  if (CutsToAlpha(record) && record.alpha_shape.HasPicture() && !record.alpha_shape.IsEmpty()) {
    X11WindowShape::SetBounding(display_, window, record.alpha_shape.Bands());
    if (round) X11WindowShape::IntersectBounding(display_, window, round_bands);
    return;
  }
  if (round) {
    X11WindowShape::SetBounding(display_, window, round_bands);
  } else {
    X11WindowShape::ClearBounding(display_, window);
  }
}

// A compositing manager owns the selection _NET_WM_CM_S followed by the screen number,
// "_NET_WM_CM_S0" on screen 0. Without XFixes no change is reported, so compositor_ keeps the
// value read here.
void X11Backend::WatchCompositor() {
  compositor_selection_ = AtomFor(("_NET_WM_CM_S" + std::to_string(screen_)).c_str());
  if (xfixes_) {
    XFixesSelectSelectionInput(display_, root_, compositor_selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  compositor_ = XGetSelectionOwner(display_, compositor_selection_) != None;
}

// On a change, each layered window's alpha cut is reset and its shape reapplied. Only when the
// compositor has gone are those windows repainted whole; the invalidations come after the loop
// because they run client code.
void X11Backend::OnCompositorChange() {
  const bool compositor = XGetSelectionOwner(display_, compositor_selection_) != None;
  if (compositor == compositor_) return;
  compositor_ = compositor;
  X11ErrorTrap trap(display_);
  std::vector<Window> repaint;
  for (auto& [window, record] : windows_) {
    if (!record.params.layered) continue;
    // Cut again from the next picture, which the repaint below brings.
    record.alpha_shape.Reset();
    ApplyShape(window, record);
    if (!compositor_) repaint.push_back(window);
  }
  XFlush(display_);
  for (Window window : repaint) {
    const NativeRecord* record = Find(window);
    if (record && client_) client_->OnBackendInvalidate(window, Rect{0, 0, record->rect.Width(), record->rect.Height()});
  }
}

// A zero side in the ellipse turns rounding off.
void X11Backend::SetRoundShape(NativeWindow native, Size ellipse) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  if (!record) return;
  record->shape = ellipse;
  ApplyShape(window, *record);
  XFlush(display_);
}

// An unmapped window only records the wish. With a manager, _NET_ACTIVE_WINDOW is requested with
// source 1 (an application); XSetInputFocus follows in either case, under the trap because the
// window may have stopped being viewable.
void X11Backend::SetFocus(NativeWindow native) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  if (!record) return;
  if (!record->mapped) {
    // An unmapped window cannot take the focus yet; it does once it is mapped.
    record->focus_on_map = true;
    return;
  }
  X11ErrorTrap trap(display_);
  if (HasWindowManager()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = AtomFor("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
}

// Unknown windows and a repeated capture of the same window are ignored. The grab's result is not
// checked: capture_ is set either way. The old capture holder is told, by a queued message, which
// window took the capture.
void X11Backend::SetCapture(NativeWindow native) {
  const Window window = static_cast<Window>(native);
  if (!Find(window) || capture_ == window) return;
  const Window old = capture_;
  X11ErrorTrap trap(display_);
  // Replaces the pop-ups' grab until the capture ends.
  XGrabPointer(display_, window, False, kPointerMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  popup_grab_ = false;
  capture_ = window;
  // lParam names the window that took the capture.
  if (old) Queue(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(window));
}

// The pop-ups' grab comes back once the capture ends, and the old holder gets WM_CAPTURECHANGED
// with lParam 0.
void X11Backend::ReleaseCapture() {
  const Window old = capture_;
  if (!old) return;
  capture_ = 0;
  XUngrabPointer(display_, CurrentTime);
  RestorePointerGrab();
  XFlush(display_);
  Queue(old, WM_CAPTURECHANGED, 0, 0);
}

// The keyboard grab is brought up to date first. Capture and drag take precedence over pop-ups.
// With no pop-up armed, the pointer is ungrabbed only if the pop-ups held it. Otherwise the most
// recent pop-up takes the grab, and popup_grab_ records whether the server granted it.
void X11Backend::RestorePointerGrab() {
  RestoreKeyboardGrab();
  if (capture_ || drag_) return;
  X11ErrorTrap trap(display_);
  if (popups_.empty()) {
    if (popup_grab_) XUngrabPointer(display_, CurrentTime);
    popup_grab_ = false;
    return;
  }
  // Reported to our own windows as usual (owner events); a press anywhere
  // else comes to the pop-up, outside its rectangle.
  popup_grab_ = XGrabPointer(display_, popups_.latest(), True, kPointerMask, GrabModeAsync, GrabModeAsync, None,
                             None, CurrentTime) == GrabSuccess;
}

// True when armed pop-ups lack the pointer grab and nothing else holds the pointer, or when a
// keyboard pop-up lacks its grab; DispatchEvents and NextTimeoutMs retry on it.
bool X11Backend::PopupGrabPending() const {
  const bool pointer = !popups_.empty() && !popup_grab_ && !capture_ && !drag_;
  return pointer || (keyboard_popup_ && !keyboard_grab_);
}

// Only an armed pop-up can take the keyboard; switching to another pop-up drops the old grab
// before the new one is tried.
void X11Backend::TakeKeyboard(NativeWindow popup) {
  if (!popups_.IsArmed(static_cast<Window>(popup))) return;
  if (keyboard_popup_ != popup) ReleaseKeyboardGrab();
  keyboard_popup_ = static_cast<Window>(popup);
  RestoreKeyboardGrab();
  XFlush(display_);
}

// A grab whose pop-up is no longer armed is released. A refused grab leaves keyboard_grab_ false,
// which keeps PopupGrabPending true and so retries it.
void X11Backend::RestoreKeyboardGrab() {
  if (keyboard_popup_ && !popups_.IsArmed(keyboard_popup_)) ReleaseKeyboardGrab();
  if (!keyboard_popup_ || keyboard_grab_) return;
  X11ErrorTrap trap(display_);
  // Every key to the pop-up, whichever window has the focus; the focus
  // itself stays where it is (the grab's focus events are not changes).
  keyboard_grab_ =
      XGrabKeyboard(display_, keyboard_popup_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
}

// Clears the pop-up in any case, so RestoreKeyboardGrab will not try again.
void X11Backend::ReleaseKeyboardGrab() {
  if (keyboard_grab_) {
    X11ErrorTrap trap(display_);
    XUngrabKeyboard(display_, CurrentTime);
  }
  keyboard_grab_ = false;
  keyboard_popup_ = 0;
}

// pressed is the window of ours under the press, or 0. The tracker, given each window's rectangle
// and owner, returns the pop-ups the press leaves; each gets WM_KILLFOCUS with wParam = pressed,
// and the pointer grab is recomputed.
void X11Backend::LeavePopups(Point screen, Window pressed) {
  PopupTracker::Windows windows;
  windows.rect = [this](NativeWindow w) { return GetWindowRect(w); };
  windows.owner = [this](NativeWindow w) {
    const NativeRecord* r = Find(static_cast<Window>(w));
    return r ? r->params.owner : NativeWindow{0};
  };
  const std::vector<NativeWindow> left = popups_.TakeLeftBy(screen, pressed, windows);
  if (left.empty()) return;
  // The server may not have told us yet that a pop-up took the focus.
  Window input_focus = 0;
  int revert = 0;
  // The focus as the server sees it now, in case focus_ has not caught up.
  XGetInputFocus(display_, &input_focus, &revert);
  bool had_focus = false;
  for (NativeWindow popup : left) {
    if (focus_ == popup || input_focus == popup) had_focus = true;
    // Told here, so the server's own focus change later adds nothing.
    if (focus_ == popup) focus_ = 0;
    Send(static_cast<Window>(popup), WM_KILLFOCUS, pressed, 0);
  }
  RestorePointerGrab();
  if (!had_focus) return;
  // The focus a pop-up held goes where the press went: to our window, or
  // away from ours, where the other program would have taken it had it seen
  // the press.
  if (pressed) {
    SetFocus(pressed);
  } else {
    X11ErrorTrap trap(display_);
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  }
}

// Names in CursorKind order; the static_assert keeps the table as long as the enumeration, and an
// index past it gives "default".
const char* X11Backend::CursorName(CursorKind shape) {
  static const char* const kNames[] = {
      "default",     "pointer",     "text",        "move",       "n-resize",    "s-resize",
      "e-resize",    "w-resize",    "ne-resize",   "nw-resize",  "se-resize",   "sw-resize",
      "ew-resize",   "ns-resize",   "nesw-resize", "nwse-resize", "wait",       "progress",
      "not-allowed", "crosshair",   "help",        "grab",       "grabbing",    "none"};
  static_assert(std::size(kNames) == static_cast<size_t>(CursorKind::kCount));
  const auto index = static_cast<size_t>(shape);
  return index < std::size(kNames) ? kNames[index] : "default";
}

// xfixes_ stays false without the extension; the bases are stored for telling its events apart.
void X11Backend::QueryXFixes() {
  xfixes_ = XFixesQueryExtension(display_, &xfixes_event_base_, &xfixes_error_base_);
}

// Cursors are made on first use and cached in cursors_, which the destructor frees. The shape
// table is one entry shorter than the kinds, per the static_assert; kNone gets its own cursor
// instead. With XFixes each cursor also carries the name from CursorName.
Cursor X11Backend::CursorFor(CursorKind kind) {
  // The core cursor font's shapes; where it has none of the kind's own, the
  // nearest one: progress shows the watch, the diagonal double arrows the
  // corner they point to, grabbing the four-way arrow.
  static const unsigned int kShapes[] = {
      XC_left_ptr,          XC_hand2,            XC_xterm,
      XC_fleur,             XC_top_side,         XC_bottom_side,
      XC_right_side,        XC_left_side,        XC_top_right_corner,
      XC_top_left_corner,   XC_bottom_right_corner, XC_bottom_left_corner,
      XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_top_right_corner,
      XC_top_left_corner,   XC_watch,            XC_watch,
      XC_X_cursor,          XC_crosshair,        XC_question_arrow,
      XC_hand1,             XC_fleur};
  static_assert(std::size(kShapes) + 1 == static_cast<size_t>(CursorKind::kCount));
  const int index = static_cast<int>(kind);
  Cursor& cursor = cursors_[index];
  if (cursor) return cursor;
  if (kind == CursorKind::kNone) {
    // No pointer: a cursor of one transparent pixel.
    static const char kZero[1] = {0};
    // The one-pixel bitmap serves as both picture and mask; a mask bit of 0 makes that pixel
    // transparent.
    const Pixmap blank = XCreateBitmapFromData(display_, root_, kZero, 1, 1);
    XColor black{};
    cursor = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display_, blank);
  } else {
    cursor = XCreateFontCursor(display_, kShapes[index]);
  }
  if (cursor && xfixes_) XFixesSetCursorName(display_, cursor, CursorName(kind));
  return cursor;
}

void X11Backend::SetCursor(NativeWindow native, CursorKind shape) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  // A kind equal to the recorded one, or out of range, changes nothing.
  if (!record || record->cursor == shape || shape >= CursorKind::kCount) return;
  record->cursor = shape;
  XDefineCursor(display_, window, CursorFor(shape));
  XFlush(display_);
}

Point X11Backend::GetCursorPos() const {
  Window root_return = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  // The result is unchecked; the coordinates are relative to the root.
  XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  return Point{root_x, root_y};
}

// The tracker is armed with the current time as the start of the hover wait.
void X11Backend::TrackMouse(NativeWindow window, uint32_t flags, int hover_ms) {
  translator_.tracker().Arm(window, flags, hover_ms, NowMs());
}

// Only non-client hits begin anything. UpdateSizeLimits asks the client, which can run code. Then
// either the window manager is asked to drive the move, or drag_ starts a drag that UpdateDrag
// follows.
void X11Backend::BeginMoveResize(NativeWindow native, LRESULT hit_test, Point screen_point) {
  const Window window = static_cast<Window>(native);
  NativeRecord* record = Find(window);
  if (!record || !IsNonClientHit(hit_test)) return;
  UpdateSizeLimits(window);
  record = Find(window);  // the answer may have destroyed it
  if (!record) return;
  if (WindowManagerSupports("_NET_WM_MOVERESIZE")) {
    // The window manager drives the move; it needs the pointer to itself.
    XUngrabPointer(display_, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = AtomFor("_NET_WM_MOVERESIZE");
    event.xclient.format = 32;
    // l[0] and l[1] are root coordinates, l[2] the direction, l[3] the button, and l[4] = 1 marks
    // an application as source.
    event.xclient.data.l[0] = screen_point.x;
    event.xclient.data.l[1] = screen_point.y;
    event.xclient.data.l[2] = MoveResizeDirection(hit_test);
    event.xclient.data.l[3] = Button1;
    event.xclient.data.l[4] = 1;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    return;
  }
  // No window manager: follow the pointer ourselves until the button is up.
  drag_ = Drag{window, hit_test, screen_point, record->rect};
  X11ErrorTrap trap(display_);
  XGrabPointer(display_, window, False, kPointerMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
}

// Requires drag_ to be set. The rectangle is always worked out from the start rectangle and the
// total pointer delta, not from the previous step: a start at (500,300) and a pointer at (520,290)
// give a delta of (20,-10). The drag ends if the window is gone.
void X11Backend::UpdateDrag(Point pointer) {
  NativeRecord* record = Find(drag_->window);
  if (!record) {
    drag_.reset();
    return;
  }
  const Point delta{pointer.x - drag_->start_pointer.x, pointer.y - drag_->start_pointer.y};
  SetWindowRect(drag_->window, DraggedRect(drag_->start_rect, drag_->hit_test, delta, record->limits));
}

// The client may destroy the window while it answers, hence the second lookup; hints are sent
// again only when the limits changed.
void X11Backend::UpdateSizeLimits(NativeWindow native) {
  const Window window = static_cast<Window>(native);
  if (!Find(window)) return;
  const SizeLimits limits = AskSizeLimits(client_, native, GetMonitors());
  NativeRecord* record = Find(window);
  if (!record || record->limits == limits) return;
  record->limits = limits;
  ApplySizeHints(window, *record);
  XFlush(display_);
}

// USPosition and USSize ask the manager to keep the given rectangle; minimum and maximum go along
// only when the limits own them.
void X11Backend::ApplySizeHints(Window window, const NativeRecord& record) {
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = record.rect.left;
  hints.y = record.rect.top;
  hints.width = record.rect.Width();
  hints.height = record.rect.Height();
  if (record.limits.own_min) {
    hints.flags |= PMinSize;
    hints.min_width = record.limits.min_track.cx;
    hints.min_height = record.limits.min_track.cy;
  }
  if (record.limits.own_max) {
    hints.flags |= PMaxSize;
    hints.max_width = record.limits.max_track.cx;
    hints.max_height = record.limits.max_track.cy;
  }
  X11ErrorTrap trap(display_);
  XSetWMNormalHints(display_, window, &hints);
}

// RandR's active monitors come first; without any, the whole screen is one monitor, and when none
// is marked primary the first becomes primary.
std::vector<MonitorInfo> X11Backend::GetMonitors() const {
  std::vector<MonitorInfo> monitors;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display_, &event_base, &error_base)) {
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(display_, root_, True, &count);
    for (int i = 0; infos && i < count; ++i) {
      MonitorInfo m;
      m.monitor = Rect{infos[i].x, infos[i].y, infos[i].x + infos[i].width, infos[i].y + infos[i].height};
      m.work = m.monitor;
      m.primary = infos[i].primary != 0;
      monitors.push_back(m);
    }
    if (infos) XRRFreeMonitors(infos);
  }
  if (monitors.empty()) {
    MonitorInfo m;
    m.monitor = Rect{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
    m.work = m.monitor;
    monitors.push_back(m);
  }
  if (std::none_of(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary; })) {
    monitors.front().primary = true;
  }
  // The desktop's work area (panels excluded) applies to every monitor it
  // overlaps.
  const x11::X11Property area(display_, root_, AtomFor("_NET_WORKAREA"), XA_CARDINAL, 4);
  if (area.read() && area.data() != nullptr && area.format() == 32 && area.count() >= 4) {
    const long* v = area.longs();
    const Rect work{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                    static_cast<int>(v[1] + v[3])};
    for (MonitorInfo& m : monitors) {
      const Rect clipped = Intersect(m.monitor, work);
      if (!clipped.IsEmpty()) m.work = clipped;
    }
  }
  return monitors;
}

// Unknown windows are ignored; the value is stored as a 64-bit cardinal property and flushed at
// once.
void X11Backend::SetSharedProperty(NativeWindow window, const std::string& name, uint64_t value) {
  if (!Find(static_cast<Window>(window))) return;
  SetCardinal64Property(display_, static_cast<Window>(window), AtomFor(name.c_str()), value);
  XFlush(display_);
}

void X11Backend::RemoveSharedProperty(NativeWindow window, const std::string& name) {
  if (!Find(static_cast<Window>(window))) return;
  XDeleteProperty(display_, static_cast<Window>(window), AtomFor(name.c_str()));
  XFlush(display_);
}

// Unlike Set and Remove, it does not require one of this backend's windows; any window id is read.
std::optional<uint64_t> X11Backend::GetSharedProperty(NativeWindow window, const std::string& name) const {
  uint64_t value = 0;
  if (!GetCardinal64Property(display_, static_cast<Window>(window), AtomFor(name.c_str()), &value)) {
    return std::nullopt;
  }
  return value;
}

// -1 after the connection is lost, otherwise the socket a poll-style wait can watch.
int X11Backend::EventDescriptor() const {
  return X11ErrorTrap::ConnectionLost(display_) ? -1 : ConnectionNumber(display_);
}

// 0 when queued messages or X events are ready, -1 to wait without limit, otherwise the nearer of
// the hover deadline and the grab retry. With a deadline of 1500, a now of 1420 and a pending grab
// the result is min(80, 20) = 20.
int X11Backend::NextTimeoutMs() const {
  if (X11ErrorTrap::ConnectionLost(display_)) return -1;
  if (!synthetic_.empty() || XPending(display_) > 0) return 0;
  // A press that opened a pop-up may still hold the pointer for the window it
  // began in (another connection, such as the tray icon's): the pop-up's grab
  // is tried again soon, so a press outside the pop-up still closes it.
  const int grab_retry = PopupGrabPending() ? kPopupGrabRetryMs : -1;
  const int64_t deadline = translator_.tracker().HoverDeadline();
  if (deadline < 0) return grab_retry;
  const int64_t now = NowMs();
  const int hover = deadline <= now ? 0 : static_cast<int>(std::min<int64_t>(deadline - now, INT_MAX));
  return grab_retry < 0 ? hover : std::min(hover, grab_retry);
}

// Synchronous; 0 when there is no client or the window has left windows_.
LRESULT X11Backend::Send(Window window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  return client_ && Find(window) ? client_->OnBackendMessage(window, message, wparam, lparam) : 0;
}

LRESULT X11Backend::SendInput(Window window, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t modifiers) {
  return client_ && Find(window) ? client_->OnBackendInput(window, message, wparam, lparam, modifiers) : 0;
}

// Delivered later in FIFO order by DispatchEvents; DestroyNativeWindow drops a window's entries.
void X11Backend::Queue(Window window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  synthetic_.push_back(Synthetic{window, message, wparam, lparam});
}

// Order: retry a pending grab, drain the queue, then take X events one at a time, draining the
// queue after each so messages queued while translating reach the client before the next event.
// XFilterEvent gives the input method the first look. Returns false at once after connection loss,
// otherwise whether a message, event or hover was delivered.
bool X11Backend::DispatchEvents() {
  if (X11ErrorTrap::ConnectionLost(display_)) return false;
  if (PopupGrabPending()) RestorePointerGrab();
  bool delivered = false;
  while (!synthetic_.empty()) {
    const Synthetic s = synthetic_.front();
    synthetic_.pop_front();
    Send(s.window, s.message, s.wparam, s.lparam);
    delivered = true;
  }
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (XFilterEvent(&event, None)) continue;
    translator_.Translate(event);
    delivered = true;
    while (!synthetic_.empty()) {
      const Synthetic s = synthetic_.front();
      synthetic_.pop_front();
      Send(s.window, s.message, s.wparam, s.lparam);
    }
  }
  delivered |= translator_.DeliverDueHover(NowMs());
  return delivered;
}


// One tooltip per owner, made on first use and kept until the owner is destroyed. It is confined
// to the monitor nearest the point, or given an empty Rect when there is none, and laid out at the
// current dpi_.
void X11Backend::ShowTooltip(NativeWindow owner, const std::u16string& text, Point screen_point, int max_width) {
  const Window window = static_cast<Window>(owner);
  if (!Find(window)) return;
  std::unique_ptr<X11Tooltip>& tooltip = tooltips_[window];
  if (!tooltip) tooltip = std::make_unique<X11Tooltip>(display_, root_, screen_);
  const std::optional<MonitorInfo> monitor = MonitorNearestPoint(GetMonitors(), screen_point);
  tooltip->Show(text, screen_point, max_width, monitor ? monitor->monitor : Rect{}, dpi_);
}

// Nothing happens for an owner without a tooltip.
void X11Backend::HideTooltip(NativeWindow owner) {
  auto it = tooltips_.find(static_cast<Window>(owner));
  if (it != tooltips_.end()) it->second->Hide();
}

// 0 unless the owner has a tooltip that is currently shown.
Window X11Backend::ShownTooltipWindow(NativeWindow owner) const {
  auto it = tooltips_.find(static_cast<Window>(owner));
  return it != tooltips_.end() && it->second->IsShown() ? it->second->window() : 0;
}

}  // namespace platform::x11
