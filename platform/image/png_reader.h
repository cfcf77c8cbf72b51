#pragma once
// PNG pictures decoded straight into the memory they are drawn from: each
// row is read into its place and premultiplied there while it is in the
// cache, with no intermediate picture, no zero-filled buffer and no copy.
// The size is checked against the limits before the memory is asked for.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/image/image_decoder.h"

namespace platform {

// True when |bytes| start with the PNG signature.
bool LooksLikePng(std::string_view bytes);

// Gives the memory for a picture of width x height premultiplied ARGB32
// pixels, rows of |stride_bytes| (at least width * 4) top down; null refuses.
using PixelAllocator = std::function<uint32_t*(int width, int height, int* stride_bytes)>;

struct PngPicture {
  int width = 0;
  int height = 0;
  // The memory |allocate| gave (null when it was never asked). On failure
  // the caller still owns and frees it.
  uint32_t* pixels = nullptr;
  // Some pixel is not fully opaque.
  bool has_alpha = false;
};

// Decodes a whole PNG into memory from |allocate|, premultiplied. False for
// bytes that are not a whole PNG or go beyond a limit (nothing is allocated
// for a size beyond the limits).
bool DecodePng(std::string_view bytes, const ImageDecodeLimits& limits, const PixelAllocator& allocate,
               PngPicture* picture);

}  // namespace platform
