#pragma once
// Whether a file is a whole program this machine can run, before it takes
// the place of one: an executable or position-independent ELF file of this
// process's class, byte order and machine, whose program headers and every
// loaded segment lie inside the file. A text, a page of an error, another
// machine's program or a download cut short is not.

#include <string>

namespace platform {

bool IsRunnableProgram(const std::string& path);

}  // namespace platform
