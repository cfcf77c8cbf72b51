#include "browser/cef_control.h"

#include <algorithm>
#include <utility>

#include "base/thread/thread_registry.h"
#include "browser/cef_manager.h"
#include "browser/css_cursor.h"
#include "browser/popup_locator.h"
#include "platform/clipboard/clipboard.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "ui/dpi_manager.h"
#include "ui/event_args.h"
#include "ui/render/i_render_context.h"
#include "ui/window.h"

namespace jov_comp {

namespace {

constexpr platform::WPARAM kVirtualKeyF12 = platform::VK_F1 + 11;

platform::Point ClientPoint(platform::LPARAM lparam) {
  return platform::Point{platform::GetXLParam(lparam), platform::GetYLParam(lparam)};
}

}  // namespace

CefControl::CefControl() : input_([](uint32_t key) { return platform::GetKeyState(key); }) {
  // Decoded pictures come back to the UI thread, and only while the control
  // lives.
  std::weak_ptr<kbase::WeakFlag> flag = GetWeakFlag();
  decoder_ = std::make_unique<FrameDecoder>([this, flag](FrameDecoder::Picture picture) {
    auto shared = std::make_shared<FrameDecoder::Picture>(std::move(picture));
    kbase::ThreadRegistry::PostTask(
        kThreadUI, kbase::WeakCallback<std::function<void()>>(
                       flag, [this, shared] { OnPictureDecoded(std::move(*shared)); }));
  });
}

CefControl::~CefControl() {
  // The decoder thread ends first, so nothing is posted for this control
  // any more; then the window and the handler forget it.
  decoder_.reset();
  RemoveFilter();
  ReleaseHandler();
  popup_buffer_.Reset();
  view_buffer_.Reset();
}

void CefControl::RemoveFilter() {
  if (filter_window_ != nullptr) filter_window_->RemoveMessageFilter(this);
  filter_window_ = nullptr;
}

void CefControl::SetWindow(ui::Window* window, ui::Box* parent, bool init) {
  if (!handler_) {
    CefControlBase::SetWindow(window, parent, init);
    return;
  }
  RemoveFilter();
  CefControlBase::SetWindow(window, parent, init);
  if (window != nullptr) {
    window->AddMessageFilter(this);
    filter_window_ = window;
  }
  handler_->SetHostWindow(window != nullptr ? window->GetHWND() : nullptr);
}

void CefControl::Init() {
  if (!handler_ && GetWindow() != nullptr) {
    GetWindow()->AddMessageFilter(this);
    filter_window_ = GetWindow();
    handler_ = BrowserHandler::Create();
    handler_->SetHostWindow(GetWindow()->GetHWND());
    handler_->SetHandlerDelegate(this);
    handler_->SetTransparentPainting(transparent_painting);
    UpdateRequestQuestions();
    handler_->SetViewScale(ViewScale());
    const ui::UiRect rect = GetPos();
    if (!rect.IsEmpty()) handler_->SetViewRect(rect.left, rect.top, rect.right, rect.bottom);
    // The browser comes with the first page to show (LoadURL, developer
    // tools shown here): a view that never shows one, such as the
    // developer-tools view while the tools are off, costs the engine nothing.
  }
  if (!bridge_) bridge_ = std::make_shared<CefJSBridge>();
  DoInit();
}

void CefControl::CreateBrowser() {
  if (!handler_ || handler_->GetBrowser() || creating_browser_ || waiting_for_engine_) return;
  CefManager* manager = CefManager::GetInstance();
  if (manager->IsStarting()) {
    // The engine has not answered yet: the browser is made once it has, and
    // what was asked of it meanwhile waits in the handler.
    waiting_for_engine_ = true;
    manager->RunWhenStarted(WrapWeak([this] {
      waiting_for_engine_ = false;
      CreateBrowser();
    }));
    return;
  }
  creating_browser_ = handler_->CreateBrowser(WrapWeak([this] { OnCreateBrowserFailed(); }));
}

void CefControl::OnCreateBrowserFailed() {
  // The engine refused the browser: asked once more, then the view stays
  // empty until something asks again (ReCreateBrowser, the next page).
  creating_browser_ = false;
  if (create_retries_left_ <= 0) {
    create_retries_left_ = kCreateRetries;
    return;
  }
  --create_retries_left_;
  CreateBrowser();
}

void CefControl::OnAfterCreated(const BrowserPtr& browser) {
  creating_browser_ = false;
  create_retries_left_ = kCreateRetries;
  UpdatePainting(IsVisible() && painting_wanted_);
  CefControlBase::OnAfterCreated(browser);
}

double CefControl::ViewScale() const {
  const int scale = ui::DpiManager::GetInstance()->GetScale();
  return scale > 0 ? scale / 100.0 : 1.0;
}

void CefControl::SetPos(ui::UiRect rect) {
  CefControlBase::SetPos(rect);
  if (!handler_) return;
  handler_->SetViewScale(ViewScale());
  const ui::UiRect pos = GetPos();
  handler_->SetViewRect(pos.left, pos.top, pos.right, pos.bottom);
  // The engine keeps a drop-down's list on its screen: a screen no larger
  // than the view keeps the whole list in the view.
  CefManager::GetInstance()->LimitScreenTo(static_cast<int>(pos.Width() / ViewScale()),
                                           static_cast<int>(pos.Height() / ViewScale()));
}

void CefControl::SetFadeVisible(bool visible) {
  CefControlBase::SetFadeVisible(visible);
  painting_wanted_ = visible;
  UpdatePainting(visible);
}

void CefControl::SetInternalVisible(bool visible) {
  CefControlBase::SetInternalVisible(visible);
  UpdatePainting(IsVisible() && painting_wanted_);
}

void CefControl::SetVisible(bool visible) {
  CefControlBase::SetVisible(visible);
  painting_wanted_ = visible;
  UpdatePainting(IsVisible());
}

void CefControl::SetHostWindowShown(bool shown) {
  host_window_shown_ = shown;
  UpdatePainting(IsVisible() && painting_wanted_);
}

void CefControl::UpdatePainting(bool visible) {
  BrowserPtr browser = GetBrowser();
  // The screencast runs only while someone can see its pictures.
  const bool paint = visible && host_window_shown_;
  if (!browser || handler_->IsPaintingEnabled() == paint) return;
  handler_->SetPaintingEnabled(browser, paint);
}

void CefControl::OnPaint(const BrowserPtr&, const std::string& picture,
                         const Json::Value& metadata) {
  // A picture already on its way when the control was hidden is dropped.
  if (picture.empty() || !handler_ || !handler_->IsPaintingEnabled()) return;
  ResendHeldMove();
  if (metadata.isObject() && metadata["popup"].asBool()) {
    if (!popup_shown_) return;
    const Json::Value& anchor = metadata["anchor"];
    popup_anchor_ = ViewRect{anchor["x"].asInt(), anchor["y"].asInt(), anchor["width"].asInt(),
                             anchor["height"].asInt()};
    // Decoded here, in the order the pictures come: whether one shows every
    // move of the list's choice asked so far is known only now.
    if (std::optional<FrameDecoder::Picture> decoded = FrameDecoder::DecodePicture(picture))
      OnPopupPictureDecoded(std::move(*decoded));
    return;
  }
  decoder_->Decode(picture, ++view_pictures_queued_);
}

void CefControl::OnPopupShow(const BrowserPtr&, bool show) {
  popup_shown_ = show;
  popup_hover_moved_ = 0;
  popup_hover_deferred_ = false;
  popup_press_deferred_.reset();
  if (show) return;
  popup_rect_ = ViewRect{};
  popup_choice_row_ = ViewRect{};
  popup_buffer_.Reset();
  popup_picture_.reset();
  popup_picture_new_ = false;
  Invalidate();
}

void CefControl::OnPopupSize(const BrowserPtr&, const ViewRect& rect) {
  if (!rect.IsEmpty()) popup_rect_ = rect;
}

void CefControl::OnPopupPictureDecoded(FrameDecoder::Picture picture) {
  if (!popup_shown_ || !handler_) return;
  popup_picture_ = std::move(picture);
  popup_picture_new_ = true;
  popup_picture_current_ = handler_->IsPopupPictureCurrent();
  LocatePopup();
}

bool CefControl::LocatePopup() {
  // The pop-up is what the captured picture adds to the view's own. The
  // view's picture must show the page as the capture did: one older (a
  // field that just lost its focus ring, still decoding) differs from it
  // beside the list too, and the list was placed over that. A picture that
  // comes after the pop-up closed, or without a view picture of the same
  // size to compare with, is dropped.
  if (!popup_shown_ || !popup_picture_ || !handler_ || !handler_->IsPaintingEnabled() ||
      view_pictures_decoded_ != view_pictures_queued_ || !view_buffer_.valid() ||
      view_buffer_.width() != popup_picture_->width ||
      view_buffer_.height() != popup_picture_->height)
    return false;
  const FrameDecoder::Picture& picture = *popup_picture_;
  const ViewRect rect = PopupLocator::Find(view_buffer_.bits(), picture.pixels, picture.width,
                                           picture.height, popup_anchor_);
  // An area reaching across the drop-down holds page content the view's
  // picture does not show yet: the next view picture is compared again.
  if (!PopupLocator::HangsFromAnchor(rect, popup_anchor_)) return false;
  const bool new_picture = popup_picture_new_;
  if (!new_picture && rect == popup_rect_) return true;
  popup_picture_new_ = false;
  OnPopupSize(GetBrowser(), rect);
  if (!popup_buffer_.valid() || popup_buffer_.width() != rect.width ||
      popup_buffer_.height() != rect.height) {
    if (!popup_buffer_.Init(rect.width, rect.height)) return false;
  }
  const std::vector<uint32_t> list = PopupLocator::Crop(picture.pixels, picture.width, rect);
  // The highlighted row is the list's current choice: rows are counted from
  // it, wherever the list has scrolled.
  popup_choice_row_ = PopupLocator::FindHighlightedRow(list, rect.width, rect.height);
  popup_buffer_.Write(list, rect.width, rect.height);
  Invalidate();
  if (!new_picture) return true;
  // A picture taken after every move was handled shows the choice itself.
  if (popup_picture_current_) popup_hover_moved_ = 0;
  ++popup_pictures_;
  // The pointer moved on while the picture was made (a wheel notch's move
  // of the choice is left where it went).
  if (popup_hover_deferred_ && pointer_inside_) HoverPopupRow(last_point_);
  // A press made meanwhile counts from this picture; after a move the
  // hover just sent, from the next one.
  if (popup_press_deferred_ && handler_->IsPopupPictureCurrent()) {
    const platform::Point press = *popup_press_deferred_;
    popup_press_deferred_.reset();
    PickPopupRowNow(press);
  }
  return true;
}

void CefControl::OnPictureDecoded(FrameDecoder::Picture picture) {
  view_pictures_decoded_ = picture.number;
  if (!handler_ || !handler_->IsPaintingEnabled()) return;
  // A picture that could not be decoded leaves the view as it was; a list
  // waiting for the view's newest picture is located against that.
  if (picture.pixels.empty()) {
    LocatePopup();
    return;
  }
  if (!view_buffer_.valid() || view_buffer_.width() != picture.width ||
      view_buffer_.height() != picture.height) {
    if (!view_buffer_.Init(picture.width, picture.height)) return;
  }
  if (!view_buffer_.Write(picture.pixels, picture.width, picture.height)) return;
  ++painted_frames_;
  Invalidate();
  LocatePopup();
}

void CefControl::PaintContent(ui::IRenderContext* render, const ui::UiRect& paint_rect) {
  CefControlBase::PaintContent(render, paint_rect);
  if (!view_buffer_.valid() || !GetBrowser()) return;
  const ui::UiRect rect = GetPos();
  // A picture smaller than the control (the view is being resized) covers
  // what it covers; the rest keeps the control's own content.
  const int width = std::min(rect.Width(), view_buffer_.width());
  const int height = std::min(rect.Height(), view_buffer_.height());
  render->BitBlt(rect.left, rect.top, width, height, view_buffer_.dc(), 0, 0, ui::SRCCOPY);
  // The pop-up widget over the view, at its place; a part outside the view
  // is cut off.
  if (popup_rect_.IsEmpty() || !popup_buffer_.valid()) return;
  const int popup_x = std::max(popup_rect_.x, 0);
  const int popup_y = std::max(popup_rect_.y, 0);
  const int popup_width = std::min(popup_buffer_.width(), width - popup_x);
  const int popup_height = std::min(popup_buffer_.height(), height - popup_y);
  if (popup_width <= 0 || popup_height <= 0) return;
  render->BitBlt(rect.left + popup_x, rect.top + popup_y, popup_width, popup_height,
                 popup_buffer_.dc(), popup_x - popup_rect_.x, popup_y - popup_rect_.y,
                 ui::SRCCOPY);
}

bool CefControl::OnPopupList(platform::Point client_point) const {
  if (popup_rect_.IsEmpty() || !handler_->IsPopupOpen()) return false;
  const ui::UiRect rect = GetPos();
  const int x = client_point.x - rect.left;
  const int y = client_point.y - rect.top;
  return x >= popup_rect_.x && x < popup_rect_.x + popup_rect_.width && y >= popup_rect_.y &&
         y < popup_rect_.y + popup_rect_.height;
}

int CefControl::RowsFromChoice(platform::Point client_point) const {
  // Rows below (or above) the highlighted one, as the list shows them.
  const int offset = client_point.y - GetPos().top - popup_rect_.y - popup_choice_row_.y;
  return offset >= 0 ? offset / popup_choice_row_.height
                     : -((-offset + popup_choice_row_.height - 1) / popup_choice_row_.height);
}

void CefControl::HoverPopupRow(platform::Point client_point) {
  // The row under the pointer becomes the list's choice, as a desktop
  // browser's list highlights it; keys and a press then go on from there.
  // Rows are counted from a picture that shows every move sent so far.
  if (!OnPopupList(client_point) || popup_choice_row_.IsEmpty()) return;
  if (!handler_->IsPopupPictureCurrent()) {
    // Looked at again once the list's picture has come.
    popup_hover_deferred_ = true;
    return;
  }
  popup_hover_deferred_ = false;
  const int rows = RowsFromChoice(client_point);
  if (rows == 0) return;
  handler_->MovePopupChoice(GetBrowser(), rows);
  // Until a picture shows the move, the shown highlight lies |rows| away
  // from the list's choice.
  popup_hover_moved_ += rows;
}

void CefControl::ClosePopup() {
  // A press elsewhere, or the window losing the keyboard: the list closes
  // with the choice it opened with, as a desktop browser's does.
  if (!handler_->IsPopupOpen()) return;
  handler_->CancelPopup(GetBrowser());
}

bool CefControl::PickPopupRow(platform::Point client_point) {
  if (!OnPopupList(client_point)) return false;
  if (!handler_->IsPopupPictureCurrent()) {
    popup_press_deferred_ = client_point;
    return true;
  }
  PickPopupRowNow(client_point);
  return true;
}

void CefControl::PickPopupRowNow(platform::Point client_point) {
  const int y = client_point.y - GetPos().top - popup_rect_.y;
  if (!popup_choice_row_.IsEmpty()) {
    // Counted from the list's choice: where the picture shows it, moved by a
    // hover the picture does not show yet.
    handler_->PickPopupRowFromChoice(GetBrowser(), RowsFromChoice(client_point) - popup_hover_moved_);
  } else {
    // No row highlighted (nothing chosen yet): the list shows its top.
    handler_->PickPopupRow(GetBrowser(), (y + 0.5) / popup_rect_.height);
  }
}

void CefControl::HandleEvent(ui::EventArgs& event) {
  if (BrowserPtr browser = GetBrowser()) {
    if (event.Type == ui::kEventInternalSetFocus) handler_->SendFocusEvent(browser, true);
    if (event.Type == ui::kEventInternalKillFocus) handler_->SendFocusEvent(browser, false);
  }
  if (event.Type == ui::kEventInternalKillFocus || event.Type == ui::kEventInternalSetFocus) {
    // Modifiers pressed or released while the keys went elsewhere were not
    // seen: they are asked of the keyboard again.
    input_.ForgetKeys();
  }
  CefControlBase::HandleEvent(event);
}

void CefControl::OnCursorChange(const BrowserPtr&, const std::string& cursor) {
  cursor_ = CursorKindFromCss(cursor);
  // The page tells its cursor after the move that changed it: shown at once
  // while the pointer is over the view, not only at the next move.
  if (pointer_inside_ && IsVisible() && GetWindow() != nullptr) platform::SetCursor(cursor_);
}

bool CefControl::AttachDevTools(Control* view) {
  if (dev_tools_attached_) return false;
  const bool asked = AttachDevTools(view, true);
  if (asked) dev_tools_wanted_ = true;
  return asked;
}

bool CefControl::AttachDevTools(Control* view, bool may_restart) {
  auto* target = dynamic_cast<CefControl*>(view);
  if (dev_tools_attached_ || target == nullptr || target == this || !handler_) return false;
  // The engine serves its inspector page on its loopback port only while
  // developer tools are shown; without them enabled there are none to show.
  CefManager* manager = CefManager::GetInstance();
  if (!manager->dev_tools_enabled()) return false;
  if (manager->dev_tools_port() <= 0) {
    if (!may_restart) return false;
    // The engine is started again with its debugging server: this
    // control's page comes back, then its tools are shown.
    const std::string url = GetURL();
    manager->ServeDevTools(true);
    if (!manager->IsStarting()) return false;
    ReloadOnceStarted(this, url);
    std::weak_ptr<kbase::WeakFlag> view_flag = target->GetWeakFlag();
    manager->RunWhenStarted(WrapWeak([this, target, view_flag] {
      // Hidden again meanwhile: nothing to show.
      if (!view_flag.expired() && dev_tools_wanted_) AttachDevTools(target, false);
    }));
    return true;
  }
  BrowserPtr browser = GetBrowser();
  if (!browser) {
    // The page to inspect does not exist yet: try again once it does. Both
    // controls may be gone by then.
    std::weak_ptr<kbase::WeakFlag> view_flag = target->GetWeakFlag();
    handler_->AddAfterCreateTask(WrapWeak([this, target, view_flag] {
      // Hidden again meanwhile: nothing to show.
      if (!view_flag.expired() && dev_tools_wanted_) AttachDevTools(target, false);
    }));
    return true;
  }
  const std::string server = "127.0.0.1:" + std::to_string(manager->dev_tools_port());
  target->LoadURL("http://" + server + "/devtools/inspector.html?ws=" + server + "/devtools/page/" +
                  browser->target_id);
  dev_tools_view_ = target;
  dev_tools_view_flag_ = target->GetWeakFlag();
  SetDevToolsAttached(true);
  return true;
}

void CefControl::ReloadOnceStarted(CefControl* control, const std::string& url) {
  if (url.empty()) return;
  std::weak_ptr<kbase::WeakFlag> flag = control->GetWeakFlag();
  CefManager::GetInstance()->RunWhenStarted([control, flag, url] {
    if (!flag.expired()) control->LoadURL(url);
  });
}

void CefControl::DetachDevTools() {
  // Tools still on their way (the engine restarting, the page not there
  // yet) are given up as well.
  if (!dev_tools_attached_ && !dev_tools_wanted_) return;
  dev_tools_wanted_ = false;
  CefControl* view = dev_tools_view_flag_.expired() ? nullptr : dev_tools_view_;
  dev_tools_view_ = nullptr;
  dev_tools_view_flag_.reset();
  CefControlBase::DetachDevTools();
  // The debugging server closes with the tools: the engine is started again
  // without it, this control's page comes back and the view leaves the
  // inspector.
  const std::string url = GetURL();
  CefManager* manager = CefManager::GetInstance();
  manager->ServeDevTools(false);
  if (!manager->IsStarting()) {
    if (view != nullptr) view->LoadURL("about:blank");
    return;
  }
  ReloadOnceStarted(this, url);
  if (view != nullptr) ReloadOnceStarted(view, "about:blank");
}

bool CefControl::IsPasteKey(uint32_t virtual_key) const {
  const bool control = input_.IsDown(platform::VK_CONTROL);
  const bool shift = input_.IsDown(platform::VK_SHIFT);
  if (input_.IsDown(platform::VK_MENU)) return false;
  // Ctrl+V (with Shift too: paste as plain text, which is all there is) and
  // Shift+Insert.
  return (control && virtual_key == 'V') || (shift && !control && virtual_key == platform::VK_INSERT);
}

void CefControl::PasteFrom(platform::Clipboard* clipboard) {
  const std::optional<std::string> text = clipboard->GetText();
  if (text) handler_->InsertText(GetBrowser(), *text);
}

bool CefControl::Inside(platform::Point point) const {
  const ui::UiRect rect = GetPos();
  if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom) return false;
  // Only the view the pointer is over takes it: another control laid on top
  // (such as a second view in the same place) has the point instead.
  const ui::Window* window = GetWindow();
  return window == nullptr || window->FindControlAtPoint(ui::UiPoint{point.x, point.y}) == this;
}

void CefControl::SendMouse(const std::string& type, platform::Point client_point,
                           const std::string& button, int click_count, platform::WPARAM wparam) {
  last_point_ = client_point;
  const ui::UiRect rect = GetPos();
  const double scale = handler_->view_scale();
  const double x = (client_point.x - rect.left) / scale;
  const double y = (client_point.y - rect.top) / scale;
  handler_->DispatchInput(GetBrowser(), "Input.dispatchMouseEvent",
                          input_.MouseEvent(type, x, y, button, click_count, wparam));
}

void CefControl::EndCutPress(platform::WPARAM wparam) {
  // The window lost the mouse while a button held in the view was down (a
  // drag cut short): the page gets the release where the pointer was last,
  // so nothing stays pressed there. The button's own release, should it
  // still come, is then not sent a second time.
  if (pressed_button_.empty() || !GetBrowser()) return;
  const std::string button = pressed_button_;
  pressed_button_.clear();
  swallow_release_ = true;
  SendMouse("mouseReleased", last_point_, button, last_click_count_, wparam);
  last_click_count_ = 1;
}

void CefControl::ResendHeldMove() {
  if (held_move_resends_left_ == 0) return;
  if (pressed_button_.empty() || !GetBrowser()) {
    held_move_resends_left_ = 0;
    return;
  }
  --held_move_resends_left_;
  SendMouse("mouseMoved", held_move_point_, "none", 0, held_move_wparam_);
}

void CefControl::SendPointerLeave(platform::WPARAM wparam) {
  // A point outside the view: the page's hover ends.
  handler_->DispatchInput(GetBrowser(), "Input.dispatchMouseEvent",
                          input_.MouseEvent("mouseMoved", -1, -1, "none", 0, wparam));
}

platform::LRESULT CefControl::MessageHandler(platform::UINT message, platform::WPARAM wparam,
                                             platform::LPARAM lparam, bool& handled) {
  handled = false;
  if (!IsVisible() || !IsEnabled()) return 0;
  // The developer-tools key works while the view waits for its page too
  // (the engine restarting for the tools).
  if ((message == platform::WM_KEYDOWN || message == platform::WM_KEYUP) && IsFocused() &&
      HandleDevToolsKey(message, wparam)) {
    handled = true;
    return 0;
  }
  if (!GetBrowser()) return 0;
  switch (message) {
    case platform::WM_CANCELMODE:
    case platform::WM_CAPTURECHANGED:
      // Left for every view of the window to see (a capture lost concerns
      // each that held a button).
      EndCutPress(wparam);
      if (message == platform::WM_CANCELMODE) ClosePopup();
      return 0;
    case platform::WM_KILLFOCUS:
      // The window lost the keyboard: an open list closes, as it does when
      // a desktop browser's window loses it.
      ClosePopup();
      return 0;
    case platform::WM_SETCURSOR: {
      platform::Point cursor;
      if (!platform::GetCursorPos(&cursor) || !platform::ScreenToClient(GetWindow()->GetHWND(), &cursor))
        return 0;
      if (!Inside(cursor)) return 0;
      platform::SetCursor(cursor_);
      handled = true;
      return 0;
    }
    case platform::WM_KEYDOWN:
    case platform::WM_KEYUP:
    case platform::WM_CHAR:
    case platform::WM_SYSKEYDOWN:
    case platform::WM_SYSKEYUP:
    case platform::WM_SYSCHAR: {
      if (!IsFocused()) return 0;
      if (HandlePopupEscape(message, wparam)) {
        handled = true;
        return 0;
      }
      if (message == platform::WM_KEYDOWN && IsPasteKey(static_cast<uint32_t>(wparam))) {
        // The engine's own clipboard holds only what its pages copied: a
        // paste takes the desktop's text instead.
        PasteFrom(platform::GetClipboard());
        handled = true;
        return 0;
      }
      // Keys move the open pop-up's choice: its picture is taken again once
      // the engine has handled the key.
      if (std::optional<Json::Value> event = input_.KeyEvent(message, wparam, lparam))
        handler_->DispatchKeyEvent(GetBrowser(), *event);
      handled = true;
      return 0;
    }
    default:
      HandleMouseMessage(message, wparam, lparam, handled);
      return 0;
  }
}

bool CefControl::HandleDevToolsKey(platform::UINT message, platform::WPARAM wparam) {
  if (!dev_tools_key_ || wparam != kVirtualKeyF12) return false;
  if (message == platform::WM_KEYDOWN) {
    // Run later: the closure may restart the engine and hide this view.
    kbase::ThreadRegistry::PostTask(kThreadUI, WrapWeak([this] {
      if (dev_tools_key_) dev_tools_key_();
    }));
  }
  return message == platform::WM_KEYDOWN || message == platform::WM_KEYUP;
}

bool CefControl::HandlePopupEscape(platform::UINT message, platform::WPARAM wparam) {
  const bool escape = wparam == platform::VK_ESCAPE;
  if (message == platform::WM_KEYDOWN && escape && handler_->IsPopupOpen()) {
    // The list closes with the choice it opened with, not the one the
    // arrows or the pointer moved to; the rest of this key stays here.
    handler_->CancelPopup(GetBrowser());
    swallow_escape_ = true;
    return true;
  }
  if (!swallow_escape_) return false;
  if (message == platform::WM_CHAR && escape) return true;
  if (message == platform::WM_KEYUP && escape) {
    swallow_escape_ = false;
    return true;
  }
  return false;
}

bool CefControl::HandleMouseMessage(platform::UINT message, platform::WPARAM wparam,
                                    platform::LPARAM lparam, bool& handled) {
  const platform::Point point = ClientPoint(lparam);
  const bool captured = platform::GetCapture() == GetWindow()->GetHWND();
  switch (message) {
    case platform::WM_MOUSEMOVE:
      if (!Inside(point) && !captured) {
        if (pointer_inside_) {
          // Moved onto another control of the window: the page sees the
          // pointer leave.
          pointer_inside_ = false;
          SendPointerLeave(wparam);
        }
        return false;
      }
      pointer_inside_ = Inside(point);
      if (pointer_inside_ && OnPopupList(point)) {
        // Over the open list, which the page does not see: its row under
        // the pointer is highlighted.
        last_point_ = point;
        HoverPopupRow(point);
        return true;
      }
      SendMouse("mouseMoved", point, "none", 0, wparam);
      held_move_resends_left_ = InputEventBuilder::MouseButtons(wparam) != 0 ? kHeldMoveResends : 0;
      held_move_point_ = point;
      held_move_wparam_ = wparam;
      return true;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN: {
      if (!Inside(point)) {
        // A press elsewhere in the window closes the open list.
        ClosePopup();
        return false;
      }
      SetFocus();
      if (PickPopupRow(point)) {
        swallow_release_ = true;
        return true;
      }
      if (handler_->IsPopupOpen()) {
        // A press on the page beside the open list only closes it, as in a
        // desktop browser; the page does not get it.
        ClosePopup();
        swallow_release_ = true;
        return true;
      }
      const char* button = message == platform::WM_LBUTTONDOWN   ? "left"
                           : message == platform::WM_RBUTTONDOWN ? "right"
                                                                 : "middle";
      last_click_count_ = 1;
      swallow_release_ = false;
      pressed_button_ = button;
      held_move_resends_left_ = 0;
      SendMouse("mousePressed", point, button, 1, wparam);
      return true;
    }
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONUP:
    case platform::WM_MBUTTONUP: {
      if (!Inside(point) && !captured) return false;
      if (swallow_release_) {
        swallow_release_ = false;
        return true;
      }
      const char* button = message == platform::WM_LBUTTONUP   ? "left"
                           : message == platform::WM_RBUTTONUP ? "right"
                                                               : "middle";
      SendMouse("mouseReleased", point, button, last_click_count_, wparam);
      last_click_count_ = 1;
      pressed_button_.clear();
      held_move_resends_left_ = 0;
      // The middle button pastes the desktop's primary selection where it
      // was pressed (the press put the caret there); the page holds back
      // the engine's own paste of its last selection.
      if (message == platform::WM_MBUTTONUP && Inside(point)) PasteFrom(platform::GetPrimarySelection());
      return true;
    }
    case platform::WM_LBUTTONDBLCLK:
    case platform::WM_RBUTTONDBLCLK:
    case platform::WM_MBUTTONDBLCLK: {
      if (!Inside(point)) return false;
      // The second press of a double click, with its own button.
      const char* button = message == platform::WM_LBUTTONDBLCLK   ? "left"
                           : message == platform::WM_RBUTTONDBLCLK ? "right"
                                                                   : "middle";
      last_click_count_ = 2;
      swallow_release_ = false;
      pressed_button_ = button;
      held_move_resends_left_ = 0;
      SendMouse("mousePressed", point, button, 2, wparam);
      handled = true;
      return true;
    }
    case platform::WM_MOUSEWHEEL:
    case platform::WM_MOUSEHWHEEL: {
      platform::Point client{platform::GetXLParam(lparam), platform::GetYLParam(lparam)};
      if (!platform::ScreenToClient(GetWindow()->GetHWND(), &client) || !Inside(client)) return false;
      const int delta = platform::GetWheelDelta(wparam);
      if (message == platform::WM_MOUSEWHEEL && OnPopupList(client)) {
        // Over the open list: the engine's list takes no wheel (the page
        // would scroll and close it), so a notch moves its choice three rows,
        // and the list scrolls with it.
        handler_->MovePopupChoice(GetBrowser(), -delta * kPopupWheelRows / platform::WHEEL_DELTA);
        handled = true;
        return true;
      }
      const ui::UiRect rect = GetPos();
      const double scale = handler_->view_scale();
      Json::Value event = input_.MouseEvent("mouseWheel", (client.x - rect.left) / scale,
                                            (client.y - rect.top) / scale, "none", 0, wparam);
      // A notch away from the user (up) scrolls up: a negative deltaY. A
      // horizontal notch to the right is a positive deltaX; with Shift the
      // vertical wheel scrolls sideways, up going left.
      const bool sideways = message == platform::WM_MOUSEHWHEEL;
      const bool shifted = !sideways && (wparam & platform::MK_SHIFT) != 0;
      event["deltaX"] = sideways ? delta : (shifted ? -delta : 0);
      event["deltaY"] = sideways || shifted ? 0 : -delta;
      handler_->DispatchInput(GetBrowser(), "Input.dispatchMouseEvent", event);
      handled = true;
      return true;
    }
    case platform::WM_MOUSELEAVE:
      // The message carries no point: the page is told the pointer left when
      // it was last seen inside. The window keeps its own hover handling.
      if (!pointer_inside_) return false;
      pointer_inside_ = false;
      SendPointerLeave(0);
      return true;
    default:
      return false;
  }
}

}  // namespace jov_comp
