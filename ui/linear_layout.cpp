/*
 * Implements the stacking placement. ArrangeChildren first asks ShareStretchRoom for the length
 * each stretching child gets. It then walks the children in order with a cursor along the axis,
 * placing each at the cursor plus its leading margin, and across the axis by StartAcross. Along,
 * Across and MakeSize translate between the axis and width or height, so one body serves both rows
 * and columns. EstimateSizeByChildren sums lengths along the axis and takes the maximum across it.
 */
#include "ui/linear_layout.h"

#include <algorithm>

#include "ui/control.h"

namespace ui {

UiSize LinearLayout::MakeSize(int along, int across) const {
  return IsHorizontal() ? UiSize{along, across} : UiSize{across, along};
}

int LinearLayout::ClampAlong(const Control* child, int length) const {
  return IsHorizontal() ? ClampWidth(child, length) : ClampHeight(child, length);
}

int LinearLayout::ClampAcross(const Control* child, int length) const {
  return IsHorizontal() ? ClampHeight(child, length) : ClampWidth(child, length);
}

int LinearLayout::StartAcross(const Control* child, const UiRect& rect, const UiRect& margin,
                              int length) const {
  const bool horizontal = IsHorizontal();
  const int low = horizontal ? rect.top : rect.left;
  const int high = horizontal ? rect.bottom : rect.right;
  const int margin_low = horizontal ? margin.top : margin.left;
  const int margin_high = horizontal ? margin.bottom : margin.right;
  const bool at_start = horizontal ? child->GetVerAlignType() == kVerAlignTop
                                   : child->GetHorAlignType() == kHorAlignLeft;
  const bool at_end = horizontal ? child->GetVerAlignType() == kVerAlignBottom
                                 : child->GetHorAlignType() == kHorAlignRight;
  if (at_start) return low + margin_low;
  if (at_end) return high - margin_high - length;
  // Centred between the margins: top 0, bottom 100, margins 10 and 20, length 30 give 0 + (10 +
  // 100 - 20 - 30 - 0) / 2 = 30, so the child spans 30 to 60, the middle of 10 to 80.
  return low + (margin_low + high - margin_high - length - low) / 2;
}

UiSize LinearLayout::ArrangeChildren(const std::vector<Control*>& children, UiRect rect) {
  const bool horizontal = IsHorizontal();
  const UiSize room{rect.Width(), rect.Height()};
  const int cm = child_margin_;

  // The share is computed before any child is placed; the remainder is copied because each
  // stretching child spends one pixel of it.
  const StretchShare stretch = ShareStretchRoom(children, rect, horizontal);
  int remainder = stretch.remainder;

  int cursor = horizontal ? rect.left : rect.top;
  int remaining = Along(room);
  int used_along = 0;
  int used_across = 0;
  for (Control* child : children) {
    if (!child->IsVisible()) continue;
    // Float children are placed over the whole rectangle and neither move the cursor nor reduce
    // the remaining room.
    if (child->IsFloat()) {
      SetFloatPos(child, rect);
      continue;
    }
    const UiRect margin = child->GetMargin();
    const int lead = horizontal ? margin.left : margin.top;
    const int trail = horizontal ? margin.right : margin.bottom;
    const int across_margins = horizontal ? margin.top + margin.bottom : margin.left + margin.right;
    // The leading margin comes off first, so the child is estimated against the room left after
    // it; remaining may go negative when children overflow.
    remaining -= lead;
    const UiSize estimated = child->EstimateSize(MakeSize(remaining, Across(room)));
    int along = Along(estimated);
    // With share 23 and remainder 1, the first stretching child gets 24 and later ones 23; a
    // negative remainder adds nothing.
    if (along == kSizeStretch) {
      along = stretch.share;
      if (remainder > 0) {
        ++along;
        --remainder;
      }
    }
    along = ClampAlong(child, along);
    int across = Across(estimated);
    // Stretching across fills the box less the margins there; a negative result is lifted to 0
    // before the clamp.
    if (across == kSizeStretch) across = Across(room) - across_margins;
    across = ClampAcross(child, std::max(across, 0));

    const int start = cursor + lead;
    const int start_across = StartAcross(child, rect, margin, across);
    child->SetPos(horizontal
                      ? UiRect{start, start_across, start + along, start_across + across}
                      : UiRect{start_across, start, start_across + across, start + along});
    // The cursor steps past the child, its trailing margin and one child margin; used_along leaves
    // out that child margin and adds counted - 1 of them after the loop.
    cursor += lead + along + trail + cm;
    remaining -= along + trail + cm;
    used_along += lead + along + trail;
    // used_across takes the widest child across the axis, without its margins.
    used_across = std::max(used_across, across);
  }
  if (stretch.counted > 1) used_along += (stretch.counted - 1) * cm;
  return MakeSize(used_along, used_across);
}

UiSize LinearLayout::EstimateSizeByChildren(const std::vector<Control*>& children,
                                            UiSize available) {
  const bool horizontal = IsHorizontal();
  int along = 0;
  int across = 0;
  int counted = 0;
  for (Control* child : children) {
    // Invisible and float children take no room in the estimate, as in ArrangeChildren.
    if (!IsCounted(child)) continue;
    const UiSize size = child->EstimateSize(available);
    const UiRect margin = child->GetMargin();
    const int along_margins = horizontal ? margin.left + margin.right : margin.top + margin.bottom;
    const int across_margins = horizontal ? margin.top + margin.bottom : margin.left + margin.right;
    along += along_margins + ClampAlong(child, Along(size));
    across = std::max(across, across_margins + ClampAcross(child, Across(size)));
    ++counted;
  }
  // For a row of children 40 and 60 wide with no margins and child margin 5, along is 40 + 60 + 5
  // = 105, before padding.
  if (counted >= 2) along += (counted - 1) * child_margin_;
  UiSize result = MakeSize(along, across);
  result.cx += padding_.left + padding_.right;
  result.cy += padding_.top + padding_.bottom;
  return result;
}

}  // namespace ui
