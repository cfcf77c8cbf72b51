// The native half of the window on the in-memory back-end with the fake
// clock: the first paint's layout and fade-in, the delayed close, the
// picture presented, the window-on-top message, centring and sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/message/message_api.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "tests/ui/control_tree_fixture.h"
#include "tests/ui/pixel_fixture.h"
#include "ui/registered_window_list.h"
#include "ui/render/i_render_context.h"

namespace ui::testing {
namespace {

// Every pixel check compares against this value; the top byte is alpha and the next byte red,
// which the fade test reads with shifts of 24 and 16.
constexpr uint32_t kRedPixel = 0xFFFF0000;

// One entry for each WM_CLOSE or kMsgWindowOnTop the window caught, with wparam kept so the close
// tests can check the code passed to Close.
struct SeenMessage {
  platform::UINT message;
  platform::WPARAM wparam;
};

// A window that records what reaches it and keeps WM_CLOSE to itself.
class RecordingWindow : public Window {
 public:
  // These two messages are recorded and answered with 0 before Window::HandleMessage sees them, so
  // the tests can count them without the base class acting on them. Paints are only counted, then
  // handed on so the window still draws.
  platform::LRESULT HandleMessage(platform::UINT message, platform::WPARAM wparam,
                                  platform::LPARAM lparam) override {
    if (message == platform::WM_CLOSE || message == kMsgWindowOnTop) {
      seen.push_back({message, wparam});
      return 0;
    }
    if (message == platform::WM_PAINT) ++paints;
    return Window::HandleMessage(message, wparam, lparam);
  }
  // A linear scan over seen: after two on-top messages and one close, Count(kMsgWindowOnTop) gives
  // 2 and Count(WM_CLOSE) gives 1.
  int Count(platform::UINT message) const {
    int n = 0;
    for (const SeenMessage& m : seen) n += m.message == message ? 1 : 0;
    return n;
  }
  std::vector<SeenMessage> seen;
  int paints = 0;
};

// A control that asks for its layout again whenever it is laid out.
class RestlessControl : public Control {
 public:
  // Every placement is counted. When restless is set, the control asks for a new layout from
  // inside its own placement; the arrange test uses this to show that the request waits for the
  // next paint instead of looping within one.
  void SetPos(UiRect rect) override {
    ++placements;
    Control::SetPos(rect);
    if (restless) ArrangeSelf();
  }
  int placements = 0;
  // This starts false, so attaching the root and the first paint lay the control out without
  // asking again.
  bool restless = false;
};

// Each test runs on the in-memory window back-end and the fake clock, and time moves only through
// Advance. Nothing fires until a later Drain dispatches what became due.
class WindowHostTest : public ControlTreeTest {
 protected:
  // The back-end is installed before Startup so every window created afterwards lands in backend_.
  // The colour "red" is registered here because RedRoot and the attribute lists name it.
  void SetUp() override {
    platform::InstallWindowBackend(&backend_);
    GlobalManager::Startup(u"/nonexistent/", nullptr, u"", u"en");
    GlobalManager::AddTextColor(u"red", kRedPixel);
  }
  // Native windows still alive are destroyed first and their messages drained while the
  // RecordingWindow objects still exist. Only then are the objects freed. The back-end is removed
  // after GlobalManager shuts down, and the base fixture tears down last.
  void TearDown() override {
    for (auto& window : windows_) {
      if (window->GetHWND() != nullptr) platform::DestroyWindow(window->GetHWND());
    }
    Drain();
    windows_.clear();
    GlobalManager::RemoveAllTextColors();
    GlobalManager::Shutdown();
    platform::InstallWindowBackend(nullptr);
    ControlTreeTest::TearDown();
  }

  // The default outer rectangle 100,100,400,300 gives a 300 x 200 client area, which is the root's
  // size in the first test. The returned pointer stays valid until windows_ is cleared.
  RecordingWindow* Open(UiRect rect = UiRect{100, 100, 400, 300}, bool layered = true,
                        platform::HWND owner = nullptr) {
    auto window = std::make_unique<RecordingWindow>();
    const platform::HWND hwnd = window->Create(owner, u"test", 0, 0, layered, rect);
    EXPECT_NE(hwnd, nullptr);
    window->AttachWindowHandle(hwnd);
    platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
    windows_.push_back(std::move(window));
    return windows_.back().get();
  }

  // Attaching a root also restarts the fade-in: alpha goes back to 0 on the next paint, which the
  // first two tests rely on.
  static Control* RedRoot(Window* window) {
    auto* root = new Box;
    root->SetBkColor(u"red");
    EXPECT_TRUE(window->AttachRoot(root));
    return root;
  }

  // Messages posted while dispatching are picked up too, so this returns only once the queue is
  // empty. Timers posted by the fake clock appear only after an Advance.
  void Drain() {
    platform::MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }

  // The back-end records its presents per native window, so the tests look them up by this key.
  platform::NativeWindow Native(Window* window) { return platform::GetNativeWindow(window->GetHWND()); }

  platform::MemoryBackend backend_;
  std::vector<std::unique_ptr<RecordingWindow>> windows_;
};

// The first Drain runs the first paint. It lays the root out to the client size and presents a
// picture with constant alpha 0, which starts the fade.
TEST_F(WindowHostTest, FirstPaintLaysOutAndFadesInLaterPaintsDoNot) {
  RecordingWindow* window = Open();
  Control* root = RedRoot(window);
  Drain();
  EXPECT_EQ(root->GetPos(true), (UiRect{0, 0, 300, 200}));
  EXPECT_FALSE(window->IsFirstLayoutPending());
  EXPECT_EQ(window->GetWindowAlpha(), 0);
  ASSERT_GE(backend_.PresentCount(Native(window)), 1);
  EXPECT_EQ(backend_.LastPicture(Native(window))->constant_alpha, 0);

  // 30 steps of 16 ms is 480 ms of fake time, long enough for the fade to reach 255.
  for (int i = 0; i < 30; ++i) {
    Advance(16);
    Drain();
  }
  EXPECT_EQ(window->GetWindowAlpha(), 255);
  const auto picture = backend_.LastPicture(Native(window));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->constant_alpha, 255);
  // Our own pixels: the root's opaque red everywhere.
  ASSERT_EQ(picture->width, 300);
  // Index 150 * width + 10 is row 150, column 10, well inside the 300 x 200 picture.
  EXPECT_EQ(picture->pixels[static_cast<size_t>(150 * picture->width + 10)], kRedPixel);

  // A repaint after the fade presents again but must leave alpha at 255.
  const int presents = backend_.PresentCount(Native(window));
  root->Invalidate();
  Drain();
  EXPECT_GT(backend_.PresentCount(Native(window)), presents);
  EXPECT_EQ(window->GetWindowAlpha(), 255);  // no second fade

  // A new root fades in again.
  RedRoot(window);
  // A full invalidate makes the next paint see the new root, and that paint starts a second fade
  // from 0.
  platform::InvalidateRect(window->GetHWND(), nullptr, false);
  Drain();
  EXPECT_EQ(window->GetWindowAlpha(), 0);
}

// The fade-in changes only the window's alpha: each step puts the picture
// drawn by the first paint on the screen again, with its pixels and a higher
// alpha, and paints nothing. A paint asked for meanwhile still comes and
// carries the fade's alpha.
TEST_F(WindowHostTest, AFadeStepPresentsTheSamePictureWithoutPaintingIt) {
  RecordingWindow* window = Open();
  RedRoot(window);
  Drain();
  const int paints = window->paints;
  int presents = backend_.PresentCount(Native(window));
  ASSERT_EQ(backend_.LastPicture(Native(window))->constant_alpha, 0);
  int alpha = 0;
  int steps = 0;
  // At most 100 steps, so a fade that stalls fails the test instead of hanging it. Steps where
  // alpha did not change are skipped, because no present is expected then.
  while (window->GetWindowAlpha() < 255 && steps < 100) {
    Advance(16);
    Drain();
    ++steps;
    if (window->GetWindowAlpha() == alpha) continue;
    alpha = window->GetWindowAlpha();
    const auto picture = backend_.LastPicture(Native(window));
    ASSERT_TRUE(picture.has_value());
    EXPECT_GT(backend_.PresentCount(Native(window)), presents) << "step " << steps;
    presents = backend_.PresentCount(Native(window));
    EXPECT_EQ(picture->constant_alpha, alpha);
    // The root's red, scaled by the window's alpha.
    const uint32_t pixel = picture->pixels[static_cast<size_t>(150 * picture->width + 10)];
    // The stored pixels are scaled by the window alpha. Full red therefore has both its alpha and
    // its red byte near alpha; at alpha 128 both bytes read 127 or 128, within the tolerance of 1.
    EXPECT_NEAR(static_cast<int>(pixel >> 24), alpha, 1) << "step " << steps;
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), alpha, 1) << "step " << steps;
  }
  EXPECT_EQ(window->GetWindowAlpha(), 255);
  // More than two changes means the fade is spread over several ticks, not done in one jump.
  EXPECT_GT(steps, 2);
  EXPECT_EQ(window->paints, paints) << "no step painted the window";

  // A new root fades in again; a paint asked for during the fade comes and
  // presents the new pixels at the fade's alpha.
  Control* root = RedRoot(window);
  platform::InvalidateRect(window->GetHWND(), nullptr, false);
  Drain();
  ASSERT_EQ(window->GetWindowAlpha(), 0);
  // Two fade ticks come due without being drained. The colour change then asks for a paint, and
  // the one Drain dispatches both the ticks and the paint.
  Advance(16);
  Advance(16);
  GlobalManager::AddTextColor(u"blue", 0xFF0000FF);
  root->SetBkColor(u"blue");
  Drain();
  const auto picture = backend_.LastPicture(Native(window));
  ASSERT_TRUE(picture.has_value());
  EXPECT_GT(window->GetWindowAlpha(), 0);
  EXPECT_EQ(picture->constant_alpha, window->GetWindowAlpha());
  const uint32_t pixel = picture->pixels[static_cast<size_t>(150 * picture->width + 10)];
  // A zero red byte with a nonzero blue byte shows the paint drew the new colour, not a replay of
  // the earlier red picture.
  EXPECT_EQ((pixel >> 16) & 0xFF, 0u) << "no red left: the new colour was painted";
  EXPECT_GT(pixel & 0xFF, 0u);
}

// A repaint of one control sends only its rectangle to the screen, and what
// the window then shows is what a repaint of the whole window shows.
TEST_F(WindowHostTest, APartialRepaintSendsItsRectangleAndLeavesTheRightPicture) {
  constexpr uint32_t kBlue = 0xFF0000FF;
  constexpr uint32_t kGreen = 0xFF00FF00;
  GlobalManager::AddTextColor(u"blue", kBlue);
  GlobalManager::AddTextColor(u"green", kGreen);
  RecordingWindow* window = Open();
  auto* root = new Box;
  root->SetBkColor(u"red");
  auto* patch = new Control;
  // The patch sits inside the red root, so a change to it touches only its own rectangle. The
  // tests read that rectangle back from GetPos rather than working it out.
  patch->ApplyAttributeList(u"width=\"50\" height=\"40\" margin=\"20,30,0,0\" bkcolor=\"blue\"");
  root->Add(patch);
  ASSERT_TRUE(window->AttachRoot(root));
  for (int i = 0; i < 30; ++i) {
    Advance(16);
    Drain();
  }
  ASSERT_EQ(window->GetWindowAlpha(), 255);
  const UiRect area = patch->GetPos();
  ASSERT_FALSE(area.IsEmpty());
  ASSERT_LT(area.Width(), 300);

  patch->SetBkColor(u"green");
  Drain();
  const auto partial = backend_.LastPicture(Native(window));
  ASSERT_TRUE(partial.has_value());
  // The partial present sends just the patch's rectangle. Pixel (250,150) lies outside it and must
  // still hold the red from the earlier full picture.
  EXPECT_EQ(partial->sent, (platform::Rect{area.left, area.top, area.right, area.bottom}));
  EXPECT_EQ(partial->pixels[static_cast<size_t>((area.top + 5) * partial->width + area.left + 5)], kGreen);
  EXPECT_EQ(partial->pixels[static_cast<size_t>(150 * partial->width + 250)], kRedPixel);

  platform::InvalidateRect(window->GetHWND(), nullptr, false);
  Drain();
  const auto whole = backend_.LastPicture(Native(window));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->sent, (platform::Rect{0, 0, 300, 200}));
  // The whole pixel buffers are compared. Any pixel that the partial present left stale shows up
  // as a difference.
  EXPECT_TRUE(whole->pixels == partial->pixels) << "the partial present left other pixels than a full one";
}

TEST_F(WindowHostTest, ClosePostsCloseThreeHundredMillisecondsAfterTheFadeStarts) {
  RecordingWindow* window = Open();
  RedRoot(window);
  Drain();
  // The close is delayed while the window fades; WM_CLOSE must not arrive at 299 ms and must
  // arrive at 300 ms.
  window->Close(7);
  Advance(299);
  Drain();
  EXPECT_EQ(window->Count(platform::WM_CLOSE), 0);
  Advance(1);
  Drain();
  ASSERT_EQ(window->Count(platform::WM_CLOSE), 1);
  EXPECT_EQ(window->seen.back().wparam, 7u);
  // A further second passes to show the delayed close is posted once, not repeated.
  Advance(1000);
  Drain();
  EXPECT_EQ(window->Count(platform::WM_CLOSE), 1);
}

TEST_F(WindowHostTest, CloseWithoutRootPostsAtOnce) {
  RecordingWindow* window = Open();
  // Without a root nothing was painted, so Close posts WM_CLOSE on the first Drain.
  window->Close(3);
  Drain();
  ASSERT_EQ(window->Count(platform::WM_CLOSE), 1);
  EXPECT_EQ(window->seen.back().wparam, 3u);
}

TEST_F(WindowHostTest, DestroyedWindowsCloseTimerDoesNothing) {
  RecordingWindow* window = Open();
  RedRoot(window);
  Drain();
  window->Close(1);
  // The window is destroyed and the object freed before its 300 ms close delay ends. The later
  // Drain must neither post to the gone handle nor touch the freed object.
  platform::DestroyWindow(window->GetHWND());
  windows_.clear();
  Advance(400);
  Drain();  // nothing posted to a window that is gone, nothing touched
  SUCCEED();
}

TEST_F(WindowHostTest, LastWindowGoingAwayPutsThePreviousOnTop) {
  RecordingWindow* first = Open();
  RecordingWindow* middle = Open();
  RecordingWindow* last = Open();
  // Opening a window sends it one on-top message.
  EXPECT_EQ(first->Count(kMsgWindowOnTop), 1);
  EXPECT_EQ(last->Count(kMsgWindowOnTop), 1);
  ASSERT_EQ(RegisteredWindowList::GetInstance().entries().size(), 3u);

  // Destroying a window that is not the last one opened sends nothing to the others. Destroying
  // the last one sends a second on-top message to the one still open.
  platform::DestroyWindow(middle->GetHWND());
  EXPECT_EQ(first->Count(kMsgWindowOnTop), 1);
  EXPECT_EQ(last->Count(kMsgWindowOnTop), 1);

  platform::DestroyWindow(last->GetHWND());
  EXPECT_EQ(first->Count(kMsgWindowOnTop), 2);
  EXPECT_EQ(RegisteredWindowList::GetInstance().entries().size(), 1u);
}

TEST_F(WindowHostTest, ArrangesEachControlAtMostOnceAPaint) {
  RecordingWindow* window = Open();
  auto* root = new Box;
  auto* restless = new RestlessControl;
  ASSERT_TRUE(root->Add(restless));
  ASSERT_TRUE(window->AttachRoot(root));
  Drain();
  restless->placements = 0;
  restless->restless = true;
  // The restless control asks for layout again, and exactly one WM_PAINT is taken from the queue.
  restless->ArrangeSelf();
  // One paint: the control is placed once and its new request waits.
  platform::MSG msg;
  ASSERT_TRUE(platform::PeekMessage(&msg, window->GetHWND(), platform::WM_PAINT,
                                    platform::WM_PAINT, platform::PM_REMOVE));
  platform::DispatchMessage(&msg);
  // Within that paint the control is placed once, and its own new request is left pending. The
  // next Drain then handles it with restless off, so placements goes to 2 and nothing stays
  // pending.
  EXPECT_EQ(restless->placements, 1);
  EXPECT_TRUE(window->IsArrangeNeeded());
  restless->restless = false;
  Drain();
  EXPECT_EQ(restless->placements, 2);
  EXPECT_FALSE(window->IsArrangeNeeded());
}

TEST_F(WindowHostTest, CentresOnTheWorkAreaOrTheOwner) {
  RecordingWindow* window = Open(UiRect{0, 0, 400, 200});
  window->CenterWindow();
  UiRect rect;
  ASSERT_TRUE(platform::GetWindowRect(window->GetHWND(), &rect));
  // (1920 - 400) / 2 = 760 and (1040 - 200) / 2 = 420.
  EXPECT_EQ(rect, (UiRect{760, 420, 1160, 620}));  // work area 1920 x 1040

  RecordingWindow* owned = Open(UiRect{0, 0, 100, 100}, true, window->GetHWND());
  owned->CenterWindow();
  ASSERT_TRUE(platform::GetWindowRect(owned->GetHWND(), &rect));
  // An owned window centres on its owner, not the work area. The owner's centre is (960,520), so a
  // 100 x 100 window starts at 910,470.
  EXPECT_EQ(rect, (UiRect{910, 470, 1010, 570}));

  // A window larger than the work area is kept inside it.
  RecordingWindow* big = Open(UiRect{0, 0, 2000, 300});
  // At 2000 wide the left edge is held at 0. The height still centres: (1040 - 300) / 2 = 370.
  big->CenterWindow();
  ASSERT_TRUE(platform::GetWindowRect(big->GetHWND(), &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 370);
}

TEST_F(WindowHostTest, InitialSizeScalesAndSizesARootlessWindow) {
  RecordingWindow* window = Open();
  window->GetShadow().SetShadowAttached(false);
  // At scale 150 the asked size 200 x 100 becomes 300 x 150. With false as the third argument,
  // GetInitSize returns 50 x 60 exactly as given.
  SetScale(150);
  window->SetInitSize(200, 100);
  UiRect rect;
  ASSERT_TRUE(platform::GetWindowRect(window->GetHWND(), &rect));
  EXPECT_EQ(rect.Width(), 300);
  EXPECT_EQ(rect.Height(), 150);
  window->SetInitSize(50, 60, false);
  EXPECT_EQ(window->GetInitSize(), (UiSize{50, 60}));

  SetScale(100);
  RecordingWindow* shadowed = Open();
  ASSERT_TRUE(shadowed->IsShadowAttached()) << "a window has its shadow unless told otherwise";
  shadowed->SetInitSize(200, 100);
  ASSERT_TRUE(platform::GetWindowRect(shadowed->GetHWND(), &rect));
  // An attached shadow adds 28 to each side's total, 200 + 28 and 100 + 28. That is 14 on each
  // side, the same inset the shadow test finds for the root.
  EXPECT_EQ(rect.Width(), 228);
  EXPECT_EQ(rect.Height(), 128);
}

TEST_F(WindowHostTest, AutoSizedRootSizesTheWindowOnPaint) {
  const struct {
    const char16_t* root;
    int width, height;
  } cases[] = {
      {u"width=\"auto\" height=\"auto\"", 120, 80},
      {u"width=\"auto\" height=\"auto\" minwidth=\"150\" maxheight=\"60\"", 150, 60},
      {u"width=\"auto\" height=\"stretch\"", 120, 200},
  };
  // Each case opens a fresh 300 x 200 window with no shadow. The first paint resizes it from the
  // root: auto takes the 120 x 80 child, minwidth 150 widens it, and maxheight 60 caps it. Stretch
  // keeps the window's own height of 200.
  for (const auto& c : cases) {
    RecordingWindow* window = Open(UiRect{100, 100, 400, 300});
    window->GetShadow().SetShadowAttached(false);
    auto* root = new Box();
    root->ApplyAttributeList(c.root);
    auto* child = new Control();
    child->ApplyAttributeList(u"width=\"120\" height=\"80\"");
    root->Add(child);
    ASSERT_TRUE(window->AttachRoot(root));
    Drain();
    UiRect rect;
    ASSERT_TRUE(platform::GetWindowRect(window->GetHWND(), &rect));
    // Only the size changes; the top-left corner stays at 100,100.
    EXPECT_EQ(rect, (UiRect{100, 100, 100 + c.width, 100 + c.height})) << c.width;
    EXPECT_EQ(root->GetPos(), (UiRect{0, 0, c.width, c.height}));
  }
}

// A layered window whose root sits in the shadow: the shadow's margin keeps
// the picture's own alpha, the rounded corners of the root keep theirs, and
// every other pixel of the root comes out opaque.
TEST_F(WindowHostTest, LayeredPaintWithShadowKeepsCornerAlphaAndMakesTheRestOpaque) {
  constexpr uint32_t kShade = 0x40000000;
  const std::string folder = ::testing::TempDir();
  // The process id in the file name keeps parallel runs apart. RemoveAtEnd deletes the file even
  // when an ASSERT returns early.
  const std::string file = folder + "/window_host_shadow_" + std::to_string(getpid()) + ".png";
  const std::string png = GridPng(30, 3, 3, std::vector<uint32_t>(9, kShade));
  FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() { std::remove(path.c_str()); }
  } remove_at_end{file};

  RecordingWindow* window = Open(UiRect{100, 100, 400, 300});
  std::u16string image = u"file='";
  for (char ch : file) image.push_back(static_cast<char16_t>(ch));
  image += u"' corner='30,30,30,30'";
  window->GetShadow().SetShadowImage(image);
  auto* root = new Box();
  root->ApplyAttributeList(u"bkcolor=\"red\" borderround=\"8,8\"");
  // AttachShadow wraps the root, so the shadow's margin surrounds it; the root ends up inset by 14
  // on each side.
  ASSERT_TRUE(window->AttachRoot(window->GetShadow().AttachShadow(root)));
  Drain();
  // The fade is run to its end so that constant_alpha is 255 and the stored pixels are no longer
  // scaled down.
  for (int i = 0; i < 30; ++i) {
    Advance(16);
    Drain();
  }
  ASSERT_EQ(root->GetPos(), (UiRect{14, 14, 286, 186}));
  const auto picture = backend_.LastPicture(Native(window));
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->width, 300);
  ASSERT_EQ(picture->height, 200);
  EXPECT_EQ(picture->constant_alpha, 255);
  const auto pixel = [&](int x, int y) {
    return picture->pixels[static_cast<size_t>(y * picture->width + x)];
  };
  const UiRect inner{14, 14, 286, 186};
  constexpr int kCornerZone = 15;  // the shadow corner and one pixel
  int margin_wrong = 0;
  int inner_wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      // Every pixel outside the root must equal the shadow's own colour exactly. Inside the root,
      // only squares of 15 pixels at the corners are skipped, where the rounding blends red into
      // shadow.
      if (!inner.Contains(UiPoint{x, y})) {
        margin_wrong += pixel(x, y) == kShade ? 0 : 1;
        continue;
      }
      const bool corner_x = x < inner.left + kCornerZone || x >= inner.right - kCornerZone;
      const bool corner_y = y < inner.top + kCornerZone || y >= inner.bottom - kCornerZone;
      if (corner_x && corner_y) continue;
      inner_wrong += pixel(x, y) == kRedPixel ? 0 : 1;
    }
  }
  EXPECT_EQ(margin_wrong, 0) << "the shadow keeps its own alpha";
  EXPECT_EQ(inner_wrong, 0) << "the root is opaque outside its corners";
  // The rounded corner: what the root leaves uncovered stays translucent.
  for (const UiPoint corner : {UiPoint{14, 14}, UiPoint{285, 14}, UiPoint{14, 185}, UiPoint{285, 185}}) {
    const uint32_t alpha = pixel(corner.x, corner.y) >> 24;
    EXPECT_LT(alpha, 255u) << corner.x << "," << corner.y;
    EXPECT_GE(alpha, kShade >> 24) << corner.x << "," << corner.y;
  }
  EXPECT_EQ(pixel(150, 100), kRedPixel);
}

// The window's own handlers hear "windowclose" once the native window is
// gone: the close handlers in the order attached, then the "all" handlers.
TEST_F(WindowHostTest, DestroyingTheWindowRunsItsWindowCloseHandlers) {
  RecordingWindow* window = Open();
  RedRoot(window);
  Drain();
  // The close event carries the last mouse position, so one is set for the first handler to check.
  window->SetLastMousePos(UiPoint{12, 34});
  std::vector<std::string> heard;
  window->AttachWindowClose([&heard](EventArgs* event) {
    heard.push_back("close1:" + std::to_string(event->Type));
    EXPECT_EQ(event->ptMouse, (UiPoint{12, 34}));
    return true;
  });
  window->AttachWindowEvent(kEventAll, [&heard](EventArgs* event) {
    heard.push_back("all:" + std::to_string(event->Type));
    return true;
  });
  window->AttachWindowClose([&heard](EventArgs*) {
    heard.push_back("close2");
    return true;
  });
  window->AttachWindowEvent(kEventClick, [&heard](EventArgs*) {
    heard.push_back("click");
    return true;
  });
  EXPECT_TRUE(heard.empty());
  // The handlers run only after the native window is destroyed. The click handler hears nothing,
  // and GetHWND returns null afterwards.
  platform::DestroyWindow(window->GetHWND());
  Drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"close1:39", "close2", "all:39"}));
  EXPECT_EQ(window->GetHWND(), nullptr);
}

}  // namespace
}  // namespace ui::testing
