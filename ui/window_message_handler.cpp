/*
 * Turns the native messages of one window into events on its controls. ProcessMessage first offers
 * each message to the registered filters, and any filter that handles it, except for a mouse move,
 * stops it there; otherwise a switch hands it to a handler for that message kind. The handlers
 * find the target control, by hit test or from the focus, and record it in the target fields:
 * hover, pushed (click), key, touch and pointer. Later messages of the same gesture use those
 * fields, and TakeCapture and ReleaseCapture hold the native mouse capture for as long as a press
 * lasts. Deliver builds the EventArgs for each event; ForgetControl and ClearTargets drop stale
 * targets, and SetNextTabControl runs the Tab walk over the tree.
 */
#include "ui/window_message_handler.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/window/notify_header.h"
#include "platform/window/tooltip_window.h"
#include "platform/window/window_api.h"
#include "ui/control.h"
#include "ui/i_ui_message_filter.h"
#include "ui/layout.h"
#include "ui/shadow_box.h"
#include "ui/tab_key_consumer.h"
#include "ui/window.h"

namespace ui {
namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Messages reflected to the child window that sent them come back to it
// under this offset.
constexpr UINT kReflectOffset = 0x2000;
// A touch message never names more inputs than fingers on a screen; a
// larger count is not worth a buffer.
constexpr uint32_t kMaxTouchInputs = 256;

// Reads signed x and y, so a packed -1 comes back as -1. The point is in whatever space the
// message uses: the wheel and context-menu handlers convert it from screen coordinates themselves.
UiPoint PointFromLParam(LPARAM lparam) {
  return UiPoint{platform::GetXLParam(lparam), platform::GetYLParam(lparam)};
}

// The walk behind Tab and Shift+Tab over the visible, enabled controls, each
// container before its children.
struct TabWalk {
  // The control the walk starts from; null means Tab picks the first tabbable control.
  Control* focus = nullptr;
  bool forward = true;
  // Set on reaching the focus in a forward walk; the next tabbable control then ends it.
  bool passed_focus = false;
  // The last tabbable control visited; walking backward, this is the one just before the focus.
  Control* last_seen = nullptr;

  // Example with tabbable A, B, C and focus on B: forward, A is seen, B sets passed_focus and C is
  // returned; backward, A is seen and B returns A. Backward with focus on A, nothing is returned
  // and last_seen ends as C, which the caller wraps to.
  static Control* Visit(Control* control, void* data) {
    auto* walk = static_cast<TabWalk*>(data);
    // This check comes before CanTabFocus, so the focused control anchors the walk even when it
    // cannot take Tab focus itself.
    if (control == walk->focus && walk->focus != nullptr) {
      if (!walk->forward && walk->last_seen != nullptr) return walk->last_seen;
      walk->passed_focus = true;
      return nullptr;
    }
    if (!control->CanTabFocus()) return nullptr;
    walk->last_seen = control;
    // Backward with the focus on the first control: go on to the end, so
    // the last control seen is the one to wrap to.
    const bool ends = walk->forward ? (walk->passed_focus || walk->focus == nullptr)
                                    : walk->focus == nullptr;
    return ends ? control : nullptr;
  }
};

// kFindMeFirst visits each container before its children, which gives the order Tab follows;
// hidden and disabled controls are never visited, so a hidden focus is never reached and forward
// Tab starts over from the top.
Control* RunTabWalk(Control* root, TabWalk* walk) {
  return root->FindControl(&TabWalk::Visit, walk, kFindVisible | kFindEnabled | kFindMeFirst);
}

}  // namespace

// Keeps a reference to the window, so the window must outlive this handler.
WindowMessageHandler::WindowMessageHandler(Window& window) : window_(window) {}

WindowMessageHandler::~WindowMessageHandler() = default;

// Null and repeated filters are ignored, so each filter is asked at most once per message, in the
// order it was added.
void WindowMessageHandler::AddMessageFilter(IUIMessageFilter* filter) {
  if (filter == nullptr) return;
  if (std::find(message_filters_.begin(), message_filters_.end(), filter) != message_filters_.end()) return;
  message_filters_.push_back(filter);
}

// Removes every entry equal to the filter; a filter that is not registered changes nothing.
void WindowMessageHandler::RemoveMessageFilter(IUIMessageFilter* filter) {
  message_filters_.erase(std::remove(message_filters_.begin(), message_filters_.end(), filter),
                         message_filters_.end());
}

// Clears each target field that points at the control, so no later message delivers to it. Capture
// and the tooltip are left as they are.
void WindowMessageHandler::ForgetControl(const Control* control) {
  for (Control** target : {&event_key_, &event_hover_, &event_hover_candidate_, &event_click_,
                           &event_touch_, &event_pointer_}) {
    if (*target == control) *target = nullptr;
  }
}

// Drops all six targets without sending any leave or button-up events and without releasing the
// capture.
void WindowMessageHandler::ClearTargets() {
  event_hover_candidate_ = nullptr;
  event_hover_ = nullptr;
  event_click_ = nullptr;
  event_key_ = nullptr;
  event_touch_ = nullptr;
  event_pointer_ = nullptr;
}

LRESULT WindowMessageHandler::ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                             bool& handled) {
  // Starts false. Several cases below, including focus loss, close, keys and mouse, deliver to
  // controls yet leave it false, so they report the message as not handled.
  handled = false;
  LRESULT result = 0;
  if (RunMessageFilters(message, wparam, lparam, &result)) {
    handled = true;
    return result;
  }
  switch (message) {
    case platform::WM_SIZE:
      OnSize(wparam);
      handled = true;
      return 0;
    case platform::WM_KILLFOCUS:
      OnKillFocus(wparam, lparam);
      return 0;
    case platform::WM_PAINT:
      window_.Paint();
      handled = true;
      return 0;
    case platform::WM_CLOSE:
      OnClose();
      return 0;
    case platform::WM_ERASEBKGND:
      // Returning 1 reports the background as erased; all drawing is left to the WM_PAINT case.
      handled = true;
      return 1;
    case platform::WM_SETCURSOR:
      // True only when a control under the cursor got the event or a press is held; otherwise the
      // cursor is left to the default processing.
      handled = OnSetCursor(wparam, lparam);
      return 0;
    case platform::WM_NOTIFY:
      handled = OnNotify(wparam, lparam, &result);
      return result;
    case platform::WM_CONTEXTMENU:
      OnContextMenu(wparam, lparam);
      return 0;
    case platform::WM_KEYDOWN:
      OnKeyDown(wparam, lparam);
      return 0;
    case platform::WM_KEYUP:
      OnKeyUp(wparam, lparam);
      return 0;
    case platform::WM_CHAR:
      // The Tab character of a key that moved the focus belongs to no
      // control: the next one would type it.
      if (tab_char_pending_) {
        // Only the first WM_CHAR after a Tab key-down is checked; any other character in that slot
        // is still delivered.
        tab_char_pending_ = false;
        if (wparam == u'\t') return 0;
      }
      OnFocusedKeyEvent(kEventChar, wparam, lparam);
      return 0;
    case platform::WM_IME_STARTCOMPOSITION:
      OnFocusedKeyEvent(kEventImeStartComposition, wparam, lparam);
      return 0;
    case platform::WM_IME_ENDCOMPOSITION:
      OnFocusedKeyEvent(kEventImeEndComposition, wparam, lparam);
      return 0;
    case platform::WM_COMMAND:
    case platform::WM_CTLCOLOREDIT:
    case platform::WM_CTLCOLORSTATIC:
      // Handled only when the child handle in lParam passes the checks in OnReflectToChild.
      handled = OnReflectToChild(message, wparam, lparam, &result);
      return result;
    case platform::WM_MOUSEMOVE:
      OnMouseMove(wparam, lparam);
      return 0;
    case platform::WM_LBUTTONDOWN:
      OnButtonDown(kEventMouseButtonDown, true, wparam, lparam);
      return 0;
    case platform::WM_LBUTTONUP:
      OnButtonUp(kEventMouseButtonUp, false, wparam, lparam);
      return 0;
    case platform::WM_LBUTTONDBLCLK:
      OnButtonDown(kEventInternalDoubleClick, false, wparam, lparam);
      return 0;
    case platform::WM_RBUTTONDOWN:
      OnButtonDown(kEventMouseRButtonDown, true, wparam, lparam);
      return 0;
    case platform::WM_RBUTTONUP:
      // Stays pushed: the context menu that follows goes to it.
      OnButtonUp(kEventMouseRButtonUp, true, wparam, lparam);
      return 0;
    case platform::WM_MOUSEWHEEL:
      OnMouseWheel(wparam, lparam);
      return 0;
    case platform::WM_TOUCH:
      OnTouch(wparam, lparam);
      return 0;
    case platform::WM_POINTERUPDATE:
    case platform::WM_POINTERDOWN:
    case platform::WM_POINTERUP:
    case platform::WM_POINTERLEAVE:
    case platform::WM_POINTERCAPTURECHANGED:
      handled = OnPointer(message, wparam, lparam, &result);
      return result;
    case platform::WM_MOUSEHOVER:
      // A hover report ends the tracking that TrackMouseEvent started, so the next mouse move has
      // to arm it again.
      mouse_tracking_ = false;
      handled = OnMouseHover(wparam, lparam);
      return 0;
    case platform::WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case kMsgDelayedDestroy:
      window_.OnDelayedDestroy();
      return 0;
    default:
      return 0;
  }
}

// Returns true with the filter's result in |result| as soon as one filter handles the message.
bool WindowMessageHandler::RunMessageFilters(UINT message, WPARAM wparam, LPARAM lparam,
                                             LRESULT* result) {
  // By index: a filter may remove itself (or another) while it runs.
  for (size_t i = 0; i < message_filters_.size(); ++i) {
    bool filter_handled = false;
    const LRESULT filter_result =
        message_filters_[i]->MessageHandler(message, wparam, lparam, filter_handled);
    // A mouse move always reaches every filter and the controls.
    if (filter_handled && message != platform::WM_MOUSEMOVE) {
      *result = filter_result;
      return true;
    }
  }
  return false;
}

void WindowMessageHandler::Deliver(Control* control, int type, UiPoint point, WPARAM wparam,
                                   LPARAM lparam, char16_t key, float pressure) {
  // A missing target is not an error; callers pass fields that may be null.
  if (control == nullptr) return;
  EventArgs event;
  event.Type = type;
  event.pSender = control;
  // UiPoint{} means "no point" here, and the last mouse position stands in for it.
  event.ptMouse = point == UiPoint{} ? window_.GetLastMousePos() : point;
  event.chKey = key;
  event.wParam = wparam;
  event.lParam = lparam;
  event.pressure = pressure;
  event.dwTimestamp = platform::GetTickCount();
  control->DispatchEvent(event);
}

// A hit-tested control that belongs to another window is treated as no control, so presses and
// wheel turns never go to it.
Control* WindowMessageHandler::OwnControlAt(UiPoint point) const {
  Control* control = window_.FindControlAtPoint(point);
  return control != nullptr && control->GetWindow() == &window_ ? control : nullptr;
}

bool WindowMessageHandler::HasTouchOrPointerCapture() const {
  return event_touch_ != nullptr || event_pointer_ != nullptr;
}

bool WindowMessageHandler::HasAnyCapture() const {
  return event_click_ != nullptr || HasTouchOrPointerCapture();
}

// The flag follows the native capture, so OnSetCursor can tell that a press is held.
void WindowMessageHandler::TakeCapture() {
  platform::SetCapture(window_.GetHWND());
  mouse_captured_ = true;
}

// Called on every button-up, whether or not this window took the capture.
void WindowMessageHandler::ReleaseCapture() {
  platform::ReleaseCapture();
  mouse_captured_ = false;
}

void WindowMessageHandler::HideTooltip() {
  if (tooltip_ != nullptr) tooltip_->TrackActivate(false);
}

// Returns false, leaving the hovered control as it is, when the control under the point belongs to
// another window. Example: moving from A to B sends A "mouseleave", hides the tooltip and sends B
// "mouseenter"; moving from A onto empty space sends only the leave.
bool WindowMessageHandler::HandleMouseEnterLeave(UiPoint point, WPARAM wparam, LPARAM lparam) {
  Control* candidate = window_.FindControlAtPoint(point);
  event_hover_candidate_ = candidate;
  if (candidate != nullptr && candidate->GetWindow() != &window_) return false;
  if (event_hover_ != nullptr && event_hover_ != candidate) {
    Control* left = event_hover_;
    // Cleared before delivering, so a handler that pumps messages cannot cause a second leave for
    // the same control.
    event_hover_ = nullptr;
    Deliver(left, kEventMouseLeave, UiPoint{}, 0, 0);
    HideTooltip();
  }
  // The handlers above may have removed the candidate.
  candidate = event_hover_candidate_;
  if (candidate != nullptr && candidate != event_hover_) {
    event_hover_ = candidate;
    Deliver(candidate, kEventMouseEnter, point, wparam, lparam);
  }
  return true;
}

// The focused control hears of the resize first, then the tree is arranged again. A minimise
// leaves the shadow as it is.
void WindowMessageHandler::OnSize(WPARAM kind) {
  Deliver(window_.GetFocus(), kEventWindowSize, UiPoint{}, 0, 0);
  if (window_.GetRoot() != nullptr) window_.GetRoot()->Arrange();
  if (kind == platform::SIZE_MAXIMIZED || kind == platform::SIZE_RESTORED) {
    FitShadowToState(kind == platform::SIZE_MAXIMIZED);
  }
}

// A maximised window fills the work area: no shadow margin (so no
// transparent border and no inset hit areas) and square corners. A restored
// one gets both back.
void WindowMessageHandler::FitShadowToState(bool maximized) {
  Shadow& shadow = window_.GetShadow();
  ShadowBox* box = shadow.GetShadowBox();
  // A window with no shadow attached, or with no shadow box, keeps its layout unchanged.
  if (!shadow.IsShadowAttached() || box == nullptr) return;
  shadow.MaximizedOrRestored(maximized);
  // The padding is read after MaximizedOrRestored has switched the state, so it is the corner size
  // for the new state.
  box->GetLayout()->SetPadding(shadow.GetShadowCorner(), false);
  if (shadow.IsDefaultImage() && !box->GetChildren().empty()) {
    // Only the default shadow image has rounded corners to match; a custom image keeps its own
    // shape.
    box->GetChildren().front()->SetBorderRound(maximized ? UiSize{0, 0} : UiSize{3, 3});
  }
}

// The lParam of a focus change carries no point: the last mouse point stays
// where the pointer last was.
void WindowMessageHandler::OnKillFocus(WPARAM wparam, LPARAM lparam) {
  // Only one capture is checked, pointer before touch before click, but when that one asks to be
  // released all three are cleared.
  Control* captured = event_pointer_ != nullptr ? event_pointer_
                      : event_touch_ != nullptr ? event_touch_
                                                : event_click_;
  if (captured == nullptr || !captured->IsReleaseOnFocusLoss()) return;
  ReleaseCapture();
  event_click_ = nullptr;
  event_touch_ = nullptr;
  event_pointer_ = nullptr;
  // The control gets a button-up even though no button came up, so it can end its pressed state.
  Deliver(captured, kEventMouseButtonUp, UiPoint{}, wparam, lparam);
}

void WindowMessageHandler::OnClose() {
  HideTooltip();
  Control* hovered = event_hover_;
  event_hover_ = nullptr;
  // The hover is cleared before each delivery, so a handler cannot send the same control a second
  // event.
  Deliver(hovered, kEventMouseLeave, UiPoint{}, 0, 0);
  // Each read after the previous handler ran: one may remove another.
  for (Control** captured : {&event_click_, &event_touch_, &event_pointer_}) {
    Control* control = *captured;
    *captured = nullptr;
    Deliver(control, kEventMouseButtonUp, UiPoint{}, 0, 0);
  }
  window_.SetFocus(nullptr);
  const platform::HWND owner = platform::GetWindow(window_.GetHWND(), platform::GW_OWNER);
  // Hands the keyboard focus back to the owner window, if there is one, as this one closes.
  if (owner != nullptr) platform::SetFocus(owner);
}

bool WindowMessageHandler::OnSetCursor(WPARAM wparam, LPARAM lparam) {
  // Outside the client area the default processing sets the cursor, for example over the resize
  // borders.
  if (platform::LoWord(static_cast<uint64_t>(lparam)) != platform::HTCLIENT) return false;
  // While any press is held, the cursor is left as the pressed control last set it and no other
  // control is asked.
  if (mouse_captured_ || HasAnyCapture()) return true;
  UiPoint point;
  platform::GetCursorPos(&point);
  platform::ScreenToClient(window_.GetHWND(), &point);
  window_.SetLastMousePos(point);
  Control* control = window_.FindControlAtPoint(point);
  if (control == nullptr) return false;
  Deliver(control, kEventSetCursor, point, wparam, lparam);
  return true;
}

// Only a child window of this process gets the reflection: the handle is
// looked up, never dereferenced.
bool WindowMessageHandler::OnReflectToChild(UINT message, WPARAM wparam, LPARAM lparam,
                                            LRESULT* result) {
  // For these messages lParam carries the handle of the child window that sent them.
  const auto child = reinterpret_cast<platform::HWND>(lparam);
  if (child == nullptr || !platform::IsWindow(child) || platform::IsForeignWindow(child)) return false;
  *result = platform::SendMessage(child, message + kReflectOffset, wparam, lparam);
  return true;
}

// The lParam is read only when it is a header that this thread is sending
// now; a number from anywhere else is not a pointer to follow.
bool WindowMessageHandler::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  const platform::NMHDR* header = platform::NotifyHeaderFromLParam(lparam);
  // No readable header means not handled, with the result left at 0.
  if (header == nullptr) return false;
  const platform::HWND from = header->hwndFrom;
  if (from == nullptr || !platform::IsWindow(from) || platform::IsForeignWindow(from)) return false;
  *result = platform::SendMessage(from, platform::WM_NOTIFY + kReflectOffset, wparam, lparam);
  return true;
}

// The point comes in screen coordinates; (-1, -1) is a menu asked for by
// the keyboard and stays as it is, meaning "no point".
void WindowMessageHandler::OnContextMenu(WPARAM wparam, LPARAM lparam) {
  UiPoint point = PointFromLParam(lparam);
  // Converted only when it is a real point; a keyboard menu stores (-1, -1) as the last mouse
  // position.
  if (point.x != -1 || point.y != -1) platform::ScreenToClient(window_.GetHWND(), &point);
  window_.SetLastMousePos(point);
  Control* pushed = event_click_;
  // The menu event goes only to a control still pushed, which OnButtonUp keeps after a
  // right-button release.
  if (pushed == nullptr) return;
  ReleaseCapture();
  event_click_ = nullptr;
  // The event's lParam carries the pushed control itself.
  Deliver(pushed, kEventInternalMenu, UiPoint{}, wparam, reinterpret_cast<LPARAM>(pushed));
}

void WindowMessageHandler::OnKeyDown(WPARAM wparam, LPARAM lparam) {
  // Any key-down clears the pending flag, so a Tab typed later is not swallowed by an old Tab key.
  tab_char_pending_ = false;
  Control* focus = window_.GetFocus();
  if (focus == nullptr) return;
  if (wparam == platform::VK_TAB) {
    const auto* taker = dynamic_cast<const TabKeyConsumer*>(focus);
    // A control that wants Tab gets no key-down here, but it does get the Tab character, because
    // the pending flag stays clear.
    if (taker != nullptr && taker->IsWantTab() && focus->IsVisible() && focus->IsEnabled()) return;
    // A negative state means Shift is held, which reverses the walk.
    const bool shift = platform::GetKeyState(platform::VK_SHIFT) < 0;
    tab_char_pending_ = true;
    SetNextTabControl(!shift);
    return;
  }
  // Remembered so the key-up goes to the control that got the key-down, even if the focus moves
  // meanwhile.
  event_key_ = focus;
  focus->FireEvent(kEventKeyDown, wparam, lparam, static_cast<char16_t>(platform::LoWord(wparam)));
}

// Only the last key-down target is kept. With two keys held, the first key-up is delivered and
// clears it, so the second key-up reaches no control.
void WindowMessageHandler::OnKeyUp(WPARAM wparam, LPARAM lparam) {
  Control* key_down = event_key_;
  if (key_down == nullptr) return;
  event_key_ = nullptr;
  key_down->FireEvent(kEventKeyUp, wparam, lparam, static_cast<char16_t>(platform::LoWord(wparam)));
}

void WindowMessageHandler::OnFocusedKeyEvent(int type, WPARAM wparam, LPARAM lparam) {
  Control* focus = window_.GetFocus();
  if (focus == nullptr) return;
  focus->FireEvent(type, wparam, lparam, static_cast<char16_t>(platform::LoWord(wparam)));
}

void WindowMessageHandler::OnMouseMove(WPARAM wparam, LPARAM lparam) {
  // During a touch or pen press, mouse moves made from it are ignored.
  if (HasTouchOrPointerCapture()) return;
  if (!mouse_tracking_) {
    platform::TRACKMOUSEEVENT track;
    track.dwFlags = platform::TME_HOVER | platform::TME_LEAVE;
    track.hwndTrack = window_.GetHWND();
    // Hover fires after the tooltip's initial delay, so the tooltip appears when the hover
    // arrives.
    track.dwHoverTime = tooltip_ != nullptr ? tooltip_->GetInitialDelay()
                                            : platform::TooltipWindow::kDefaultInitialDelayMs;
    platform::TrackMouseEvent(&track);
    mouse_tracking_ = true;
  }
  const UiPoint point = PointFromLParam(lparam);
  window_.SetLastMousePos(point);
  // Over a control of another window, no move is delivered.
  if (!HandleMouseEnterLeave(point, wparam, lparam)) return;
  // During a press the pushed control gets every move, even outside its bounds, so a drag keeps
  // its target.
  Control* target = event_click_ != nullptr ? event_click_ : event_hover_candidate_;
  Deliver(target, kEventMouseMove, point, wparam, lparam);
}

void WindowMessageHandler::OnButtonDown(int type, bool take_focus, WPARAM wparam, LPARAM lparam) {
  if (HasTouchOrPointerCapture()) return;
  // The native window takes the keyboard focus on every press, even over empty space.
  platform::SetFocus(window_.GetHWND());
  const UiPoint point = PointFromLParam(lparam);
  window_.SetLastMousePos(point);
  Control* control = OwnControlAt(point);
  // A press on no control of this window takes no capture and records no pushed control.
  if (control == nullptr) return;
  event_click_ = control;
  // A double click does not move the focus; the first click of the pair already did.
  if (take_focus) control->SetFocus();
  TakeCapture();
  // The focus handlers may have removed it.
  Deliver(event_click_, type, point, wparam, lparam);
}

void WindowMessageHandler::OnButtonUp(int type, bool keep_pushed, WPARAM wparam, LPARAM lparam) {
  const UiPoint point = PointFromLParam(lparam);
  window_.SetLastMousePos(point);
  // Released before the pushed control is checked, so a capture taken elsewhere is dropped too.
  ReleaseCapture();
  Control* pushed = event_click_;
  if (pushed == nullptr) return;
  if (!keep_pushed) event_click_ = nullptr;
  Deliver(pushed, type, point, wparam, lparam);
}

// The point comes in screen coordinates.
void WindowMessageHandler::OnMouseWheel(WPARAM wparam, LPARAM lparam) {
  UiPoint point = PointFromLParam(lparam);
  platform::ScreenToClient(window_.GetHWND(), &point);
  window_.SetLastMousePos(point);
  Control* control = OwnControlAt(point);
  // The wheel goes to the control under the pointer, not to the focused one.
  if (control == nullptr) return;
  // Sign-extended: a turn toward the user is negative.
  const auto delta = static_cast<int64_t>(platform::GetWheelDelta(wparam));
  // The event's wParam holds only the delta; the key-state bits in the message are dropped.
  Deliver(control, kEventMouseScrollWheel, UiPoint{}, static_cast<WPARAM>(delta), lparam);
}

bool WindowMessageHandler::OnMouseHover(WPARAM wparam, LPARAM lparam) {
  const UiPoint point = PointFromLParam(lparam);
  // The tooltip shows the control under the point, while the hover event goes to the control
  // recorded as hovered.
  Control* control = window_.FindControlAtPoint(point);
  if (control == nullptr) return false;
  std::weak_ptr<kbase::WeakFlag> alive = control->GetWeakFlag();
  Deliver(event_hover_, kEventMouseHover, point, wparam, lparam);
  // The hover handler may delete the control or destroy the window; either one ends the work here.
  if (alive.expired() || window_.GetHWND() == nullptr) return true;
  if (tooltip_ == nullptr) {
    // Created once, on the first hover, and reused after that.
    tooltip_ = std::make_unique<platform::TooltipWindow>(window_.GetHWND());
    tooltip_->SetInitialDelay(platform::TooltipWindow::kDefaultInitialDelayMs);
  }
  tooltip_->SetMaxTipWidth(control->GetToolTipWidth());
  tooltip_->SetToolInfo(control->GetToolTipText(), control->GetPos(true));
  tooltip_->TrackActivate(true);
  return true;
}

void WindowMessageHandler::OnMouseLeave() {
  HideTooltip();
  // Off the window: the hovered control gets its "mouseleave". Also after a
  // hover ended the tracking: a pointer that leaves without moving first
  // would otherwise leave the control hot.
  if (mouse_tracking_ || event_hover_ != nullptr) {
    // Sent at once through this same handler: an lParam of -1 reads back as (-1, -1), a point
    // above and left of the client area, so the hovered control gets its leave.
    platform::SendMessage(window_.GetHWND(), platform::WM_MOUSEMOVE, 0, -1);
  }
  mouse_tracking_ = false;
}

void WindowMessageHandler::OnTouch(WPARAM wparam, LPARAM lparam) {
  platform::TouchPointerSource* source = platform::GetTouchPointerSource();
  if (source == nullptr) return;
  const auto handle = static_cast<platform::HTOUCHINPUT>(lparam);
  // The low word is the number of inputs. With a count of 0 or above kMaxTouchInputs nothing is
  // read, but the handle is still closed.
  const uint32_t count = platform::LoWord(wparam);
  bool ran_to_end = true;
  if (count > 0 && count <= kMaxTouchInputs) {
    std::vector<platform::TOUCHINPUT> inputs(count);
    // Only the first input is handled; the other fingers in the message are ignored.
    if (source->GetTouchInputInfo(handle, count, inputs.data()) && inputs[0].dwID != 0) {
      ran_to_end = HandleTouchInput(inputs[0], lparam);
    }
  }
  // The handle stays open only when HandleTouchInput refused the input.
  if (ran_to_end) source->CloseTouchInputHandle(handle);
}

// Returns false when a mouse or pen press already holds the window, for a down or a move; every
// other path returns true.
bool WindowMessageHandler::HandleTouchInput(const platform::TOUCHINPUT& input, LPARAM lparam) {
  // Touch coordinates come in hundredths of a screen pixel; x = 123456 gives 1234.
  UiPoint point{input.x / 100, input.y / 100};
  platform::ScreenToClient(window_.GetHWND(), &point);
  if ((input.dwFlags & platform::TOUCHEVENTF_DOWN) != 0) {
    if (event_click_ != nullptr || event_pointer_ != nullptr) return false;
    platform::SetFocus(window_.GetHWND());
    last_touch_point_ = point;
    Control* control = OwnControlAt(point);
    if (control == nullptr) return true;
    event_touch_ = control;
    control->SetFocus();
    TakeCapture();
    Deliver(event_touch_, kEventTouchDown, point, 0, lparam);
    return true;
  }
  if ((input.dwFlags & platform::TOUCHEVENTF_MOVE) != 0) {
    if (event_click_ != nullptr || event_pointer_ != nullptr) return false;
    // A repeated point is skipped, so the controls see only real movement.
    if (point == last_touch_point_) return true;
    last_touch_point_ = point;
    // The move goes to the touched control only when the hover update succeeds, that is, when the
    // point is not over another window's control.
    if (event_touch_ != nullptr && HandleMouseEnterLeave(point, 0, 0)) {
      Deliver(event_touch_, kEventTouchMove, point, 0, 0);
    }
    return true;
  }
  if ((input.dwFlags & platform::TOUCHEVENTF_UP) != 0) {
    last_touch_point_ = point;
    // Every touch-up releases the capture, even one with no touched control.
    ReleaseCapture();
    Control* touched = event_touch_;
    event_touch_ = nullptr;
    Deliver(touched, kEventTouchUp, point, 0, lparam);
  }
  return true;
}

bool WindowMessageHandler::OnPointer(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  *result = 0;
  // Only the primary pointer; the others are swallowed.
  if ((platform::HiWord(wparam) & platform::POINTER_MESSAGE_FLAG_PRIMARY) == 0) return true;
  platform::TouchPointerSource* source = platform::GetTouchPointerSource();
  if (source == nullptr) return false;
  const uint32_t id = platform::LoWord(wparam);
  uint32_t type = 0;
  if (!source->GetPointerType(id, &type)) return false;
  platform::PointerSample sample;
  const bool sampled = (type == platform::PT_TOUCH && source->GetPointerTouchInfo(id, &sample)) ||
                       (type == platform::PT_PEN && source->GetPointerPenInfo(id, &sample));
  // Only touch and pen pointers are read; a mouse pointer, or a failed read, leaves the message
  // unhandled.
  if (!sampled) return false;
  UiPoint point = sample.pixel_location;
  platform::ScreenToClient(window_.GetHWND(), &point);
  // Scaled to a fraction; a raw pressure of 512 gives 0.5.
  const float pressure = static_cast<float>(sample.pressure) / 1024.0f;

  Control* target = nullptr;
  int type_of_event = kEventPointUp;
  if (message == platform::WM_POINTERUPDATE || message == platform::WM_POINTERDOWN) {
    // A mouse or touch press already under way swallows pointer updates and downs.
    if (event_click_ != nullptr || event_touch_ != nullptr) return true;
    window_.SetLastMousePos(point);
    if (message == platform::WM_POINTERUPDATE) {
      // An update with no pointer press, or over another window's control, is left unhandled.
      if (event_pointer_ == nullptr || !HandleMouseEnterLeave(point, wparam, lparam)) return false;
      target = event_pointer_;
      type_of_event = kEventPointMove;
    } else {
      platform::SetFocus(window_.GetHWND());
      Control* control = OwnControlAt(point);
      if (control == nullptr) return false;
      event_pointer_ = control;
      control->SetFocus();
      TakeCapture();
      target = event_pointer_;
      type_of_event = kEventPointDown;
    }
  } else {
    // Up, leave and capture-changed all end the press and arrive as a pointer-up.
    window_.SetLastMousePos(point);
    ReleaseCapture();
    target = event_pointer_;
    event_pointer_ = nullptr;
  }
  if (target == nullptr) return false;
  // A control that takes pointer input itself keeps the system from making
  // mouse messages of it.
  const bool receives = target->IsReceivePointer();
  Deliver(target, type_of_event, point, wparam, lparam, 0, pressure);
  return receives;
}

// Always returns true. Forward Tab before a pending arrange only asks for a repaint and moves no
// focus; its Tab character is still swallowed.
bool WindowMessageHandler::SetNextTabControl(bool forward) {
  if (window_.IsArrangeNeeded() && forward) {
    if (window_.GetHWND() != nullptr) platform::InvalidateRect(window_.GetHWND(), nullptr, false);
    return true;
  }
  Control* root = window_.GetRoot();
  if (root == nullptr) return true;
  TabWalk walk;
  walk.focus = window_.GetFocus();
  walk.forward = forward;
  Control* found = RunTabWalk(root, &walk);
  // Nothing was found after the focus: forward wraps to the first tabbable control, and backward
  // takes the last one seen.
  if (found == nullptr) {
    if (forward) {
      // Again from the top, once: with nothing to focus it ends here.
      TabWalk again;
      found = RunTabWalk(root, &again);
    } else {
      found = walk.last_seen;
    }
  }
  if (found != nullptr) found->SetFocus();
  return true;
}

}  // namespace ui
