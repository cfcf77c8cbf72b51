/*
 * Shows the stored game path on the install page and opens the install-path dialog from the page's
 * path button. A confirmed dialog asks the store to start an install and, only when it starts,
 * sends the install action's events. ResetControls clears the label pointers that InitPage bound.
 */
#include "project/Launcher/windows/panels/tab_asset_setup.h"

#include "platform/files/folder_operations.h"
#include "project/Launcher/windows/panels/main_button_events.h"
#include "project/Launcher/windows/panels/setup_path_form.h"
#include "ui/event_args.h"

namespace MainComponents {

void TabAssetSetup::InitPage() {
  // The row's button carries the folder icon and the text: all of it
  // takes the click.
  title_ = Find<ui::Label>(u"btn_set_path");
  path_ = Find<ui::Label>(u"text_set_path");
  if (title_ != nullptr) {
    title_->SetTextId(u"STRING_SET_PATH");
    title_->AttachClick([this](ui::EventArgs* event) { return OnSetPathClick(event); });
  }
  ShowGamePath();
}

void TabAssetSetup::ResetControls() {
  title_ = nullptr;
  path_ = nullptr;
}

void TabAssetSetup::Refresh() {
  if (title_ != nullptr) title_->SetTextId(u"STRING_SET_PATH", true);
  ShowGamePath();
}

void TabAssetSetup::ShowGamePath() {
  if (path_ != nullptr) path_->SetText(context_.store->userFiles.SettingsCopy().gamePath);
}

bool TabAssetSetup::OnSetPathClick(ui::EventArgs* event) {
  // Clicks that come from anything but the path button are ignored.
  if (event == nullptr || event->pSender == nullptr || event->pSender->GetName() != u"btn_set_path")
    return true;
  // The answer comes through a callback bound to the page's weak flag; the returned dialog pointer
  // is not kept.
  SetupPathForm::Open(context_.window,
                      kbase::WeakCallback<DialogResult::Callback>(
                          GetWeakFlag(), [this](int32_t result) { OnSetupPathResult(result); }));
  return true;
}

void TabAssetSetup::OnSetupPathResult(int32_t result) {
  // A result of 0 is the close button, Escape or the system close: no install is started.
  if (result == 0) return;
  LauncherStore& store = *context_.store;
  if (store.StartInstall(false)) SendActionEvents(store, MainButtonAction::kInstall);
}

}  // namespace MainComponents
