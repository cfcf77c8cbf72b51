// What a control that is a row of a list also is: the only kind of child a
// box's FindSelectable stops at. The list widgets bring the row class; the
// core knows rows only through this.
#pragma once

namespace ui {

class SelectableRow {
 public:
  virtual ~SelectableRow() = default;
};

}  // namespace ui
