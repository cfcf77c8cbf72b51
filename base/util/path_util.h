#pragma once
// Path components: both "/" and "\\" separate them; components are written
// with "/" (the separator of every path inside the program).

namespace kbase {

// True for the two characters that separate components: "/" and "\\".
bool IsPathSeparator(char16_t c);

}  // namespace kbase
