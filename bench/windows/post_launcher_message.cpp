// Posts a window message to the running launcher's main window, as the game
// does: the idle benchmark hides and shows the window with it.
//   post_launcher_message MESSAGE [WPARAM]
// Exits 1 when no launcher window took the message.
#include <cstdio>
#include <cstdlib>

#include "platform/ipc/foreign_windows.h"
#include "project/Launcher/core/launcher_messages.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: post_launcher_message MESSAGE [WPARAM]\n");
    return 2;
  }
  const auto message = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto wparam = argc > 2 ? static_cast<platform::WPARAM>(std::strtoull(argv[2], nullptr, 10)) : 0;
  std::unique_ptr<platform::ForeignWindows> windows = platform::ForeignWindows::Open();
  if (!windows) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  bool posted = false;
  for (platform::NativeWindow window : windows->FindBySelfProperty(kLauncherInstanceName))
    posted = windows->PostMessage(window, message, wparam, 0) || posted;
  return posted ? 0 : 1;
}
