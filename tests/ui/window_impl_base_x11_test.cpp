// A skinned window on the X server: started with a skin folder on disk, it
// builds its tree from the folder's XML, is mapped, and its own picture (the
// skin's red body inside the shadow) reaches the window's pixels. Needs a
// display (the tests run on a display of their own).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "base/framework/message_loop.h"
#include "platform/clock/clock.h"
#include "platform/message/message_api.h"
#include "platform/text/utf_conversion.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window_shape.h"
#include "platform/window/alpha_shape.h"
#include "tests/support/pump_until.h"
#include "ui/control.h"
#include "ui/global_manager.h"
#include "ui/timer_manager.h"
#include "ui/window_impl_base.h"

namespace ui {
namespace {

constexpr char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30" sizebox="4,4,4,4">
  <VBox bkcolor="red">
    <Control name="body"/>
  </VBox>
</Window>
)";

class SkinnedWindow : public WindowImplBase {
 public:
  explicit SkinnedWindow(bool* deleted, std::u16string skin_file = u"skin.xml")
      : deleted_(deleted), skin_file_(std::move(skin_file)) {}
  ~SkinnedWindow() override { *deleted_ = true; }
  std::u16string GetWindowClassName() const override { return u"SkinnedWindowX11Test"; }
  std::u16string GetSkinFolder() override { return u"main"; }
  std::u16string GetSkinFile() override { return skin_file_; }

 private:
  bool* deleted_;
  std::u16string skin_file_;
};

using testing_support::PumpUntil;

bool IsMapped(Display* display, ::Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The colour (no alpha) of one pixel of the window's own contents.
unsigned long PixelAt(Display* display, ::Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

TEST(WindowImplBaseX11Test, SkinFolderWindowIsMappedAndShowsItsOwnPicture) {
  const char* display_name = std::getenv("DISPLAY");
  if (display_name == nullptr || *display_name == '\0') {
    GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
  }
  char pattern[] = "/tmp/window_impl_base_x11_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "main");
  std::ofstream(root / "main" / "skin.xml") << kSkin;

  kbase::MessageLoop loop;
  auto backend = platform::x11::X11Backend::Open(platform::x11::X11Backend::Options{});
  ASSERT_NE(backend, nullptr);
  platform::InstallWindowBackend(backend.get());
  GlobalManager::Startup(platform::UTF8ToUTF16(root.string() + "/"), nullptr, u"", u"en");
  GlobalManager::AddTextColor(u"red", 0xFFFF0000);
  Display* probe = platform::x11::OpenDisplay();
  ASSERT_NE(probe, nullptr);

  bool deleted = false;
  auto* window = new SkinnedWindow(&deleted);
  const platform::HWND hwnd = window->Create(nullptr, u"skinned", 0, 0, true, UiRect{100, 100, 428, 328});
  ASSERT_NE(hwnd, nullptr);
  window->CenterWindow();
  platform::ShowWindow(hwnd, platform::SW_SHOWNORMAL);
  const auto native = static_cast<::Window>(platform::GetNativeWindow(hwnd));
  ASSERT_NE(native, 0u);
  EXPECT_TRUE(PumpUntil([&] { return IsMapped(probe, native); }));
  // The body is red once the fade-in has brought the picture to full alpha;
  // the shadow margin (14 pixels) is not.
  const Control* body = window->FindControlByName(u"body");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(PumpUntil([&] {
    const UiRect pos = body->GetPos(true);
    return !pos.IsEmpty() && PixelAt(probe, native, (pos.left + pos.right) / 2,
                                     (pos.top + pos.bottom) / 2) == 0xFF0000ul;
  }));
  EXPECT_NE(PixelAt(probe, native, 2, 2), 0xFF0000ul);

  platform::DestroyWindow(hwnd);
  EXPECT_TRUE(deleted);
  XCloseDisplay(probe);
  GlobalManager::RemoveAllTextColors();
  GlobalManager::Shutdown();
  TimerManager::GetInstance()->Shutdown();
  platform::InstallWindowBackend(nullptr);
  backend.reset();
  std::filesystem::remove_all(root);
}

// A window without the shadow, a translucent veil (a quarter opaque black)
// above its red body.
constexpr char kVeiledSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window shadowattached="false" size="300,200" caption="0,0,0,30">
  <VBox>
    <Control name="veil" bkcolor="veil" height="60"/>
    <VBox bkcolor="red">
      <Control name="body"/>
    </VBox>
  </VBox>
</Window>
)";

// The colour (no alpha) of one pixel of the screen, as it is shown.
unsigned long ScreenPixelAt(Display* display, int x, int y) {
  return PixelAt(display, DefaultRootWindow(display), x, y);
}

// The premultiplied ARGB of one pixel of our 32-bit window's own picture.
unsigned long WindowArgbAt(Display* display, ::Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

bool CloseColours(unsigned long a, unsigned long b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const long ca = static_cast<long>((a >> shift) & 0xFF);
    const long cb = static_cast<long>((b >> shift) & 0xFF);
    if (std::labs(ca - cb) > 3) return false;
  }
  return true;
}

constexpr unsigned long kGrey = 0x808080ul;

// A plain grey window that covers the top-left of the screen, beneath ours.
::Window MapGreyWindow(Display* display) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = kGrey;
  attributes.override_redirect = True;
  const ::Window grey = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 900, 700, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XMapWindow(display, grey);
  XSync(display, False);
  return grey;
}

// A compositing manager of our own on the test's display; ended by its pid.
pid_t StartCompositor() {
  char program[] = "xcompmgr";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

bool CompositorRunning(Display* display) {
  const Atom selection = XInternAtom(display, "_NET_WM_CM_S0", False);
  return XGetSelectionOwner(display, selection) != None;
}

// Without a compositing manager the translucent parts of our window (the
// shadow margin, a veil) are cut away and show the grey window beneath, not
// black; once a manager runs the cut is dropped and the veil is blended over
// the grey as the picture says; when it goes the cut is back.
// A shown skinned window of the test and where it lies on the screen.
struct ShownWindow {
  SkinnedWindow* window = nullptr;
  platform::HWND hwnd = nullptr;
  ::Window native = 0;
  platform::Rect rect;
  bool deleted = false;
};

// Shows the window at a place and waits until its body shows red there.
void ShowAt(ShownWindow& shown, const std::u16string& skin_file, int left, Display* probe) {
  shown.window = new SkinnedWindow(&shown.deleted, skin_file);
  shown.hwnd = shown.window->Create(nullptr, u"skinned", 0, 0, true, UiRect{left, 100, left + 328, 328});
  ASSERT_NE(shown.hwnd, nullptr);
  platform::ShowWindow(shown.hwnd, platform::SW_SHOWNORMAL);
  shown.native = static_cast<::Window>(platform::GetNativeWindow(shown.hwnd));
  const Control* body = shown.window->FindControlByName(u"body");
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    const UiRect pos = body->GetPos(true);
    if (pos.IsEmpty() || !IsMapped(probe, shown.native) || !platform::GetWindowRect(shown.hwnd, &shown.rect)) {
      return false;
    }
    return ScreenPixelAt(probe, shown.rect.left + (pos.left + pos.right) / 2,
                         shown.rect.top + (pos.top + pos.bottom) / 2) == 0xFF0000ul;
  }));
}

// Without a compositing manager the translucent parts of our windows (the
// shadow margin, a veil) are cut away and show the grey window beneath, not
// black; once a manager runs the cut is dropped and the veil is blended
// over the grey as its picture says; when the manager goes the cut is back.
TEST(WindowImplBaseX11Test, TranslucentPartsShowTheWindowBeneathWithOrWithoutCompositor) {
  const char* display_name = std::getenv("DISPLAY");
  if (display_name == nullptr || *display_name == '\0') {
    GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
  }
  char pattern[] = "/tmp/window_impl_base_x11_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "main");
  std::ofstream(root / "main" / "skin.xml") << kSkin;
  std::ofstream(root / "main" / "veiled.xml") << kVeiledSkin;

  kbase::MessageLoop loop;
  platform::x11::X11Backend::Options options;
  options.cut_without_compositor = true;
  auto backend = platform::x11::X11Backend::Open(options);
  ASSERT_NE(backend, nullptr);
  platform::InstallWindowBackend(backend.get());
  GlobalManager::Startup(platform::UTF8ToUTF16(root.string() + "/"), nullptr, u"", u"en");
  GlobalManager::AddTextColor(u"red", 0xFFFF0000);
  GlobalManager::AddTextColor(u"veil", 0x40000000);
  Display* probe = platform::x11::OpenDisplay();
  ASSERT_NE(probe, nullptr);
  ASSERT_FALSE(CompositorRunning(probe));
  ASSERT_FALSE(backend->HasCompositor());
  const ::Window grey = MapGreyWindow(probe);

  ShownWindow shadowed;
  ShownWindow veiled;
  ShowAt(shadowed, u"skin.xml", 50, probe);
  ShowAt(veiled, u"veiled.xml", 450, probe);
  ASSERT_LE(veiled.rect.right, 900);
  ASSERT_LE(veiled.rect.bottom, 700);
  EXPECT_TRUE(platform::x11::X11WindowShape::IsBoundingShaped(probe, shadowed.native));
  EXPECT_TRUE(platform::x11::X11WindowShape::IsBoundingShaped(probe, veiled.native));

  // The shadow margin's corner and the veil show the grey beneath. (What a
  // window holds where it is cut away cannot be read back.)
  EXPECT_EQ(ScreenPixelAt(probe, shadowed.rect.left + 2, shadowed.rect.top + 2), kGrey);
  const Control* veil = veiled.window->FindControlByName(u"veil");
  ASSERT_NE(veil, nullptr);
  const UiRect veil_pos = veil->GetPos(true);
  const int veil_x = veiled.rect.left + (veil_pos.left + veil_pos.right) / 2;
  const int veil_y = veiled.rect.top + (veil_pos.top + veil_pos.bottom) / 2;
  EXPECT_EQ(ScreenPixelAt(probe, veil_x, veil_y), kGrey);

  const pid_t compositor = StartCompositor();
  ASSERT_GT(compositor, 0) << "xcompmgr could not be started";
  EXPECT_TRUE(PumpUntil([&] {
    return CompositorRunning(probe) && backend->HasCompositor() &&
           !platform::x11::X11WindowShape::IsBoundingShaped(probe, shadowed.native) &&
           !platform::x11::X11WindowShape::IsBoundingShaped(probe, veiled.native);
  }));
  // The manager blends the premultiplied pixels over the grey.
  const auto blend = [](unsigned long argb) {
    const unsigned long alpha = argb >> 24;
    unsigned long mixed = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const unsigned long own = (argb >> shift) & 0xFF;
      mixed |= (own + ((kGrey >> shift) & 0xFF) * (255 - alpha) / 255) << shift;
    }
    return mixed;
  };
  const unsigned long veil_argb = 0x40000000ul;
  EXPECT_TRUE(CloseColours(blend(veil_argb), 0x606060ul));
  EXPECT_TRUE(PumpUntil([&] { return CloseColours(ScreenPixelAt(probe, veil_x, veil_y), blend(veil_argb)); }))
      << std::hex << ScreenPixelAt(probe, veil_x, veil_y) << " != " << blend(veil_argb);
  EXPECT_EQ(WindowArgbAt(probe, veiled.native, veil_x - veiled.rect.left, veil_y - veiled.rect.top), veil_argb);
  const unsigned long margin_argb = WindowArgbAt(probe, shadowed.native, 2, 2);
  EXPECT_LT(margin_argb >> 24, platform::AlphaShape::kShownFromAlpha);
  EXPECT_TRUE(PumpUntil([&] {
    return CloseColours(ScreenPixelAt(probe, shadowed.rect.left + 2, shadowed.rect.top + 2), blend(margin_argb));
  }));

  // The manager goes: the veil is cut away again.
  kill(compositor, SIGTERM);
  waitpid(compositor, nullptr, 0);
  EXPECT_TRUE(PumpUntil([&] {
    return !backend->HasCompositor() && platform::x11::X11WindowShape::IsBoundingShaped(probe, veiled.native) &&
           ScreenPixelAt(probe, veil_x, veil_y) == kGrey;
  }));

  platform::DestroyWindow(shadowed.hwnd);
  platform::DestroyWindow(veiled.hwnd);
  EXPECT_TRUE(shadowed.deleted);
  EXPECT_TRUE(veiled.deleted);
  XDestroyWindow(probe, grey);
  XCloseDisplay(probe);
  GlobalManager::RemoveAllTextColors();
  GlobalManager::Shutdown();
  TimerManager::GetInstance()->Shutdown();
  platform::InstallWindowBackend(nullptr);
  backend.reset();
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ui
