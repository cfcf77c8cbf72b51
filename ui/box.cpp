/*
 * Box keeps its children in items_, whose order is the paint order, and passes window, visibility,
 * enabling and image-cache calls on to each of them. Sizing and placement go through the owned
 * layout: EstimateSize asks it for the children's size inside the padding, and SetPos has it
 * arrange them in the padded rect. FindControl walks the children for hit tests and name searches.
 * DispatchEvent runs the box's own handlers only for events the box sent, then the bubbled ones
 * for events from any control below. Children leave through ReleaseChild, which deletes them at
 * once or queues them on the window.
 */
#include "ui/box.h"

#include <algorithm>
#include <utility>

#include "ui/attribute_value.h"
#include "ui/selectable_row.h"
#include "ui/window.h"

namespace ui {
namespace {

// There is no clamp: padding wider than the rect leaves right below left.
UiRect Shrink(UiRect rect, const UiRect& padding) {
  rect.left += padding.left;
  rect.top += padding.top;
  rect.right -= padding.right;
  rect.bottom -= padding.bottom;
  return rect;
}

}  // namespace

// A null layout is replaced by a plain Layout here and in SetLayout, so layout_ is never null.
Box::Box(Layout* layout) : layout_(layout != nullptr ? layout : new Layout()) {
  layout_->SetOwner(this);
}

Box::~Box() {
  // Cleared first so that RemoveAll deletes auto-destroy children at once instead of queuing them
  // on the window.
  delayed_destroy_ = false;
  RemoveAll();
}

void Box::SetWindow(Window* window, Box* parent, bool init) {
  for (Control* child : items_) child->SetWindow(window, this, init);
  Control::SetWindow(window, parent, init);
}

UiSize Box::EstimateSize(UiSize available) {
  if (fixed_width_ != kSizeAuto && fixed_height_ != kSizeAuto) {
    return UiSize{fixed_width_, fixed_height_};
  }
  // The cached size is reused until some child still needs estimating; the loop below decides
  // that.
  if (!re_estimate_size_) return estimated_size_;
  const UiRect padding = layout_->GetPadding();
  // Children are measured in the space left inside the padding: available {200, 100} with padding
  // {10, 5, 10, 5} gives {180, 90}.
  available.cx -= padding.left + padding.right;
  available.cy -= padding.top + padding.bottom;
  const UiSize needed = layout_->EstimateSizeByChildren(items_, available);
  UiSize result{fixed_width_, fixed_height_};
  // Only the axes left on auto take the children's size; a fixed axis keeps its own value, so
  // fixed width 100 with needed {80, 40} gives {100, 40}.
  if (fixed_width_ == kSizeAuto) result.cx = needed.cx;
  if (fixed_height_ == kSizeAuto) result.cy = needed.cy;
  re_estimate_size_ = false;
  // The cache stays invalid while any visible child with an auto axis reports that it needs
  // re-estimating, so the next call measures again.
  for (Control* child : items_) {
    if (!child->IsVisible()) continue;
    if ((child->GetFixedWidth() == kSizeAuto || child->GetFixedHeight() == kSizeAuto) &&
        child->IsReEstimateSize()) {
      re_estimate_size_ = true;
      break;
    }
  }
  estimated_size_ = result;
  return result;
}

void Box::SetPos(UiRect rect) {
  // The control part may run a resize handler that deletes this box.
  std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
  Control::SetPos(rect);
  if (alive.expired()) return;
  if (items_.empty()) return;
  // The layout works on rect_, which Control::SetPos may have normalized: a right edge left of the
  // left edge becomes the left edge.
  layout_->ArrangeChildren(items_, Shrink(rect_, layout_->GetPadding()));
}

void Box::SetInternalVisible(bool visible) {
  Control::SetInternalVisible(visible);
  // Children receive IsVisible() of the box after the change, not |visible| itself.
  const bool shown = IsVisible();
  for (Control* child : items_) child->SetInternalVisible(shown);
}

void Box::SetVisible(bool visible) {
  if (visible == visible_) return;
  Control::SetVisible(visible);
  const bool shown = IsVisible();
  for (Control* child : items_) child->SetInternalVisible(shown);
}

void Box::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  // Sets enabled_ and state_ directly instead of calling Control::SetEnabled, so hot_alpha_ keeps
  // its value. Every child is then set to the same value, overriding a child that was enabled or
  // disabled on its own.
  enabled_ = enabled;
  state_ = enabled ? kControlStateNormal : kControlStateDisabled;
  Invalidate();
  for (Control* child : items_) child->SetEnabled(enabled);
  Invalidate();
}

// The box itself is never a tab stop; only its children can be.
bool Box::CanTabFocus() const { return false; }

Control* Box::FindControl(FindControlProc proc, void* data, unsigned flags, UiPoint scroll_offset) {
  // For a hit test, data points to a UiPoint in window coordinates. A point outside the box never
  // reaches the children, and with mouse_child_ off only the box itself is tested.
  if ((flags & kFindVisible) != 0 && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) != 0 && !IsEnabled()) return nullptr;
  const bool hit_test = (flags & kFindHitTest) != 0;
  if (hit_test) {
    const UiPoint point = *static_cast<UiPoint*>(data);
    if (!rect_.Contains(point)) return nullptr;
    if (!mouse_child_) return Control::FindControl(proc, data, flags);
  }
  // kFindMeFirst tests the box before its children; otherwise the box is tested only after none of
  // them matched.
  if ((flags & kFindMeFirst) != 0) {
    if (Control* found = Control::FindControl(proc, data, flags)) return found;
  }
  const UiRect inner = Shrink(rect_, layout_->GetPadding());
  const size_t count = items_.size();
  for (size_t n = 0; n < count; ++n) {
    // kFindTopFirst walks from the last child, the one painted last and so on top.
    const size_t i = (flags & kFindTopFirst) != 0 ? count - 1 - n : n;
    Control* child = items_[i];
    Control* found = nullptr;
    if (hit_test) {
      const UiPoint point = *static_cast<UiPoint*>(data);
      // Children are tested with the point moved by scroll_offset. A non-float child's hit is
      // dropped when the original point lies in the padding band, so only floating children can be
      // hit there.
      UiPoint shifted{point.x + scroll_offset.x, point.y + scroll_offset.y};
      found = child->FindControl(proc, &shifted, flags);
      if (found != nullptr && !child->IsFloat() && !inner.Contains(point)) found = nullptr;
    } else {
      found = child->FindControl(proc, data, flags);
    }
    if (found != nullptr) return found;
  }
  if ((flags & kFindMeFirst) == 0) return Control::FindControl(proc, data, flags);
  return nullptr;
}

void Box::DispatchEvent(EventArgs& event) {
  // Internal events skip every handler map, the bubbled ones included.
  if (IsInternalEvent(event.Type)) {
    HandleOrPassMouse(event);
    return;
  }
  std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
  bool gone = false;
  bool result = true;
  // The box's attached and XML handlers run only for events it sent itself; events rising from
  // descendants start at the bubbled maps.
  if (event.pSender == this) {
    result = RunHandlerMaps(attached_events_, event, alive, &gone);
    if (gone) return;
    if (result) {
      result = RunHandlerMaps(xml_events_, event, alive, &gone);
      if (gone) return;
    }
  }
  // The bubbled handlers see the event whatever the box's own handlers said.
  auto exact = bubbled_events_.find(event.Type);
  // The kEventAll handlers, when there are any, replace the exact-type result. Only the last
  // result decides whether the XML bubbled handlers and HandleOrPassMouse run.
  if (exact != bubbled_events_.end()) {
    result = RunEventCallbacks(exact->second, &event);
    if (alive.expired()) return;
  }
  auto all = bubbled_events_.find(kEventAll);
  if (all != bubbled_events_.end()) {
    result = RunEventCallbacks(all->second, &event);
    if (alive.expired()) return;
  }
  if (!result) return;
  result = RunHandlerMaps(xml_bubbled_events_, event, alive, &gone);
  if (gone || !result) return;
  HandleOrPassMouse(event);
}

void Box::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // The layout's attributes come first: they are written on the box.
  if (layout_->SetAttribute(name, value)) return;
  if (!Attributes().Apply(*this, name, value)) Control::SetAttribute(name, value);
}

const AttributeTable<Box>& Box::Attributes() {
  using S = const std::u16string&;
  // Built once, on first use, and shared by every box.
  static const AttributeTable<Box> kTable{
      {u"mousechild", [](Box& c, S, S v) { c.SetMouseChildEnabled(ParseBoolValue(v)); }},
  };
  return kTable;
}

void Box::PaintChildren(IRenderContext* render, const UiRect& paint_rect) {
  // Children all get the same paint_rect, and Control::Paint checks each one's own overlap; the
  // box skips them all only when paint_rect misses it entirely.
  if (!RectsMeet(paint_rect, rect_)) return;
  for (Control* child : items_) {
    if (child->IsVisible()) child->Paint(render, paint_rect);
  }
}

void Box::LoadImageCache() {
  Control::LoadImageCache();
  for (Control* child : items_) child->LoadImageCache();
}

void Box::UnloadImageCache() {
  Control::UnloadImageCache();
  for (Control* child : items_) child->UnloadImageCache();
}

void Box::ClearImageCache() {
  Control::ClearImageCache();
  for (Control* child : items_) child->ClearImageCache();
}

int Box::FindSelectable(int index, bool forward) const {
  const int count = GetCount();
  if (count == 0) return -1;
  // An out-of-range start is clamped: -3 becomes 0, and 9 in a box of 5 becomes 4.
  index = std::clamp(index, 0, count - 1);
  if (forward) {
    for (int i = index; i < count; ++i) {
      if (IsSelectableRow(items_[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }
  // A failed backward search falls back to a forward one from 0, which can only find rows after
  // the start. With a selectable row only at 4, a backward search from 2 returns 4. The forward
  // search never wraps.
  for (int i = index; i >= 0; --i) {
    if (IsSelectableRow(items_[static_cast<size_t>(i)])) return i;
  }
  return FindSelectable(0, true);
}

bool Box::IsSelectableRow(const Control* control) {
  return dynamic_cast<const SelectableRow*>(control) != nullptr && control->IsVisible() &&
         control->IsEnabled();
}

Control* Box::GetItemAt(size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

int Box::GetItemIndex(Control* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool Box::SetItemIndex(Control* control, size_t index) {
  // The index counts positions after the control is taken out: moving a in [a, b, c] to 2 gives
  // [b, c, a].
  if (index >= items_.size()) return false;
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return false;
  Arrange();
  items_.erase(it);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), control);
  return true;
}

int Box::GetCount() const { return static_cast<int>(items_.size()); }

bool Box::Add(Control* control) { return AddAt(control, items_.size()); }

bool Box::AddAt(Control* control, size_t index) {
  // An index equal to the count appends; a larger one, or a null control, adds nothing.
  if (control == nullptr || index > items_.size()) return false;
  // The child and its subtree get the window and this box as parent before the window registers
  // their names.
  if (window_ != nullptr) {
    control->SetWindow(window_, this, true);
    window_->RegisterNamedControls(control);
  }
  // A child added to a hidden box is marked internally hidden before it is listed.
  if (IsVisible()) {
    Arrange();
  } else {
    control->SetInternalVisible(false);
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), control);
  return true;
}

void Box::ReleaseChild(Control* control) {
  // Without auto-destroy, removal only takes the child out of the list, and the caller keeps it.
  if (!auto_destroy_) return;
  if (delayed_destroy_ && window_ != nullptr) {
    // A queued child gets a null parent before it goes on the window's delayed-destroy list.
    control->SetWindow(window_, nullptr, false);
    window_->AddDelayedDestroy(control);
  } else {
    delete control;
  }
}

bool Box::Remove(Control* control) {
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return false;
  Arrange();
  // Out of the array first: deleting the child may reach this box again.
  items_.erase(it);
  ReleaseChild(control);
  return true;
}

bool Box::RemoveAt(size_t index) {
  Control* control = GetItemAt(index);
  return control != nullptr && Remove(control);
}

void Box::RemoveAll() {
  std::vector<Control*> items;
  // The list is emptied before any child is released, so a deletion that reaches back into this
  // box finds no children.
  items.swap(items_);
  for (Control* child : items) ReleaseChild(child);
  Arrange();
}

bool Box::IsAutoDestroy() const { return auto_destroy_; }
void Box::SetAutoDestroy(bool auto_destroy) { auto_destroy_ = auto_destroy; }
bool Box::IsDelayedDestroy() const { return delayed_destroy_; }
void Box::SetDelayedDestroy(bool delayed_destroy) { delayed_destroy_ = delayed_destroy; }
bool Box::IsMouseChildEnabled() const { return mouse_child_; }
void Box::SetMouseChildEnabled(bool enabled) { mouse_child_ = enabled; }
Layout* Box::GetLayout() const { return layout_.get(); }

void Box::SetLayout(Layout* layout) {
  // The old layout is deleted when the new one takes its place.
  layout_.reset(layout != nullptr ? layout : new Layout());
  layout_->SetOwner(this);
}

UiRect Box::GetPosWithoutPadding() const { return Shrink(rect_, layout_->GetPadding()); }

void Box::SwapChild(Control* a, Control* b) {
  auto ia = std::find(items_.begin(), items_.end(), a);
  auto ib = std::find(items_.begin(), items_.end(), b);
  // Does nothing when either control is not a child; swapping a child with itself changes nothing.
  if (ia == items_.end() || ib == items_.end()) return;
  std::iter_swap(ia, ib);
}

void Box::AttachBubbledEvent(int type, const EventCallback& callback) {
  // Handlers add up per type; attaching the same callback again adds it a second time.
  bubbled_events_[type].push_back(callback);
}

void Box::AttachXmlBubbledEvent(int type, const EventCallback& callback) {
  xml_bubbled_events_[type].push_back(callback);
}

}  // namespace ui
