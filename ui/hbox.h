// A box that places its children side by side (rows of buttons, labels and
// links in the skins).
#pragma once

#include "ui/box.h"

namespace ui {

class HBox : public Box {
 public:
  HBox();
};

}  // namespace ui
