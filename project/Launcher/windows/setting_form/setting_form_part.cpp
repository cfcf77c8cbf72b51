#include "project/Launcher/windows/setting_form/setting_form_part.h"

#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/windows/panels/async_modal_runner_manager.h"
#include "project/Launcher/windows/panels/folder_dialog.h"
#include "project/Launcher/windows/main_form/main_form.h"
#include "project/Launcher/windows/setting_form/setting_form.h"
#include "project/Launcher/windows/setting_form/tab_page_resource.h"
#include "ui/control.h"

void SettingFormPart::Attach(MainForm& form) {
  form_ = &form;
  SettingComponents::TabPageResource::SetFolderPicker(
      [](platform::HWND owner, const std::u16string& title, const std::u16string& startFolder,
         SettingComponents::TabPageResource::FolderChosen done) {
        jov_comp::AsyncModalRunnerManager::GetInstance().DoModal(
            new FolderDialog(title, owner, std::move(done), startFolder));
      });
}

namespace {

// Whether a waiting game update may start by itself now: automatic update is
// on, no error or message box stands in the way, the game is not running.
bool AutoUpdateMayStart(LauncherStore& store) {
  return store.userFiles.SettingsCopy().autoUpdate && !store.flags.errorShown &&
         !store.flags.messageBoxOpen() && !IsGameRunning();
}

}  // namespace

void SettingFormPart::OnRefreshState() {
  if (SettingForm* settings = SettingForm::FindOpen()) settings->RefreshPages();
}

bool SettingFormPart::OnClick(ui::EventArgs& event) {
  if (form_ == nullptr || event.pSender == nullptr || event.pSender->GetName() != u"btn_settings") {
    return false;
  }
  // The owner is disabled while the window is open; a second one is never
  // made.
  if (SettingForm::FindOpen() != nullptr) return true;
  const bool mayStartBefore = AutoUpdateMayStart(form_->store());
  SettingForm::Open(form_->GetHWND(), form_->store(),
                    form_->WrapWeak([form = form_, mayStartBefore](int32_t result) {
                      OnSettingsClosed(*form, result, mayStartBefore);
                    }));
  return true;
}

void SettingFormPart::OnSettingsClosed(MainForm& form, int32_t result, bool mayStartBefore) {
  // Confirmed settings that newly allow automatic update start an update
  // that waits at once rather than at the next idle refresh.
  if (result == 0 || mayStartBefore) return;
  if (AutoUpdateMayStart(form.store())) form.RefreshGameButton();
}
