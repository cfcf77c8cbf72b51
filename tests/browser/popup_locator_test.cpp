// Finding the engine's pop-up widget: the area where the captured picture
// differs from the view's own, outside the drop-down it hangs from.

#include <gtest/gtest.h>

#include <vector>

#include "browser/popup_locator.h"

namespace {

using jov_comp::PopupLocator;
using jov_comp::ViewRect;

constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr uint32_t kWhite = 0xFFFFFFFF;

std::vector<uint32_t> Picture(uint32_t colour = kWhite) {
  return std::vector<uint32_t>(kWidth * kHeight, colour);
}

void Fill(std::vector<uint32_t>& picture, const ViewRect& rect, uint32_t colour) {
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    for (int x = rect.x; x < rect.x + rect.width; ++x) picture[y * kWidth + x] = colour;
}

TEST(PopupLocatorTest, FindsTheAreaThatDiffersOutsideTheAnchor) {
  const ViewRect anchor{5, 2, 20, 6};
  struct Case {
    const char* name;
    std::vector<ViewRect> changed;  // filled with a grey in the captured picture
    ViewRect expected;
  };
  const Case cases[] = {
      {"a list below the drop-down", {{5, 8, 22, 15}}, {5, 8, 22, 15}},
      // The drop-down's own new look is not part of the list.
      {"the drop-down changed as well", {{5, 2, 20, 6}, {5, 8, 22, 15}}, {5, 8, 22, 15}},
      {"only the drop-down changed", {{5, 2, 20, 6}}, {}},
      {"nothing changed", {}, {}},
      {"a list reaching the corner", {{10, 20, 30, 10}}, {10, 20, 30, 10}},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> view = Picture();
    std::vector<uint32_t> captured = Picture();
    for (const ViewRect& r : c.changed) Fill(captured, r, 0xFF606060);
    EXPECT_EQ(PopupLocator::Find(view.data(), captured, kWidth, kHeight, anchor), c.expected)
        << c.name;
  }
}

TEST(PopupLocatorTest, NearColoursCountAsTheSameAndOtherSizesFindNothing) {
  const std::vector<uint32_t> view = Picture();
  std::vector<uint32_t> captured = Picture();
  // Within the tolerance of two encodings of the same content.
  Fill(captured, ViewRect{0, 0, kWidth, kHeight}, 0xFFF0F0F0);
  EXPECT_TRUE(PopupLocator::Find(view.data(), captured, kWidth, kHeight, ViewRect{}).IsEmpty());
  // Beyond it in one channel only.
  Fill(captured, ViewRect{3, 4, 1, 1}, 0xFFFFFF00);
  EXPECT_EQ(PopupLocator::Find(view.data(), captured, kWidth, kHeight, ViewRect{}),
            (ViewRect{3, 4, 1, 1}));
  std::vector<uint32_t> smaller(kWidth * (kHeight - 1), 0xFF000000);
  EXPECT_TRUE(PopupLocator::Find(view.data(), smaller, kWidth, kHeight, ViewRect{}).IsEmpty());
  EXPECT_TRUE(PopupLocator::Find(nullptr, captured, kWidth, kHeight, ViewRect{}).IsEmpty());
}

// The engine hangs a list below its drop-down, or above it where there is
// no room below: an area reaching across the drop-down is more than the
// list (a field beside it whose focus ring the view's picture still shows).
TEST(PopupLocatorTest, AListHangsBelowOrAboveItsDropDownNotAcrossIt) {
  const ViewRect anchor{40, 120, 300, 44};
  struct Case {
    const char* name;
    ViewRect list;
    bool hangs;
  };
  const Case cases[] = {
      {"below", {40, 164, 300, 214}, true},
      {"below, over the drop-down's lower edge", {40, 150, 300, 214}, true},
      {"above", {40, 20, 300, 100}, true},
      {"above, over the drop-down's upper edge", {40, 20, 300, 115}, true},
      {"from above the drop-down to below it", {40, 116, 564, 262}, false},
      {"from above the drop-down into its lower half", {40, 100, 300, 50}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PopupLocator::HangsFromAnchor(c.list, anchor), c.hangs) << c.name;
  // A drop-down of unknown place says nothing against a list.
  EXPECT_TRUE(PopupLocator::HangsFromAnchor(ViewRect{40, 116, 564, 262}, ViewRect{}));
}

TEST(PopupLocatorTest, CropTakesTheRowsOfTheRectangle) {
  std::vector<uint32_t> picture(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) picture[i] = static_cast<uint32_t>(i);
  const std::vector<uint32_t> crop = PopupLocator::Crop(picture, kWidth, ViewRect{2, 3, 3, 2});
  EXPECT_EQ(crop, (std::vector<uint32_t>{3 * 40 + 2, 3 * 40 + 3, 3 * 40 + 4, 4 * 40 + 2,
                                         4 * 40 + 3, 4 * 40 + 4}));
  // A rectangle reaching out of the picture gives nothing.
  EXPECT_TRUE(PopupLocator::Crop(picture, kWidth, ViewRect{38, 0, 3, 1}).empty());
  EXPECT_TRUE(PopupLocator::Crop(picture, kWidth, ViewRect{0, 29, 1, 2}).empty());
}

// The list's highlighted row: a band of the highlight's colour down the
// column just inside the list, text and greys ignored.
TEST(PopupLocatorTest, FindsTheHighlightedRowOfAList) {
  constexpr uint32_t kBlue = 0xFF1967D2, kGrey = 0xFF888888, kText = 0xFF000000;
  struct Case {
    const char* name;
    std::vector<std::pair<ViewRect, uint32_t>> fills;
    ViewRect expected;
  };
  const Case cases[] = {
      {"a row in the middle", {{{0, 12, kWidth, 9}, kBlue}}, {0, 12, kWidth, 9}},
      {"a row cut off at the top", {{{0, 0, kWidth, 8}, kBlue}}, {0, 0, kWidth, 8}},
      {"text on the row does not split it", {{{0, 10, kWidth, 10}, kBlue}, {{6, 12, 10, 6}, kText}},
       {0, 10, kWidth, 10}},
      {"a grey scroll bar thumb is no highlight", {{{0, 5, kWidth, 12}, kGrey}}, {}},
      {"too thin to be a row", {{{0, 5, kWidth, 4}, kBlue}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> list = Picture();
    for (const auto& [rect, colour] : c.fills) Fill(list, rect, colour);
    EXPECT_EQ(PopupLocator::FindHighlightedRow(list, kWidth, kHeight), c.expected);
  }
  EXPECT_TRUE(PopupLocator::FindHighlightedRow(Picture(), kWidth, kHeight - 1).IsEmpty())
      << "sizes that do not fit";
}

}  // namespace
