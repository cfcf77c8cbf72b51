/*
 * Pixel comparisons used to locate a pop-up. Find bounds the pixels where two pictures of the same
 * size differ, and HangsFromAnchor checks that bound against the drop-down. FindHighlightedRow
 * looks for the highlighted row inside a list's picture, and Crop copies a rectangle out of a
 * picture. All of them work on ARGB pixels in rows top down, and each returns an empty result when
 * the sizes do not fit.
 */
#include "browser/popup_locator.h"

#include <algorithm>
#include <cstdlib>

namespace jov_comp {

namespace {

// Each of the four bytes, alpha included, is compared on its own; one channel off by 25 or more
// makes the pixels differ.
bool Differs(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > PopupLocator::kChannelTolerance) return true;
  }
  return false;
}

bool InAnchor(const ViewRect& anchor, int x, int y) {
  return x >= anchor.x && x < anchor.x + anchor.width && y >= anchor.y &&
         y < anchor.y + anchor.height;
}

}  // namespace

ViewRect PopupLocator::Find(const uint32_t* view, const std::vector<uint32_t>& with_popup,
                            int width, int height, const ViewRect& anchor) {
  if (view == nullptr || width <= 0 || height <= 0 ||
      with_popup.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return ViewRect{};
  // left and top start past the picture and right and bottom before it, so right stays -1 when no
  // pixel differs. Example: differences only at (10,5) and (14,9) give {10, 5, 5, 5}.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      if (!Differs(view[row + x], with_popup[row + x]) || InAnchor(anchor, x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return ViewRect{};
  return ViewRect{left, top, right - left + 1, bottom - top + 1};
}

bool PopupLocator::HangsFromAnchor(const ViewRect& list, const ViewRect& anchor) {
  if (list.IsEmpty()) return false;
  if (anchor.IsEmpty()) return true;
  // Example: an anchor at y 100 with height 20 gives middle 110. A list starting at y 120 passes;
  // one spanning 90 to 130 does not.
  const int middle = anchor.y + anchor.height / 2;
  return list.y >= middle || list.y + list.height <= middle;
}

ViewRect PopupLocator::FindHighlightedRow(const std::vector<uint32_t>& list, int width, int height) {
  // The column a few pixels in: past the list's border, before a row's text.
  constexpr int kColumn = 3;
  // A highlight is a saturated colour; the list's background and text
  // greys are not.
  constexpr int kSaturation = 80;
  if (width <= kColumn || height <= 0 || list.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return ViewRect{};
  const auto highlighted = [](uint32_t p) {
    const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
              b = static_cast<int>(p & 0xFF);
    return std::max({r, g, b}) - std::min({r, g, b}) > kSaturation;
  };
  int best_top = 0, best_length = 0, run = 0;
  for (int y = 0; y < height; ++y) {
    // A run grows while consecutive rows are coloured at column 3 and drops to 0 otherwise. Only a
    // strictly longer run replaces the best one, so among equal runs the topmost is kept.
    run = highlighted(list[static_cast<size_t>(y) * static_cast<size_t>(width) + kColumn]) ? run + 1 : 0;
    if (run > best_length) {
      best_length = run;
      best_top = y - run + 1;
    }
  }
  if (best_length < kMinRowHeight) return ViewRect{};
  return ViewRect{0, best_top, width, best_length};
}

std::vector<uint32_t> PopupLocator::Crop(const std::vector<uint32_t>& picture, int width,
                                         const ViewRect& rect) {
  std::vector<uint32_t> pixels;
  // A rectangle that reaches past the picture's right edge or its last row gives no pixels rather
  // than a partial crop.
  if (rect.IsEmpty() || rect.x < 0 || rect.y < 0 || rect.x + rect.width > width ||
      static_cast<size_t>(rect.y + rect.height) * static_cast<size_t>(width) > picture.size())
    return pixels;
  pixels.reserve(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height));
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const auto start = picture.begin() + static_cast<ptrdiff_t>(y) * width + rect.x;
    pixels.insert(pixels.end(), start, start + rect.width);
  }
  return pixels;
}

}  // namespace jov_comp
