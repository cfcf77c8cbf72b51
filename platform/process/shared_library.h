// A shared library opened at run time, for a dependency the program needs
// only after it has started (the Linux stand-in for LoadLibrary and
// GetProcAddress). The library stays loaded for the rest of the process.
#pragma once

#include <string>

namespace platform {

class SharedLibrary {
 public:
  // Opens |soname| with its symbols bound at once and kept to itself; on
  // failure the library is not loaded and error() says why.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  // The library's symbol of that name, or null.
  void* Find(const char* name) const;
  // Closes the library early (after a failed set-up); loaded() is then false.
  void Close();

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform
