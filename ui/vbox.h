// A box that stacks its children vertically (the base of the launcher's
// panels).
#pragma once

#include "ui/box.h"

namespace ui {

class VBox : public Box {
 public:
  VBox();
};

}  // namespace ui
