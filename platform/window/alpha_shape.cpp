#include "platform/window/alpha_shape.h"

#include <algorithm>

namespace platform {

AlphaShape::Runs AlphaShape::RowRuns(const PresentBuffer& buffer, int y, int left, int right) {
  Runs runs;
  const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(buffer.pixels) +
                                                      static_cast<size_t>(y) * static_cast<size_t>(buffer.stride_bytes));
  // Two tight scans in turn, the hidden pixels then the shown ones: a row of
  // one kind is read without a branch between the kinds at every pixel.
  int x = left;
  while (x < right) {
    while (x < right && (row[x] >> 24) < kShownFromAlpha) ++x;
    if (x == right) break;
    const int start = x;
    while (x < right && (row[x] >> 24) >= kShownFromAlpha) ++x;
    runs.emplace_back(start, x);
  }
  return runs;
}

AlphaShape::Runs AlphaShape::Splice(const Runs& kept, const Runs& inside, int left, int right) {
  Runs runs;
  runs.reserve(kept.size() + inside.size());
  // Runs that meet at a border of the columns read anew join into one, as a
  // scan of the whole row would have found them.
  auto add = [&runs](int from, int to) {
    if (from >= to) return;
    if (!runs.empty() && runs.back().second == from) {
      runs.back().second = to;
    } else {
      runs.emplace_back(from, to);
    }
  };
  for (const auto& [from, to] : kept) {
    if (from < left) add(from, std::min(to, left));
  }
  for (const auto& [from, to] : inside) add(from, to);
  for (const auto& [from, to] : kept) {
    if (to > right) add(std::max(from, right), to);
  }
  return runs;
}

bool AlphaShape::Update(const PresentBuffer& buffer) {
  if (buffer.pixels == nullptr || buffer.width <= 0 || buffer.height <= 0) return false;
  const bool same_picture = buffer.width == width_ && buffer.height == height_;
  Rect part{0, 0, buffer.width, buffer.height};
  if (same_picture && !buffer.changed.IsEmpty()) part = Intersect(part, buffer.changed);
  if (!same_picture) {
    width_ = buffer.width;
    height_ = buffer.height;
    rows_.assign(static_cast<size_t>(buffer.height), Runs{});
  }
  const bool whole_rows = part.left == 0 && part.right == buffer.width;
  bool changed = !same_picture;
  for (int y = part.top; y < part.bottom; ++y) {
    Runs& kept = rows_[static_cast<size_t>(y)];
    Runs runs = RowRuns(buffer, y, part.left, part.right);
    if (!whole_rows) runs = Splice(kept, runs, part.left, part.right);
    if (runs == kept) continue;
    kept = std::move(runs);
    changed = true;
  }
  return changed;
}

std::vector<Rect> AlphaShape::Bands() const {
  std::vector<Rect> bands;
  int y = 0;
  while (y < height_) {
    // Rows with the same runs make one band.
    int end = y + 1;
    while (end < height_ && rows_[static_cast<size_t>(end)] == rows_[static_cast<size_t>(y)]) ++end;
    for (const auto& [left, right] : rows_[static_cast<size_t>(y)]) bands.push_back(Rect{left, y, right, end});
    y = end;
  }
  return bands;
}

bool AlphaShape::IsEmpty() const {
  return std::all_of(rows_.begin(), rows_.end(), [](const Runs& runs) { return runs.empty(); });
}

void AlphaShape::Reset() {
  width_ = 0;
  height_ = 0;
  rows_.clear();
}

}  // namespace platform
