/*
 * Searches depth first: each child's name is checked before its own children, so the first match
 * in child order wins. A null box finds nothing.
 */
#include "project/Launcher/windows/setting_form/named_descendant.h"

ui::Control* FindNamedDescendant(const ui::Box* box, const std::u16string& name) {
  if (box == nullptr) return nullptr;
  for (ui::Control* child : box->GetChildren()) {
    if (child->GetName() == name) return child;
    if (auto* inner = dynamic_cast<const ui::Box*>(child)) {
      if (ui::Control* found = FindNamedDescendant(inner, name)) return found;
    }
  }
  return nullptr;
}
