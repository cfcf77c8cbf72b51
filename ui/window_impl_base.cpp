/*
 * WindowImplBase fills in the native half of the window for skins built from a layout file.
 * HandleMessage sends WM_CREATE to OnCreate and a fixed set of messages, through RouteToHandler,
 * to overridable member handlers; a handler that leaves |handled| false passes the message on to
 * Window::HandleMessage. OnCreate strips the caption style, takes the handle, builds the layout
 * from the skin folder and file, wraps it in the shadow, attaches it, then runs InitWindow, sizes
 * the window and binds the system buttons by name. Button and rich-edit recognition and the error
 * box are process-wide hooks kept in function-local statics. Hit testing, min/max tracking and DPI
 * changes read the shadow corner, size box, caption rectangle and the scale the layout was built
 * at.
 */
#include "ui/window_impl_base.h"

#include <optional>
#include <utility>

#include "platform/message/message_api.h"
#include "platform/process/error_box.h"
#include "platform/text/utf_conversion.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "ui/box.h"
#include "ui/control.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/event_args.h"
#include "ui/layout.h"
#include "ui/layout_builder.h"
#include "ui/shadow_box.h"

namespace ui {
namespace {

constexpr char16_t kErrorCaption[] = u"Vistrel";
constexpr char16_t kCloseButton[] = u"closebtn";
constexpr char16_t kMinButton[] = u"minbtn";
constexpr char16_t kMaxButton[] = u"maxbtn";
constexpr char16_t kRestoreButton[] = u"restorebtn";

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation; it stays empty until SetButtonTest.
WindowImplBase::ControlKindTest& ButtonTest() {
  static WindowImplBase::ControlKindTest test;
  return test;
}

// The same kind of hook for rich edits, set through SetRichEditTest.
WindowImplBase::ControlKindTest& RichEditTest() {
  static WindowImplBase::ControlKindTest test;
  return test;
}

// While empty, ShowErrorBox falls back to the platform's own box.
WindowImplBase::ErrorBoxHandler& ErrorBox() {
  static WindowImplBase::ErrorBoxHandler handler;
  return handler;
}

// An unset test counts as "not that kind": BindSystemButtons then binds nothing, and OnNcHitTest
// treats no control under the caption as a button.
bool IsButton(const Control* control) { return ButtonTest() && ButtonTest()(control); }
bool IsRichEdit(const Control* control) { return RichEditTest() && RichEditTest()(control); }

void ShowErrorBox(const std::u16string& caption, const std::u16string& text) {
  if (ErrorBox()) {
    ErrorBox()(caption, text);
    return;
  }
  // The fallback takes UTF-8, so both strings are converted.
  platform::ShowErrorBox(platform::UTF16ToUTF8(caption), platform::UTF16ToUTF8(text));
}

// The size-box ring inside |inner| (L, T, R, B), box widths |box|: the
// resize code of the border the point is on, HTCLIENT outside |inner| (in
// the shadow), or nothing when the point is inside the ring.
std::optional<platform::LRESULT> SizeBoxHit(const UiRect& inner, const UiRect& box, UiPoint pt) {
  // The right corner runs over (right - box.right, right], the left one over [left, left +
  // box.left). Example: inner {0,0,400,300}, box {4,4,4,4}: (2,1) gives HTTOPLEFT, (398,150)
  // HTRIGHT, (200,-3) HTCLIENT because it is in the shadow, and (200,150) nothing.
  const bool left_corner = pt.x >= inner.left && pt.x < inner.left + box.left;
  const bool right_corner = pt.x > inner.right - box.right && pt.x <= inner.right;
  // The top band is tested before the bottom one, so on a window shorter than both boxes a point
  // in the overlap counts as top.
  if (pt.y < inner.top + box.top) {
    if (pt.y < inner.top) return platform::HTCLIENT;
    if (left_corner) return platform::HTTOPLEFT;
    if (right_corner) return platform::HTTOPRIGHT;
    return platform::HTTOP;
  }
  if (pt.y > inner.bottom - box.bottom) {
    if (pt.y > inner.bottom) return platform::HTCLIENT;
    if (left_corner) return platform::HTBOTTOMLEFT;
    if (right_corner) return platform::HTBOTTOMRIGHT;
    return platform::HTBOTTOM;
  }
  // Reached only in the middle band, so the corner cases above are never given as a plain side.
  if (pt.x < inner.left + box.left) return pt.x < inner.left ? platform::HTCLIENT : platform::HTLEFT;
  if (pt.x > inner.right - box.right) {
    return pt.x > inner.right ? platform::HTCLIENT : platform::HTRIGHT;
  }
  return std::nullopt;
}

}  // namespace

// Replaces the hook for every window in the process, not only this one.
void WindowImplBase::SetButtonTest(ControlKindTest test) { ButtonTest() = std::move(test); }
void WindowImplBase::SetRichEditTest(ControlKindTest test) { RichEditTest() = std::move(test); }
void WindowImplBase::SetErrorBoxHandler(ErrorBoxHandler handler) { ErrorBox() = std::move(handler); }

uint32_t WindowImplBase::GetClassStyle() const { return platform::CS_DBLCLKS; }

platform::LRESULT WindowImplBase::MessageHandler(platform::UINT, platform::WPARAM, platform::LPARAM,
                                                 bool&) {
  return 0;
}

// Takes the current style minus WS_CAPTION; OnCreate writes it back, so the caption area comes
// from the skin's caption rectangle rather than a system title bar.
uint32_t WindowImplBase::GetStyle() const {
  const auto style = static_cast<uint32_t>(platform::GetWindowLongPtr(hwnd_, platform::GWL_STYLE));
  return style & ~platform::WS_CAPTION;
}

// Null leaves the tag to the builder; BuildLayout hands this to the builder for each tag.
Control* WindowImplBase::CreateControl(const std::u16string&) { return nullptr; }

// Setting |handled| false makes RouteToHandler report the message as unhandled, so HandleMessage
// passes it on to Window::HandleMessage.
platform::LRESULT WindowImplBase::DefaultHandler(bool& handled) {
  handled = false;
  return 0;
}

platform::LRESULT WindowImplBase::HandleMessage(platform::UINT message, platform::WPARAM wparam,
                                                platform::LPARAM lparam) {
  // WM_CREATE bypasses RouteToHandler: OnCreate's result, including -1 when the layout fails, is
  // returned as it is.
  if (message == platform::WM_CREATE) {
    bool handled = true;
    return OnCreate(message, wparam, lparam, handled);
  }
  platform::LRESULT result = 0;
  if (RouteToHandler(message, wparam, lparam, &result)) return result;
  return Window::HandleMessage(message, wparam, lparam);
}

bool WindowImplBase::RouteToHandler(platform::UINT message, platform::WPARAM wparam,
                                    platform::LPARAM lparam, platform::LRESULT* result) {
  using Handler = platform::LRESULT (WindowImplBase::*)(platform::UINT, platform::WPARAM,
                                                         platform::LPARAM, bool&);
  Handler handler = nullptr;
  switch (message) {
    case platform::WM_DESTROY: handler = &WindowImplBase::OnDestroy; break;
    case platform::WM_SIZE: handler = &WindowImplBase::OnSize; break;
    case platform::WM_SETFOCUS: handler = &WindowImplBase::OnSetFocus; break;
    case platform::WM_KILLFOCUS: handler = &WindowImplBase::OnKillFocus; break;
    case platform::WM_CLOSE: handler = &WindowImplBase::OnClose; break;
    case platform::WM_GETMINMAXINFO: handler = &WindowImplBase::OnGetMinMaxInfo; break;
    case platform::WM_WINDOWPOSCHANGING: handler = &WindowImplBase::OnWindowPosChanging; break;
    case platform::WM_NCCALCSIZE: handler = &WindowImplBase::OnNcCalcSize; break;
    case platform::WM_NCHITTEST: handler = &WindowImplBase::OnNcHitTest; break;
    case platform::WM_NCPAINT: handler = &WindowImplBase::OnNcPaint; break;
    case platform::WM_NCACTIVATE: handler = &WindowImplBase::OnNcActivate; break;
    case platform::WM_NCLBUTTONDBLCLK: handler = &WindowImplBase::OnNcLButtonDblClk; break;
    case platform::WM_KEYDOWN: handler = &WindowImplBase::OnKeyDown; break;
    case platform::WM_CHAR: handler = &WindowImplBase::OnChar; break;
    case platform::WM_SYSCOMMAND: handler = &WindowImplBase::OnSysCommand; break;
    case platform::WM_MOUSEMOVE: handler = &WindowImplBase::OnMouseMove; break;
    case platform::WM_LBUTTONDOWN: handler = &WindowImplBase::OnLButtonDown; break;
    case platform::WM_LBUTTONUP: handler = &WindowImplBase::OnLButtonUp; break;
    case platform::WM_MOUSEWHEEL: handler = &WindowImplBase::OnMouseWheel; break;
    case platform::WM_MOUSEHOVER: handler = &WindowImplBase::OnMouseHover; break;
    case platform::WM_DPICHANGED: handler = &WindowImplBase::OnDpiChanged; break;
    default: return false;
  }
  // |handled| starts true, so a handler that never touches it (OnNcCalcSize, OnNcPaint,
  // OnNcHitTest, OnNcLButtonDblClk) claims the message and its result is returned.
  bool handled = true;
  *result = (this->*handler)(message, wparam, lparam, handled);
  return handled;
}

platform::LRESULT WindowImplBase::OnCreate(platform::UINT, platform::WPARAM, platform::LPARAM,
                                           bool& handled) {
  handled = true;
  // The order matters: the resource path must be set before BuildLayout reads it, the shadow wraps
  // the root before it is attached, and BindSystemButtons comes after AttachRoot because
  // FindControlByName only finds names the attach registered.
  platform::SetWindowLongPtr(hwnd_, platform::GWL_STYLE, GetStyle());
  AttachWindowHandle(hwnd_);
  SetResourcePath(GetSkinFolder());
  Control* root = BuildLayout();
  if (root == nullptr) {
    // The whole source goes into the message, however long the path is.
    ShowErrorBox(kErrorCaption, u"Failed to load xml file " + GetResourcePath() + GetSkinFile());
    // Creation is refused when no root could be built.
    return -1;
  }
  AttachRoot(shadow_.AttachShadow(root));
  InitWindow();
  SizeWindowToContent();
  BindSystemButtons();
  return 0;
}

Control* WindowImplBase::BuildLayout() {
  // Records the process scale the layout is built at; OnDpiChanged compares against it to decide
  // whether OnScaleChanged runs.
  layout_scale_ = DpiManager::GetInstance()->GetScale();
  LayoutBuilder builder;
  // The control factory goes through WrapWeak, tying the builder's callback to this window's
  // lifetime.
  return builder.Create(GetResourcePath() + GetSkinFile(),
                        WrapWeak([this](const std::u16string& tag) { return CreateControl(tag); }), this);
}

bool WindowImplBase::RebuildLayout() {
  // BuildLayout overwrites layout_scale_ first, so a failed rebuild restores it and leaves the old
  // root in place.
  const int previous_scale = layout_scale_;
  // Reading the skin again may store a new initial size; the previous one is saved and put back so
  // the rebuilt size replaces the old one rather than counting as a change of it.
  const UiSize previous_init_size = GetPreviousInitSize();
  Control* root = BuildLayout();
  if (root == nullptr) {
    layout_scale_ = previous_scale;
    return false;
  }
  SetPreviousInitSize(previous_init_size);
  AttachRoot(shadow_.AttachShadow(root));
  BindSystemButtons();
  // The rebuilt layout's size is applied about the present centre, not at the window's old corner.
  ResizeAboutCentre(GetInitSize());
  return true;
}

void WindowImplBase::BindSystemButtons() {
  // Each of the four names is looked up in the attached tree; a missing name, or a control that
  // the button test rejects, is skipped.
  for (const char16_t* name : {kCloseButton, kMinButton, kMaxButton, kRestoreButton}) {
    Control* control = FindControlByName(name);
    if (control == nullptr || !IsButton(control)) continue;
    control->AttachClick(WrapWeak([this](EventArgs* event) { return OnButtonClick(event); }));
  }
}

bool WindowImplBase::OnButtonClick(EventArgs* event) {
  // Always reports the click as handled, including when the event or its sender is null.
  if (event == nullptr || event->pSender == nullptr) return true;
  const std::u16string& name = event->pSender->GetName();
  if (name == kCloseButton) {
    // Code 1 travels as the WM_CLOSE wParam, unlike the default 0 of Close().
    Close(1);
  } else if (name == kMinButton) {
    platform::SendMessage(hwnd_, platform::WM_SYSCOMMAND, platform::SC_MINIMIZE, 0);
  } else if (name == kMaxButton) {
    // The buttons are swapped before the command is sent, so they already show the new state.
    SwapMaxRestore(true);
    platform::SendMessage(hwnd_, platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE, 0);
  } else if (name == kRestoreButton) {
    SwapMaxRestore(false);
    platform::SendMessage(hwnd_, platform::WM_SYSCOMMAND, platform::SC_RESTORE, 0);
  }
  return true;
}

// Only a skin with both buttons swaps them; one with a single button keeps it.
void WindowImplBase::SwapMaxRestore(bool maximized) {
  Control* max_button = FindControlByName(kMaxButton);
  Control* restore_button = FindControlByName(kRestoreButton);
  if (max_button == nullptr || restore_button == nullptr) return;
  max_button->SetFadeVisible(!maximized);
  restore_button->SetFadeVisible(maximized);
}

platform::LRESULT WindowImplBase::OnClose(platform::UINT, platform::WPARAM, platform::LPARAM,
                                          bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnDestroy(platform::UINT, platform::WPARAM, platform::LPARAM,
                                            bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnNcActivate(platform::UINT, platform::WPARAM wparam,
                                               platform::LPARAM, bool& handled) {
  // A minimised window leaves the message to the default handling; otherwise it returns 1 when
  // wparam is 0 and 0 when it is not.
  if (platform::IsIconic(hwnd_)) {
    handled = false;
    return 0;
  }
  return wparam == 0 ? 1 : 0;
}

platform::LRESULT WindowImplBase::OnNcCalcSize(platform::UINT, platform::WPARAM, platform::LPARAM,
                                               bool&) {
  // Claimed with 0 and no calculation, so the default non-client frame computation never runs.
  return 0;
}

// The window manager places a maximised window on its own monitor's work
// area itself, so nothing is adjusted here.
platform::LRESULT WindowImplBase::OnWindowPosChanging(platform::UINT, platform::WPARAM,
                                                      platform::LPARAM, bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnNcPaint(platform::UINT, platform::WPARAM, platform::LPARAM,
                                            bool&) {
  // Claimed so the default non-client painting does not run.
  return 0;
}

platform::LRESULT WindowImplBase::OnNcLButtonDblClk(platform::UINT, platform::WPARAM,
                                                    platform::LPARAM, bool&) {
  // Claimed so a double click in the caption area gets no default handling.
  return 0;
}

platform::LRESULT WindowImplBase::OnNcHitTest(platform::UINT, platform::WPARAM,
                                              platform::LPARAM lparam, bool&) {
  // The point arrives in screen coordinates and is turned into client coordinates before any
  // rectangle test.
  platform::Point point{platform::GetXLParam(lparam), platform::GetYLParam(lparam)};
  platform::ScreenToClient(hwnd_, &point);
  UiRect client;
  platform::GetClientRect(hwnd_, &client);
  // Shrinks the client to the visible area, so points in the shadow fall outside it and SizeBoxHit
  // reports them as HTCLIENT.
  if (IsShadowAttached()) {
    const UiRect corner = GetShadowCorner();
    client = UiRect{client.left + corner.left, client.top + corner.top,
                    client.right - corner.right, client.bottom - corner.bottom};
  }
  const UiPoint pt{point.x, point.y};
  // A maximised window has no resize borders.
  if (!platform::IsZoomed(hwnd_)) {
    if (const auto hit = SizeBoxHit(client, GetSizeBox(), pt)) return *hit;
  }
  const UiRect caption = GetCaptionRect();
  // The caption's left and right are insets from the sides, top and bottom offsets from the top.
  // Example: client {10,10,410,310}, caption {0,0,0,30}: y from 10 up to 39 is caption.
  const bool in_caption = pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
                          pt.y >= client.top + caption.top && pt.y < client.top + caption.bottom;
  if (!in_caption) return platform::HTCLIENT;
  const Control* control = FindControlAtPoint(pt);
  // Buttons and rich edits under the caption stay clickable; empty caption area with no control is
  // client too.
  if (control == nullptr || IsButton(control) || IsRichEdit(control)) return platform::HTCLIENT;
  return platform::HTCAPTION;
}

platform::LRESULT WindowImplBase::OnGetMinMaxInfo(platform::UINT, platform::WPARAM,
                                                  platform::LPARAM lparam, bool& handled) {
  // After filling |info| the message still goes on to Window::HandleMessage.
  handled = false;
  auto* info = reinterpret_cast<platform::MINMAXINFO*>(lparam);
  if (info == nullptr) return 0;
  std::optional<platform::MonitorInfo> monitor = platform::MonitorFromWindow(hwnd_);
  if (!monitor) monitor = platform::PrimaryMonitor();
  if (monitor) {
    const UiRect& work = monitor->work;
    // The maximised position is relative to the monitor's origin. Example: monitor left 1920, top
    // 0, work left 1920, top 40 gives {0, 40}.
    info->ptMaxPosition = {work.left - monitor->monitor.left, work.top - monitor->monitor.top};
    info->ptMaxSize = {work.Width(), work.Height()};
  }
  const UiRect corner = IsShadowAttached() ? GetShadowCorner() : UiRect{};
  const int shadow_x = corner.left + corner.right;
  const int shadow_y = corner.top + corner.bottom;
  // A value equal to the shadow alone stands for "not set" in the skin.
  const auto takes = [](int value, int shadow) { return value != 0 && value != shadow; };
  const UiSize max_info = GetMaxInfo();
  const UiSize min_info = GetMinInfo();
  if (takes(max_info.cx, shadow_x)) info->ptMaxTrackSize.x = max_info.cx;
  if (takes(max_info.cy, shadow_y)) info->ptMaxTrackSize.y = max_info.cy;
  if (takes(min_info.cx, shadow_x)) info->ptMinTrackSize.x = min_info.cx;
  if (takes(min_info.cy, shadow_y)) info->ptMinTrackSize.y = min_info.cy;
  return 0;
}

platform::LRESULT WindowImplBase::OnMouseWheel(platform::UINT, platform::WPARAM, platform::LPARAM,
                                               bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnMouseHover(platform::UINT, platform::WPARAM, platform::LPARAM,
                                               bool& handled) {
  return DefaultHandler(handled);
}

// The back-end sends this when the desktop's Xft.dpi changes. The scale is
// the process's: the first window told changes it, and each window compares
// it with the scale its own layout was built at.
platform::LRESULT WindowImplBase::OnDpiChanged(platform::UINT, platform::WPARAM wparam,
                                               platform::LPARAM lparam, bool& handled) {
  // The message also goes on to Window::HandleMessage after this handler.
  handled = false;
  DpiManager* dpi = DpiManager::GetInstance();
  const int previous_scale = dpi->GetScale();
  if (dpi->IsAdaptDpi()) dpi->SetScaleFromDpi(platform::LoWord(wparam));
  // Fonts are rescaled only by the window that saw the scale change; later windows find it already
  // changed.
  if (dpi->GetScale() != previous_scale) GlobalManager::RescaleFonts();
  if (IsShadowAttached() && shadow_.GetShadowBox() != nullptr) {
    const UiRect unscaled = shadow_.GetUnscaledShadowCorner();
    // Setting the unscaled corner again makes the shadow rescale it for the new scale; the shadow
    // box's padding is given the same unscaled values.
    shadow_.SetShadowCorner(unscaled);
    shadow_.GetShadowBox()->GetLayout()->SetPadding(unscaled, true);
  }
  // A window whose layout was already built at the current scale skips OnScaleChanged; the lparam
  // rectangle is passed on as given.
  if (dpi->GetScale() != layout_scale_) OnScaleChanged(reinterpret_cast<const platform::Rect*>(lparam));
  return 0;
}

platform::LRESULT WindowImplBase::OnSize(platform::UINT, platform::WPARAM, platform::LPARAM,
                                         bool& handled) {
  handled = false;
  const UiSize corner = GetRoundCorner();
  // A minimised window and a zero corner size leave the region as it is.
  if (!platform::IsIconic(hwnd_) && (corner.cx != 0 || corner.cy != 0)) {
    platform::SetWindowRoundRegion(hwnd_, platform::Size{corner.cx, corner.cy});
  }
  return 0;
}

platform::LRESULT WindowImplBase::OnChar(platform::UINT, platform::WPARAM, platform::LPARAM,
                                         bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnSysCommand(platform::UINT message, platform::WPARAM wparam,
                                               platform::LPARAM lparam, bool& handled) {
  handled = true;
  // A system close becomes WM_CLOSE, so it goes through the same path as any other close.
  if (wparam == platform::SC_CLOSE) {
    platform::SendMessage(hwnd_, platform::WM_CLOSE, 0, 0);
    return 0;
  }
  // Other commands go to Window::HandleMessage, with |handled| true so its result is returned
  // directly.
  return Window::HandleMessage(message, wparam, lparam);
}

platform::LRESULT WindowImplBase::OnKeyDown(platform::UINT, platform::WPARAM, platform::LPARAM,
                                            bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnKillFocus(platform::UINT, platform::WPARAM, platform::LPARAM,
                                              bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnSetFocus(platform::UINT, platform::WPARAM, platform::LPARAM,
                                             bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnLButtonDown(platform::UINT, platform::WPARAM, platform::LPARAM,
                                                bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnLButtonUp(platform::UINT, platform::WPARAM, platform::LPARAM,
                                              bool& handled) {
  return DefaultHandler(handled);
}

platform::LRESULT WindowImplBase::OnMouseMove(platform::UINT, platform::WPARAM, platform::LPARAM,
                                              bool& handled) {
  return DefaultHandler(handled);
}

void WindowImplBase::ActivateWindow() {
  if (hwnd_ == nullptr || !platform::IsWindow(hwnd_)) return;
  // A minimised window is only restored; it is not brought to the foreground here.
  if (platform::IsIconic(hwnd_)) {
    platform::ShowWindow(hwnd_, platform::SW_RESTORE);
    return;
  }
  if (!platform::IsWindowVisible(hwnd_)) platform::ShowWindow(hwnd_, platform::SW_SHOW);
  platform::SetForegroundWindow(hwnd_);
}

void WindowImplBase::SetWindowText(const std::u16string& text) {
  // Does nothing before a handle exists.
  if (hwnd_ != nullptr) platform::SetWindowText(hwnd_, text);
}

void WindowImplBase::OnFinalMessage() {
  Window::OnFinalMessage();
  // The base fires "windowclose" first, then the root is forgotten and the object deletes itself,
  // so each WindowImplBase must be allocated with new and nothing may touch it afterwards.
  if (root_ != nullptr) ForgetControl(root_);
  delete this;
}

}  // namespace ui
