// The column layout of "VBox", "VTabBox" and "VListBox": children stacked
// from top to bottom, each at the left, centre or right of the column by its
// horizontal alignment.
#pragma once

#include "ui/linear_layout.h"

namespace ui {

class VLayout : public LinearLayout {
 public:
  VLayout() : LinearLayout(LayoutAxis::kVertical) {}
};

}  // namespace ui
