/*
 * Runs the resources page. It shows the stored game folder, picks another through a folder picker
 * the program installs once, and starts a repair. The picker is a function-local static, so a find
 * click does nothing until SetFolderPicker has run. The picker's answer comes back later through
 * OnGameFolderChosen, which checks the folder before storing it anywhere. Refresh takes both
 * buttons' enabled states from the store's UI view, each time the window reports a state change.
 */
#include "project/Launcher/windows/setting_form/tab_page_resource.h"

#include <utility>

#include "platform/disk/disk_space.h"
#include "platform/text/utf_conversion.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/events/usage_events.h"
#include "project/Launcher/windows/panels/folder_dialog.h"
#include "project/Launcher/windows/setting_form/named_descendant.h"
#include "project/Launcher/windows/setting_form/setting_form.h"
#include "ui/language_table.h"

namespace SettingComponents {
namespace {

constexpr int32_t kFirstFlowState = 1;  // PrepareState
constexpr int32_t kLastFlowState = 6;   // ApplyUpdateState
constexpr int32_t kLauncherFlowMode = 0;

// Static for the whole program, so one installed picker serves every page created later.
TabPageResource::FolderPicker& Picker() {
  static TabPageResource::FolderPicker picker;
  return picker;
}

// Types 1 through 6, inclusive, count as a running flow; any other type, -1 included, does not.
bool IsFlowState(int32_t type) { return type >= kFirstFlowState && type <= kLastFlowState; }

// A one-button notice owned by the settings window.
void ShowNotice(SettingForm* owner, const char* contentKey) {
  MessageBoxRequest notice;
  notice.owner = reinterpret_cast<WindowHandle>(owner->GetHWND());
  notice.titleKey = "STRING_ERROR_NOTICE";
  notice.contentKey = contentKey;
  notice.secondButtonKey = "STRING_CONFIRM";
  owner->Store().relay().ShowMessageBox(std::move(notice));
}

}  // namespace

void TabPageResource::SetFolderPicker(FolderPicker picker) { Picker() = std::move(picker); }

bool IsUpdateFlowBusy(LauncherStore& store) {
  const StoreUiView view = store.UiView();
  // Type -1 is never busy. Otherwise a launcher-mode flow is busy in any state, and another mode
  // only in states 1..6: mode 0 with type 9 is busy, but a non-launcher mode with type 9 is not.
  if (view.stateType == -1) return false;
  return view.stateMode == kLauncherFlowMode || IsFlowState(view.stateType);
}

bool RefuseWhileGameRuns(SettingForm* owner) {
  if (!IsGameRunning()) return false;
  LauncherStore& store = owner->Store();
  // If the game's window can be brought forward, the settings are dropped and the main window is
  // sent kMsgHideLauncher. Otherwise only a notice appears. Either way the caller must stop.
  if (store.gameServices().ActivateGameWindow()) {
    owner->Cancel();
    store.relay().PostToMainWindow(kMsgHideLauncher, 0, 0);
    return true;
  }
  ShowNotice(owner, "STRING_ERROR_CLOSE_GAME_FIRST");
  return true;
}

void TabPageResource::Init(const std::u16string& page_name, SettingForm* owner) {
  TabPage::Init(page_name, owner);
  const std::pair<const char16_t*, const char16_t*> tips[] = {
      {u"local_tip", u"STRING_RESOURCE_LOCAL_TIP"}, {u"repair_tip", u"STRING_RESOURCE_REPAIR_TIP"}};
  for (const auto& [name, key] : tips) {
    if (ui::Control* control = FindNamedDescendant(this, name)) control->SetToolTipTextId(key);
  }
  // The label starts from the stored folder; a chosen folder replaces it in OnGameFolderChosen.
  path_label_ = FindNamed<ui::Label>(this, u"text_game_path");
  if (path_label_ != nullptr) {
    path_label_->SetText(owner->Store().userFiles.SettingsCopy().gamePath);
  }
  find_button_ = FindNamed<ui::Button>(this, u"btn_find_game");
  if (find_button_ != nullptr) {
    find_button_->AttachClick([this](ui::EventArgs* event) { return OnFindGameClick(event); });
  }
  repair_button_ = FindNamed<ui::Button>(this, u"btn_repair_game");
  if (repair_button_ != nullptr) {
    repair_button_->AttachClick([this](ui::EventArgs* event) { return OnRepairClick(event); });
  }
  Refresh();
}

void TabPageResource::ResetControls() {
  path_label_ = nullptr;
  find_button_ = nullptr;
  repair_button_ = nullptr;
}

void TabPageResource::Refresh() {
  if (owner_ == nullptr) return;
  const StoreUiView view = owner_->Store().UiView();
  // The find button is blocked only by a non-launcher flow in states 1..6; the repair button also
  // by any launcher flow, as IsUpdateFlowBusy decides.
  const bool game_flow_runs = view.stateType != -1 && view.stateMode != kLauncherFlowMode &&
                              IsFlowState(view.stateType);
  if (find_button_ != nullptr) find_button_->SetEnabled(!game_flow_runs);
  if (repair_button_ != nullptr) repair_button_->SetEnabled(!IsUpdateFlowBusy(owner_->Store()));
}

bool TabPageResource::OnFindGameClick(ui::EventArgs* event) {
  if (event->pSender != find_button_ || owner_ == nullptr) return true;
  // With no picker installed, the click is swallowed and nothing appears.
  if (!Picker()) return true;
  auto chosen = WrapWeak([this](int32_t result, const std::u16string& folder) {
    OnGameFolderChosen(result, folder);
  });
  // The picker opens in the game folder now set (or what of it exists).
  const std::u16string startFolder = platform::UTF8ToUTF16(
      platform::NearestExistingFolder(platform::UTF16ToUTF8(owner_->EditedSettings().gamePath)));
  Picker()(owner_->GetHWND(), ui::LanguageTable::GetInstance().GetText(u"STRING_SELECT_PATH"),
           startFolder, FolderChosen(chosen));
  return true;
}

void TabPageResource::OnGameFolderChosen(int32_t result, const std::u16string& folder) {
  if (owner_ == nullptr) return;
  // A picker program that could not start gets a notice; any other result that is not a choice,
  // such as a cancel, ends quietly.
  if (result == FolderDialog::kPickerMissing) {
    ShowNotice(owner_, "STRING_ERROR_NO_FOLDER_PICKER");
    return;
  }
  if (result != FolderDialog::kChosen) return;
  LauncherStore& store = owner_->Store();
  // The folder has to hold the game executable already; otherwise nothing is changed.
  if (!store.GameExeExists(folder)) {
    ShowNotice(owner_, "STRING_ERROR_INVALID_GAME_PATH");
    return;
  }
  // The edited settings take the folder too, so a later confirm, which applies them, keeps this
  // folder rather than the old one.
  if (path_label_ != nullptr) path_label_->SetText(folder);
  owner_->EditedSettings().gamePath = folder;
  store.ChangeGameFolder(folder);
  SendUiClickEvent("setting_button", "game_path");
}

bool TabPageResource::OnRepairClick(ui::EventArgs* event) {
  if (event->pSender != repair_button_ || owner_ == nullptr) return true;
  // If the game runs, the repair is refused. Otherwise the button is disabled, the window
  // cancelled and the repair started, in that order.
  if (RefuseWhileGameRuns(owner_)) return true;
  repair_button_->SetEnabled(false);
  owner_->Cancel();
  owner_->Store().gameServices().RepairGame();
  SendUiClickEvent("setting_button", "click_repair");
  return true;
}

}  // namespace SettingComponents
