#pragma once
// Finds the engine's pop-up widget in a captured picture of the view: the
// engine draws it only there, not in the view's stream of pictures, and
// tells nobody where it lies. The two pictures, made alike, agree wherever
// the pop-up is not; the pop-up is the area where they differ, outside its
// anchor (the drop-down itself, which may change its look while open).

#include <cstdint>
#include <vector>

#include "browser/browser_handler.h"

namespace jov_comp {

class PopupLocator {
 public:
  // A colour channel must differ by more than this to count: JPEG pictures
  // of the same content agree only nearly.
  static constexpr int kChannelTolerance = 24;

  // |view| and |with_popup| are |width| x |height| ARGB pixels, rows top
  // down. The smallest rectangle holding every differing pixel outside
  // |anchor|; empty when there is none or the sizes do not fit.
  static ViewRect Find(const uint32_t* view, const std::vector<uint32_t>& with_popup, int width,
                       int height, const ViewRect& anchor);

  // Whether |list| lies as the engine places a drop-down's list: wholly
  // below the middle of |anchor| or wholly above it. An area that reaches
  // across the drop-down holds more than the list (content the view's
  // picture did not show yet); an empty anchor says nothing.
  static bool HangsFromAnchor(const ViewRect& list, const ViewRect& anchor);

  // The highlighted row of a list's picture (|width| x |height| pixels):
  // the longest run of strongly coloured pixels down the column just inside
  // the list's left edge, where no text lies. Its top and height (a row's
  // height) as y and height of the result; empty when there is none at
  // least kMinRowHeight high.
  static constexpr int kMinRowHeight = 8;
  static ViewRect FindHighlightedRow(const std::vector<uint32_t>& list, int width, int height);

  // The pixels of |rect| out of a |width|-wide picture, rows top down.
  static std::vector<uint32_t> Crop(const std::vector<uint32_t>& picture, int width,
                                    const ViewRect& rect);
};

}  // namespace jov_comp
