#pragma once
// The engine client of one browser control: it creates the control's
// browser (a page target of the engine with its own protocol session), keeps
// the control's browsers and the current one, keeps the engine manager's
// browser count, answers in place what the engine would ask (JavaScript
// dialogs are dismissed, pop-up windows refused, downloads denied) and
// relays every other event to its delegate, the control.
//
// Everything runs on the UI thread: the transport posts the engine's events
// there, so questions such as "open this pop-up?" are decided there too.

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/callback/weak_callback.h"
#include "browser/file_dialog_callback.h"
#include "browser/unregisted_callback_list.h"

namespace jov_comp {

class BrowserHandler;
class FileChooser;

// One browser: a page target of the engine and its session.
struct Browser {
  int identifier = 0;
  std::string target_id;
  std::string session_id;
  std::string url;         // the main frame's URL as last reported
  int status = 0;          // HTTP status of the main document being loaded
  // A navigation the launcher asked for (LoadURL, Reload) is under way: a
  // page's "leave this page?" question does not hold it back. Set until the
  // main frame commits, or stops loading after it started.
  bool launcher_navigation = false;
  bool launcher_navigation_started = false;
  bool loading = false;
  bool crashed = false;
  bool closed = false;
  // The display scale (in percent) of the engine's screen its window lies on.
  int screen_percent = 100;
  std::weak_ptr<BrowserHandler> handler;
};
using BrowserPtr = std::shared_ptr<Browser>;

// A rectangle of the view in device pixels.
struct ViewRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const ViewRect&) const = default;
};

// A request the engine is about to make for a page.
struct ResourceRequest {
  std::string url;
  std::string method;
  // As the engine names it: "Document", "Image", "Script", "XHR", ...
  std::string resource_type;
  Json::Value headers;
};

// The frame a navigation is for.
struct FrameInfo {
  std::string identifier;
  bool is_main = false;
};

// The answer to a resource load: it goes ahead or it is cancelled.
enum class ResourceLoadAnswer { kCancel, kContinue };

// A download a page started. The engine denies every download, so each
// one ends cancelled without a byte written.
struct DownloadItem {
  std::string guid;
  std::string url;
  std::string suggested_name;
  std::string state;  // "inProgress", "completed" or "canceled", as the engine reports
  int64_t received_bytes = 0;
  int64_t total_bytes = 0;
  bool IsInProgress() const { return state == "inProgress"; }
  bool IsComplete() const { return state == "completed"; }
  bool IsCanceled() const { return state == "canceled"; }
};

// What a page's file input asks to choose.
enum class FileDialogMode { kOpen, kOpenMultiple, kOpenFolder };
struct FileDialogParams {
  FileDialogMode mode = FileDialogMode::kOpen;
  std::string title;
  std::string default_file_path;
  // The input's "accept" entries: extensions (".png") and media types.
  std::vector<std::string> accept_filters;
  int selected_accept_filter = 0;
};


// The context menu a page would show, and the menu model. The engine shows
// no menu of its own and never asks about one.
struct ContextMenuParams {
  int x = 0;
  int y = 0;
  std::string link_url;
  std::string selection_text;
  bool is_editable = false;
};
struct MenuModel {
  std::vector<std::pair<int, std::string>> items;  // command id, label
  void Clear() { items.clear(); }
};

// Codes of load errors, as the engine numbers its network errors.
int LoadErrorCodeFromName(const std::string& error_text);

class BrowserHandler : public std::enable_shared_from_this<BrowserHandler>,
                       public virtual kbase::SupportWeakCallback {
 public:
  // What the control learns of its browser. Every operation runs on the UI
  // thread.
  class HandlerDelegate : public virtual kbase::SupportWeakCallback {
   public:
    ~HandlerDelegate() override = default;
    // A picture of the view: PNG or JPEG bytes as the engine encoded them.
    // With "popup" set in |metadata| it shows the view with the engine's
    // pop-up widget open over it, anchored at "anchor" (x, y, width,
    // height in view pixels).
    virtual void OnPaint(const BrowserPtr& /*browser*/, const std::string& /*picture*/,
                         const Json::Value& /*metadata*/) {}
    // The engine's pop-up widget (a drop-down's open list) opened or closed.
    virtual void OnPopupShow(const BrowserPtr& /*browser*/, bool /*show*/) {}
    // Where the pop-up widget lies in the view.
    virtual void OnPopupSize(const BrowserPtr& /*browser*/, const ViewRect& /*rect*/) {}
    virtual void OnAddressChange(const BrowserPtr& /*browser*/, bool /*main_frame*/,
                                 const std::string& /*url*/) {}
    virtual void OnTitleChange(const BrowserPtr& /*browser*/, const std::string& /*title*/) {}
    virtual void OnCursorChange(const BrowserPtr& /*browser*/, const std::string& /*cursor*/) {}
    virtual void OnLoadingStateChange(const BrowserPtr& /*browser*/, bool /*is_loading*/,
                                      bool /*can_go_back*/, bool /*can_go_forward*/) {}
    virtual void OnLoadStart(const BrowserPtr& /*browser*/) {}
    virtual void OnLoadEnd(const BrowserPtr& /*browser*/, int /*http_status_code*/) {}
    virtual void OnLoadError(const BrowserPtr& /*browser*/, int /*error_code*/,
                             const std::string& /*error_text*/, const std::string& /*failed_url*/) {}
    // True: the handler loads |target_url| into the current browser.
    // |user_gesture|: the page asked while handling a click or a key.
    virtual bool OnBeforePopup(const BrowserPtr& /*browser*/, const std::string& /*target_url*/,
                               bool /*user_gesture*/) {
      return false;
    }
    virtual void OnAfterCreated(const BrowserPtr& /*browser*/) {}
    virtual void OnBeforeClose(const BrowserPtr& /*browser*/) {}
    virtual void OnRenderProcessTerminated(const BrowserPtr& /*browser*/, const std::string& /*status*/) {}
    // A download the engine refused (downloads never start).
    virtual void OnBeforeDownload(const BrowserPtr& /*browser*/, const std::string& /*url*/,
                                  const std::string& /*suggested_name*/) {}
    // The state of such a download: it ends cancelled.
    virtual void OnDownloadUpdated(const BrowserPtr& /*browser*/, const DownloadItem& /*item*/) {}
    // Never raised: the engine shows no context menu.
    virtual void OnBeforeContextMenu(const BrowserPtr& /*browser*/, const ContextMenuParams& /*params*/,
                                     MenuModel& /*model*/) {}
    virtual bool OnContextMenuCommand(const BrowserPtr& /*browser*/, const ContextMenuParams& /*params*/,
                                      int /*command_id*/, int /*event_flags*/) {
      return false;
    }
    // A navigation of a frame (a document request, also after a redirect).
    // True cancels it.
    virtual bool OnBeforeBrowse(const BrowserPtr& /*browser*/, const FrameInfo& /*frame*/,
                                const ResourceRequest& /*request*/, bool /*is_redirect*/) {
      return false;
    }
    // Any request of the page, after OnBeforeBrowse let a navigation go on.
    virtual ResourceLoadAnswer OnBeforeResourceLoad(const BrowserPtr& /*browser*/,
                                                    const ResourceRequest& /*request*/) {
      return ResourceLoadAnswer::kContinue;
    }
    // A page navigates to a scheme the engine does not handle (mailto:,
    // steam:, ...). Setting |allow_os_execution| hands the URL to the
    // desktop's opener.
    virtual void OnProtocolExecution(const BrowserPtr& /*browser*/, const std::string& /*url*/,
                                     bool& /*allow_os_execution*/) {}
    // A page's file input wants files. True: the delegate answers through
    // |callback|; false: the desktop's file chooser (zenity) is shown.
    virtual bool OnFileDialog(const BrowserPtr& /*browser*/, const FileDialogParams& /*params*/,
                              const FileDialogCallbackPtr& /*callback*/) {
      return false;
    }
    virtual bool OnExecuteCppFunc(const std::string& /*function_name*/, const std::string& /*params*/,
                                  int /*page_callback_id*/, const BrowserPtr& /*browser*/) {
      return false;
    }
    virtual bool OnExecuteCppCallbackFunc(int /*launcher_callback_id*/, const std::string& /*json*/) {
      return false;
    }
  };

  // Document requests remembered at most at once.
  static constexpr size_t kMaxDocumentRequests = 1024;
  // A page call's payload above this is dropped unread.
  static constexpr size_t kMaxBindingPayload = 1u << 20;

  static std::shared_ptr<BrowserHandler> Create();
  ~BrowserHandler() override;

  void SetHostWindow(void* window) { host_window_ = window; }
  void SetHandlerDelegate(HandlerDelegate* delegate);
  // The control's rectangle; the view takes its size.
  void SetViewRect(int left, int top, int right, int bottom);

  // Asks the engine for a browser; it arrives later (OnAfterCreated). When
  // the engine answers the creation or the attachment with an error,
  // |failed| runs instead (on the UI thread, while the handler lives).
  bool CreateBrowser(std::function<void()> failed = nullptr);
  BrowserPtr GetBrowser() const { return current_; }
  std::function<void()> AddAfterCreateTask(const std::function<void()>& task);
  void CloseAllBrowser();
  bool IsFocusedNodeEditable() const { return focused_node_editable_; }
  // Page calls waiting for the launcher's answer.
  size_t pending_page_calls() const { return page_calls_.size(); }

  // Operations on a browser of this handler.
  void LoadURL(const BrowserPtr& browser, const std::string& url);
  void Reload(const BrowserPtr& browser);
  // Evaluates |expression| in the browser's main frame (tests, the control).
  void EvaluateScript(const BrowserPtr& browser, const std::string& expression,
                      std::function<void(const Json::Value* result)> done);
  // Starts or stops the pictures of the view (OnPaint): PNG with its alpha
  // for a transparent view, JPEG (cheaper to make and to decode) otherwise.
  void SetPaintingEnabled(const BrowserPtr& browser, bool enabled);
  bool IsPaintingEnabled() const { return painting_; }
  // A transparent view lets the window show through where the page draws no
  // background; set before the browser exists, applied to every browser.
  void SetTransparentPainting(bool transparent) { transparent_ = transparent; }
  // Device pixels per CSS pixel: the view rectangle is in device pixels, the
  // page lays out at that size divided by the scale.
  void SetViewScale(double scale);
  double view_scale() const { return view_scale_; }
  // Input for the browser's page: an Input.* command of the protocol with
  // its parameters (mouse coordinates in CSS pixels).
  void DispatchInput(const BrowserPtr& browser, const std::string& method,
                     const Json::Value& params);
  // A key for the page (Input.dispatchKeyEvent's parameters); an open
  // list's picture is taken again once the engine has handled it.
  void DispatchKeyEvent(const BrowserPtr& browser, const Json::Value& params);
  // The engine draws its pop-up widget only into a captured picture of the
  // view, not into the view's stream of pictures: while one is open, each
  // call asks for such a picture (one at a time; a call meanwhile asks for
  // one more once it has come), which reaches the delegate's OnPaint.
  void CapturePopup(const BrowserPtr& browser);
  bool IsPopupOpen() const { return popup_open_; }
  // The engine's pop-up takes no pointer input: a press on it picks the row
  // at |fraction| of its height for the page, and the list closes.
  void PickPopupRow(const BrowserPtr& browser, double fraction);
  // The same, for a list that may have scrolled: the row |rows_below| rows
  // below the one the list shows highlighted (its current choice; above
  // when negative).
  void PickPopupRowFromChoice(const BrowserPtr& browser, int rows_below);
  // Moves the open list's choice |rows| rows down (up when negative), as
  // its arrow keys do; the list scrolls with it.
  void MovePopupChoice(const BrowserPtr& browser, int rows);
  // Closes the open list without a pick: the select gets back the choice
  // the list opened with, as a desktop browser's Escape gives it.
  void CancelPopup(const BrowserPtr& browser);
  // The last picture of the open list shows every move of its choice asked
  // so far: no move waits for the engine, no picture is being taken.
  bool IsPopupPictureCurrent() const {
    return popup_moves_in_flight_ == 0 && !popup_capturing_ && !popup_capture_again_;
  }
  // Asks the engine to hold each request of the pages for OnBeforeBrowse
  // and OnBeforeResourceLoad; without it requests go ahead unasked (held
  // requests wait for the UI thread, so they are held only when someone
  // answers).
  void SetRequestQuestions(bool ask);
  // Puts chosen files into the file input |backend_node_id| of the page.
  void SetFileInputFiles(const BrowserPtr& browser, int backend_node_id,
                         const std::vector<std::string>& file_paths);
  // Types |text| into the page's focused field at its caret, as a paste
  // would put it there (nothing when no field has the focus).
  void InsertText(const BrowserPtr& browser, const std::string& text);
  // Whether the page behaves as focused (caret, focus events) while the
  // control holds the window's focus.
  void SendFocusEvent(const BrowserPtr& browser, bool focused);

  // The page bridge's ways into a page: the answer of a page call, and a
  // call of a function the page registered, answered through the delegate's
  // OnExecuteCppCallbackFunc when it returns an object.
  void AnswerPageCall(const BrowserPtr& browser, int page_callback_id, bool error,
                      const std::string& result);
  void CallPageFunction(const BrowserPtr& browser, const std::string& name,
                        const std::string& params, int launcher_callback_id);

  // From the engine manager.
  void HandleSessionEvent(const std::string& session_id, const std::string& method,
                          const Json::Value& params);
  void HandleTargetGone(const std::string& target_id);
  void HandleTargetCrashed(const std::string& target_id, const std::string& status);
  void HandleFrameReady(const std::string& session_id);

 private:
  BrowserHandler() = default;
  static void CloseTarget(const std::string& target_id);
  BrowserPtr FindBySession(const std::string& session_id) const;
  BrowserPtr FindByTarget(const std::string& target_id) const;
  void Attach(const std::string& target_id, std::function<void()> failed);
  void SetUpSession(const std::string& target_id, const std::string& session_id);
  void BrowserCreated(const BrowserPtr& browser);
  // Tells the delegate and runs the after-created tasks (the first page).
  void AnnounceBrowser(const BrowserPtr& browser);
  void BrowserClosed(const BrowserPtr& browser);
  void HandleBinding(const BrowserPtr& browser, const Json::Value& params);
  void HandlePopup(const BrowserPtr& browser, const Json::Value& message);
  // The engine handled a key sent to the list of |generation|: its picture
  // is taken again.
  void PopupMoveHandled(const BrowserPtr& browser, uint64_t generation);
  // Closes the open list and calls the page's pick with |arguments|.
  void PickPopupRowBy(const BrowserPtr& browser, const std::string& arguments);
  // Presses and releases |key|; |handled| runs once the engine has handled
  // the release.
  void TapKey(const BrowserPtr& browser, const char* key, int virtual_key,
              std::function<void(const Json::Value* result, const Json::Value* error)> handled = nullptr);
  void HandleRequestPaused(const BrowserPtr& browser, const Json::Value& params);
  void HandleNavigationRequest(const BrowserPtr& browser, const std::string& url);
  void HandleDownloadProgress(const BrowserPtr& browser, const Json::Value& params);
  void HandleFileChooser(const BrowserPtr& browser, const Json::Value& params);
  void AskFileDialog(const BrowserPtr& browser, int backend_node_id, FileDialogParams params);
  void ApplyRequestQuestions(const BrowserPtr& browser);
  void ForgetFileChooser(FileChooser* chooser);
  void HandleWindowOpen(const BrowserPtr& browser, const std::string& url, bool user_gesture);
  void ReportLoadingState(const BrowserPtr& browser, bool loading);
  void MarkLauncherNavigation(const BrowserPtr& browser);
  void NoteDocumentRequest(const Json::Value& params);
  // The address of a document request, forgotten now (empty when unknown).
  std::string TakeDocumentRequest(const std::string& request_id);
  void ApplyViewSize(const BrowserPtr& browser);
  // The page's metrics at the view's size and scale, and the screencast
  // restarted at that size.
  void ApplyViewMetrics(const BrowserPtr& browser);
  // Clears the engine's default page background for a transparent view.
  void ApplyTransparentBackground(const BrowserPtr& browser);
  void Command(const BrowserPtr& browser, const std::string& method, const Json::Value& params,
               std::function<void(const Json::Value* result, const Json::Value* error)> done =
                   nullptr);

  // A page call waiting for its answer: the page's own id in the context
  // (document) it came from.
  struct PageCall {
    int context_id;
    int page_id;
  };

  void* host_window_ = nullptr;
  HandlerDelegate* delegate_ = nullptr;
  BrowserPtr current_;
  std::vector<BrowserPtr> browsers_;
  int view_width_ = 0;
  int view_height_ = 0;
  double view_scale_ = 1.0;
  bool transparent_ = false;
  bool focused_node_editable_ = false;
  bool painting_ = false;
  bool request_questions_ = false;
  std::map<std::string, DownloadItem> downloads_;
  std::vector<std::unique_ptr<FileChooser>> file_choosers_;
  bool popup_open_ = false;
  bool popup_capturing_ = false;
  bool popup_capture_again_ = false;
  // Moves of the open list's choice whose keys the engine has not handled.
  int popup_moves_in_flight_ = 0;
  // The Escape that closes the open list was sent (a pick or a cancel).
  bool popup_closing_ = false;
  // Counts the lists opened and closed, so that a key's answer is matched
  // with the list it was sent to.
  uint64_t popup_generation_ = 0;
  ViewRect popup_anchor_;
  UnregistedCallbackList<std::function<void()>> after_created_;
  std::map<int, PageCall> page_calls_;
  // The documents being requested (any frame's), by request, so that a
  // failed one is reported with its own address.
  std::map<std::string, std::string> document_requests_;
  int next_page_call_ = 0;
};

}  // namespace jov_comp
