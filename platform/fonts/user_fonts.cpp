#include "platform/fonts/user_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Fontconfig keeps its configuration and caches for the whole process. They
// are not released at exit: FcFini asserts that nothing holds them any more,
// and the text engine's font map (or the thread that starts it) may still
// hold them when the process ends, which aborted the exit of a launcher that
// had done everything else in order.
bool InitFontconfig() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  return ready;
}

}  // namespace

std::string UserFontFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/fonts";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/fonts";
  struct passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr) {
    return std::string(pw->pw_dir) + "/.local/share/fonts";
  }
  return "/tmp/.local/share/fonts";
}

bool RegisterFontFile(const std::string& path) {
  if (!InitFontconfig()) return false;
  return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

std::string FontFileFamilies(const std::string& path) {
  if (!InitFontconfig()) return std::string();
  int count = 0;
  FcPattern* pattern =
      FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
  if (pattern == nullptr) return std::string();
  std::string families;
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (!families.empty()) families += ",";
    families += reinterpret_cast<const char*>(family);
  }
  FcPatternDestroy(pattern);
  return families;
}

}  // namespace platform

#if defined(LAUNCHER_SANITIZE_ADDRESS)
// Fontconfig's configuration and caches live until the process ends, partly
// in memory the leak checker cannot see as reachable, so it would report them
// at every exit. A program that sets its own list (a test's) replaces this.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
