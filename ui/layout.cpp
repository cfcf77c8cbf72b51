/*
 * Implements the base placement shared by every layout. Each visible child is placed freely inside
 * the given rectangle by its margin and alignment. The size estimate is the widest and tallest
 * child plus padding. The attribute table maps "padding" and "childmargin" to setters that scale
 * the value and ask the owning box to arrange again. SetFloatPos, ClampWidth, ClampHeight,
 * IsCounted and ShareStretchRoom are the building blocks that stacking layouts such as
 * LinearLayout reuse. The share and remainder from ShareStretchRoom are meant to be spent child by
 * child over the same children and rectangle the caller then places.
 */
#include "ui/layout.h"

#include <algorithm>

#include "ui/attribute_value.h"
#include "ui/box.h"
#include "ui/control.h"
#include "ui/dpi_manager.h"

namespace ui {

bool Layout::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return Attributes().Apply(*this, name, value);
}

const AttributeTable<Layout>& Layout::Attributes() {
  using S = const std::u16string&;
  // Built once on first use; both setters ignore the middle parameter, the attribute name, since
  // the table key already chose the entry.
  static const AttributeTable<Layout> kTable{
      {u"padding", [](Layout& l, S, S v) { l.SetPadding(ParseRectValue(v), true); }},
      {u"childmargin", [](Layout& l, S, S v) { l.SetChildMargin(ParseIntValue(v)); }},
  };
  return kTable;
}

void Layout::SetPadding(UiRect padding, bool dpi_scale) {
  // Scaling happens only when asked; a value already in pixels must pass false, or it would be
  // scaled twice.
  if (dpi_scale) DpiManager::GetInstance()->ScaleRect(&padding);
  padding_ = padding;
  // Without an owner the value is only stored; with one the box arranges again so the new padding
  // takes effect at once.
  if (owner_ != nullptr) owner_->Arrange();
}

void Layout::SetChildMargin(int margin) {
  // Unlike padding, the child margin is always DPI-scaled; there is no flag to skip it.
  child_margin_ = DpiManager::GetInstance()->ScaleInt(margin);
  if (owner_ != nullptr) owner_->Arrange();
}

namespace {

// Places a length inside [lo, hi] at its start, its end or centred; one rule
// for both axes.
void PlaceSpan(int lo, int hi, int length, bool atStart, bool atEnd, int* first, int* last) {
  // The start test comes first, so a span flagged at both ends is placed at the start. Centred
  // example: lo 10, hi 110, length 40 gives first 10 + (110 - 40 - 10) / 2 = 40 and last 80,
  // leaving 30 on each side.
  if (atStart) {
    *first = lo;
  } else if (atEnd) {
    *first = hi - length;
  } else {
    *first = lo + (hi - length - lo) / 2;
  }
  *last = *first + length;
}

}  // namespace

UiSize Layout::SetFloatPos(Control* control, UiRect rect) {
  // An invisible child keeps its old position and reports no size, so callers taking a maximum
  // ignore it.
  if (!control->IsVisible()) return UiSize{};
  const UiRect margin = control->GetMargin();
  const int x0 = rect.left + margin.left;
  const int y0 = rect.top + margin.top;
  const int x1 = rect.right - margin.right;
  const int y1 = rect.bottom - margin.bottom;
  const UiSize available{x1 - x0, y1 - y0};
  UiSize size = control->EstimateSize(available);
  // An auto-sized control whose width may stretch and whose estimate is wider than the room is
  // estimated again at the room's width, so content that wraps gets the height it needs there; the
  // width is then set back to auto without arranging, so only the estimate changes.
  if (control->GetFixedWidth() == kSizeAuto && control->GetFixedHeight() == kSizeAuto &&
      control->GetMaxWidth() == kSizeStretch) {
    const int width_limit = std::max(0, available.cx);
    if (size.cx > width_limit) {
      control->SetFixedWidth(width_limit, false, true);
      size = control->EstimateSize(available);
      control->SetFixedWidth(kSizeAuto, false, true);
    }
  }
  // A stretching estimate takes all of the room inside the margins, never less than zero; both
  // axes are then bounded by the control's own minimum and maximum.
  if (size.cx == kSizeStretch) size.cx = std::max(0, available.cx);
  size.cx = ClampWidth(control, size.cx);
  if (size.cy == kSizeStretch) size.cy = std::max(0, available.cy);
  size.cy = ClampHeight(control, size.cy);

  UiRect placed;
  // Left or top alignment puts the span at the start, right or bottom at the end, and centre or
  // any other value in the middle.
  PlaceSpan(x0, x1, size.cx, control->GetHorAlignType() == kHorAlignLeft,
            control->GetHorAlignType() == kHorAlignRight, &placed.left, &placed.right);
  PlaceSpan(y0, y1, size.cy, control->GetVerAlignType() == kVerAlignTop,
            control->GetVerAlignType() == kVerAlignBottom, &placed.top, &placed.bottom);
  control->SetPos(placed);
  return size;
}

int Layout::ClampWidth(const Control* child, int width) {
  width = std::max(width, child->GetMinWidth());
  // Example: min 20 and max -1 leave a width of 500 at 500; max 300 gives 300.
  if (child->GetMaxWidth() >= 0) width = std::min(width, child->GetMaxWidth());
  return width;
}

int Layout::ClampHeight(const Control* child, int height) {
  height = std::max(height, child->GetMinHeight());
  // The height is always bounded by the maximum, which defaults to kDefaultMaxSize.
  return std::min(height, child->GetMaxHeight());
}

bool Layout::IsCounted(const Control* child) { return child->IsVisible() && !child->IsFloat(); }

Layout::StretchShare Layout::ShareStretchRoom(const std::vector<Control*>& children, UiRect rect,
                                              bool horizontal) const {
  const int room = horizontal ? rect.Width() : rect.Height();
  StretchShare result;
  int stretch_count = 0;
  int fixed_sum = 0;
  for (Control* child : children) {
    if (!IsCounted(child)) continue;
    ++result.counted;
    const UiRect margin = child->GetMargin();
    // Each child is estimated against the whole rectangle, and its margins along the axis count as
    // fixed room whether it stretches or not.
    const UiSize size = child->EstimateSize(UiSize{rect.Width(), rect.Height()});
    const int length = horizontal ? size.cx : size.cy;
    const int margins = horizontal ? margin.left + margin.right : margin.top + margin.bottom;
    fixed_sum += margins;
    if (length == kSizeStretch) {
      ++stretch_count;
    } else {
      fixed_sum += horizontal ? ClampWidth(child, length) : ClampHeight(child, length);
    }
  }
  // One child margin between each pair of counted children: three children add two margins.
  if (result.counted > 1) fixed_sum += (result.counted - 1) * child_margin_;
  if (stretch_count > 0) {
    // Room 100, fixed 30 and three stretching children give share 70 / 3 = 23 and remainder 100 -
    // 69 - 30 = 1. When the fixed room exceeds the room, share is 0 and remainder negative; with
    // no stretching child both stay 0.
    result.share = std::max(0, (room - fixed_sum) / stretch_count);
    result.remainder = room - stretch_count * result.share - fixed_sum;
  }
  return result;
}

UiSize Layout::ArrangeChildren(const std::vector<Control*>& children, UiRect rect) {
  UiSize result;
  for (Control* child : children) {
    // Every visible child, float or not, is placed over the whole rectangle; the result is the
    // largest placed width and height, margins excluded.
    if (!child->IsVisible()) continue;
    const UiSize size = SetFloatPos(child, rect);
    result.cx = std::max(result.cx, size.cx);
    result.cy = std::max(result.cy, size.cy);
  }
  return result;
}

UiSize Layout::EstimateSizeByChildren(const std::vector<Control*>& children, UiSize available) {
  // A box without a visible child needs its padding alone: starting from a
  // large negative value would make it claim negative room and grow its
  // stretching siblings by as much.
  bool any = false;
  UiSize result;
  for (Control* child : children) {
    if (!child->IsVisible()) continue;
    UiSize size = child->EstimateSize(available);
    size.cx = ClampWidth(child, size.cx);
    size.cy = ClampHeight(child, size.cy);
    const UiRect margin = child->GetMargin();
    const int width = margin.left + margin.right + size.cx;
    const int height = margin.top + margin.bottom + size.cy;
    // Each axis takes its own maximum including margins, so width and height may come from
    // different children.
    result.cx = any ? std::max(result.cx, width) : width;
    result.cy = any ? std::max(result.cy, height) : height;
    any = true;
  }
  result.cx += padding_.left + padding_.right;
  result.cy += padding_.top + padding_.bottom;
  return result;
}

}  // namespace ui
