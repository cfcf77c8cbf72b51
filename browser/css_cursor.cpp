/*
 * Maps a CSS cursor value to a platform pointer shape through a fixed keyword table, built once on
 * first call. Only the text after the last comma counts, trimmed of spaces; a keyword not in the
 * table falls back to the arrow.
 */
#include "browser/css_cursor.h"

#include <map>

namespace jov_comp {

platform::CursorKind CursorKindFromCss(const std::string& css) {
  using platform::CursorKind;
  static const std::map<std::string, CursorKind> kKinds = {
      {"pointer", CursorKind::kHand},          {"text", CursorKind::kIBeam},
      {"vertical-text", CursorKind::kIBeam},   {"move", CursorKind::kMove},
      {"all-scroll", CursorKind::kMove},       {"n-resize", CursorKind::kSizeN},
      {"s-resize", CursorKind::kSizeS},        {"e-resize", CursorKind::kSizeE},
      {"w-resize", CursorKind::kSizeW},        {"ne-resize", CursorKind::kSizeNE},
      {"nw-resize", CursorKind::kSizeNW},      {"se-resize", CursorKind::kSizeSE},
      {"sw-resize", CursorKind::kSizeSW},      {"ew-resize", CursorKind::kSizeWE},
      {"col-resize", CursorKind::kSizeWE},     {"ns-resize", CursorKind::kSizeNS},
      {"row-resize", CursorKind::kSizeNS},     {"nesw-resize", CursorKind::kSizeNESW},
      {"nwse-resize", CursorKind::kSizeNWSE},  {"wait", CursorKind::kWait},
      {"progress", CursorKind::kProgress},     {"not-allowed", CursorKind::kNotAllowed},
      {"no-drop", CursorKind::kNotAllowed},    {"crosshair", CursorKind::kCrosshair},
      {"cell", CursorKind::kCrosshair},        {"help", CursorKind::kHelp},
      {"grab", CursorKind::kGrab},             {"grabbing", CursorKind::kGrabbing},
      {"none", CursorKind::kNone},
  };
  // The keyword is what follows the last comma (pictures come first).
  const size_t comma = css.rfind(',');
  // Example: "url(a.png), pointer" gives " pointer", trimmed below to "pointer", which maps to
  // kHand; a value with no comma is used whole.
  std::string keyword = comma == std::string::npos ? css : css.substr(comma + 1);
  const size_t first = keyword.find_first_not_of(' ');
  const size_t last = keyword.find_last_not_of(' ');
  // Only spaces are trimmed; a value of nothing but spaces, or an empty one, becomes the empty
  // keyword.
  keyword = first == std::string::npos ? std::string() : keyword.substr(first, last - first + 1);
  auto it = kKinds.find(keyword);
  // The empty keyword, "auto", "default" and any unknown word miss the table and give kArrow.
  return it == kKinds.end() ? CursorKind::kArrow : it->second;
}

}  // namespace jov_comp
