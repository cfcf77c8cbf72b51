/*
 * Sets the default look of the button and its key and menu handling for both the Control and Box
 * instantiations: Return or Space on key-down activates the button, the internal menu event turns
 * into a mouse-menu event only while the context menu is in use, and every other event falls
 * through to the base's handling.
 */
#include "ui/controls/button.h"

#include "ui/dpi_manager.h"
#include "ui/window.h"

namespace ui {
namespace {

constexpr char16_t kKeySpace = 32;
constexpr char16_t kKeyReturn = 13;

}  // namespace

template <typename InheritType>
ButtonTemplate<InheritType>::ButtonTemplate() {
  this->text_style_ = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;
  // Five pixels of bottom text padding at 100% scale, scaled to the current DPI before it is
  // stored.
  UiRect padding{0, 0, 0, 5};
  DpiManager::GetInstance()->ScaleRect(&padding);
  this->SetTextPadding(padding);
}

template <typename InheritType>
bool ButtonTemplate<InheritType>::CanTabFocus() const {
  return this->IsKeyboardEnabled() && this->IsEnabled();
}

template <typename InheritType>
void ButtonTemplate<InheritType>::HandleEvent(EventArgs& event) {
  if (event.Type == kEventKeyDown && this->IsKeyboardEnabled()) {
    if (event.chKey == kKeySpace || event.chKey == kKeyReturn) {
      this->Activate();
      return;
    }
  }
  if (event.Type == kEventInternalMenu) {
    if (this->IsContextMenuUsed()) {
      this->FireEvent(kEventMouseMenu, event.wParam, event.lParam);
    }
    // The internal menu event stops here whether or not it was forwarded, so the base never
    // handles it.
    return;
  }
  InheritType::HandleEvent(event);
}

template class ButtonTemplate<Control>;
template class ButtonTemplate<Box>;

}  // namespace ui
