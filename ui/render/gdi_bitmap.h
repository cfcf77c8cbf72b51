// The pixel surface of a render context: one cairo ARGB32 image surface.
// With flip set the rows lie top down in memory; without it bottom up, as a
// bottom-up DIB holds them: the memory starts with the bottom row, and the
// surface reads it through a negative stride, so drawing is the same either
// way and only the memory order differs.
#pragma once

#include <memory>

#include "platform/window/picture_memory.h"
#include "ui/render/i_bitmap.h"

namespace ui {

class GdiBitmap final : public IBitmap {
 public:
  // Largest side and largest pixel size a surface is made with.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxBytes = int64_t{512} << 20;

  GdiBitmap() = default;
  ~GdiBitmap() override;
  GdiBitmap(const GdiBitmap&) = delete;
  GdiBitmap& operator=(const GdiBitmap&) = delete;

  bool Init(HDC dc, int width, int height, bool flip) override;
  // A top-down surface over |memory|, which it keeps as long as it lives
  // (after a DetachBitmap too).
  bool InitOnMemory(std::shared_ptr<platform::PictureMemory> memory);
  void Clear() override;
  HBITMAP DetachBitmap() override;
  HBITMAP GetBitmap() override { return bitmap_; }
  // The start of the pixel memory: the top row with flip, else the bottom.
  void* GetBits() override { return bits_; }
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  // Replaces every pixel with |pixels| (premultiplied ARGB32, rows top down
  // without gaps). False, changing nothing, unless the picture has exactly
  // the surface's size.
  bool WritePixels(const uint32_t* pixels, int width, int height, size_t pixel_count);
  void ClearAlpha(const UiRect& rect, int alpha) override;
  void RestoreAlpha(const UiRect& rect, const UiRect& padding, int alpha) override;

 private:
  void Release();
  // Takes |surface| (top down when |flip|) as the bitmap; false, releasing
  // it, when cairo could not make it.
  bool Adopt(HBITMAP surface, bool flip);
  // The first byte of row |y|, 0 being the top row, in either order.
  uint8_t* Row(int y) const;
  // The rectangle cut to the surface; empty without pixels.
  UiRect CutToSurface(const UiRect& rect) const;

  HBITMAP bitmap_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace ui
