#include "platform/image/png_reader.h"

#include <png.h>

#include <cstring>

namespace platform {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct PngSource {
  std::string_view bytes;
  size_t offset = 0;
};

void ReadPngFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->offset) png_error(png, "truncated");
  std::memcpy(out, source->bytes.data() + source->offset, length);
  source->offset += length;
}

// libpng's errors end the decode through its jump buffer; its warnings are
// not worth a word.
void IgnorePngWarning(png_structp, png_const_charp) {}

uint32_t PremultiplyChannel(uint32_t colour, uint32_t alpha) { return (colour * alpha + 127) / 255; }

// Turns a row of B, G, R, A bytes (native 0xAARRGGBB) into premultiplied
// pixels in place; true when some pixel is not opaque.
bool PremultiplyRow(uint32_t* row, int width) {
  bool translucent = false;
  for (int x = 0; x < width; ++x) {
    const uint32_t pixel = row[x];
    const uint32_t a = pixel >> 24;
    if (a == 255) continue;
    translucent = true;
    row[x] = (a << 24) | (PremultiplyChannel((pixel >> 16) & 0xFF, a) << 16) |
             (PremultiplyChannel((pixel >> 8) & 0xFF, a) << 8) | PremultiplyChannel(pixel & 0xFF, a);
  }
  return translucent;
}

bool PngWithinLimits(const ImageDecodeLimits& limits, png_uint_32 width, png_uint_32 height) {
  if (width == 0 || height == 0) return false;
  if (width > static_cast<png_uint_32>(limits.max_side) || height > static_cast<png_uint_32>(limits.max_side))
    return false;
  return uint64_t{width} * uint64_t{height} * 4 <= limits.max_decoded_bytes;
}

// Sets the transformations that give 8-bit B, G, R, A whatever the file's
// colour type, and answers how many passes the rows take.
int SetOutputLayout(png_structp png, png_infop info) {
  const int colour = png_get_color_type(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return passes;
}

// The decode proper. libpng reports errors by a long jump back here, so this
// frame holds nothing that needs a destructor.
bool ReadPicture(png_structp png, png_infop info, const ImageDecodeLimits& limits, const PixelAllocator& allocate,
                 PngPicture* picture) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, static_cast<png_uint_32>(limits.max_side), static_cast<png_uint_32>(limits.max_side));
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!PngWithinLimits(limits, width, height)) return false;
  const int passes = SetOutputLayout(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;
  int stride = 0;
  picture->pixels = allocate(static_cast<int>(width), static_cast<int>(height), &stride);
  if (picture->pixels == nullptr || stride < static_cast<int>(width) * 4) return false;
  picture->width = static_cast<int>(width);
  picture->height = static_cast<int>(height);
  auto* base = reinterpret_cast<unsigned char*>(picture->pixels);
  const auto row = [base, stride](png_uint_32 y) { return base + static_cast<size_t>(y) * stride; };
  const auto premultiply = [&row, width](png_uint_32 y) {
    return PremultiplyRow(reinterpret_cast<uint32_t*>(row(y)), static_cast<int>(width));
  };
  bool translucent = false;
  if (passes == 1) {
    // Each row is premultiplied as soon as it is read, while it is in the cache.
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row(y), nullptr);
      translucent |= premultiply(y);
    }
  } else {
    // An interlaced picture's rows are whole only after the last pass.
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row(y), nullptr);
    }
    for (png_uint_32 y = 0; y < height; ++y) translucent |= premultiply(y);
  }
  picture->has_alpha = translucent;
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool LooksLikePng(std::string_view bytes) {
  return bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

bool DecodePng(std::string_view bytes, const ImageDecodeLimits& limits, const PixelAllocator& allocate,
               PngPicture* picture) {
  *picture = PngPicture{};
  if (!LooksLikePng(bytes) || bytes.size() > limits.max_input_bytes) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Every chunk is bounded by the input, which is bounded already.
  png_set_chunk_malloc_max(png, bytes.size());
  PngSource source{bytes, 0};
  png_set_read_fn(png, &source, ReadPngFromMemory);
  const bool decoded = ReadPicture(png, info, limits, allocate, picture);
  png_destroy_read_struct(&png, &info, nullptr);
  return decoded;
}

}  // namespace platform
