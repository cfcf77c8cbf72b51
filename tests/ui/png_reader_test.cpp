// PNG pictures decoded straight into their memory: every colour type and bit
// depth gives the same premultiplied pixels as the general decoder, rows sit
// at the stride asked for, and bad or oversized files are refused without
// memory being asked for beyond the limits.
#include "platform/image/png_reader.h"

#include <png.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image/image_decoder.h"

namespace platform {
namespace {

// The picture is small and has odd sides. At 2 bits a row holds 7 × 2 = 14 bits, so each row ends
// partway through its last byte.
constexpr int kWidth = 7;
constexpr int kHeight = 5;

// This is the libpng write callback. It appends to the std::string passed as the io pointer.
// NoFlush has nothing to flush because every write goes straight into the string.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void NoFlush(png_structp) {}

// A kWidth x kHeight PNG of |colour_type| and |depth| whose samples vary per
// pixel (so every channel and row differs), with a palette and a tRNS chunk
// where the type takes them.
std::string WritePng(int colour_type, int depth, bool interlaced) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any write error. WritePng then returns an empty string, and the
  // tests check for that.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
  png_set_IHDR(png, info, kWidth, kHeight, depth, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Grey and palette pictures have one sample per pixel. The others have 2, 3 or 4 samples.
  int channels = 1;
  if (colour_type == PNG_COLOR_TYPE_RGB) channels = 3;
  if (colour_type == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
  if (colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    // The four alpha values are opaque, half, fully transparent and partial. This makes the
    // decoded colours depend on premultiplication.
    png_color palette[4] = {{255, 0, 0}, {0, 200, 0}, {10, 20, 250}, {90, 90, 90}};
    png_byte alpha[4] = {255, 128, 0, 37};
    png_set_PLTE(png, info, palette, 4);
    png_set_tRNS(png, info, alpha, 4, nullptr);
  }
  png_write_info(png, info);
  // max is the largest sample for the depth: 3 at 2 bits, 255 at 8 bits and 65535 at 16 bits. The
  // formula wraps each sample into that range. Palette pictures use the index (x + y) % 4 instead,
  // so all four entries appear.
  const int max = (1 << depth) - 1;
  const size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<std::vector<png_byte>> rows(kHeight, std::vector<png_byte>(row_bytes, 0));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < channels; ++c) {
        int sample = (x * 37 + y * 59 + c * 83) % (max + 1);
        if (colour_type == PNG_COLOR_TYPE_PALETTE) sample = (x + y) % 4;
        if (depth == 16) {
          // 16-bit samples are stored high byte first, as PNG requires.
          const size_t at = (static_cast<size_t>(x) * channels + c) * 2;
          rows[y][at] = static_cast<png_byte>(sample >> 8);
          rows[y][at + 1] = static_cast<png_byte>(sample & 0xFF);
        } else if (depth == 8) {
          rows[y][static_cast<size_t>(x) * channels + c] = static_cast<png_byte>(sample);
        } else {
          // Samples packed below 8 bits start at the high bits of each byte. For example, at depth
          // 2, x = 5 starts at bit 10, which is byte 1 with a shift of 8 - 2 - 2 = 4.
          const int bit = x * depth;  // one channel below 8 bits
          rows[y][bit / 8] |= static_cast<png_byte>(sample << (8 - depth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// Collects what one decode produced, for the assertions: the result, the stride chosen, how many
// times memory was asked for, and the pixels with the padding left out.
struct Decoded {
  bool ok = false;
  PngPicture picture;
  int stride = 0;
  int allocations = 0;
  std::vector<uint32_t> pixels;  // width x height, the stride's padding left out
};

// Decodes into memory of |padding| pixels more than a row needs a row.
Decoded Decode(const std::string& bytes, const ImageDecodeLimits& limits = ImageDecodeLimits(), int padding = 0) {
  Decoded out;
  // Counts each request and sets the stride in bytes. For example, width 7 with padding 3 gives (7
  // + 3) × 4 = 40 bytes per row. The memory comes from malloc, so Decode frees it with std::free.
  const PixelAllocator allocate = [&out, padding](int width, int height, int* stride) {
    ++out.allocations;
    out.stride = (width + padding) * 4;
    *stride = out.stride;
    return static_cast<uint32_t*>(std::malloc(static_cast<size_t>(out.stride) * height));
  };
  out.ok = DecodePng(bytes, limits, allocate, &out.picture);
  if (out.ok) {
    // Each row is read at the allocator's stride, and only its width pixels are copied. This lets
    // a padded decode be compared directly with the unpadded reference.
    for (int y = 0; y < out.picture.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(out.picture.pixels) +
                                                          static_cast<size_t>(y) * out.stride);
      out.pixels.insert(out.pixels.end(), row, row + out.picture.width);
    }
  }
  std::free(out.picture.pixels);
  return out;
}

// For every case, the result must match the first frame of DecodeImage's output with and without 3
// pixels of row padding. It must also match the alpha flag and ask for memory exactly once.
TEST(PngReaderTest, EveryColourTypeGivesTheGeneralDecodersPixels) {
  const struct {
    const char* name;
    int colour_type;
    int depth;
    bool interlaced;
  } cases[] = {
      {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"rgba 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
      {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false},
      {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false},
      {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false},
      {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"palette with alpha 2", PNG_COLOR_TYPE_PALETTE, 2, false},
      {"palette with alpha 8 interlaced", PNG_COLOR_TYPE_PALETTE, 8, true},
  };
  for (const auto& c : cases) {
    const std::string bytes = WritePng(c.colour_type, c.depth, c.interlaced);
    ASSERT_FALSE(bytes.empty()) << c.name;
    std::optional<DecodedImage> reference = DecodeImage(bytes);
    ASSERT_TRUE(reference.has_value()) << c.name;
    for (int padding : {0, 3}) {
      const Decoded decoded = Decode(bytes, ImageDecodeLimits(), padding);
      ASSERT_TRUE(decoded.ok) << c.name;
      EXPECT_EQ(decoded.allocations, 1) << c.name;
      EXPECT_EQ(decoded.picture.width, kWidth) << c.name;
      EXPECT_EQ(decoded.picture.height, kHeight) << c.name;
      EXPECT_EQ(decoded.pixels, reference->frames.front()) << c.name << " padding " << padding;
      EXPECT_EQ(decoded.picture.has_alpha, reference->has_alpha) << c.name;
    }
  }
}

TEST(PngReaderTest, BadFilesAreRefused) {
  const std::string png = WritePng(PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  ASSERT_TRUE(Decode(png).ok);
  std::string bad_crc = png;
  // Twenty bytes before the end lies inside the last data chunk, ahead of the closing chunk, so
  // the change breaks that chunk's checksum.
  bad_crc[bad_crc.size() - 20] ^= 0x55;  // inside the image data
  const std::string cases[] = {
      "",
      "not an image at all",
      png.substr(0, 8),
      png.substr(0, 40),
      png.substr(0, png.size() / 2),
      bad_crc,
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(Decode(bytes).ok) << bytes.size();
}

TEST(PngReaderTest, ASizeBeyondTheLimitsIsRefusedBeforeMemoryIsAskedFor) {
  const std::string png = WritePng(PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
  // Each limit is one short of what the picture needs: a side of 6 against 7, 7 × 5 × 4 - 1 = 139
  // decoded bytes, and an input one byte shorter than the file. Each must be refused before the
  // allocator is called.
  ImageDecodeLimits narrow;
  narrow.max_side = kWidth - 1;
  ImageDecodeLimits few_bytes;
  few_bytes.max_decoded_bytes = kWidth * kHeight * 4 - 1;
  ImageDecodeLimits short_input;
  short_input.max_input_bytes = png.size() - 1;
  for (const ImageDecodeLimits& limits : {narrow, few_bytes, short_input}) {
    const Decoded decoded = Decode(png, limits);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.allocations, 0);
  }
}

}  // namespace
}  // namespace platform
