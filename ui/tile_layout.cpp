/*
 * Lays out a tile box's children in a grid. ArrangeChildren goes row by row: at the start of each
 * row it asks RowHeight for the tallest child the row's cells will hold, then centres every
 * visible, non-float child in its cell. When an item width is set, the column count is recomputed
 * from the width on every arrange and estimate, replacing the one set through "columns".
 * EstimateSizeByChildren gets the box's height from the number of visible children and the first
 * child's fixed height. Either setter re-arranges the owning box when there is one.
 */
#include "ui/tile_layout.h"

#include <algorithm>

#include "ui/attribute_value.h"
#include "ui/box.h"
#include "ui/control.h"
#include "ui/dpi_manager.h"

namespace ui {
namespace {

// The height the row computation asks for: as tall as any child may be.
constexpr int kUnboundedRowHeight = 9999;

}  // namespace

// The tile attributes are tried first; only a name the table does not apply reaches the base
// layout.
bool TileLayout::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return Attributes().Apply(*this, name, value) || Layout::SetAttribute(name, value);
}

const AttributeTable<TileLayout>& TileLayout::Attributes() {
  using S = const std::u16string&;
  static const AttributeTable<TileLayout> kTable{
      {u"itemsize", [](TileLayout& l, S, S v) { l.SetItemSize(ParseSizeValue(v)); }},
      {u"columns", [](TileLayout& l, S, S v) { l.SetColumns(ParseIntValue(v)); }},
  };
  return kTable;
}

void TileLayout::SetColumns(int columns) {
  // A count of zero or less is dropped, so this setter never makes columns_ zero.
  if (columns <= 0) return;
  columns_ = columns;
  if (owner_ != nullptr) owner_->Arrange();
}

void TileLayout::SetItemSize(UiSize size) {
  // The size is scaled before the comparison, so the stored size is already in device pixels and
  // setting the same size twice arranges only once.
  const DpiManager* dpi = DpiManager::GetInstance();
  size.cx = dpi->ScaleInt(size.cx);
  size.cy = dpi->ScaleInt(size.cy);
  if (size == item_size_) return;
  item_size_ = size;
  if (owner_ != nullptr) owner_->Arrange();
}

// Walks the row the way ArrangeChildren will, giving the first cells the leftover pixels. It stops
// after columns_ children, skips children IsCounted rejects, and measures each child against a
// height of 9999, so the tallest child decides the row.
int TileLayout::RowHeight(const std::vector<Control*>& children, size_t first, int x,
                          int cell_width, int extra) const {
  const int cm = child_margin_;
  int row_height = 0;
  int column = 0;
  for (size_t i = first; i < children.size() && column < columns_; ++i) {
    Control* child = children[i];
    if (!IsCounted(child)) continue;
    const int right = x + cell_width + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
    // When the width offered to a child is worked out, the first and last columns lose half the
    // child margin and inner columns lose the whole margin.
    const bool edge = column == 0 || column == columns_ - 1;
    const int gap = edge ? cm / 2 : cm;
    const UiRect margin = child->GetMargin();
    const int width = ClampWidth(child, right - x - margin.left - margin.right - gap);
    const int height = ClampHeight(child, child->EstimateSize(UiSize{width, kUnboundedRowHeight}).cy);
    row_height = std::max(row_height, margin.top + height + margin.bottom);
    x = right;
    ++column;
  }
  return row_height;
}

UiSize TileLayout::ArrangeChildren(const std::vector<Control*>& children, UiRect rect) {
  const int width = rect.Width();
  // An item width overrides the set count: a width of 500 with items 120 wide gives 4 columns. A
  // box narrower than one item gives 0, which becomes 1.
  if (item_size_.cx > 0) columns_ = width / item_size_.cx;
  if (columns_ == 0) columns_ = 1;

  // Leftover pixels go one each to the first cells of every row: a width of 503 over 4 columns
  // gives cells of 126, 126, 126 and 125.
  const int cell_width = width / columns_;
  const int first_extra = width - cell_width * columns_;
  int extra = first_extra;
  const int half_margin = child_margin_ / 2;
  int x = rect.left;
  int y = rect.top;
  int index = 0;
  int row_height = 0;
  int used_height = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    Control* child = children[i];
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(child, rect);
      continue;
    }
    // Invisible and float children do not advance index, so rows are made only of children placed
    // here.
    if (index % columns_ == 0) row_height = RowHeight(children, i, x, cell_width, extra);
    const int cell_right = x + cell_width + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;

    const UiRect margin = child->GetMargin();
    const int inner_left = x + half_margin + margin.left;
    const int inner_right = cell_right - half_margin - margin.right;
    const int top = y + margin.top;
    const int row_bottom = y + row_height;
    UiSize size = child->EstimateSize(UiSize{inner_right - inner_left, row_bottom - top});
    if (size.cx == kSizeStretch) size.cx = inner_right - inner_left;
    if (size.cy == kSizeStretch) size.cy = row_bottom - top;
    size.cx = ClampWidth(child, size.cx);
    size.cy = ClampHeight(child, size.cy);

    // The child is centred horizontally between the half margins and its own margins, and
    // vertically between its top margin and the row's bottom.
    const int left = (inner_left + inner_right - size.cx) / 2;
    const int placed_top = (top + row_bottom - size.cy) / 2;
    child->SetPos(UiRect{left, placed_top, left + size.cx, placed_top + size.cy});

    ++index;
    if (index % columns_ == 0) {
      y += row_height + child_margin_;
      x = rect.left;
      extra = first_extra;
      row_height = 0;
    } else {
      x = cell_right;
    }
    // The result ends at the bottom of the last placed row; no child margin is added below it.
    used_height = row_bottom - rect.top;
  }
  return UiSize{width, used_height};
}

UiSize TileLayout::EstimateSizeByChildren(const std::vector<Control*>& children,
                                          UiSize available) {
  UiSize result;
  // The width comes from Control's own estimate, not from the children.
  if (owner_ != nullptr) result.cx = owner_->Control::EstimateSize(available).cx;
  if (item_size_.cx > 0 && owner_ != nullptr) {
    columns_ = owner_->GetFixedWidth() / item_size_.cx;
  }
  if (columns_ <= 0) columns_ = 1;
  int visible = 0;
  for (Control* child : children) visible += child->IsVisible() ? 1 : 0;
  if (visible > 0) {
    // Rounded up: 7 visible children in 3 columns make 3 rows; with a row height of 40, a child
    // margin of 10 and padding of 5 and 5, the height is 120 + 20 + 10 = 150.
    const int rows = (visible + columns_ - 1) / columns_;
    // Every row is taken as high as the first child's fixed height; a first
    // child that stretches or sizes itself has none, and counts as 0 rather
    // than making the box claim negative room.
    const int row_height = std::max(0, children.front()->GetFixedHeight());
    result.cy = rows * row_height + (rows - 1) * child_margin_ + padding_.top + padding_.bottom;
  }
  return result;
}

}  // namespace ui
