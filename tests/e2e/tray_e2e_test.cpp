// The launcher's tray icon under a virtual X server, with the test tray
// (tools/tray_manager) and the local publisher: the icon docks; the window
// closed to the tray comes back on a double click on the icon, which also
// runs the launcher's own check again; a right click opens the tray menu,
// whose "Exit" ends the launcher through its teardown; a balloon request
// from another program reaches the tray with its title and text, plays its
// sound through the player on PATH (a stub "paplay") and sets the attention
// state of the given window, while a short request does nothing. Without a
// tray there is no icon and closing to the tray iconifies the window.
// The launcher is watched through its record, its UI dump and the X server,
// and clicked with XTest.
#include <gtest/gtest.h>
#include <json/json.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/tray/balloon_request.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/e2e/test_tray.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_driver.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/support/message_line.h"

namespace {

using namespace window_driver;

constexpr char kMenuWindow[] = "PopupMenu";

// A connection of the test's own to the X server.
struct DisplayDeleter {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayDeleter>;

// The icon window's centre on the screen, as the X server places it.
std::optional<std::pair<int, int>> IconCentre(Display* display, Window icon) {
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XGetGeometry(display, icon, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
  Window child = 0;
  int screen_x = 0;
  int screen_y = 0;
  if (!XTranslateCoordinates(display, icon, root, 0, 0, &screen_x, &screen_y, &child)) return std::nullopt;
  return std::make_pair(screen_x + static_cast<int>(width) / 2, screen_y + static_cast<int>(height) / 2);
}

// Clicks |button| |times| times at the point, as fast as the X server
// takes them (two left clicks are a double click).
void ClickAt(Display* display, std::pair<int, int> at, unsigned button, int times) {
  XTestFakeMotionEvent(display, DefaultScreen(display), at.first, at.second, CurrentTime);
  for (int i = 0; i < times; ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XSync(display, False);
}

bool Contains(const Json::Value& control, int x, int y) {
  const Json::Value& rect = control["rect"];
  return rect.size() == 4 && x >= rect[0].asInt() && x < rect[2].asInt() && y >= rect[1].asInt() &&
         y < rect[3].asInt();
}

// Waits for the X server to map an override-redirect window (a pop-up)
// that covers the point: |display| must have selected SubstructureNotify on
// the root before the pop-up was asked for.
bool WaitForPopupMappedAt(Display* display, int x, int y, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<Window> mapped;
  auto covers = [&](Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || !attributes.override_redirect ||
        attributes.map_state != IsViewable)
      return false;
    return x >= attributes.x && x < attributes.x + attributes.width && y >= attributes.y &&
           y < attributes.y + attributes.height;
  };
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) mapped.push_back(event.xmap.window);
    }
    if (std::any_of(mapped.begin(), mapped.end(), covers)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

bool HasAttentionState(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    const Atom attention = XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    found = std::find(atoms, atoms + count, attention) != atoms + count;
  }
  if (data != nullptr) XFree(data);
  return found;
}

// The balloon request a game sends: UTF-16 title, text and sound path, each
// terminated within its field, and the window to flash.
std::vector<unsigned char> BalloonRecord(const std::u16string& title, const std::u16string& text,
                                         const std::u16string& sound, uint64_t window) {
  std::vector<unsigned char> record(platform::kBalloonRecordBytes, 0);
  auto put = [&record](const std::u16string& field, size_t offset) {
    std::copy_n(reinterpret_cast<const unsigned char*>(field.data()), field.size() * 2, record.begin() + offset);
  };
  put(title, 0);
  put(text, platform::kBalloonTitleChars * 2);
  put(sound, (platform::kBalloonTitleChars + platform::kBalloonTextChars) * 2);
  std::copy_n(reinterpret_cast<const unsigned char*>(&window), 8, record.end() - 8);
  return record;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TrayE2eTest : public ServedLauncherTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    // A launcher that has run before and closes to the tray.
    ServeThisLauncher(true);
    if (HasFatalFailure()) return;
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_NE(display_, nullptr);
  }

  // The launcher's main window, as another program finds it.
  platform::NativeWindow MainWindow() {
    const auto found = windows_->FindBySelfProperty(kLauncherInstanceName);
    return found.empty() ? 0 : found.front();
  }

  // The tray icon's windows (made even when no tray runs), and whether any
  // of them is on the screen.
  bool TrayIconShows() {
    for (platform::NativeWindow icon : windows_->FindByClass("launcher-tray"))
      if (windows_->IsShown(icon)) return true;
    return false;
  }

  // Clicks the main window's close button once the window shows it.
  void ClickClose(const LauncherProcess& launcher) {
    const auto close = ControlUntil(launcher, "btn_close", "Launcher",
                                    [](const Json::Value& c) { return c["window_shown"].asBool() && LaidOut(c); });
    ASSERT_TRUE(close);
    ASSERT_TRUE(ui_driver::ClickCentre(*close));
  }

  // Waits until the launcher has registered its window and its icon has
  // docked in |tray|; the icon's window, 0 when either did not happen.
  Window WaitForDockedIcon(TestTray& tray, LauncherProcess& launcher) {
    if (!launcher.started() || !launcher.WaitForLine(IsRegistered, kStartTimeout)) {
      ADD_FAILURE() << "the launcher did not register its window";
      return 0;
    }
    const auto dock = tray.WaitFor("dock ");
    if (!dock) {
      ADD_FAILURE() << "the icon did not dock";
      return 0;
    }
    return std::stoul(dock->substr(5));
  }

  // Whether the main window shows, as the launcher's dump says.
  std::optional<Json::Value> MainWindowUntil(const LauncherProcess& launcher, bool shown) {
    return ControlUntil(launcher, "btn_game", "Launcher",
                        [shown](const Json::Value& c) { return c["window_shown"].asBool() == shown; });
  }

  // A stub "paplay" first on PATH for the launchers started from now on; it
  // writes its arguments, one a line, to soundFile().
  void InstallSoundStub() { InstallStub("paplay", "printf '%s\\n' \"$@\" >> '" + soundFile() + "'\n"); }
  std::string soundFile() const { return folder_.File("sound/played.txt"); }

  uint64_t NextRequestSeq() const {
    const auto requests = publisher_->Requests();
    return requests.empty() ? 0 : requests.back().seq + 1;
  }
  bool GateAskedSince(uint64_t first) const {
    for (const auto& request : publisher_->Requests())
      if (request.seq >= first && request.path == "/get/urls") return true;
    return false;
  }

  DisplayPtr display_;
};

// The icon docks in the tray. Closed to the tray, the window hides; a double
// click on the icon shows it again and runs the launcher's own check (the
// gate is asked again).
TEST_F(TrayE2eTest, ADoubleClickOnTheIconShowsTheHiddenWindowAndChecksTheLauncher) {
  TestTray tray(folder_.File("tray.log"));
  ASSERT_TRUE(tray.WaitFor("ready "));
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  const Window icon = WaitForDockedIcon(tray, launcher);
  ASSERT_NE(icon, 0u);
  WaitUntilIdle(launcher);

  ClickClose(launcher);
  ASSERT_TRUE(launcher.WaitForLine("hidden_to_tray", kStartTimeout));
  ASSERT_TRUE(MainWindowUntil(launcher, false));
  EXPECT_FALSE(windows_->IsShown(MainWindow()));

  const uint64_t mark = NextRequestSeq();
  const auto centre = IconCentre(display_.get(), icon);
  ASSERT_TRUE(centre);
  ClickAt(display_.get(), *centre, 1, 2);
  ASSERT_TRUE(launcher.WaitForLine(MessageLine(kMsgShowLauncher, "2 0"), kStartTimeout));
  EXPECT_TRUE(MainWindowUntil(launcher, true));
  EXPECT_TRUE(windows_->IsShown(MainWindow()));
  // The check runs to its end again.
  WaitUntilIdle(launcher);
  EXPECT_TRUE(GateAskedSince(mark)) << publisher_->RequestLogJsonLines(mark);
  EXPECT_TRUE(Exit(launcher));
}

// A right click on the icon opens the tray menu at the pointer; "Exit" ends
// the launcher through its teardown, and the icon leaves the tray.
TEST_F(TrayE2eTest, TheTrayMenusExitEndsTheLauncherThroughItsTeardown) {
  TestTray tray(folder_.File("tray.log"));
  ASSERT_TRUE(tray.WaitFor("ready "));
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  const Window icon = WaitForDockedIcon(tray, launcher);
  ASSERT_NE(icon, 0u);
  WaitUntilIdle(launcher);

  // The pop-up's window is seen mapped by the X server itself: the menu
  // shows in the launcher's dump as soon as it asked for the map, which
  // the server may not have done yet when the test's click arrives.
  XSelectInput(display_.get(), DefaultRootWindow(display_.get()), SubstructureNotifyMask);
  XSync(display_.get(), False);
  const auto centre = IconCentre(display_.get(), icon);
  ASSERT_TRUE(centre);
  ClickAt(display_.get(), *centre, 3, 1);
  ASSERT_TRUE(launcher.WaitForLine(MessageLine(kMsgTrayNotify, "0 516"), kStartTimeout));
  const ui_driver::Dump dump = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto exit = ui_driver::FindControl(d, std::to_string(kMsgExitLauncher), kMenuWindow);
    return exit && LaidOut(*exit);
  });
  const auto open = ui_driver::FindControl(dump, std::to_string(kMsgShowLauncher), kMenuWindow);
  const auto exit = ui_driver::FindControl(dump, std::to_string(kMsgExitLauncher), kMenuWindow);
  ASSERT_TRUE(open && exit) << "no tray menu in the dump";
  EXPECT_FALSE((*open)["text"].asString().empty());
  EXPECT_FALSE((*exit)["text"].asString().empty());
  // "Open" above "Exit", the menu's bottom edge at the pointer (kept on the
  // screen: the icon sits at the top of it).
  EXPECT_LT((*open)["rect"][1].asInt(), (*exit)["rect"][1].asInt());
  const int x = ((*exit)["rect"][0].asInt() + (*exit)["rect"][2].asInt()) / 2;
  const int y = ((*exit)["rect"][1].asInt() + (*exit)["rect"][3].asInt()) / 2;
  EXPECT_FALSE(Contains(*open, x, y));
  ASSERT_TRUE(WaitForPopupMappedAt(display_.get(), x, y, kStartTimeout)) << "the menu's window is not on the screen";
  ClickAt(display_.get(), {x, y}, 1, 1);

  const std::vector<std::string> record = launcher.ReadToEnd(kStartTimeout);
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
  const auto exitMessage = std::find(record.begin(), record.end(), MessageLine(kMsgExitLauncher, "0 0"));
  ASSERT_NE(exitMessage, record.end());
  const auto removed = std::find(exitMessage, record.end(), "tray_removed");
  EXPECT_NE(removed, record.end());
  EXPECT_NE(std::find(removed, record.end(), "main_window_unregistered"), record.end());
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.back(), "exit 0");
  EXPECT_TRUE(tray.WaitFor("undock " + std::to_string(icon)));
}

// Another program's balloon request: the tray shows the title and the text,
// the sound is handed to the player and the given window asks for
// attention. A request one byte short is refused and does none of it.
TEST_F(TrayE2eTest, ABalloonRequestReachesTheTrayWithItsSoundAndTheAttentionState) {
  InstallSoundStub();
  std::filesystem::create_directories(folder_.File("sound"));
  const std::string wav = folder_.File("sound/notice.wav");
  std::ofstream(wav) << "RIFF";
  TestTray tray(folder_.File("tray.log"));
  ASSERT_TRUE(tray.WaitFor("ready "));
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  const Window docked = WaitForDockedIcon(tray, launcher);
  ASSERT_NE(docked, 0u);
  const std::string icon = std::to_string(docked);
  const platform::NativeWindow main = MainWindow();
  ASSERT_NE(main, 0u);

  // The game's window, which the request asks to flash.
  Display* display = display_.get();
  const Window game = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XSync(display, False);
  const std::u16string sound(wav.begin(), wav.end());
  const std::vector<unsigned char> record = BalloonRecord(u"Kvor", u"The update is ready", sound, game);

  const std::vector<unsigned char> shortRecord(record.begin(), record.end() - 1);
  const auto refused = windows_->SendCopyData(main, 0, shortRecord.data(), static_cast<uint32_t>(shortRecord.size()),
                                              static_cast<int>(kStartTimeout.count()));
  ASSERT_TRUE(refused) << "the launcher did not answer";
  EXPECT_EQ(*refused, 0);
  // The launcher answers once it has dealt with the request.
  EXPECT_FALSE(HasAttentionState(display, game));

  const auto shown = windows_->SendCopyData(main, 0, record.data(), static_cast<uint32_t>(record.size()),
                                            static_cast<int>(kStartTimeout.count()));
  ASSERT_TRUE(shown) << "the launcher did not answer";
  EXPECT_EQ(*shown, 1);
  EXPECT_TRUE(HasAttentionState(display, game));
  const auto balloon = tray.WaitFor("balloon " + icon + " ");
  ASSERT_TRUE(balloon) << "no balloon reached the tray";
  // The first balloon of the icon: the short request sent none.
  EXPECT_EQ(*balloon, "balloon " + icon + " 1 Kvor\\nThe update is ready");
  ASSERT_TRUE(WaitForFile(
      soundFile(), [](const std::string& text) { return !text.empty() && text.back() == '\n'; }, kStartTimeout));
  EXPECT_EQ(ReadFile(soundFile()), wav + "\n");
  size_t balloons = 0;
  for (const std::string& line : tray.Record()) balloons += line.rfind("balloon ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(balloons, 1u);
  XDestroyWindow(display, game);
  XSync(display, False);
  EXPECT_TRUE(Exit(launcher));
}

// No tray on the desktop: no icon shows, and closing to the tray iconifies
// the window, which a second launcher's request shows again.
TEST_F(TrayE2eTest, WithoutATrayThereIsNoIconAndClosingIconifies) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  ASSERT_TRUE(MainWindowUntil(launcher, true));
  // The icon's window is made, and waits unmapped for a tray.
  EXPECT_FALSE(windows_->FindByClass("launcher-tray").empty());
  EXPECT_FALSE(TrayIconShows());

  ClickClose(launcher);
  ASSERT_TRUE(launcher.WaitForLine("iconified", kStartTimeout));
  EXPECT_FALSE(Has(launcher.lines(), "hidden_to_tray"));
  const auto iconified = MainWindowUntil(launcher, false);
  ASSERT_TRUE(iconified);
  EXPECT_FALSE(windows_->IsShown(MainWindow()));
  EXPECT_FALSE(TrayIconShows());

  // What a second launcher sends brings the window back.
  ASSERT_TRUE(PostToLauncher(kMsgShowLauncher));
  ASSERT_TRUE(launcher.WaitForLine(MessageLine(kMsgShowLauncher, "0 0"), kStartTimeout));
  EXPECT_TRUE(MainWindowUntil(launcher, true));
  EXPECT_TRUE(windows_->IsShown(MainWindow()));
  EXPECT_TRUE(Exit(launcher));
}

}  // namespace
