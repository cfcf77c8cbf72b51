// The launcher at the desktop's scale, on a virtual X server whose root
// window carries the desktop's resources (RESOURCE_MANAGER, where a desktop
// keeps Xft.dpi): the main window and its text at 96, 144 and 192 DPI, taken
// at start and followed while the launcher runs, and the install-path
// dialog following a change while it is open.
// A failing test leaves a screenshot beside the test's folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/launcher_process.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/support/ui_driver.h"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using window_driver::kStartTimeout;
using window_driver::ScreenshotOnFailure;

bool IsRegistered(const std::string& line) { return line.rfind("main_window_registered", 0) == 0; }

struct Size {
  int width = 0;
  int height = 0;
};

Size SizeOf(const Json::Value& control) {
  const Json::Value& rect = control["rect"];
  return Size{rect[2].asInt() - rect[0].asInt(), rect[3].asInt() - rect[1].asInt()};
}

class DisplayScaleE2eTest : public window_driver::ServedLauncherTest {
 protected:
  void SetUp() override {
    ServedLauncherTest::SetUp();
    if (IsSkipped()) return;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    ServedLauncherTest::TearDown();
    if (display_ == nullptr) return;
    XDeleteProperty(display_, DefaultRootWindow(display_), Resources());
    XCloseDisplay(display_);
  }

  Atom Resources() const { return XInternAtom(display_, "RESOURCE_MANAGER", False); }
  // What a desktop sets for its scale; 0 takes the resource away (96 DPI).
  void SetDesktopDpi(int dpi) {
    const Window root = DefaultRootWindow(display_);
    if (dpi == 0) {
      XDeleteProperty(display_, root, Resources());
    } else {
      const std::string text = "Xft.antialias:\t1\nXft.dpi:\t" + std::to_string(dpi) + "\nXft.hinting:\t1\n";
      XChangeProperty(display_, root, Resources(), XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSync(display_, False);
  }

  // The outermost control of the launcher's window |window| (its whole
  // rectangle, shadow included) once that window shows it laid out at
  // |width| pixels, or at any width for 0.
  std::optional<Json::Value> WindowAt(const LauncherProcess& launcher, const std::string& window, int width) {
    const auto root = [&window, width](const ui_driver::Dump& dump) -> std::optional<Json::Value> {
      for (const Json::Value& line : dump) {
        if (line["window"].asString() != window) continue;
        if (!line["window_shown"].asBool() || !window_driver::LaidOut(line)) return std::nullopt;
        if (width != 0 && SizeOf(line).width != width) return std::nullopt;
        return line;
      }
      return std::nullopt;
    };
    return root(DumpUntil(launcher, [&](const ui_driver::Dump& dump) { return root(dump).has_value(); }));
  }
  std::optional<Json::Value> MainWindowAt(const LauncherProcess& launcher, int width) {
    return WindowAt(launcher, "Launcher", width);
  }

  // How many rows of the window title's rectangle on the screen hold its
  // light text: the height the title is drawn at.
  int TitleTextHeight(const Json::Value& title) {
    const Json::Value& rect = title["rect"];
    const int left = std::max(rect[0].asInt(), 0);
    const int top = std::max(rect[1].asInt(), 0);
    const int width = std::min(rect[2].asInt(), DisplayWidth(display_, DefaultScreen(display_))) - left;
    const int height = std::min(rect[3].asInt(), DisplayHeight(display_, DefaultScreen(display_))) - top;
    if (width <= 0 || height <= 0) return 0;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    int first = -1;
    int last = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const bool light = ((pixel >> 16) & 0xFF) > 150 && ((pixel >> 8) & 0xFF) > 150 && (pixel & 0xFF) > 150;
        if (!light) continue;
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
    XDestroyImage(image);
    return first < 0 ? 0 : last - first + 1;
  }

  // The title's text height once the screen shows it at |expected| (within
  // a pixel of rounding; 0: at any height), or the last height seen.
  int TitleTextHeightNear(const LauncherProcess& launcher, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    int seen = 0;
    ui_driver::DumpPacer pacer;
    do {
      const auto title = ui_driver::FindControl(Dump(launcher), "wnd_title");
      if (title) seen = TitleTextHeight(*title);
      if (expected == 0 ? seen > 0 : std::abs(seen - expected) <= 1) break;
      pacer.Wait();
    } while (std::chrono::steady_clock::now() < deadline);
    return seen;
  }

  void Exit(LauncherProcess& launcher) {
    ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
    EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
  }

  Display* display_ = nullptr;
};

TEST_F(DisplayScaleE2eTest, TheLauncherStartsAtTheDesktopsScale) {
  struct Measure {
    Size window;
    int text = 0;
  };
  auto start_at = [&](int dpi, const Measure* base) {
    SCOPED_TRACE("Xft.dpi " + std::to_string(dpi));
    SetDesktopDpi(dpi);
    Measure measure;
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    EXPECT_TRUE(launcher.started());
    EXPECT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
    const int width = base == nullptr ? 0 : base->window.width * dpi / 96;
    if (const auto root = MainWindowAt(launcher, width)) measure.window = SizeOf(*root);
    measure.text = TitleTextHeightNear(launcher, base == nullptr ? 0 : base->text * dpi / 96);
    Exit(launcher);
    return measure;
  };
  const Measure at96 = start_at(0, nullptr);
  ASSERT_GT(at96.window.width, 0);
  ASSERT_GT(at96.text, 4);
  const Measure at192 = start_at(192, &at96);
  EXPECT_EQ(at192.window.width, at96.window.width * 2);
  EXPECT_EQ(at192.window.height, at96.window.height * 2);
  EXPECT_NEAR(at192.text, at96.text * 2, 1);
  const Measure at144 = start_at(144, &at96);
  EXPECT_EQ(at144.window.width, at96.window.width * 3 / 2);
  EXPECT_EQ(at144.window.height, at96.window.height * 3 / 2);
  EXPECT_NEAR(at144.text, at96.text * 3 / 2, 1);
}

TEST_F(DisplayScaleE2eTest, TheRunningLauncherFollowsAChangeOfTheDesktopsScale) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  const auto first = MainWindowAt(launcher, 0);
  ASSERT_TRUE(first);
  const Size at96 = SizeOf(*first);
  const int text96 = TitleTextHeightNear(launcher, 0);
  ASSERT_GT(text96, 4);

  for (const int dpi : {192, 144, 96}) {
    SCOPED_TRACE("Xft.dpi " + std::to_string(dpi));
    SetDesktopDpi(dpi == 96 ? 0 : dpi);
    const auto scaled = MainWindowAt(launcher, at96.width * dpi / 96);
    ASSERT_TRUE(scaled) << "the window takes the new scale";
    EXPECT_EQ(SizeOf(*scaled).height, at96.height * dpi / 96);
    EXPECT_NEAR(TitleTextHeightNear(launcher, text96 * dpi / 96), text96 * dpi / 96, 1);
    // The rebuilt window still answers: its main button is there and placed.
    const auto button = ui_driver::FindControl(Dump(launcher), "btn_game");
    ASSERT_TRUE(button);
    EXPECT_TRUE(window_driver::LaidOut(*button));
  }
  Exit(launcher);
}

// The install-path dialog open while the desktop's scale changes is built
// anew at the new scale, as the main window behind it is: it shows the same
// folder and free space, and its buttons still answer.
TEST_F(DisplayScaleE2eTest, TheOpenInstallPathDialogFollowsAChangeOfTheDesktopsScale) {
  constexpr char kDialog[] = "SetupPathForm";
  // Served, the launcher finds the game not installed and offers the
  // install panel.
  ServeThisLauncher(false);
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  // The install panel's row (a label that takes clicks) is clicked near the
  // end of its text, away from its folder icon.
  const auto row = ControlUntil(launcher, "btn_set_path", "Launcher", [](const Json::Value& c) {
    return c["visible"].asBool() && c["window_shown"].asBool() && window_driver::LaidOut(c);
  });
  ASSERT_TRUE(row) << "the install panel offers no path to change";
  const Json::Value& rect = (*row)["rect"];
  ASSERT_TRUE(ui_driver::ClickAt(rect[2].asInt() - 8, (rect[1].asInt() + rect[3].asInt()) / 2));
  const auto first = WindowAt(launcher, kDialog, 0);
  ASSERT_TRUE(first) << "the install-path dialog does not open";
  const Size at96 = SizeOf(*first);
  const auto texts = [&](const ui_driver::Dump& dump) {
    std::vector<std::string> shown;
    for (const char* name : {"text_set_path", "lable_need_space", "lable_free_space"}) {
      const auto label = ui_driver::FindControl(dump, name, kDialog);
      shown.push_back(label ? (*label)["text"].asString() : "(none)");
    }
    return shown;
  };
  const std::vector<std::string> texts96 = texts(Dump(launcher));
  ASSERT_FALSE(texts96[0].empty()) << "the dialog shows no folder";

  for (const int dpi : {192, 96}) {
    SCOPED_TRACE("Xft.dpi " + std::to_string(dpi));
    SetDesktopDpi(dpi == 96 ? 0 : dpi);
    const auto scaled = WindowAt(launcher, kDialog, at96.width * dpi / 96);
    ASSERT_TRUE(scaled) << "the dialog takes the new scale";
    EXPECT_EQ(SizeOf(*scaled).height, at96.height * dpi / 96);
    EXPECT_EQ(texts(Dump(launcher)), texts96) << "the rebuilt dialog shows the same folder and space";
    ASSERT_TRUE(MainWindowAt(launcher, 0)) << "the main window behind it is there";
  }
  // The rebuilt dialog's close button answers: the dialog goes, the main
  // window takes input again.
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", kDialog));
  const ui_driver::Dump closed = DumpUntil(launcher, [&](const ui_driver::Dump& dump) {
    const auto game = ui_driver::FindControl(dump, "btn_game", "Launcher");
    return !ui_driver::FindControl(dump, "btn_ok", kDialog) && game && (*game)["window_enabled"].asBool();
  });
  EXPECT_FALSE(ui_driver::FindControl(closed, "btn_ok", kDialog)) << "the dialog stays open";
  Exit(launcher);
}

}  // namespace
