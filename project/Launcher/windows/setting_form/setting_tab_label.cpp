/*
 * Looks up the row's "tab_name" label only when first needed and caches it once found. Until the
 * layout holds it, every call searches again, and setting text or marking does nothing.
 */
#include "project/Launcher/windows/setting_form/setting_tab_label.h"

#include "project/Launcher/windows/setting_form/named_descendant.h"

namespace SettingComponents {

ui::Label* TabLabel::TabName() {
  if (tab_name_ == nullptr) tab_name_ = FindNamed<ui::Label>(this, u"tab_name");
  return tab_name_;
}

void TabLabel::SetTabText(const std::u16string& text) {
  if (ui::Label* label = TabName()) label->SetText(text);
}

void TabLabel::SetMarked(bool marked) {
  if (ui::Label* label = TabName()) label->SetEnabled(!marked);
}

}  // namespace SettingComponents
