// The window back-end on an X server (Xlib): borderless top-level windows on a
// 32-bit ARGB visual, presenting premultiplied pictures, focus, capture and
// moves. Its events become window messages in X11EventTranslator, which also
// receives the messages of other processes. Pop-ups are override-redirect
// windows; while one is shown the pointer is grabbed (reporting to our own
// windows as usual) so that a press anywhere on the screen is seen. The
// window manager gets each window's track sizes as size hints. Without a
// compositing manager (nobody owns _NET_WM_CM_S<screen>) nothing blends a
// translucent pixel with the desktop, so each layered window is cut to the
// opaque part of its picture; the cut is dropped when a manager starts and
// made again when it goes (the selection's owner is watched). Everything
// runs on the thread that created it (the UI thread). When the server has
// XInput 2.2, fingers on a touch screen and pens reach the windows as touch
// and pointer input (Xi2Input).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/window/alpha_shape.h"
#include "platform/window/popup_tracker.h"
#include "platform/window/size_limits.h"
#include "platform/window/window_backend.h"
#include "platform/x11/x11_event_translator.h"
#include "platform/x11/x11_presenter.h"
#include "platform/x11/x11_tooltip.h"
#include "platform/x11/xi2_input.h"

namespace platform::x11 {

class X11Backend : public WindowBackend {
 public:
  struct Options {
    std::string display_name;  // empty: $DISPLAY
    PresentMode present_mode = PresentMode::kAuto;
    int dpi_override = 0;      // 0: Xft.dpi, else 96
    // Without a compositing manager, cut each layered window to the opaque
    // part of its picture (see above); off, its translucent pixels show as
    // the server draws them, and every pixel can be read back.
    bool cut_without_compositor = false;
    // The program's name for the desktop: the class half of every window's
    // WM_CLASS (the instance half is the window's own class, by which other
    // processes find it), so that task bars and window switchers group the
    // windows under the program. Empty: the window's class in both halves.
    std::string application_class;
    // The program's icon, put on every window that is not a pop-up as
    // _NET_WM_ICON: straight (not premultiplied) 0xAARRGGBB pixels, row by
    // row, one picture a size. None when empty.
    struct Icon {
      int width = 0;
      int height = 0;
      std::vector<uint32_t> pixels;
    };
    std::vector<Icon> application_icons;
  };

  // Null when the display cannot be opened or offers no 32-bit visual.
  static std::unique_ptr<X11Backend> Open(const Options& options);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // WindowBackend.
  void SetClient(BackendClient* client) override { client_ = client; }
  NativeWindow CreateNativeWindow(const NativeWindowParams& params) override;
  void DestroyNativeWindow(NativeWindow window) override;
  bool IsNativeWindow(NativeWindow window) const override;
  void ShowNativeWindow(NativeWindow window, ShowCommand command) override;
  bool IsVisible(NativeWindow window) const override;
  bool IsMinimized(NativeWindow window) const override;
  bool IsMaximized(NativeWindow window) const override;
  void SetWindowRect(NativeWindow window, const Rect& rect) override;
  Rect GetWindowRect(NativeWindow window) const override;
  void SetTitle(NativeWindow window, const std::u16string& title) override;
  void Present(NativeWindow window, const PresentBuffer& buffer) override;
  std::shared_ptr<PictureMemory> PictureMemoryFor(NativeWindow window, int width, int height) override;
  void SetRoundShape(NativeWindow window, Size ellipse) override;
  void SetFocus(NativeWindow window) override;
  NativeWindow GetFocus() const override { return focus_; }
  void SetCapture(NativeWindow window) override;
  void ReleaseCapture() override;
  NativeWindow GetCapture() const override { return capture_; }
  void SetCursor(NativeWindow window, CursorKind shape) override;
  // The X cursor of each shape carries a name (XFixes), so that tools and
  // tests can tell which one the server shows: the CSS name of the kind
  // ("default", "pointer", "text", "n-resize", ...).
  static const char* CursorName(CursorKind shape);
  Point GetCursorPos() const override;
  bool IsKeyDown(uint32_t virtual_key) const override { return translator_.IsKeyDown(virtual_key); }
  void TrackMouse(NativeWindow window, uint32_t flags, int hover_ms) override;
  void BeginMoveResize(NativeWindow window, LRESULT hit_test, Point screen_point) override;
  void UpdateSizeLimits(NativeWindow window) override;
  void ShowTooltip(NativeWindow owner, const std::u16string& text, Point screen_point, int max_width) override;
  void HideTooltip(NativeWindow owner) override;
  // The keyboard is grabbed for the pop-up until it hides.
  void TakeKeyboard(NativeWindow popup) override;
  // Over-the-spot input: the input method places its pre-edit and candidates
  // at the point, when it offers that style.
  void SetImeSpot(NativeWindow window, Point client) override;
  std::optional<Point> ImeSpot(NativeWindow window) const;
  TouchPointerSource* GetTouchPointerSource() override { return xi22_ ? &xi2_ : nullptr; }
  std::vector<MonitorInfo> GetMonitors() const override;
  int GetDpi() const override { return dpi_; }
  void SetSharedProperty(NativeWindow window, const std::string& name, uint64_t value) override;
  void RemoveSharedProperty(NativeWindow window, const std::string& name) override;
  std::optional<uint64_t> GetSharedProperty(NativeWindow window, const std::string& name) const override;
  int EventDescriptor() const override;
  bool DispatchEvents() override;
  int NextTimeoutMs() const override;

  Display* display() const { return display_; }
  bool HasWindowManager() const;
  // Whether a compositing manager blends our translucent pixels.
  bool HasCompositor() const { return compositor_; }
  // Whether touch and pen input come from XInput 2.2.
  bool HasTouchInput() const { return xi22_; }
  bool UsingSharedMemory(NativeWindow window) const;
  // The shared-memory segments the server holds for the window's presents.
  int HeldSegments(NativeWindow window) const;
  // The pop-up showing a window's tooltip, 0 while none is shown.
  Window ShownTooltipWindow(NativeWindow owner) const;

 private:
  void QueryXFixes();
  // The cursor of a kind, made the first time it is asked for: each one
  // looks through the cursor themes' folders.
  Cursor CursorFor(CursorKind kind);
  // The input method's style: over-the-spot when it offers it, else none of
  // its own windows placed by us.
  void ChooseInputStyle();
  XIC CreateInputContext(Window window);
  // The translator reads and updates the window records, focus, capture and
  // drag as the events arrive.
  friend class X11EventTranslator;

  struct NativeRecord {
    NativeWindowParams params;
    Rect rect;
    Rect restore_rect;
    bool shown = false;
    bool mapped = false;
    bool minimized = false;
    bool maximized = false;
    bool focus_on_map = false;
    // Inside a window manager's frame: a real ConfigureNotify then gives
    // the place within the frame, not on the screen.
    bool reparented = false;
    Size shape;
    AlphaShape alpha_shape;  // the opaque part of the last picture, while cut to it
    CursorKind cursor = CursorKind::kArrow;
    XIC input_context = nullptr;
    std::optional<Point> ime_spot;
    std::unique_ptr<X11Presenter> presenter;
    SizeLimits limits;
  };
  struct Drag {
    Window window = 0;
    LRESULT hit_test = 0;
    Point start_pointer;
    Rect start_rect;
  };
  struct Synthetic {
    Window window;
    uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
  };

  X11Backend(Display* display, const Options& options);
  bool Init();
  Atom AtomFor(const char* name) const;
  NativeRecord* Find(Window window);
  const NativeRecord* Find(Window window) const;
  LRESULT Send(Window window, uint32_t message, WPARAM wparam, LPARAM lparam);
  // An input message with the modifiers its event reported (KeyModifier).
  LRESULT SendInput(Window window, uint32_t message, WPARAM wparam, LPARAM lparam, uint32_t modifiers);
  void Queue(Window window, uint32_t message, WPARAM wparam, LPARAM lparam);
  int64_t NowMs() const;
  void ApplyShape(Window window, const NativeRecord& record);
  // Whether the window is cut to the opaque part of its picture.
  bool CutsToAlpha(const NativeRecord& record) const {
    return options_.cut_without_compositor && !compositor_ && record.params.layered;
  }
  // The compositing manager's selection changed hands: cut or uncut.
  void OnCompositorChange();
  void WatchCompositor();
  // XInput 2.2: the touch screens and pens of the server, the events our
  // windows take from them, and their translation.
  void StartXi2();
  void RefreshXi2Devices();
  void SelectXi2Events(Window window);
  void OnXi2Event(const XIDeviceEvent& event);
  void SendNetWmState(Window window, bool add, const char* first, const char* second);
  // The _NET_WM_STATE a window asks for as it maps from the withdrawn state
  // (the manager drops the property when it withdraws the window): an owned
  // window skips the taskbar.
  void SetInitialStates(Window window, const NativeRecord& record);
  bool WindowManagerSupports(const char* atom_name) const;
  int ReadDpi() const;
  // The desktop's resources changed (the root's RESOURCE_MANAGER): a new
  // Xft.dpi is taken and told to every window that is not a pop-up as
  // WM_DPICHANGED, the DPI twice in wParam and in lParam a Rect* with the
  // window's rectangle at the new scale about the same centre.
  void OnResourcesChanged();
  void UpdateDrag(Point pointer);
  void ApplySizeHints(Window window, const NativeRecord& record);
  // WM_CLASS and, for a window that is not a pop-up, _NET_WM_ICON.
  void SetIdentity(Window window, const NativeWindowParams& params);
  // The pointer grab that the state asks for: none while a capture or a
  // drag holds the pointer, the latest shown pop-up's while any is shown,
  // else none.
  void RestorePointerGrab();
  // A pop-up is shown but could not take the pointer yet (another client
  // held a grab, such as the tray icon's own press): it is tried again.
  bool PopupGrabPending() const;
  // The keyboard grab that the state asks for: the pop-up's that takes the
  // keys while it is shown, else none.
  void RestoreKeyboardGrab();
  void ReleaseKeyboardGrab();
  // Tells the pop-ups a press at `screen` leaves (see window_backend.h);
  // `pressed` is our window that took the press, 0 for none.
  void LeavePopups(Point screen, Window pressed);

  Display* display_;
  Options options_;
  int screen_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  Colormap colormap_ = 0;
  XIM input_method_ = nullptr;
  XIMStyle input_style_ = XIMPreeditNothing | XIMStatusNothing;
  XFontSet preedit_fonts_ = nullptr;
  Cursor cursors_[static_cast<int>(CursorKind::kCount)] = {};
  int xfixes_event_base_ = 0;
  int xfixes_error_base_ = 0;
  bool xfixes_ = false;
  Atom compositor_selection_ = 0;  // _NET_WM_CM_S<screen>
  bool compositor_ = false;
  int xi_opcode_ = -1;
  bool xi22_ = false;
  Xi2Input xi2_;
  int dpi_ = 96;
  Atom resource_manager_ = None;  // the root's property that holds Xft.dpi
  BackendClient* client_ = nullptr;
  std::map<Window, NativeRecord> windows_;
  std::deque<Synthetic> synthetic_;
  Window focus_ = 0;
  Window capture_ = 0;
  std::optional<Drag> drag_;
  PopupTracker popups_;
  bool popup_grab_ = false;  // the pointer is grabbed for the shown pop-ups
  Window keyboard_popup_ = 0;  // the shown pop-up that takes the keys (TakeKeyboard)
  bool keyboard_grab_ = false;  // the keyboard is grabbed for it
  std::map<Window, std::unique_ptr<X11Tooltip>> tooltips_;
  X11EventTranslator translator_{*this};
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace platform::x11
