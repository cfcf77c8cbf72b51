#include "platform/window/alpha_shape.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// The first column from x on (right when none) whose pixel shows, or hides
// when |shown| is false. Four pixels are compared at a time: a row is mostly
// long stretches of one kind.
int NextColumnOfKind(const uint32_t* row, int x, int right, bool shown) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi32(static_cast<int>(AlphaShape::kShownFromAlpha) - 1);
  for (; x + 4 <= right; x += 4) {
    const __m128i alpha = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), 24);
    // A bit for each of the four pixels that shows.
    unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(alpha, below))));
    if (!shown) mask ^= 0xFu;
    if (mask != 0) return x + std::countr_zero(mask);
  }
#endif
  while (x < right && ((row[x] >> 24) >= AlphaShape::kShownFromAlpha) != shown) ++x;
  return x;
}

}  // namespace

AlphaShape::Runs AlphaShape::RowRuns(const PresentBuffer& buffer, int y, int left, int right) {
  Runs runs;
  const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(buffer.pixels) +
                                                      static_cast<size_t>(y) * static_cast<size_t>(buffer.stride_bytes));
  int x = left;
  while (x < right) {
    x = NextColumnOfKind(row, x, right, true);
    if (x == right) break;
    const int start = x;
    x = NextColumnOfKind(row, x, right, false);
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
