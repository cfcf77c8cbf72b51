/*
 * Keeps at most one selected row in a scrollable list of ListContainerElement children. A row's
 * own Selected calls back into SelectItem, which clears the old row's flag through
 * UnselectCurrent, marks the new row through OptionBox::Selected, scrolls it into view with
 * EnsureVisible and fires the list's select event. Keys and the wheel pick their target with
 * FindSelectable, while Add, AddAt, RemoveAt and SetItemIndex renumber rows and shift
 * current_selection_ so it keeps pointing at the same row.
 */
#include "ui/controls/list_box.h"

#include <algorithm>
#include <cstdint>

#include "ui/controls/list_container_element.h"
#include "ui/layout.h"
#include "ui/scroll_bar.h"
#include "ui/window.h"

namespace ui {
ListBox::ListBox(Layout* layout) : ScrollableBox(layout) {}

ListContainerElement* ListBox::RowAt(int index) const {
  if (index < 0) return nullptr;
  return dynamic_cast<ListContainerElement*>(GetItemAt(static_cast<size_t>(index)));
}

void ListBox::RenumberFrom(size_t index) {
  for (size_t i = index; i < items_.size(); ++i) {
    if (auto* row = dynamic_cast<ListContainerElement*>(items_[i])) row->SetIndex(static_cast<int>(i));
  }
}

// Clamps first, so starts such as -1 or the count are valid, and a backward search that finds
// nothing falls back to a forward search from row 0. Example, five rows with row 4 selected: Down
// asks for 5, which clamps to 4, so the selection stays on row 4.
int ListBox::FindSelectable(int index, bool forward) const {
  const int count = GetCount();
  if (count == 0) return -1;
  index = std::clamp(index, 0, count - 1);
  auto selectable = [this](int i) {
    const ListContainerElement* row = RowAt(i);
    return row != nullptr && row->IsVisible() && row->IsEnabled();
  };
  if (forward) {
    for (int i = index; i < count; ++i) {
      if (selectable(i)) return i;
    }
    return -1;
  }
  for (int i = index; i >= 0; --i) {
    if (selectable(i)) return i;
  }
  return FindSelectable(0, true);
}

void ListBox::UnselectCurrent() {
  if (current_selection_ < 0) return;
  if (ListContainerElement* row = RowAt(current_selection_)) {
    // Clears the flag directly instead of through Selected, which would call back into the list;
    // unselect is fired only while the row is in a window.
    row->SetSelectedFlag(false);
    if (row->GetWindow() != nullptr) row->FireEvent(kEventUnSelect);
    row->Invalidate();
  }
  current_selection_ = -1;
}

bool ListBox::SelectItem(int index, bool take_focus, bool trigger) {
  // previous is read before UnselectCurrent resets it, so the select event carries the old index.
  // An index below zero or an unselectable row leaves nothing selected and returns false, so
  // SelectItem(-1) clears the selection.
  const int previous = current_selection_;
  UnselectCurrent();
  if (index < 0) return false;
  ListContainerElement* row = RowAt(index);
  if (row == nullptr || !row->IsVisible() || !row->IsEnabled()) return false;
  current_selection_ = index;
  // Calls the OptionBox version explicitly because ListContainerElement::Selected would route back
  // into this method.
  row->OptionBox::Selected(true, trigger);
  EnsureVisible(row->GetPos());
  if (take_focus) row->SetFocus();
  if (GetWindow() != nullptr && trigger) {
    FireEvent(kEventSelect, static_cast<platform::WPARAM>(index),
              static_cast<platform::LPARAM>(previous));
  }
  return true;
}

void ListBox::EnsureVisible(const UiRect& rect) {
  const UiSize scroll = GetScrollPos();
  // Shifts the rect by the scroll offset into the frame of the view, which is the list's padded
  // area less a visible horizontal scroll bar.
  UiRect moved{rect.left - scroll.cx, rect.top - scroll.cy, rect.right - scroll.cx,
               rect.bottom - scroll.cy};
  const UiRect padding = GetLayout()->GetPadding();
  const UiRect pos = GetPos();
  UiRect view{pos.left + padding.left, pos.top + padding.top, pos.right - padding.right,
              pos.bottom - padding.bottom};
  ScrollBar* h_bar = GetHScrollBar();
  if (h_bar != nullptr && h_bar->IsVisible()) view.bottom -= h_bar->GetFixedHeight();

  const bool inside = moved.left >= view.left && moved.right <= view.right &&
                      moved.top >= view.top && moved.bottom <= view.bottom;
  if (inside) {
    // For a list nested in another list's row, the outer list is asked to show the rect as well.
    if (auto* parent_row = dynamic_cast<ListContainerElement*>(GetParent())) {
      if (parent_row->GetOwner() != nullptr) parent_row->GetOwner()->EnsureVisible(moved);
    }
    return;
  }
  // Scrolls by just the overshoot, and when a rect is larger than the view the right and bottom
  // edges win. Example: view 100 to 300 vertically, shifted rect 280 to 320, so dy is 20.
  int dx = 0;
  if (moved.left < view.left) dx = moved.left - view.left;
  if (moved.right > view.right) dx = moved.right - view.right;
  int dy = 0;
  if (moved.top < view.top) dy = moved.top - view.top;
  if (moved.bottom > view.bottom) dy = moved.bottom - view.bottom;
  SetScrollPos(UiSize{scroll.cx + dx, scroll.cy + dy});
}

void ListBox::StopScroll() { GetScrollAnimation().Stop(); }

void ListBox::DispatchEvent(EventArgs& event) { ScrollableBox::DispatchEvent(event); }

void ListBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (!Attributes().Apply(*this, name, value)) ScrollableBox::SetAttribute(name, value);
}

const AttributeTable<ListBox>& ListBox::Attributes() {
  using S = const std::u16string&;
  // Only the exact value "true" turns scroll selection on; any other value turns it off.
  static const AttributeTable<ListBox> kTable{
      {u"scrollselect", [](ListBox& c, S, S v) { c.SetScrollSelect(v == u"true"); }},
  };
  return kTable;
}

void ListBox::HandleEvent(EventArgs& event) {
  switch (event.Type) {
    case kEventKeyDown: {
      int target = 0;
      switch (event.chKey) {
        case kKeyEnd: target = FindSelectable(GetCount() - 1, true); break;
        case kKeyHome: target = FindSelectable(0, false); break;
        case kKeyUp: target = FindSelectable(current_selection_ - 1, false); break;
        case kKeyDown: target = FindSelectable(current_selection_ + 1, true); break;
        default: ScrollableBox::HandleEvent(event); return;
      }
      SelectItem(target, true, true);
      return;
    }
    // Button presses and releases end here and never reach the scrollable box's handling.
    case kEventMouseButtonDown:
    case kEventMouseButtonUp:
      return;
    case kEventMouseScrollWheel:
      if (scroll_select_) {
        // A positive wheel value moves to the previous selectable row, any other value to the next
        // one.
        const int wheel = static_cast<int>(static_cast<int64_t>(event.wParam));
        const int target = wheel > 0 ? FindSelectable(current_selection_ - 1, false)
                                     : FindSelectable(current_selection_ + 1, true);
        SelectItem(target, true, true);
        return;
      }
      break;
    default:
      break;
  }
  ScrollableBox::HandleEvent(event);
}

bool ListBox::ButtonDown(EventArgs& event) {
  (void)event;
  bool handled = false;
  if (IsEnabled()) {
    SetState(kControlStatePushed);
    SetMouseFocused(true);
    Invalidate();
    handled = true;
  }
  // The scroll animation is stopped even when the list is disabled.
  StopScroll();
  return handled;
}

bool ListBox::Add(Control* control) {
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) {
    row->SetOwner(this);
    // The index is the current count, the position the row takes once appended.
    row->SetIndex(GetCount());
  }
  return ScrollableBox::Add(control);
}

bool ListBox::AddAt(Control* control, size_t index) {
  // A failed insert changes neither numbering nor selection. Example: with row 3 selected,
  // inserting at 2 renumbers from 3 and the selection becomes 4.
  if (!ScrollableBox::AddAt(control, index)) return false;
  if (auto* row = dynamic_cast<ListContainerElement*>(control)) {
    row->SetOwner(this);
    row->SetIndex(static_cast<int>(index));
  }
  RenumberFrom(index + 1);
  if (current_selection_ >= static_cast<int>(index)) ++current_selection_;
  return true;
}

bool ListBox::Remove(Control* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return RemoveAt(static_cast<size_t>(index));
}

bool ListBox::RemoveAt(size_t index) {
  Control* child = GetItemAt(index);
  if (child == nullptr || !ScrollableBox::Remove(child)) return false;
  // Renumbering runs after the removal so the rows after the gap take their new positions.
  RenumberFrom(index);
  const int removed = static_cast<int>(index);
  if (removed == current_selection_) {
    if (select_next_on_remove_) {
      --current_selection_;
      // The search starts at the removed position, now held by the row that followed, and goes
      // backward, so removing the last row selects the one before it.
      SelectItem(FindSelectable(removed, false), false, true);
    } else {
      current_selection_ = -1;
    }
  } else if (removed < current_selection_) {
    --current_selection_;
  }
  return true;
}

void ListBox::RemoveAll() {
  // The selection is reset first because no index stays valid once the children are gone.
  current_selection_ = -1;
  ScrollableBox::RemoveAll();
}

bool ListBox::SetItemIndex(Control* control, size_t index) {
  const int old_index = GetItemIndex(control);
  if (old_index < 0) return false;
  if (static_cast<size_t>(old_index) == index) return true;
  if (index >= items_.size()) return false;
  // Holds the selected control rather than its index so its new index can be looked up after the
  // move renumbers every row.
  Control* selected = current_selection_ >= 0 ? GetItemAt(static_cast<size_t>(current_selection_))
                                              : nullptr;
  if (!ScrollableBox::SetItemIndex(control, index)) return false;
  RenumberFrom(0);
  if (selected != nullptr) current_selection_ = GetItemIndex(selected);
  return true;
}

bool ListBox::ScrollChildToTop(Control* child) {
  // Returns false when there is no vertical range or the child lies above the view's top; the
  // horizontal offset is kept.
  if (child == nullptr || GetScrollRange().cy == 0) return false;
  const UiRect owner_pos = GetLayout()->GetOwner()->GetPos();
  const int view_top = owner_pos.top + GetLayout()->GetPadding().top;
  const int child_top = child->GetPos().top;
  if (child_top < view_top) return false;
  SetScrollPos(UiSize{GetScrollPos().cx, child_top - view_top});
  return true;
}

bool ListBox::ScrollItemToTop(Control* control) {
  return GetItemIndex(control) >= 0 && ScrollChildToTop(control);
}

bool ListBox::ScrollItemToTopByName(const std::u16string& name) {
  for (Control* child : items_) {
    // Stops at the first child with the name, even when scrolling to it fails.
    if (child->GetName() == name) return ScrollChildToTop(child);
  }
  return false;
}

Control* ListBox::GetTopItem() const {
  // limit is the view's top in content terms, so the first visible, non-floating child whose
  // bottom reaches it is the top item.
  const int limit = GetPos().top + GetLayout()->GetPadding().top + GetScrollPos().cy;
  for (Control* child : items_) {
    if (child->IsVisible() && !child->IsFloat() && child->GetPos().bottom >= limit) return child;
  }
  return nullptr;
}

}  // namespace ui
