// Starts a program and prints how long it took to map its first top-level
// window: the start-up benchmark's yardstick, a trivial X11 program such as
// xlogo timed in the same run as the launcher.
//   window_map_timer PROGRAM [ARGUMENTS...]
// Prints "mapped MS" (milliseconds from just before the spawn to the
// MapNotify of a new child of the root window), then ends the program with
// SIGTERM and reaps it. Exits 1 when nothing was mapped within 30 s.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <vector>

extern char** environ;

namespace {

// Waits for the first MapNotify of a window that is not override-redirect
// (a pop-up is not the program's window); false after |timeout|.
bool WaitForMap(Display* display, std::chrono::steady_clock::time_point deadline) {
  const int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd, POLLIN, 0};
    ::poll(&watch, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_map_timer PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::vector<char*> arguments(argv + 1, argv + argc);
  arguments.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", arguments[0]);
    return 2;
  }
  const bool mapped = WaitForMap(display, start + std::chrono::seconds(30));
  const auto at = std::chrono::steady_clock::now();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  if (!mapped) {
    std::fprintf(stderr, "%s mapped no window\n", arguments[0]);
    return 1;
  }
  std::printf("mapped %.1f\n", std::chrono::duration<double, std::milli>(at - start).count());
  return 0;
}
