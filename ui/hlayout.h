// The row layout of "HBox", "HTabBox" and "HListBox": children side by side
// from left to right, each at the top, centre or bottom of the row by its
// vertical alignment.
#pragma once

#include "ui/linear_layout.h"

namespace ui {

class HLayout : public LinearLayout {
 public:
  HLayout() : LinearLayout(LayoutAxis::kHorizontal) {}
};

}  // namespace ui
