// Skinned windows on the in-memory back-end: built from a skin folder and
// file, their hit tests (size box inside the shadow, caption, controls in
// the caption), the system buttons, the min/max track sizes from the skin,
// and the error box with no window when the skin is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/message/message_api.h"
#include "platform/text/utf_conversion.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "tests/ui/control_tree_fixture.h"
#include "ui/controls/control_widgets.h"
#include "ui/dpi_manager.h"
#include "ui/layout.h"
#include "ui/shadow_box.h"
#include "ui/window_impl_base.h"

namespace ui::testing {
namespace {

// A control of the window's own, for a tag the widget factory does not know.
class Badge : public Control {};

// The skin is 372 by 272; with a 14-pixel shadow on each side that gives 400 by 300, the client
// size the hit tests assert. The caption is the tree's top 40 pixels and the size box is 4 pixels
// wide. The mininfo and maxinfo values feed the track-size test. restorebtn starts hidden so the
// maximise test can watch it swap with maxbtn. The Badge tag can only be built through the
// window's own CreateControl.
constexpr char kSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="372,272" caption="0,0,0,40" sizebox="4,4,4,4" mininfo="300,200" maxinfo="900,700">
  <VBox>
    <HBox height="40">
      <Control name="title"/>
      <RichEdit name="search" width="60" height="30"/>
      <Button name="minbtn" width="30" height="30"/>
      <Button name="maxbtn" width="30" height="30"/>
      <Button name="restorebtn" width="30" height="30" visible="false"/>
      <Button name="closebtn" width="30" height="30"/>
    </HBox>
    <Control name="body"/>
    <Badge name="badge" height="10"/>
  </VBox>
</Window>
)";

// Reports two things through pointers into the fixture: that it was deleted, and how many times
// OnClose ran. The window deletes itself, so the fixture must not read the object afterwards to
// learn either.
class SkinnedWindow : public WindowImplBase {
 public:
  SkinnedWindow(std::u16string file, bool* deleted, int* closes)
      : file_(std::move(file)), deleted_(deleted), closes_(closes) {}
  // Setting the flag here lets the fixture tell that the object is gone without touching the
  // now-dangling window_.
  ~SkinnedWindow() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }
  std::u16string GetWindowClassName() const override { return u"SkinnedWindowTest"; }
  std::u16string GetSkinFolder() override { return u"main"; }
  std::u16string GetSkinFile() override { return file_; }
  // Tags other than Badge return nullptr here, so the rest of the skin's tags must come from
  // elsewhere.
  Control* CreateControl(const std::u16string& tag) override {
    return tag == u"Badge" ? new Badge : nullptr;
  }
  void InitWindow() override { ++init_calls; }
  // Counts the call, then hands over to the base class so the usual close, and with it the
  // self-deletion, still happens.
  platform::LRESULT OnClose(platform::UINT message, platform::WPARAM wparam,
                            platform::LPARAM lparam, bool& handled) override {
    if (closes_ != nullptr) ++*closes_;
    return WindowImplBase::OnClose(message, wparam, lparam, handled);
  }
  // Public so tests can check that InitWindow ran exactly once after the skin was built.
  int init_calls = 0;

 private:
  std::u16string file_;
  bool* deleted_;
  int* closes_;
};

// Each test gets a fresh temporary skin root holding main/skin.xml, an in-memory window back-end,
// and a handler that collects error boxes instead of showing them.
class WindowImplBaseTest : public ControlTreeTest {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/window_impl_base_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "main");
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before Startup or any window reads it.
    std::ofstream(root_ / "main" / "skin.xml") << kSkin;
    // The back-end is installed before Startup and before any window is created. TearDown removes
    // it only after Shutdown.
    platform::InstallWindowBackend(&backend_);
    GlobalManager::Startup(platform::UTF8ToUTF16(root_.string() + "/"), nullptr, u"", u"en");
    RegisterControlWidgets();
    // Each box is stored as caption, a bar, then text, which is the form the missing-skin tests
    // compare against.
    WindowImplBase::SetErrorBoxHandler([this](const std::u16string& caption, const std::u16string& text) {
      boxes_.push_back(caption + u"|" + text);
    });
  }
  void TearDown() override {
    // A window that has already deleted itself, after a failed Create or a close, must not be
    // destroyed a second time.
    if (window_ != nullptr && !deleted_) platform::DestroyWindow(window_->GetHWND());
    Drain();
    // These static hooks outlive a test, so they are reset to null before the next one starts.
    WindowImplBase::SetButtonTest(nullptr);
    WindowImplBase::SetRichEditTest(nullptr);
    WindowImplBase::SetErrorBoxHandler(nullptr);
    GlobalManager::Shutdown();
    platform::InstallWindowBackend(nullptr);
    std::filesystem::remove_all(root_);
    ControlTreeTest::TearDown();
  }

  // Returns nullptr when Create fails; by then the window object has already deleted itself. The
  // window is shown without activation and the queue is drained, so layout is done before the
  // caller looks at positions.
  platform::HWND Open(const std::u16string& file = u"skin.xml") {
    window_ = new SkinnedWindow(file, &deleted_, &closes_);
    const platform::HWND hwnd = window_->Create(nullptr, u"skinned", 0, 0, true, UiRect{100, 100, 500, 400});
    if (hwnd == nullptr) return nullptr;
    platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
    Drain();
    return hwnd;
  }

  // PeekMessage with PM_REMOVE does not block, so this returns as soon as the queue is empty.
  void Drain() {
    platform::MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }

  // WM_NCHITTEST takes screen coordinates, so the client point is first moved by the window's
  // screen origin.
  platform::LRESULT HitTest(UiPoint client) {
    platform::Point screen{client.x, client.y};
    platform::ClientToScreen(window_->GetHWND(), &screen);
    return platform::SendMessage(window_->GetHWND(), platform::WM_NCHITTEST, 0,
                                 platform::MakeLParam(screen.x, screen.y));
  }

  // Integer midpoint of the control's rectangle; for example, left 14 and right 386 give 200.
  static UiPoint Centre(const Control* control) {
    const UiRect pos = control->GetPos(true);
    return UiPoint{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
  }

  std::filesystem::path root_;
  platform::MemoryBackend backend_;
  SkinnedWindow* window_ = nullptr;
  bool deleted_ = false;
  int closes_ = 0;
  std::vector<std::u16string> boxes_;
};

TEST_F(WindowImplBaseTest, BuildsTheTreeFromTheSkinInsideTheShadow) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(window_->init_calls, 1);
  // The resource path is the skin folder with a trailing backslash.
  EXPECT_EQ(window_->GetResourcePath(), u"main\\");
  EXPECT_EQ(window_->GetClassStyle() & platform::CS_DBLCLKS, platform::CS_DBLCLKS);
  // The window has no native caption style; the skin's caption area is used instead.
  EXPECT_EQ(platform::GetWindowLongPtr(window_->GetHWND(), platform::GWL_STYLE) & platform::WS_CAPTION, 0);
  ASSERT_NE(window_->FindControlByName(u"body"), nullptr);
  EXPECT_NE(dynamic_cast<Badge*>(window_->FindControlByName(u"badge")), nullptr);
  // The shadow box is the root; the skin's tree starts 14 pixels in.
  EXPECT_EQ(window_->GetRoot(), static_cast<Control*>(window_->GetShadow().GetShadowBox()));
  // The tree is inset by the 14-pixel shadow padding, so its first control starts at 14,14.
  EXPECT_EQ(window_->FindControlByName(u"title")->GetPos(true).left, 14);
  EXPECT_EQ(window_->FindControlByName(u"title")->GetPos(true).top, 14);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(WindowImplBaseTest, HitTestsWithSizeBoxFourInsideShadowFourteen) {
  ASSERT_NE(Open(), nullptr);
  UiRect client;
  platform::GetClientRect(window_->GetHWND(), &client);
  ASSERT_EQ(client.Width(), 400);
  ASSERT_EQ(client.Height(), 300);
  struct Case {
    UiPoint point;
    platform::LRESULT expected;
  };
  // With client 400 by 300 and shadow 14, the sizing band is 14 to 18 from each edge. So 16,16 is
  // a top-left corner; 384 and 385 lie in the right band (382 to 386); 284 and 285 lie in the
  // bottom band. 5,150 and 200,295 fall in the shadow, so they are plain client. The caption
  // covers y 14 to 54, so 100,30 drags and 100,60 does not.
  const Case cases[] = {
      {{16, 16}, platform::HTTOPLEFT},      {{13, 16}, platform::HTTOP},
      {{16, 13}, platform::HTCLIENT},       {{384, 16}, platform::HTTOPRIGHT},
      {{200, 15}, platform::HTTOP},         {{16, 284}, platform::HTBOTTOMLEFT},
      {{384, 284}, platform::HTBOTTOMRIGHT}, {{200, 285}, platform::HTBOTTOM},
      {{15, 150}, platform::HTLEFT},        {{385, 150}, platform::HTRIGHT},
      {{5, 150}, platform::HTCLIENT},       {{200, 295}, platform::HTCLIENT},
      {{395, 150}, platform::HTCLIENT},     {{100, 30}, platform::HTCAPTION},
      {{100, 60}, platform::HTCLIENT},      {{200, 200}, platform::HTCLIENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitTest(c.point), c.expected) << "at " << c.point.x << "," << c.point.y;
  }
  // The caption's buttons and rich edit keep their clicks; the title beside
  // them drags.
  for (const char16_t* name : {u"closebtn", u"minbtn", u"maxbtn", u"search"}) {
    // Controls inside the caption keep their clicks, so they must report client and not caption.
    EXPECT_EQ(HitTest(Centre(window_->FindControlByName(name))), platform::HTCLIENT);
  }
  EXPECT_EQ(HitTest(Centre(window_->FindControlByName(u"title"))), platform::HTCAPTION);
}

// Once maximised, the same point that resizes a normal window must drag it instead.
TEST_F(WindowImplBaseTest, MaximisedWindowHasNoResizeBorders) {
  ASSERT_NE(Open(), nullptr);
  platform::ShowWindow(window_->GetHWND(), platform::SW_MAXIMIZE);
  Drain();
  ASSERT_TRUE(platform::IsZoomed(window_->GetHWND()));
  // The corner that resizes a normal window drags the maximised one.
  EXPECT_EQ(HitTest(UiPoint{16, 16}), platform::HTCAPTION);
}

TEST_F(WindowImplBaseTest, MissingSkinShowsOneErrorBoxAndNoWindow) {
  EXPECT_EQ(Open(u"missing.xml"), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  // The text gives the skin folder, a backslash and the file name that failed to load.
  EXPECT_EQ(boxes_[0], u"Vistrel|Failed to load xml file main\\missing.xml");
  // The window object went with the window it failed to create.
  EXPECT_TRUE(deleted_);
}

// 300 characters of name, to check that the box's text is not cut short.
TEST_F(WindowImplBaseTest, ErrorBoxCarriesTheWholeOfALongSkinName) {
  const std::u16string file(300, u'x');
  EXPECT_EQ(Open(file + u".xml"), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], u"Vistrel|Failed to load xml file main\\" + file + u".xml");
}

TEST_F(WindowImplBaseTest, MaxAndRestoreButtonsSwapAndChangeTheWindow) {
  ASSERT_NE(Open(), nullptr);
  const platform::HWND hwnd = window_->GetHWND();
  Control* max_button = window_->FindControlByName(u"maxbtn");
  Control* restore_button = window_->FindControlByName(u"restorebtn");
  // Drain runs whatever the click queued before the window's state is checked.
  max_button->FireEvent(kEventClick);
  Drain();
  EXPECT_TRUE(platform::IsZoomed(hwnd));
  EXPECT_FALSE(max_button->IsVisible());
  EXPECT_TRUE(restore_button->IsVisible());

  restore_button->FireEvent(kEventClick);
  Drain();
  EXPECT_FALSE(platform::IsZoomed(hwnd));
  EXPECT_TRUE(max_button->IsVisible());
  EXPECT_FALSE(restore_button->IsVisible());

  window_->FindControlByName(u"minbtn")->FireEvent(kEventClick);
  Drain();
  EXPECT_TRUE(platform::IsIconic(hwnd));
}

TEST_F(WindowImplBaseTest, CloseButtonClosesThroughOnCloseAndTheWindowDeletesItself) {
  ASSERT_NE(Open(), nullptr);
  window_->FindControlByName(u"closebtn")->FireEvent(kEventClick);
  Drain();
  EXPECT_EQ(closes_, 0);  // the fade runs first
  // Advance comes from ControlTreeTest. Moving time 300 ahead lets the fade finish, and only then
  // does OnClose run.
  Advance(300);
  Drain();
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(deleted_);
}

TEST_F(WindowImplBaseTest, SystemMenuCloseGoesThroughOnClose) {
  ASSERT_NE(Open(), nullptr);
  // A close from the system menu reaches OnClose straight away, with no fade to wait for.
  platform::SendMessage(window_->GetHWND(), platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
  Drain();
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(deleted_);
}

TEST_F(WindowImplBaseTest, CaptionDoubleClickNeverMaximises) {
  ASSERT_NE(Open(), nullptr);
  // Double-clicking the caption leaves the window unmaximised.
  platform::SendMessage(window_->GetHWND(), platform::WM_NCLBUTTONDBLCLK, platform::HTCAPTION, 0);
  Drain();
  EXPECT_FALSE(platform::IsZoomed(window_->GetHWND()));
}

TEST_F(WindowImplBaseTest, MinMaxInfoComesFromTheSkin) {
  ASSERT_NE(Open(), nullptr);
  platform::MINMAXINFO info;
  // The starting values are far from the skin's limits, so a handler that left them alone would
  // fail the equality checks below.
  info.ptMaxTrackSize = {5000, 5000};
  info.ptMinTrackSize = {1, 1};
  platform::SendMessage(window_->GetHWND(), platform::WM_GETMINMAXINFO, 0,
                        static_cast<platform::LPARAM>(reinterpret_cast<intptr_t>(&info)));
  const UiSize min_info = window_->GetMinInfo();
  const UiSize max_info = window_->GetMaxInfo();
  // The window's limits must be at least the skin's numbers, and the track sizes must then match
  // them exactly.
  EXPECT_GE(min_info.cx, 300);
  EXPECT_GE(max_info.cx, 900);
  EXPECT_EQ(info.ptMinTrackSize.x, min_info.cx);
  EXPECT_EQ(info.ptMinTrackSize.y, min_info.cy);
  EXPECT_EQ(info.ptMaxTrackSize.x, max_info.cx);
  EXPECT_EQ(info.ptMaxTrackSize.y, max_info.cy);
}

TEST_F(WindowImplBaseTest, SkinWithoutLimitsLeavesTheTrackSizes) {
  std::ofstream(root_ / "main" / "plain.xml") << R"(<Window size="100,100"><VBox/></Window>)";
  ASSERT_NE(Open(u"plain.xml"), nullptr);
  platform::MINMAXINFO info;
  // The x and y values differ, so a swapped or partly written result would show.
  info.ptMaxTrackSize = {5000, 4000};
  info.ptMinTrackSize = {1, 2};
  platform::SendMessage(window_->GetHWND(), platform::WM_GETMINMAXINFO, 0,
                        static_cast<platform::LPARAM>(reinterpret_cast<intptr_t>(&info)));
  EXPECT_EQ(info.ptMinTrackSize.x, 1);
  EXPECT_EQ(info.ptMinTrackSize.y, 2);
  EXPECT_EQ(info.ptMaxTrackSize.x, 5000);
  EXPECT_EQ(info.ptMaxTrackSize.y, 4000);
}

TEST_F(WindowImplBaseTest, DpiChangeRescalesTheShadowCorner) {
  ASSERT_NE(Open(), nullptr);
  // Adapting must be on before the message is sent. 144 DPI is 150% of 96, so the 14-pixel shadow
  // becomes 14 × 1.5 = 21.
  DpiManager::GetInstance()->SetAdaptDPI(true);
  platform::SendMessage(window_->GetHWND(), platform::WM_DPICHANGED, platform::MakeWParam(144, 144), 0);
  EXPECT_EQ(DpiManager::GetInstance()->GetScale(), 150);
  EXPECT_EQ(window_->GetShadowCorner(), (UiRect{21, 21, 21, 21}));
  EXPECT_EQ(window_->GetShadow().GetShadowBox()->GetLayout()->GetPadding(), (UiRect{21, 21, 21, 21}));
}

// A maximised window fills the screen: no shadow margin around the tree, no
// hit areas inset by it, square corners; restoring brings all three back.
TEST_F(WindowImplBaseTest, MaximisingDropsTheShadowMarginAndRestoringBringsItBack) {
  ASSERT_NE(Open(), nullptr);
  const platform::HWND hwnd = window_->GetHWND();
  ShadowBox* box = window_->GetShadow().GetShadowBox();
  ASSERT_NE(box, nullptr);
  Control* inner = box->GetChildren().front();
  Control* title = window_->FindControlByName(u"title");
  // x 5 lies in the 14-pixel shadow margin and y 20 lies in the caption rows. The point is client
  // while the margin exists, and caption once maximising sets the padding to zero.
  const UiPoint margin_of_caption{5, 20};
  // The inner tree's 3 by 3 rounding drops to square while maximised and is brought back on
  // restore.
  EXPECT_EQ(inner->GetBorderRound(), (UiSize{3, 3}));
  EXPECT_EQ(HitTest(margin_of_caption), platform::HTCLIENT) << "in the shadow margin";

  platform::ShowWindow(hwnd, platform::SW_MAXIMIZE);
  Drain();
  ASSERT_TRUE(platform::IsZoomed(hwnd));
  EXPECT_EQ(window_->GetShadowCorner(), (UiRect{}));
  EXPECT_EQ(box->GetLayout()->GetPadding(), (UiRect{}));
  EXPECT_EQ(title->GetPos(true).left, 0);
  EXPECT_EQ(title->GetPos(true).top, 0);
  EXPECT_EQ(inner->GetBorderRound(), (UiSize{0, 0}));
  EXPECT_EQ(HitTest(margin_of_caption), platform::HTCAPTION) << "the caption reaches the edge";

  platform::ShowWindow(hwnd, platform::SW_RESTORE);
  Drain();
  ASSERT_FALSE(platform::IsZoomed(hwnd));
  EXPECT_EQ(window_->GetShadowCorner(), (UiRect{14, 14, 14, 14}));
  EXPECT_EQ(box->GetLayout()->GetPadding(), (UiRect{14, 14, 14, 14}));
  EXPECT_EQ(title->GetPos(true).left, 14);
  EXPECT_EQ(title->GetPos(true).top, 14);
  EXPECT_EQ(inner->GetBorderRound(), (UiSize{3, 3}));
  EXPECT_EQ(HitTest(margin_of_caption), platform::HTCLIENT);
}

}  // namespace
}  // namespace ui::testing
