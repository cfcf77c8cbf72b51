// The part of a window's premultiplied picture that may show when nothing
// blends the picture with what lies beneath it (no compositing manager on
// X11): the pixels that are nearly opaque. A back-end cuts the window to
// this shape, so a transparent margin, a shadow, a rounded corner or the
// dimmed backdrop around a dialog show the desktop beneath instead of black.
// The constant alpha of a fade is left out: the window keeps its shape (and
// takes clicks) while it fades. It keeps the runs of every row and reads
// only the part of a new picture that changed: a small repaint (a
// carousel's frame) scans its own rectangle, not whole rows of the window.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/window/geometry.h"
#include "platform/window/window_backend.h"

namespace platform {

class AlphaShape {
 public:
  // A pixel whose alpha reaches this shows. Shadows and backdrops (the
  // skins dim with 0x99 black) are more transparent and go; translucent
  // panels of 0xB3 and up, which hold text, stay.
  static constexpr uint32_t kShownFromAlpha = 0xA0;

  // Takes a presented picture (only its changed rows when the size is that
  // of the last one); true when the shape changed.
  bool Update(const PresentBuffer& buffer);
  // Rectangles in y-x banded order that cover the shape; none for an empty
  // shape.
  std::vector<Rect> Bands() const;
  // Whether a picture was taken since the last Reset.
  bool HasPicture() const { return width_ > 0; }
  // Whether no pixel of the picture shows.
  bool IsEmpty() const;
  void Reset();

 private:
  using Runs = std::vector<std::pair<int, int>>;  // [left, right) of shown pixels
  // The runs of row y between the columns left and right.
  static Runs RowRuns(const PresentBuffer& buffer, int y, int left, int right);
  // The runs of a row whose columns [left, right) were read anew as
  // `inside`; the kept runs stand for the rest of the row.
  static Runs Splice(const Runs& kept, const Runs& inside, int left, int right);

  int width_ = 0;
  int height_ = 0;
  std::vector<Runs> rows_;
};

}  // namespace platform
