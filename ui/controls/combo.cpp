/*
 * Keeps its rows in a list it owns and paints only the selected row's text in the box. Activate
 * opens a CComboWnd pop-up and keeps it in popup_. The list's "select" reaches OnSelectItem, which
 * asks the pop-up to close and stores the index. ButtonDown and ButtonUp bracket each click with
 * press_found_list_open_, which Activate reads, so a click whose press closed the list does not
 * reopen it.
 */
#include "ui/controls/combo.h"

#include "platform/message/message_api.h"
#include "platform/window/window_api.h"
#include "ui/attribute_value.h"
#include "ui/controls/c_combo_wnd.h"
#include "ui/controls/list_container_element.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/layout.h"
#include "ui/render/i_render_context.h"
#include "ui/vlayout.h"

namespace ui {

Combo::Combo() : Box(new Layout()), list_(std::make_unique<ListBox>(new VLayout())) {
  list_->GetLayout()->SetPadding(UiRect{1, 1, 1, 1}, true);
  list_->SetAttribute(u"bordersize", u"1,1,1,1");
  list_->Invalidate();
  // Rows removed through the combo go back to the caller.
  list_->SetAutoDestroy(false);
  list_->EnableScrollBar(true, false);
  list_->ApplyAttributeList(drop_box_attributes_);
  list_->AttachEvent(kEventSelect, WrapWeak([this](EventArgs* event) { return OnSelectItem(event); }));
}

Combo::~Combo() {
  // popup_ is cleared before the pop-up is told, so anything it calls back finds no open pop-up.
  if (CComboWnd* popup = popup_) {
    popup_ = nullptr;
    popup->OnComboGone();
  }
  // The rows still in the list belong to the combo and go with it.
  list_->SetAutoDestroy(true);
  list_->SetDelayedDestroy(false);
  list_.reset();
}

int Combo::GetCount() const { return list_->GetCount(); }

bool Combo::Add(Control* control) {
  list_->Add(control);
  control->SetReceivePointer(true);
  // Adding or removing rows can move the list's selection, so the stored index is read back after
  // each change.
  current_selection_ = list_->GetCurSel();
  return true;
}

bool Combo::Remove(Control* control) {
  const bool removed = list_->Remove(control);
  current_selection_ = list_->GetCurSel();
  return removed;
}

bool Combo::RemoveAt(size_t index) {
  const bool removed = list_->RemoveAt(index);
  current_selection_ = list_->GetCurSel();
  return removed;
}

void Combo::RemoveAll() {
  list_->RemoveAll();
  current_selection_ = -1;
}

bool Combo::SelectItem(int index) {
  if (index < 0 || index >= list_->GetCount() || index == current_selection_) return false;
  current_selection_ = index;
  // The list selects without taking focus and without firing its event.
  list_->SelectItem(index, false, false);
  return true;
}

void Combo::Activate() {
  // Nothing opens while a pop-up is open, or when the press of this click closed one.
  if (!IsActivatable() || popup_ != nullptr || press_found_list_open_) return;
  popup_ = CComboWnd::Open(this);
  std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
  FireEvent(kEventClick);
  // A click handler may have destroyed the combo. The weak flag tells this, and the combo is then
  // left untouched.
  if (alive.expired()) return;
  Invalidate();
}

void Combo::Deactivate() {
  if (popup_ == nullptr || popup_->GetHWND() == nullptr) return;
  // The message is posted, so the pop-up closes after the current message, not within this call.
  platform::PostMessage(popup_->GetHWND(), platform::WM_KILLFOCUS, 0, 0);
}

bool Combo::ButtonDown(EventArgs& event) {
  // A press on the box of the open list has closed it before it reaches
  // the box: the list's window may still be on its way out, or gone.
  press_found_list_open_ = popup_ != nullptr || press_closed_list_;
  press_closed_list_ = false;
  return Box::ButtonDown(event);
}

bool Combo::ButtonUp(EventArgs& event) {
  std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
  const bool handled = Box::ButtonUp(event);
  // The base release may fire the click that runs Activate, which still needs this press's flag.
  // The flag is therefore cleared only afterwards, and only if the combo survived.
  if (!alive.expired()) press_found_list_open_ = false;
  return handled;
}

bool Combo::OnSelectItem(EventArgs* /*event*/) {
  if (popup_ != nullptr && popup_->GetHWND() != nullptr) {
    platform::PostMessage(popup_->GetHWND(), platform::WM_KILLFOCUS, 0, 0);
  }
  current_selection_ = list_->GetCurSel();
  if (Control* row = list_->GetItemAt(static_cast<size_t>(current_selection_))) {
    // The chosen row is put back to the normal state with no hot alpha, so it keeps no hot or
    // pushed look.
    row->SetHotAlpha(0);
    row->SetState(kControlStateNormal);
    row->Invalidate();
  }
  // A "select" is fired only for a choice made while the pop-up is open.
  if (popup_ != nullptr) {
    FireEvent(kEventSelect, static_cast<platform::WPARAM>(current_selection_), -1);
  }
  return true;
}

void Combo::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (!Attributes().Apply(*this, name, value)) Box::SetAttribute(name, value);
}

const AttributeTable<Combo>& Combo::Attributes() {
  using S = const std::u16string&;
  static const AttributeTable<Combo> kTable{
      {u"dropbox",
       [](Combo& c, S, S v) {
         c.drop_box_attributes_ = v;
         c.list_->ApplyAttributeList(v);
       }},
      // The list always scrolls vertically.
      {u"vscrollbar", [](Combo&, S, S) {}},
      {u"dropboxsize",
       [](Combo& c, S, S v) {
         // The size is given unscaled and scaled for the DPI here; "popuptop" accepts only the
         // exact text "true".
         const UiSize size = ParseSizeValue(v);
         DpiManager* dpi = DpiManager::GetInstance();
         c.drop_box_size_ = UiSize{dpi->ScaleInt(size.cx), dpi->ScaleInt(size.cy)};
       }},
      {u"popuptop", [](Combo& c, S, S v) { c.popup_top_ = v == u"true"; }},
  };
  return kTable;
}

void Combo::PaintText(IRenderContext* render) {
  // The selected row's text is placed with that row's text padding inside the box. It is drawn in
  // the row's normal text colour and font, on one vertically centred line cut with an ellipsis.
  if (render == nullptr || current_selection_ < 0) return;
  auto* row = dynamic_cast<ListContainerElement*>(list_->GetItemAt(static_cast<size_t>(current_selection_)));
  if (row == nullptr) return;
  const UiRect padding = row->GetTextPadding();
  const UiRect rect{rect_.left + padding.left, rect_.top + padding.top, rect_.right - padding.right,
                    rect_.bottom - padding.bottom};
  const std::u16string text = row->GetText();
  if (text.empty() || row->GetOwner() == nullptr) return;
  render->DrawText(rect, text, GlobalManager::GetTextColor(row->GetStateTextColor(kControlStateNormal)),
                   row->GetFont(), DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 255, false);
}

}  // namespace ui
