/*
 * Implements the main window. HandleMessage records each launcher message and gives it to
 * HandleLauncherMessage, which hands most of them to the parts in the order they were added. Any
 * message that is not taken falls through to the base window. BindLayout and UnbindLayout bracket
 * the time when the layout's controls are bound; the parts Attach at the end of BindLayout and
 * Detach at the start of UnbindLayout. FollowShownState keeps shown_, the store's relay and the
 * parts in step. On WM_CLOSE the parts move into a QuitWhenReady poller, which ends the UI loop
 * after the window itself is gone.
 */
#include "project/Launcher/windows/main_form/main_form.h"

#include <memory>

#include "base/callback/weak_callback.h"
#include "base/framework/message_loop.h"
#include "base/util/string_util.h"
#include "platform/message/message_api.h"
#include "platform/tray/balloon_request.h"
#include "platform/tray/sound_player.h"
#include "platform/tray/tray_icon.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/system/exit_request.h"
#include "project/Launcher/services/system/font_installer.h"
#include "project/Launcher/windows/main_form/cef_dummy_control.h"
#include "ui/box.h"
#include "ui/dpi_manager.h"
#include "ui/controls/button.h"
#include "ui/controls/label.h"
#include "ui/event_args.h"
#include "ui/global_manager.h"
#include "ui/hbox.h"
#include "ui/registered_window_list.h"
#include "ui/tab_box.h"

namespace {

constexpr char16_t kSettingFormClass[] = u"SettingForm";
// The tray menu's command ids are the launcher message ids themselves, so a WM_COMMAND carrying
// one is sent on as that message (see the WM_COMMAND case).
constexpr uint16_t kTrayCommandOpen = kMsgShowLauncher;
constexpr uint16_t kTrayCommandExit = kMsgExitLauncher;
constexpr auto kQuitPollPeriod = std::chrono::milliseconds(100);

// Keeps the low 16 bits; for example, 0x00020203 gives 0x0203.
uint16_t LowWord(uint64_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// Polls the parts after the window closed and ends the UI loop once all are
// ready or the wait is over. Lives on its own: the window is deleted before
// it finishes.
class QuitWhenReady : public std::enable_shared_from_this<QuitWhenReady> {
 public:
  // The deadline is fixed at construction; with the default wait of 5000 ms, polling stops 5 s
  // after the window closed, however the parts answer.
  QuitWhenReady(std::vector<std::unique_ptr<MainFormPart>> parts, std::function<void()> quit,
                std::chrono::milliseconds wait)
      : parts_(std::move(parts)),
        quit_(std::move(quit)),
        deadline_(std::chrono::steady_clock::now() + wait) {}

  void Check() {
    bool ready = true;
    // The call comes before the &&, so every part is asked on every poll, even after one has
    // answered false.
    for (const auto& part : parts_) ready = part->ReadyToQuit() && ready;
    kbase::MessageLoop* loop = kbase::MessageLoop::Current();
    // Without a message loop the next check could not be posted, so the poller quits at once. The
    // parts are destroyed before the quit callback runs.
    if (ready || std::chrono::steady_clock::now() >= deadline_ || loop == nullptr) {
      parts_.clear();
      quit_();
      return;
    }
    // Nothing else owns the poller once EndUiLoopWhenReady returns; this copy in the posted task
    // is what keeps it alive until the next check.
    auto self = shared_from_this();
    // The base's delay is in microseconds: 100 ms becomes 100000.
    loop->PostDelayedTask([self] { self->Check(); },
                          kbase::TimeDelta::FromMicroseconds(
                              std::chrono::duration_cast<std::chrono::microseconds>(kQuitPollPeriod).count()));
  }

 private:
  std::vector<std::unique_ptr<MainFormPart>> parts_;
  std::function<void()> quit_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

// Closing ends by sending messages to this window, so hiding and exiting take the same path
// through HandleLauncherMessage as the tray's commands do.
MainForm::MainForm(LauncherStore& store, Environment environment)
    : store_(store),
      environment_(std::move(environment)),
      closeFlow_(store, CloseFlow::Actions{
                            [this] { platform::SendMessage(GetHWND(), kMsgHideLauncher, 0, 0); },
                            [this] { platform::SendMessage(GetHWND(), kMsgExitLauncher, 0, 0); }}) {}

MainForm::~MainForm() = default;

void MainForm::AddPart(std::unique_ptr<MainFormPart> part) {
  // A null part is ignored, so the parts never hold an empty slot.
  if (part) parts_.push_back(std::move(part));
}

bool MainForm::CreateAndShow() {
  platform::HWND hwnd = Create(nullptr, kClassName, kStyle, 0, true, ui::UiRect{});
  if (hwnd == nullptr) return false;
  CenterWindow();
  platform::ShowWindow(hwnd, platform::SW_SHOW);
  platform::SetForegroundWindow(hwnd);
  // This is set before FollowShownState so that the call counts; before it, FollowShownState
  // returns without doing anything.
  showCalled_ = true;
  FollowShownState();
  return true;
}

void MainForm::Record(const std::string& line) const {
  if (environment_.record) environment_.record(line);
}

ui::Control* MainForm::FindControl(const std::u16string& name) const { return FindControlByName(name); }

// Only the "CefControl" tag is answered here. The first part that returns a control wins, and all
// other tags are left to the widget factory.
ui::Control* MainForm::CreateControl(const std::u16string& className) {
  if (className != u"CefControl") return nullptr;
  for (const auto& part : parts_) {
    if (ui::Control* control = part->CreateControl(className)) return control;
  }
  // No browser engine: a placeholder keeps the place.
  return new CefDummyControl;
}

void MainForm::InitWindow() {
  // The parts attach here, before the window registers with the store's relay, so they are in
  // place for the worker's first messages to this window.
  BindLayout();
  store_.relay().RegisterMainWindow(reinterpret_cast<WindowHandle>(GetHWND()));
  CreateTrayIcon();
}

void MainForm::OnScaleChanged(const platform::Rect*) {
  // The parts let go of the old controls before the layout they point into is replaced.
  UnbindLayout();
  // Without the skin the old layout stays, and the parts join it again.
  RebuildLayout();
  BindLayout();
  // What the worker told the old layout, the new one learns again.
  HandleLauncherMessage(kMsgRefreshState, 0, 0);
  // The parts have just attached again, but shown_ has not changed, so FollowShownState would not
  // tell them. They are told the current state here instead.
  for (const auto& part : parts_) part->OnShownChanged(shown_);
  Record("layout_rebuilt scale=" + std::to_string(ui::DpiManager::GetInstance()->GetScale()));
}

void MainForm::BindLayout() {
  if (auto* root = dynamic_cast<ui::Box*>(GetRoot())) {
    // Every click in the tree bubbles to the root and reaches OnClick. WrapWeak ties the handler
    // to this window's lifetime.
    root->AttachBubbledEvent(ui::kEventClick, WrapWeak([this](ui::EventArgs* event) { return OnClick(event); }));
  }
  closeButton_ = dynamic_cast<Button*>(FindControl(u"btn_close"));
  if (closeButton_ != nullptr) {
    closeButton_->AttachClick(WrapWeak([this](ui::EventArgs* event) {
      // The close only starts when the sender is the close button itself.
      if (event->pSender != nullptr && event->pSender->GetName() == u"btn_close") RequestClose();
      return true;
    }));
  }
  InitTitleBar();
  assetPanels_ = dynamic_cast<ui::TabBox*>(FindControl(u"tab_assets"));
  mainButton_ = dynamic_cast<Button*>(FindControl(u"btn_game"));
  // The placeholder text is set only when the panels exist as well, which is the same pair
  // UnbindLayout checks before emptying the panels.
  if (mainButton_ != nullptr && assetPanels_ != nullptr) {
    // Until the first state refresh: the start text, disabled.
    mainButton_->SetTextId(u"STRING_START_GAME");
    mainButton_->SetEnabled(false);
  }
  preDownloadPanels_ = dynamic_cast<ui::TabBox*>(FindControl(u"tab_predlc"));
  posterFrame_ = dynamic_cast<ui::Box*>(FindControl(u"poster_frame"));
  webView_ = FindControl(u"webview");
  debugWebView_ = FindControl(u"webview_debug");
  linkBar_ = dynamic_cast<ui::HBox*>(FindControl(u"jump_links"));
  // The parts attach last, so mainButton() and the other accessors already return the bound
  // controls.
  for (const auto& part : parts_) part->Attach(*this);
}

void MainForm::InitTitleBar() {
  windowTitle_ = dynamic_cast<Label*>(FindControl(u"wnd_title"));
  versionLabel_ = dynamic_cast<Label*>(FindControl(u"text_version"));
  mainTitle_ = dynamic_cast<Label*>(FindControl(u"text_title_main"));
  subTitle_ = dynamic_cast<Label*>(FindControl(u"text_title_sub"));
  RefreshTitles();
}

void MainForm::RefreshTitles() {
  if (windowTitle_ != nullptr) windowTitle_->SetTextId(u"STRING_GAME_TITLE", true);
  if (versionLabel_ != nullptr) {
    versionLabel_->SetText(kbase::UTF8ToUTF16(store_.UiView().displayGameVersion));
  }
  auto title = [this](const char* key) {
    auto found = store_.ui.titleTexts.find(key);
    // A key missing from titleTexts gives an empty label rather than leaving the old text.
    return found == store_.ui.titleTexts.end() ? std::u16string() : found->second;
  };
  if (mainTitle_ != nullptr) mainTitle_->SetText(title("title_main"));
  if (subTitle_ != nullptr) subTitle_->SetText(title("title_sub"));
}

void MainForm::CreateTrayIcon() {
  // With no factory, or one that returns null, tray_ stays empty. Hide then minimises the window,
  // and tray clicks and balloon requests are ignored.
  if (!environment_.makeTrayIcon) return;
  tray_ = environment_.makeTrayIcon();
  if (!tray_) return;
  platform::TrayIconParams params;
  params.owner = GetHWND();
  params.callback_message = kMsgTrayNotify;
  params.pixels = environment_.iconPixels;
  params.width = environment_.iconWidth;
  params.height = environment_.iconHeight;
  tray_->Add(params);
}

void MainForm::RemoveTrayIcon() {
  if (!tray_) return;
  tray_->Remove();
  // Resetting the icon makes later tray messages and balloon requests return early.
  tray_.reset();
}

// Returns true whether or not a part took the click; the first part that takes it stops the loop.
bool MainForm::OnClick(ui::EventArgs* event) {
  for (const auto& part : parts_) {
    if (part->OnClick(*event)) return true;
  }
  return true;
}

void MainForm::RequestClose() { closeFlow_.RequestClose(); }

platform::LRESULT MainForm::OnSysCommand(platform::UINT message, platform::WPARAM wParam,
                                         platform::LPARAM lParam, bool& handled) {
  // For WM_SYSCOMMAND, Windows uses the four low bits of wParam itself, so they are masked off
  // before comparing with SC_CLOSE.
  if ((wParam & 0xFFF0) == platform::SC_CLOSE) {
    RequestClose();
    handled = true;
    return 0;
  }
  return WindowImplBase::OnSysCommand(message, wParam, lParam, handled);
}

void MainForm::Show() {
  platform::HWND hwnd = GetHWND();
  // A minimised window is restored rather than only shown, so that it comes back at its earlier
  // size.
  platform::ShowWindow(hwnd, platform::IsIconic(hwnd) ? platform::SW_RESTORE : platform::SW_SHOW);
  platform::SetForegroundWindow(hwnd);
  FollowShownState();
  if (closeButton_ != nullptr) {
    // The close button is put back to its normal look, with no hover highlight, when the window
    // shows again.
    closeButton_->SetState(ui::kControlStateNormal);
    closeButton_->SetHotAlpha(0);
    closeButton_->Invalidate();
  }
}

void MainForm::CloseSettingsWindows() {
  // The handles are collected first and closed afterwards, so no window is closed while the
  // registered list is being walked.
  std::vector<platform::HWND> settings;
  for (const ui::RegisteredWindowList::Entry& entry : ui::RegisteredWindowList::GetInstance().entries()) {
    if (entry.window != nullptr && entry.window->GetWindowClassName() == kSettingFormClass) {
      settings.push_back(entry.hwnd);
    }
  }
  for (platform::HWND hwnd : settings) {
    platform::SendMessage(hwnd, platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
  }
}

void MainForm::Hide() {
  CloseSettingsWindows();
  // Without a tray to show the icon the hidden launcher could not be
  // reached again: it is minimised instead.
  const bool trayShowsIcon = tray_ && tray_->state() == platform::TrayState::kDocked;
  // Hiding leaves the window neither visible nor restored, so FollowShownState below reports
  // false.
  platform::ShowWindow(GetHWND(), trayShowsIcon ? platform::SW_HIDE : platform::SW_MINIMIZE);
  Record(trayShowsIcon ? "hidden_to_tray" : "iconified");
  FollowShownState();
}

void MainForm::FollowShownState() {
  // The sizes the window takes while it is made, before it is first shown,
  // say nothing about whether a player can see it.
  if (!showCalled_) return;
  const platform::HWND hwnd = GetHWND();
  const bool shown = hwnd != nullptr && platform::IsWindowVisible(hwnd) && !platform::IsIconic(hwnd);
  // shown_ starts as true. The first call after CreateAndShow therefore tells the parts nothing
  // while the window is visible, and tells them false only if it is already hidden or minimised.
  if (shown == shown_) return;
  shown_ = shown;
  store_.relay().SetMainWindowShown(shown);
  for (const auto& part : parts_) part->OnShownChanged(shown);
}

void MainForm::OnTrayNotify(platform::LPARAM lParam) {
  if (!tray_) return;
  // The low word of lParam holds the mouse message.
  const uint16_t mouse = LowWord(static_cast<uint64_t>(lParam));
  if (mouse == platform::WM_LBUTTONDBLCLK) {
    // wParam 2 is passed on to StartFlowOnShowRequest along with the show.
    platform::SendMessage(GetHWND(), kMsgShowLauncher, 2, 0);
  } else if (mouse == platform::WM_RBUTTONDOWN) {
    platform::Point cursor;
    platform::GetCursorPos(&cursor);
    // The window is brought to the front before a part opens the menu. Only the first part that
    // shows a menu gets the click.
    platform::SetForegroundWindow(GetHWND());
    for (const auto& part : parts_) {
      if (part->OnTrayMenu(cursor.x, cursor.y)) break;
    }
  }
}

platform::LRESULT MainForm::OnCopyData(platform::LPARAM lParam) {
  const auto* data = reinterpret_cast<const platform::CopyDataStruct*>(lParam);
  // Only records with dwData 0 are taken, and only while a tray icon exists. The reply is 1 when
  // the balloon was delivered and 0 otherwise.
  if (data == nullptr || data->dwData != 0 || !tray_) return 0;
  // The player is built once with no players; it stands in when the environment gives none, so a
  // balloon request plays no sound.
  static platform::SoundPlayer silentPlayer{platform::SoundPlayer::PlayerList{}};
  platform::SoundPlayer& sound = environment_.sound != nullptr ? *environment_.sound : silentPlayer;
  // The record is checked whole: short data or a text without its
  // terminator is refused.
  return platform::DeliverBalloonRequest(*tray_, sound, data->lpData, data->cbData) ? 1 : 0;
}

void MainForm::AnswerGameQuestion(uint32_t question) {
  // Each question has its own reply message, with the state reply as the fallback. For example,
  // kMsgGamePreDownloadProgress is answered with kMsgPreDownloadProgressReply.
  const uint32_t reply = question == kMsgGamePreDownloadAction     ? kMsgPreDownloadActionReply
                         : question == kMsgGamePreDownloadProgress ? kMsgPreDownloadProgressReply
                                                                   : kMsgPreDownloadStateReply;
  MainFormPart::GameAnswer answer{0, 0};
  for (const auto& part : parts_) {
    if (auto given = part->AnswerGame(question)) {
      answer = *given;
      break;
    }
  }
  store_.gameServices().PostToGameWindows(reply, answer.first, answer.second);
}

void MainForm::RefreshGameButton() {
  for (const auto& part : parts_) part->OnGameVersionChanged();
}

void MainForm::ApplyPendingLanguage() {
  if (!store_.ui.languageChanged) return;
  // The flag is cleared first, so the language is taken up only once per change, however many
  // kMsgWindowOnTop messages arrive.
  store_.ui.languageChanged = false;
  const std::u16string code = kbase::UTF8ToUTF16(store_.userFiles.SettingsCopy().languageCode);
  // The task captures the code and the store, not this window, which may be gone by the time the
  // task runs.
  LauncherStore* store = &store_;
  kbase::MessageLoop* loop = kbase::MessageLoop::Current();
  if (loop == nullptr) return;
  loop->PostTask([code, store] {
    // When the language already matches, the skin is not reloaded and the configuration is not
    // read again.
    if (code == ui::GlobalManager::GetLanguage()) return;
    ui::GlobalManager::SetLanguage(code);
    SetDefaultFontFaces();
    ui::GlobalManager::ReloadSkin(std::u16string(), nullptr);
    // kMsgConfigReloaded is posted only when the configuration loaded; it then refreshes the
    // titles and the parts.
    if (store->LoadCommonConfig()) store->relay().PostToMainWindow(kMsgConfigReloaded, 0, 0);
  });
}

bool MainForm::HandleLauncherMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (message) {
    case kMsgTrayNotify:
      OnTrayNotify(lParam);
      return true;
    case kMsgShowLauncher:
      Show();
      store_.relay().StartFlowOnShowRequest(wParam, lParam);
      return true;
    case kMsgHideLauncher:
      Hide();
      return true;
    case kMsgExitLauncher:
      // The exit flag is set before Close, so that OnClose and the rest of the teardown already
      // see it.
      SetExitRequested(true);
      Close(0);
      return true;
    case kMsgCloseHoverPopup:
      for (const auto& part : parts_) part->OnCloseHoverPopup(wParam);
      return true;
    case kMsgRefreshState:
      RefreshTitles();
      // The titles are refreshed first and the parts after them, in the order they were added.
      for (const auto& part : parts_) part->OnRefreshState();
      return true;
    case kMsgCheckProgress:
      for (const auto& part : parts_) part->OnCheckProgress(wParam, lParam);
      return true;
    case kMsgDownloadSpeed:
      for (const auto& part : parts_) part->OnDownloadSpeed(wParam, lParam);
      return true;
    case kMsgDownloadProgress:
      for (const auto& part : parts_) part->OnDownloadProgress(wParam, lParam);
      return true;
    case kMsgDownloadPaused:
      for (const auto& part : parts_) part->OnDownloadPaused(lParam);
      return true;
    case kMsgConfigReloaded:
      RefreshTitles();
      for (const auto& part : parts_) part->OnConfigReloaded();
      return true;
    case kMsgRefreshPages:
      for (const auto& part : parts_) part->OnRefreshPages();
      return true;
    case kMsgGameVersionChanged:
      RefreshGameButton();
      return true;
    case kMsgPreDownloadStatus:
      for (const auto& part : parts_) part->OnPreDownloadStatus(wParam, lParam);
      return true;
    case kMsgUiTick:
      for (const auto& part : parts_) part->OnUiTick();
      return true;
    case kMsgGameRegister:
    case kMsgGameEcho:
      store_.gameServices().HandleGameMessage(message, wParam, lParam);
      return true;
    case kMsgGamePreDownloadAction:
    case kMsgGamePreDownloadProgress:
    case kMsgGamePreDownloadState:
      AnswerGameQuestion(message);
      return true;
    case kMsgWindowOnTop:
      ApplyPendingLanguage();
      return true;
    default:
      // When this returns false, HandleMessage passes the message on to the base window.
      return false;
  }
}

platform::LRESULT MainForm::HandleMessage(platform::UINT message, platform::WPARAM wParam,
                                          platform::LPARAM lParam) {
  if (IsLauncherMessage(message)) {
    // Every launcher message is recorded as "message N wParam lParam", including one that is not
    // handled here.
    Record("message " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    if (HandleLauncherMessage(message, wParam, lParam)) return 0;
  }
  switch (message) {
    case platform::WM_PAINT:
      return OnPaint(message, wParam, lParam);
    case platform::WM_SIZE: {
      // Minimised or restored by the window manager or the title bar.
      const platform::LRESULT result = WindowImplBase::HandleMessage(message, wParam, lParam);
      FollowShownState();
      return result;
    }
    case platform::WM_COPYDATA:
      return OnCopyData(lParam);
    case platform::WM_COMMAND: {
      const uint16_t command = LowWord(wParam);
      if (command == kTrayCommandOpen || command == kTrayCommandExit) {
        // The tray command is sent back to this window as the launcher message with the same id,
        // so it is handled in HandleLauncherMessage.
        platform::SendMessage(GetHWND(), command, 0, 0);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

platform::LRESULT MainForm::OnPaint(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  const platform::LRESULT result = WindowImplBase::HandleMessage(message, wParam, lParam);
  // The first picture on the screen: the first paint once the window shows
  // and is laid out. The start-up benchmark times the launcher up to it, and
  // what can wait for it (the browser engine's start) starts then.
  if (!firstFramePresented_ && platform::IsWindowVisible(GetHWND()) && !IsFirstLayoutPending()) {
    firstFramePresented_ = true;
    Record("main_window_first_frame");
    if (environment_.firstFrame) environment_.firstFrame();
  }
  return result;
}

platform::LRESULT MainForm::OnClose(platform::UINT, platform::WPARAM, platform::LPARAM, bool& handled) {
  // The layout is unbound and the tray icon removed while the window still exists, since the parts
  // take down controls inside it.
  UnbindLayout();
  RemoveTrayIcon();
  Record("tray_removed");
  // From here on the worker's messages for the main window are dropped.
  store_.relay().RegisterMainWindow(0);
  Record("main_window_unregistered");
  EndUiLoopWhenReady();
  // Leaving handled false lets the base destroy the window.
  handled = false;  // the window is destroyed by the default processing
  return 0;
}

void MainForm::UnbindLayout() {
  closeButton_ = nullptr;
  windowTitle_ = versionLabel_ = mainTitle_ = subTitle_ = nullptr;
  // The parts take down what they put into the window (carousel, news,
  // install and pre-download pages, web views, links, the tray menu).
  for (const auto& part : parts_) part->Detach();
  // The asset panels are emptied only when the main button was bound as well, which is the same
  // pair BindLayout checks.
  if (assetPanels_ != nullptr && mainButton_ != nullptr) assetPanels_->RemoveAll();
  assetPanels_ = nullptr;
  mainButton_ = nullptr;
  if (preDownloadPanels_ != nullptr) preDownloadPanels_->RemoveAll();
  preDownloadPanels_ = nullptr;
  if (posterFrame_ != nullptr) {
    while (posterFrame_->GetCount() > 0) posterFrame_->RemoveAt(0);
  }
  posterFrame_ = nullptr;
  webView_ = debugWebView_ = nullptr;
  if (linkBar_ != nullptr) linkBar_->RemoveAll();
  linkBar_ = nullptr;
}

void MainForm::EndUiLoopWhenReady() {
  // quit and record are copied because the poller's callback runs after this window has been
  // deleted.
  std::function<void()> quit = environment_.quit;
  if (!quit) quit = [] { platform::PostQuitMessage(0); };
  auto record = environment_.record;
  auto waiter = std::make_shared<QuitWhenReady>(
      std::move(parts_),
      [quit, record] {
        if (record) record("ui_loop_ending");
        quit();
      },
      environment_.quitWait);
  // Clearing parts_ leaves the vector surely empty after the move, so the window itself keeps no
  // parts.
  parts_.clear();
  // Checked in a later task: the window and its owned windows are destroyed
  // by the default processing of this WM_CLOSE first.
  if (kbase::MessageLoop* loop = kbase::MessageLoop::Current()) {
    loop->PostTask([waiter] { waiter->Check(); });
  } else {
    // Without a message loop there is no later task to post, so the check runs at once.
    waiter->Check();
  }
}
