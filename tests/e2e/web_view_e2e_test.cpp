// The main window's web view against the local publisher, under a virtual
// X server: the gate's activity page, with the language, loads into
// "webview", which fades in; a click on the page that opens a window, and a
// click on a link of the link bar, reach the desktop's opener (a stub
// "xdg-open" first on PATH that records the addresses it is given); the
// wheel and the keys reach the page, which tells the publisher. The window
// does not wait for the engine: with an engine that never answers it shows
// and quits all the same, and an engine that answers only after the window
// has shown still brings the page into the view.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/foreign_windows.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/launcher_process.h"
#include "tests/support/listening_ports.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/skin_checker.h"
#include "tests/ui/zip_fixture.h"
#include "tools/publisher/content_cache.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"

// Last: Xlib's macros would otherwise rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 40s;  // the engine starts slowly in sanitizer builds
const char kOpenedUrl[] = "https://example.invalid/news?id=7";

bool IsRegistered(const std::string& line) { return line.rfind("main_window_registered", 0) == 0; }

// A control laid out on the screen, with room to click.
bool HasArea(const Json::Value& control) {
  const Json::Value& rect = control["rect"];
  return rect.size() == 4 && rect[2].asInt() > rect[0].asInt() && rect[3].asInt() > rect[1].asInt();
}

// The link bar's links as a test's skin package names them: the key of the
// link, the address it opens and the action its usage event reports.
struct Link {
  std::string key;
  std::string path;
  std::string action;
};
const std::vector<Link> kLinks = {{"Forum_home", "links/home", "home"},
                                  {"Forum_community", "links/community", "community"},
                                  {"Forum_video", "links/video", "video"},
                                  {"FAQ", "links/faq", "faq"}};

// The lines of a text file (none when it is missing).
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The launcher's main window's own pixel at a screen point (its presented
// picture, read from the window itself, not from the screen): 0xAARRGGBB.
uint32_t WindowPixel(Display* display, int screen_x, int screen_y) {
  auto windows = platform::ForeignWindows::Open();
  if (!windows) return 0;
  const std::vector<platform::NativeWindow> found = windows->FindBySelfProperty(kLauncherInstanceName);
  if (found.empty()) return 0;
  const Window window = static_cast<Window>(found.front());
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, DefaultRootWindow(display), window, screen_x, screen_y, &x, &y, &child))
    return 0;
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0));
  XDestroyImage(image);
  return pixel;
}

class WebViewE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
    if (::access("/usr/lib/chromium/chromium-headless-shell", X_OK) != 0)
      GTEST_SKIP() << "needs chromium-headless-shell";
    folder_.UseBrowserEngine();
    // The publisher serves this very program as the launcher, and the
    // launcher's folder has the publisher's map of it: the launcher finds
    // itself current and does not update (and restart) while it is watched.
    std::string error;
    ASSERT_TRUE(publisher::ContentCache::ForThisBuild().Get(LAUNCHER_EXE, &generated_, &error))
        << error;
    std::filesystem::copy_file(generated_.LauncherFolder(publisher::kLauncherVersionNew) + "launcher_version_map.txt",
                               folder_.File("prog/launcher_version_map.txt"));
    publisher_ = std::make_unique<publisher::LocalPublisher>(generated_);
    ASSERT_TRUE(publisher_->Start());
    // The activity page (an HTML file, so that the engine shows it rather
    // than taking it as a download): one large button that opens a window;
    // the wheel and the keys it receives are told to the publisher.
    publisher::GateOptions gate;
    gate.activityAddr = publisher_->BaseUrl() + "activity/index.html";
    publisher_->SetGateOptions(gate);
    publisher_->server().AddFile(
        "/activity/index.html",
        testsrv::MakeStringContent(std::string(
            "<html><body style='margin:0'><button id='b' style='width:100%;height:305px'"
            " onclick=\"window.open('") + kOpenedUrl + "')\">open</button><script>"
            "addEventListener('wheel', e => fetch('/seen/wheel?' + (e.deltaY > 0 ? 'down' : 'up')));"
            "addEventListener('keydown', e => fetch('/seen/key?' + encodeURIComponent(e.key)));"
            // A window the page asks for on its own, without a click: refused.
            "window.open('https://example.invalid/unasked');"
            "fetch('/seen/ready');</script></body></html>"));
    for (const char* seen : {"/seen/wheel", "/seen/key", "/seen/ready"})
      publisher_->server().AddFile(seen, testsrv::MakeStringContent("ok"));
    std::filesystem::create_directories(folder_.File("prog/save"));
    std::ofstream(folder_.File("prog/save/setting.json")) << publisher_->SettingJson(true);
    // The stub opener, found first on PATH.
    std::filesystem::create_directories(folder_.File("bin"));
    const std::string opener = folder_.File("bin/xdg-open");
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << openedFile() << "'\n";
    ::chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", (folder_.File("bin") + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    if (!old_path_.empty()) ::setenv("PATH", old_path_.c_str(), 1);
    if (publisher_) publisher_->Stop();
  }

  std::string openedFile() const { return folder_.File("opened.txt"); }

  std::optional<Json::Value> DumpUntil(const LauncherProcess& launcher, const std::string& name,
                                       const std::function<bool(const Json::Value&)>& test) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    std::optional<Json::Value> control;
    ui_driver::DumpPacer pacer;
    while (std::chrono::steady_clock::now() < deadline) {
      control = ui_driver::FindControl(ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), 10s), name);
      if (control && test(*control)) return control;
      pacer.Wait();
    }
    return control;
  }

  // Posts |message| to the launcher's main window; false when none took it.
  bool Post(uint32_t message) {
    if (!windows_) windows_ = platform::ForeignWindows::Open();
    if (!windows_) return false;
    bool posted = false;
    for (platform::NativeWindow window : windows_->FindBySelfProperty(kLauncherInstanceName))
      posted = windows_->PostMessage(window, message, 0, 0) || posted;
    return posted;
  }

  // Whether the launcher has asked the publisher for an activity page.
  bool ActivityPageAsked() const {
    for (const auto& request : publisher_->Requests())
      if (request.path.rfind("/activity/", 0) == 0) return true;
    return false;
  }

  // The web view once the activity page has loaded into it and it shows.
  // Until the launcher has asked for the page (a refresh it posted before
  // its window was there is dropped), the page is asked for again as the
  // idle state does (kMsgRefreshPages), at the 1st, 2nd, 4th, 8th... look.
  // Once it has asked, the load is left to end: each refresh starts the load
  // anew, and a refresh at every look kept a busy machine, whose load took
  // longer than a look, from ever ending one, so the view never showed.
  std::optional<Json::Value> ShownWebView(const LauncherProcess& launcher) {
    int looks = 0;
    const auto view = DumpUntil(launcher, "webview", [this, &looks](const Json::Value& c) {
      if (c["visible"].asBool() && HasArea(c)) return true;
      ++looks;
      if ((looks & (looks - 1)) == 0 && !ActivityPageAsked()) Post(kMsgRefreshPages);
      return false;
    });
    if (!view || !(*view)["visible"].asBool())
      ADD_FAILURE() << "waited " << kTimeout.count() << " s for the web view to show; last seen: "
                    << (view ? Json::FastWriter().write(*view) : std::string("no \"webview\" in the dump"))
                    << "after " << looks << " looks; the publisher's requests:\n"
                    << publisher_->RequestLogJsonLines();
    return view;
  }

  // Waits until the page the view was last asked for has loaded (it tells
  // the publisher) and no newer load was asked for meanwhile, so a click
  // lands on a page that stays. A dump between the checks lets the window
  // handle every request posted before it.
  bool PageSettled(const LauncherProcess& launcher) {
    const auto lastAsked = [this] {
      uint64_t seq = 0;
      for (const auto& request : publisher_->Requests())
        if (request.path == "/activity/index.html") seq = std::max(seq, request.seq + 1);
      return seq;
    };
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const uint64_t asked = lastAsked();
      if (!publisher_->server().WaitForRequest(
              [asked](const testsrv::RequestRecord& r) { return r.path == "/seen/ready" && r.seq >= asked; },
              static_cast<int>(std::chrono::milliseconds(kTimeout).count())))
        return false;
      ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), 10s);
      if (lastAsked() == asked) return true;
    }
    return false;
  }

  // Waits until |done| holds, looking again each time a file in the test's
  // folder is made or written; whether it held in the end.
  bool WaitForFolder(const std::function<bool()>& done) {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0) inotify_add_watch(watch, folder_.File("").c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    bool held = false;
    for (;;) {
      held = done();
      if (held) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || watch < 0) break;
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
      }
    }
    if (watch >= 0) ::close(watch);
    return held;
  }

  // Waits until the stub opener's record holds |url|; the record as it then
  // stands.
  std::vector<std::string> WaitForOpened(const std::string& url) {
    std::vector<std::string> lines;
    WaitForFolder([&] {
      lines = ReadLines(openedFile());
      return std::find(lines.begin(), lines.end(), url) != lines.end();
    });
    return lines;
  }

  // Puts beside the program a copy of the built skin package whose channel
  // configurations give every link an address on the publisher.
  void WriteSkinWithLinkAddresses() {
    using ui::testing::SkinChecker;
    SkinChecker skin(SkinChecker::ReadArchive(LAUNCHER_SKIN_ZIP));
    ASSERT_FALSE(skin.members().empty());
    const auto address = [this](const std::string& key) {
      for (const Link& link : kLinks)
        if (link.key == key) return publisher_->BaseUrl() + link.path;
      return std::string();
    };
    for (const char* name : {"common_config_CHANNEL_KR.json", "common_config.json"}) {
      std::string& text = skin.members()[std::string(SkinChecker::kTheme) + name];
      Json::Value config;
      ASSERT_TRUE(Json::Reader().parse(text, config)) << name;
      for (Json::Value& language : config["Forum"])
        for (Json::Value& forum : language) forum["url"] = address("Forum_" + forum["name"].asString());
      for (const std::string& member : config["FAQ"].getMemberNames())
        if (config["FAQ"][member].isObject()) config["FAQ"][member]["url"] = address("FAQ");
      text = Json::StyledWriter().write(config);
    }
    std::vector<ui::testing::ZipMemberSpec> members;
    for (const auto& [name, bytes] : skin.members()) members.push_back({name, bytes});
    std::ofstream(folder_.File("prog/resources.zip"), std::ios::binary) << ui::testing::BuildZip(members);
  }

  // Waits until the publisher has the usage event of a click on a link of
  // the link bar with |action|.
  bool WaitForLinkEvent(const std::string& action) {
    return publisher_->server().WaitForRequest(
        [&action](const testsrv::RequestRecord& request) {
          Json::Value event;
          return request.path == "/track/json_track" && Json::Reader().parse(request.body, event) &&
                 event["log_type"] == "ovdnlepcstarteruiclick" && event["uitype"] == "community" &&
                 event["action"] == action;
        },
        static_cast<int>(std::chrono::milliseconds(kTimeout).count()));
  }

  // Ends the launcher as closing it does: its engine goes with it.
  void Quit(LauncherProcess& launcher) {
    ASSERT_TRUE(Post(kMsgExitLauncher));
    EXPECT_EQ(launcher.WaitForExit(kTimeout), 0);
  }

  // Writes an executable stand-in for the engine at |name| with |body| after
  // a line that records its process id in "engine.pid"; its path.
  std::string WriteEngineStub(const std::string& name, const std::string& body) {
    const std::string path = folder_.File(name);
    std::ofstream(path) << "#!/bin/sh\necho $$ > '" << folder_.File("engine.pid") << "'\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // The stand-in engine's pid, once its shell has written it: on a busy
  // machine that can come after the window has shown.
  pid_t EnginePid() {
    pid_t pid = 0;
    WaitForFolder([&] {
      std::ifstream in(folder_.File("engine.pid"));
      return static_cast<bool>(in >> pid) && pid > 0;
    });
    return pid;
  }

  publisher::GeneratedContent generated_;
  std::unique_ptr<publisher::LocalPublisher> publisher_;
  LauncherFolder folder_;
  std::string old_path_;
  std::unique_ptr<platform::ForeignWindows> windows_;
};

TEST_F(WebViewE2eTest, TheGatesActivityPageLoadsIntoTheWebView) {
  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
  // Hidden until the gate's activity page has loaded, then faded in.
  auto view = ShownWebView(launcher);
  ASSERT_TRUE(view);
  bool asked = false;
  for (const auto& request : publisher_->Requests())
    if (request.path == "/activity/index.html" && request.query == "lang=en") asked = true;
  EXPECT_TRUE(asked) << publisher_->RequestLogJsonLines();
  ASSERT_TRUE((*view)["visible"].asBool());
  Quit(launcher);
}

TEST_F(WebViewE2eTest, AWindowThePageOpensOnAClickGoesToTheDesktopsBrowserOnce) {
  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
  auto view = ShownWebView(launcher);
  ASSERT_TRUE(view && (*view)["visible"].asBool());
  ASSERT_TRUE(PageSettled(launcher)) << publisher_->RequestLogJsonLines();
  // Nothing is opened before the player clicks.
  EXPECT_TRUE(ReadLines(openedFile()).empty());

  // The page's button fills the view: a click at its centre opens a window.
  ASSERT_TRUE(ui_driver::ClickCentre(*view));
  EXPECT_EQ(WaitForOpened(kOpenedUrl), std::vector<std::string>{kOpenedUrl});

  Quit(launcher);
  // Once: the request is handed over a single time, and the window the page
  // asked for on its own at load is not.
  EXPECT_EQ(ReadLines(openedFile()), std::vector<std::string>{kOpenedUrl});
}

TEST_F(WebViewE2eTest, TheWheelAndTheKeysReachThePage) {
  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
  auto view = ShownWebView(launcher);
  ASSERT_TRUE(view && (*view)["visible"].asBool());
  ASSERT_TRUE(PageSettled(launcher)) << publisher_->RequestLogJsonLines();
  const auto seen = [this](const std::string& path, const std::string& query) {
    return publisher_->server().WaitForRequest(
        [&](const testsrv::RequestRecord& r) { return r.path == path && r.query == query; },
        static_cast<int>(std::chrono::milliseconds(kTimeout).count()));
  };
  // One notch each way over the page, which tells which way it turned.
  ASSERT_TRUE(ui_driver::WheelOver(*view, 1));
  EXPECT_TRUE(seen("/seen/wheel", "down")) << publisher_->RequestLogJsonLines();
  ASSERT_TRUE(ui_driver::WheelOver(*view, -1));
  EXPECT_TRUE(seen("/seen/wheel", "up")) << publisher_->RequestLogJsonLines();
  // A click puts the keyboard's focus on the page; a key then reaches it.
  ASSERT_TRUE(ui_driver::ClickCentre(*view));
  ASSERT_TRUE(ui_driver::PressKey("q"));
  EXPECT_TRUE(seen("/seen/key", "q")) << publisher_->RequestLogJsonLines();
  Quit(launcher);
}

TEST_F(WebViewE2eTest, ALinkOfTheLinkBarOpensItsAddressAndIsCounted) {
  WriteSkinWithLinkAddresses();
  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
  std::vector<std::string> opened;
  for (const Link& link : kLinks) {
    SCOPED_TRACE(link.key);
    auto button = DumpUntil(launcher, link.key, [](const Json::Value& c) { return c["visible"].asBool() && HasArea(c); });
    ASSERT_TRUE(button && HasArea(*button));
    ASSERT_TRUE(ui_driver::ClickCentre(*button));
    const std::string url = publisher_->BaseUrl() + link.path;
    opened.push_back(url);
    EXPECT_EQ(WaitForOpened(url), opened);
    EXPECT_TRUE(WaitForLinkEvent(link.action)) << publisher_->RequestLogJsonLines();
  }
  Quit(launcher);
  // Each click opened its link once.
  EXPECT_EQ(ReadLines(openedFile()), opened);
}

// Developer tools only while asked for: with a fixed activity page
// ("ActivityURL") F12 in the web view shows them in the view's place, and
// only then does the engine listen, on one loopback port the system picked
// (never 9222); F12 in the tools hides them, the page comes back and the
// port closes. Without "ActivityURL" F12 changes nothing. Otherwise the
// launcher and its engine listen on no port at all.
TEST_F(WebViewE2eTest, TheEngineListensForDeveloperToolsOnlyWhileTheyAreShown) {
  for (const bool fixed_page : {false, true}) {
    SCOPED_TRACE(fixed_page ? "ActivityURL set" : "no ActivityURL");
    Json::Value setting;
    ASSERT_TRUE(Json::Reader().parse(publisher_->SettingJson(true), setting));
    if (fixed_page) setting["ActivityURL"] = publisher_->BaseUrl() + "activity/index.html";
    std::ofstream(folder_.File("prog/save/setting.json")) << Json::StyledWriter().write(setting);
    LauncherProcess launcher(folder_, {}, true);
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
    auto view = ShownWebView(launcher);
    ASSERT_TRUE(view && (*view)["visible"].asBool());
    ASSERT_TRUE(PageSettled(launcher)) << publisher_->RequestLogJsonLines();
    EXPECT_TRUE(testing_support::ListeningPortsOf(launcher.pid()).empty()) << "a port before the tools are asked for";
    // The page takes the keyboard, then F12.
    ASSERT_TRUE(ui_driver::ClickCentre(*view));
    ASSERT_TRUE(ui_driver::PressKey("F12"));
    if (!fixed_page) {
      // Once the launcher has handled the key (a dump comes after it), the
      // page still shows and nothing listens.
      ASSERT_TRUE(DumpUntil(launcher, "webview", [](const Json::Value& c) { return c["visible"].asBool(); }));
      EXPECT_TRUE(testing_support::ListeningPortsOf(launcher.pid()).empty());
      Quit(launcher);
      continue;
    }
    const auto tools = DumpUntil(launcher, "webview_debug", [&launcher](const Json::Value& c) {
      return c["visible"].asBool() && testing_support::ListeningPortsOf(launcher.pid()).size() == 1;
    });
    ASSERT_TRUE(tools && (*tools)["visible"].asBool()) << "the tools do not show";
    const std::set<int> ports = testing_support::ListeningPortsOf(launcher.pid());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports.count(9222), 0u);
    const auto page = ui_driver::FindControl(ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), 10s), "webview");
    ASSERT_TRUE(page);
    EXPECT_FALSE((*page)["visible"].asBool()) << "the page steps aside for its tools";

    // F12 in the tools: the page shows again and the port closes.
    ASSERT_TRUE(ui_driver::PressKey("F12"));
    const auto back = DumpUntil(launcher, "webview", [&launcher](const Json::Value& c) {
      return c["visible"].asBool() && testing_support::ListeningPortsOf(launcher.pid()).empty();
    });
    ASSERT_TRUE(back && (*back)["visible"].asBool()) << "the page does not come back";
    EXPECT_TRUE(testing_support::ListeningPortsOf(launcher.pid()).empty());
    Quit(launcher);
  }
}

// At twice the desktop's scale (Xft.dpi 192) the page fills the web view,
// drawn at that scale: its colours reach the view's far corner in the
// window's own pixels and a field shows at twice its place; a click on the
// field where it is drawn focuses it; a click on a drop-down opens its list
// below it and a click on a row of the list picks that row. A change to
// 150 % while it runs is followed.
TEST_F(WebViewE2eTest, AtTwiceTheDesktopsScaleThePageFillsTheViewAndTakesInputWhereItIsDrawn) {
  publisher_->server().AddFile(
      "/activity/scaled.html",
      testsrv::MakeStringContent(
          "<html><body style='margin:0;background:rgb(0,0,255);overflow:hidden'>"
          "<input id='i' style='position:absolute;left:100px;top:60px;width:100px;height:40px;border:0;"
          "padding:0;background:rgb(0,160,0)' onfocus=\"fetch('/seen/focus')\">"
          "<select id='s' style='position:absolute;left:20px;top:120px;width:150px'"
          " onchange=\"fetch('/seen/pick?' + this.value)\"><option>opt0</option><option>opt1</option>"
          "<option>opt2</option><option>opt3</option></select>"
          "<script>fetch('/seen/ready');</script></body></html>"));
  for (const char* seen : {"/seen/focus", "/seen/pick"})
    publisher_->server().AddFile(seen, testsrv::MakeStringContent("ok"));
  publisher::GateOptions gate = publisher_->gateOptions();
  gate.activityAddr = publisher_->BaseUrl() + "activity/scaled.html";
  publisher_->SetGateOptions(gate);
  std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_NE(connection, nullptr);
  Display* display = connection.get();
  const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
  const std::string text = "Xft.dpi:\t192\n";
  XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);

  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
  auto view = ShownWebView(launcher);
  ASSERT_TRUE(view && (*view)["visible"].asBool());
  const Json::Value& rect = (*view)["rect"];
  int left = rect[0].asInt(), top = rect[1].asInt();
  const int width = rect[2].asInt() - left;
  int height = rect[3].asInt() - top;
  EXPECT_EQ(width, 980);
  EXPECT_EQ(height, 610);
  const auto seen = [this](const std::string& path, const std::string& query) {
    return publisher_->server().WaitForRequest(
        [&](const testsrv::RequestRecord& r) { return r.path == path && r.query == query; },
        static_cast<int>(std::chrono::milliseconds(kTimeout).count()));
  };
  ASSERT_TRUE(seen("/seen/ready", ""));
  const auto blue = [](uint32_t p) { return ((p >> 16) & 0xFF) < 30 && ((p >> 8) & 0xFF) < 30 && (p & 0xFF) > 220; };
  const auto green = [](uint32_t p) { return ((p >> 16) & 0xFF) < 30 && ((p >> 8) & 0xFF) > 130 && (p & 0xFF) < 30; };
  // Each point of the view (x, y) as the window's own pixels show it,
  // once it is as wanted (the pictures arrive after the load).
  const auto shows = [&](int x, int y, const std::function<bool(uint32_t)>& wanted) {
    uint32_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    do {
      last = WindowPixel(display, left + x, top + y);
      if (wanted(last)) return true;
      ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), 10s);
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "at " << x << "," << y << " the view shows " << std::hex << last;
    return false;
  };
  EXPECT_TRUE(shows(width - 4, height - 4, blue)) << "the page does not reach the view's far corner";
  EXPECT_TRUE(shows(204, 124, green));
  EXPECT_TRUE(shows(396, 196, green));
  EXPECT_TRUE(shows(404, 204, blue));

  ASSERT_TRUE(ui_driver::ClickAt(left + 300, top + 160));
  EXPECT_TRUE(seen("/seen/focus", "")) << "a click on the drawn field does not focus it";

  // The list opens below the drop-down (at 240 to about 280 in the view),
  // its first row (the choice) highlighted: a row of the list's own blue,
  // lighter than the page's, as high as a row at twice the scale.
  ASSERT_TRUE(ui_driver::ClickAt(left + 120, top + 260));
  // Just inside the list's left edge (the drop-down's, at 40), before the
  // rows' text.
  const int column = 44;
  const auto highlight = [](uint32_t p) {
    return ((p >> 16) & 0xFF) < 120 && ((p >> 8) & 0xFF) > 60 && (p & 0xFF) > 150;
  };
  // The same row twice, a dump apart: the list shows where it stays.
  int row_top = 0, row_height = 0, seen_top = -1;
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    row_top = row_height = 0;
    for (int y = 230; y < height && (row_height == 0 || row_top + row_height == y); ++y) {
      if (!highlight(WindowPixel(display, left + column, top + y))) continue;
      if (row_height == 0) row_top = y;
      ++row_height;
    }
    if (row_height >= 24 && row_top == seen_top) break;
    seen_top = row_height >= 24 ? row_top : -1;
    ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), 10s);
  }
  ASSERT_GE(row_height, 24) << "no list of rows at twice the scale below the drop-down";
  EXPECT_LE(row_top, 300);
  ASSERT_TRUE(ui_driver::ClickAt(left + column, top + row_top + row_height * 2 + row_height / 2));
  EXPECT_TRUE(seen("/seen/pick", "opt2")) << publisher_->RequestLogJsonLines();

  // The desktop's scale changes to 150 % while the launcher runs: the
  // rebuilt view shows the page at that scale, again to its far corner.
  const std::string text144 = "Xft.dpi:\t144\n";
  XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text144.data()), static_cast<int>(text144.size()));
  XSync(display, False);
  const auto rescaled = DumpUntil(launcher, "webview", [](const Json::Value& c) {
    return c["visible"].asBool() && c["rect"].size() == 4 && c["rect"][2].asInt() - c["rect"][0].asInt() == 735;
  });
  ASSERT_TRUE(rescaled) << "the web view does not take the new scale";
  const Json::Value& at150 = (*rescaled)["rect"];
  left = at150[0].asInt();
  top = at150[1].asInt();
  height = at150[3].asInt() - top;
  EXPECT_EQ(height, 458);
  EXPECT_TRUE(shows(731, height - 4, blue)) << "the page does not reach the view's far corner at 150 %";
  EXPECT_TRUE(shows(153, 93, green));
  EXPECT_TRUE(shows(297, 147, green));
  EXPECT_TRUE(shows(303, 153, blue));
  Quit(launcher);
  XDeleteProperty(display, DefaultRootWindow(display), resources);
}

// The main window shows, lays out its web view and quits while the engine
// has been asked its first question and never answers.
TEST_F(WebViewE2eTest, TheWindowShowsAndQuitsWhileTheEngineNeverAnswers) {
  // Reads the launcher's questions and answers none.
  folder_.UseBrowserEngine(WriteEngineStub("silent-engine", "exec cat <&3 >/dev/null\n"));
  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine("main_window_first_frame", kTimeout));
  auto view = DumpUntil(launcher, "webview", [](const Json::Value& c) { return c["window_shown"].asBool(); });
  ASSERT_TRUE(view) << "the main window has no web view";
  EXPECT_TRUE((*view)["window_shown"].asBool());
  // The page is not shown: nothing has loaded into the view.
  EXPECT_FALSE((*view)["visible"].asBool());
  for (const std::string& line : launcher.lines())
    EXPECT_EQ(line.rfind("browser_engine_", 0), std::string::npos) << line;
  const pid_t engine = EnginePid();
  ASSERT_GT(engine, 0);
  Quit(launcher);
  // The engine that never answered went with the launcher.
  EXPECT_NE(::kill(engine, 0), 0) << "the silent engine outlived the launcher";
}

// An engine that answers only once the window has shown still brings the
// activity page into the web view.
TEST_F(WebViewE2eTest, AnEngineThatAnswersAfterTheWindowShowedStillLoadsThePage) {
  // The stand-in waits on a pipe of the test's, then becomes the engine.
  const std::string gate = folder_.File("engine-gate");
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  folder_.UseBrowserEngine(WriteEngineStub(
      "late-engine", "exec 5<>'" + gate + "'\nread go <&5\nexec /usr/lib/chromium/chromium-headless-shell \"$@\"\n"));
  LauncherProcess launcher(folder_, {}, true);
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine("main_window_first_frame", kTimeout));
  auto early = DumpUntil(launcher, "webview", [](const Json::Value& c) { return c["window_shown"].asBool(); });
  ASSERT_TRUE(early && (*early)["window_shown"].asBool());
  EXPECT_FALSE((*early)["visible"].asBool());

  // Let the engine start: the line waits in the pipe until the stand-in
  // reads it, whichever comes first.
  const int release = ::open(gate.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(release, 0);
  ASSERT_EQ(::write(release, "go\n", 3), 3);
  EXPECT_TRUE(launcher.WaitForLine("browser_engine_ready", kTimeout));
  auto view = ShownWebView(launcher);
  ::close(release);
  ASSERT_TRUE(view && (*view)["visible"].asBool());
  bool asked = false;
  for (const auto& request : publisher_->Requests())
    if (request.path == "/activity/index.html") asked = true;
  EXPECT_TRUE(asked) << publisher_->RequestLogJsonLines();
  Quit(launcher);
}

}  // namespace
