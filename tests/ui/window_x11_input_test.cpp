// A window of controls on the X server: a click and a wheel turn made with
// XTest at a control's rectangle reach that control, and a resting pointer
// brings up the tooltip pop-up. Needs a display (the tests run on a display of their own).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/framework/message_loop.h"
#include "platform/clock/clock.h"
#include "platform/message/message_api.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"
#include "tests/support/pump_until.h"
#include "tests/support/x11_mapped.h"
#include "ui/control.h"
#include "ui/global_manager.h"
#include "ui/timer_manager.h"
#include "ui/vbox.h"
#include "ui/window.h"

namespace ui {
namespace {

// Records what reaches it: button presses and wheel events whose sender is this control, and each
// call to Activate. The tests compare two of these to show an event went to one control and not
// the other.
class CountingControl : public Control {
 public:
  // Only events whose sender is this control are counted, so an event sent by another control and
  // passed through here is not mistaken for one aimed at it. Every event still goes on to
  // Control::HandleEvent, so the control's default handling runs as usual.
  void HandleEvent(EventArgs& event) override {
    if (event.pSender == this && event.Type == kEventMouseButtonDown) ++downs;
    if (event.pSender == this && event.Type == kEventMouseScrollWheel) {
      // The wParam is cast to a signed 64-bit value so a negative delta such as -120 keeps its
      // sign.
      wheel_deltas.push_back(static_cast<int64_t>(event.wParam));
      wheel_point = event.ptMouse;
    }
    Control::HandleEvent(event);
  }
  void Activate() override { ++activations; }
  int downs = 0;
  int activations = 0;
  std::vector<int64_t> wheel_deltas;
  UiPoint wheel_point;
};

using testing_support::IsMappedOnScreen;
using testing_support::PumpUntil;

// SetUp opens the X11 backend and installs it, starts GlobalManager, and then opens a second
// display connection. That connection injects input through XTest and inspects windows. TearDown
// undoes these steps in reverse order.
class WindowX11InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // An unset or empty DISPLAY skips the test before anything is opened, so TearDown then finds
    // nothing to shut down.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
    backend_ = platform::x11::X11Backend::Open(platform::x11::X11Backend::Options{});
    ASSERT_NE(backend_, nullptr);
    platform::InstallWindowBackend(backend_.get());
    GlobalManager::Startup(u"/nonexistent/", nullptr, u"", u"en");
    // This connection is separate from the backend's own, so faked input arrives at the backend as
    // ordinary server events.
    input_ = platform::x11::OpenDisplay();
    ASSERT_NE(input_, nullptr);

    window_ = std::make_unique<Window>();
    hwnd_ = window_->Create(nullptr, u"x11 input", 0, 0, true, UiRect{200, 200, 500, 400});
    ASSERT_NE(hwnd_, nullptr);
    window_->AttachWindowHandle(hwnd_);
    // The VBox stacks top_ above target_, each 50 pixels high, giving them separate rectangles, so
    // a point inside target_ is never inside top_.
    auto* root = new VBox;
    top_ = new CountingControl;
    top_->SetFixedHeight(50);
    target_ = new CountingControl;
    target_->SetFixedHeight(50);
    root->Add(top_);
    root->Add(target_);
    window_->AttachRoot(root);
    platform::ShowWindow(hwnd_, platform::SW_SHOWNORMAL);
    const auto native = static_cast<::Window>(platform::GetNativeWindow(hwnd_));
    // Waits until the first layout is done, so GetPos returns real rectangles, and the window is
    // mapped, so faked input lands on it.
    ASSERT_TRUE(PumpUntil([&] { return !window_->IsFirstLayoutPending() && IsMappedOnScreen(input_, native); }));
  }
  void TearDown() override {
    if (hwnd_ != nullptr && platform::IsWindow(hwnd_)) platform::DestroyWindow(hwnd_);
    window_.reset();
    if (input_ != nullptr) XCloseDisplay(input_);
    // GlobalManager, TimerManager and the backend are shut down only when SetUp got as far as
    // opening the backend.
    if (backend_ != nullptr) {
      GlobalManager::Shutdown();
      TimerManager::GetInstance()->Shutdown();
      platform::InstallWindowBackend(nullptr);
    }
    backend_.reset();
  }

  // A screen point inside a control.
  UiPoint ScreenPointIn(const Control* control) const {
    // GetPos(true) gives the client rectangle, and its midpoint is used. For example, left 0, top
    // 50, right 300, bottom 100 gives (150, 75), which ClientToScreen then moves by the window's
    // client origin.
    const UiRect rect = control->GetPos(true);
    UiPoint point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    platform::ClientToScreen(hwnd_, &point);
    return point;
  }

  // Moves the pointer to a screen point and presses and releases a button
  // there (4 and 5 are the wheel turned away from and toward the user).
  void PressAndRelease(UiPoint at, unsigned button) {
    // A screen of -1 means the current screen, and CurrentTime sends the events with no delay.
    // XFlush pushes the queued requests to the server, because otherwise the pump would never see
    // them.
    XTestFakeMotionEvent(input_, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(input_, button, True, CurrentTime);
    XTestFakeButtonEvent(input_, button, False, CurrentTime);
    XFlush(input_);
  }

  kbase::MessageLoop loop_;
  std::unique_ptr<platform::x11::X11Backend> backend_;
  Display* input_ = nullptr;
  std::unique_ptr<Window> window_;
  platform::HWND hwnd_ = nullptr;
  CountingControl* top_ = nullptr;
  CountingControl* target_ = nullptr;
};

// Presses and releases the left button (1) at the centre of target_, the lower control.
TEST_F(WindowX11InputTest, ClickAtAControlsRectangleReachesThatControl) {
  const UiPoint at = ScreenPointIn(target_);
  PressAndRelease(at, 1);
  // The pump waits on the activation count, so the press and release have both been handled before
  // the remaining checks run.
  ASSERT_TRUE(PumpUntil([&] { return target_->activations == 1; }));
  EXPECT_EQ(target_->downs, 1);
  EXPECT_EQ(top_->downs, 0);
  EXPECT_EQ(top_->activations, 0);
  // A click also moves the window's focus to the clicked control.
  EXPECT_EQ(window_->GetFocus(), target_);
}

TEST_F(WindowX11InputTest, WheelTurnedTowardTheUserReachesTheControlUnderThePointer) {
  const UiPoint at = ScreenPointIn(target_);
  // Button 5 is the wheel turned toward the user, which reaches the control as a delta of -120.
  PressAndRelease(at, 5);
  ASSERT_TRUE(PumpUntil([&] { return !target_->wheel_deltas.empty(); }));
  EXPECT_EQ(target_->wheel_deltas, (std::vector<int64_t>{-120}));
  // The point a wheel event carries is in client coordinates, so the screen point is converted
  // before comparing.
  UiPoint client = at;
  platform::ScreenToClient(hwnd_, &client);
  EXPECT_EQ(target_->wheel_point, client);
  EXPECT_TRUE(top_->wheel_deltas.empty());
}

TEST_F(WindowX11InputTest, RestingPointerShowsTheTooltipPopUp) {
  // The tooltip text is set before the pointer moves, so resting over the control has something to
  // show.
  target_->SetToolTipText(u"Start the game");
  const UiPoint at = ScreenPointIn(target_);
  XTestFakeMotionEvent(input_, -1, at.x, at.y, CurrentTime);
  XFlush(input_);
  const auto native = platform::GetNativeWindow(hwnd_);
  // ShownTooltipWindow gives the pop-up's native window, or 0 while none is shown; the pump waits
  // until that window is mapped.
  ASSERT_TRUE(PumpUntil([&] { return IsMappedOnScreen(input_, backend_->ShownTooltipWindow(native)); }));
  // The text is drawn dark on a pale ground.
  const ::Window tip = backend_->ShownTooltipWindow(native);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(input_, tip, &attributes), 0);
  // A width above 20 pixels shows that the text was laid out, not just an empty pop-up.
  EXPECT_GT(attributes.width, 20);
  XImage* image = XGetImage(input_, tip, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  int dark = 0;
  for (int y = 0; y < attributes.height; ++y) {
    // Each pixel is masked to its low 24 colour bits and counted as dark when that value, taken as
    // one number, is below 0x404040.
    for (int x = 0; x < attributes.width; ++x) dark += (XGetPixel(image, x, y) & 0xFFFFFF) < 0x404040 ? 1 : 0;
  }
  // The pixel at (2, 2) is sampled as the ground colour, away from where the text is drawn.
  const unsigned long ground = XGetPixel(image, 2, 2) & 0xFFFFFF;
  XDestroyImage(image);
  EXPECT_GT(dark, 10);
  EXPECT_EQ(ground, 0xFFFFE1u);
  // Moved off the window: the pop-up goes.
  XTestFakeMotionEvent(input_, -1, 5, 5, CurrentTime);
  XFlush(input_);
  EXPECT_TRUE(PumpUntil([&] { return backend_->ShownTooltipWindow(native) == 0; }));
}

}  // namespace
}  // namespace ui
