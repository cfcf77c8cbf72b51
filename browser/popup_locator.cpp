#include "browser/popup_locator.h"

#include <algorithm>
#include <cstdlib>

namespace jov_comp {

namespace {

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

std::vector<uint32_t> PopupLocator::Crop(const std::vector<uint32_t>& picture, int width,
                                         const ViewRect& rect) {
  std::vector<uint32_t> pixels;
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
