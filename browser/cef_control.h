#pragma once
// The browser control the launcher uses: the engine renders the page off
// screen, its pictures are decoded on a thread of their own and painted into
// the control like any other content, and a message filter on the window
// turns the window's mouse and keyboard messages into the engine's input.
// The view follows the control's size and the display's scale; a hidden
// control gets no pictures.

#include <memory>
#include <optional>
#include <string>

#include "browser/cef_control_base.h"
#include "browser/frame_decoder.h"
#include "browser/input_event_builder.h"
#include "browser/paint_buffer.h"
#include "platform/window/window_backend.h"
#include "ui/i_ui_message_filter.h"

namespace platform {
class Clipboard;
}  // namespace platform

namespace jov_comp {

class CefControl : public CefControlBase, public ui::IUIMessageFilter {
 public:
  CefControl();
  ~CefControl() override;

  // Set before the control joins its window: the page's own background is
  // cleared and the pictures keep their alpha.
  bool transparent_painting = false;

  // ui::Control
  void SetWindow(ui::Window* window, ui::Box* parent, bool init) override;
  void Init() override;
  void SetPos(ui::UiRect rect) override;
  void SetFadeVisible(bool visible) override;
  void SetInternalVisible(bool visible) override;
  void SetVisible(bool visible) override;
  void SetHostWindowShown(bool shown) override;
  void PaintContent(ui::IRenderContext* render, const ui::UiRect& paint_rect) override;
  void HandleEvent(ui::EventArgs& event) override;

  // CefControlBase
  // Shows the engine's inspector for this control's page in |view|, another
  // CefControl, once this control's browser exists; an engine running
  // without its debugging server is started again with it (the pages come
  // back). False when |view| is no such control or developer tools are not
  // enabled. Detached, the engine is started again without the server.
  bool AttachDevTools(Control* view) override;
  void DetachDevTools() override;
  void CreateBrowser() override;

  // BrowserHandler::HandlerDelegate
  void OnPaint(const BrowserPtr& browser, const std::string& picture,
               const Json::Value& metadata) override;
  void OnPopupShow(const BrowserPtr& browser, bool show) override;
  void OnPopupSize(const BrowserPtr& browser, const ViewRect& rect) override;
  void OnCursorChange(const BrowserPtr& browser, const std::string& cursor) override;
  void OnAfterCreated(const BrowserPtr& browser) override;

  // ui::IUIMessageFilter
  platform::LRESULT MessageHandler(platform::UINT message, platform::WPARAM wparam,
                                   platform::LPARAM lparam, bool& handled) override;

  // A browser has been asked of the engine and has not arrived yet.
  bool IsCreatingBrowser() const { return creating_browser_; }
  // Pictures painted into the control so far (a hidden control takes none).
  int painted_frame_count() const { return painted_frames_; }
  // The page sends pictures: its screencast runs.
  bool IsPaintingEnabled() const { return handler_ && handler_->IsPaintingEnabled(); }
  // The picture's pixel at a point of the view (premultiplied ARGB).
  uint32_t ViewPixelAt(int x, int y) { return view_buffer_.PixelAt(x, y); }
  // Pictures of the engine's pop-up widget painted so far.
  int popup_picture_count() const { return popup_pictures_; }
  // Where the engine's pop-up widget lies in the view; empty while none is
  // shown.
  const ViewRect& popup_rect() const { return popup_rect_; }
  // The list's picture shows every move of its choice asked so far.
  bool IsPopupPictureSettled() const {
    return handler_ && handler_->IsPopupPictureCurrent() && popup_hover_moved_ == 0;
  }

 private:
  void OnCreateBrowserFailed();
  // |may_restart|: the engine may be started again with its debugging
  // server (once: an engine that came back without it shows no tools).
  bool AttachDevTools(Control* view, bool may_restart);
  // |control| loads |url| once the restarted engine has answered.
  static void ReloadOnceStarted(CefControl* control, const std::string& url);
  void OnPictureDecoded(FrameDecoder::Picture picture);
  void OnPopupPictureDecoded(FrameDecoder::Picture picture);
  // Finds the list in the last captured picture against the view's newest
  // picture; true when the area found was taken.
  bool LocatePopup();
  // The point lies on the open pop-up widget.
  bool OnPopupList(platform::Point client_point) const;
  // A press on the pop-up widget picks its row there, or once the list's
  // picture shows every move of its choice; true when it was one.
  bool PickPopupRow(platform::Point client_point);
  // Picks the row at the point, counted from the list's picture.
  void PickPopupRowNow(platform::Point client_point);
  // Rows from the list's highlighted row to the one at the point.
  int RowsFromChoice(platform::Point client_point) const;
  // The pointer over the open list moves its choice to the row there.
  void HoverPopupRow(platform::Point client_point);
  // Closes the open list with the choice it opened with.
  void ClosePopup();
  // Escape while the list is open closes it with its first choice; its
  // release and character are kept from the page. True when taken.
  bool HandlePopupEscape(platform::UINT message, platform::WPARAM wparam);
  // F12 runs the developer-tools key's closure; true when taken.
  bool HandleDevToolsKey(platform::UINT message, platform::WPARAM wparam);
  // Pictures flow while the control shows in a window in sight and the
  // browser exists.
  void UpdatePainting(bool visible);
  void RemoveFilter();
  // Ctrl+V or Shift+Insert (with the keyboard's state now).
  bool IsPasteKey(uint32_t virtual_key) const;
  // Types the text of |clipboard| into the page's focused field.
  void PasteFrom(platform::Clipboard* clipboard);
  // The point lies in the view and the view is the topmost control there.
  bool Inside(platform::Point client_point) const;
  double ViewScale() const;
  void SendMouse(const std::string& type, platform::Point client_point, const std::string& button,
                 int click_count, platform::WPARAM wparam);
  void SendPointerLeave(platform::WPARAM wparam);
  void EndCutPress(platform::WPARAM wparam);
  // Sends the latest move made with a button held once more, as long as
  // pictures that follow it are owed one (see held_move_resends_left_).
  void ResendHeldMove();
  bool HandleMouseMessage(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam,
                          bool& handled);

  // The view that shows this control's developer tools, while they are
  // attached, and its lifetime.
  CefControl* dev_tools_view_ = nullptr;
  // Tools were asked for and not hidden since (they may still be on their
  // way: the engine restarting, the page not there yet).
  bool dev_tools_wanted_ = false;
  std::weak_ptr<kbase::WeakFlag> dev_tools_view_flag_;
  PaintBuffer view_buffer_;
  // The engine's pop-up widget: its last picture, where it lies, and the
  // drop-down it belongs to (all in view pixels).
  PaintBuffer popup_buffer_;
  ViewRect popup_rect_;
  ViewRect popup_anchor_;
  // The list's highlighted row (its current choice) in the list's picture;
  // empty when none shows.
  ViewRect popup_choice_row_;
  // Rows a wheel notch moves the open list's choice.
  static constexpr int kPopupWheelRows = 3;
  bool popup_shown_ = false;
  // The release of a press that picked a row of the pop-up stays here.
  bool swallow_release_ = false;
  // The release of an Escape that closed the pop-up stays here.
  bool swallow_escape_ = false;
  // Rows the pointer moved the list's choice by that no picture shows yet.
  int popup_hover_moved_ = 0;
  // A pointer move over the list waited for its picture.
  bool popup_hover_deferred_ = false;
  // A press on the list waits for a picture that shows every move of its
  // choice: rows counted from an older one (the list before a move, or
  // the last list's picture come late) would pick a row off.
  std::optional<platform::Point> popup_press_deferred_;
  // The last captured picture with the list; it is compared with the view's
  // picture of the same moment, so it waits while a newer view picture is
  // still being decoded, and is compared again when one comes.
  std::optional<FrameDecoder::Picture> popup_picture_;
  // Not located yet; and whether it showed every move of the choice asked
  // when it came.
  bool popup_picture_new_ = false;
  bool popup_picture_current_ = false;
  // View pictures handed to the decoder, and the number of the last one
  // back from it.
  uint64_t view_pictures_queued_ = 0;
  uint64_t view_pictures_decoded_ = 0;
  std::unique_ptr<FrameDecoder> decoder_;
  InputEventBuilder input_;
  ui::Window* filter_window_ = nullptr;
  // A browser was asked of the engine and has not arrived yet.
  bool creating_browser_ = false;
  // A browser the engine refused is asked for once more.
  static constexpr int kCreateRetries = 1;
  int create_retries_left_ = kCreateRetries;
  // Asked for a browser while the engine was still starting.
  bool waiting_for_engine_ = false;
  bool painting_wanted_ = true;
  bool host_window_shown_ = true;
  int painted_frames_ = 0;
  int popup_pictures_ = 0;
  platform::CursorKind cursor_ = platform::CursorKind::kArrow;
  // The last point sent inside the view, so a leave can be told to the page.
  bool pointer_inside_ = false;
  // The click count of the last press, repeated by its release.
  int last_click_count_ = 1;
  // The button held down in the view ("left", "right", "middle"; empty when
  // none) and the last point sent to the page.
  std::string pressed_button_;
  platform::Point last_point_{};
  // The engine's thumb drag (a scroll bar) takes one move a frame and drops
  // the moves that reach it before its next frame begins; with the pointer
  // then at rest, the page would stay short of it for good. So the latest
  // move made with a button held is sent again after each of the next few
  // pictures: a picture comes once the engine has drawn a frame, and the
  // move sent after it falls in a later one. A move to the same point drags
  // nothing further.
  static constexpr int kHeldMoveResends = 2;
  int held_move_resends_left_ = 0;
  platform::Point held_move_point_{};
  platform::WPARAM held_move_wparam_ = 0;
};

}  // namespace jov_comp
