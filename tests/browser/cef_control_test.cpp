// The off-screen browser control in a real window under X: the page's
// pictures land in the window's own surface at the control's place (with
// their alpha for a transparent page), XTest clicks, keys and wheel notches
// reach the page through the window's message filter, and a hidden control
// takes no pictures. Pages come from a server on 127.0.0.1; one engine
// serves the whole program.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "browser/cef_control.h"
#include "browser/cef_manager.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"
#include "tests/browser/engine_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"
#include "ui/box.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/render/i_render_context.h"
#include "ui/timer_manager.h"
#include "ui/window.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {

using browser_test::OnUi;
using jov_comp::CefControl;
using jov_comp::CefManager;

constexpr int kWaitMs = 30000;
// The control's place in the window, and the window's on the screen.
const ui::UiRect kControlRect{20, 30, 20 + 320, 30 + 240};
const ui::UiRect kWindowRect{100, 80, 100 + 400, 80 + 320};

// Keysyms bound to spare keycodes for the test: characters the default map
// has no key for.
constexpr KeySym kEmojiKeysym = 0x1000000 | 0x1F600;  // 😀

const char kColourPage[] =
    "<html><body style='margin:0;background:rgb(0,128,255)'></body></html>";
const char kHalfRedPage[] =
    "<html style='background:transparent'><body style='margin:0;height:100%;"
    "background:rgba(255,0,0,0.5)'></body></html>";
const char kClickPage[] =
    "<html><body style='margin:0;background:rgb(255,255,255)'>"
    "<div id='d' style='width:100%;height:240px'></div><script>"
    "window.clicks = 0;"
    "document.getElementById('d').addEventListener('click', () => {"
    "  window.clicks++; document.body.style.background = 'rgb(0,160,0)'; });"
    "</script></body></html>";
const char kInputPage[] =
    "<html><body style='margin:0'><input id='i' style='width:300px;height:60px'></body></html>";
const char kButtonsPage[] =
    "<html><body style='margin:0'><div id='d' style='width:100%;height:240px'></div><script>"
    "window.log = [];"
    "const d = document.getElementById('d');"
    "d.addEventListener('contextmenu', e => e.preventDefault());"
    "for (const t of ['mousedown', 'mouseup'])"
    "  d.addEventListener(t, e => log.push(t + ':' + e.button + ':' + e.detail + '@' + e.clientX + ',' + e.clientY));"
    "d.addEventListener('mouseleave', () => log.push('leave'));"
    "document.addEventListener('mousemove', e => window.at = e.clientX + ',' + e.clientY);"
    "</script></body></html>";
const char kTallPage[] =
    "<html><body style='margin:0'><div style='height:5000px;background:"
    "linear-gradient(red, blue)'></div></body></html>";

// Fields 35 pixels apart, their middles at 20, 55, 90, 125 and 160: to copy
// from, to cut from, one whose copy handler puts text of its own, a
// password, an empty one to paste into; a word to select at 195; a button
// that writes the clipboard itself at 225.
const char kClipboardPage[] =
    "<html><body style='margin:0'><div style='line-height:0'>"
    "<input id='a' value='coupon-7731' style='display:block;box-sizing:border-box;height:30px;margin:5px 0'>"
    "<input id='b' value='cut me' style='display:block;box-sizing:border-box;height:30px;margin:5px 0'>"
    "<input id='c' value='kept' style='display:block;box-sizing:border-box;height:30px;margin:5px 0'>"
    "<input id='p' type='password' value='secret' style='display:block;box-sizing:border-box;height:30px;margin:5px 0'>"
    "<input id='e' style='display:block;box-sizing:border-box;height:30px;margin:5px 0'></div>"
    "<p style='margin:0;font-size:20px;line-height:30px'><span>selectable</span> words</p>"
    "<button id='w' style='display:block;height:30px;width:200px' "
    "onclick=\"navigator.clipboard.writeText('coupon-from-button').then(() => document.title = 'written')\">"
    "copy the code</button><script>"
    "document.getElementById('c').addEventListener('copy', (e) => {"
    "  e.clipboardData.setData('text/plain', \"from the page's handler\"); e.preventDefault(); });"
    "window.inputs = 0;"
    "document.getElementById('e').addEventListener('input', () => inputs++);"
    "</script></body></html>";

// A drop-down of six rows near the view's top left corner; each change the
// page sees is logged.
const char kSelectPage[] =
    "<html><body style='margin:0;background:rgb(255,255,255)'>"
    "<select id='s' style='margin:20px;width:150px'><option>opt 0</option><option>opt 1</option>"
    "<option>opt 2</option><option>opt 3</option><option>opt 4</option><option>opt 5</option>"
    "</select><script>window.changes = [];"
    "document.getElementById('s').addEventListener('change', e => changes.push(e.target.value));"
    "</script></body></html>";

// The same drop-down in a frame of the page's own origin, 30 pixels down
// and 10 in (with the frame's border).
const char kFrameSelectPage[] =
    "<html><body style='margin:0;background:rgb(255,255,255)'>"
    "<iframe id='f' style='position:absolute;left:10px;top:30px;width:300px;height:200px;border:0'"
    " src='/select.html'></iframe></body></html>";

// A drop-down of 40 options, "item 00" to "item 39", too many for the view:
// its list scrolls.
std::string LongSelectPage() {
  std::string page =
      "<html><body style='margin:0;background:rgb(255,255,255)'>"
      "<select id='s' style='margin:20px;width:150px'>";
  for (int i = 0; i < 40; ++i) {
    char option[40];
    std::snprintf(option, sizeof option, "<option>item %02d</option>", i);
    page += option;
  }
  return page + "</select><script>window.changes = [];"
                "document.getElementById('s').addEventListener('change', e => changes.push(e.target.value));"
                "</script></body></html>";
}

// A page for a view at twice the display's scale: a green field 100 by 40
// CSS pixels at (200, 60), a black line half a CSS pixel wide at x 10 (one
// device pixel at twice the scale) on white, a drop-down at (20, 60), and
// the rest blue to the view's bottom right corner.
const char kScaledPage[] =
    "<html><body style='margin:0;background:rgb(0,0,255);width:100vw;height:100vh;overflow:hidden'>"
    "<div style='position:absolute;left:0;top:0;width:21px;height:40px;background:rgb(255,255,255)'></div>"
    "<div id='line' style='position:absolute;left:10px;top:0;width:0.5px;height:40px;background:rgb(0,0,0)'></div>"
    "<input id='i' style='position:absolute;left:200px;top:60px;width:100px;height:40px;border:0;"
    "padding:0;background:rgb(0,160,0)'>"
    "<select id='s' style='position:absolute;left:20px;top:60px;width:150px'><option>opt 0</option>"
    "<option>opt 1</option><option>opt 2</option><option>opt 3</option></select></body></html>";

// A file input filling the view's top; the names it was given are kept.
const char kFilePage[] =
    "<html><body style='margin:0'><input type='file' id='f' %s "
    "style='display:block;width:300px;height:100px'><script>window.picked = '';"
    "document.getElementById('f').addEventListener('change', e =>"
    "  picked = Array.from(e.target.files).map(f => f.name).join(','));</script></body></html>";
// A page whose picture and links ask the handler's questions.
const char kQuestionsPage[] =
    "<html><body style='margin:0'><img id='i' src='/blocked.png' onerror='window.imageFailed = true'>"
    "<a id='b' href='/b.html'>b</a><a id='s' href='steam://run/42'>s</a>"
    "<a id='d' href='/file.bin'>d</a></body></html>";

// Every cursor kind a page can ask for, one 40x40 cell each, 8 to a row;
// the last row is a frame with cells of its own.
const char* const kCursorKinds[] = {
    "pointer",   "text",      "move",      "n-resize",  "s-resize",    "e-resize",
    "w-resize",  "ne-resize", "nw-resize", "se-resize", "sw-resize",   "ew-resize",
    "ns-resize", "nesw-resize", "nwse-resize", "wait",  "progress",    "not-allowed",
    "crosshair", "help",      "grab",      "grabbing",  "none",        "url(none.png), help"};
constexpr int kCursorCell = 40;
constexpr int kCursorColumns = 8;

std::string CursorPage() {
  std::string page = "<html><body style='margin:0;line-height:0'>";
  for (const char* kind : kCursorKinds)
    page += std::string("<div style='display:inline-block;width:40px;height:40px;cursor:") + kind +
            "'></div>";
  page += "<iframe style='display:block;border:0;width:320px;height:40px' srcdoc=\""
          "<body style='margin:0;overflow:hidden'><div style='float:left;width:160px;height:40px;cursor:grabbing'></div>"
          "<div style='float:left;width:160px;height:40px;cursor:wait'></div></body>\"></iframe>";
  return page + "</body></html>";
}

std::string FilePage(const std::string& attributes) {
  char page[1024];
  std::snprintf(page, sizeof page, kFilePage, attributes.c_str());
  return page;
}

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }
int Alpha(uint32_t p) { return static_cast<int>(p >> 24); }
int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// A window whose class asks for double clicks, as the launcher's windows do.
class WebWindow : public ui::Window {
 public:
  std::u16string GetWindowClassName() const override { return u"CefControlTestWindow"; }
  uint32_t GetClassStyle() const override { return platform::CS_DBLCLKS; }
};

class CefControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    temp_ = new TempFolder();
    home_ = new ScopedEnv("HOME", temp_->path());
    server_ = new testsrv::TestServer();
    ASSERT_TRUE(server_->Start());
    auto page = [](const std::string& body) { return testsrv::MakeStringContent(body); };
    server_->AddFile("/colour.html", page(kColourPage));
    server_->AddFile("/half.html", page(kHalfRedPage));
    server_->AddFile("/click.html", page(kClickPage));
    server_->AddFile("/input.html", page(kInputPage));
    server_->AddFile("/tall.html", page(kTallPage));
    server_->AddFile("/clipboard.html", page(kClipboardPage));
    server_->AddFile("/tall900.html", page(
        "<html><body style='margin:0'><div style='height:900px;background:rgb(255,255,255)'></div></body></html>"));
    server_->AddFile("/buttons.html", page(kButtonsPage));
    server_->AddFile("/select.html", page(kSelectPage));
    server_->AddFile("/long-select.html", page(LongSelectPage()));
    server_->AddFile("/frame-select.html", page(kFrameSelectPage));
    server_->AddFile("/scaled.html", page(kScaledPage));
    server_->AddFile("/files.html", page(FilePage("multiple accept='.txt, image/png'")));
    server_->AddFile("/file.html", page(FilePage("")));
    server_->AddFile("/questions.html", page(kQuestionsPage));
    server_->AddFile("/cursors.html", page(CursorPage()));
    server_->AddFile("/blocked.png", page("not a picture"));
    server_->AddFile("/file.bin", testsrv::MakePatternContent(4096, 7));
    // The desktop's file chooser and opener are stubs: the chooser writes
    // its arguments and answers what the test put in "answer"; the opener
    // writes the URL it was given. PATH is set before any thread starts.
    stubs_ = temp_->File("stubs");
    std::filesystem::create_directories(stubs_);
    WriteStub("zenity", "printf '%s\\n' \"$@\" > '" + stubs_ + "/zenity_args'\n"
              "[ -f '" + stubs_ + "/answer' ] || exit 1\ncat '" + stubs_ + "/answer'\n");
    WriteStub("xdg-open", "printf '%s' \"$1\" > '" + stubs_ + "/opened.tmp' && mv '" + stubs_ +
              "/opened.tmp' '" + stubs_ + "/opened'\n");
    path_ = new ScopedEnv("PATH", stubs_ + ":" + std::getenv("PATH"));
    // The X cursors come from the core cursor font, not a cursor theme: a
    // theme's animated cursors show frames that carry no name, and the
    // cursor tests tell the cursors apart by their names.
    cursor_path_ = new ScopedEnv("XCURSOR_PATH", stubs_ + "/no-cursor-theme");
    server_->AddFile("/a.html", page("<html><body>a<a id='f' href='#part'>f</a></body></html>"));
    server_->AddFile("/b.html", page("<html><body>b</body></html>"));
    // The input connection binds the spare keys before the window system's
    // own connection reads the keyboard map.
    input_ = platform::x11::OpenDisplay();
    ASSERT_NE(input_, nullptr);
    BindSpareKeys();
    ui_ = new browser_test::UiThread();
    const std::string data = temp_->File("cef_temp");
    ASSERT_TRUE(OnUi([data] {
      backend_ = platform::x11::X11Backend::Open(platform::x11::X11Backend::Options{}).release();
      if (backend_ == nullptr) return false;
      platform::InstallWindowBackend(backend_);
      ui::GlobalManager::Startup(u"/nonexistent/", nullptr, u"", u"en");
      // Developer tools on: the engine serves its protocol and inspector
      // on a loopback port the system picks.
      CefManager::GetInstance()->SetDevToolsEnabled(true);
      // The screen as the launcher makes it: no larger than its views.
      CefManager::GetInstance()->LimitScreenTo(kControlRect.Width(), kControlRect.Height());
      return CefManager::GetInstance()->SetupEngineEnvironment() &&
             CefManager::GetInstance()->Initialize(data);
    }))
        << "the engine did not answer\n" << browser_test::EngineLogTail(data);
  }
  static void TearDownTestSuite() {
    if (ui_ == nullptr) return;
    OnUi([] {
      CefManager::GetInstance()->Shutdown();
      ui::TimerManager::GetInstance()->Shutdown();
      ui::GlobalManager::Shutdown();
      platform::InstallWindowBackend(nullptr);
      delete backend_;
      backend_ = nullptr;
    });
    delete ui_;
    ui_ = nullptr;
    RestoreSpareKeys();
    XCloseDisplay(input_);
    delete server_;
    delete path_;
    delete cursor_path_;
    delete home_;
    delete temp_;
  }

  void SetUp() override {
    if (ui_ == nullptr) GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
  }
  void TearDown() override {
    if (ui_ == nullptr) return;
    OnUi([this] {
      if (window_ && window_->GetHWND() != nullptr) platform::DestroyWindow(window_->GetHWND());
      window_.reset();
    });
    // The browser of the destroyed control closes.
    EXPECT_TRUE(WaitOnUi([] { return CefManager::GetInstance()->browser_count() == 0; }));
  }

  // A window with the control at kControlRect, showing |path| once loaded.
  void OpenPage(const std::string& path, bool transparent = false) {
    OpenWindow(transparent);
    LoadPage(path);
  }
  // A window with the control at kControlRect, no page asked for yet.
  void OpenWindow(bool transparent = false) {
    OnUi([this, transparent] {
      window_ = std::make_unique<WebWindow>();
      // No shadow: the window keeps the alpha its controls paint.
      window_->SetShadowAttached(false);
      const platform::HWND hwnd = window_->Create(nullptr, u"web", 0, 0, true, kWindowRect);
      window_->AttachWindowHandle(hwnd);
      auto* root = new ui::Box;
      window_->AttachRoot(root);
      control_ = new CefControl;
      control_->transparent_painting = transparent;
      control_->AttachLoadEnd([this](int status) { last_status_ = status; });
      if (attach_before_load_) attach_before_load_(control_);
      control_->SetFixedWidth(kControlRect.Width(), false, false);
      control_->SetFixedHeight(kControlRect.Height(), false);
      control_->SetMargin(ui::UiRect{kControlRect.left, kControlRect.top, 0, 0}, false);
      root->Add(control_);
      platform::ShowWindow(hwnd, platform::SW_SHOW);
    });
    ASSERT_TRUE(WaitOnUi([] { return platform::GetFocus() != nullptr; }));
  }
  // Shows |path| in the control and waits until it has loaded.
  void LoadPage(const std::string& path) {
    const std::string url = server_->BaseUrl() + path;
    OnUi([this, url] { control_->LoadURL(url); });
    ASSERT_TRUE(WaitOnUi([this] { return last_status_ == 200; }))
        << "status " << OnUi([this] { return last_status_; }) << ", browser "
        << OnUi([this] { return control_->GetBrowser() != nullptr; }) << ", address "
        << OnUi([this] { return control_->GetURL(); });
  }

  // Polls |done| on the UI thread until it holds (bounded).
  static bool WaitOnUi(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (OnUi(done)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The window's own surface at a client point, as last painted.
  uint32_t SurfacePixel(int x, int y) {
    return OnUi([this, x, y]() -> uint32_t {
      ui::IRenderContext* render = window_->GetRenderContext();
      if (render == nullptr || render->GetBits() == nullptr || x >= render->GetWidth() ||
          y >= render->GetHeight())
        return 0;
      const auto* bits = reinterpret_cast<const uint32_t*>(render->GetBits());
      return bits[static_cast<size_t>(y) * render->GetWidth() + x];
    });
  }
  bool WaitForSurface(int x, int y, const std::function<bool(uint32_t)>& wanted) {
    return WaitOnUi([this, x, y, wanted] {
      ui::IRenderContext* render = window_->GetRenderContext();
      if (render == nullptr || render->GetBits() == nullptr) return false;
      const auto* bits = reinterpret_cast<const uint32_t*>(render->GetBits());
      return wanted(bits[static_cast<size_t>(y) * render->GetWidth() + x]);
    });
  }

  std::string Eval(const std::string& script) {
    auto result = std::make_shared<std::promise<std::string>>();
    auto future = result->get_future();
    OnUi([this, script, result] {
      control_->GetHandler()->EvaluateScript(
          control_->GetBrowser(), script, [result](const Json::Value* value) {
            if (!value)
              result->set_value("<exception>");
            else if ((*value)["value"].isString())
              result->set_value((*value)["value"].asString());
            else
              result->set_value((*value)["value"].toStyledString());
          });
    });
    if (future.wait_for(std::chrono::milliseconds(kWaitMs)) != std::future_status::ready)
      return "<no answer>";
    return future.get();
  }
  bool WaitForEval(const std::string& script, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    std::string last;
    while (std::chrono::steady_clock::now() < deadline) {
      last = Eval(script);
      if (last == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << script << " gave " << last << ", not " << wanted;
    return false;
  }

  // XTest input at a client point of the window.
  void MoveTo(int client_x, int client_y) {
    XTestFakeMotionEvent(input_, -1, kWindowRect.left + client_x, kWindowRect.top + client_y,
                         CurrentTime);
    XFlush(input_);
  }
  void Button(unsigned button) {
    XTestFakeButtonEvent(input_, button, True, CurrentTime);
    XTestFakeButtonEvent(input_, button, False, CurrentTime);
    XFlush(input_);
  }
  // Two clicks sent to the X server at once: their times lie within the
  // double-click time however long this thread waits for a processor.
  void DoubleClick(unsigned button) {
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(input_, button, True, CurrentTime);
      XTestFakeButtonEvent(input_, button, False, CurrentTime);
    }
    XFlush(input_);
  }
  // The name of the cursor the X server shows now.
  std::string ShownCursor() {
    XFixesCursorImage* image = XFixesGetCursorImage(input_);
    if (image == nullptr) return "<none>";
    std::string name = image->name != nullptr ? image->name : "";
    XFree(image);
    return name;
  }
  bool WaitForCursor(const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ShownCursor() == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Tap(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(input_, keysym);
    ASSERT_NE(code, 0) << "no key for keysym " << keysym;
    XTestFakeKeyEvent(input_, code, True, CurrentTime);
    XTestFakeKeyEvent(input_, code, False, CurrentTime);
    XFlush(input_);
  }

  // |keysym| tapped with |modifier| (a modifier's keysym) held.
  void TapWith(KeySym modifier, KeySym keysym) {
    const KeyCode held = XKeysymToKeycode(input_, modifier);
    ASSERT_NE(held, 0);
    XTestFakeKeyEvent(input_, held, True, CurrentTime);
    Tap(keysym);
    XTestFakeKeyEvent(input_, held, False, CurrentTime);
    XFlush(input_);
  }

  static void BindSpareKeys() {
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(input_, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(input_, static_cast<KeyCode>(min_code),
                                      max_code - min_code + 1, &per_code);
    int bound = 0;
    for (int code = max_code; code >= min_code && bound < 2; --code) {
      bool spare = true;
      for (int i = 0; i < per_code; ++i)
        if (map[(code - min_code) * per_code + i] != NoSymbol) spare = false;
      if (!spare) continue;
      KeySym sym = bound == 0 ? XK_eacute : kEmojiKeysym;
      if (XKeysymToKeycode(input_, sym) == 0) {
        XChangeKeyboardMapping(input_, code, 1, &sym, 1);
        spare_codes_[bound] = code;
      }
      ++bound;
    }
    XFree(map);
    XSync(input_, False);
  }
  static void RestoreSpareKeys() {
    for (int code : spare_codes_) {
      if (code == 0) continue;
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(input_, code, 1, &none, 1);
    }
    XSync(input_, False);
  }

  static void WriteStub(const std::string& name, const std::string& body) {
    const std::string path = stubs_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static inline TempFolder* temp_ = nullptr;
  static inline ScopedEnv* path_ = nullptr;
  static inline ScopedEnv* cursor_path_ = nullptr;
  static inline std::string stubs_;
  static inline ScopedEnv* home_ = nullptr;
  static inline testsrv::TestServer* server_ = nullptr;
  static inline browser_test::UiThread* ui_ = nullptr;
  static inline platform::x11::X11Backend* backend_ = nullptr;
  static inline Display* input_ = nullptr;
  static inline int spare_codes_[2] = {0, 0};

  std::unique_ptr<ui::Window> window_;
  CefControl* control_ = nullptr;
  // Attaches closures to the control before its first page loads.
  std::function<void(CefControl*)> attach_before_load_;
  int last_status_ = 0;
};

TEST_F(CefControlTest, PageColourShowsAtTheControlsPlace) {
  OpenPage("/colour.html");
  // JPEG pictures: near the colour, not exact.
  const auto page_colour = [](uint32_t p) {
    return Alpha(p) >= 250 && Near(Red(p), 0, 8) && Near(Green(p), 128, 8) && Near(Blue(p), 255, 8);
  };
  ASSERT_TRUE(WaitForSurface(kControlRect.left + 5, kControlRect.top + 5, page_colour))
      << std::hex << SurfacePixel(kControlRect.left + 5, kControlRect.top + 5);
  EXPECT_TRUE(page_colour(SurfacePixel(kControlRect.right - 3, kControlRect.bottom - 3)));
  // Outside the control the window shows none of the page.
  EXPECT_FALSE(page_colour(SurfacePixel(kControlRect.left - 5, kControlRect.top + 5)));
  EXPECT_FALSE(page_colour(SurfacePixel(kControlRect.left + 5, kControlRect.bottom + 5)));
}

TEST_F(CefControlTest, TransparentPageKeepsItsAlpha) {
  OpenPage("/half.html", /*transparent=*/true);
  // Half-opaque red over nothing: alpha about 128, premultiplied red alike.
  const auto half_red = [](uint32_t p) {
    return Near(Alpha(p), 128, 3) && Near(Red(p), 128, 3) && Green(p) == 0 && Blue(p) == 0;
  };
  EXPECT_TRUE(WaitForSurface(kControlRect.left + 40, kControlRect.top + 40, half_red))
      << std::hex << SurfacePixel(kControlRect.left + 40, kControlRect.top + 40) << " view "
      << OnUi([this] { return control_->ViewPixelAt(40, 40); });
}

TEST_F(CefControlTest, ClickChangesThePage) {
  OpenPage("/click.html");
  ASSERT_TRUE(WaitForSurface(kControlRect.left + 50, kControlRect.top + 50,
                             [](uint32_t p) { return Red(p) > 240 && Green(p) > 240; }));
  MoveTo(kControlRect.left + 50, kControlRect.top + 50);
  Button(1);
  EXPECT_TRUE(WaitForEval("String(window.clicks)", "1"));
  EXPECT_TRUE(WaitForSurface(kControlRect.left + 50, kControlRect.top + 50, [](uint32_t p) {
    return Near(Red(p), 0, 8) && Near(Green(p), 160, 8) && Near(Blue(p), 0, 8);
  })) << std::hex << SurfacePixel(kControlRect.left + 50, kControlRect.top + 50);
}

TEST_F(CefControlTest, TypedCharactersLandInTheInput) {
  OpenPage("/input.html");
  MoveTo(kControlRect.left + 20, kControlRect.top + 20);
  Button(1);
  ASSERT_TRUE(WaitForEval("String(document.activeElement && document.activeElement.id)", "i"));
  Tap(XK_a);
  Tap(XK_eacute);
  Tap(kEmojiKeysym);
  EXPECT_TRUE(WaitForEval("document.getElementById('i').value", "a\xC3\xA9\xF0\x9F\x98\x80"));
  // Keys reach the page only while the control has the window's focus.
  OnUi([this] { window_->SetFocus(nullptr); });
  Tap(XK_a);
  EXPECT_EQ(Eval("document.getElementById('i').value"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST_F(CefControlTest, WheelNotchDownScrollsDown) {
  OpenPage("/tall.html");
  MoveTo(kControlRect.left + 60, kControlRect.top + 60);
  Button(5);  // one notch towards the user
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  int scrolled = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    scrolled = std::atoi(Eval("String(window.scrollY)").c_str());
    if (scrolled > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(scrolled, 0);
  Button(4);  // and back up
  EXPECT_TRUE(WaitForEval("String(window.scrollY)", "0"));
}

// Hidden itself or in a window out of sight (hidden to the tray,
// minimised), the control takes no pictures and the page's screencast stops.
TEST_F(CefControlTest, HiddenControlGetsNoPictures) {
  OpenPage("/colour.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  struct Case {
    const char* name;
    std::function<void(bool)> show;
    const char* colour;  // the page's new background while unseen
    bool red;
  };
  const Case cases[] = {
      {"the control", [this](bool shown) { control_->SetVisible(shown); }, "rgb(255,0,0)", true},
      {"its window", [this](bool shown) { control_->SetHostWindowShown(shown); }, "rgb(0,0,255)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read in the task that hides: pictures are taken on the UI thread, so
    // none can come in between.
    const auto [before, last] = OnUi([this, &c] {
      c.show(false);
      return std::make_pair(control_->painted_frame_count(), control_->ViewPixelAt(5, 5));
    });
    EXPECT_FALSE(OnUi([this] { return control_->IsPaintingEnabled(); }));
    // The page changes and draws twice more; the unseen control takes nothing.
    Eval(std::string("document.body.style.background = '") + c.colour +
         "';new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r('drawn'))))");
    Eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r('drawn'))))");
    EXPECT_EQ(OnUi([this] { return control_->painted_frame_count(); }), before);
    EXPECT_EQ(OnUi([this] { return control_->ViewPixelAt(5, 5); }), last) << "the last picture before hiding stays";
    // Shown again, the pictures come back with the new colour.
    OnUi([&c] { c.show(true); });
    EXPECT_TRUE(WaitOnUi([this, before = before, &c] {
      const uint32_t p = control_->ViewPixelAt(5, 5);
      const bool coloured = c.red ? Red(p) > 240 && Blue(p) < 16 : Blue(p) > 240 && Red(p) < 16;
      return control_->painted_frame_count() > before && coloured;
    }));
  }
}

TEST_F(CefControlTest, RightButtonsReachThePageInViewCoordinates) {
  OpenPage("/buttons.html");
  MoveTo(kControlRect.left + 70, kControlRect.top + 40);
  Button(3);
  // Press and release both at the point inside the view, not the window.
  EXPECT_TRUE(WaitForEval("log.join(' ')", "mousedown:2:1@70,40 mouseup:2:1@70,40"));
  Eval("log = []");
  // A right double click stays a right click, the second press counting 2.
  MoveTo(kControlRect.left + 150, kControlRect.top + 90);
  DoubleClick(3);
  EXPECT_TRUE(WaitForEval(
      "log.join(' ')",
      "mousedown:2:1@150,90 mouseup:2:1@150,90 mousedown:2:2@150,90 mouseup:2:2@150,90"));
}

TEST_F(CefControlTest, AMiddleDoubleClickStaysTheMiddleButton) {
  OpenPage("/buttons.html");
  MoveTo(kControlRect.left + 60, kControlRect.top + 50);
  DoubleClick(2);
  EXPECT_TRUE(WaitForEval(
      "log.join(' ')",
      "mousedown:1:1@60,50 mouseup:1:1@60,50 mousedown:1:2@60,50 mouseup:1:2@60,50"));
}

// The page's hover ends when the pointer leaves the view, whether for
// another place of the window or for outside the window.
TEST_F(CefControlTest, LeavingTheViewEndsThePagesHover) {
  OpenPage("/buttons.html");
  MoveTo(kControlRect.left + 40, kControlRect.top + 40);
  Button(1);
  ASSERT_TRUE(WaitForEval("log.join(' ')", "mousedown:0:1@40,40 mouseup:0:1@40,40"));
  Eval("log = []");
  MoveTo(kControlRect.left - 10, kControlRect.top + 40);  // the window, beside the view
  EXPECT_TRUE(WaitForEval("log.join(' ')", "leave"));

  MoveTo(kControlRect.left + 50, kControlRect.top + 60);
  Button(1);
  ASSERT_TRUE(WaitForEval("log.join(' ')", "leave mousedown:0:1@50,60 mouseup:0:1@50,60"));
  Eval("log = []");
  MoveTo(kWindowRect.right - kWindowRect.left + 200, 10);  // off the window
  EXPECT_TRUE(WaitForEval("log.join(' ')", "leave"));
}

// The engine draws a drop-down's open list outside the view's pictures: the
// control shows it over the view at the list's place, keys move and pick
// the choice, a press on a row picks that row, and the page's change
// handler sees each pick.
class CefControlSelectTest : public CefControlTest {
 protected:
  // Opens the list with a click on the drop-down; its rectangle in the view.
  jov_comp::ViewRect OpenList() {
    MoveTo(kControlRect.left + 60, kControlRect.top + 30);
    Button(1);
    jov_comp::ViewRect rect;
    EXPECT_TRUE(WaitOnUi([this, &rect] {
      rect = control_->popup_rect();
      return !rect.IsEmpty();
    }));
    return rect;
  }
  // The list's highlighted row in the window's surface, in view pixels:
  // its top and height (0 when none shows).
  std::pair<int, int> ChoiceRow(const jov_comp::ViewRect& list) {
    std::pair<int, int> row{0, 0};
    WaitOnUi([this, &list, &row] {
      ui::IRenderContext* render = window_->GetRenderContext();
      if (render == nullptr || render->GetBits() == nullptr) return false;
      const auto* bits = reinterpret_cast<const uint32_t*>(render->GetBits());
      const int x = kControlRect.left + list.x + list.width / 3;
      int run = 0;
      row = {0, 0};
      for (int y = list.y; y < list.y + list.height; ++y) {
        const uint32_t p = bits[static_cast<size_t>(kControlRect.top + y) * render->GetWidth() + x];
        run = Blue(p) > 150 && Red(p) < 120 ? run + 1 : 0;
        if (run > row.second) row = {y - run + 1, run};
      }
      return row.second >= 8;
    });
    return row;
  }
  // The highlighted row of the list shows in the window's surface.
  bool RowHighlighted(const jov_comp::ViewRect& list, int row) {
    const int row_height = list.height / 6;
    return WaitForSurface(kControlRect.left + list.x + list.width / 2,
                          kControlRect.top + list.y + row_height * row + row_height / 2,
                          [](uint32_t p) { return Blue(p) > 150 && Red(p) < 120; });
  }
};

TEST_F(CefControlSelectTest, TheOpenListShowsAtItsPlaceAndKeysPickARow) {
  OpenPage("/select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  const jov_comp::ViewRect list = OpenList();
  ASSERT_FALSE(list.IsEmpty());
  // Below the drop-down (20 pixels in, about 20 high), as wide as it, one
  // row for each option.
  EXPECT_TRUE(Near(list.x, 20, 2)) << list.x;
  EXPECT_GE(list.y, 36);
  EXPECT_LE(list.y, 48);
  EXPECT_GE(list.width, 150);
  EXPECT_GE(list.height, 6 * 12);
  EXPECT_EQ(Eval("String(document.activeElement.id)"), "s");
  // The list's pixels are in the window, the first row highlighted; the
  // page's own picture there is plain white.
  EXPECT_TRUE(RowHighlighted(list, 0));
  const int probe_x = list.x + list.width / 2, probe_y = list.y + list.height / 12;
  EXPECT_TRUE(OnUi([this, probe_x, probe_y] {
    const uint32_t page = control_->ViewPixelAt(probe_x, probe_y);
    return Red(page) > 240 && Green(page) > 240 && Blue(page) > 240;
  }));

  Tap(XK_Down);
  EXPECT_TRUE(RowHighlighted(list, 1)) << "the highlight follows the key";
  Tap(XK_Return);
  EXPECT_TRUE(WaitForEval("changes.join(',')", "opt 1"));
  EXPECT_EQ(Eval("document.getElementById('s').value"), "opt 1");
  // Closed: the list's place shows the page again.
  EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
  EXPECT_TRUE(WaitForSurface(kControlRect.left + probe_x, kControlRect.top + probe_y + list.height / 2,
                             [](uint32_t p) { return Red(p) > 240 && Green(p) > 240 && Blue(p) > 240; }));
}

TEST_F(CefControlSelectTest, APressOnARowPicksIt) {
  OpenPage("/select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  const jov_comp::ViewRect list = OpenList();
  ASSERT_FALSE(list.IsEmpty());
  ASSERT_TRUE(RowHighlighted(list, 0));
  const int row_height = list.height / 6;
  MoveTo(kControlRect.left + list.x + list.width / 2, kControlRect.top + list.y + row_height * 4 + row_height / 2);
  Button(1);
  EXPECT_TRUE(WaitForEval("changes.join(',')", "opt 4"));
  EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
  // The drop-down keeps the focus; the press reached no other element.
  EXPECT_EQ(Eval("String(document.activeElement.id)"), "s");
}

// A list too long for the view opens scrolled to the current choice, fits
// in the view, and a press picks the row under the pointer as shown; the
// wheel over it moves through the list.
TEST_F(CefControlSelectTest, ALongListPicksTheRowUnderThePointerWhereverItHasScrolled) {
  OpenPage("/long-select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  struct Case {
    int chosen;
    int rows_from_choice;  // where the press lands, counted from the choice
  };
  for (const Case& c : {Case{0, 4}, Case{25, -3}, Case{39, -5}, Case{20, -1}}) {
    SCOPED_TRACE("chosen " + std::to_string(c.chosen) + ", pressed " + std::to_string(c.rows_from_choice));
    Eval("changes = []; document.getElementById('s').selectedIndex = " + std::to_string(c.chosen) + "; 1");
    const jov_comp::ViewRect list = OpenList();
    ASSERT_FALSE(list.IsEmpty());
    EXPECT_LE(list.y + list.height, kControlRect.Height()) << "the whole list lies in the view";
    EXPECT_LT(list.height, 40 * 12) << "fewer rows than options: the list scrolls";
    const auto [top, height] = ChoiceRow(list);
    ASSERT_GT(height, 0) << "the choice shows highlighted in the list";
    MoveTo(kControlRect.left + list.x + list.width / 3,
           kControlRect.top + top + c.rows_from_choice * height + height / 2);
    Button(1);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "item %02d", c.chosen + c.rows_from_choice);
    EXPECT_TRUE(WaitForEval("document.getElementById('s').value", wanted));
    EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
  }
  // A notch down over the open list moves its choice three rows on, and
  // the list with it; a press then counts from there.
  Eval("changes = []; document.getElementById('s').selectedIndex = 10; 1");
  const jov_comp::ViewRect list = OpenList();
  ASSERT_FALSE(list.IsEmpty());
  const auto before = ChoiceRow(list);
  ASSERT_GT(before.second, 0);
  // The pointer rests on the choice (the row under it is highlighted
  // already), and the list's picture shows it.
  MoveTo(kControlRect.left + list.x + list.width / 3, kControlRect.top + before.first + before.second / 2);
  ASSERT_TRUE(WaitOnUi([this] { return control_->IsPopupPictureSettled(); }));
  const int pictures = OnUi([this] { return control_->popup_picture_count(); });
  Button(5);
  ASSERT_TRUE(WaitOnUi([this, pictures] {
    return control_->popup_picture_count() > pictures && control_->IsPopupPictureSettled();
  }));
  const auto [top, height] = ChoiceRow(list);
  ASSERT_GT(height, 0);
  EXPECT_FALSE(OnUi([this] { return control_->popup_rect().IsEmpty(); })) << "the list stays open";
  // A press on the row above the choice the notch moved to.
  const int moved_to = 13;
  MoveTo(kControlRect.left + list.x + list.width / 3, kControlRect.top + top - height / 2);
  Button(1);
  char above[24];
  std::snprintf(above, sizeof above, "item %02d", moved_to - 1);
  EXPECT_TRUE(WaitForEval("document.getElementById('s').value", above));
  EXPECT_TRUE(WaitForEval("changes[changes.length - 1]", above));
}

// A press on the list while the page is too busy to move its choice picks
// the row under the pointer in the list as it is once the moves asked
// before the press are drawn, and nothing changes the drop-down after.
TEST_F(CefControlSelectTest, APressWhileTheListsMovesAreOnTheirWayCountsFromTheListTheyMake) {
  OpenPage("/long-select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  Eval("changes = []; document.getElementById('s').selectedIndex = 10; 1");
  const jov_comp::ViewRect list = OpenList();
  ASSERT_FALSE(list.IsEmpty());
  const auto [top, height] = ChoiceRow(list);
  ASSERT_GT(height, 0);
  MoveTo(kControlRect.left + list.x + list.width / 3, kControlRect.top + top + height / 2);
  ASSERT_TRUE(WaitOnUi([this] { return control_->IsPopupPictureSettled(); }));
  // The page's thread is held for a while, unanswered: the notch's keys
  // and every picture wait behind it.
  OnUi([this] {
    control_->GetHandler()->EvaluateScript(
        control_->GetBrowser(), "{ const end = Date.now() + 1500; while (Date.now() < end); } 1",
        [](const Json::Value*) {});
  });
  Button(5);
  // The row above the choice: 09 as shown, 12 once the notch has moved the
  // choice to 13 and the list with it.
  MoveTo(kControlRect.left + list.x + list.width / 3, kControlRect.top + top - height / 2);
  Button(1);
  EXPECT_TRUE(WaitForEval("document.getElementById('s').value", "item 12"));
  EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
  // The page saw one change, the pick: none for the row the list showed
  // before the notch, none from a move sent after the list had closed.
  EXPECT_TRUE(WaitForEval("String(document.activeElement.id)", "s"));
  EXPECT_EQ(Eval("document.getElementById('s').value + ' ' + changes.join(',')"), "item 12 item 12");
}

// A list closed without a pick, by Escape, by a press elsewhere in the
// window or by the window losing the keyboard, gives the drop-down back the
// choice it opened with, whatever row the arrows moved to.
TEST_F(CefControlSelectTest, AListClosedWithoutAPickKeepsTheChoiceItOpenedWith) {
  OpenPage("/select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  const std::vector<std::pair<std::string, std::function<void()>>> closes = {
      {"Escape", [this] { Tap(XK_Escape); }},
      {"a press elsewhere in the window", [this] {
         MoveTo(5, 5);
         Button(1);
       }},
      {"the window losing the keyboard", [] {
         XSetInputFocus(input_, PointerRoot, RevertToPointerRoot, CurrentTime);
         XFlush(input_);
       }},
  };
  for (const auto& [name, close] : closes) {
    SCOPED_TRACE(name);
    Eval("changes = []; document.getElementById('s').selectedIndex = 2; 1");
    const jov_comp::ViewRect list = OpenList();
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_TRUE(RowHighlighted(list, 2));
    Tap(XK_Down);
    Tap(XK_Down);
    ASSERT_TRUE(RowHighlighted(list, 4)) << "the arrows move the list's choice";
    close();
    EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); })) << "the list stays open";
    EXPECT_TRUE(WaitForEval("document.getElementById('s').value", "opt 2"));
    EXPECT_EQ(Eval("String(document.getElementById('s').matches(':open'))"), "false");
    // The page's last word on the value, if any, is the first choice.
    EXPECT_EQ(Eval("String(changes.length === 0 || changes[changes.length - 1] === 'opt 2')"), "true")
        << Eval("changes.join(',')");
    // The window takes the keyboard again for the next case.
    OnUi([this] { platform::SetForegroundWindow(window_->GetHWND()); });
    ASSERT_TRUE(WaitOnUi([] { return platform::GetFocus() != nullptr; }));
  }
}

// The row under the pointer is highlighted as the pointer moves over the
// open list, and a press there picks it.
TEST_F(CefControlSelectTest, TheRowUnderThePointerIsHighlighted) {
  OpenPage("/select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  const jov_comp::ViewRect list = OpenList();
  ASSERT_FALSE(list.IsEmpty());
  ASSERT_TRUE(RowHighlighted(list, 0));
  const int row_height = list.height / 6;
  for (const int row : {3, 1, 5}) {
    SCOPED_TRACE("row " + std::to_string(row));
    MoveTo(kControlRect.left + list.x + list.width / 2, kControlRect.top + list.y + row_height * row + row_height / 2);
    EXPECT_TRUE(RowHighlighted(list, row));
  }
  Button(1);
  EXPECT_TRUE(WaitForEval("changes.join(',')", "opt 5"));
  EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
}

// A drop-down inside a frame opens its list below it, where the frame puts
// it in the view, and a press on a row picks it in the frame.
TEST_F(CefControlSelectTest, ADropDownInAFrameOpensItsList) {
  OpenPage("/frame-select.html");
  ASSERT_TRUE(WaitOnUi([this] { return control_->painted_frame_count() > 0; }));
  ASSERT_TRUE(WaitForEval("String(!!document.getElementById('f').contentDocument.getElementById('s'))", "true"));
  // The drop-down lies at (30, 50) in the view: the frame's place plus its
  // own margin.
  MoveTo(kControlRect.left + 70, kControlRect.top + 60);
  Button(1);
  jov_comp::ViewRect list;
  ASSERT_TRUE(WaitOnUi([this, &list] {
    list = control_->popup_rect();
    return !list.IsEmpty();
  })) << "the frame's list does not show";
  EXPECT_TRUE(Near(list.x, 30, 2)) << list.x;
  EXPECT_GE(list.y, 66);
  EXPECT_LE(list.y, 78);
  const int row_height = list.height / 6;
  MoveTo(kControlRect.left + list.x + list.width / 2, kControlRect.top + list.y + row_height * 3 + row_height / 2);
  Button(1);
  EXPECT_TRUE(WaitForEval("document.getElementById('f').contentWindow.changes.join(',')", "opt 3"));
  EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
}

// The view at the display's scale: the engine paints the page at that
// scale into the whole view, sharp; a click at a field's drawn place
// reaches that field; a drop-down's list opens at that scale below it and
// a press on a row picks it.
class CefControlScaleTest : public CefControlTest {
 protected:
  // The control at kControl (device pixels: 320 by 240 CSS pixels, the
  // engine's screen, as the launcher makes it) in a window at kWindow; the
  // display's scale is |percent|.
  void OpenScaledPage(int percent, const std::string& path) {
    kControl = ui::UiRect{20, 30, 20 + 320 * percent / 100, 30 + 240 * percent / 100};
    OnUi([this, percent] {
      ui::DpiManager::GetInstance()->SetScaleFromDpi(96 * percent / 100);
      window_ = std::make_unique<WebWindow>();
      window_->SetShadowAttached(false);
      const platform::HWND hwnd = window_->Create(nullptr, u"web", 0, 0, true, kWindow);
      window_->AttachWindowHandle(hwnd);
      auto* root = new ui::Box;
      window_->AttachRoot(root);
      control_ = new CefControl;
      // PNG pictures: exact pixels.
      control_->transparent_painting = true;
      control_->AttachLoadEnd([this](int status) { last_status_ = status; });
      control_->SetFixedWidth(kControl.Width(), false, false);
      control_->SetFixedHeight(kControl.Height(), false);
      control_->SetMargin(ui::UiRect{kControl.left, kControl.top, 0, 0}, false);
      root->Add(control_);
      platform::ShowWindow(hwnd, platform::SW_SHOW);
    });
    ASSERT_TRUE(WaitOnUi([] { return platform::GetFocus() != nullptr; }));
    LoadPage(path);
  }
  void TearDown() override {
    CefControlTest::TearDown();
    if (ui_ != nullptr) OnUi([] { ui::DpiManager::GetInstance()->SetScaleFromDpi(96); });
  }
  void MoveToScaled(int client_x, int client_y) {
    XTestFakeMotionEvent(input_, -1, kWindow.left + client_x, kWindow.top + client_y, CurrentTime);
    XFlush(input_);
  }
  // The window's surface at a point of the view, once it is |wanted|.
  bool ViewShows(int x, int y, const std::function<bool(uint32_t)>& wanted) {
    return WaitForSurface(kControl.left + x, kControl.top + y, wanted);
  }

  const ui::UiRect kWindow{60, 40, 60 + 720, 40 + 560};
  ui::UiRect kControl;
};

TEST_F(CefControlScaleTest, ThePageFillsTheViewAtTheDisplaysScaleAndTakesInputThere) {
  for (const int percent : {200, 150}) {
    SCOPED_TRACE(std::to_string(percent) + " %");
    const double scale = percent / 100.0;
    const auto at = [scale](double css) { return static_cast<int>(css * scale); };
    OpenScaledPage(percent, "/scaled.html");
    const auto blue = [](uint32_t p) { return Blue(p) > 240 && Red(p) < 20 && Green(p) < 20; };
    const auto green = [](uint32_t p) { return Green(p) > 140 && Red(p) < 20 && Blue(p) < 20; };
    // The picture reaches the view's bottom right corner.
    EXPECT_TRUE(ViewShows(kControl.Width() - 2, kControl.Height() - 2, blue));
    EXPECT_TRUE(OnUi([this] { return control_->ViewPixelAt(kControl.Width() - 2, kControl.Height() - 2); }) != 0u);
    // The field is drawn at its place times the scale.
    EXPECT_TRUE(ViewShows(at(200) + 3, at(60) + 3, green));
    EXPECT_TRUE(ViewShows(at(300) - 3, at(100) - 3, green));
    EXPECT_TRUE(ViewShows(at(300) + 3, at(100) + 3, blue));
    if (percent == 200) {
      // Sharp: the half-pixel line is one black device pixel between white.
      EXPECT_TRUE(ViewShows(20, 10, [](uint32_t p) { return Red(p) < 40 && Green(p) < 40 && Blue(p) < 40; }));
      EXPECT_TRUE(ViewShows(18, 10, [](uint32_t p) { return Red(p) > 230 && Green(p) > 230; }));
      EXPECT_TRUE(ViewShows(22, 10, [](uint32_t p) { return Red(p) > 230 && Green(p) > 230; }));
    }
    // The line goes: the list is found where the view's picture and the
    // engine's picture with the list differ, and the two draw a line that
    // thin a little apart.
    Eval("document.getElementById('line').remove(); 1");
    EXPECT_TRUE(ViewShows(at(10), 10, [](uint32_t p) { return Red(p) > 230 && Green(p) > 230; }));
    // A click at the field's drawn middle focuses it.
    MoveToScaled(kControl.left + at(250), kControl.top + at(80));
    Button(1);
    EXPECT_TRUE(WaitForEval("String(document.activeElement.id)", "i"));

    // The drop-down's list opens below it at the scale, and a press on its
    // third row picks it.
    MoveToScaled(kControl.left + at(60), kControl.top + at(70));
    Button(1);
    jov_comp::ViewRect list;
    ASSERT_TRUE(WaitOnUi([this, &list] {
      list = control_->popup_rect();
      return !list.IsEmpty();
    })) << "the list does not show";
    EXPECT_TRUE(Near(list.x, at(20), 2)) << list.x;
    EXPECT_GE(list.y, at(75));
    EXPECT_LE(list.y, at(90));
    EXPECT_GE(list.width, at(150));
    EXPECT_GE(list.height, at(4 * 12));
    const int row_height = list.height / 4;
    MoveToScaled(kControl.left + list.x + list.width / 2, kControl.top + list.y + row_height * 2 + row_height / 2);
    Button(1);
    EXPECT_TRUE(WaitForEval("document.getElementById('s').value", "opt 2"));
    EXPECT_TRUE(WaitOnUi([this] { return control_->popup_rect().IsEmpty(); }));
    OnUi([this] {
      platform::DestroyWindow(window_->GetHWND());
      window_.reset();
    });
    last_status_ = 0;
  }
}

// A page's file input, answered by the desktop's chooser when no closure
// takes the question: the chooser is asked for what the input accepts, and
// the files it answers land in the input, whose change handler runs.
TEST_F(CefControlTest, AFileInputIsAnsweredByTheDesktopChooser) {
  const std::string first = temp_->File("chosen.txt"), second = temp_->File("second.txt");
  std::ofstream(first) << "one";
  std::ofstream(second) << "two";
  std::ofstream(stubs_ + "/answer") << first << "\n" << second << "\n";
  OpenPage("/files.html");
  MoveTo(kControlRect.left + 40, kControlRect.top + 40);
  Button(1);
  EXPECT_TRUE(WaitForEval("picked", "chosen.txt,second.txt"));
  const std::string args = ReadFile(stubs_ + "/zenity_args");
  EXPECT_NE(args.find("--file-selection\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--multiple\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--file-filter=*.txt\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--attach="), std::string::npos) << args;

  // A chooser closed without an answer leaves the input as it was.
  std::filesystem::remove(stubs_ + "/answer");
  std::filesystem::remove(stubs_ + "/zenity_args");
  Button(1);
  ASSERT_TRUE(WaitOnUi([] { return std::filesystem::exists(stubs_ + "/zenity_args"); }));
  EXPECT_EQ(Eval("Array.from(document.getElementById('f').files).map(f => f.name).join(',')"),
            "chosen.txt,second.txt");
}

// A closure that takes the question answers it from a thread of its own;
// the desktop's chooser is not asked.
TEST_F(CefControlTest, AFileDialogClosureAnswersForTheChooser) {
  const std::string file = temp_->File("by-closure.txt");
  std::ofstream(file) << "x";
  std::filesystem::remove(stubs_ + "/zenity_args");
  std::vector<std::thread> answers;
  jov_comp::FileDialogMode mode = jov_comp::FileDialogMode::kOpenFolder;
  OpenPage("/file.html");
  OnUi([&] {
    control_->AttachFileDialog([&, file](const jov_comp::FileDialogParams& params,
                                         const jov_comp::FileDialogCallbackPtr& callback) {
      mode = params.mode;
      answers.emplace_back([callback, file] { callback->Continue({file}); });
      return true;
    });
  });
  MoveTo(kControlRect.left + 40, kControlRect.top + 40);
  Button(1);
  EXPECT_TRUE(WaitForEval("picked", "by-closure.txt"));
  EXPECT_EQ(OnUi([&] { return mode; }), jov_comp::FileDialogMode::kOpen);
  EXPECT_FALSE(std::filesystem::exists(stubs_ + "/zenity_args"));
  OnUi([&] { control_->AttachFileDialog(nullptr); });
  for (std::thread& t : answers) t.join();
}

// The request questions: a cancelled resource does not load, a cancelled
// navigation leaves the page where it was; a scheme the engine does not load
// reaches the protocol question and, when allowed, the desktop's opener; a
// download is reported and ends cancelled.
TEST_F(CefControlTest, TheEnginesQuestionsReachTheirClosures) {
  std::vector<std::string> loads, browses, protocols;
  std::vector<std::string> downloads;
  const auto attach = [&](CefControl* control) {
    control->AttachBeforeResourceLoad([&](const jov_comp::ResourceRequest& request, bool) {
      loads.push_back(request.resource_type + " " + request.url);
      return request.url.find("blocked") != std::string::npos ? jov_comp::ResourceLoadAnswer::kCancel
                                                               : jov_comp::ResourceLoadAnswer::kContinue;
    });
    control->AttachBeforeBrowse([&](const jov_comp::BrowserPtr&, const jov_comp::FrameInfo& frame,
                                    const jov_comp::ResourceRequest& request, bool is_redirect) {
      browses.push_back(request.url + (frame.is_main ? " main" : " sub") + (is_redirect ? " redirect" : ""));
      return request.url.find("/b.html") != std::string::npos;
    });
    control->AttachProtocolExecution([&](const jov_comp::BrowserPtr&, const std::string& url, bool& allow) {
      protocols.push_back(url);
      allow = true;
    });
    control->AttachDownloadUpdated([&](const jov_comp::BrowserPtr&, const jov_comp::DownloadItem& item) {
      downloads.push_back(item.suggested_name + ":" + item.state);
    });
  };
  attach_before_load_ = attach;
  OpenPage("/questions.html");
  const std::string page = server_->BaseUrl() + "/questions.html";
  EXPECT_TRUE(WaitForEval("String(window.imageFailed)", "true"));
  EXPECT_TRUE(OnUi([&] {
    return std::find(loads.begin(), loads.end(), "Document " + page) != loads.end() &&
           std::find(loads.begin(), loads.end(), "Image " + server_->BaseUrl() + "/blocked.png") != loads.end() &&
           std::find(browses.begin(), browses.end(), page + " main") != browses.end();
  }));
  EXPECT_FALSE(server_->WaitForRequest(
      [](const testsrv::RequestRecord& r) { return r.path == "/blocked.png"; }, 0));

  Eval("document.getElementById('b').click()");
  EXPECT_TRUE(WaitOnUi([&] {
    return std::find(browses.begin(), browses.end(), server_->BaseUrl() + "/b.html main") != browses.end();
  }));
  EXPECT_EQ(Eval("location.href"), page);

  std::filesystem::remove(stubs_ + "/opened");
  Eval("document.getElementById('s').click()");
  EXPECT_TRUE(WaitOnUi([] { return std::filesystem::exists(stubs_ + "/opened"); }));
  EXPECT_EQ(ReadFile(stubs_ + "/opened"), "steam://run/42");
  EXPECT_EQ(OnUi([&] { return protocols; }), std::vector<std::string>{"steam://run/42"});

  Eval("document.getElementById('d').click()");
  EXPECT_TRUE(WaitOnUi([&] {
    return std::find(downloads.begin(), downloads.end(), "file.bin:canceled") != downloads.end();
  })) << OnUi([&] { return downloads.size(); });
  OnUi([this] {
    control_->AttachBeforeResourceLoad(nullptr);
    control_->AttachBeforeBrowse(nullptr);
    control_->AttachProtocolExecution(nullptr);
    control_->AttachDownloadUpdated(nullptr);
  });
}

// Each cursor a page asks for shows as the X cursor of its kind, in the top
// document and in a frame, and again when the pointer comes back from the
// frame.
TEST_F(CefControlTest, EachCursorKindOfThePageShowsItsXCursor) {
  OpenPage("/cursors.html");
  struct Case {
    int x, y;
    const char* shown;
  };
  std::vector<Case> cases;
  const char* const expected[] = {
      "pointer",   "text",      "move",      "n-resize",  "s-resize",    "e-resize",
      "w-resize",  "ne-resize", "nw-resize", "se-resize", "sw-resize",   "ew-resize",
      "ns-resize", "nesw-resize", "nwse-resize", "wait",  "progress",    "not-allowed",
      "crosshair", "help",      "grab",      "grabbing",  "none",        "help"};
  for (size_t i = 0; i < std::size(expected); ++i)
    cases.push_back({static_cast<int>(i % kCursorColumns) * kCursorCell + kCursorCell / 2,
                     static_cast<int>(i / kCursorColumns) * kCursorCell + kCursorCell / 2,
                     expected[i]});
  const int frame_y = 3 * kCursorCell + kCursorCell / 2;
  cases.push_back({60, frame_y, "grabbing"});   // the frame's cells
  cases.push_back({220, frame_y, "wait"});
  cases.push_back({20, 20, "pointer"});         // back in the top document
  cases.push_back({2 * kCursorCell + 20, 2 * kCursorCell + 20, "crosshair"});
  for (const Case& c : cases) {
    MoveTo(kControlRect.left + c.x, kControlRect.top + c.y);
    EXPECT_TRUE(WaitForCursor(c.shown)) << c.shown << " at " << c.x << "," << c.y << ": shown "
                                        << ShownCursor();
  }
  // Off the view, the window's own arrow.
  MoveTo(kControlRect.left - 10, kControlRect.top + 10);
  EXPECT_TRUE(WaitForCursor("default")) << ShownCursor();
}

// A drag cut short by the window losing the mouse (the capture taken away,
// or the mode cancelled) ends with a release on the page; the button's own
// later release is not sent again.
TEST_F(CefControlTest, ALostCaptureReleasesTheButtonOnThePage) {
  const std::function<void(platform::HWND)> cuts[] = {
      [](platform::HWND) { platform::ReleaseCapture(); },
      [](platform::HWND hwnd) { platform::SendMessage(hwnd, platform::WM_CANCELMODE, 0, 0); },
  };
  int round = 0;
  for (const auto& cut : cuts) {
    SCOPED_TRACE(round++);
    last_status_ = 0;
    OpenPage("/buttons.html");
    MoveTo(kControlRect.left + 40, kControlRect.top + 50);
    XTestFakeButtonEvent(input_, 1, True, CurrentTime);
    XFlush(input_);
    ASSERT_TRUE(WaitForEval("log.join(' ')", "mousedown:0:1@40,50"));
    MoveTo(kControlRect.left + 70, kControlRect.top + 60);  // dragging
    ASSERT_TRUE(WaitForEval("String(window.at)", "70,60"));
    EXPECT_TRUE(WaitOnUi([] { return platform::GetCapture() != nullptr; }));
    OnUi([this, cut] { cut(window_->GetHWND()); });
    EXPECT_TRUE(WaitForEval("log.join(' ')", "mousedown:0:1@40,50 mouseup:0:1@70,60"));
    XTestFakeButtonEvent(input_, 1, False, CurrentTime);
    XFlush(input_);
    // A click after it shows that nothing came between.
    MoveTo(kControlRect.left + 90, kControlRect.top + 90);
    Button(1);
    EXPECT_TRUE(WaitForEval("log.join(' ')",
                            "mousedown:0:1@40,50 mouseup:0:1@70,60 mousedown:0:1@90,90 mouseup:0:1@90,90"));
    TearDown();
  }
}

// Developer tools: a view meant for them makes no browser until they are
// shown in it; then it shows the engine's inspector of the other view's
// page, connected to it, also when asked before that page existed.
TEST_F(CefControlTest, DevToolsShowTheInspectorInTheirViewOnlyWhenAttached) {
  CefControl* debug = nullptr;
  OnUi([&] {
    window_ = std::make_unique<WebWindow>();
    const platform::HWND hwnd = window_->Create(nullptr, u"web", 0, 0, true, kWindowRect);
    window_->AttachWindowHandle(hwnd);
    auto* root = new ui::Box;
    window_->AttachRoot(root);
    debug = new CefControl;
    control_ = new CefControl;
    for (CefControl* view : {debug, control_}) {
      view->SetFixedWidth(kControlRect.Width(), false, false);
      view->SetFixedHeight(kControlRect.Height(), false);
      root->Add(view);
    }
    control_->AttachLoadEnd([this](int status) { last_status_ = status; });
    platform::ShowWindow(hwnd, platform::SW_SHOW);
  });
  // Nothing shown in either view: no browser at all.
  EXPECT_TRUE(OnUi([&] { return !debug->GetBrowser() && CefManager::GetInstance()->browser_count() == 0; }));
  EXPECT_FALSE(OnUi([&] { return control_->AttachDevTools(control_); })) << "a view cannot show its own tools";
  OnUi([&] {
    EXPECT_TRUE(control_->AttachDevTools(debug));  // before the page's browser exists
    control_->LoadURL(server_->BaseUrl() + "/a.html");
  });
  ASSERT_TRUE(WaitOnUi([this] { return last_status_ == 200; }));
  ASSERT_TRUE(WaitOnUi([&] { return debug->GetURL().find("/devtools/inspector.html?ws=") != std::string::npos; }))
      << OnUi([&] { return debug->GetURL(); });
  EXPECT_TRUE(OnUi([&] { return control_->IsAttachedDevTools(); }));
  // The engine listens on the one port the system picked for its tools,
  // which is never the port desktop browsers use for theirs.
  const auto [engine, port] = OnUi([] {
    return std::make_pair(CefManager::GetInstance()->engine_pid(), CefManager::GetInstance()->dev_tools_port());
  });
  EXPECT_GT(port, 0);
  EXPECT_NE(port, 9222);
  EXPECT_EQ(browser_test::ListeningPortsOf(engine), std::set<int>{port});
  // The inspector is connected to the page: it names it in its title.
  const std::string wanted = "DevTools - " + server_->BaseUrl().substr(7) + "/a.html";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  std::string title;
  while (std::chrono::steady_clock::now() < deadline && title != wanted) {
    auto result = std::make_shared<std::promise<std::string>>();
    auto future = result->get_future();
    OnUi([&, result] {
      debug->GetHandler()->EvaluateScript(debug->GetBrowser(), "document.title",
                                          [result](const Json::Value* value) {
                                            result->set_value(value ? (*value)["value"].asString() : "");
                                          });
    });
    title = future.get();
    if (title != wanted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(title, wanted);
  // Detached, the view leaves the inspector.
  OnUi([&] { control_->DetachDevTools(); });
  EXPECT_FALSE(OnUi([&] { return control_->IsAttachedDevTools(); }));
  EXPECT_TRUE(WaitOnUi([&] { return debug->GetURL() == "about:blank"; }));
}

// A browser the engine refuses to make (or to attach to) is asked for once
// more; refused again, the view stays without one until the next page asks.
TEST_F(CefControlTest, ABrowserTheEngineRefusedIsAskedForAgain) {
  struct Case {
    const char* refused;
    int times;
  };
  for (const Case& c : {Case{"Target.createTarget", 1}, Case{"Target.attachToTarget", 1},
                        Case{"Target.createTarget", 2}, Case{"Target.attachToTarget", 2}}) {
    SCOPED_TRACE(std::string(c.refused) + " refused " + std::to_string(c.times) + " times");
    last_status_ = 0;
    OnUi([&c] { CefManager::GetInstance()->RefuseCommandsForTesting(c.refused, c.times); });
    OpenWindow();
    if (c.times > 1) {
      OnUi([this] { control_->ReCreateBrowser(); });
      // Both refusals answered: no browser, and none being made.
      ASSERT_TRUE(WaitOnUi([this, &c] {
        return CefManager::GetInstance()->RefusalsLeftForTesting(c.refused) == 0 &&
               !control_->IsCreatingBrowser();
      }));
      EXPECT_FALSE(OnUi([this] { return control_->GetBrowser() != nullptr; }));
      EXPECT_EQ(OnUi([] { return CefManager::GetInstance()->browser_count(); }), 0);
    }
    LoadPage("/a.html");
    EXPECT_EQ(OnUi([] { return CefManager::GetInstance()->browser_count(); }), 1);
    TearDown();
  }
}

// The desktop's clipboard and primary selection, read and written by the
// test on connections of its own: a page's copy, cut and selection reach
// them, and Ctrl+V, Shift+Insert and the middle button paste from them,
// not from the engine's own clipboard.
class CefControlClipboardTest : public CefControlTest {
 protected:
  void SetUp() override {
    CefControlTest::SetUp();
    if (IsSkipped()) return;
    desktop_ = std::make_unique<platform::X11Clipboard>();
    primary_ = std::make_unique<platform::X11Clipboard>(std::string(), "PRIMARY");
    ASSERT_TRUE(desktop_->IsOpen() && primary_->IsOpen());
  }
  // Waits until |selection| holds |wanted|.
  bool WaitForText(platform::X11Clipboard& selection, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    std::optional<std::string> text;
    while (std::chrono::steady_clock::now() < deadline) {
      text = selection.GetText();
      if (text == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the selection holds " << text.value_or("<nothing>") << ", not " << wanted;
    return false;
  }
  // Clicks into the field |id| (its place in the view given) and waits for
  // the focus.
  void FocusField(const std::string& id, int view_x, int view_y) {
    MoveTo(kControlRect.left + view_x, kControlRect.top + view_y);
    Button(1);
    ASSERT_TRUE(WaitForEval("String(document.activeElement && document.activeElement.id)", id));
  }

  std::unique_ptr<platform::X11Clipboard> desktop_;
  std::unique_ptr<platform::X11Clipboard> primary_;
};

TEST_F(CefControlClipboardTest, CopiesAndCutsOfThePageReachTheDesktop) {
  OpenPage("/clipboard.html");
  struct Case {
    const char* name;
    const char* field;
    int y;
    KeySym key;
    const char* copied;
    const char* left;  // the field's value afterwards
  };
  const Case cases[] = {
      {"a copy", "a", 20, XK_c, "coupon-7731", "coupon-7731"},
      {"a cut", "b", 55, XK_x, "cut me", ""},
      {"a copy whose handler sets its own text", "c", 90, XK_c, "from the page's handler", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(desktop_->SetText("from-desktop-123"));
    FocusField(c.field, 40, c.y);
    TapWith(XK_Control_L, XK_a);
    TapWith(XK_Control_L, c.key);
    EXPECT_TRUE(WaitForText(*desktop_, c.copied));
    EXPECT_EQ(Eval(std::string("document.getElementById('") + c.field + "').value"), c.left);
  }
  // A button of the page that writes the clipboard itself.
  ASSERT_TRUE(desktop_->SetText("from-desktop-123"));
  MoveTo(kControlRect.left + 60, kControlRect.top + 225);
  Button(1);
  EXPECT_TRUE(WaitForText(*desktop_, "coupon-from-button"));
  EXPECT_EQ(Eval("document.title"), "written");
  // A password field's text never leaves it, by a copy or as a selection.
  // What a copy or a selection gives travels from the page to the view one
  // task after its key; a title the page sets in a task after the keys went
  // up travels the same way behind it. Once the view has that title, the
  // keys' copy and selection have reached the view, or never will: the
  // desktop still holds its own texts.
  ASSERT_TRUE(desktop_->SetText("from-desktop-123"));
  ASSERT_TRUE(primary_->SetText("selected elsewhere"));
  auto title = std::make_shared<std::u16string>();
  OnUi([this, title] { control_->AttachTitleChange([title](const std::u16string& t) { *title = t; }); });
  FocusField("p", 40, 125);
  Eval("window.keyups = 0; window.addEventListener('keyup', () => keyups++); 1");
  TapWith(XK_Control_L, XK_a);
  TapWith(XK_Control_L, XK_c);
  ASSERT_TRUE(WaitForEval("String(keyups)", "4"));
  Eval("setTimeout(() => { document.title = 'after the keys'; }, 0); 1");
  ASSERT_TRUE(WaitOnUi([title] { return *title == u"after the keys"; })) << "the view never had the page's title";
  EXPECT_EQ(desktop_->GetText(), "from-desktop-123");
  EXPECT_EQ(primary_->GetText(), "selected elsewhere");
}

TEST_F(CefControlClipboardTest, PastesTakeTheDesktopsText) {
  OpenPage("/clipboard.html");
  // The engine's own clipboard holds something else: the page's copy.
  ASSERT_TRUE(desktop_->SetText("before the copy"));
  FocusField("a", 40, 20);
  TapWith(XK_Control_L, XK_a);
  TapWith(XK_Control_L, XK_c);
  ASSERT_TRUE(WaitForText(*desktop_, "coupon-7731"));
  ASSERT_TRUE(desktop_->SetText("from-desktop-123"));
  FocusField("e", 40, 160);
  TapWith(XK_Control_L, XK_v);
  EXPECT_TRUE(WaitForEval("document.getElementById('e').value", "from-desktop-123"));
  ASSERT_TRUE(desktop_->SetText(" and Ã©ð"));
  TapWith(XK_Shift_L, XK_Insert);
  EXPECT_TRUE(WaitForEval("document.getElementById('e').value", "from-desktop-123 and Ã©ð"));
  // The page sees the text come in.
  EXPECT_EQ(Eval("String(inputs)"), "2");
}

TEST_F(CefControlClipboardTest, ASelectionBecomesPrimaryAndTheMiddleButtonPastesIt) {
  OpenPage("/clipboard.html");
  // A double click selects a word of the page: the desktop's primary
  // selection, and the engine's own.
  MoveTo(kControlRect.left + 40, kControlRect.top + 195);
  DoubleClick(1);
  ASSERT_TRUE(WaitForText(*primary_, "selectable"));
  // Another program selects something: the middle button pastes that.
  ASSERT_TRUE(primary_->SetText("from-primary"));
  MoveTo(kControlRect.left + 40, kControlRect.top + 160);
  Button(2);
  EXPECT_TRUE(WaitForEval("document.getElementById('e').value", "from-primary"));
  EXPECT_EQ(Eval("String(document.activeElement.id)"), "e");
}

// A page taller than the view shows the engine's scroll bar at the view's
// right edge; dragging its thumb scrolls the page.
TEST_F(CefControlTest, ATallPageShowsAScrollBarThatDrags) {
  OpenPage("/tall900.html");
  // The thumb: a run of grey in the bar's column, longer than the arrows'
  // glyphs; it starts near the top.
  const int bar_x = kControlRect.right - 7;
  const auto grey = [](uint32_t p) {
    return Red(p) < 210 && Near(Red(p), Green(p), 8) && Near(Green(p), Blue(p), 8);
  };
  constexpr int kThumbRun = 20;
  int thumb_y = -1;
  ASSERT_TRUE(WaitOnUi([&] {
    thumb_y = -1;
    ui::IRenderContext* render = window_->GetRenderContext();
    if (render == nullptr || render->GetBits() == nullptr || control_->painted_frame_count() == 0) return false;
    const auto* bits = reinterpret_cast<const uint32_t*>(render->GetBits());
    int run = 0;
    for (int y = kControlRect.top; y < kControlRect.bottom && thumb_y < 0; ++y) {
      run = grey(bits[static_cast<size_t>(y) * render->GetWidth() + bar_x]) ? run + 1 : 0;
      if (run == kThumbRun) thumb_y = y - kThumbRun + 1;
    }
    return thumb_y >= 0 && thumb_y < kControlRect.top + 40;
  })) << "no scroll bar thumb at the top of the view's right column";
  // Away from the bar the page's own white shows.
  EXPECT_TRUE(WaitForSurface(kControlRect.left + 100, thumb_y,
                             [](uint32_t p) { return Red(p) > 240 && Green(p) > 240 && Blue(p) > 240; }));
  MoveTo(bar_x, thumb_y + 4);
  XTestFakeButtonEvent(input_, 1, True, CurrentTime);
  for (int step = 1; step <= 10; ++step) MoveTo(bar_x, thumb_y + 4 + step * 10);
  XFlush(input_);
  // The button stays down until the page has followed the drag: a release
  // that reaches the engine before the last moves ends the drag short of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  int scrolled = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    scrolled = std::atoi(Eval("String(window.scrollY)").c_str());
    if (scrolled >= 200) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XTestFakeButtonEvent(input_, 1, False, CurrentTime);
  XFlush(input_);
  EXPECT_GE(scrolled, 200) << "a drag of 100 pixels over a 240-pixel bar moves a 900-pixel page";
}

TEST_F(CefControlTest, MainUrlChangesIgnoreTheFragment) {
  OpenPage("/a.html");
  std::vector<std::string> main_changes;
  int url_changes = 0;
  OnUi([&] {
    control_->AttachMainUrlChange([&](const std::string& old_url, const std::string& new_url) {
      main_changes.push_back(old_url + " -> " + new_url);
    });
    control_->AttachUrlChange([&](const std::u16string&) { ++url_changes; });
  });
  const std::string a = server_->BaseUrl() + "/a.html";
  Eval("location.hash = 'part'");
  ASSERT_TRUE(WaitOnUi([&] { return control_->GetURL() == a + "#part"; }));
  EXPECT_TRUE(OnUi([&] { return main_changes.empty() && url_changes == 1; }));
  last_status_ = 0;
  OnUi([&] { control_->LoadURL(server_->BaseUrl() + "/b.html"); });
  ASSERT_TRUE(WaitOnUi([&] { return !main_changes.empty(); }));
  EXPECT_EQ(OnUi([&] { return main_changes.front(); }),
            a + "#part -> " + server_->BaseUrl() + "/b.html");
  OnUi([&] {
    control_->AttachMainUrlChange(nullptr);
    control_->AttachUrlChange(nullptr);
  });
}

TEST_F(CefControlTest, ControlGoneBeforeItsBrowserLeavesNothingBehind) {
  const auto pages = [] {
    auto count = std::make_shared<std::promise<int>>();
    auto future = count->get_future();
    OnUi([count] {
      CefManager::GetInstance()->SendCommand(
          "Target.getTargets", Json::Value(Json::objectValue), "",
          [count](const Json::Value* result, const Json::Value*) {
            int n = 0;
            if (result)
              for (const Json::Value& target : (*result)["targetInfos"])
                if (target["type"].asString() == "page") ++n;
            count->set_value(result ? n : -1);
          });
    });
    return future.get();
  };
  // The engine's own first page, which no control owns.
  const int before = pages();
  OnUi([this] {
    window_ = std::make_unique<WebWindow>();
    const platform::HWND hwnd = window_->Create(nullptr, u"web", 0, 0, true, kWindowRect);
    window_->AttachWindowHandle(hwnd);
    auto* root = new ui::Box;
    window_->AttachRoot(root);
    auto* control = new CefControl;
    root->Add(control);
    control->LoadURL(server_->BaseUrl() + "/colour.html");
    // Gone at once: the engine is still making its browser.
    root->Remove(control);
    window_->OnDelayedDestroy();
    platform::ShowWindow(hwnd, platform::SW_SHOW);
  });
  // The window's messages find no filter of the control any more.
  MoveTo(60, 60);
  Button(1);
  // The browser that arrives late is closed: the engine keeps no page of
  // the control's. Its creation is answered first, so a page count taken
  // after a later command has its answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  int left = pages();
  while (left != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = pages();
  }
  EXPECT_EQ(left, before);
  EXPECT_EQ(OnUi([] { return CefManager::GetInstance()->browser_count(); }), 0);
}

}  // namespace
