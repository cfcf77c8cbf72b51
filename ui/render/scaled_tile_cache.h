#pragma once
// Tiles of pictures drawn at another size, kept scaled beside the picture
// they come from. A picture drawn scaled again and again (a poster sliding
// by, a frame stretched over a page) is scaled once with the bilinear filter
// and then copied, which costs a small part of the scaling; a tile whose
// pixels are all alike is kept as that one pixel and filled. The kept tiles
// live as long as the picture (they are freed with it), a bounded number a
// picture. Only pictures whose pixels never change may be kept this way
// (decoded images); the UI thread's.

#include <cairo.h>

#include <cstdint>

#include "ui/render/render_types.h"

namespace ui {

class ScaledTileCache {
 public:
  // Tiles of more pixels than this are scaled every time they are drawn
  // (what is redrawn of them is usually a small part: a window's whole
  // background is not worth its memory).
  static constexpr int64_t kMaxTilePixels = int64_t{1} << 17;
  // The memory of all kept tiles together; beyond it, tiles are scaled
  // every time they are drawn.
  static constexpr int64_t kMaxKeptBytes = int64_t{2} << 20;
  // Tiles kept for one picture; the oldest goes first.
  static constexpr size_t kMaxTilesPerPicture = 12;

  struct Tile {
    // All pixels of the source tile are |pixel| (premultiplied ARGB32):
    // the scaled tile is that pixel throughout.
    bool uniform = false;
    uint32_t pixel = 0;
    // Otherwise the tile at its drawn size (owned by the cache).
    cairo_surface_t* scaled = nullptr;
  };

  // |source| of |picture| scaled to |width| x |height| as the bilinear
  // filter with padded edges draws it. False when it is not kept (too big,
  // not an image, out of memory): the caller then scales it itself.
  static bool Find(cairo_surface_t* picture, const UiRect& source, int width, int height, Tile* tile);
  // The bytes the kept tiles take now.
  static int64_t KeptBytes();
};

}  // namespace ui
