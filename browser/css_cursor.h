#pragma once
// The pointer shape for a page's CSS cursor value: its keyword, or the last
// keyword of a list that starts with pictures ("url(a.png), pointer").
// Keywords without a shape of their own take the nearest one; anything
// unknown, "auto" and "default" are the arrow.

#include <string>

#include "platform/window/window_backend.h"

namespace jov_comp {

platform::CursorKind CursorKindFromCss(const std::string& css);

}  // namespace jov_comp
