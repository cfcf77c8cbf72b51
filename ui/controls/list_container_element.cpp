/*
 * Turns row input into list operations: selection requests go to the owning list by index, and
 * internal double-click, Return and menu events become public events on the row.
 */
#include "ui/controls/list_container_element.h"

#include "ui/window.h"

namespace ui {
namespace {

constexpr char16_t kKeyReturn = 13;

}  // namespace

ListContainerElement::ListContainerElement() {
  text_style_ = DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;
  SetReceivePointer(false);
}

void ListContainerElement::SetFadeVisible(bool visible) {
  OptionBox::SetFadeVisible(visible);
  // A row hidden while selected drops its flag and asks the list to clear its selection.
  if (!IsVisible() && selected_) {
    selected_ = false;
    if (owner_ != nullptr) owner_->SelectItem(-1, false, true);
  }
}

void ListContainerElement::Selected(bool select, bool trigger) {
  // Unselect requests are ignored here; the list clears the flag through SetSelectedFlag.
  if (!IsEnabled() || !select || owner_ == nullptr) return;
  owner_->SelectItem(list_index_, false, trigger);
}

void ListContainerElement::PassMouseEvent(EventArgs& event) {
  if (owner_ == nullptr) {
    Control::PassMouseEvent(event);
    return;
  }
  // The list is a control: its own mouse switch applies before it handles
  // the row's event.
  if (auto* list = dynamic_cast<Control*>(owner_)) {
    list->HandleOrPassMouse(event);
  } else {
    owner_->HandleEvent(event);
  }
}

void ListContainerElement::HandleEvent(EventArgs& event) {
  if (event.Type == kEventInternalDoubleClick) {
    if (IsActivatable() && GetWindow() != nullptr) FireEvent(kEventMouseDoubleClick);
    return;
  }
  if (event.Type == kEventKeyDown && IsEnabled() && event.chKey == kKeyReturn) {
    if (IsActivatable() && GetWindow() != nullptr) FireEvent(kEventReturn);
    return;
  }
  if (event.Type == kEventInternalMenu && IsEnabled()) {
    // The row is selected before the menu event fires; without a window the event carries the
    // origin as the mouse position.
    Selected(true, true);
    Window* window = GetWindow();
    FireEvent(kEventMouseMenu, 0, 0, 0, window != nullptr ? window->GetLastMousePos() : UiPoint{});
    Invalidate();
    return;
  }
  OptionBox::HandleEvent(event);
}

}  // namespace ui
