/*
 * Implements the control's side of the handler's delegate: each engine event the handler reports
 * is passed to the owner's attached closure, and with none attached a neutral answer is returned
 * (false, kContinue or nothing). LoadURL loads at once when the browser exists; otherwise it
 * queues itself to run after creation and asks the concrete kind to create the browser. The main
 * frame's URL is kept in url_, and the main-URL closure fires only when the part before '#'
 * changes. Attaching either request question refreshes the handler's flag, so the engine holds
 * requests only while someone answers them.
 */
#include "browser/cef_control_base.h"

#include <utility>

#include "platform/text/utf_conversion.h"

namespace jov_comp {

namespace {

// The part of |url| before its first '#'. With no '#', find gives npos and substr keeps the whole
// string: "a/b#c" gives "a/b", "a/b" stays "a/b". The view points into |url|, so the string must
// outlive it.
std::string_view BeforeFragment(const std::string& url) {
  const size_t hash = url.find('#');
  return std::string_view(url).substr(0, hash);
}

}  // namespace

// Releasing here stops the handler from calling back into a control that is being destroyed.
CefControlBase::~CefControlBase() { ReleaseHandler(); }

// Safe to call twice: after the first call handler_ is empty and the second returns at once.
void CefControlBase::ReleaseHandler() {
  if (!handler_) return;
  // Other owners of the shared pointer may keep the handler alive after the reset, so its links
  // back to this control are cut first.
  handler_->SetHandlerDelegate(nullptr);
  handler_->SetHostWindow(nullptr);
  // The handler's end closes its browsers; a browser the engine delivers
  // after it has gone is closed on arrival.
  handler_.reset();
}

void CefControlBase::LoadURL(const std::string& url) {
  // With no handler yet, the URL is dropped and no load is queued.
  if (!handler_) return;
  // With the browser present the load goes straight to the handler. Otherwise the queued task
  // calls LoadURL again once the browser exists, and that call takes this first path. Each call
  // made before creation queues its own task.
  if (BrowserPtr browser = handler_->GetBrowser()) {
    handler_->LoadURL(browser, url);
    return;
  }
  // The withdrawal closure is dropped: a deferred load is not taken back.
  handler_->AddAfterCreateTask(WrapWeak([this, url] { LoadURL(url); }));
  // The first page to show asks for the browser.
  CreateBrowser();
}

void CefControlBase::ReCreateBrowser() { CreateBrowser(); }

void CefControlBase::DetachDevTools() {
  // The visibility closure fires only when the tools go from attached to detached, not on a
  // repeated detach.
  if (!dev_tools_attached_) return;
  SetDevToolsAttached(false);
}

// Notifies on every call, even when |attached| equals the stored state.
void CefControlBase::SetDevToolsAttached(bool attached) {
  dev_tools_attached_ = attached;
  if (dev_tools_visible_change_) dev_tools_visible_change_(attached);
}

void CefControlBase::OnAddressChange(const BrowserPtr& browser, bool main_frame,
                                     const std::string& url) {
  // Fires for every frame, subframes included, before the main-frame filter below.
  if (url_change_) url_change_(platform::UTF8ToUTF16(url));
  if (!main_frame) return;
  // Copied because url_ is overwritten on the next line and the comparison needs the old value.
  const std::string previous = url_;
  // When a browser is given, its own url is stored instead of the reported |url|.
  url_ = browser ? browser->url : url;
  // Fragment-only moves are not main URL changes: "x/p#a" to "x/p#b" fires nothing, while "x/p" to
  // "x/q" calls the closure with ("x/p", "x/q").
  if (main_url_change_ && BeforeFragment(previous) != BeforeFragment(url_))
    main_url_change_(previous, url_);
}

void CefControlBase::OnTitleChange(const BrowserPtr&, const std::string& title) {
  if (title_change_) title_change_(platform::UTF8ToUTF16(title));
}

void CefControlBase::OnLoadingStateChange(const BrowserPtr&, bool is_loading, bool can_go_back,
                                          bool can_go_forward) {
  if (loading_state_change_) loading_state_change_(is_loading, can_go_back, can_go_forward);
}

void CefControlBase::OnLoadStart(const BrowserPtr&) {
  if (load_start_) load_start_();
}

void CefControlBase::OnLoadEnd(const BrowserPtr&, int http_status_code) {
  if (load_end_) load_end_(http_status_code);
}

void CefControlBase::OnLoadError(const BrowserPtr&, int error_code, const std::string& error_text,
                                 const std::string& failed_url) {
  if (load_error_) load_error_(error_code, error_text, failed_url);
}

bool CefControlBase::OnBeforePopup(const BrowserPtr&, const std::string& target_url,
                                   bool user_gesture) {
  // An empty target or no closure answers false, so the control's browser does not show the
  // target.
  if (!before_popup_ || target_url.empty()) return false;
  return before_popup_(platform::UTF8ToUTF16(target_url), user_gesture);
}

void CefControlBase::OnAfterCreated(const BrowserPtr& browser) {
  if (after_created_) after_created_(browser);
}

void CefControlBase::OnBeforeClose(const BrowserPtr& browser) {
  if (before_close_) before_close_(browser);
}

void CefControlBase::OnBeforeDownload(const BrowserPtr& browser, const std::string& url,
                                      const std::string& suggested_name) {
  if (before_download_) before_download_(browser, url, suggested_name);
}

void CefControlBase::AttachBeforeResourceLoad(BeforeResourceLoadCallback callback) {
  before_resource_load_ = std::move(callback);
  // Called after the store so the handler sees the current pair. Clearing both closures turns the
  // questions off.
  UpdateRequestQuestions();
}

void CefControlBase::AttachBeforeBrowse(BeforeBrowseCallback callback) {
  before_browse_ = std::move(callback);
  UpdateRequestQuestions();
}

void CefControlBase::UpdateRequestQuestions() {
  // True while either closure is non-empty. Without a handler nothing is told.
  if (handler_) handler_->SetRequestQuestions(before_resource_load_ || before_browse_);
}

void CefControlBase::OnDownloadUpdated(const BrowserPtr& browser, const DownloadItem& item) {
  if (download_updated_) download_updated_(browser, item);
}

void CefControlBase::OnBeforeContextMenu(const BrowserPtr&, const ContextMenuParams& params,
                                         MenuModel& model) {
  if (before_context_menu_) before_context_menu_(params, model);
}

bool CefControlBase::OnContextMenuCommand(const BrowserPtr&, const ContextMenuParams& params,
                                          int command_id, int event_flags) {
  // False, meaning the command is not handled, when no closure is attached.
  return context_menu_command_ ? context_menu_command_(params, command_id, event_flags) : false;
}

bool CefControlBase::OnBeforeBrowse(const BrowserPtr& browser, const FrameInfo& frame,
                                    const ResourceRequest& request, bool is_redirect) {
  return before_browse_ ? before_browse_(browser, frame, request, is_redirect) : false;
}

ResourceLoadAnswer CefControlBase::OnBeforeResourceLoad(const BrowserPtr&,
                                                        const ResourceRequest& request) {
  // The redirect flag is always passed as false. With no closure, kContinue lets every request go
  // on.
  return before_resource_load_ ? before_resource_load_(request, false) : ResourceLoadAnswer::kContinue;
}

void CefControlBase::OnProtocolExecution(const BrowserPtr& browser, const std::string& url,
                                         bool& allow_os_execution) {
  if (protocol_execution_) protocol_execution_(browser, url, allow_os_execution);
}

bool CefControlBase::OnFileDialog(const BrowserPtr&, const FileDialogParams& params,
                                  const FileDialogCallbackPtr& callback) {
  return file_dialog_ ? file_dialog_(params, callback) : false;
}

bool CefControlBase::OnExecuteCppFunc(const std::string& function_name, const std::string& params,
                                      int page_callback_id, const BrowserPtr& browser) {
  // Without a bridge the page's call is reported as not handled.
  if (!bridge_) return false;
  return bridge_->ExecuteCppFunc(function_name, params, page_callback_id, browser);
}

bool CefControlBase::OnExecuteCppCallbackFunc(int launcher_callback_id, const std::string& json) {
  if (!bridge_) return false;
  return bridge_->ExecuteCppCallbackFunc(launcher_callback_id, json);
}

}  // namespace jov_comp
