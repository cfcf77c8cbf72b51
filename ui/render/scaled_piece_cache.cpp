/*
 * Keeps scaled copies of rectangles of cairo ARGB32 image surfaces so that a piece drawn at the
 * same size again is copied rather than rescaled. Each picture's pieces hang off the surface as
 * user data, so cairo frees them when the surface is destroyed. Find checks its arguments,
 * searches that list for an exact match of source rectangle and size, and otherwise builds one. A
 * piece of a single colour is stored as that pixel, and any other piece is stored as a
 * bilinear-scaled surface. One global byte count covers every scaled surface of every picture: it
 * rises when a piece is built, falls when one is released, and caps further building at
 * kMaxKeptBytes.
 */
#include "ui/render/scaled_piece_cache.h"

#include <memory>
#include <vector>

namespace ui {

namespace {

// cairo tells user-data slots apart by the key's address, so only this object's identity matters.
const cairo_user_data_key_t kKeptPieces = {};

// The kept pieces' bytes, all pictures together (UI thread only).
int64_t g_kept_bytes = 0;

// Stride times height includes row padding; the same figure is added on creation and subtracted on
// release, so the count stays balanced.
int64_t KeptBytesOf(cairo_surface_t* scaled) {
  return int64_t{cairo_image_surface_get_stride(scaled)} * cairo_image_surface_get_height(scaled);
}

void ReleaseKeptPiece(cairo_surface_t* scaled) {
  // Uniform pieces carry no surface and never added bytes, so there is nothing to subtract.
  if (scaled == nullptr) return;
  g_kept_bytes -= KeptBytesOf(scaled);
  cairo_surface_destroy(scaled);
}

struct KeptPiece {
  UiRect source;
  int width = 0;
  int height = 0;
  ScaledPieceCache::Piece piece;
};

// cairo runs this destructor through DeleteKeptPieces when the picture is destroyed, which
// releases every scaled surface along with its bytes.
struct KeptPieces {
  ~KeptPieces() {
    for (KeptPiece& kept : pieces) ReleaseKeptPiece(kept.piece.scaled);
  }
  std::vector<KeptPiece> pieces;
};

void DeleteKeptPieces(void* pieces) { delete static_cast<KeptPieces*>(pieces); }

// True when every pixel of |source| in |picture| is the same; |pixel| is it.
bool IsUniform(cairo_surface_t* picture, const UiRect& source, uint32_t* pixel) {
  const unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  if (data == nullptr) return false;
  const auto row = [data, stride, &source](int y) {
    // Offsetting by source.left makes x count from the piece's left edge. Pixels are compared as
    // whole premultiplied words, so only identical values match.
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride) + source.left;
  };
  // Find has already checked that |source| is non-empty and lies inside the picture, so this read
  // is in bounds. Example: a 4x2 source that is all 0xFF102030 gives true with that pixel.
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

// The piece scaled into a surface of its own, drawn as DrawImage draws it.
cairo_surface_t* Scale(cairo_surface_t* picture, const UiRect& source, int width, int height) {
  // A failed surface (for instance out of memory) has an error status and becomes nullptr.
  cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(scaled);
    return nullptr;
  }
  cairo_t* cr = cairo_create(scaled);
  cairo_surface_t* piece =
      cairo_surface_create_for_rectangle(picture, source.left, source.top, source.Width(), source.Height());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
  cairo_surface_destroy(piece);
  cairo_matrix_t matrix;
  // The matrix maps output space to source space. Example: a source 100 wide drawn 50 wide gives
  // an x scale of 2, so output x 10 samples source x 20.
  cairo_matrix_init_scale(&matrix, static_cast<double>(source.Width()) / width,
                          static_cast<double>(source.Height()) / height);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  // SOURCE writes the sampled pixels, alpha included, as they are instead of blending them over
  // the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_paint(cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Flushed so that the pixels can later be read or drawn directly.
  cairo_surface_flush(scaled);
  if (!drawn) {
    cairo_surface_destroy(scaled);
    return nullptr;
  }
  return scaled;
}

}  // namespace

bool ScaledPieceCache::Find(cairo_surface_t* picture, const UiRect& source, int width, int height, Piece* piece) {
  // Requests the cache cannot serve are refused here; the caller then scales the piece itself.
  if (picture == nullptr || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32 || width <= 0 || height <= 0 ||
      source.IsEmpty() || int64_t{width} * height > kMaxPiecePixels) {
    return false;
  }
  const UiRect whole{0, 0, cairo_image_surface_get_width(picture), cairo_image_surface_get_height(picture)};
  // The source must lie wholly inside the picture. Example: on a 64x64 picture, source
  // {60,0,70,10} clips to {60,0,64,10}, so it is refused.
  if (IntersectRect(source, whole) != source) return false;
  auto* kept = static_cast<KeptPieces*>(cairo_surface_get_user_data(picture, &kKeptPieces));
  if (kept == nullptr) {
    auto made = std::make_unique<KeptPieces>();
    // If attaching fails, |made| still owns the list and frees it. Ownership passes to cairo only
    // on success.
    if (cairo_surface_set_user_data(picture, &kKeptPieces, made.get(), DeleteKeptPieces) != CAIRO_STATUS_SUCCESS) {
      return false;
    }
    kept = made.release();
  }
  // Linear search over at most kMaxPiecesPerPicture entries; only an exact rectangle and size
  // match counts.
  for (const KeptPiece& k : kept->pieces) {
    if (k.source == source && k.width == width && k.height == height) {
      *piece = k.piece;
      return true;
    }
  }
  // Flushed so that drawing still pending on the picture is in memory before IsUniform reads its
  // data.
  cairo_surface_flush(picture);
  KeptPiece made;
  made.source = source;
  made.width = width;
  made.height = height;
  made.piece.uniform = IsUniform(picture, source, &made.piece.pixel);
  if (!made.piece.uniform) {
    // The budget is estimated at 4 bytes a pixel before allocating; the count then records the
    // real stride-based size. Uniform pieces never touch the budget.
    if (g_kept_bytes + int64_t{width} * height * 4 > kMaxKeptBytes) return false;
    made.piece.scaled = Scale(picture, source, width, height);
    if (made.piece.scaled == nullptr) return false;
    g_kept_bytes += KeptBytesOf(made.piece.scaled);
  }
  // Oldest first, by insertion: hits do not move an entry, so a piece in frequent use is evicted
  // like any other.
  if (kept->pieces.size() >= kMaxPiecesPerPicture) {
    ReleaseKeptPiece(kept->pieces.front().piece.scaled);
    kept->pieces.erase(kept->pieces.begin());
  }
  kept->pieces.push_back(made);
  *piece = made.piece;
  return true;
}

int64_t ScaledPieceCache::KeptBytes() { return g_kept_bytes; }

}  // namespace ui
