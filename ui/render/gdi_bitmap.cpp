#include "ui/render/gdi_bitmap.h"

#include <algorithm>

#include <cairo.h>

#include <cstdlib>
#include <cstring>

namespace ui {
namespace {

// Ties the memory of a bottom-up surface to the surface's life, which may go
// on after a DetachBitmap.
const cairo_user_data_key_t kBottomUpMemoryKey{};

// A surface over rows that lie bottom up: the memory starts with the bottom
// row and cairo walks it upwards through a negative stride. Null when it
// cannot be made.
cairo_surface_t* MakeBottomUpSurface(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0) return nullptr;
  auto* memory = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(height), static_cast<size_t>(stride)));
  if (memory == nullptr) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      memory + static_cast<ptrdiff_t>(height - 1) * stride, CAIRO_FORMAT_ARGB32, width, height, -stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kBottomUpMemoryKey, memory, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(memory);
    return nullptr;
  }
  return surface;
}

// Ties shared picture memory to the life of the surface drawn in it.
const cairo_user_data_key_t kPictureMemoryKey{};

void ReleasePictureMemory(void* holder) { delete static_cast<std::shared_ptr<platform::PictureMemory>*>(holder); }

}  // namespace

GdiBitmap::~GdiBitmap() { Release(); }

void GdiBitmap::Release() {
  if (bitmap_ != nullptr) cairo_surface_destroy(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = 0;
  height_ = 0;
}

bool GdiBitmap::Init(HDC dc, int width, int height, bool flip) {
  Release();
  if (dc == nullptr || width <= 0 || height <= 0) return false;
  // The pixel size is computed in 64 bits and bounded before cairo is asked:
  // cairo answers a size it cannot make with an error surface, not null.
  if (width > kMaxSide || height > kMaxSide ||
      int64_t{width} * int64_t{height} * 4 > kMaxBytes) {
    return false;
  }
  cairo_surface_t* surface = flip ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)
                                  : MakeBottomUpSurface(width, height);
  return Adopt(surface, flip);
}

bool GdiBitmap::InitOnMemory(std::shared_ptr<platform::PictureMemory> memory) {
  Release();
  if (memory == nullptr || memory->width() > kMaxSide || memory->height() > kMaxSide ||
      memory->stride_bytes() != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, memory->width())) {
    return false;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(memory->pixels()), CAIRO_FORMAT_ARGB32,
                                          memory->width(), memory->height(), memory->stride_bytes());
  auto* holder = new std::shared_ptr<platform::PictureMemory>(std::move(memory));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kPictureMemoryKey, holder, ReleasePictureMemory) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    delete holder;
    return false;
  }
  return Adopt(surface, true);
}

bool GdiBitmap::Adopt(HBITMAP surface, bool flip) {
  if (surface == nullptr) return false;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  bitmap_ = surface;
  width_ = cairo_image_surface_get_width(surface);
  height_ = cairo_image_surface_get_height(surface);
  // The memory starts with the top row, or with the bottom one of a
  // bottom-up surface.
  bits_ = Row(flip ? 0 : height_ - 1);
  return true;
}

uint8_t* GdiBitmap::Row(int y) const {
  return cairo_image_surface_get_data(bitmap_) +
         static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(bitmap_);
}

void GdiBitmap::Clear() {
  if (bitmap_ == nullptr) return;
  cairo_surface_flush(bitmap_);
  std::memset(bits_, 0, static_cast<size_t>(std::abs(cairo_image_surface_get_stride(bitmap_))) * height_);
  cairo_surface_mark_dirty(bitmap_);
}

bool GdiBitmap::WritePixels(const uint32_t* pixels, int width, int height, size_t pixel_count) {
  if (bitmap_ == nullptr || pixels == nullptr || width != width_ || height != height_ ||
      pixel_count != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  cairo_surface_flush(bitmap_);
  for (int y = 0; y < height; ++y) {
    std::memcpy(Row(y), pixels + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * 4);
  }
  cairo_surface_mark_dirty(bitmap_);
  return true;
}

HBITMAP GdiBitmap::DetachBitmap() {
  HBITMAP bitmap = bitmap_;
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = 0;
  height_ = 0;
  return bitmap;
}

UiRect GdiBitmap::CutToSurface(const UiRect& rect) const {
  if (bitmap_ == nullptr) return UiRect{};
  return IntersectRect(rect, UiRect{0, 0, width_, height_});
}

void GdiBitmap::ClearAlpha(const UiRect& rect, int alpha) {
  const UiRect cut = CutToSurface(rect);
  if (cut.IsEmpty()) return;
  cairo_surface_flush(bitmap_);
  for (int y = cut.top; y < cut.bottom; ++y) {
    std::memset(Row(y) + static_cast<size_t>(cut.left) * 4,
                alpha & 0xFF, static_cast<size_t>(cut.Width()) * 4);
  }
  cairo_surface_mark_dirty(bitmap_);
}

void GdiBitmap::RestoreAlpha(const UiRect& rect, const UiRect& padding, int alpha) {
  const UiRect cut = CutToSurface(rect);
  if (cut.IsEmpty()) return;
  cairo_surface_flush(bitmap_);
  const uint32_t key = static_cast<uint32_t>(alpha & 0xFF);
  for (int y = cut.top; y < cut.bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(Row(y));
    // Rows of the padding keep only the columns between the side paddings.
    int from = cut.left;
    int to = cut.right;
    if (y < padding.top || y >= height_ - padding.bottom) {
      from = std::max(from, padding.left);
      to = std::min(to, width_ - padding.right);
    }
    if (key == 0) {
      // The usual case, a loop the compiler does several pixels at a time.
      for (int x = from; x < to; ++x) row[x] |= 0xFF000000u;
      continue;
    }
    for (int x = from; x < to; ++x) {
      uint32_t& pixel = row[x];
      if ((pixel >> 24) == key) {
        // Transparent with its colour cleared too: a pixel of alpha 0 keeps
        // no colour in premultiplied form.
        pixel = 0;
      } else {
        pixel |= 0xFF000000u;
      }
    }
  }
  cairo_surface_mark_dirty(bitmap_);
}

}  // namespace ui
