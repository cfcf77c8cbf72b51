// The view's picture buffer takes only a picture of exactly its size: a
// frame whose pixel count or dimensions disagree with it is refused whole,
// so no copy reads past the frame or writes past the surface.
#include "browser/paint_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using jov_comp::PaintBuffer;

TEST(PaintBufferTest, OnlyAPictureOfExactlyTheBuffersSizeIsCopied) {
  constexpr int kWidth = 4;
  constexpr int kHeight = 3;
  PaintBuffer buffer;
  ASSERT_TRUE(buffer.Init(kWidth, kHeight));
  const uint32_t kMark = 0xff102030u;

  struct Case {
    const char* what;
    size_t pixels;
    int width;
    int height;
  };
  const Case refused[] = {
      {"fewer pixels than the size says", kWidth * kHeight - 1, kWidth, kHeight},
      {"more pixels than the size says", kWidth * kHeight + 1, kWidth, kHeight},
      {"the right count in other dimensions", kWidth * kHeight, 6, 2},
      {"a larger picture, whole", 8 * 8, 8, 8},
      {"no pixels", 0, 0, 0},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(buffer.Write(std::vector<uint32_t>(c.pixels, kMark), c.width, c.height)) << c.what;
    EXPECT_EQ(buffer.PixelAt(0, 0), 0u) << c.what;
    EXPECT_EQ(buffer.PixelAt(kWidth - 1, kHeight - 1), 0u) << c.what;
  }

  std::vector<uint32_t> picture(kWidth * kHeight);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xff000000u | static_cast<uint32_t>(i);
  ASSERT_TRUE(buffer.Write(picture, kWidth, kHeight));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(buffer.PixelAt(x, y), picture[y * kWidth + x]) << x << "," << y;
}

TEST(PaintBufferTest, AResetBufferTakesNothing) {
  PaintBuffer buffer;
  EXPECT_FALSE(buffer.Write(std::vector<uint32_t>(4, 1u), 2, 2));
  ASSERT_TRUE(buffer.Init(2, 2));
  buffer.Reset();
  EXPECT_FALSE(buffer.Write(std::vector<uint32_t>(4, 1u), 2, 2));
  EXPECT_EQ(buffer.PixelAt(0, 0), 0u);
}

}  // namespace
