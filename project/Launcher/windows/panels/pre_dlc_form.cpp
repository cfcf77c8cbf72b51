/*
 * Fills the pre-download confirmation from the store and the disk, and routes its buttons to
 * ConfirmDialog's Confirm and Cancel. Open hands a new form to OpenOwned; InitWindow then binds
 * the click handler and both value labels, blanks them, reorders the rows for the Arabic language
 * setting and calls ShowSizes. A scale change rebuilds the layout and runs InitWindow again, so
 * the label pointers are looked up again in the new layout.
 */
#include "project/Launcher/windows/panels/pre_dlc_form.h"

#include <utility>

#include "platform/disk/disk_space.h"
#include "platform/window/window_api.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/windows/panels/panel_texts.h"
#include "ui/box.h"
#include "ui/event_args.h"

PreDlcForm* PreDlcForm::Open(ui::Window* owner, LauncherStore& store, DialogResult::Callback result) {
  auto* form = new PreDlcForm(store);
  // When OpenOwned fails the caller gets null instead of the form.
  return OpenOwned(form, owner, kClassName, std::move(result)) ? form : nullptr;
}

void PreDlcForm::InitWindow() {
  if (auto* root = dynamic_cast<ui::Box*>(GetRoot())) {
    // The click is caught where it bubbles up to the root, so one handler serves every button; it
    // is wrapped with the form's weak flag.
    root->AttachBubbledEvent(ui::kEventClick,
                             kbase::WeakCallback<ui::EventCallback>(
                                 GetWeakFlag(), [this](ui::EventArgs* e) { return OnClick(e); }));
  }
  sizeValue_ = dynamic_cast<ui::Label*>(FindControlByName(u"text_size_value"));
  spaceValue_ = dynamic_cast<ui::Label*>(FindControlByName(u"text_space_value"));
  if (sizeValue_ != nullptr) sizeValue_->SetText(u"");
  if (spaceValue_ != nullptr) spaceValue_->SetText(u"");
  // For the Arabic setting each row is right-aligned and its first two children are swapped,
  // putting the value before its caption.
  if (store_.userFiles.SettingsCopy().languageType == kArabic) {
    PutValueFirst(u"size_box");
    PutValueFirst(u"space_box");
  }
  ShowSizes();
}

void PreDlcForm::OnScaleChanged(const platform::Rect*) {
  if (RebuildLayout()) InitWindow();
}

void PreDlcForm::PutValueFirst(const char16_t* boxName) {
  auto* box = dynamic_cast<ui::Box*>(FindControlByName(boxName));
  // A missing row, or one with fewer than two children, is left as it is.
  if (box == nullptr || box->GetCount() < 2) return;
  box->SetAttribute(u"halign", u"right");
  box->SwapChild(box->GetItemAt(0), box->GetItemAt(1));
}

void PreDlcForm::ShowSizes() {
  // The size is taken from the store's UI view each time, so calling ShowSizes again shows the
  // latest value.
  if (sizeValue_ != nullptr) sizeValue_->SetText(panel_texts::SizeText(store_.UiView().preDownloadSize));
  if (spaceValue_ != nullptr) {
    // The file system that holds the pre-download folder, wherever it is
    // mounted; an unreadable one leaves the value empty.
    platform::DiskSpace space;
    if (platform::QueryDiskSpace(PreDownloadFolder(), &space))
      spaceValue_->SetText(panel_texts::SizeText(space.available));
  }
}

bool PreDlcForm::OnClick(ui::EventArgs* event) {
  // A click on any other control, or one with no sender, does nothing; true is returned on every
  // path.
  if (event == nullptr || event->pSender == nullptr) return true;
  const std::u16string& name = event->pSender->GetName();
  if (name == u"btn_confirm")
    Confirm();
  else if (name == u"btn_cancel" || name == u"btn_close")
    Cancel();
  return true;
}
