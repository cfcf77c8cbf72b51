/*
 * Creates, places and fills the pre-download hover pop-up. ShowAtPanel creates the window,
 * measures it without its shadow, asks Placement for a spot above the panel near the owner's right
 * edge, then moves, shows and focuses it before writing the given texts. InitWindow runs during
 * creation, binds the three labels and fills zero placeholders that ShowAtPanel's texts then
 * overwrite. Close hands focus back to the owning window before the base class closes the pop-up.
 */
#include "project/Launcher/windows/panels/pre_dlc_popup_form.h"

#include "platform/window/window_api.h"
#include "project/Launcher/windows/panels/panel_texts.h"
#include "ui/dpi_manager.h"

PreDlcPopupForm* PreDlcPopupForm::ShowAtPanel(ui::Window* owner, const ui::UiRect& panel,
                                              const std::u16string& sizeText,
                                              const std::u16string& timeText,
                                              const std::u16string& speedText) {
  if (owner == nullptr || owner->GetHWND() == nullptr) return nullptr;
  auto* popup = new PreDlcPopupForm();
  // Nothing else holds the pop-up yet, so a failed Create deletes it here.
  if (popup->Create(owner->GetHWND(), kClassName, platform::WS_POPUP, 0, true, ui::UiRect{}) == nullptr) {
    delete popup;
    return nullptr;
  }
  const ui::UiRect inset = popup->GetShadowCorner();
  platform::Rect own;
  platform::GetWindowRect(popup->GetHWND(), &own);
  // The visible size is the outer window less the shadow insets on each side; a 300-wide window
  // with 10 on the left and 10 on the right gives 280.
  const int width = own.right - own.left - inset.left - inset.right;
  const int height = own.bottom - own.top - inset.top - inset.bottom;
  const ui::UiRect ownerInset = owner->GetShadowCorner();
  platform::Rect main;
  platform::GetWindowRect(owner->GetHWND(), &main);
  // The margin is scaled to the current DPI so the gap keeps its look at every scale.
  const int margin = ui::DpiManager::GetInstance()->ScaleInt(kMargin);
  // The owner's top is taken inside its shadow, and adding the panel's client-area top to it gives
  // the panel's top on screen.
  const ui::UiPoint at = Placement(main.top + ownerInset.top, main.right - ownerInset.right,
                                   panel.top, width, height, margin);
  platform::MoveWindow(popup->GetHWND(), at.x, at.y, width, height, false);
  platform::ShowWindow(popup->GetHWND(), platform::SW_SHOW);
  platform::SetFocus(popup->GetHWND());
  popup->SetSizeText(sizeText);
  popup->SetTexts(timeText, speedText);
  return popup;
}

ui::UiPoint PreDlcPopupForm::Placement(int ownerTop, int ownerRight, int panelTop, int width,
                                       int height, int margin) {
  int x = ownerRight - width - margin;
  // Example: ownerRight 1000, width 280, margin 5 gives x 715; ownerTop 100 plus panelTop 400,
  // less 5 and a height of 120, gives y 375. A result that would be off the left or top edge is
  // clamped to 0.
  int y = ownerTop + panelTop - margin - height;
  return ui::UiPoint{x < 0 ? 0 : x, y < 0 ? 0 : y};
}

void PreDlcPopupForm::InitWindow() {
  size_ = dynamic_cast<ui::Label*>(FindControlByName(u"text_dlc_size"));
  time_ = dynamic_cast<ui::Label*>(FindControlByName(u"text_dlc_time"));
  speed_ = dynamic_cast<ui::Label*>(FindControlByName(u"text_dlc_speed"));
  const std::u16string none = panel_texts::AmountText(0);
  // Placeholders built from AmountText(0), as "(zero/zero)", until real sizes arrive.
  SetSizeText(u"(" + none + u"/" + none + u")");
  SetTexts(panel_texts::kUnknownClockText, none + u"/S");
}

void PreDlcPopupForm::Close(platform::WPARAM code) {
  if (GetHWND() != nullptr) {
    const platform::HWND owner = platform::GetWindow(GetHWND(), platform::GW_OWNER);
    // The owner takes focus first so it has it once the pop-up is gone.
    if (owner != nullptr) platform::SetFocus(owner);
  }
  ui::WindowImplBase::Close(code);
}

void PreDlcPopupForm::SetSizeText(const std::u16string& text) {
  if (size_ != nullptr) size_->SetText(text);
}

void PreDlcPopupForm::SetTexts(const std::u16string& timeText, const std::u16string& speedText) {
  if (time_ != nullptr) time_->SetText(timeText);
  if (speed_ != nullptr) speed_->SetText(speedText);
}
