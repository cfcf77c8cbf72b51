#pragma once
// What the end-to-end tests do with the launcher's windows: ask a running
// launcher for its UI dump (SIGUSR1; the launcher writes the file named by
// its $LAUNCHER_UI_DUMP through a rename, which is waited for with inotify),
// find a control in it by name, click the centre of its screen rectangle
// and turn the wheel or type keys with XTest, and save the screen as a PNG when a test fails.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/double_click_detector.h"

namespace ui_driver {

using Dump = std::vector<Json::Value>;

// Parses the dump's lines; empty when the closing line is missing.
inline Dump ReadDump(const std::string& path) {
  std::ifstream in(path);
  Dump lines;
  std::string line;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  while (std::getline(in, line)) {
    Json::Value value;
    std::string error;
    if (!reader->parse(line.data(), line.data() + line.size(), &value, &error)) return {};
    lines.push_back(std::move(value));
  }
  if (lines.empty() || !lines.back()["end"].asBool()) return {};
  return lines;
}

// Asks |pid| for a dump into |path| and waits until it lands there (the
// launcher renames a complete file over the name). A request not answered
// within a few seconds is sent again (a loaded machine may take long, and
// a request that came while the last dump was written may have been taken
// for it). Empty on time-out.
inline Dump RequestDump(pid_t pid, const std::string& path, std::chrono::milliseconds timeout) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::remove(path, ignored);
  const fs::path file(path);
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return {};
  if (inotify_add_watch(watch, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0 ||
      ::kill(pid, SIGUSR1) != 0) {
    ::close(watch);
    return {};
  }
  constexpr auto kAskAgain = std::chrono::seconds(5);
  auto asked = std::chrono::steady_clock::now();
  const auto deadline = asked + timeout;
  Dump dump;
  while (dump.empty()) {
    if (std::chrono::steady_clock::now() - asked >= kAskAgain) {
      if (::kill(pid, SIGUSR1) != 0) break;
      asked = std::chrono::steady_clock::now();
    }
    if (fs::exists(file)) {
      dump = ReadDump(path);
      if (!dump.empty()) break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000))) > 0) {
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  ::close(watch);
  return dump;
}

// Paces a loop that dumps until the launcher's windows show a state. A dump
// costs the launcher a measurement of every text of every window and the
// test a parse of every line; asked for again the moment one arrives, the
// dumps kept the launcher's UI thread busy with nothing but them and took
// the processor from the work the test waits for. After a dump that did not
// show the state yet, Wait() returns as soon as a top-level window is made,
// shown, hidden, moved or destroyed (a dialog opening or closing: the X
// server tells at once), or after kInterval, the longest a change that is
// only painted (a hover, a text, a progress) waits to be seen.
class DumpPacer {
 public:
  static constexpr auto kInterval = std::chrono::milliseconds(100);

  DumpPacer() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XFlush(display_);
  }
  ~DumpPacer() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  DumpPacer(const DumpPacer&) = delete;
  DumpPacer& operator=(const DumpPacer&) = delete;

  // Until the windows may show something new: at once when a window
  // changed since the last call (during the dump just read), else on the
  // next change or after kInterval.
  void Wait() {
    if (Drained()) return;
    pollfd p{display_ != nullptr ? ConnectionNumber(display_) : -1, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(kInterval.count()));
    Drained();
  }

 private:
  // Reads every event the server has sent; whether there was one.
  bool Drained() {
    if (display_ == nullptr) return false;
    bool any = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      any = true;
    }
    return any;
  }

  Display* display_;
};

// What a dump shows, a line a shown control (window/name, its text, value,
// state, enabled and rectangle), for a failing wait's message; at most
// |most| lines a window, so that the controls of a pop-up or a dialog (what
// a wait is mostly about) are not hidden behind the main window's.
inline std::string Summary(const Dump& dump, size_t most = 80) {
  if (dump.empty()) return "  (no dump)\n";
  std::string text;
  std::map<std::string, size_t> shown;  // shown controls by window
  for (const Json::Value& line : dump) {
    if (!line.isMember("window") || !line["visible"].asBool()) continue;
    const std::string window = line["window"].asString();
    if (++shown[window] > most) continue;
    const Json::Value& rect = line["rect"];
    text += "  " + window + "/" + line["name"].asString();
    if (!line["text"].asString().empty()) text += " \"" + line["text"].asString() + "\"";
    const Json::Value& value = line["value"];
    if (value.isNumeric() || value.isBool() || value.isString()) text += " value=" + value.asString();
    if (line["state"].isInt() && line["state"].asInt() != 0) text += " state=" + line["state"].asString();
    if (line.isMember("enabled") && !line["enabled"].asBool()) text += " disabled";
    if (rect.size() == 4)
      text += " [" + rect[0].asString() + "," + rect[1].asString() + "," + rect[2].asString() + "," +
              rect[3].asString() + "]";
    text += "\n";
  }
  for (const auto& [window, count] : shown) {
    if (count > most) text += "  ... and " + std::to_string(count - most) + " more shown controls of " + window + "\n";
  }
  return text;
}

// The control named |name| in |window| (a window class), if the dump has it.
inline std::optional<Json::Value> FindControl(const Dump& dump, const std::string& name,
                                              const std::string& window = "Launcher") {
  for (const Json::Value& line : dump) {
    if (line["name"].asString() == name && line["window"].asString() == window) return line;
  }
  return std::nullopt;
}

// The first control of |window| whose text id is |textId| (controls made
// by code, such as a box's options, have no name).
inline std::optional<Json::Value> FindControlByTextId(const Dump& dump, const std::string& textId,
                                                      const std::string& window) {
  for (const Json::Value& line : dump) {
    if (line["text_id"].asString() == textId && line["window"].asString() == window) return line;
  }
  return std::nullopt;
}

// Moves the pointer to the centre of the control's rectangle, moved right
// by |dx| pixels.
inline bool MoveToCentre(const Json::Value& control, int dx = 0) {
  const Json::Value& rect = control["rect"];
  if (rect.size() != 4) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool sent = XTestFakeMotionEvent(display, DefaultScreen(display), (rect[0].asInt() + rect[2].asInt()) / 2 + dx,
                                         (rect[1].asInt() + rect[3].asInt()) / 2, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

// Clicks the left button at a screen point. The driver acts faster than any
// player: a click near the one before it within the double-click time would
// be the second half of a double click, which a button does not take as a
// click. Such a click lands beside the point instead (|inside| says whether
// the point just right of it still belongs to the clicked control; else just
// left of it), as a player's next click never hits the same pixel.
inline bool ClickNear(int x, int y, const std::function<bool(int)>& inside) {
  using Clock = std::chrono::steady_clock;
  static std::optional<std::pair<Clock::time_point, std::pair<int, int>>> last;
  constexpr int kAside = platform::DoubleClickDetector::kDefaultSlop + 1;
  // The window stamps the press with the X server's time a little after we
  // note ours: a margin keeps the comparison on the safe side.
  constexpr auto kInterval = std::chrono::milliseconds(platform::DoubleClickDetector::kDefaultIntervalMs + 250);
  if (last && Clock::now() - last->first <= kInterval && std::abs(x - last->second.first) <= kAside - 1 &&
      std::abs(y - last->second.second) <= kAside - 1) {
    x += inside(x + kAside) ? kAside : -kAside;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool sent = XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime) &&
              XTestFakeButtonEvent(display, 1, True, CurrentTime) &&
              XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  last.emplace(Clock::now(), std::make_pair(x, y));
  return sent;
}

// Moves the pointer to the centre of the control's rectangle, moved right
// by |dx| pixels, and clicks the left button there.
inline bool ClickCentre(const Json::Value& control, int dx = 0) {
  const Json::Value& rect = control["rect"];
  if (rect.size() != 4) return false;
  const int right = rect[2].asInt();
  return ClickNear((rect[0].asInt() + right) / 2 + dx, (rect[1].asInt() + rect[3].asInt()) / 2,
                   [right](int x) { return x < right; });
}

// Clicks the left button at a screen point.
inline bool ClickAt(int x, int y) {
  return ClickNear(x, y, [](int) { return true; });
}

// The screen rectangle (left, top, right, bottom) of a shown tooltip: a
// viewable top-level window typed _NET_WM_WINDOW_TYPE_TOOLTIP.
inline std::optional<std::vector<int>> ShownTooltipRect() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom tooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<std::vector<int>> found;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
      Atom actual = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], type, 0, 1, False, XA_ATOM, &actual, &format, &items, &after,
                             &data) == Success &&
          data != nullptr && items == 1 && format == 32 && *reinterpret_cast<Atom*>(data) == tooltip) {
        found = std::vector<int>{attributes.x, attributes.y, attributes.x + attributes.width,
                                 attributes.y + attributes.height};
      }
      if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

// Turns the mouse wheel |notches| times over the centre of the control's
// rectangle: down for positive, up for negative.
inline bool WheelOver(const Json::Value& control, int notches) {
  const Json::Value& rect = control["rect"];
  if (rect.size() != 4) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const int x = (rect[0].asInt() + rect[2].asInt()) / 2;
  const int y = (rect[1].asInt() + rect[3].asInt()) / 2;
  const unsigned button = notches > 0 ? 5 : 4;
  bool sent = XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  for (int i = 0; sent && i < (notches > 0 ? notches : -notches); ++i) {
    sent = XTestFakeButtonEvent(display, button, True, CurrentTime) &&
           XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

// Presses and releases the key of |keysym| ("a", "5", "Return", "Escape")
// with XTest, |modifier| ("Control_L") held around it when given. The key
// goes to the window that has the input focus.
inline bool PressKey(const std::string& keysym, const std::string& modifier = {}) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
  const KeyCode held = modifier.empty() ? 0 : XKeysymToKeycode(display, XStringToKeysym(modifier.c_str()));
  bool sent = key != 0 && (modifier.empty() || held != 0);
  if (sent && held != 0) sent = XTestFakeKeyEvent(display, held, True, CurrentTime);
  if (sent) sent = XTestFakeKeyEvent(display, key, True, CurrentTime) && XTestFakeKeyEvent(display, key, False, CurrentTime);
  if (held != 0) XTestFakeKeyEvent(display, held, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

// Types |text| key by key; each character must have a key of its own
// (digits and lower-case letters).
inline bool TypeText(const std::string& text) {
  for (char c : text) {
    if (!PressKey(std::string(1, c))) return false;
  }
  return true;
}

// The whole screen as a PNG at |path|.
inline bool SaveScreenshot(const std::string& path) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  bool saved = false;
  if (image != nullptr) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image->width, image->height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    cairo_surface_flush(surface);
    for (int y = 0; y < image->height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < image->width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
    cairo_surface_mark_dirty(surface);
    saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return saved;
}

// Declared after the launcher it watches: when the test has failed by the
// end of its body, the screen is saved while the launcher still shows it, as
// "<suite>.<test>.png" in the build tree's "test_screenshots" folder.
class ScreenshotOnFailure {
 public:
  ~ScreenshotOnFailure() {
    if (!testing::Test::HasFailure()) return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = TEST_SCREENSHOT_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string png = folder / (std::string(info->test_suite_name()) + "." + info->name() + ".png");
    if (SaveScreenshot(png)) std::fprintf(stderr, "screenshot: %s\n", png.c_str());
  }
};

}  // namespace ui_driver
