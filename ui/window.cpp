/*
 * Implements the window that hosts a control tree. It owns the root control and the render
 * context, forwards mouse, keyboard, focus-traversal and filter work to its message handler, and
 * keeps tables of named controls, option groups and style classes. The platform window procedure
 * finds the Window through the window's user data, which is set at creation and cleared at the
 * final message. A paint lays out pending controls, draws the tree into the off-screen picture and
 * presents it with the window's constant alpha; the fade-in changes that alpha without repainting.
 * Controls dropped from the tree are deleted later by a posted task.
 */
#include "ui/window.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/framework/message_loop.h"
#include "platform/clock/clock.h"
#include "platform/message/message_api.h"
#include "platform/window/window_api.h"
#include "ui/auto_clip.h"
#include "ui/box.h"
#include "ui/control.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/layout.h"
#include "ui/registered_window_list.h"
#include "ui/render/i_render_context.h"
#include "ui/render/i_render_factory.h"
#include "ui/timer_manager.h"
#include "ui/window_message_handler.h"

namespace ui {

namespace {

// Where a |length| starting at |start| begins to lie within [low, high):
// moved in from either side, the low edge kept in when it cannot fit.
int StartWithin(int start, int length, int low, int high) {
  // Example: start -10 with length 100 in [0, 1000) gives 0; start 950 gives 900; a length of 1200
  // gives max(0, -200) = 0, so the low edge stays in.
  if (start < low) return low;
  if (start + length > high) return std::max(low, high - length);
  return start;
}

// Puts the picture a window drew last on the screen again with the
// window's current alpha: a fade step, which changes no pixel. A window not
// painted yet, or resized since, gets its paint instead; a paint already on
// its way presents with the new alpha anyway.
void PresentAgainWithAlpha(Window& window) {
  const platform::HWND hwnd = window.GetHWND();
  Control* root = window.GetRoot();
  if (hwnd == nullptr || root == nullptr) return;
  IRenderContext* render = window.GetRenderContext();
  UiRect client;
  platform::GetClientRect(hwnd, &client);
  // Without a picture of the window's current client size, a repaint of the whole root is
  // requested instead of a re-present.
  if (render == nullptr || render->GetBits() == nullptr || window.IsFirstLayoutPending() ||
      render->GetWidth() != client.Width() || render->GetHeight() != client.Height()) {
    window.InvalidateArea(root->GetPos(true));
    return;
  }
  UiRect pending;
  // An invalid area means a paint is coming, and that paint presents with the current alpha.
  if (platform::GetUpdateRect(hwnd, &pending, false) && !pending.IsEmpty()) return;
  platform::PresentBuffer picture;
  picture.pixels = reinterpret_cast<const uint32_t*>(render->GetBits());
  picture.width = render->GetWidth();
  picture.height = render->GetHeight();
  picture.stride_bytes = picture.width * 4;
  // A window that is not layered is always presented fully opaque.
  picture.constant_alpha = static_cast<uint8_t>(window.IsLayeredWindow() ? window.GetWindowAlpha() : 255);
  platform::UpdateLayeredWindow(hwnd, picture);
}


// The point reaches FindControl as its data; this filter ignores it and accepts the first control
// FindControl offers.
Control* AcceptAny(Control* control, void* /*data*/) { return control; }

// A control that still waits for its layout and was not laid out in this
// round; a control whose layout asks for itself again waits for the next
// paint instead of holding the paint in a loop.
Control* NeedsArrangeOnce(Control* control, void* data) {
  const auto* arranged = static_cast<const std::set<Control*>*>(data);
  return control->NeedsArrange() && arranged->count(control) == 0 ? control : nullptr;
}

// The time between starting the root's fade-out in Close and posting the close message.
constexpr uint32_t kCloseDelayMs = 300;

// Each focus event carries the control as sender, the last mouse point and the current tick count.
void DispatchFocusEvent(Control* control, int type, UiPoint point) {
  EventArgs event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = point;
  event.dwTimestamp = platform::GetTickCount();
  control->DispatchEvent(event);
}

}  // namespace

Window::Window() : message_handler_(std::make_unique<WindowMessageHandler>(*this)) {}

// The window leaves the list first. The delayed-destroy queue is flushed before the tree goes, and
// root_ is cleared before the delete, so destructors that reach back into the window find no root.
Window::~Window() {
  LeaveWindowList();
  OnDelayedDestroy();
  Control* root = root_;
  root_ = nullptr;
  delete root;
  // Destructors of the tree may have queued more.
  OnDelayedDestroy();
}

bool Window::AttachRoot(Control* root) {
  // Focus and input targets are cleared first, so no pointer into the old tree remains. The old
  // root is detached and handed to the delayed-destroy queue rather than deleted here. Attaching
  // the same root again keeps it.
  SetFocus(nullptr);
  ClearInputTargets();
  if (root_ != nullptr && root_ != root) {
    root_->SetWindow(this, nullptr, false);
    AddDelayedDestroy(root_);
  }
  root_ = root;
  need_arrange_ = true;
  first_layout_pending_ = true;
  // The layout flags are set even for a null root, which returns false.
  if (root_ == nullptr) return false;
  root_->SetWindow(this, root_->GetParent(), true);
  RegisterNamedControls(root_);
  return true;
}

void Window::RegisterNamedControls(Control* subtree) {
  if (subtree == nullptr) return;
  // name maps to control and control maps to names. A name already held by another control moves
  // to the new one: with "ok" on A, registering B named "ok" maps "ok" to B and removes "ok" from
  // A's list, dropping A's entry when its list becomes empty.
  struct Visitor {
    static Control* Register(Control* control, void* data) {
      auto* window = static_cast<Window*>(data);
      const std::u16string& name = control->GetName();
      if (name.empty()) return nullptr;
      auto& entry = window->named_controls_[name];
      if (entry != nullptr && entry != control) {
        auto& names = window->names_of_[entry];
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
        if (names.empty()) window->names_of_.erase(entry);
      }
      if (entry != control) {
        entry = control;
        window->names_of_[control].push_back(name);
      }
      return nullptr;  // visit every control
    }
  };
  subtree->FindControl(&Visitor::Register, this, 0);
}

Control* Window::FindControlByName(const std::u16string& name) const {
  auto it = named_controls_.find(name);
  return it == named_controls_.end() ? nullptr : it->second;
}

void Window::ForgetControl(Control* control) {
  // The handler forgets the control and focus is cleared without events. A name is removed only
  // while it still maps to this control, because a later control may have taken it.
  message_handler_->ForgetControl(control);
  if (focus_ == control) focus_ = nullptr;
  auto names = names_of_.find(control);
  if (names == names_of_.end()) return;
  for (const std::u16string& name : names->second) {
    auto entry = named_controls_.find(name);
    if (entry != named_controls_.end() && entry->second == control) named_controls_.erase(entry);
  }
  names_of_.erase(names);
}

Control* Window::FindControlAtPoint(UiPoint point) const {
  if (root_ == nullptr) return nullptr;
  return root_->FindControl(AcceptAny, &point, kFindVisible | kFindHitTest | kFindTopFirst);
}

void Window::SetFocus(Control* control) {
  // A control gaining focus also moves platform focus to this window if the window lacks it.
  if (hwnd_ != nullptr && control != nullptr && control != focus_ && platform::GetFocus() != hwnd_) {
    platform::SetFocus(hwnd_);
  }
  if (control == focus_) return;
  if (focus_ != nullptr) {
    Control* old = focus_;
    std::weak_ptr<kbase::WeakFlag> old_alive = old->GetWeakFlag();
    // The internal kill-focus handler may delete the old control, so the public event goes only to
    // a control whose weak flag still lives.
    DispatchFocusEvent(old, kEventInternalKillFocus, last_mouse_point_);
    focus_ = nullptr;
    if (!old_alive.expired()) DispatchFocusEvent(old, kEventKillFocus, last_mouse_point_);
  }
  if (control == nullptr) return;
  // A control of another window, or one that is hidden or disabled, gets no focus; the old control
  // has lost focus already, so focus stays null.
  if (control->GetWindow() != this || !control->IsVisible() || !control->IsEnabled()) return;
  focus_ = control;
  DispatchFocusEvent(control, kEventInternalSetFocus, last_mouse_point_);
  // The public event is sent only if the internal handler left focus on this control.
  if (focus_ == control) DispatchFocusEvent(control, kEventSetFocus, last_mouse_point_);
}

bool Window::SetNextTabControl(bool forward) { return message_handler_->SetNextTabControl(forward); }

bool Window::HandleMouseEnterLeave(UiPoint point, platform::WPARAM wparam, platform::LPARAM lparam) {
  return message_handler_->HandleMouseEnterLeave(point, wparam, lparam);
}

Control* Window::GetHoverControl() const { return message_handler_->GetHoverControl(); }

Control* Window::GetPushedControl() const { return message_handler_->GetPushedControl(); }

void Window::SetKeyDownControl(Control* control) { message_handler_->SetKeyDownControl(control); }

void Window::AddMessageFilter(IUIMessageFilter* filter) { message_handler_->AddMessageFilter(filter); }

void Window::RemoveMessageFilter(IUIMessageFilter* filter) {
  message_handler_->RemoveMessageFilter(filter);
}

platform::LRESULT Window::ProcessMessage(platform::UINT message, platform::WPARAM wparam,
                                         platform::LPARAM lparam, bool& handled) {
  return message_handler_->ProcessMessage(message, wparam, lparam, handled);
}

bool Window::AddOptionGroup(const std::u16string& group, Control* control) {
  std::vector<Control*>& members = option_groups_[group];
  // A control joins a group at most once; the group is made on first use.
  if (std::find(members.begin(), members.end(), control) != members.end()) return false;
  members.push_back(control);
  return true;
}

const std::vector<Control*>* Window::GetOptionGroup(const std::u16string& group) const {
  auto it = option_groups_.find(group);
  return it == option_groups_.end() ? nullptr : &it->second;
}

void Window::RemoveOptionGroup(const std::u16string& group, Control* control) {
  auto it = option_groups_.find(group);
  if (it == option_groups_.end()) return;
  auto member = std::find(it->second.begin(), it->second.end(), control);
  if (member != it->second.end()) it->second.erase(member);
  // An emptied group is erased, so GetOptionGroup then returns null.
  if (it->second.empty()) option_groups_.erase(it);
}

void Window::AddClass(const std::u16string& name, const std::u16string& attributes) {
  // A class added again replaces the earlier attributes; an unknown class reads as the empty text.
  classes_[name] = attributes;
}

std::u16string Window::GetClassAttributes(const std::u16string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? std::u16string() : it->second;
}

void Window::SetResourcePath(const std::u16string& path) {
  resource_path_ = path;
  // A path gets a backslash unless it already ends in either slash: "skin" becomes "skin\". An
  // empty path stays empty.
  if (!resource_path_.empty() && resource_path_.back() != u'\\' && resource_path_.back() != u'/') {
    resource_path_.push_back(u'\\');
  }
}

void Window::ArrangePending(const UiRect& client) {
  if (!need_arrange_ || root_ == nullptr) return;
  need_arrange_ = false;
  // With a client area, a root that needs layout is placed over the whole client area.
  if (!client.IsEmpty() && root_->NeedsArrange()) {
    root_->SetPos(client);
  } else {
    // Otherwise each visible control still waiting is set to its own position again. The search
    // starts from the root each round, and the arranged set stops a control whose layout marks
    // itself again from being found twice.
    std::set<Control*> arranged;
    while (Control* control = root_->FindControl(NeedsArrangeOnce, &arranged,
                                                 kFindVisible | kFindMeFirst)) {
      arranged.insert(control);
      control->SetPos(control->GetPos(true));
    }
  }
  first_layout_pending_ = false;
}

void Window::AddDelayedDestroy(Control* control) {
  delayed_destroy_.push_back(control);
  PostDelayedDestroy();
}

void Window::PostDelayedDestroy() {
  // One pending post: a box that drops thousands of children must not fill
  // the thread's queue with as many messages.
  if (delayed_destroy_posted_) return;
  // Without a message loop nothing is posted; the destructor flushes the queue.
  kbase::MessageLoop* loop = kbase::MessageLoop::Current();
  if (loop == nullptr) return;  // deleted with the window
  delayed_destroy_posted_ = true;
  ++delayed_destroy_posts_;
  loop->PostTask(WrapWeak([this] { OnDelayedDestroy(); }));
}

void Window::OnDelayedDestroy() {
  // The flag is cleared first, so a control queued during this run posts a new task; the loop
  // below handles it, and that task later finds an empty list.
  delayed_destroy_posted_ = false;
  // Destructors may queue more controls (a box that drops children, a
  // control that removes another): take the list out each round and go on
  // until nothing is left, so no entry is read while the list changes.
  while (!delayed_destroy_.empty()) {
    std::vector<Control*> doomed;
    doomed.swap(delayed_destroy_);
    for (Control* control : doomed) delete control;
  }
}

void Window::InvalidateArea(const UiRect& area) {
  // There is nothing to invalidate before the window exists; the area is not erased.
  if (hwnd_ == nullptr) return;
  platform::InvalidateRect(hwnd_, &area, false);
}

void Window::ClearInputTargets() { message_handler_->ClearTargets(); }

std::u16string Window::GetWindowClassName() const { return u"UiWindow"; }

uint32_t Window::GetClassStyle() const { return 0; }

platform::HWND Window::Create(platform::HWND parent, const std::u16string& name, uint32_t style,
                              uint32_t ex_style, bool layered, const UiRect& rect) {
  platform::WNDCLASS window_class;
  window_class.style = GetClassStyle();
  window_class.lpfnWndProc = &Window::WindowProc;
  window_class.lpszClassName = GetWindowClassName();
  // A class already registered by an earlier window counts as success.
  if (!platform::RegisterClass(window_class) &&
      platform::GetLastError() != platform::ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }
  layered_ = layered;
  if (layered) ex_style |= platform::WS_EX_LAYERED;
  // this becomes the creation parameter; WindowProc picks it up at WM_NCCREATE.
  platform::HWND hwnd =
      platform::CreateWindowEx(ex_style, window_class.lpszClassName, name, style, rect.left,
                               rect.top, rect.Width(), rect.Height(), parent, this);
  if (hwnd == nullptr) return nullptr;
  const auto current = platform::GetWindowLongPtr(hwnd, platform::GWL_STYLE);
  // Any caption style is taken off after creation.
  if ((current & platform::WS_CAPTION) != 0) {
    platform::SetWindowLongPtr(hwnd, platform::GWL_STYLE, current & ~platform::LONG_PTR{platform::WS_CAPTION});
  }
  return hwnd;
}

platform::LRESULT Window::WindowProc(platform::HWND hwnd, platform::UINT message,
                                     platform::WPARAM wparam, platform::LPARAM lparam) {
  Window* window = nullptr;
  // From WM_NCCREATE on, the Window is kept in the user data; any message that arrives before it
  // gets default handling.
  if (message == platform::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const platform::CREATESTRUCT*>(lparam);
    window = static_cast<Window*>(create->lpCreateParams);
    window->hwnd_ = hwnd;
    platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA,
                               reinterpret_cast<platform::LONG_PTR>(window));
  } else {
    window = reinterpret_cast<Window*>(platform::GetWindowLongPtr(hwnd, platform::GWLP_USERDATA));
  }
  if (window == nullptr) return platform::DefWindowProc(hwnd, message, wparam, lparam);
  // The default handling runs first and the user data is cleared, so messages after this one get
  // default handling too; OnFinalMessage comes last.
  if (message == platform::WM_NCDESTROY) {
    const platform::LRESULT result = platform::DefWindowProc(hwnd, message, wparam, lparam);
    platform::SetWindowLongPtr(hwnd, platform::GWLP_USERDATA, 0);
    window->LeaveWindowList();
    window->hwnd_ = nullptr;
    // Last: a window that owns itself may delete itself here.
    window->OnFinalMessage();
    return result;
  }
  return window->HandleMessage(message, wparam, lparam);
}

// The base final message only notifies the close handlers.
void Window::OnFinalMessage() { NotifyWindowClose(); }

void Window::AttachWindowEvent(int type, const EventCallback& callback) {
  window_events_[type].push_back(callback);
}

void Window::NotifyWindowClose() {
  EventArgs event;
  event.Type = kEventWindowClose;
  event.ptMouse = last_mouse_point_;
  event.dwTimestamp = platform::GetTickCount();
  // The handlers run from copies, so one may attach more while they run.
  for (int type : {kEventWindowClose, kEventAll}) {
    auto it = window_events_.find(type);
    if (it != window_events_.end()) RunEventCallbacks(it->second, &event);
  }
}

platform::LRESULT Window::HandleMessage(platform::UINT message, platform::WPARAM wparam,
                                        platform::LPARAM lparam) {
  bool handled = false;
  const platform::LRESULT result = ProcessMessage(message, wparam, lparam, handled);
  // Messages the handler leaves unhandled get the default processing.
  if (handled) return result;
  return platform::DefWindowProc(hwnd_, message, wparam, lparam);
}

void Window::AttachWindowHandle(platform::HWND hwnd) {
  hwnd_ = hwnd;
  // The render context is made again from the global factory; without a factory render_ stays null
  // and Paint draws nothing.
  render_.reset();
  if (IRenderFactory* factory = GlobalManager::GetRenderFactory()) {
    render_ = factory->CreateRenderContext();
  }
  RegisteredWindowList::GetInstance().Add(this, hwnd);
  // The new window is told synchronously that it is now on top.
  platform::SendMessage(hwnd, kMsgWindowOnTop, 0, 0);
}

void Window::LeaveWindowList() {
  RegisteredWindowList& list = RegisteredWindowList::GetInstance();
  const auto& entries = list.entries();
  const bool was_last = !entries.empty() && entries.back().window == this;
  const bool listed = std::any_of(entries.begin(), entries.end(),
                                  [this](const auto& entry) { return entry.window == this; });
  // A window not in the list changes nothing, so a second call after WM_NCDESTROY does nothing.
  if (!listed) return;
  list.Remove(this);
  // When the top window leaves, the one now last is told it is on top.
  if (was_last && !list.entries().empty()) {
    platform::SendMessage(list.entries().back().hwnd, kMsgWindowOnTop, 0, 0);
  }
}

void Window::Close(platform::WPARAM code) {
  if (hwnd_ == nullptr || !platform::IsWindow(hwnd_)) return;
  // Without a root there is nothing to fade out, so the close is posted at once.
  if (root_ == nullptr) {
    platform::PostMessage(hwnd_, platform::WM_CLOSE, code, 0);
    return;
  }
  root_->SetFadeVisible(false);
  const platform::HWND hwnd = hwnd_;
  // A one-shot timer posts the close after the fade-out. It is tied to close_flag_ and captures
  // the window handle by value.
  TimerManager::GetInstance()->AddTimer(
      close_flag_.GetWeakFlag(),
      [hwnd, code] { platform::PostMessage(hwnd, platform::WM_CLOSE, code, 0); }, kCloseDelayMs,
      1);
}

void Window::FadeIn() {
  if (root_ == nullptr) return;
  AnimationPlayer* player = root_->GetAnimationManager().SetFadeAlpha(true);
  // Without a fade animation the alpha is left as it is.
  if (player == nullptr) return;
  // The alpha starts at 0 so the first picture does not flash fully opaque.
  alpha_ = 0;
  // The window's constant alpha fades, not the root's own: each step puts
  // the same picture on the screen with a new alpha, without painting it.
  player->SetCallback(WrapWeak([this](int value) {
    alpha_ = value;
    PresentAgainWithAlpha(*this);
  }));
  root_->SetFadeVisible(true);
}

void Window::Paint() {
  platform::PAINTSTRUCT paint;
  if (hwnd_ == nullptr) return;
  // A minimized window or one without a root only validates the update area, so the same paint
  // request does not keep coming.
  if (root_ == nullptr || platform::IsIconic(hwnd_)) {
    platform::BeginPaint(hwnd_, &paint);
    platform::EndPaint(hwnd_, &paint);
    return;
  }
  SizeWindowToContent();
  UiRect update;
  // Nothing is painted when nothing is invalid, unless the first layout is still pending.
  if (!platform::GetUpdateRect(hwnd_, &update, false) && !first_layout_pending_) return;
  UiRect client;
  UiRect window_rect;
  platform::GetClientRect(hwnd_, &client);
  platform::GetWindowRect(hwnd_, &window_rect);
  platform::BeginPaint(hwnd_, &paint);
  update = paint.rcPaint;

  const bool first_layout = first_layout_pending_;
  ArrangePending(client);
  // The fade-in starts once, on the paint that completes the first layout.
  if (first_layout && !first_layout_pending_) FadeIn();

  if (render_ == nullptr) {
    platform::EndPaint(hwnd_, &paint);
    return;
  }
  // A surface just made is transparent throughout already (cairo clears it,
  // and new picture memory starts zeroed): only a part of an older picture
  // is cleared before it is drawn again.
  bool fresh_surface = false;
  // A resized picture is repainted over the whole client area and made transparent when no shadow
  // is attached.
  if (ResizePicture(client.Width(), client.Height())) {
    render_->SetRenderTransparent(!shadow_.IsShadowAttached());
    update = client;
    fresh_surface = true;
  }
  if (update.IsEmpty()) update = client;
  if (layered_ && !fresh_surface) render_->ClearAlpha(update, 0);
  {
    AutoClip clip(render_.get(), update);
    // The tree draws with the origin moved by render_offset_; the old origin is put back before
    // the clip ends.
    const UiPoint old_origin = render_->OffsetWindowOrg(render_offset_);
    root_->PaintContent(render_.get(), update);
    root_->PaintChildren(render_.get(), update);
    render_->SetWindowOrg(old_origin);
  }
  if (layered_) {
    UiRect corner;
    const UiRect opaque = AlphaRestoreRect(update, &corner);
    // Layered windows get opaque alpha back where AlphaRestoreRect requires it.
    if (!opaque.IsEmpty()) render_->RestoreAlpha(opaque, corner, 0);
  }
  platform::PresentBuffer picture;
  picture.pixels = reinterpret_cast<const uint32_t*>(render_->GetBits());
  picture.width = render_->GetWidth();
  picture.height = render_->GetHeight();
  picture.stride_bytes = picture.width * 4;
  picture.constant_alpha = static_cast<uint8_t>(layered_ ? alpha_ : 255);
  // Only what was repainted goes to the screen; the rest shows already.
  picture.changed = update;
  // Nothing is presented when the render context has no pixels.
  if (picture.pixels != nullptr) platform::UpdateLayeredWindow(hwnd_, picture);
  platform::EndPaint(hwnd_, &paint);
}

bool Window::ResizePicture(int width, int height) {
  // An unchanged size returns false, so the caller does not repaint everything.
  if (render_->GetWidth() == width && render_->GetHeight() == height) return false;
  if (width > 0 && height > 0) {
    // Memory from the window is tried first; if there is none or it does not fit, the picture is
    // resized on its own. An empty size always goes to Resize.
    if (auto memory = platform::GetWindowPictureMemory(hwnd_, width, height)) {
      if (render_->ResizeOnto(std::move(memory))) return true;
    }
  }
  return render_->Resize(width, height, true);
}

void Window::SizeWindowToContent() {
  // Only a pending layout of a root with at least one automatic side resizes the window.
  if (!need_arrange_ || !root_->NeedsArrange()) return;
  if (root_->GetFixedWidth() != kSizeAuto && root_->GetFixedHeight() != kSizeAuto) return;
  constexpr int kUnbounded = 99999;
  // The root is measured against 99999 on both sides and clamped to its limits; the maximum width
  // applies only when it is zero or more.
  UiSize size = root_->EstimateSize(UiSize{kUnbounded, kUnbounded});
  size.cx = std::max(size.cx, root_->GetMinWidth());
  if (root_->GetMaxWidth() >= 0) size.cx = std::min(size.cx, root_->GetMaxWidth());
  size.cy = std::max(size.cy, root_->GetMinHeight());
  size.cy = std::min(size.cy, root_->GetMaxHeight());
  UiRect window_rect;
  if (!platform::GetWindowRect(hwnd_, &window_rect)) return;
  // A side that stretches has no size of its own: the window keeps its size
  // on that side instead of collapsing.
  if (size.cx < 0) size.cx = window_rect.Width();
  if (size.cy < 0) size.cy = window_rect.Height();
  platform::MoveWindow(hwnd_, window_rect.left, window_rect.top, size.cx, size.cy, true);
}

// The part of the picture that must come out opaque however its pixels were
// drawn: inside the shadow, inside the alpha-fix corner, or the area of the
// previous initial size centred in the window.
UiRect Window::AlphaRestoreRect(const UiRect& update, UiRect* corner) const {
  *corner = UiRect{};
  const Box* root_box = dynamic_cast<const Box*>(root_);
  const UiRect inner = root_box != nullptr ? root_box->GetPosWithoutPadding() : root_->GetPos(true);
  // With a shadow attached and no render offset, the area inside the root's padding is made
  // opaque, and the corner is the padding plus one on each side.
  if (shadow_.IsShadowAttached() && render_offset_ == UiPoint{}) {
    if (root_box != nullptr && root_box->GetLayout() != nullptr) {
      const UiRect padding = root_box->GetLayout()->GetPadding();
      *corner = UiRect{padding.left + 1, padding.top + 1, padding.right + 1, padding.bottom + 1};
    }
    return IntersectRect(update, inner);
  }
  const UiRect& fix = alpha_fix_corner_;
  // Otherwise an alpha-fix corner shrinks the root's inner area by its four values.
  if (fix.left > 0 || fix.top > 0 || fix.right > 0 || fix.bottom > 0) {
    const UiRect shrunk{inner.left + fix.left, inner.top + fix.top, inner.right - fix.right,
                        inner.bottom - fix.bottom};
    return IntersectRect(update, shrunk);
  }
  // Otherwise a previous initial size gives a rectangle of that size around a point derived from
  // the window size less the shadow corners, inset by the edging.
  if (previous_init_size_.cx > 0 && previous_init_size_.cy > 0) {
    UiRect window_rect;
    platform::GetWindowRect(hwnd_, &window_rect);
    const UiRect c = shadow_.IsShadowAttached() ? shadow_.GetShadowCorner() : UiRect{};
    const int mx = (window_rect.Width() - c.left - c.right - c.left - c.right) / 2;
    const int my = (window_rect.Height() - c.top - c.bottom - c.top - c.bottom) / 2;
    const UiSize prev = previous_init_size_;
    return UiRect{edging_.left + mx - prev.cx / 2, edging_.top + my - prev.cy / 2,
                  prev.cx / 2 + mx - edging_.right, prev.cy / 2 + my - edging_.bottom};
  }
  // Without any of these, nothing is restored.
  return UiRect{};
}

void Window::CenterWindow() {
  if (hwnd_ == nullptr) return;
  UiRect rect;
  if (!platform::GetWindowRect(hwnd_, &rect)) return;
  const platform::HWND owner = platform::GetWindow(hwnd_, platform::GW_OWNER);
  std::optional<platform::MonitorInfo> monitor =
      platform::MonitorFromWindow(owner != nullptr ? owner : hwnd_);
  if (!monitor) monitor = platform::PrimaryMonitor();
  const UiRect work = monitor ? monitor->work : UiRect{};
  UiRect center = work;
  // The window is centred on its owner unless the owner is minimized, and otherwise on the
  // monitor's work area. With a work area from 0 to 1920 and a window 800 wide, x is 960 - 400 =
  // 560.
  if (owner != nullptr && !platform::IsIconic(owner)) platform::GetWindowRect(owner, &center);
  const int width = rect.Width();
  const int height = rect.Height();
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // Only a window without an owner is kept inside the work area.
  if (owner == nullptr) {
    x = StartWithin(x, width, work.left, work.right);
    y = StartWithin(y, height, work.top, work.bottom);
  }
  platform::SetWindowPos(hwnd_, nullptr, x, y, -1, -1,
                         platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

void Window::ResizeAboutCentre(UiSize size) {
  UiRect rect;
  if (hwnd_ == nullptr || size.cx <= 0 || size.cy <= 0 || !platform::GetWindowRect(hwnd_, &rect)) return;
  // The centre is kept: a window spanning 100 to 900 resized to 600 wide starts at 100 + 100 =
  // 200, then is moved into the work area if it would stick out.
  int x = rect.left + (rect.Width() - size.cx) / 2;
  int y = rect.top + (rect.Height() - size.cy) / 2;
  std::optional<platform::MonitorInfo> monitor = platform::MonitorFromWindow(hwnd_);
  if (!monitor) monitor = platform::PrimaryMonitor();
  if (monitor) {
    x = StartWithin(x, size.cx, monitor->work.left, monitor->work.right);
    y = StartWithin(y, size.cy, monitor->work.top, monitor->work.bottom);
  }
  platform::SetWindowPos(hwnd_, nullptr, x, y, size.cx, size.cy, platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

void Window::SetInitSize(int cx, int cy, bool scale_by_dpi) {
  if (scale_by_dpi) {
    const int scale = DpiManager::GetInstance()->GetScale();
    // The scale is a percentage: at 150, a width of 400 becomes 600.
    cx = MulDiv(cx, scale, 100);
    cy = MulDiv(cy, scale, 100);
  }
  // The shadow corners are added so the content keeps the requested size.
  if (shadow_.IsShadowAttached()) {
    const UiRect corner = shadow_.GetShadowCorner();
    cx += corner.left + corner.right;
    cy += corner.top + corner.bottom;
  }
  StoreInitSize(UiSize{cx, cy});
}

void Window::StoreInitSize(UiSize size) {
  // The earlier size is kept only when both its sides are non-zero; AlphaRestoreRect uses it.
  if (init_size_.cx != 0 && init_size_.cy != 0) previous_init_size_ = init_size_;
  init_size_ = size;
  // The window is resized at once only while no root is attached, keeping its position.
  if (root_ == nullptr && hwnd_ != nullptr) {
    platform::SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                           platform::SWP_NOACTIVATE | platform::SWP_NOZORDER |
                               platform::SWP_NOMOVE);
  }
}

}  // namespace ui
