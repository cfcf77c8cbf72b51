// The launcher's windows on a desktop as players have it: under openbox (a
// manager that reparents every window into a frame of its own), started
// before the launcher or after its window showed (a launcher started at
// log-in before the desktop), under fluxbox (a manager of another family)
// and under none. In each, with the test tray (tools/tray_manager) and the
// local publisher: the UI dump's rectangles are where the X server shows
// the windows; the settings window opens centred on the main window, as a
// dialog transient for it that skips the taskbar, while the main window
// keeps its class and title; the language list opens under its box; the
// tray menu closes on a click outside it and takes Escape, the arrows and
// Return; a click on the box of the open language list closes it for good;
// and after the window was
// hidden to the tray and restored, it shows where it showed first and the
// settings window and its list open as at first. What the launcher says is
// checked against what the X server answers, read by a connection of the
// test's own.
#include <gtest/gtest.h>
#include <json/json.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/x11/x11_window_manager.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/e2e/test_tray.h"
#include "tests/support/message_line.h"
#include "tests/support/read_file.h"
#include "tests/support/ui_driver.h"

extern char** environ;

namespace {

using namespace window_driver;

constexpr char kMainWindow[] = "Launcher";
constexpr char kComboList[] = "ComboWnd";
constexpr char kMenuWindow[] = "PopupMenu";
// The list opens one pixel under its box; the places agree within this.
constexpr int kTolerance = 2;

struct DisplayDeleter {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayDeleter>;

struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
  return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

ScreenRect RectOf(const Json::Value& control) {
  const Json::Value& r = control["rect"];
  return ScreenRect{r[0].asInt(), r[1].asInt(), r[2].asInt(), r[3].asInt()};
}

// The first line of a window in a dump: its root control, which covers the
// whole window.
std::optional<ScreenRect> WindowRectInDump(const ui_driver::Dump& dump, const std::string& window) {
  for (const Json::Value& line : dump)
    if (line["window"] == window && line["window_shown"].asBool() && LaidOut(line)) return RectOf(line);
  return std::nullopt;
}

// Where the X server shows a window on the screen, whatever frames hold it.
std::optional<ScreenRect> ServerRect(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return std::nullopt;
  return ScreenRect{x, y, x + attributes.width, y + attributes.height};
}

bool InsideFrame(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
  if (children) XFree(children);
  return parent != root;
}

std::vector<Atom> AtomsOf(Display* display, Window window, const char* property) {
  std::vector<Atom> atoms;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    atoms.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return atoms;
}

bool HasAtom(Display* display, Window window, const char* property, const char* atom) {
  const std::vector<Atom> atoms = AtomsOf(display, window, property);
  return std::find(atoms.begin(), atoms.end(), XInternAtom(display, atom, False)) != atoms.end();
}

Window TransientFor(Display* display, Window window) {
  Window owner = 0;
  return XGetTransientForHint(display, window, &owner) ? owner : 0;
}

// Waits until |ready| holds, asking again at each event the X server
// reports on the root (windows made, mapped, moved, reparented; properties
// of the root), up to |timeout|.
bool WaitForServer(Display* display, const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | PropertyChangeMask);
  XSync(display, False);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (ready()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 250)));
  }
}

// The desktop the launcher runs on: which manager, and whether it starts
// after the launcher's window showed.
struct Desktop {
  const char* name;
  std::vector<std::string> manager;  // empty: none
  bool manager_after_launcher = false;
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) { return out << desktop.name; }

// A window manager run on the test's display, its home a folder of the
// test's (fluxbox writes its configuration there).
class WindowManagerProcess {
 public:
  WindowManagerProcess(std::vector<std::string> argv, const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + home);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its chatter is not the test's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowManagerProcess() {
    if (pid_ <= 0) return;
    // Asked to end, then made to when it does not within a few seconds (a
    // manager may hang on a display whose clients are going).
    ::kill(pid_, SIGTERM);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    pollfd ended{pidfd, POLLIN, 0};
    if (pidfd < 0 || ::poll(&ended, 1, 5000) <= 0) ::kill(pid_, SIGKILL);
    if (pidfd >= 0) ::close(pidfd);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

class DesktopE2eTest : public ServedLauncherTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    // A launcher that has run before and closes to the tray.
    ServeThisLauncher(true);
    if (HasFatalFailure()) return;
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_NE(display_, nullptr);
    std::filesystem::create_directories(folder_.File("home"));
  }

  Display* display() const { return display_.get(); }

  void StartManager(const Desktop& desktop) {
    if (desktop.manager.empty()) return;
    manager_ = std::make_unique<WindowManagerProcess>(desktop.manager, folder_.File("home"));
    ASSERT_TRUE(manager_->started()) << desktop.manager.front() << " is not installed (scripts/setup.sh)";
    const Window root = DefaultRootWindow(display());
    ASSERT_TRUE(WaitForServer(display(), [&] { return platform::x11::HasWindowManager(display(), root); },
                              kStartTimeout))
        << desktop.manager.front() << " did not start";
  }

  // The X window of the launcher's window of class |name| (its WM_CLASS
  // instance), 0 when there is none.
  Window WindowOfClass(const std::string& name) {
    const auto found = windows_->FindByClass(name);
    return found.empty() ? 0 : static_cast<Window>(found.front());
  }

  // Dumps until the window's rectangle in the dump is where the X server
  // shows it (a manager may still be placing it); that rectangle.
  std::optional<ScreenRect> AgreedRect(const LauncherProcess& launcher, const std::string& name, Window window) {
    std::optional<ScreenRect> shown;
    std::optional<ScreenRect> dumped;
    DumpUntil(launcher, [&](const ui_driver::Dump& d) {
      dumped = WindowRectInDump(d, name);
      shown = ServerRect(display(), window);
      return dumped && shown && *dumped == *shown;
    });
    EXPECT_TRUE(dumped && shown && *dumped == *shown)
        << name << " dumped at " << (dumped ? *dumped : ScreenRect{}) << ", shown at " << (shown ? *shown : ScreenRect{});
    return dumped && shown && *dumped == *shown ? shown : std::nullopt;
  }

  // Opens the settings window and checks it: centred on the main window
  // (|main| as the server shows it), a dialog transient for the main window
  // that skips the taskbar; its language list opens under its box, and a
  // pick there closes it; the cancel button closes the window.
  void CheckSettingsWindow(const LauncherProcess& launcher, Window main, const ScreenRect& main_rect) {
    const ui_driver::Dump opened = OpenSettingsWindow(launcher);
    ASSERT_FALSE(opened.empty());
    const Window settings = WindowOfClass(kSettings);
    ASSERT_NE(settings, 0u);
    const auto settings_rect = AgreedRect(launcher, kSettings, settings);
    ASSERT_TRUE(settings_rect);
    EXPECT_NEAR(settings_rect->left + settings_rect->right, main_rect.left + main_rect.right, 2 * kTolerance)
        << "settings at " << *settings_rect << ", main window at " << main_rect;
    EXPECT_NEAR(settings_rect->top + settings_rect->bottom, main_rect.top + main_rect.bottom, 2 * kTolerance)
        << "settings at " << *settings_rect << ", main window at " << main_rect;

    EXPECT_EQ(TransientFor(display(), settings), main);
    EXPECT_TRUE(HasAtom(display(), settings, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(HasAtom(display(), settings, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));

    // The list, a pop-up of its own, opens under its box as the server
    // shows the box.
    const ui_driver::Dump dump = DumpUntil(launcher, [&](const ui_driver::Dump& d) {
      const auto combo = ui_driver::FindControl(d, "combo_set_language", kSettings);
      return combo && LaidOut(*combo) && WindowRectInDump(d, kSettings) == settings_rect;
    });
    ASSERT_TRUE(ui_driver::FindControl(dump, "combo_set_language", kSettings));
    // Clicked once it shows the pointer's hover: a click that lands before
    // the window takes input (a window manager maps it late on a loaded
    // machine) opens nothing.
    const auto combo = HoverAndClick(launcher, "combo_set_language", kSettings);
    ASSERT_TRUE(combo) << "the language box shows no hover";
    Window list = 0;
    std::optional<ScreenRect> list_rect;
    ASSERT_TRUE(WaitForServer(
        display(),
        [&] {
          list = WindowOfClass(kComboList);
          list_rect = list ? ServerRect(display(), list) : std::nullopt;
          return list_rect.has_value();
        },
        kStartTimeout))
        << "no language list on the screen";
    const ScreenRect box = RectOf(*combo);
    EXPECT_NEAR(list_rect->left, box.left, kTolerance) << "list at " << *list_rect << ", box at " << box;
    EXPECT_NEAR(list_rect->top, box.bottom, kTolerance) << "list at " << *list_rect << ", box at " << box;
    // The dump's rows are where the list shows: a click on the row of the
    // language in use picks it and closes the list.
    const ui_driver::Dump listed = DumpUntil(launcher, [&](const ui_driver::Dump& d) {
      return WindowRectInDump(d, kComboList) == list_rect;
    });
    EXPECT_EQ(WindowRectInDump(listed, kComboList), list_rect);
    ASSERT_TRUE(ChooseInOpenLanguageList(launcher, "English"));

    ASSERT_TRUE(HoverAndClick(launcher, "btn_cancel", kSettings));
    ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  }

  // Opens the tray menu with a right click on the icon; its items once the
  // server shows it.
  ui_driver::Dump OpenTrayMenu(const LauncherProcess& launcher, Window icon) {
    const auto centre = ServerRect(display(), icon);
    EXPECT_TRUE(centre);
    if (!centre) return {};
    XTestFakeMotionEvent(display(), DefaultScreen(display()), (centre->left + centre->right) / 2,
                         (centre->top + centre->bottom) / 2, CurrentTime);
    XTestFakeButtonEvent(display(), 3, True, CurrentTime);
    XTestFakeButtonEvent(display(), 3, False, CurrentTime);
    XSync(display(), False);
    const ui_driver::Dump dump = DumpUntil(launcher, [](const ui_driver::Dump& d) {
      const auto exit = ui_driver::FindControl(d, std::to_string(kMsgExitLauncher), kMenuWindow);
      return exit && LaidOut(*exit);
    });
    const auto exit = ui_driver::FindControl(dump, std::to_string(kMsgExitLauncher), kMenuWindow);
    EXPECT_TRUE(exit) << "no tray menu";
    if (!exit) return {};
    // Keys typed before the server mapped the menu would go elsewhere.
    const Window menu = WindowOfClass("PlatformPopupMenu");
    EXPECT_TRUE(WaitForServer(display(), [&] { return menu && ServerRect(display(), menu); }, kStartTimeout));
    return dump;
  }

  // The tray menu's highlighted item once the dump shows |id| highlighted;
  // false when it never does.
  bool MenuHighlights(const LauncherProcess& launcher, uint16_t id) {
    return ControlUntil(launcher, std::to_string(id), kMenuWindow,
                        [](const Json::Value& c) { return c["selected"].asBool(); })
        .has_value();
  }

  bool MenuClosed(const LauncherProcess& launcher) {
    const ui_driver::Dump dump = DumpUntil(launcher, [](const ui_driver::Dump& d) {
      return !ui_driver::FindControl(d, std::to_string(kMsgExitLauncher), kMenuWindow);
    });
    return !dump.empty() && !ui_driver::FindControl(dump, std::to_string(kMsgExitLauncher), kMenuWindow);
  }

  DisplayPtr display_;
  std::unique_ptr<WindowManagerProcess> manager_;
};

// A manager's frame, made by the test as openbox makes one for a window
// that already shows: the window is reparented into a frame at the screen's
// corner, then the frame is moved, and nobody tells the window (no synthetic
// ConfigureNotify). The launcher still knows where its window is: the dump
// follows, the settings window opens centred on it, its list under its box;
// taken out of the frame again, the window is where the frame left it.
TEST_F(DesktopE2eTest, AFrameMovedWithoutNoticeStillMovesTheLaunchersPlaces) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  WaitUntilIdle(launcher);
  ASSERT_TRUE(ControlUntil(launcher, "btn_settings", kMainWindow,
                           [](const Json::Value& c) { return c["window_shown"].asBool() && LaidOut(c); }));
  const Window main = WindowOfClass(kMainWindow);
  ASSERT_NE(main, 0u);
  const auto shown = ServerRect(display(), main);
  ASSERT_TRUE(shown);
  const Window root = DefaultRootWindow(display());
  const Window frame = XCreateSimpleWindow(display(), root, 0, 0, static_cast<unsigned>(shown->right - shown->left + 20),
                                           static_cast<unsigned>(shown->bottom - shown->top + 40), 0, 0, 0);
  XMapWindow(display(), frame);
  XReparentWindow(display(), main, frame, 10, 30);
  XSync(display(), False);
  ASSERT_TRUE(WaitForServer(display(), [&] { return ServerRect(display(), main).has_value(); }, kStartTimeout));
  ASSERT_TRUE(AgreedRect(launcher, kMainWindow, main));

  XMoveWindow(display(), frame, 200, 120);
  XSync(display(), False);
  const auto moved = AgreedRect(launcher, kMainWindow, main);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->left, 210);
  EXPECT_EQ(moved->top, 150);
  CheckSettingsWindow(launcher, main, *moved);
  if (HasFatalFailure()) return;

  // Out of the frame, as a manager leaves the window when it exits.
  XReparentWindow(display(), main, root, 240, 160);
  XDestroyWindow(display(), frame);
  XSync(display(), False);
  const auto left = AgreedRect(launcher, kMainWindow, main);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->left, 240);
  EXPECT_EQ(left->top, 160);
  EXPECT_TRUE(Exit(launcher));
}

class WindowManagerE2eTest : public DesktopE2eTest, public testing::WithParamInterface<Desktop> {};

TEST_P(WindowManagerE2eTest, WindowsPopUpsAndTheTrayMenuArePlacedAndAnswerAsOnADesktop) {
  const Desktop& desktop = GetParam();
  TestTray tray(folder_.File("tray.log"));
  const auto ready = tray.WaitFor("ready ");
  ASSERT_TRUE(ready);
  // A desktop's tray sits in a panel at an edge of the screen; a manager
  // would put the test's in the middle, under the launcher's window. It is
  // put at the bottom before any manager runs, which then adopts it there.
  const Window tray_window = std::stoul(ready->substr(6));
  const int low = DisplayHeight(display(), DefaultScreen(display())) - 100;
  XMoveWindow(display(), tray_window, 20, low);
  ASSERT_TRUE(WaitForServer(
      display(),
      [&] {
        const auto placed = ServerRect(display(), tray_window);
        return placed && placed->top >= low - 60;
      },
      kStartTimeout));
  if (!desktop.manager_after_launcher) StartManager(desktop);
  if (HasFatalFailure()) return;
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  const auto dock = tray.WaitFor("dock ");
  ASSERT_TRUE(dock) << "the icon did not dock";
  const Window icon = std::stoul(dock->substr(5));
  WaitUntilIdle(launcher);
  ASSERT_TRUE(ControlUntil(launcher, "btn_settings", kMainWindow,
                           [](const Json::Value& c) { return c["window_shown"].asBool() && LaidOut(c); }));
  const Window main = WindowOfClass(kMainWindow);
  ASSERT_NE(main, 0u);
  if (desktop.manager_after_launcher) {
    StartManager(desktop);
    if (HasFatalFailure()) return;
    // The manager adopts the window that already shows, into a frame.
    ASSERT_TRUE(WaitForServer(display(), [&] { return InsideFrame(display(), main); }, kStartTimeout));
  }

  // The main window keeps what the game finds it by, and its taskbar entry.
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(display(), main, &hint));
  EXPECT_STREQ(hint.res_name, "Launcher");
  XFree(hint.res_name);
  XFree(hint.res_class);
  char* title = nullptr;
  ASSERT_TRUE(XFetchName(display(), main, &title));
  EXPECT_STREQ(title, "Launcher");
  XFree(title);
  EXPECT_FALSE(HasAtom(display(), main, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_EQ(TransientFor(display(), main), 0u);

  const auto first = AgreedRect(launcher, kMainWindow, main);
  ASSERT_TRUE(first);
  CheckSettingsWindow(launcher, main, *first);
  if (HasFatalFailure()) return;

  // A click outside it, on the desktop, and Escape close the tray menu
  // without a choice.
  ASSERT_FALSE(OpenTrayMenu(launcher, icon).empty());
  ASSERT_TRUE(ui_driver::ClickAt(DisplayWidth(display(), DefaultScreen(display())) - 10, 10));
  EXPECT_TRUE(MenuClosed(launcher));
  ASSERT_FALSE(OpenTrayMenu(launcher, icon).empty());
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  EXPECT_TRUE(MenuClosed(launcher));

  // Hidden to the tray, the window comes back by the menu's keys: Down,
  // Down, Up highlight "Open", "Exit", "Open"; Return chooses "Open".
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", kMainWindow));
  ASSERT_TRUE(launcher.WaitForLine("hidden_to_tray", kStartTimeout));
  ASSERT_TRUE(WaitForServer(display(), [&] { return !ServerRect(display(), main); }, kStartTimeout));
  ASSERT_FALSE(OpenTrayMenu(launcher, icon).empty());
  ASSERT_TRUE(ui_driver::PressKey("Down"));
  EXPECT_TRUE(MenuHighlights(launcher, kMsgShowLauncher));
  ASSERT_TRUE(ui_driver::PressKey("Down"));
  EXPECT_TRUE(MenuHighlights(launcher, kMsgExitLauncher));
  ASSERT_TRUE(ui_driver::PressKey("Up"));
  EXPECT_TRUE(MenuHighlights(launcher, kMsgShowLauncher));
  ASSERT_TRUE(ui_driver::PressKey("Return"));
  ASSERT_TRUE(launcher.WaitForLine(
      [](const std::string& line) { return line.rfind(MessagePrefix(kMsgShowLauncher), 0) == 0; }, kStartTimeout));
  EXPECT_TRUE(MenuClosed(launcher));

  // Shown again where it showed first; the settings window and its list
  // open as they did then.
  ASSERT_TRUE(WaitForServer(display(), [&] { return ServerRect(display(), main).has_value(); }, kStartTimeout));
  const auto again = AgreedRect(launcher, kMainWindow, main);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  CheckSettingsWindow(launcher, main, *again);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(Exit(launcher));
}

// A player opens the language list and clicks its box again to close it:
// the press closes the list, and the release of that click opens nothing,
// whether it comes while the closed list's window is still going or (on a
// busy machine) only after it has gone. Under openbox and under no manager,
// at the desktop's scale of 100 % and of 200 %.
struct ComboDesktop {
  const char* name;
  std::vector<std::string> manager;  // empty: none
  int dpi;
};

std::ostream& operator<<(std::ostream& out, const ComboDesktop& desktop) { return out << desktop.name; }

class LanguageListE2eTest : public DesktopE2eTest, public testing::WithParamInterface<ComboDesktop> {
 protected:
  void SetDesktopDpi(int dpi) {
    const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display(), DefaultRootWindow(display()), XInternAtom(display(), "RESOURCE_MANAGER", False),
                    XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XSync(display(), False);
  }
  static bool ListShown(const ui_driver::Dump& dump) {
    for (const Json::Value& line : dump)
      if (line["window"] == kComboList && line["window_shown"].asBool() && LaidOut(line)) return true;
    return false;
  }
  static bool ListInDump(const ui_driver::Dump& dump) {
    for (const Json::Value& line : dump)
      if (line["window"] == kComboList) return true;
    return false;
  }
  void Button(bool press) {
    XTestFakeButtonEvent(display(), 1, press ? True : False, CurrentTime);
    XSync(display(), False);
  }
};

TEST_P(LanguageListE2eTest, AClickOnTheBoxOfTheOpenListClosesItAndItStaysClosed) {
  StartManager(Desktop{GetParam().name, GetParam().manager, false});
  if (HasFatalFailure()) return;
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  WaitUntilIdle(launcher);
  // The settings window is opened at 100 %: at 200 % the main window is
  // larger than the test's screen, its settings button off it. The open
  // window then follows the desktop's scale.
  const ui_driver::Dump opened = OpenSettingsWindow(launcher);
  ASSERT_FALSE(opened.empty());
  const auto at100 = ui_driver::FindControl(opened, "combo_set_language", kSettings);
  ASSERT_TRUE(at100);
  const int width = RectOf(*at100).right - RectOf(*at100).left;
  SetDesktopDpi(GetParam().dpi);
  const int scaled = width * GetParam().dpi / 96;
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "released after the list went" : "pressed and released at once");
    // Clicked at its scaled place once it shows the pointer's hover there.
    const auto box = HoverAndClick(launcher, [scaled](const ui_driver::Dump& d) -> std::optional<Json::Value> {
      const auto c = ui_driver::FindControl(d, "combo_set_language", kSettings);
      if (c && RectOf(*c).right - RectOf(*c).left == scaled) return c;
      return std::nullopt;
    });
    ASSERT_TRUE(box) << "the language box shows no hover at its scaled size";
    ASSERT_TRUE(ListShown(DumpUntil(launcher, ListShown))) << "the list did not open";
    const Window list = WindowOfClass(kComboList);
    ASSERT_NE(list, 0u);
    ASSERT_TRUE(WaitForServer(display(), [&] { return ServerRect(display(), list).has_value(); }, kStartTimeout));

    // The second click lands on the box's left quarter: no second half of
    // a double click with the first.
    const ScreenRect at = RectOf(*box);
    XTestFakeMotionEvent(display(), DefaultScreen(display()), at.left + (at.right - at.left) / 4,
                         (at.top + at.bottom) / 2, CurrentTime);
    Button(true);
    if (apart) {
      ASSERT_FALSE(ListInDump(DumpUntil(launcher, [](const ui_driver::Dump& d) { return !ListInDump(d); })))
          << "the press on the box did not close the list";
    }
    Button(false);
    // The pointer then rests on the tab of the second page (on the screen
    // at either scale, unlike the buttons at the window's bottom right):
    // once the dump shows it hot, the launcher has handled the release
    // before that move.
    const auto tab = ControlUntil(launcher, "1", kSettings, LaidOut);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(ui_driver::MoveToCentre(*tab, -1) && ui_driver::MoveToCentre(*tab));
    const auto hot = ControlUntil(launcher, "1", kSettings,
                                  [](const Json::Value& c) { return c["state"].asInt() == kHotState; });
    ASSERT_TRUE(hot) << "the tab shows no hover";
    const ui_driver::Dump after = Dump(launcher);
    EXPECT_FALSE(ListInDump(after)) << ui_driver::Summary(after);
    const Window again = WindowOfClass(kComboList);
    EXPECT_FALSE(again != 0 && ServerRect(display(), again).has_value()) << "a list shows on the screen";
  }
  // The list still opens, and a row still picks.
  ASSERT_TRUE(HoverAndClick(launcher, "combo_set_language", kSettings)) << "the language box shows no hover";
  ASSERT_TRUE(ChooseInOpenLanguageList(launcher, "English"));
  EXPECT_TRUE(Exit(launcher));
}

INSTANTIATE_TEST_SUITE_P(Desktops, LanguageListE2eTest,
                         testing::Values(ComboDesktop{"openbox_at_100", {"openbox", "--sm-disable"}, 96},
                                         ComboDesktop{"openbox_at_200", {"openbox", "--sm-disable"}, 192},
                                         ComboDesktop{"no_manager_at_100", {}, 96},
                                         ComboDesktop{"no_manager_at_200", {}, 192}),
                         [](const testing::TestParamInfo<ComboDesktop>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Desktops, WindowManagerE2eTest,
                         testing::Values(Desktop{"openbox_after_the_launcher", {"openbox", "--sm-disable"}, true},
                                         Desktop{"openbox_first", {"openbox", "--sm-disable"}, false},
                                         Desktop{"fluxbox_first", {"fluxbox"}, false},
                                         Desktop{"no_manager", {}, false}),
                         [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
