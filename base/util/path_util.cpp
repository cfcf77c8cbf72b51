/*
 * Classifies a UTF-16 character as a path separator, either slash.
 */
#include "base/util/path_util.h"

namespace kbase {

bool IsPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace kbase
