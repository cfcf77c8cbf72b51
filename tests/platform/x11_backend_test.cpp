// GoogleTest first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/pixel_ops.h"
#include "tests/platform/recording_client.h"

extern char** environ;

namespace platform::x11 {
namespace {

using platform::testing::RecordedMessage;
using platform::testing::RecordingClient;

constexpr int kWaitMs = 5000;

// Dispatches the back-end's events until `done` holds; false when it does not
// within the time-out.
// `extra_fd` (a child's pidfd) also wakes the wait.
bool PumpUntil(X11Backend& backend, const std::function<bool()>& done, int timeout_ms = kWaitMs, int extra_fd = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    backend.DispatchEvents();
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    int wait = static_cast<int>(left);
    const int next = backend.NextTimeoutMs();
    if (next >= 0 && next < wait) wait = next;
    pollfd fds[2] = {{backend.EventDescriptor(), POLLIN, 0}, {extra_fd, POLLIN, 0}};
    poll(fds, extra_fd >= 0 ? 2 : 1, wait);
  }
}

// A child process running the peer program.
class Peer {
 public:
  explicit Peer(std::vector<std::string> args) {
    args.insert(args.begin(), PLATFORM_IPC_PEER);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    if (started_) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Peer() {
    if (pidfd_ >= 0) close(pidfd_);
    if (started_ && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return started_; }
  // Checked while pumping: the peer may wait for our answer.
  bool Exited() {
    if (!exited_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return exited_;
  }
  int code() const { return code_; }
  // Readable once the child has exited.
  int exit_fd() const { return pidfd_; }

 private:
  pid_t pid_ = 0;
  bool started_ = false;
  bool exited_ = false;
  int code_ = -1;
  int pidfd_ = -1;
};

class X11BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
    backend_ = X11Backend::Open(X11Backend::Options{});
    ASSERT_NE(backend_, nullptr);
    backend_->SetClient(&client_);
  }

  // A pop-up window of |owner| (0: none), not shown yet.
  NativeWindow MakePopup(const Rect& rect, NativeWindow owner = 0) {
    NativeWindowParams params;
    params.class_name = "PlatformTestPopup";
    params.rect = rect;
    params.owner = owner;
    params.popup = true;
    const NativeWindow popup = backend_->CreateNativeWindow(params);
    EXPECT_NE(popup, 0u);
    return popup;
  }

  NativeWindow ShowWindow(const Rect& rect, const std::string& class_name = "PlatformTestWindow") {
    NativeWindowParams params;
    params.class_name = class_name;
    params.title = u"test";
    params.rect = rect;
    const NativeWindow window = backend_->CreateNativeWindow(params);
    EXPECT_NE(window, 0u);
    backend_->ShowNativeWindow(window, ShowCommand::kShowNormal);
    // Mapped and exposed: now it can be painted.
    EXPECT_TRUE(PumpUntil(*backend_, [&] {
      for (const auto& inv : client_.invalidations) {
        if (inv.first == window) return true;
      }
      return false;
    }));
    return window;
  }

  bool WaitFor(uint32_t message, size_t count = 1) {
    return PumpUntil(*backend_, [&] { return client_.Only({message}).size() >= count; });
  }

  std::unique_ptr<X11Backend> backend_;
  RecordingClient client_;
};

// A premultiplied picture with every kind of pixel: opaque, translucent,
// fully transparent.
std::vector<uint32_t> TestPicture(int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t a = static_cast<uint32_t>((x * 255) / (width - 1));
      const uint32_t r = (a * static_cast<uint32_t>(y % 7)) / 6;
      const uint32_t g = (a * static_cast<uint32_t>(x % 5)) / 4;
      const uint32_t b = a / 2;
      pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return pixels;
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return "pixel " + std::to_string(i) + ": " + std::to_string(a[i]) + " != " + std::to_string(b[i]);
  }
  return "none";
}

std::vector<uint32_t> ReadBack(Display* display, NativeWindow window, int width, int height) {
  XImage* image = XGetImage(display, static_cast<Window>(window), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<uint32_t> pixels;
  if (!image) return pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
  }
  XDestroyImage(image);
  return pixels;
}

// The pixels of a premultiplied picture shown with a constant alpha.
std::vector<uint32_t> Faded(const std::vector<uint32_t>& picture, int alpha) {
  std::vector<uint32_t> faded;
  for (uint32_t p : picture) faded.push_back(ScalePixel(p, alpha));
  return faded;
}

// A back-end that presents in the mode the test is given.
class X11PresentTest : public X11BackendTest, public ::testing::WithParamInterface<PresentMode> {
 protected:
  void SetUp() override {
    X11BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    backend_.reset();
    X11Backend::Options options;
    options.present_mode = GetParam();
    backend_ = X11Backend::Open(options);
    ASSERT_NE(backend_, nullptr);
    backend_->SetClient(&client_);
  }
};

TEST_P(X11PresentTest, PixelsReadBackEqualThePresentedBufferWithItsAlpha) {
  const int width = 67;
  const int height = 41;
  // A corner of the screen no other test's window covers: the server keeps
  // no contents for a covered part of a window.
  const NativeWindow window = ShowWindow(Rect{1700, 950, 1700 + width, 950 + height});
  const bool shared = GetParam() != PresentMode::kPutImage;
  // Shown, the window has its picture memory and a segment for a fade ready.
  EXPECT_EQ(backend_->HeldSegments(window), shared ? 2 : 0);
  const std::vector<uint32_t> picture = TestPicture(width, height);
  backend_->Present(window, PresentBuffer{picture.data(), width, height, width * 4, 255});
  EXPECT_EQ(backend_->UsingSharedMemory(window), shared);
  // The caller draws in memory of its own: only the segment it is copied
  // into stays.
  EXPECT_EQ(backend_->HeldSegments(window), shared ? 1 : 0);
  const std::vector<uint32_t> back = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back == picture) << FirstDifference(back, picture);

  // A constant alpha scales the whole premultiplied picture.
  backend_->Present(window, PresentBuffer{picture.data(), width, height, width * 4, 100});
  const std::vector<uint32_t> faded = Faded(picture, 100);
  const std::vector<uint32_t> back_faded = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back_faded == faded) << FirstDifference(back_faded, faded);
}

TEST_P(X11PresentTest, AHiddenWindowKeepsNoCopyOfAFadeAndFadesInWholeWhenShownAgain) {
  const int width = 61;
  const int height = 29;
  const NativeWindow window = ShowWindow(Rect{1500, 850, 1500 + width, 850 + height});
  const bool shared = GetParam() != PresentMode::kPutImage;
  const std::vector<uint32_t> picture = TestPicture(width, height);
  // Faded out as the window goes: the copy's segment is the one it holds.
  backend_->Present(window, PresentBuffer{picture.data(), width, height, width * 4, 60});
  EXPECT_EQ(backend_->HeldSegments(window), shared ? 1 : 0);
  backend_->ShowNativeWindow(window, ShowCommand::kHide);
  EXPECT_EQ(backend_->HeldSegments(window), 0);

  // Shown again it fades in through a segment made anew, with every pixel.
  client_.invalidations.clear();
  backend_->ShowNativeWindow(window, ShowCommand::kShowNormal);
  ASSERT_TRUE(PumpUntil(*backend_, [&] {
    for (const auto& inv : client_.invalidations) {
      if (inv.first == window) return true;
    }
    return false;
  }));
  backend_->Present(window, PresentBuffer{picture.data(), width, height, width * 4, 100});
  EXPECT_EQ(backend_->UsingSharedMemory(window), shared);
  const std::vector<uint32_t> faded = Faded(picture, 100);
  const std::vector<uint32_t> back = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back == faded) << FirstDifference(back, faded);
}

TEST_P(X11PresentTest, APictureInTheWindowsOwnMemoryIsSentInPlaceAndOutlivesTheWindow) {
  const int width = 53;
  const int height = 37;
  const NativeWindow window = ShowWindow(Rect{1600, 900, 1600 + width, 900 + height});
  std::shared_ptr<PictureMemory> memory = backend_->PictureMemoryFor(window, width, height);
  if (GetParam() == PresentMode::kPutImage) {
    EXPECT_EQ(memory, nullptr);  // the caller draws in memory of its own
    return;
  }
  ASSERT_NE(memory, nullptr);
  ASSERT_EQ(memory->stride_bytes(), width * 4);
  const std::vector<uint32_t> zero(static_cast<size_t>(width) * height, 0);
  std::vector<uint32_t> fresh(memory->pixels(), memory->pixels() + zero.size());
  EXPECT_TRUE(fresh == zero) << FirstDifference(fresh, zero);

  const std::vector<uint32_t> picture = TestPicture(width, height);
  std::copy(picture.begin(), picture.end(), memory->pixels());
  const PresentBuffer in_place{memory->pixels(), width, height, width * 4, 255};
  backend_->Present(window, in_place);
  EXPECT_EQ(backend_->HeldSegments(window), 1);  // the picture memory alone
  std::vector<uint32_t> back = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back == picture) << FirstDifference(back, picture);

  // A fade goes through a copy: the picture in the memory stays whole.
  backend_->Present(window, PresentBuffer{memory->pixels(), width, height, width * 4, 100});
  EXPECT_EQ(backend_->HeldSegments(window), 2);
  const std::vector<uint32_t> faded = Faded(picture, 100);
  back = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back == faded) << FirstDifference(back, faded);
  std::vector<uint32_t> kept(memory->pixels(), memory->pixels() + picture.size());
  EXPECT_TRUE(kept == picture) << FirstDifference(kept, picture);

  // Full alpha again: sent in place, and the copy's segment is let go.
  backend_->Present(window, in_place);
  EXPECT_EQ(backend_->HeldSegments(window), 1);
  back = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back == picture) << FirstDifference(back, picture);

  // Only the changed part goes out; the window keeps the rest.
  memory->pixels()[5 * width + 7] = 0xFF102030;
  PresentBuffer changed = in_place;
  changed.changed = Rect{7, 5, 8, 6};
  backend_->Present(window, changed);
  std::vector<uint32_t> expected = picture;
  expected[5 * width + 7] = 0xFF102030;
  back = ReadBack(backend_->display(), window, width, height);
  EXPECT_TRUE(back == expected) << FirstDifference(back, expected);

  // Asked again, at the same size or another, the window gives new
  // memory, all transparent; the old one stays usable by its holder, as it
  // does once the window is gone.
  std::shared_ptr<PictureMemory> again = backend_->PictureMemoryFor(window, width, height);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->pixels(), memory->pixels());
  fresh.assign(again->pixels(), again->pixels() + zero.size());
  EXPECT_TRUE(fresh == zero) << FirstDifference(fresh, zero);
  std::shared_ptr<PictureMemory> larger = backend_->PictureMemoryFor(window, width + 10, height);
  ASSERT_NE(larger, nullptr);
  EXPECT_NE(larger->pixels(), again->pixels());
  backend_->DestroyNativeWindow(window);
  memory->pixels()[0] = 0x01020304;
  larger->pixels()[0] = 0x01020304;
  EXPECT_EQ(memory->pixels()[0], 0x01020304u);
  EXPECT_EQ(memory->pixels()[1], picture[1]);
}

INSTANTIATE_TEST_SUITE_P(Modes, X11PresentTest,
                         ::testing::Values(PresentMode::kSharedMemory, PresentMode::kPutImage));

class XTestInput {
 public:
  XTestInput() : display_(x11::OpenDisplay()) {}
  ~XTestInput() {
    if (display_) XCloseDisplay(display_);
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
  }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XFlush(display_);
  }
  // |times| clicks sent to the X server at once: their times lie within the
  // double-click time however long this thread waits for a processor.
  void Clicks(unsigned button, int times) {
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(display_, button, True, CurrentTime);
      XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
    XFlush(display_);
  }
  void Key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
    XFlush(display_);
  }
  Display* display() const { return display_; }

 private:
  Display* display_;
};

TEST_F(X11BackendTest, SyntheticClickArrivesAsButtonDownAndUpAtTheClientPoint) {
  const NativeWindow window = ShowWindow(Rect{200, 150, 400, 300});
  XTestInput input;
  input.MoveTo(237, 171);
  // Two clicks at once: the first arrives as a press and a release, the
  // second press as a double click.
  input.Clicks(1, 2);
  ASSERT_TRUE(WaitFor(WM_LBUTTONUP, 2));
  const auto m = client_.Only({WM_NCHITTEST, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
  ASSERT_GE(m.size(), 5u);
  EXPECT_EQ(GetXLParam(m[0].lparam), 237);  // the hit test gets the screen point
  EXPECT_EQ(GetYLParam(m[0].lparam), 171);
  EXPECT_EQ(m[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(m[1].window, window);
  EXPECT_EQ(GetXLParam(m[1].lparam), 37);
  EXPECT_EQ(GetYLParam(m[1].lparam), 21);
  EXPECT_TRUE(m[1].wparam & MK_LBUTTON);
  EXPECT_EQ(m[2].message, WM_LBUTTONUP);
  EXPECT_EQ(GetXLParam(m[2].lparam), 37);
  // The second press, right after, is a double click.
  std::vector<uint32_t> rest;
  for (size_t i = 3; i < m.size(); ++i)
    if (m[i].message != WM_NCHITTEST) rest.push_back(m[i].message);
  EXPECT_EQ(rest, (std::vector<uint32_t>{WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // The wheel: +120 a notch away from the user, the point on the screen.
  input.Button(4, true);
  input.Button(4, false);
  input.Button(5, true);
  input.Button(5, false);
  ASSERT_TRUE(WaitFor(WM_MOUSEWHEEL, 2));
  const auto wheel = client_.Only({WM_MOUSEWHEEL});
  EXPECT_EQ(GetWheelDelta(wheel[0].wparam), 120);
  EXPECT_EQ(GetWheelDelta(wheel[1].wparam), -120);
  EXPECT_EQ(GetXLParam(wheel[0].lparam), 237);
}

TEST_F(X11BackendTest, CaptionDragMovesTheWindowWithoutAWindowManager) {
  if (backend_->HasWindowManager()) GTEST_SKIP() << "a window manager drives the move";
  const NativeWindow window = ShowWindow(Rect{100, 100, 300, 200});
  client_.hit_test = HTCAPTION;
  XTestInput input;
  input.MoveTo(150, 110);
  input.Button(1, true);
  ASSERT_TRUE(WaitFor(WM_NCLBUTTONDOWN));
  input.MoveTo(180, 130);
  input.Button(1, false);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{130, 120, 330, 220}; }));
  EXPECT_FALSE(client_.Has(WM_LBUTTONDOWN));
  ASSERT_TRUE(WaitFor(WM_MOVE));
}

// Inside a frame (as a window manager puts it) a move reports the window's
// place on the screen; at the root's level the event's own place is it.
TEST_F(X11BackendTest, AWindowInAFrameReportsItsPlaceOnTheScreen) {
  if (backend_->HasWindowManager()) GTEST_SKIP() << "the window manager places the windows";
  const NativeWindow window = ShowWindow(Rect{40, 30, 240, 130});
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{40, 30, 240, 130}; }));
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window frame = XCreateSimpleWindow(other, DefaultRootWindow(other), 300, 200, 400, 300, 0, 0, 0);
  XMapWindow(other, frame);
  XReparentWindow(other, static_cast<Window>(window), frame, 5, 20);
  XSync(other, False);
  client_.messages.clear();
  XMoveWindow(other, static_cast<Window>(window), 7, 25);
  XSync(other, False);
  EXPECT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{307, 225, 507, 325}; }))
      << "the place in the frame was taken for the place on the screen";
  // The manager moves its frame and tells the window nothing (its place in
  // the frame is unchanged): the window's place on the screen follows.
  XMoveWindow(other, frame, 500, 100);
  XSync(other, False);
  EXPECT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{507, 125, 707, 225}; }))
      << "a frame's move was not followed";
  EXPECT_TRUE(client_.Has(WM_MOVE));
  // Back at the root's level before the frame goes, which would take the
  // window with it.
  XReparentWindow(other, static_cast<Window>(window), DefaultRootWindow(other), 60, 70);
  XSync(other, False);
  EXPECT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{60, 70, 260, 170}; }));
  XDestroyWindow(other, frame);
  XCloseDisplay(other);
}

// A menu takes the keys while it is shown, without taking the focus from
// the window that has it; once it hides, the keys go to that window again.
TEST_F(X11BackendTest, APopUpThatTakesTheKeyboardGetsTheKeysWhileTheFocusStays) {
  const NativeWindow owner = ShowWindow(Rect{10, 10, 210, 210});
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetFocus() == owner; }));
  const NativeWindow popup = MakePopup(Rect{50, 50, 150, 100}, owner);
  backend_->ShowNativeWindow(popup, ShowCommand::kShowNoActivate);
  backend_->TakeKeyboard(popup);
  client_.messages.clear();
  XTestInput input;
  input.Key(XK_Down, true);
  input.Key(XK_Down, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP));
  auto keys = client_.Only({WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].window, popup);
  EXPECT_EQ(keys[0].wparam, VK_DOWN);
  EXPECT_EQ(backend_->GetFocus(), owner);
  EXPECT_FALSE(client_.Has(WM_KILLFOCUS)) << "the grab moved the focus";

  backend_->ShowNativeWindow(popup, ShowCommand::kHide);
  client_.messages.clear();
  input.Key(XK_Escape, true);
  input.Key(XK_Escape, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP));
  keys = client_.Only({WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].window, owner);
  EXPECT_EQ(keys[0].wparam, VK_ESCAPE);
  EXPECT_EQ(backend_->GetFocus(), owner);
}

TEST_F(X11BackendTest, KeysArriveAsVirtualKeysAndText) {
  const NativeWindow window = ShowWindow(Rect{10, 10, 110, 110});
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetFocus() == window; }));
  EXPECT_TRUE(client_.Has(WM_SETFOCUS));
  XTestInput input;
  input.Key(XK_Shift_L, true);
  input.Key(XK_a, true);
  input.Key(XK_a, false);
  input.Key(XK_Shift_L, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP, 2));
  const auto keys = client_.Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR});
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].message, WM_KEYDOWN);
  EXPECT_EQ(keys[0].wparam, VK_SHIFT);
  EXPECT_EQ(keys[1].message, WM_KEYDOWN);
  EXPECT_EQ(keys[1].wparam, static_cast<WPARAM>('A'));
  EXPECT_EQ(keys[2].message, WM_CHAR);
  EXPECT_EQ(keys[2].wparam, static_cast<WPARAM>('A'));  // shifted
  EXPECT_EQ(keys[3].message, WM_KEYUP);
  EXPECT_EQ(keys[4].wparam, VK_SHIFT);
  EXPECT_FALSE(backend_->IsKeyDown(VK_SHIFT));
}

TEST_F(X11BackendTest, CapturedMouseReportsOutsidePointsRelativeToTheCapturingWindow) {
  const NativeWindow window = ShowWindow(Rect{500, 500, 600, 600});
  XTestInput input;
  input.MoveTo(550, 550);
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
  backend_->SetCapture(window);
  EXPECT_EQ(backend_->GetCapture(), window);
  input.MoveTo(450, 470);
  input.Button(3, true);
  input.Button(3, false);
  ASSERT_TRUE(WaitFor(WM_RBUTTONUP));
  const auto down = client_.Only({WM_RBUTTONDOWN});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].window, window);
  EXPECT_EQ(GetXLParam(down[0].lparam), -50);
  EXPECT_EQ(GetYLParam(down[0].lparam), -30);
  backend_->ReleaseCapture();
  EXPECT_EQ(backend_->GetCapture(), 0u);
  ASSERT_TRUE(WaitFor(WM_CAPTURECHANGED));
}

TEST_F(X11BackendTest, LeavingTheWindowFiresAnArmedLeaveOnce) {
  const NativeWindow window = ShowWindow(Rect{700, 100, 800, 200});
  XTestInput input;
  input.MoveTo(750, 150);
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
  backend_->TrackMouse(window, TME_LEAVE | TME_HOVER, 50);
  ASSERT_TRUE(WaitFor(WM_MOUSEHOVER));
  const auto hover = client_.Only({WM_MOUSEHOVER});
  EXPECT_EQ(GetXLParam(hover[0].lparam), 50);
  EXPECT_EQ(GetYLParam(hover[0].lparam), 50);
  input.MoveTo(900, 150);
  ASSERT_TRUE(WaitFor(WM_MOUSELEAVE));
  input.MoveTo(750, 150);
  input.MoveTo(900, 150);
  input.MoveTo(760, 150);
  // Events come in order: the third move proves the second leave was seen,
  // and without arming again it fires nothing.
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE, 3));
  EXPECT_EQ(client_.Only({WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(X11BackendTest, MaximiseAndRestoreWithoutAWindowManager) {
  if (backend_->HasWindowManager()) GTEST_SKIP() << "the window manager decides the maximised size";
  const NativeWindow window = ShowWindow(Rect{40, 30, 240, 130});
  const auto monitor = MonitorNearestPoint(backend_->GetMonitors(), Point{140, 80});
  ASSERT_TRUE(monitor.has_value());
  backend_->ShowNativeWindow(window, ShowCommand::kMaximize);
  EXPECT_TRUE(backend_->IsMaximized(window));
  ASSERT_TRUE(PumpUntil(*backend_, [&] {
    const auto sizes = client_.Only({WM_SIZE});
    return !sizes.empty() && sizes.back().wparam == SIZE_MAXIMIZED &&
           GetXLParam(sizes.back().lparam) == monitor->work.Width();
  }));
  EXPECT_EQ(backend_->GetWindowRect(window), monitor->work);
  backend_->ShowNativeWindow(window, ShowCommand::kRestore);
  EXPECT_FALSE(backend_->IsMaximized(window));
  ASSERT_TRUE(PumpUntil(*backend_, [&] {
    const auto sizes = client_.Only({WM_SIZE});
    return sizes.back().wparam == SIZE_RESTORED && GetXLParam(sizes.back().lparam) == 200;
  }));
  EXPECT_EQ(backend_->GetWindowRect(window), (Rect{40, 30, 240, 130}));
  backend_->ShowNativeWindow(window, ShowCommand::kHide);
  EXPECT_FALSE(backend_->IsVisible(window));
}

// Indexes of the recorded messages of one window, for order checks.
std::vector<size_t> IndexesOf(const RecordingClient& client, NativeWindow window, uint32_t message) {
  std::vector<size_t> found;
  for (size_t i = 0; i < client.messages.size(); ++i) {
    if (client.messages[i].window == window && client.messages[i].message == message) found.push_back(i);
  }
  return found;
}

TEST_F(X11BackendTest, PopUpLosesTheFocusToAPressOutsideItButNotInside) {
  const NativeWindow owner = ShowWindow(Rect{300, 300, 500, 450});
  const NativeWindow popup = MakePopup(Rect{320, 460, 420, 520}, owner);
  ASSERT_NE(popup, 0u);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(backend_->display(), static_cast<Window>(popup), &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  backend_->ShowNativeWindow(popup, ShowCommand::kShow);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetFocus() == popup; }));

  XTestInput input;
  input.MoveTo(350, 480);
  input.Button(1, true);
  input.Button(1, false);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return !IndexesOf(client_, popup, WM_LBUTTONUP).empty(); }));
  EXPECT_TRUE(IndexesOf(client_, popup, WM_KILLFOCUS).empty());

  // Nobody's place on the screen: the pop-up is told, and the press goes
  // to nobody. The release comes once the pop-up has let the pointer go,
  // so it reaches none of our windows: the next click on one is still whole.
  input.MoveTo(1500, 100);
  input.Button(1, true);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return !IndexesOf(client_, popup, WM_KILLFOCUS).empty(); }));
  XSync(backend_->display(), False);
  input.Button(1, false);
  EXPECT_EQ(client_.messages[IndexesOf(client_, popup, WM_KILLFOCUS)[0]].wparam, 0u);

  // Shown again, it watches again; a press on the owner tells the pop-up
  // first, then reaches the owner, which takes the focus.
  backend_->ShowNativeWindow(popup, ShowCommand::kShow);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetFocus() == popup; }));
  input.MoveTo(400, 350);
  input.Button(1, true);
  input.Button(1, false);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return !IndexesOf(client_, owner, WM_LBUTTONUP).empty(); }));
  const auto kill = IndexesOf(client_, popup, WM_KILLFOCUS);
  ASSERT_EQ(kill.size(), 2u);
  EXPECT_EQ(client_.messages[kill[1]].wparam, owner);
  const auto press = IndexesOf(client_, owner, WM_LBUTTONDOWN);
  ASSERT_EQ(press.size(), 1u);  // the press on the desktop reached nobody
  EXPECT_LT(kill[1], press[0]);
  EXPECT_EQ(IndexesOf(client_, popup, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetFocus() == owner; }));
}

TEST_F(X11BackendTest, TrackSizesBecomeSizeHintsAndBoundTheOwnResize) {
  const NativeWindow window = ShowWindow(Rect{100, 100, 300, 250});
  Display* other = x11::OpenDisplay();
  ASSERT_NE(other, nullptr);
  auto hints_of = [&](NativeWindow w) {
    XSizeHints hints{};
    long supplied = 0;
    EXPECT_TRUE(XGetWMNormalHints(other, static_cast<Window>(w), &hints, &supplied));
    return hints;
  };
  // A window that names no track sizes gives the window manager none.
  backend_->UpdateSizeLimits(window);
  EXPECT_EQ(hints_of(window).flags & (PMinSize | PMaxSize), 0);

  client_.min_track = Size{150, 120};
  client_.max_track = Size{400, 300};
  backend_->UpdateSizeLimits(window);
  const XSizeHints hints = hints_of(window);
  XCloseDisplay(other);
  ASSERT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, 150);
  EXPECT_EQ(hints.min_height, 120);
  EXPECT_EQ(hints.max_width, 400);
  EXPECT_EQ(hints.max_height, 300);

  if (backend_->HasWindowManager()) GTEST_SKIP() << "a window manager drives the resize";
  client_.hit_test = HTBOTTOMRIGHT;
  XTestInput input;
  input.MoveTo(298, 248);
  input.Button(1, true);
  ASSERT_TRUE(WaitFor(WM_NCLBUTTONDOWN));
  input.MoveTo(900, 900);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{100, 100, 500, 400}; }));
  input.MoveTo(20, 20);
  input.Button(1, false);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->GetWindowRect(window) == Rect{100, 100, 250, 220}; }));
  EXPECT_FALSE(client_.Has(WM_LBUTTONDOWN));
}

TEST_F(X11BackendTest, WindowManagerCloseArrivesAsSystemClose) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 50, 50});
  // What a window manager sends when its close button is pressed.
  Display* other = x11::OpenDisplay();
  ASSERT_NE(other, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(other, static_cast<Window>(window), False, NoEventMask, &event);
  XCloseDisplay(other);
  ASSERT_TRUE(WaitFor(WM_SYSCOMMAND));
  const auto sys = client_.Only({WM_SYSCOMMAND});
  EXPECT_EQ(sys[0].window, window);
  EXPECT_EQ(sys[0].wparam, SC_CLOSE);
  EXPECT_FALSE(client_.Has(WM_CLOSE));
}

TEST_F(X11BackendTest, SecondProcessFindsTheWindowByPropertyAndPostsBothParametersIntact) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 40, 40});
  backend_->SetSharedProperty(window, "_PLATFORM_TEST_OWNER", window);
  Peer peer({"post", "_PLATFORM_TEST_OWNER", "2026", "0xF123456789ABCDEF", "-81985529216486895"});
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return peer.Exited() && client_.Has(2026); }, kWaitMs, peer.exit_fd()));
  EXPECT_EQ(peer.code(), 0);
  const auto m = client_.Only({2026});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].window, window);
  EXPECT_EQ(m[0].wparam, 0xF123456789ABCDEFull);
  EXPECT_EQ(m[0].lparam, -81985529216486895ll);
}

TEST_F(X11BackendTest, AnotherProcessReachesUsOnlyWithMessagesOfItsOwnProtocol) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 40, 40});
  backend_->SetSharedProperty(window, "_PLATFORM_TEST_FOREIGN", window);
  // Posted in this order by one process, so they arrive in it: system
  // messages whose parameters could point into the sender's memory first.
  Peer peer({"post", "_PLATFORM_TEST_FOREIGN", "0x004E", "7", "0x7ffd12345678",  // WM_NOTIFY
             "0x000C", "0", "0x7ffd12345678",                                       // WM_SETTEXT
             "0x004A", "0", "0x7ffd12345678",                                       // WM_COPYDATA, bare
             "0x0010", "0", "0",                                                    // WM_CLOSE
             "0x03FF", "1", "2", "0x0400", "3", "4", "2025", "5", "6"});
  ASSERT_TRUE(peer.started());
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return peer.Exited() && client_.Has(2025); }, kWaitMs, peer.exit_fd()));
  EXPECT_EQ(peer.code(), 0);
  std::vector<uint32_t> delivered;
  for (const RecordedMessage& m : client_.messages) {
    if (m.message == 0x004E || m.message == 0x000C || m.message == WM_COPYDATA || m.message == 0x0010 ||
        m.message >= 0x03FF) {
      delivered.push_back(m.message);
    }
  }
  EXPECT_EQ(delivered, (std::vector<uint32_t>{WM_USER, 2025}));
  EXPECT_EQ(client_.Only({2025})[0].lparam, 6);
}

TEST_F(X11BackendTest, SecondProcessFindsTheWindowByClass) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 40, 40}, "UnityWndClassTest");
  Peer peer({"post-class", "UnityWndClassTest", "1034", "7", "-1"});
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return peer.Exited() && client_.Has(1034); }, kWaitMs, peer.exit_fd()));
  EXPECT_EQ(peer.code(), 0);
  const auto m = client_.Only({1034});
  EXPECT_EQ(m[0].window, window);
  EXPECT_EQ(m[0].lparam, -1);
}

// The program's name and icon go on every window but a pop-up: WM_CLASS with
// the window's own class as the instance (other processes still find it by
// that) and the program's as the class, and _NET_WM_ICON with each size's
// width, height and pixels as given. A back-end without them names the
// window's class twice and puts no icon.
TEST_F(X11BackendTest, WindowsCarryTheProgramsClassAndIconPopUpsNoIcon) {
  X11Backend::Options options;
  options.application_class = "PlatformTestProgram";
  options.application_icons.push_back({2, 1, {0x80FF0000u, 0xFF00FF00u}});
  options.application_icons.push_back({1, 1, {0x00000000u}});
  options.application_icons.push_back({2, 2, {0xFFFFFFFFu}});  // pixels missing: left out
  std::unique_ptr<X11Backend> named = X11Backend::Open(options);
  ASSERT_NE(named, nullptr);
  Display* display = named->display();
  auto read = [display](NativeWindow window) {
    std::pair<std::string, std::string> names;
    XClassHint hint{};
    if (XGetClassHint(display, static_cast<Window>(window), &hint)) {
      names = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    std::vector<uint32_t> icon;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, static_cast<Window>(window), XInternAtom(display, "_NET_WM_ICON", False), 0,
                           1024, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
      // Format 32 arrives as longs, sign-extended.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) icon.push_back(static_cast<uint32_t>(values[i]));
      XFree(data);
    }
    return std::make_pair(names, icon);
  };
  NativeWindowParams params;
  params.class_name = "PlatformTestWindow";
  params.rect = Rect{0, 0, 40, 40};
  const NativeWindow window = named->CreateNativeWindow(params);
  params.popup = true;
  const NativeWindow popup = named->CreateNativeWindow(params);
  params.popup = false;
  const NativeWindow plain = backend_->CreateNativeWindow(params);
  ASSERT_TRUE(window != 0 && popup != 0 && plain != 0);

  const auto [names, icon] = read(window);
  EXPECT_EQ(names, std::make_pair(std::string("PlatformTestWindow"), std::string("PlatformTestProgram")));
  EXPECT_EQ(icon, (std::vector<uint32_t>{2, 1, 0x80FF0000u, 0xFF00FF00u, 1, 1, 0}));
  const auto [popupNames, popupIcon] = read(popup);
  EXPECT_EQ(popupNames.second, "PlatformTestProgram");
  EXPECT_TRUE(popupIcon.empty());
  const auto [plainNames, plainIcon] = read(plain);
  EXPECT_EQ(plainNames, std::make_pair(std::string("PlatformTestWindow"), std::string("PlatformTestWindow")));
  EXPECT_TRUE(plainIcon.empty());
  named->DestroyNativeWindow(window);
  named->DestroyNativeWindow(popup);
  backend_->DestroyNativeWindow(plain);
}

// An owned window is a dialog transient for its owner that skips the
// taskbar, as an owned window has no taskbar button on Windows; it asks to
// skip it again each time it maps from the withdrawn state (a manager drops
// the state of a window it withdraws). Its owner and pop-ups ask for none.
TEST_F(X11BackendTest, AnOwnedWindowIsADialogThatSkipsTheTaskbarAtEveryShow) {
  Display* display = backend_->display();
  auto atoms = [display](NativeWindow window, const char* property) {
    std::vector<std::string> names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, static_cast<Window>(window), XInternAtom(display, property, False), 0, 64, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(display, static_cast<Atom>(values[i]));
        names.emplace_back(name ? name : "");
        if (name) XFree(name);
      }
      XFree(data);
    }
    return names;
  };
  const std::vector<std::string> skip{"_NET_WM_STATE_SKIP_TASKBAR"};
  const NativeWindow owner = ShowWindow(Rect{0, 0, 200, 200});
  NativeWindowParams params;
  params.class_name = "PlatformTestDialog";
  params.rect = Rect{20, 20, 120, 120};
  params.owner = owner;
  const NativeWindow dialog = backend_->CreateNativeWindow(params);
  const NativeWindow popup = MakePopup(Rect{30, 30, 60, 60}, owner);
  ASSERT_TRUE(dialog != 0 && popup != 0);
  backend_->ShowNativeWindow(dialog, ShowCommand::kShowNormal);
  backend_->ShowNativeWindow(popup, ShowCommand::kShowNoActivate);
  XSync(display, False);
  Window transient = 0;
  ASSERT_TRUE(XGetTransientForHint(display, static_cast<Window>(dialog), &transient));
  EXPECT_EQ(transient, static_cast<Window>(owner));
  EXPECT_EQ(atoms(dialog, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(atoms(dialog, "_NET_WM_STATE"), skip);
  EXPECT_TRUE(atoms(owner, "_NET_WM_STATE").empty());
  EXPECT_TRUE(atoms(owner, "_NET_WM_WINDOW_TYPE").empty());
  EXPECT_TRUE(atoms(popup, "_NET_WM_STATE").empty());
  EXPECT_TRUE(atoms(popup, "_NET_WM_WINDOW_TYPE").empty());

  backend_->ShowNativeWindow(dialog, ShowCommand::kHide);
  XDeleteProperty(display, static_cast<Window>(dialog), XInternAtom(display, "_NET_WM_STATE", False));
  backend_->ShowNativeWindow(dialog, ShowCommand::kShow);
  XSync(display, False);
  EXPECT_EQ(atoms(dialog, "_NET_WM_STATE"), skip);
  backend_->DestroyNativeWindow(popup);
  backend_->DestroyNativeWindow(dialog);
}

// A manager that minimises or restores a window itself (its taskbar entry,
// a key) says so in the window's WM_STATE: the window is told as when it
// minimises itself, so it paints and runs its timers again once restored.
TEST_F(X11BackendTest, AWindowTheManagerMinimisesOrRestoresIsToldSo) {
  const NativeWindow window = ShowWindow(Rect{10, 10, 110, 90});
  Display* manager = XOpenDisplay(nullptr);
  ASSERT_NE(manager, nullptr);
  const Atom wm_state = XInternAtom(manager, "WM_STATE", False);
  auto set_state = [&](long state) {
    long value[2] = {state, 0};
    XChangeProperty(manager, static_cast<Window>(window), wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(value), 2);
    XSync(manager, False);
  };
  auto sizes = [&] {
    std::vector<WPARAM> kinds;
    for (const RecordedMessage& m : client_.Only({WM_SIZE})) kinds.push_back(m.wparam);
    return kinds;
  };
  client_.messages.clear();
  set_state(NormalState);  // as at the first show: nothing changes
  set_state(IconicState);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return backend_->IsMinimized(window); }));
  EXPECT_EQ(sizes(), std::vector<WPARAM>{SIZE_MINIMIZED});
  client_.invalidations.clear();
  set_state(NormalState);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return !backend_->IsMinimized(window); }));
  EXPECT_EQ(sizes(), (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED}));
  EXPECT_FALSE(client_.invalidations.empty()) << "the restored window is not painted again";
  XCloseDisplay(manager);
}

TEST_F(X11BackendTest, PropertyRemovedIsNoLongerFound) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 40, 40});
  backend_->SetSharedProperty(window, "_PLATFORM_TEST_GONE", window);
  EXPECT_EQ(backend_->GetSharedProperty(window, "_PLATFORM_TEST_GONE"), window);
  backend_->RemoveSharedProperty(window, "_PLATFORM_TEST_GONE");
  EXPECT_FALSE(backend_->GetSharedProperty(window, "_PLATFORM_TEST_GONE").has_value());
  Peer peer({"post", "_PLATFORM_TEST_GONE", "2026", "0", "0"});
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return peer.Exited(); }, kWaitMs, peer.exit_fd()));
  EXPECT_EQ(peer.code(), 2);
}

TEST_F(X11BackendTest, CopyDataRoundTripDeliversPayloadAndAnswer) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 40, 40});
  backend_->SetSharedProperty(window, "_PLATFORM_TEST_COPY", window);
  client_.copy_data_result = 77;
  Peer peer({"copydata", "_PLATFORM_TEST_COPY", "0x1122334455667788", "balloon text"});
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return peer.Exited(); }, kWaitMs, peer.exit_fd()));
  EXPECT_EQ(peer.code(), 0);
  const auto m = client_.Only({WM_COPYDATA});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].payload, "balloon text");
  EXPECT_EQ(m[0].data_kind, 0x1122334455667788ull);
  EXPECT_NE(m[0].wparam, 0u);  // the sender's window
}

TEST_F(X11BackendTest, CopyDataWithALyingSizeIsRefused) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 40, 40});
  backend_->SetSharedProperty(window, "_PLATFORM_TEST_LIE", window);
  for (const char* claimed : {"4000", "3", "4294967295"}) {
    Peer peer({"copydata", "_PLATFORM_TEST_LIE", "0", "twelve bytes", claimed});
    ASSERT_TRUE(PumpUntil(*backend_, [&] { return peer.Exited(); }, kWaitMs, peer.exit_fd()));
    EXPECT_EQ(peer.code(), 3) << claimed;
  }
  EXPECT_FALSE(client_.Has(WM_COPYDATA));
}

TEST_F(X11BackendTest, RoundShapeCutsTheCorners) {
  const NativeWindow window = ShowWindow(Rect{0, 0, 100, 60});
  backend_->SetRoundShape(window, Size{20, 20});
  int count = 0;
  int ordering = 0;
  XRectangle* rects = XShapeGetRectangles(backend_->display(), static_cast<Window>(window), ShapeBounding, &count,
                                          &ordering);
  ASSERT_NE(rects, nullptr);
  bool corner = false;
  bool middle = false;
  for (int i = 0; i < count; ++i) {
    const XRectangle& r = rects[i];
    auto contains = [&](int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; };
    corner = corner || contains(0, 0);
    middle = middle || contains(50, 30);
  }
  XFree(rects);
  EXPECT_FALSE(corner);
  EXPECT_TRUE(middle);
}

TEST_F(X11BackendTest, MonitorsAndDpi) {
  const auto monitors = backend_->GetMonitors();
  ASSERT_FALSE(monitors.empty());
  int primaries = 0;
  for (const MonitorInfo& m : monitors) {
    EXPECT_FALSE(m.monitor.IsEmpty());
    EXPECT_EQ(Intersect(m.work, m.monitor), m.work);
    primaries += m.primary ? 1 : 0;
  }
  EXPECT_EQ(primaries, 1);
  X11Backend::Options options;
  options.dpi_override = 144;
  auto scaled = X11Backend::Open(options);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->GetDpi(), 144);

  // Without an override the desktop's Xft.dpi resource decides.
  Display* display = backend_->display();
  const Window root = DefaultRootWindow(display);
  const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
  const char text[] = "Xft.antialias:\t1\nXft.dpi:\t120.4\n";
  XChangeProperty(display, root, resources, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text), static_cast<int>(sizeof(text) - 1));
  XSync(display, False);
  auto from_resources = X11Backend::Open(X11Backend::Options{});
  XDeleteProperty(display, root, resources);
  XSync(display, False);
  ASSERT_NE(from_resources, nullptr);
  EXPECT_EQ(from_resources->GetDpi(), 120);
}

TEST_F(X11BackendTest, ANewXftDpiOfTheDesktopReachesEveryWindowButThePopUps) {
  const NativeWindow window = ShowWindow(Rect{100, 100, 500, 400});
  ASSERT_NE(MakePopup(Rect{0, 0, 50, 50}), 0u);
  Display* display = backend_->display();
  const Window root = DefaultRootWindow(display);
  const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
  auto set_resources = [&](const std::string& text) {
    XChangeProperty(display, root, resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XFlush(display);
  };
  auto told = [&] { return client_.Only({WM_DPICHANGED}); };

  set_resources("Xft.antialias:\t1\nXft.dpi:\t192\n");
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return !told().empty(); }));
  EXPECT_EQ(backend_->GetDpi(), 192);
  std::vector<RecordedMessage> messages = told();
  ASSERT_EQ(messages.size(), 1u) << "the pop-up is not told";
  EXPECT_EQ(messages[0].window, window);
  EXPECT_EQ(messages[0].wparam, MakeWParam(192, 192));
  EXPECT_EQ(messages[0].suggested, (Rect{-100, -50, 700, 550})) << "twice the size about the same centre";

  // Other resources change: the scale stays, nobody is told.
  set_resources("Xft.antialias:\t0\nXft.dpi:\t192\n");
  // The desktop goes back to no Xft.dpi at all: 96.
  XDeleteProperty(display, root, resources);
  XFlush(display);
  ASSERT_TRUE(PumpUntil(*backend_, [&] { return told().size() == 2; }));
  EXPECT_EQ(backend_->GetDpi(), 96);
  EXPECT_EQ(told()[1].wparam, MakeWParam(96, 96));
}

TEST_F(X11BackendTest, TheTooltipTextGrowsWithTheScreensDpi) {
  // The tip's size on a back-end of the DPI (0: the desktop's, 96 here).
  auto tip_size = [](int dpi) {
    X11Backend::Options options;
    options.dpi_override = dpi;
    auto backend = X11Backend::Open(options);
    NativeWindowParams params;
    params.class_name = "PlatformTestWindow";
    params.rect = Rect{0, 0, 100, 100};
    const NativeWindow owner = backend->CreateNativeWindow(params);
    backend->ShowTooltip(owner, u"Limits the speed of downloads", Point{10, 10}, 0);
    XWindowAttributes attributes{};
    XGetWindowAttributes(backend->display(), backend->ShownTooltipWindow(owner), &attributes);
    return Size{attributes.width, attributes.height};
  };
  const Size at96 = tip_size(0);
  const Size at192 = tip_size(192);
  ASSERT_GT(at96.cy, 8);
  EXPECT_NEAR(at192.cy, 2 * at96.cy, 2);
  EXPECT_NEAR(at192.cx, 2 * at96.cx, at96.cx / 10) << "glyph widths round apart at each size";
}

TEST_F(X11BackendTest, AnXErrorDoesNotEndTheProgram) {
  // Drawing into a window that does not exist.
  const NativeWindow window = ShowWindow(Rect{0, 0, 10, 10});
  XDestroyWindow(backend_->display(), static_cast<Window>(window));
  const uint32_t pixel = 0xFFFFFFFF;
  backend_->Present(window, PresentBuffer{&pixel, 1, 1, 4, 255});
  backend_->SetRoundShape(window, Size{4, 4});
  // A property read of a window that is gone fails quietly, and the trap of
  // one call does not leak into the next.
  EXPECT_FALSE(backend_->GetSharedProperty(window, "_PLATFORM_TEST_GONE").has_value());
  const NativeWindow alive = ShowWindow(Rect{20, 0, 30, 10});
  backend_->SetSharedProperty(alive, "_PLATFORM_TEST_ALIVE", 5);
  EXPECT_EQ(backend_->GetSharedProperty(alive, "_PLATFORM_TEST_ALIVE"), 5u);
  XSync(backend_->display(), False);
  backend_->DispatchEvents();
}

// Sets |window|'s "_NET_SUPPORTING_WM_CHECK" to |named|, or removes it for
// None.
void SetWmCheck(Display* display, Window window, Window named) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  if (named == None) {
    XDeleteProperty(display, window, check);
  } else {
    const long item = static_cast<long>(named);
    XChangeProperty(display, window, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&item), 1);
  }
  XSync(display, False);
}

TEST_F(X11BackendTest, AWindowManagerCountsOnlyWhenItsCheckWindowNamesItself) {
  Display* display = backend_->display();
  const Window root = DefaultRootWindow(display);
  const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  const Window other = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  const Window gone = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, gone);
  struct Case {
    const char* what;
    Window root_names;
    Window check_names;
    bool expected;
  };
  const Case cases[] = {
      {"no property on the root", None, None, false},
      {"the root names a window that is gone (a manager that exited)", gone, None, false},
      {"the named window has no property of its own", check, None, false},
      {"the named window names another window", check, other, false},
      {"the named window names itself", check, check, true},
  };
  for (const Case& c : cases) {
    SetWmCheck(display, check, c.check_names);
    SetWmCheck(display, root, c.root_names);
    EXPECT_EQ(backend_->HasWindowManager(), c.expected) << c.what;
  }
  SetWmCheck(display, root, None);
  XDestroyWindow(display, check);
  XDestroyWindow(display, other);
  XSync(display, False);
}

// An X server of the test's own, to be killed under a connected back-end.
TEST(X11ConnectionLossTest, LosingTheServerDoesNotEndTheProgram) {
#if defined(LAUNCHER_SANITIZE_THREAD)
  // libX11 releases its display lock on its own I/O-error path in a way that
  // ThreadSanitizer reports inside XPending; the behaviour is checked by the
  // other builds.
  GTEST_SKIP() << "libX11's I/O-error path trips ThreadSanitizer";
#endif
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::string fd_arg = std::to_string(pipe_fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_arg, "-screen", "0", "64x64x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t server = 0;
  ASSERT_EQ(posix_spawnp(&server, "Xvfb", nullptr, nullptr, argv.data(), environ), 0);
  close(pipe_fds[1]);
  // The server writes its display number once it accepts connections.
  std::string number;
  pollfd fd{pipe_fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && poll(&fd, 1, kWaitMs) > 0) {
    char buffer[16];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  ASSERT_NE(number.find('\n'), std::string::npos);
  X11Backend::Options options;
  options.display_name = ":" + number.substr(0, number.find('\n'));
  auto backend = X11Backend::Open(options);
  ASSERT_NE(backend, nullptr);
  EXPECT_GE(backend->EventDescriptor(), 0);

  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  backend->DispatchEvents();
  XSync(backend->display(), False);
  // Still running, and the dead connection is no longer waited on.
  EXPECT_EQ(backend->EventDescriptor(), -1);
  EXPECT_FALSE(backend->DispatchEvents());
}

}  // namespace
}  // namespace platform::x11
