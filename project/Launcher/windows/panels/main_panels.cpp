/*
 * Builds the pages of the two tab boxes and keeps the main button and the shown install page in
 * step with the worker's state. Attach looks the controls up by name and fills each box with four
 * pages built from layout files. Detach resets and removes those pages and drops the control
 * pointers, after which the methods here return early or find no page. RefreshGameButton derives
 * the button's text, enabled state and page from the store's UI view. OnGameButtonClick acts on
 * the text the button shows, and the download reports choose the pre-download side or the install
 * side by the published pre-download step. savedTextId_ carries the button's text across a pause.
 */
#include "project/Launcher/windows/panels/main_panels.h"

#include <vector>

#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/windows/panels/main_button_events.h"
#include "project/Launcher/windows/panels/pre_dlc_popup_form.h"
#include "project/Launcher/windows/panels/tab_asset_check.h"
#include "project/Launcher/windows/panels/tab_asset_download.h"
#include "project/Launcher/windows/panels/tab_asset_setup.h"
#include "project/Launcher/windows/panels/tab_pre_dlc_before.h"
#include "project/Launcher/windows/panels/tab_pre_dlc_download.h"
#include "project/Launcher/windows/panels/tab_pre_dlc_finish.h"
#include "ui/event_args.h"
#include "ui/global_manager.h"

namespace MainComponents {
namespace {

// The published pre-download step at which download reports go to the pre-download pages instead
// of the install pages.
constexpr int32_t kPreDownloadDownloadStep = 5;
// The button's text id doubles as its state: OnGameButtonClick compares the current id with these
// to choose an action, so RefreshGameButton and the click handler must use the same ids.
constexpr char16_t kGet[] = u"STRING_GET_GAME";
constexpr char16_t kContinue[] = u"STRING_DOWNLOAD_CONTINUE";
constexpr char16_t kUpdate[] = u"STRING_UPDATE_GAME";
constexpr char16_t kStart[] = u"STRING_START_GAME";
constexpr char16_t kPaused[] = u"STRING_DLC_PAUSED";

}  // namespace

MainPanels::MainPanels(LauncherStore& store, ui::Window& window) : window_(window) {
  context_.store = &store;
  context_.window = &window;
}

void MainPanels::Attach() {
  // dynamic_cast leaves a pointer null when the control is missing or is of another kind, and the
  // Init methods then skip that box.
  button_ = dynamic_cast<ui::Button*>(window_.FindControlByName(u"btn_game"));
  assets_ = dynamic_cast<ui::TabBox*>(window_.FindControlByName(u"tab_assets"));
  preDlc_ = dynamic_cast<ui::TabBox*>(window_.FindControlByName(u"tab_predlc"));
  InitAssetPanels();
  InitPreDlcPanels();
}

void MainPanels::InitAssetPanels() {
  // The button and the install box work only as a pair. When either one is missing both are
  // cleared, so a later non-null check of one also vouches for the other.
  if (button_ == nullptr || assets_ == nullptr) {
    button_ = nullptr;
    assets_ = nullptr;
    return;
  }
  // A pause text saved before a rebuild would otherwise bring back a stale label when the download
  // resumes.
  savedTextId_.clear();
  // The index order is relied on elsewhere: 1 is the setup page, 2 the download page and 3 the
  // check page, and RefreshGameButton, OnDownloadPaused and OnDownloadSpeed select or fetch pages
  // by these indices.
  TabAsset* pages[] = {new TabAsset(context_), new TabAssetSetup(context_),
                       new TabAssetDownload(context_), new TabAssetCheck(context_)};
  const char16_t* files[] = {u"main/tab_asset_none.xml", u"main/tab_asset_setup.xml",
                             u"main/tab_asset_download.xml", u"main/tab_asset_check.xml"};
  for (size_t i = 0; i < 4; ++i) {
    ui::GlobalManager::FillBox(pages[i], files[i], {});
    assets_->AddAt(pages[i], i);
    // InitPage runs after FillBox and AddAt, when the page's layout has been loaded.
    pages[i]->InitPage();
  }
  button_->AttachClick([this](ui::EventArgs* event) { return OnGameButtonClick(event); });
  // The button starts disabled with the start text on page 0 until the first RefreshGameButton.
  button_->SetTextId(kStart);
  button_->SetEnabled(false);
  assets_->SelectItem(0);
}

void MainPanels::InitPreDlcPanels() {
  if (preDlc_ == nullptr) return;
  TabPreDlc* pages[] = {new TabPreDlc(context_), new TabPreDlcBefore(context_),
                        new TabPreDlcDownload(context_), new TabPreDlcFinish(context_)};
  const char16_t* files[] = {u"main/tab_predlc_none.xml", u"main/tab_predlc_before.xml",
                             u"main/tab_predlc_download.xml", u"main/tab_predlc_finish.xml"};
  for (size_t i = 0; i < 4; ++i) {
    pages[i]->SetOwnerBox(preDlc_);
    ui::GlobalManager::FillBox(pages[i], files[i], {});
    preDlc_->AddAt(pages[i], i);
    pages[i]->InitPage();
  }
  preDlc_->SelectItem(0);
}

void MainPanels::Detach() {
  if (assets_ != nullptr) {
    // Each page clears its controls before RemoveAll, and the cast skips any item that is not a
    // page of that kind.
    for (int i = 0; i < assets_->GetCount(); ++i)
      if (auto* page = dynamic_cast<TabAsset*>(assets_->GetItemAt(static_cast<size_t>(i))))
        page->ResetControls();
    assets_->RemoveAll();
  }
  if (preDlc_ != nullptr) {
    for (int i = 0; i < preDlc_->GetCount(); ++i)
      if (auto* page = dynamic_cast<TabPreDlc*>(preDlc_->GetItemAt(static_cast<size_t>(i))))
        page->ResetControls();
    preDlc_->RemoveAll();
  }
  // With the pointers null, later reports return early instead of touching removed controls.
  button_ = nullptr;
  assets_ = nullptr;
  preDlc_ = nullptr;
}

TabAsset* MainPanels::CurrentAssetPage() const {
  // A negative GetCurSel means no page is selected.
  if (assets_ == nullptr || assets_->GetCurSel() < 0) return nullptr;
  return dynamic_cast<TabAsset*>(assets_->GetItemAt(static_cast<size_t>(assets_->GetCurSel())));
}

TabPreDlc* MainPanels::CurrentPreDlcPage() const {
  if (preDlc_ == nullptr || preDlc_->GetCurSel() < 0) return nullptr;
  return PreDlcPage(preDlc_->GetCurSel());
}

TabPreDlc* MainPanels::PreDlcPage(int index) const {
  if (preDlc_ == nullptr || index < 0 || index >= preDlc_->GetCount()) return nullptr;
  return dynamic_cast<TabPreDlc*>(preDlc_->GetItemAt(static_cast<size_t>(index)));
}

bool MainPanels::Idle() const {
  const StoreUiView view = context_.store->UiView();
  // No state, or a game flow past its transfers (idling, its error state).
  return view.stateType < 0 ||
         (view.stateMode == kGameFlow &&
          (view.stateType < kPrepareStateId || view.stateType > kApplyUpdateStateId));
}

void MainPanels::SetButtonText(const char16_t* textId) { button_->SetTextId(textId, true); }

void MainPanels::RefreshGameButton() {
  if (button_ == nullptr || assets_ == nullptr) return;
  LauncherStore& store = *context_.store;
  // In the idle case page 0 stays only for an installed game whose update server answered; a game
  // that is not installed gets page 1.
  int page = 0;
  if (Idle()) {
    // An unfinished update counts as installed, so an interrupted first install reads Continue,
    // not Get.
    const bool unfinished = store.HasUnfinishedGameUpdate();
    const bool installed = store.GameExeExists() || unfinished;
    if (!installed) {
      SetButtonText(kGet);
      page = 1;
    } else if (unfinished) {
      SetButtonText(kContinue);
      // Each idle refresh with an unfinished update resumes it without a press, unless an error
      // was shown, a message box is requested or the game is running.
      if (!store.flags.errorShown && !store.flags.messageBoxRequested && !IsGameRunning()) {
        SendActionEvents(store, MainButtonAction::kContinue);
        store.relay().StartGameCheck(true, true);
      }
    } else if (store.UiView().GameUpdateAvailable()) {  // the versions belong to the worker
      SetButtonText(kUpdate);
      // The update starts by itself only when the user's autoUpdate setting is on. It also has to
      // pass the same guards, except that here an open message box blocks it rather than a
      // requested one.
      if (store.userFiles.SettingsCopy().autoUpdate && !store.flags.errorShown &&
          !store.flags.messageBoxOpen() && !IsGameRunning()) {
        SendActionEvents(store, MainButtonAction::kUpdate);
        store.relay().StartGameCheck(true, true);
      }
    } else {
      SetButtonText(kStart);
    }
    button_->SetEnabled(true);
    // A check that found no update server leaves its page up, saying so: the
    // player sees why nothing was checked, before any press.
    if (context_.UpdateServerUnreachable()) page = 3;
  } else {
    if (context_.DownloadsPaused())
      button_->SetTextId(kPaused);
    else
      SetButtonText(kStart);
    button_->SetEnabled(false);
    const int32_t type = context_.StateType();
    // The check page while versions are compared, the download page after.
    page = (type >= kPrepareStateId && type <= kCheckVersionStateId) ? 3 : 2;
  }
  assets_->SelectItem(page);
  // The page is refreshed after it is selected, so the page that is now shown is the one that
  // updates.
  if (TabAsset* current = CurrentAssetPage()) current->Refresh();
}

bool MainPanels::OnGameButtonClick(ui::EventArgs* event) {
  // Clicks from any other control are ignored; the handler returns true in every case.
  if (event == nullptr || button_ == nullptr || event->pSender != button_) return true;
  LauncherStore& store = *context_.store;
  // When FreeGameSlotOrNotice answers false, the click does nothing more.
  if (!store.gameServices().FreeGameSlotOrNotice()) return true;
  const std::u16string textId = button_->GetTextId();
  if (textId == kGet) {
    // The install events go out only when StartInstall accepted the request. In the other three
    // branches the events follow the check request in every case.
    if (store.StartInstall(true)) SendActionEvents(store, MainButtonAction::kInstall);
  } else if (textId == kStart) {
    store.relay().StartGameCheck(true, false);
    SendActionEvents(store, MainButtonAction::kPlay);
  } else if (textId == kContinue) {
    store.relay().StartGameCheck(true, true);
    SendActionEvents(store, MainButtonAction::kContinue);
  } else if (textId == kUpdate) {
    store.relay().StartGameCheck(true, true);
    SendActionEvents(store, MainButtonAction::kUpdate);
  }
  return true;
}

void MainPanels::ShowCheckProgress(int64_t percent) {
  if (button_ == nullptr || assets_ == nullptr) return;
  // Clamped to 0..100, so 150 shows as 100 and -5 as 0.
  const int32_t value = static_cast<int32_t>(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
  TabAsset* current = CurrentAssetPage();
  // Only the check and download pages show check progress; while any other page is shown the value
  // is dropped.
  if (auto* check = dynamic_cast<TabAssetCheck*>(current))
    check->ShowCheckProgress(value);
  else if (auto* download = dynamic_cast<TabAssetDownload*>(current))
    download->ShowCheckProgress(value);
}

void MainPanels::SelectPreDlcPanel(int64_t index, int64_t value) {
  if (preDlc_ == nullptr) return;
  // An index outside 0..3 keeps the current page, but that page is still refreshed with |value|.
  if (index >= 0 && index <= 3) preDlc_->SelectItem(static_cast<int>(index));
  if (TabPreDlc* current = CurrentPreDlcPage()) current->Refresh(static_cast<int32_t>(value));
}

bool MainPanels::PreDownloadSideOfDownloads() const {
  return context_.store->UiView().preDownloadStep == kPreDownloadDownloadStep;
}

void MainPanels::OnDownloadSpeed(uint64_t remainingSeconds, int64_t bytesPerSecond) {
  const auto seconds = static_cast<int64_t>(remainingSeconds);
  // Routed by the published step: the pre-download page gets the figures only when it is the one
  // selected, and the two sides take the arguments in opposite order.
  if (PreDownloadSideOfDownloads()) {
    if (auto* page = dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage()))
      page->SetSpeed(seconds, bytesPerSecond);
  } else if (button_ != nullptr) {
    if (auto* page = dynamic_cast<TabAssetDownload*>(CurrentAssetPage()))
      page->UpdateSpeed(bytesPerSecond, seconds);
  }
}

void MainPanels::OnDownloadProgress(uint64_t total, int64_t downloaded) {
  const auto all = static_cast<int64_t>(total);
  if (PreDownloadSideOfDownloads()) {
    if (auto* page = dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage()))
      page->SetProgress(all, downloaded);
  } else if (button_ != nullptr) {
    if (auto* page = dynamic_cast<TabAssetDownload*>(CurrentAssetPage()))
      page->UpdateProgress(all, downloaded);
  }
}

void MainPanels::OnDownloadPaused(int64_t paused) {
  // Both pause buttons wait for this answer after a click, whichever side
  // shows it.
  if (assets_ != nullptr && assets_->GetCount() > 2)
    if (auto* page = dynamic_cast<TabAssetDownload*>(assets_->GetItemAt(2))) page->OnPauseAnswered();
  if (auto* page = dynamic_cast<TabPreDlcDownload*>(PreDlcPage(2))) page->OnPauseAnswered();

  if (PreDownloadSideOfDownloads()) {
    if (auto* page = dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage())) page->SetPaused(paused == 1);
    return;
  }
  if (button_ == nullptr || assets_ == nullptr) return;
  if (auto* page = dynamic_cast<TabAssetDownload*>(CurrentAssetPage())) page->SetPaused(paused == 1);
  // Only 1 means paused, and any other value means resumed. The text is saved before it is
  // replaced, so a resume shows Get, Continue or Update again.
  if (paused == 1) {
    savedTextId_ = button_->GetTextId();
    button_->SetTextId(kPaused);
  } else if (!savedTextId_.empty()) {
    button_->SetTextId(savedTextId_);
  } else {
    // Nothing was saved (no pause seen on this side): the state decides.
    RefreshGameButton();
  }
}

void MainPanels::OnConfigReloaded() {
  RefreshGameButton();
  if (TabPreDlc* current = CurrentPreDlcPage()) current->Refresh(-11);
}

void MainPanels::OnUiTick() {
  if (preDlc_ == nullptr) return;
  // While the download page is shown it animates on each tick; once another page is shown, the
  // download page's pop-up is closed.
  if (auto* current = dynamic_cast<TabPreDlcDownload*>(CurrentPreDlcPage())) {
    current->AnimateStatus();
  } else if (auto* download = dynamic_cast<TabPreDlcDownload*>(PreDlcPage(2))) {
    download->ClosePopup();
  }
}

void MainPanels::CloseHoverPopup() {
  if (auto* download = dynamic_cast<TabPreDlcDownload*>(PreDlcPage(2))) download->ClosePopup();
}

void MainPanels::CloseHoverPopup(uint64_t identifier) {
  auto* download = dynamic_cast<TabPreDlcDownload*>(PreDlcPage(2));
  if (download == nullptr) return;
  PreDlcPopupForm* popup = download->popup();
  // The identifier is compared with the pop-up's window handle taken as a number, so a stale
  // identifier matches no pop-up.
  if (popup != nullptr && reinterpret_cast<uint64_t>(popup->GetHWND()) == identifier) download->ClosePopup();
}

std::optional<std::pair<uint64_t, int64_t>> MainPanels::AnswerGame(uint32_t question) {
  TabPreDlc* current = CurrentPreDlcPage();
  if (current == nullptr) return std::nullopt;
  // The action question is answered by any shown page, as (0, its state code); progress and state
  // are answered only by the download page.
  if (question == kMsgGamePreDownloadAction) return std::make_pair(uint64_t{0}, int64_t{current->GameStateCode()});
  auto* download = dynamic_cast<TabPreDlcDownload*>(current);
  if (download == nullptr) return std::nullopt;
  if (question == kMsgGamePreDownloadProgress) {
    auto [total, done] = download->GetGameProgress();
    return std::make_pair(static_cast<uint64_t>(total), done);
  }
  if (question == kMsgGamePreDownloadState) {
    auto [seconds, speed] = download->GetGameSpeedState();
    return std::make_pair(static_cast<uint64_t>(seconds), speed);
  }
  return std::nullopt;
}

}  // namespace MainComponents
