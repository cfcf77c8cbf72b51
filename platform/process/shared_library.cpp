/*
 * Wraps dlopen, dlsym and dlclose around one handle; a null handle makes Find return null and
 * loaded() false.
 */
#include "platform/process/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char* soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    // dlerror's text when it gives one, otherwise a message naming the library.
    error_ = reason != nullptr ? reason : std::string("cannot load ") + soname;
  }
}

void* SharedLibrary::Find(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace platform
