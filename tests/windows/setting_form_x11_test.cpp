// The settings window on the X server (under xvfb-run), built from the
// carried skin package and clicked through XTest at its controls' screen
// rectangles: a tab scrolls its page into view, and cancel answers once and
// closes the window. It runs on a UI thread registered as thread 0, where
// the window's answer is posted.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/window/alpha_shape.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"
#include "project/Launcher/framework_ui.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/windows/setting_form/setting_form.h"
#include "skin/embedded_resources.h"
#include "tests/core/store_fixture.h"
#include "tests/core/test_thread.h"
#include "tests/support/pump_until.h"
#include "tests/support/x11_mapped.h"
#include "ui/controls/list_box.h"
#include "ui/language_table.h"
#include "ui/timer_manager.h"

namespace {

using testing_support::IsMappedOnScreen;
using testing_support::PumpUntil;

class SettingFormX11Test : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
    ASSERT_TRUE(ui_.Start());
    const auto embedded = skin::EmbeddedSkinPackage();
    SetEmbeddedSkinPackage(embedded.data(), embedded.size());
    Ui([this] {
      // As the launcher opens it.
      platform::x11::X11Backend::Options options;
      options.cut_without_compositor = true;
      backend_ = platform::x11::X11Backend::Open(options);
      ASSERT_NE(backend_, nullptr);
      platform::InstallWindowBackend(backend_.get());
      input_ = platform::x11::OpenDisplay();
      ASSERT_NE(input_, nullptr);
      StartFrameworkUi("en");
      StoreHooks hooks;
      BindFrameworkHooks(&hooks);
      folder_.store.SetHooks(hooks);
      folder_.store.Init();
    });
  }
  void TearDown() override {
    if (!ui_.IsRunning()) return;
    Ui([this] {
      if (form_hwnd_ != nullptr && platform::IsWindow(form_hwnd_)) platform::DestroyWindow(form_hwnd_);
      PumpUntil([] { return true; });
      ui::TimerManager::GetInstance()->Shutdown();
      ShutdownFrameworkUi();
      ui::LanguageTable::GetInstance().Clear();
      if (input_ != nullptr) XCloseDisplay(input_);
      platform::InstallWindowBackend(nullptr);
      backend_.reset();
    });
    ui_.Stop();
    SetEmbeddedSkinPackage(nullptr, 0);
  }

  static void Ui(const std::function<void()>& task) { ASSERT_TRUE(RunOn(kThreadUI, task)); }

  void ClickOn(ui::Control* control) {
    const ui::UiRect pos = control->GetPos();
    platform::Point at{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    platform::ClientToScreen(form_->GetHWND(), &at);
    XTestFakeMotionEvent(input_, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(input_, 1, True, CurrentTime);
    XTestFakeButtonEvent(input_, 1, False, CurrentTime);
    XFlush(input_);
  }

  ScopedStoreFolder folder_;
  RegisteredTestThread ui_{kThreadUI};
  std::unique_ptr<platform::x11::X11Backend> backend_;
  Display* input_ = nullptr;
  SettingForm* form_ = nullptr;
  platform::HWND form_hwnd_ = nullptr;
  std::vector<int32_t> results_;  // UI thread
};

TEST_F(SettingFormX11Test, ATabClickScrollsToItsPageAndCancelAnswersOnce) {
  Ui([this] {
    form_ = SettingForm::Open(nullptr, folder_.store,
                              [this](int32_t result) { results_.push_back(result); });
    ASSERT_NE(form_, nullptr);
    form_hwnd_ = form_->GetHWND();
    ASSERT_TRUE(PumpUntil([&] {
      return !form_->IsFirstLayoutPending() && IsMappedOnScreen(input_, platform::GetNativeWindow(form_hwnd_));
    }));
    ui::ListBox* pages = form_->PageList();
    ASSERT_EQ(pages->GetChildOffsets().size(), 3u);
    const int target = std::min(pages->GetChildOffsets()[2], pages->GetScrollRange().cy);
    ClickOn(form_->TabList()->GetItemAt(2));
    EXPECT_TRUE(PumpUntil([&] { return pages->GetScrollPos().cy == target; }))
        << pages->GetScrollPos().cy << " of " << target;
    EXPECT_EQ(form_->GetCurrentPage(), 2);

    ClickOn(form_->FindControlByName(u"btn_cancel"));
    // The form deletes itself once its fade-out ends, which a slow pump may
    // not see begin: ask the window first.
    EXPECT_TRUE(PumpUntil([&] { return !platform::IsWindow(form_hwnd_) || form_->IsClosing(); }));
    // A second click while it fades out changes nothing.
    if (platform::IsWindow(form_hwnd_)) ClickOn(form_->FindControlByName(u"btn_confirm"));
    EXPECT_TRUE(PumpUntil([&] { return !platform::IsWindow(form_hwnd_); }));
  });
  Ui([this] { EXPECT_EQ(results_, std::vector<int32_t>{0}); });
}

// One pixel of a drawable: the screen (the root window) shows colours, our
// 32-bit windows hold premultiplied ARGB.
unsigned long PixelOf(Display* display, ::Window drawable, int x, int y) {
  XImage* image = XGetImage(display, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

// Without a compositing manager (none runs on the test's server) the dimmed
// backdrop around the dialog (translucent black) shows what lies beneath
// the window, not black, while the dialog itself shows.
TEST_F(SettingFormX11Test, TransparentSpaceAroundTheDialogShowsTheWindowBeneath) {
  constexpr unsigned long kGrey = 0x808080ul;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = kGrey;
  attributes.override_redirect = True;
  Display* probe = input_;
  const ::Window root = DefaultRootWindow(probe);
  const ::Window grey = XCreateWindow(probe, root, 0, 0, static_cast<unsigned>(DisplayWidth(probe, 0)),
                                      static_cast<unsigned>(DisplayHeight(probe, 0)), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XMapWindow(probe, grey);
  XSync(probe, False);
  Ui([&] {
    ASSERT_FALSE(backend_->HasCompositor());
    form_ = SettingForm::Open(nullptr, folder_.store, [this](int32_t result) { results_.push_back(result); });
    ASSERT_NE(form_, nullptr);
    form_hwnd_ = form_->GetHWND();
    const auto native = static_cast<::Window>(platform::GetNativeWindow(form_hwnd_));
    ui::Control* confirm = form_->FindControlByName(u"btn_confirm");
    ASSERT_NE(confirm, nullptr);
    platform::Rect window_rect;
    // Settled: mapped, laid out, faded in, and the dialog's button on the
    // screen in its own colours (not the grey beneath).
    ASSERT_TRUE(PumpUntil([&] {
      if (form_->IsFirstLayoutPending() || !IsMappedOnScreen(probe, native)) return false;
      if (!platform::GetWindowRect(form_hwnd_, &window_rect)) return false;
      const ui::UiRect pos = confirm->GetPos();
      const int x = (pos.left + pos.right) / 2;
      const int y = (pos.top + pos.bottom) / 2;
      const unsigned long own = PixelOf(probe, native, x, y);
      return (own >> 24) == 0xFF && PixelOf(probe, root, window_rect.left + x, window_rect.top + y) == (own & 0xFFFFFF);
    }));
    // Every translucent pixel of a grid over the window shows the grey.
    int transparent = 0;
    int black = 0;
    for (int y = 2; y < window_rect.Height(); y += 24) {
      for (int x = 2; x < window_rect.Width(); x += 24) {
        if ((PixelOf(probe, native, x, y) >> 24) >= platform::AlphaShape::kShownFromAlpha) continue;
        ++transparent;
        const unsigned long shown = PixelOf(probe, root, window_rect.left + x, window_rect.top + y);
        if (shown != kGrey) ++black;
      }
    }
    EXPECT_GT(transparent, 0) << "the window has a backdrop around the dialog";
    EXPECT_EQ(black, 0) << black << " of " << transparent << " transparent pixels do not show the window beneath";
  });
  XDestroyWindow(probe, grey);
  XSync(probe, False);
}

}  // namespace
