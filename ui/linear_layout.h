// Places a box's children one after another along an axis, left to right or
// top to bottom, with the child margin between them. The room left over by
// the children of fixed length is shared among those whose length
// stretches, the first ones taking one pixel more until the remainder is
// gone. Across the axis each child sits at the start, centre or end of the
// box by its alignment there (vertical alignment in a row, horizontal in a
// column). Float children are placed freely and take no room.
#pragma once

#include "ui/layout.h"

namespace ui {

enum class LayoutAxis { kHorizontal, kVertical };

class LinearLayout : public Layout {
 public:
  explicit LinearLayout(LayoutAxis axis) : axis_(axis) {}

  UiSize ArrangeChildren(const std::vector<Control*>& children, UiRect rect) override;
  UiSize EstimateSizeByChildren(const std::vector<Control*>& children, UiSize available) override;

  LayoutAxis GetAxis() const { return axis_; }

 private:
  bool IsHorizontal() const { return axis_ == LayoutAxis::kHorizontal; }
  // A size's length along the axis and across it, and the size made of both.
  int Along(UiSize size) const { return IsHorizontal() ? size.cx : size.cy; }
  int Across(UiSize size) const { return IsHorizontal() ? size.cy : size.cx; }
  UiSize MakeSize(int along, int across) const;
  // A child's length bounded by its minimum and maximum, along or across.
  int ClampAlong(const Control* child, int length) const;
  int ClampAcross(const Control* child, int length) const;
  // Where a child of |length| across the axis starts inside |rect|, by its
  // alignment across the axis and its margins there.
  int StartAcross(const Control* child, const UiRect& rect, const UiRect& margin,
                  int length) const;

  LayoutAxis axis_;
};

}  // namespace ui
