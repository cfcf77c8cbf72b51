/*
 * Runs the install-path dialog: it shows a folder with the free space on its file system, lets the
 * user pick another through the asynchronous folder picker, and answers through ConfirmDialog's
 * Confirm or Cancel. InitWindow binds the layout and shows the stored game path unchanged. A pick
 * goes through SetPath with picked set, which appends the game folder's name, queries the disk,
 * and only then stores the path in the store. Each successful SetPath records the shown values in
 * shown_, so a scale change can rebuild the layout and redraw them without asking the disk again.
 */
#include "project/Launcher/windows/panels/setup_path_form.h"

#include <utility>

#include "platform/disk/disk_space.h"
#include "platform/text/utf_conversion.h"
#include "platform/window/window_api.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/windows/panels/async_modal_runner_manager.h"
#include "project/Launcher/windows/panels/folder_dialog.h"
#include "project/Launcher/windows/panels/panel_texts.h"
#include "ui/control.h"
#include "ui/event_args.h"
#include "ui/language_table.h"

SetupPathForm* SetupPathForm::Open(ui::Window* owner, DialogResult::Callback result) {
  auto* form = new SetupPathForm();
  return OpenOwned(form, owner, kClassName, std::move(result)) ? form : nullptr;
}

std::u16string SetupPathForm::ComposeGameFolder(const std::u16string& parent) {
  if (!parent.empty() && parent.back() == u'/') return parent + kGameFolderName;
  // Example: "/data/" and "/data" both give "/data/Valdrenth Game"; an empty parent takes this
  // branch and gives "/Valdrenth Game".
  return parent + u"/" + kGameFolderName;
}

std::u16string SetupPathForm::PickerStartFolder(const std::u16string& gamePath) {
  std::string path = platform::UTF16ToUTF8(gamePath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes are stripped but a lone "/" is kept; "/home/u/Valdrenth Game/" becomes
  // "/home/u/Valdrenth Game", its last slash gives "/home/u", and a path such as "/game" gives
  // "/". A path with no slash yields an empty start folder.
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return platform::UTF8ToUTF16(platform::NearestExistingFolder(slash == 0 ? "/" : path.substr(0, slash)));
}

void SetupPathForm::InitWindow() {
  BindLayout();
  // The stored path is where a confirm installs: it is shown as it stands.
  SetPath(LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath, false);
}

void SetupPathForm::OnScaleChanged(const platform::Rect*) {
  // A closing dialog fades out as it is.
  if (IsClosing() || !RebuildLayout()) return;
  BindLayout();
  // The new labels show what the old ones did; the disk is not asked again
  // (a folder it cannot tell of would bring its notice once more).
  if (shown_) Show(*shown_);
}

void SetupPathForm::BindLayout() {
  if (ui::Control* root = GetRoot()) {
    if (auto* box = dynamic_cast<ui::Box*>(root)) {
      box->AttachBubbledEvent(ui::kEventClick,
                              kbase::WeakCallback<ui::EventCallback>(
                                  GetWeakFlag(), [this](ui::EventArgs* e) { return OnClick(e); }));
    }
  }
  pathLabel_ = dynamic_cast<ui::Label*>(FindControlByName(u"text_set_path"));
  needLabel_ = dynamic_cast<ui::Label*>(FindControlByName(u"lable_need_space"));
  freeLabel_ = dynamic_cast<ui::Label*>(FindControlByName(u"lable_free_space"));
}

bool SetupPathForm::OnClick(ui::EventArgs* event) {
  if (event == nullptr || event->pSender == nullptr) return true;
  const std::u16string& name = event->pSender->GetName();
  if (name == u"btn_ok")
    Confirm();
  else if (name == u"btn_change")
    ChooseFolder();
  else if (name == u"btn_close")
    Cancel();
  return true;
}

namespace {

// A one-button notice owned by |owner|.
void ShowNotice(platform::HWND owner, const char* contentKey) {
  MessageBoxRequest notice;
  // The owner handle is cast to the relay's window type so the notice opens over this dialog.
  notice.owner = reinterpret_cast<WindowHandle>(owner);
  notice.titleKey = "STRING_ERROR_NOTICE";
  notice.contentKey = contentKey;
  notice.secondButtonKey = "STRING_CONFIRM";
  LauncherStore::GetInstance().relay().ShowMessageBox(std::move(notice));
}

}  // namespace

void SetupPathForm::ChooseFolder() {
  auto chosen = kbase::WeakCallback<FolderDialog::ResultCallback>(
      GetWeakFlag(), [this](int32_t result, const std::u16string& folder) {
        // Only these two results act; any other result from the picker leaves the dialog as it is.
        if (result == FolderDialog::kChosen)
          SetPath(folder, true);
        else if (result == FolderDialog::kPickerMissing)
          ShowNotice(GetHWND(), "STRING_ERROR_NO_FOLDER_PICKER");
      });
  const std::u16string gamePath = LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath;
  // The picker opens near the stored game path, whatever path the dialog currently shows.
  jov_comp::AsyncModalRunnerManager::GetInstance().DoModal(new FolderDialog(
      ui::LanguageText(u"STRING_SELECT_PATH"), GetHWND(), chosen, PickerStartFolder(gamePath)));
}

bool SetupPathForm::SetPath(const std::u16string& folder, bool picked) {
  const std::u16string gameFolder = picked ? ComposeGameFolder(folder) : folder;
  platform::DiskSpace space;
  // An empty path or a failed query shows the notice and returns false, before anything is stored
  // or shown_ is changed.
  if (gameFolder.empty() ||
      !platform::QueryDiskSpace(platform::UTF16ToUTF8(gameFolder), &space)) {
    MessageBoxRequest notice;
    notice.titleKey = "STRING_ERROR_NOTICE";
    notice.contentKey = "STRING_ERROR_INVALID_DISKSPACE";
    notice.secondButtonKey = "STRING_CONFIRM";
    LauncherStore::GetInstance().relay().ShowMessageBox(std::move(notice));
    return false;
  }
  if (picked) {
    // The store is changed only after the query succeeded, so a folder whose space cannot be read
    // never becomes the game path.
    LauncherStore::GetInstance().ChangeGameFolder(gameFolder);
  }
  // Recording through Show is what lets OnScaleChanged repaint the same folder and space.
  Show(Shown{gameFolder, space.available});
  return true;
}

void SetupPathForm::Show(const Shown& shown) {
  shown_ = shown;
  if (pathLabel_ != nullptr) pathLabel_->SetText(shown.folder);
  ShowSpace(shown.freeBytes);
}

void SetupPathForm::ShowSpace(uint64_t freeBytes) {
  if (needLabel_ != nullptr) {
    // The needed space is the fixed kRequiredDiskSpace, formatted again on each call so it follows
    // the current language text.
    needLabel_->SetText(panel_texts::WithArgument(ui::LanguageText(u"STRING_INSTALL_NEED_SPACE"),
                                                  panel_texts::UnpaddedSizeText(kRequiredDiskSpace)));
  }
  if (freeLabel_ != nullptr) {
    freeLabel_->SetText(panel_texts::WithArgument(ui::LanguageText(u"STRING_INSTALL_FREE_SPACE"),
                                                  panel_texts::UnpaddedSizeText(freeBytes)));
    freeLabel_->SetStateTextColor(ui::kControlStateNormal,
                                  freeBytes < kWarningBelow ? u"red" : u"graya2");
    freeLabel_->Invalidate();
  }
}
