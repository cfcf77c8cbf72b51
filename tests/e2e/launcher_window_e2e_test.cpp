// The launcher's skinned main window under a virtual X server, seen through
// the launcher's UI dump: the first start's main button, hiding and a second
// launcher bringing the window back, and the first close's question answered
// with real clicks.
// A failing test leaves a screenshot beside the test's folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/image/image_decoder.h"
#include "platform/ipc/foreign_windows.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/launcher_display_test.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/launcher_process.h"
#include "tests/support/ui_driver.h"
#include "skin/embedded_resources.h"
#include "tests/support/message_line.h"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

using window_driver::kStartTimeout;
using window_driver::ScreenshotOnFailure;

bool IsRegistered(const std::string& line) { return line.rfind("main_window_registered", 0) == 0; }

// What the window manager reads of a window: its WM_CLASS halves and its
// _NET_WM_ICON (width, height, then the pixels, for each size).
struct WindowIdentity {
  std::string instance;
  std::string className;
  std::vector<uint32_t> icon;
};

WindowIdentity ReadIdentity(platform::NativeWindow window) {
  WindowIdentity identity;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return identity;
  XClassHint hint{};
  if (XGetClassHint(display, static_cast<Window>(window), &hint)) {
    if (hint.res_name) identity.instance = hint.res_name;
    if (hint.res_class) identity.className = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, static_cast<Window>(window), XInternAtom(display, "_NET_WM_ICON", False), 0,
                         1 << 24, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    // Format 32 arrives as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    if (format == 32)
      for (unsigned long i = 0; i < count; ++i) identity.icon.push_back(static_cast<uint32_t>(values[i]));
    XFree(data);
  }
  XCloseDisplay(display);
  return identity;
}

// The application icon carried in the program as the window manager takes
// it: width, height and the straight (not premultiplied) pixels.
std::vector<uint32_t> ExpectedIcon() {
  const auto bytes = skin::EmbeddedAppIcon();
  platform::ImageDecodeLimits limits;
  limits.straight_alpha = true;
  const auto image =
      platform::DecodeImage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits);
  if (!image || image->frames.empty()) return {};
  std::vector<uint32_t> icon = {static_cast<uint32_t>(image->width), static_cast<uint32_t>(image->height)};
  icon.insert(icon.end(), image->frames.front().begin(), image->frames.front().end());
  return icon;
}

class LauncherWindowE2eTest : public window_driver::LauncherWindowTest {
 protected:
  // Dumps until the main window's control |name| satisfies |test|.
  std::optional<Json::Value> DumpUntil(const LauncherProcess& launcher, const std::string& name,
                                       const std::function<bool(const Json::Value&)>& test) {
    return ControlUntil(launcher, name, "Launcher", test);
  }
};

TEST_F(LauncherWindowE2eTest, TheFirstStartShowsTheSkinnedWindowWithTheMainButtonDisabled) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  const ui_driver::Dump dump = Dump(launcher);
  ASSERT_FALSE(dump.empty());
  const auto button = ui_driver::FindControl(dump, "btn_game");
  ASSERT_TRUE(button);
  EXPECT_EQ((*button)["text_id"], "STRING_START_GAME");
  EXPECT_FALSE((*button)["enabled"].asBool());
  EXPECT_TRUE((*button)["visible"].asBool());
  EXPECT_TRUE((*button)["window_shown"].asBool());
  const auto title = ui_driver::FindControl(dump, "wnd_title");
  ASSERT_TRUE(title);
  EXPECT_EQ((*title)["text_id"], "STRING_GAME_TITLE");
  // The skin's places are there: the two panel boxes and the web view.
  EXPECT_TRUE(ui_driver::FindControl(dump, "tab_assets"));
  EXPECT_TRUE(ui_driver::FindControl(dump, "tab_predlc"));
  EXPECT_TRUE(ui_driver::FindControl(dump, "webview"));
  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
}

TEST_F(LauncherWindowE2eTest, ASecondLauncherBringsTheHiddenWindowBack) {
  LauncherProcess first(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.WaitForLine(IsRegistered, kStartTimeout));
  ASSERT_TRUE(PostToLauncher(kMsgHideLauncher));
  // No tray on a bare X server: the window is minimised, never left unreachable.
  ASSERT_TRUE(first.WaitForLine("iconified", kStartTimeout));
  auto hidden = DumpUntil(first, "btn_game", [](const Json::Value& c) { return !c["window_shown"].asBool(); });
  ASSERT_TRUE(hidden);
  EXPECT_FALSE((*hidden)["window_shown"].asBool());

  LauncherProcess second(folder_, {}, false);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.WaitForExit(kStartTimeout), 0);
  ASSERT_TRUE(first.WaitForLine(MessageLine(kMsgShowLauncher, "0 0"), kStartTimeout));
  auto shown = DumpUntil(first, "btn_game", [](const Json::Value& c) { return c["window_shown"].asBool(); });
  ASSERT_TRUE(shown);
  EXPECT_TRUE((*shown)["window_shown"].asBool());

  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  EXPECT_EQ(first.WaitForExit(kStartTimeout), 0);
}

// The task bar and the window switcher show the launcher's windows with the
// application's icon and group them under the program's class: the main
// window and a dialog it opens (the first close's options box) carry
// _NET_WM_ICON with the icon's pixels and WM_CLASS with their own class as
// the instance and the program's as the class.
TEST_F(LauncherWindowE2eTest, EveryWindowCarriesTheApplicationIconAndClass) {
  const std::vector<uint32_t> expected = ExpectedIcon();
  ASSERT_GT(expected.size(), 2u) << "the carried icon does not decode";
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  const std::vector<platform::NativeWindow> main = windows_->FindBySelfProperty(kLauncherInstanceName);
  ASSERT_EQ(main.size(), 1u);
  WaitUntilIdle(launcher);
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher")) << "the close button never took the pointer";
  ASSERT_TRUE(launcher.WaitForLine("options_box STRING_SHUT_OPTION_NOTICE", kStartTimeout));
  const std::vector<platform::NativeWindow> box = windows_->FindByClass("OptionsBox");
  ASSERT_EQ(box.size(), 1u);

  for (const auto& [window, instance] : {std::pair{main[0], "Launcher"}, std::pair{box[0], "OptionsBox"}}) {
    SCOPED_TRACE(instance);
    const WindowIdentity identity = ReadIdentity(window);
    EXPECT_EQ(identity.instance, instance);
    EXPECT_EQ(identity.className, "VDLLauncher");
    EXPECT_EQ(identity.icon.size(), expected.size());
    EXPECT_TRUE(identity.icon == expected) << "the window's icon is not the application icon";
  }
  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
}

// The first close after a fresh install opens the options box; its choice
// is clicked and confirmed, saved, and followed.
TEST_F(LauncherWindowE2eTest, TheFirstCloseAsksOnceAndTheChoiceIsSavedAndFollowed) {
  struct Case {
    const char* option;
    bool closeToHide;
  };
  for (const Case& c : {Case{"STRING_SHUT_OPTION_TRAYICON", true}, Case{"STRING_SHUT_OPTION_EXIT", false}}) {
    SCOPED_TRACE(c.option);
    std::filesystem::remove(folder_.File("prog/save/EnvConfig.json"));  // a fresh install
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
    WaitUntilIdle(launcher);
    ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher")) << "the close button never took the pointer";
    ASSERT_TRUE(launcher.WaitForLine("options_box STRING_SHUT_OPTION_NOTICE", kStartTimeout));
    // The box's controls get their places on its first paint, and take the
    // pointer once the box is mapped.
    ASSERT_TRUE(HoverAndClick(launcher, [&c](const ui_driver::Dump& d) {
      return ui_driver::FindControlByTextId(d, c.option, "OptionsBox");
    })) << "the option never took the pointer";
    ASSERT_TRUE(HoverAndClick(launcher, "btn_ok", "OptionsBox")) << "the confirm button never took the pointer";
    ASSERT_TRUE(launcher.WaitForLine(c.closeToHide ? "box_answer 0" : "box_answer 1", kStartTimeout));
    if (c.closeToHide) {
      // No tray on a bare X server: minimised rather than hidden.
      ASSERT_TRUE(launcher.WaitForLine("iconified", kStartTimeout));
      ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
    }
    // "exit" exits at once, through the whole teardown.
    ExpectExitInOrder(launcher, c.closeToHide ? "iconified" : "box_answer 1");
    std::ifstream in(folder_.File("prog/save/EnvConfig.json"));
    Json::Value settings;
    ASSERT_TRUE(in >> settings);
    EXPECT_EQ(settings["closeToHide"].asBool(), c.closeToHide);
  }
}

}  // namespace
