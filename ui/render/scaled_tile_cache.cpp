/*
 * Keeps scaled copies of tiles of cairo ARGB32 image surfaces, attached to each surface as user
 * data so they die with it. Find refuses unsuitable requests, returns an exact match of tile
 * rectangle and output size when one is kept, and otherwise builds one. A tile of one colour is
 * stored as its pixel, and any other tile is scaled bilinearly into its own surface. A single
 * global byte count covers all scaled tiles of all pictures and stops new builds past
 * kMaxKeptBytes. Each picture holds at most kMaxTilesPerPicture tiles, and the oldest is dropped
 * first.
 */
#include "ui/render/scaled_tile_cache.h"

#include <memory>
#include <vector>

namespace ui {

namespace {

// Only the address of this key matters to cairo; its contents are never read.
const cairo_user_data_key_t kKeptTiles = {};

// The kept tiles' bytes, all pictures together (UI thread only).
int64_t g_kept_bytes = 0;

// Counted as stride times height, the same figure on creation and release, so g_kept_bytes returns
// to zero once every tile is freed.
int64_t KeptBytesOf(cairo_surface_t* scaled) {
  return int64_t{cairo_image_surface_get_stride(scaled)} * cairo_image_surface_get_height(scaled);
}

void ReleaseKeptTile(cairo_surface_t* scaled) {
  // Uniform tiles have no surface and added no bytes.
  if (scaled == nullptr) return;
  g_kept_bytes -= KeptBytesOf(scaled);
  cairo_surface_destroy(scaled);
}

struct KeptTile {
  UiRect source;
  int width = 0;
  int height = 0;
  ScaledTileCache::Tile tile;
};

// Destroyed by cairo through DeleteKeptTiles when the picture goes, freeing every scaled tile and
// subtracting its bytes.
struct KeptTiles {
  ~KeptTiles() {
    for (KeptTile& kept : tiles) ReleaseKeptTile(kept.tile.scaled);
  }
  std::vector<KeptTile> tiles;
};

void DeleteKeptTiles(void* tiles) { delete static_cast<KeptTiles*>(tiles); }

// True when every pixel of |source| in |picture| is the same; |pixel| is it.
bool IsUniform(cairo_surface_t* picture, const UiRect& source, uint32_t* pixel) {
  const unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  if (data == nullptr) return false;
  const auto row = [data, stride, &source](int y) {
    // The pointer starts at the tile's left edge; words are compared whole, so even one differing
    // alpha or colour byte makes the tile non-uniform.
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride) + source.left;
  };
  // Find guarantees a non-empty tile inside the picture before this read.
  const uint32_t first = row(source.top)[0];
  for (int y = source.top; y < source.bottom; ++y) {
    const uint32_t* pixels = row(y);
    for (int x = 0; x < source.Width(); ++x) {
      if (pixels[x] != first) return false;
    }
  }
  *pixel = first;
  return true;
}

// The tile scaled into a surface of its own, drawn as DrawImage draws it.
cairo_surface_t* Scale(cairo_surface_t* picture, const UiRect& source, int width, int height) {
  // On allocation failure cairo returns an error surface, which is destroyed and reported as
  // nullptr.
  cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(scaled);
    return nullptr;
  }
  cairo_t* cr = cairo_create(scaled);
  cairo_surface_t* tile =
      cairo_surface_create_for_rectangle(picture, source.left, source.top, source.Width(), source.Height());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_surface_destroy(tile);
  cairo_matrix_t matrix;
  // Example: a 40x40 tile drawn at 80x20 gives scales 0.5 and 2, so output (10, 5) samples tile
  // (5, 10).
  cairo_matrix_init_scale(&matrix, static_cast<double>(source.Width()) / width,
                          static_cast<double>(source.Height()) / height);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  // SOURCE replaces the new surface's pixels, so alpha is copied and not blended.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_paint(cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(scaled);
  if (!drawn) {
    cairo_surface_destroy(scaled);
    return nullptr;
  }
  return scaled;
}

}  // namespace

bool ScaledTileCache::Find(cairo_surface_t* picture, const UiRect& source, int width, int height, Tile* tile) {
  if (picture == nullptr || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32 || width <= 0 || height <= 0 ||
      source.IsEmpty() || int64_t{width} * height > kMaxTilePixels) {
    return false;
  }
  const UiRect whole{0, 0, cairo_image_surface_get_width(picture), cairo_image_surface_get_height(picture)};
  // A tile reaching past the picture's edge is refused, since its clipped rectangle differs from
  // |source|.
  if (IntersectRect(source, whole) != source) return false;
  auto* kept = static_cast<KeptTiles*>(cairo_surface_get_user_data(picture, &kKeptTiles));
  if (kept == nullptr) {
    auto made = std::make_unique<KeptTiles>();
    // The list is handed to cairo only once attaching succeeds; otherwise the unique_ptr frees it.
    if (cairo_surface_set_user_data(picture, &kKeptTiles, made.get(), DeleteKeptTiles) != CAIRO_STATUS_SUCCESS) {
      return false;
    }
    kept = made.release();
  }
  for (const KeptTile& k : kept->tiles) {
    if (k.source == source && k.width == width && k.height == height) {
      *tile = k.tile;
      return true;
    }
  }
  // Pending drawing is flushed to memory before the pixels are read.
  cairo_surface_flush(picture);
  KeptTile made;
  made.source = source;
  made.width = width;
  made.height = height;
  made.tile.uniform = IsUniform(picture, source, &made.tile.pixel);
  if (!made.tile.uniform) {
    // With kMaxKeptBytes at 2097152, a 256x128 tile is estimated at 131072 bytes, so about sixteen
    // such tiles fit in total. Uniform tiles bypass this limit.
    if (g_kept_bytes + int64_t{width} * height * 4 > kMaxKeptBytes) return false;
    made.tile.scaled = Scale(picture, source, width, height);
    if (made.tile.scaled == nullptr) return false;
    g_kept_bytes += KeptBytesOf(made.tile.scaled);
  }
  // The thirteenth distinct tile of one picture evicts the first one inserted, however often that
  // tile was found.
  if (kept->tiles.size() >= kMaxTilesPerPicture) {
    ReleaseKeptTile(kept->tiles.front().tile.scaled);
    kept->tiles.erase(kept->tiles.begin());
  }
  kept->tiles.push_back(made);
  *tile = made.tile;
  return true;
}

int64_t ScaledTileCache::KeptBytes() { return g_kept_bytes; }

}  // namespace ui
