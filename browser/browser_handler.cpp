#include "browser/browser_handler.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "browser/cef_manager.h"
#include "browser/client_app.h"
#include "base/thread/thread_registry.h"
#include "browser/file_chooser.h"
#include "platform/clipboard/clipboard.h"
#include "platform/process/process.h"
#include "platform/window/window_api.h"

namespace jov_comp {

namespace {

std::string QuoteForScript(const std::string& text) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, Json::Value(text));
}

// The engine sends pictures as base64 text.
bool DecodeBase64(const std::string& text, std::string* bytes) {
  if (text.size() % 4 != 0) return false;
  bytes->resize(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes->data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  bytes->resize(static_cast<size_t>(n) - padding);
  return true;
}

// Schemes the engine loads itself; a navigation to any other is handed to
// the protocol question.
bool IsEngineScheme(const std::string& url) {
  static const char* const kSchemes[] = {"http:", "https:", "about:", "data:", "blob:",
                                         "javascript:", "file:", "filesystem:"};
  std::string lower = url.substr(0, 12);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* scheme : kSchemes)
    if (lower.rfind(scheme, 0) == 0) return true;
  return false;
}

std::vector<std::string> SplitAccept(const std::string& accept) {
  std::vector<std::string> filters;
  size_t start = 0;
  while (start <= accept.size()) {
    size_t end = accept.find(',', start);
    if (end == std::string::npos) end = accept.size();
    std::string entry = accept.substr(start, end - start);
    const size_t first = entry.find_first_not_of(" \t");
    const size_t last = entry.find_last_not_of(" \t");
    if (first != std::string::npos) filters.push_back(entry.substr(first, last - first + 1));
    start = end + 1;
  }
  return filters;
}

bool IsMainFrame(const BrowserPtr& browser, const Json::Value& frame_id) {
  // The main frame of a page target carries the target's id.
  return frame_id.asString() == browser->target_id;
}

}  // namespace

int LoadErrorCodeFromName(const std::string& error_text) {
  static const std::map<std::string, int> kCodes = {
      {"net::ERR_FAILED", -2},
      {"net::ERR_ABORTED", -3},
      {"net::ERR_INVALID_ARGUMENT", -4},
      {"net::ERR_INVALID_HANDLE", -5},
      {"net::ERR_FILE_NOT_FOUND", -6},
      {"net::ERR_TIMED_OUT", -7},
      {"net::ERR_FILE_TOO_BIG", -8},
      {"net::ERR_UNEXPECTED", -9},
      {"net::ERR_ACCESS_DENIED", -10},
      {"net::ERR_NOT_IMPLEMENTED", -11},
      {"net::ERR_BLOCKED_BY_CLIENT", -20},
      {"net::ERR_CONNECTION_CLOSED", -100},
      {"net::ERR_CONNECTION_RESET", -101},
      {"net::ERR_CONNECTION_REFUSED", -102},
      {"net::ERR_CONNECTION_ABORTED", -103},
      {"net::ERR_CONNECTION_FAILED", -104},
      {"net::ERR_NAME_NOT_RESOLVED", -105},
      {"net::ERR_INTERNET_DISCONNECTED", -106},
      {"net::ERR_SSL_PROTOCOL_ERROR", -107},
      {"net::ERR_ADDRESS_INVALID", -108},
      {"net::ERR_ADDRESS_UNREACHABLE", -109},
      {"net::ERR_SSL_CLIENT_AUTH_CERT_NEEDED", -110},
      {"net::ERR_TUNNEL_CONNECTION_FAILED", -111},
      {"net::ERR_NO_SSL_VERSIONS_ENABLED", -112},
      {"net::ERR_SSL_VERSION_OR_CIPHER_MISMATCH", -113},
      {"net::ERR_SSL_RENEGOTIATION_REQUESTED", -114},
      {"net::ERR_CERT_COMMON_NAME_INVALID", -200},
      {"net::ERR_CERT_DATE_INVALID", -201},
      {"net::ERR_CERT_AUTHORITY_INVALID", -202},
      {"net::ERR_CERT_CONTAINS_ERRORS", -203},
      {"net::ERR_CERT_NO_REVOCATION_MECHANISM", -204},
      {"net::ERR_CERT_UNABLE_TO_CHECK_REVOCATION", -205},
      {"net::ERR_CERT_REVOKED", -206},
      {"net::ERR_CERT_INVALID", -207},
      {"net::ERR_INVALID_URL", -300},
      {"net::ERR_DISALLOWED_URL_SCHEME", -301},
      {"net::ERR_UNKNOWN_URL_SCHEME", -302},
      {"net::ERR_TOO_MANY_REDIRECTS", -310},
      {"net::ERR_UNSAFE_REDIRECT", -311},
      {"net::ERR_UNSAFE_PORT", -312},
      {"net::ERR_INVALID_RESPONSE", -320},
      {"net::ERR_INVALID_CHUNKED_ENCODING", -321},
      {"net::ERR_METHOD_NOT_SUPPORTED", -322},
      {"net::ERR_UNEXPECTED_PROXY_AUTH", -323},
      {"net::ERR_EMPTY_RESPONSE", -324},
      {"net::ERR_RESPONSE_HEADERS_TOO_BIG", -325},
      {"net::ERR_CACHE_MISS", -400},
      {"net::ERR_INSECURE_RESPONSE", -501},
  };
  auto it = kCodes.find(error_text);
  return it == kCodes.end() ? -2 : it->second;
}

std::shared_ptr<BrowserHandler> BrowserHandler::Create() {
  return std::shared_ptr<BrowserHandler>(new BrowserHandler());
}

BrowserHandler::~BrowserHandler() {
  // Open file choosers close; their threads end before the handler does.
  file_choosers_.clear();
  // Browsers still open when their handler goes are closed now: nothing
  // would report their end later, so they leave the count here.
  CefManager* manager = CefManager::GetInstance();
  for (const BrowserPtr& browser : browsers_) {
    manager->RemoveTarget(browser->target_id, browser->session_id);
    if (browser->closed) continue;
    browser->closed = true;
    CloseTarget(browser->target_id);
    manager->DecrementBrowserCount();
  }
}

void BrowserHandler::CloseTarget(const std::string& target_id) {
  Json::Value params;
  params["targetId"] = target_id;
  CefManager::GetInstance()->SendCommand("Target.closeTarget", params, "", nullptr);
}

void BrowserHandler::SetHandlerDelegate(HandlerDelegate* delegate) { delegate_ = delegate; }

void BrowserHandler::SetViewRect(int left, int top, int right, int bottom) {
  view_width_ = right - left;
  view_height_ = bottom - top;
  if (current_) ApplyViewSize(current_);
}

void BrowserHandler::SetViewScale(double scale) {
  if (scale <= 0 || scale == view_scale_) return;
  view_scale_ = scale;
  if (current_) ApplyViewSize(current_);
}

void BrowserHandler::ApplyViewSize(const BrowserPtr& browser) {
  if (view_width_ <= 0 || view_height_ <= 0) return;
  const int percent = EngineScreens::Percent(view_scale_);
  if (percent != browser->screen_percent) {
    // The engine paints at the scale of the screen the page's window lies
    // on: the window moves to the screen of the view's scale first, the
    // metrics and the screencast follow once it is there.
    browser->screen_percent = percent;
    CefManager::GetInstance()->PlaceOnScreen(browser->target_id, view_scale_, WrapWeak([this, browser] {
      if (browser->closed) return;
      ApplyViewMetrics(browser);
      // A page loaded on the screen before places its drop-down lists by
      // that screen's scale until it loads again.
      if (!browser->url.empty() && browser->url != "about:blank") Reload(browser);
    }));
    return;
  }
  ApplyViewMetrics(browser);
}

void BrowserHandler::ApplyViewMetrics(const BrowserPtr& browser) {
  if (view_width_ <= 0 || view_height_ <= 0) return;
  Json::Value metrics;
  // The page lays out in CSS pixels; the pictures come at the view's own
  // (device) size.
  metrics["width"] = std::max(1, static_cast<int>(view_width_ / view_scale_));
  metrics["height"] = std::max(1, static_cast<int>(view_height_ / view_scale_));
  // On a screen of the view's scale the page takes the screen's own (0: no
  // override); the engine places a drop-down's list by it.
  metrics["deviceScaleFactor"] =
      browser->screen_percent == EngineScreens::Percent(view_scale_) && browser->screen_percent != 100
          ? 0.0
          : view_scale_;
  metrics["mobile"] = false;
  Command(browser, "Emulation.setDeviceMetricsOverride", metrics);
  // A running screencast keeps the size it started with: restart it.
  if (painting_ && browser == current_) SetPaintingEnabled(browser, true);
}

void BrowserHandler::DispatchInput(const BrowserPtr& browser, const std::string& method,
                                   const Json::Value& params) {
  Command(browser, method, params);
}

void BrowserHandler::InsertText(const BrowserPtr& browser, const std::string& text) {
  if (text.empty()) return;
  Json::Value params;
  params["text"] = text;
  Command(browser, "Input.insertText", params);
}

void BrowserHandler::SendFocusEvent(const BrowserPtr& browser, bool focused) {
  Json::Value params;
  params["enabled"] = focused;
  Command(browser, "Emulation.setFocusEmulationEnabled", params);
}

void BrowserHandler::Command(
    const BrowserPtr& browser, const std::string& method, const Json::Value& params,
    std::function<void(const Json::Value* result, const Json::Value* error)> done) {
  if (!browser || browser->closed) return;
  CefManager::CommandCallback callback;
  if (done) callback = WrapWeak(std::move(done));
  CefManager::GetInstance()->SendCommand(method, params, browser->session_id, callback);
}

bool BrowserHandler::CreateBrowser(std::function<void()> failed) {
  Json::Value params;
  params["url"] = "about:blank";
  auto self = weak_from_this();
  return CefManager::GetInstance()->SendCommand(
      "Target.createTarget", params, "",
      [self, failed](const Json::Value* result, const Json::Value*) {
        auto handler = self.lock();
        if (!result) {
          if (handler && failed) failed();
          return;
        }
        const std::string target_id = (*result)["targetId"].asString();
        // A browser that arrives after its handler has gone is closed.
        if (handler)
          handler->Attach(target_id, failed);
        else
          CloseTarget(target_id);
      });
}

void BrowserHandler::Attach(const std::string& target_id, std::function<void()> failed) {
  CefManager::GetInstance()->AddTarget(target_id, weak_from_this());
  Json::Value params;
  params["targetId"] = target_id;
  params["flatten"] = true;
  auto self = weak_from_this();
  CefManager::GetInstance()->SendCommand(
      "Target.attachToTarget", params, "",
      [self, target_id, failed](const Json::Value* result, const Json::Value*) {
        auto handler = self.lock();
        if (!handler || !result) {
          // A target this handler cannot use is closed, not left behind.
          CefManager::GetInstance()->RemoveTarget(target_id, "");
          CloseTarget(target_id);
          if (handler && failed) failed();
          return;
        }
        handler->SetUpSession(target_id, (*result)["sessionId"].asString());
      });
}

void BrowserHandler::SetUpSession(const std::string& target_id, const std::string& session_id) {
  static int next_identifier = 1;
  auto browser = std::make_shared<Browser>();
  browser->identifier = next_identifier++;
  browser->target_id = target_id;
  browser->session_id = session_id;
  browser->handler = weak_from_this();
  CefManager* manager = CefManager::GetInstance();
  manager->AddSession(session_id, weak_from_this());
  const Json::Value none(Json::objectValue);
  // The engine runs a session's commands in order: the binding and the page
  // object stand before any later navigation, so the page object exists
  // before any page script.
  Command(browser, "Page.enable", none);
  Command(browser, "Network.enable", none);
  Command(browser, "Runtime.enable", none);
  Command(browser, "Inspector.enable", none);
  // A page's file input asks the handler instead of opening nothing.
  Json::Value intercept;
  intercept["enabled"] = true;
  Command(browser, "Page.setInterceptFileChooserDialog", intercept);
  ApplyRequestQuestions(browser);
  Json::Value binding;
  binding["name"] = ClientApp::kBindingName;
  Command(browser, "Runtime.addBinding", binding);
  Json::Value script;
  script["source"] = ClientApp::PageObjectScript();
  auto self = weak_from_this();
  // Sent without the handler's weak guard: when the handler has gone by the
  // answer, the new browser must still be closed.
  manager->SendCommand("Page.addScriptToEvaluateOnNewDocument", script, session_id,
          [self, browser](const Json::Value*, const Json::Value*) {
            if (auto handler = self.lock()) {
              handler->BrowserCreated(browser);
            } else {
              CefManager::GetInstance()->RemoveTarget(browser->target_id, browser->session_id);
              CloseTarget(browser->target_id);
            }
          });
}

void BrowserHandler::BrowserCreated(const BrowserPtr& browser) {
  browsers_.push_back(browser);
  if (current_ && current_ != browser && painting_) SetPaintingEnabled(current_, false);
  current_ = browser;
  CefManager::GetInstance()->IncrementBrowserCount();
  ApplyTransparentBackground(browser);
  const int percent = EngineScreens::Percent(view_scale_);
  if (percent != browser->screen_percent) {
    // The window goes to the screen of the view's scale before any page
    // loads into it: a page loaded on another screen places its drop-down
    // lists by that screen's scale for good.
    browser->screen_percent = percent;
    CefManager::GetInstance()->PlaceOnScreen(browser->target_id, view_scale_, WrapWeak([this, browser] {
      if (browser->closed) return;
      ApplyViewMetrics(browser);
      AnnounceBrowser(browser);
    }));
    return;
  }
  ApplyViewSize(browser);
  AnnounceBrowser(browser);
}

void BrowserHandler::AnnounceBrowser(const BrowserPtr& browser) {
  if (delegate_) delegate_->OnAfterCreated(browser);
  after_created_.RunCallbacks();
}

void BrowserHandler::ApplyTransparentBackground(const BrowserPtr& browser) {
  if (!transparent_) return;
  Json::Value clear;
  clear["color"]["r"] = 0;
  clear["color"]["g"] = 0;
  clear["color"]["b"] = 0;
  clear["color"]["a"] = 0;
  Command(browser, "Emulation.setDefaultBackgroundColorOverride", clear);
}

void BrowserHandler::BrowserClosed(const BrowserPtr& browser) {
  if (browser->closed) return;
  browser->closed = true;
  CefManager::GetInstance()->DecrementBrowserCount();
  CefManager::GetInstance()->RemoveTarget(browser->target_id, browser->session_id);
  for (auto it = browsers_.begin(); it != browsers_.end(); ++it) {
    if (*it != browser) continue;
    browsers_.erase(it);
    if (current_ == browser) {
      current_ = browsers_.empty() ? nullptr : browsers_.back();
      if (current_) Reload(current_);
    }
    break;
  }
  if (delegate_) delegate_->OnBeforeClose(browser);
}

std::function<void()> BrowserHandler::AddAfterCreateTask(const std::function<void()>& task) {
  return after_created_.AddCallback(task);
}

void BrowserHandler::CloseAllBrowser() {
  for (const BrowserPtr& browser : browsers_) {
    Json::Value params;
    params["targetId"] = browser->target_id;
    // The engine's answer to the close is the browser's end as well: the
    // target's own end event does not come in every state of the page.
    const std::string target_id = browser->target_id;
    CefManager::GetInstance()->SendCommand(
        "Target.closeTarget", params, "",
        WrapWeak([this, target_id](const Json::Value* result, const Json::Value*) {
          if (result) HandleTargetGone(target_id);
        }));
  }
}

void BrowserHandler::LoadURL(const BrowserPtr& browser, const std::string& url) {
  Json::Value params;
  params["url"] = url;
  MarkLauncherNavigation(browser);
  Command(browser, "Page.navigate", params);
}

void BrowserHandler::Reload(const BrowserPtr& browser) {
  MarkLauncherNavigation(browser);
  Command(browser, "Page.reload", Json::Value(Json::objectValue));
}

void BrowserHandler::MarkLauncherNavigation(const BrowserPtr& browser) {
  if (!browser) return;
  browser->launcher_navigation = true;
  browser->launcher_navigation_started = false;
}

void BrowserHandler::NoteDocumentRequest(const Json::Value& params) {
  // Bounded: entries whose end the engine never reported do not pile up.
  if (document_requests_.size() >= kMaxDocumentRequests) document_requests_.clear();
  // A redirect keeps its request and moves it to the new address.
  document_requests_[params["requestId"].asString()] = params["request"]["url"].asString();
}

std::string BrowserHandler::TakeDocumentRequest(const std::string& request_id) {
  auto it = document_requests_.find(request_id);
  if (it == document_requests_.end()) return std::string();
  std::string url = std::move(it->second);
  document_requests_.erase(it);
  return url;
}

void BrowserHandler::EvaluateScript(const BrowserPtr& browser, const std::string& expression,
                                    std::function<void(const Json::Value* result)> done) {
  Json::Value params;
  params["expression"] = expression;
  params["returnByValue"] = true;
  params["userGesture"] = true;
  params["awaitPromise"] = true;
  Command(browser, "Runtime.evaluate", params,
          [done](const Json::Value* result, const Json::Value*) {
            if (!done) return;
            if (result && !result->isMember("exceptionDetails"))
              done(&(*result)["result"]);
            else
              done(nullptr);
          });
}

void BrowserHandler::SetPaintingEnabled(const BrowserPtr& browser, bool enabled) {
  painting_ = enabled;
  Json::Value params(Json::objectValue);
  if (enabled) {
    params["format"] = transparent_ ? "png" : "jpeg";
    if (!transparent_) params["quality"] = 90;
    params["everyNthFrame"] = 1;
    if (view_width_ > 0 && view_height_ > 0) {
      params["maxWidth"] = view_width_;
      params["maxHeight"] = view_height_;
    }
    Command(browser, "Page.startScreencast", params);
  } else {
    Command(browser, "Page.stopScreencast", params);
  }
}

void BrowserHandler::AnswerPageCall(const BrowserPtr& browser, int page_callback_id, bool error,
                                    const std::string& result) {
  auto it = page_calls_.find(page_callback_id);
  if (it == page_calls_.end()) return;
  // Each call is answered once: the entry goes with its answer.
  const PageCall call = it->second;
  page_calls_.erase(it);
  if (!browser || browser->closed) return;
  // The answer runs only in the document that asked: once that document is
  // gone (navigated away), its context id is gone with it and nothing runs.
  Json::Value params;
  params["expression"] = std::string("window.") + ClientApp::kAnswerFunction + "(" +
                         std::to_string(call.page_id) + "," + (error ? "true" : "false") + "," +
                         QuoteForScript(result) + ")";
  params["contextId"] = call.context_id;
  Command(browser, "Runtime.evaluate", params);
}

void BrowserHandler::CallPageFunction(const BrowserPtr& browser, const std::string& name,
                                      const std::string& params, int launcher_callback_id) {
  const std::string expression = std::string("window.") + ClientApp::kCallJsFunction + "(" +
                                 QuoteForScript(name) + "," + QuoteForScript(params) + ")";
  auto weak = WrapWeak([this, launcher_callback_id](const Json::Value* result) {
    if (!result || !(*result)["value"].isString() || !delegate_) return;
    delegate_->OnExecuteCppCallbackFunc(launcher_callback_id, (*result)["value"].asString());
  });
  EvaluateScript(browser, expression, weak);
}

BrowserPtr BrowserHandler::FindBySession(const std::string& session_id) const {
  for (const BrowserPtr& browser : browsers_)
    if (browser->session_id == session_id) return browser;
  return nullptr;
}

BrowserPtr BrowserHandler::FindByTarget(const std::string& target_id) const {
  for (const BrowserPtr& browser : browsers_)
    if (browser->target_id == target_id) return browser;
  return nullptr;
}

void BrowserHandler::HandleTargetGone(const std::string& target_id) {
  if (BrowserPtr browser = FindByTarget(target_id)) BrowserClosed(browser);
}

void BrowserHandler::HandleTargetCrashed(const std::string& target_id, const std::string& status) {
  BrowserPtr browser = FindByTarget(target_id);
  if (!browser || browser->crashed) return;
  browser->crashed = true;
  if (delegate_) delegate_->OnRenderProcessTerminated(browser, status);
}

void BrowserHandler::HandleFrameReady(const std::string& session_id) {
  EnginePipe::Frame frame;
  if (!CefManager::GetInstance()->TakeFrame(session_id, &frame)) return;
  BrowserPtr browser = FindBySession(session_id);
  if (!browser) return;
  if (delegate_) {
    std::string picture;
    if (DecodeBase64(frame.data, &picture)) delegate_->OnPaint(browser, picture, frame.metadata);
  }
  // Acknowledged only now that the UI thread took it: the engine sends the
  // next picture when this one was used.
  Json::Value ack;
  ack["sessionId"] = frame.frame_number;
  Command(browser, "Page.screencastFrameAck", ack);
}

void BrowserHandler::ReportLoadingState(const BrowserPtr& browser, bool loading) {
  browser->loading = loading;
  auto self = WrapWeak([this, browser, loading](const Json::Value* result, const Json::Value*) {
    if (!delegate_) return;
    bool back = false, forward = false;
    if (result) {
      const int index = (*result)["currentIndex"].asInt();
      back = index > 0;
      forward = index + 1 < static_cast<int>((*result)["entries"].size());
    }
    delegate_->OnLoadingStateChange(browser, loading, back, forward);
  });
  Command(browser, "Page.getNavigationHistory", Json::Value(Json::objectValue), self);
}

void BrowserHandler::HandleSessionEvent(const std::string& session_id, const std::string& method,
                                        const Json::Value& params) {
  BrowserPtr browser = FindBySession(session_id);
  if (!browser) return;
  if (method == "Page.javascriptDialogOpening") {
    // An open dialog blocks its page: every alert, confirm and prompt is
    // dismissed at once and never shown. A "leave this page?" question is
    // dismissed too (the page stays) unless the launcher itself asked for
    // the navigation, which then goes ahead.
    Json::Value answer;
    answer["accept"] = params["type"].asString() == "beforeunload" && browser->launcher_navigation;
    Command(browser, "Page.handleJavaScriptDialog", answer);
  } else if (method == "Page.windowOpen") {
    HandleWindowOpen(browser, params["url"].asString(), params["userGesture"].asBool());
  } else if (method == "Page.frameStartedLoading") {
    if (!IsMainFrame(browser, params["frameId"])) return;
    browser->status = 0;
    browser->crashed = false;
    if (browser->launcher_navigation) browser->launcher_navigation_started = true;
    // The old document's pop-up goes with it.
    if (popup_open_ && browser == current_) HandlePopup(browser, Json::Value(Json::objectValue));
    ReportLoadingState(browser, true);
    if (delegate_) delegate_->OnLoadStart(browser);
  } else if (method == "Network.responseReceived") {
    if (params["type"].asString() == "Document" && IsMainFrame(browser, params["frameId"]) &&
        params["requestId"] == params["loaderId"])
      browser->status = params["response"]["status"].asInt();
  } else if (method == "Network.loadingFailed") {
    // The failed document is the one of its own frame, a sub-frame's too.
    const std::string url = TakeDocumentRequest(params["requestId"].asString());
    if (params["type"].asString() != "Document" || !browser->loading) return;
    if (delegate_)
      delegate_->OnLoadError(browser, LoadErrorCodeFromName(params["errorText"].asString()),
                             params["errorText"].asString(), url);
  } else if (method == "Network.loadingFinished") {
    TakeDocumentRequest(params["requestId"].asString());
  } else if (method == "Network.requestWillBeSent") {
    if (params["type"].asString() == "Document") NoteDocumentRequest(params);
  } else if (method == "Page.frameStoppedLoading") {
    if (!IsMainFrame(browser, params["frameId"])) return;
    if (browser->launcher_navigation_started) browser->launcher_navigation = false;
    ReportLoadingState(browser, false);
    if (delegate_) delegate_->OnLoadEnd(browser, browser->status);
  } else if (method == "Page.frameNavigated") {
    const Json::Value& frame = params["frame"];
    const bool main = !frame.isMember("parentId");
    const std::string url = frame["url"].asString() + frame["urlFragment"].asString();
    if (main) {
      browser->url = url;
      browser->launcher_navigation = false;
      // A navigation that moves the page to another renderer gives it a new
      // view, which starts with the engine's white background again.
      ApplyTransparentBackground(browser);
    }
    if (delegate_) delegate_->OnAddressChange(browser, main, url);
  } else if (method == "Page.navigatedWithinDocument") {
    const bool main = IsMainFrame(browser, params["frameId"]);
    if (main) browser->url = params["url"].asString();
    if (delegate_) delegate_->OnAddressChange(browser, main, params["url"].asString());
  } else if (method == "Page.downloadWillBegin") {
    DownloadItem& item = downloads_[params["guid"].asString()];
    item.guid = params["guid"].asString();
    item.url = params["url"].asString();
    item.suggested_name = params["suggestedFilename"].asString();
    if (delegate_)
      delegate_->OnBeforeDownload(browser, params["url"].asString(),
                                  params["suggestedFilename"].asString());
  } else if (method == "Page.downloadProgress") {
    HandleDownloadProgress(browser, params);
  } else if (method == "Fetch.requestPaused") {
    HandleRequestPaused(browser, params);
  } else if (method == "Page.frameRequestedNavigation") {
    HandleNavigationRequest(browser, params["url"].asString());
  } else if (method == "Page.fileChooserOpened") {
    HandleFileChooser(browser, params);
  } else if (method == "Inspector.targetCrashed") {
    HandleTargetCrashed(browser->target_id, "crashed");
  } else if (method == "Runtime.bindingCalled") {
    if (params["name"].asString() == ClientApp::kBindingName) HandleBinding(browser, params);
  } else if (method == "Runtime.executionContextDestroyed") {
    const int context = params["executionContextId"].asInt();
    for (auto it = page_calls_.begin(); it != page_calls_.end();)
      it = it->second.context_id == context ? page_calls_.erase(it) : std::next(it);
  } else if (method == "Runtime.executionContextsCleared") {
    page_calls_.clear();
  }
}

void BrowserHandler::HandleWindowOpen(const BrowserPtr& browser, const std::string& url,
                                      bool user_gesture) {
  // The engine already refused the window; the control decides whether its
  // own browser shows the target instead.
  if (!current_ || url.empty()) return;
  if (!delegate_) {
    LoadURL(current_, url);
    return;
  }
  if (delegate_->OnBeforePopup(browser, url, user_gesture)) LoadURL(current_, url);
}

void BrowserHandler::SetRequestQuestions(bool ask) {
  if (ask == request_questions_) return;
  request_questions_ = ask;
  for (const BrowserPtr& browser : browsers_) ApplyRequestQuestions(browser);
}

void BrowserHandler::ApplyRequestQuestions(const BrowserPtr& browser) {
  if (!request_questions_) {
    Command(browser, "Fetch.disable", Json::Value(Json::objectValue));
    return;
  }
  Json::Value params;
  Json::Value pattern;
  pattern["urlPattern"] = "*";
  pattern["requestStage"] = "Request";
  params["patterns"].append(pattern);
  Command(browser, "Fetch.enable", params);
}

void BrowserHandler::HandleRequestPaused(const BrowserPtr& browser, const Json::Value& params) {
  ResourceRequest request;
  request.url = params["request"]["url"].asString();
  request.method = params["request"]["method"].asString();
  request.resource_type = params["resourceType"].asString();
  request.headers = params["request"]["headers"];
  bool cancel = false;
  if (delegate_ && request.resource_type == "Document") {
    const FrameInfo frame{params["frameId"].asString(), IsMainFrame(browser, params["frameId"])};
    cancel = delegate_->OnBeforeBrowse(browser, frame, request, params.isMember("redirectedRequestId"));
  }
  if (!cancel && delegate_)
    cancel = delegate_->OnBeforeResourceLoad(browser, request) == ResourceLoadAnswer::kCancel;
  // Every held request is answered, or the page waits for it for ever.
  Json::Value answer;
  answer["requestId"] = params["requestId"];
  if (cancel) {
    answer["errorReason"] = "Aborted";
    Command(browser, "Fetch.failRequest", answer);
  } else {
    Command(browser, "Fetch.continueRequest", answer);
  }
}

void BrowserHandler::HandleNavigationRequest(const BrowserPtr& browser, const std::string& url) {
  if (url.empty() || IsEngineScheme(url)) return;
  bool allow_os_execution = false;
  if (delegate_) delegate_->OnProtocolExecution(browser, url, allow_os_execution);
  if (allow_os_execution) platform::OpenUrlWithDesktop(url);
}

void BrowserHandler::HandleDownloadProgress(const BrowserPtr& browser, const Json::Value& params) {
  auto it = downloads_.find(params["guid"].asString());
  if (it == downloads_.end()) return;
  DownloadItem item = it->second;
  item.state = params["state"].asString();
  item.received_bytes = params["receivedBytes"].asInt64();
  item.total_bytes = params["totalBytes"].asInt64();
  if (item.IsInProgress())
    it->second = item;
  else
    downloads_.erase(it);
  if (delegate_) delegate_->OnDownloadUpdated(browser, item);
}

void BrowserHandler::HandleFileChooser(const BrowserPtr& browser, const Json::Value& params) {
  const int node = params["backendNodeId"].asInt();
  FileDialogParams dialog;
  dialog.mode = params["mode"].asString() == "selectMultiple" ? FileDialogMode::kOpenMultiple
                                                              : FileDialogMode::kOpen;
  // The input's own attributes say what it accepts and whether it wants a
  // folder.
  Json::Value describe;
  describe["backendNodeId"] = node;
  Command(browser, "DOM.describeNode", describe,
          WrapWeak([this, browser, node, dialog](const Json::Value* result, const Json::Value*) {
            FileDialogParams asked = dialog;
            if (result) {
              const Json::Value& attributes = (*result)["node"]["attributes"];
              for (Json::ArrayIndex i = 0; i + 1 < attributes.size(); i += 2) {
                const std::string name = attributes[i].asString();
                if (name == "accept") asked.accept_filters = SplitAccept(attributes[i + 1].asString());
                if (name == "webkitdirectory") asked.mode = FileDialogMode::kOpenFolder;
              }
            }
            AskFileDialog(browser, node, std::move(asked));
          }));
}

void BrowserHandler::AskFileDialog(const BrowserPtr& browser, int backend_node_id,
                                   FileDialogParams params) {
  auto callback = std::make_shared<FileDialogCallback>(weak_from_this(), browser, backend_node_id);
  if (delegate_ && delegate_->OnFileDialog(browser, params, callback)) return;
  // The desktop's chooser, modal to the window that hosts the view. When it
  // has answered, its thread asks the UI thread to let it go.
  const uint64_t owner =
      host_window_ != nullptr ? platform::GetNativeWindow(static_cast<platform::HWND>(host_window_)) : 0;
  auto weak = weak_from_this();
  auto finished = std::make_shared<FileChooser*>(nullptr);
  auto chooser = std::make_unique<FileChooser>(std::move(params), owner, callback, [weak, finished] {
    kbase::ThreadRegistry::PostTask(kThreadUI, [weak, finished] {
      if (auto handler = weak.lock()) handler->ForgetFileChooser(*finished);
    });
  });
  *finished = chooser.get();
  file_choosers_.push_back(std::move(chooser));
  file_choosers_.back()->Start();
}

void BrowserHandler::ForgetFileChooser(FileChooser* chooser) {
  for (auto it = file_choosers_.begin(); it != file_choosers_.end(); ++it) {
    if (it->get() != chooser) continue;
    // Its thread has given its answer; the wait for it is short.
    file_choosers_.erase(it);
    return;
  }
}

void BrowserHandler::SetFileInputFiles(const BrowserPtr& browser, int backend_node_id,
                                       const std::vector<std::string>& file_paths) {
  Json::Value params;
  params["backendNodeId"] = backend_node_id;
  params["files"] = Json::Value(Json::arrayValue);
  for (const std::string& path : file_paths) params["files"].append(path);
  Command(browser, "DOM.setFileInputFiles", params);
}

void BrowserHandler::HandlePopup(const BrowserPtr& browser, const Json::Value& message) {
  const bool open = message["open"].asBool();
  if (open == popup_open_ && !open) return;
  popup_open_ = open;
  popup_closing_ = false;
  popup_moves_in_flight_ = 0;
  ++popup_generation_;
  if (open) {
    // The page measures in CSS pixels, the view in device pixels.
    const auto scaled = [this](const Json::Value& v) {
      return static_cast<int>(v.asDouble() * view_scale_ + 0.5);
    };
    popup_anchor_ = ViewRect{scaled(message["x"]), scaled(message["y"]), scaled(message["width"]),
                             scaled(message["height"])};
  }
  if (delegate_) delegate_->OnPopupShow(browser, open);
  if (open) CapturePopup(browser);
}

void BrowserHandler::CapturePopup(const BrowserPtr& browser) {
  if (!popup_open_ || !browser || browser != current_) return;
  if (popup_capturing_) {
    popup_capture_again_ = true;
    return;
  }
  popup_capturing_ = true;
  // The same encoding as the view's pictures: where the pop-up does not lie
  // the two pictures then agree, which is how the pop-up is found.
  Json::Value params;
  params["format"] = transparent_ ? "png" : "jpeg";
  if (!transparent_) params["quality"] = 90;
  Command(browser, "Page.captureScreenshot", params,
          WrapWeak([this, browser](const Json::Value* result, const Json::Value*) {
            popup_capturing_ = false;
            std::string picture;
            if (result && popup_open_ && delegate_ &&
                DecodeBase64((*result)["data"].asString(), &picture)) {
              Json::Value metadata;
              metadata["popup"] = true;
              metadata["anchor"]["x"] = popup_anchor_.x;
              metadata["anchor"]["y"] = popup_anchor_.y;
              metadata["anchor"]["width"] = popup_anchor_.width;
              metadata["anchor"]["height"] = popup_anchor_.height;
              delegate_->OnPaint(browser, picture, metadata);
            }
            if (popup_capture_again_) {
              popup_capture_again_ = false;
              CapturePopup(browser);
            }
          }));
}

void BrowserHandler::PickPopupRow(const BrowserPtr& browser, double fraction) {
  PickPopupRowBy(browser, std::to_string(std::clamp(fraction, 0.0, 1.0)) + ",null");
}

void BrowserHandler::PickPopupRowFromChoice(const BrowserPtr& browser, int rows_below) {
  PickPopupRowBy(browser, "0," + std::to_string(rows_below));
}

void BrowserHandler::PickPopupRowBy(const BrowserPtr& browser, const std::string& arguments) {
  if (!popup_open_ || popup_closing_ || !browser) return;
  // Escape closes the engine's list (with the choice it shows); the row is
  // then chosen in the page, which sees input and change as from the list.
  // The pick waits for the engine to have handled the key: keys and scripts
  // reach the page on separate ways, and a pick before the close would be
  // undone by it.
  Json::Value params;
  params["expression"] = std::string("window.") + ClientApp::kPickPopupRow + "(" + arguments + ")";
  params["userGesture"] = true;
  popup_closing_ = true;
  TapKey(browser, "Escape", 27, [this, browser, params](const Json::Value*, const Json::Value*) {
    Command(browser, "Runtime.evaluate", params);
  });
}

void BrowserHandler::MovePopupChoice(const BrowserPtr& browser, int rows) {
  // Arrow keys sent after the Escape that closes the list would reach the
  // closed drop-down and change its value.
  if (!popup_open_ || popup_closing_ || !browser || rows == 0) return;
  // The list takes keys only: its choice moves, and the list scrolls to
  // keep it in sight. Its picture is taken once the engine has handled the
  // last key: one taken before would still show the old choice, and a
  // press counted from it would pick a row off.
  const int count = std::abs(rows);
  ++popup_moves_in_flight_;
  for (int i = 0; i < count; ++i) {
    std::function<void(const Json::Value*, const Json::Value*)> handled;
    if (i + 1 == count)
      handled = [this, browser, generation = popup_generation_](const Json::Value*, const Json::Value*) {
        PopupMoveHandled(browser, generation);
      };
    rows > 0 ? TapKey(browser, "ArrowDown", 40, handled) : TapKey(browser, "ArrowUp", 38, handled);
  }
}

void BrowserHandler::CancelPopup(const BrowserPtr& browser) {
  if (!popup_open_ || popup_closing_ || !browser) return;
  // Escape closes the engine's list; once the engine has handled it, the
  // page gives the select back its first choice (the list's close may have
  // committed the row it showed).
  Json::Value params;
  params["expression"] = std::string("window.") + ClientApp::kRestorePopupChoice + "()";
  params["userGesture"] = true;
  popup_closing_ = true;
  TapKey(browser, "Escape", 27, [this, browser, params](const Json::Value*, const Json::Value*) {
    Command(browser, "Runtime.evaluate", params);
  });
}

void BrowserHandler::DispatchKeyEvent(const BrowserPtr& browser, const Json::Value& params) {
  // A key may move an open list's choice: its picture is taken again once
  // the engine has handled the key, not before, when it would still show
  // the choice the key moved from.
  // Until then the list's picture is not current: a press counted from it
  // would miss the key's move.
  if (popup_open_) ++popup_moves_in_flight_;
  Command(browser, "Input.dispatchKeyEvent", params,
          [this, browser, counted = popup_open_, generation = popup_generation_](const Json::Value*,
                                                                                 const Json::Value*) {
            if (counted) {
              PopupMoveHandled(browser, generation);
            } else {
              CapturePopup(browser);
            }
          });
}

void BrowserHandler::PopupMoveHandled(const BrowserPtr& browser, uint64_t generation) {
  // A move sent to a list since closed counts for none opened after it.
  if (generation == popup_generation_ && popup_moves_in_flight_ > 0) --popup_moves_in_flight_;
  CapturePopup(browser);
}

void BrowserHandler::TapKey(const BrowserPtr& browser, const char* key, int virtual_key,
                            std::function<void(const Json::Value*, const Json::Value*)> handled) {
  for (const char* type : {"rawKeyDown", "keyUp"}) {
    Json::Value event;
    event["type"] = type;
    event["key"] = key;
    event["code"] = key;
    event["windowsVirtualKeyCode"] = virtual_key;
    event["nativeVirtualKeyCode"] = virtual_key;
    const bool last = std::string(type) == "keyUp";
    Command(browser, "Input.dispatchKeyEvent", event, last ? handled : nullptr);
  }
}

void BrowserHandler::HandleBinding(const BrowserPtr& browser, const Json::Value& params) {
  const std::string& payload = params["payload"].asString();
  if (payload.size() > kMaxBindingPayload) return;
  Json::Value message;
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 100;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(payload.data(), payload.data() + payload.size(), &message, nullptr) ||
      !message.isObject())
    return;
  const std::string kind = message["kind"].asString();
  if (kind == "call") {
    if (!message["name"].isString() || !message["params"].isString() || !message["id"].isInt())
      return;
    const int call = next_page_call_++;
    page_calls_[call] = PageCall{params["executionContextId"].asInt(), message["id"].asInt()};
    if (delegate_)
      delegate_->OnExecuteCppFunc(message["name"].asString(), message["params"].asString(), call,
                                  browser);
  } else if (kind == "title") {
    if (delegate_) delegate_->OnTitleChange(browser, message["title"].asString());
  } else if (kind == "popup") {
    HandlePopup(browser, message);
  } else if (kind == "cursor") {
    if (delegate_) delegate_->OnCursorChange(browser, message["cursor"].asString());
  } else if (kind == "focus") {
    focused_node_editable_ = message["editable"].asBool();
  } else if (kind == "clipboard" || kind == "selection") {
    // What the page copied goes on the desktop's clipboard, what it selected
    // becomes the desktop's primary selection.
    if (!message["text"].isString() || message["text"].asString().empty()) return;
    platform::Clipboard* target =
        kind == "clipboard" ? platform::GetClipboard() : platform::GetPrimarySelection();
    target->SetText(message["text"].asString());
  }
}

}  // namespace jov_comp
