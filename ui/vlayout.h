// The column layout of "VBox", "VTabBox" and "VListBox": children stacked
// from top to bottom, each at the left, centre or right of the column by its
// horizontal alignment.
#ifndef UI_VLAYOUT_H_
#define UI_VLAYOUT_H_

#include "ui/linear_layout.h"

namespace ui {

class VLayout : public LinearLayout {
 public:
  VLayout() : LinearLayout(LayoutAxis::kVertical) {}
};

}  // namespace ui

#endif  // UI_VLAYOUT_H_
