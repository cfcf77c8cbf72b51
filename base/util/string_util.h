#pragma once
// Text helpers of the base runtime: the conversions between UTF-8 (transfer
// side, files) and UTF-16 (UI side).

// The UTF-8/UTF-16 conversions live at the bottom of the layers, in the
// platform's dependency-free text library; the base runtime offers them under
// its own names.
#include "platform/text/utf_conversion.h"

namespace kbase {

using platform::AppendUTF16;
using platform::UTF16ToUTF8;
using platform::UTF8ToUTF16;

}  // namespace kbase
