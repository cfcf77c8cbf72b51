// A box that places its children in a grid of equal cells.
#pragma once

#include "ui/box.h"

namespace ui {

class TileBox : public Box {
 public:
  TileBox();
};

}  // namespace ui
