// Typing into a focused rich edit for real: keys pressed through XTest on
// the X server reach the X11 back-end, become WM_KEYDOWN and WM_CHAR, the
// window hands them to its focused control as "keydown" and "char" events,
// and the edit changes its text; Shift comes from the keyboard state the
// back-end keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/clock/clock.h"
#include "platform/message/message_api.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"
#include "tests/support/pump_until.h"
#include "tests/widgets/x11_widget_fixture.h"
#include "ui/box.h"
#include "ui/controls/rich_edit.h"
#include "ui/scroll_bar.h"
#include "ui/global_manager.h"
#include "ui/timer_manager.h"
#include "ui/window.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ui {
namespace {

using testing_support::PumpUntil;

class RichEditX11Test : public testing::X11WidgetTest {
 protected:
  void TearDown() override {
    if (window_ && window_->GetHWND() != nullptr) platform::DestroyWindow(window_->GetHWND());
    window_.reset();
    X11WidgetTest::TearDown();
  }
  void Key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(input_, XKeysymToKeycode(input_, keysym), down ? True : False, CurrentTime);
    XFlush(input_);
  }
  void Tap(KeySym keysym) {
    Key(keysym, true);
    Key(keysym, false);
  }
  // Ctrl with a key, once the window sees Ctrl held, until `done` holds.
  bool Chord(KeySym keysym, const std::function<bool()>& done) {
    Key(XK_Control_L, true);
    bool held = PumpUntil([] { return platform::GetKeyState(platform::VK_CONTROL) < 0; });
    Tap(keysym);
    const bool reached = held && PumpUntil(done);
    Key(XK_Control_L, false);
    PumpUntil([] { return platform::GetKeyState(platform::VK_CONTROL) >= 0; });
    return reached;
  }
  // The pointer to a point of the window's client area.
  void MoveTo(UiPoint client) {
    platform::Point screen{client.x, client.y};
    platform::ClientToScreen(window_->GetHWND(), &screen);
    XTestFakeMotionEvent(input_, -1, screen.x, screen.y, CurrentTime);
    XFlush(input_);
  }
  void Button(unsigned int button, bool down) {
    XTestFakeButtonEvent(input_, button, down ? True : False, CurrentTime);
    XFlush(input_);
  }
  // A shown window with a root box; the edits are added by the test.
  Box* OpenWindow() {
    window_ = std::make_unique<Window>();
    const platform::HWND hwnd = window_->Create(nullptr, u"editing", 0, 0, true, UiRect{40, 40, 440, 340});
    EXPECT_NE(hwnd, nullptr);
    window_->AttachWindowHandle(hwnd);
    auto* root = new Box;
    window_->AttachRoot(root);
    platform::ShowWindow(hwnd, platform::SW_SHOW);
    EXPECT_TRUE(PumpUntil([&] { return platform::GetFocus() == hwnd; }));
    return root;
  }
  // An edit at a place of the root, once the window has laid it out there.
  RichEdit* AddEdit(Box* root, const UiRect& rect, std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
    auto* edit = new RichEdit;
    for (const auto& [name, value] : attributes) edit->SetAttribute(name, value);
    edit->SetFixedWidth(rect.Width(), false, false);
    edit->SetFixedHeight(rect.Height(), false);
    edit->SetMargin(UiRect{rect.left, rect.top, 0, 0}, false);
    root->Add(edit);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetPos() == rect; })) << "laid out";
    return edit;
  }

  std::unique_ptr<Window> window_;
};

TEST_F(RichEditX11Test, TypedKeysEditTheFocusedEdit) {
  window_ = std::make_unique<Window>();
  const platform::HWND hwnd = window_->Create(nullptr, u"typing", 0, 0, true, UiRect{40, 40, 340, 140});
  ASSERT_NE(hwnd, nullptr);
  window_->AttachWindowHandle(hwnd);
  auto* root = new Box;
  window_->AttachRoot(root);
  auto* edit = new RichEdit;
  root->Add(edit);
  edit->SetPos(UiRect{10, 10, 290, 40});
  platform::ShowWindow(hwnd, platform::SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return platform::GetFocus() == hwnd; }));
  window_->SetFocus(edit);

  Key(XK_Shift_L, true);
  Tap(XK_h);
  Key(XK_Shift_L, false);
  for (KeySym key : {XK_e, XK_l, XK_l, XK_o, XK_x}) Tap(key);
  Tap(XK_BackSpace);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"Hello"; })) << edit->GetUTF8Text();
  // Shift+Left selects the last two letters; typing replaces them.
  Key(XK_Shift_L, true);
  ASSERT_TRUE(PumpUntil([] { return platform::GetKeyState(platform::VK_SHIFT) < 0; }));
  Tap(XK_Left);
  Tap(XK_Left);
  // The keyboard state is the present one, not the one of the queued key:
  // Shift stays down until both presses are handled.
  ASSERT_TRUE(PumpUntil([&] { return edit->GetSelText() == u"lo"; })) << edit->GetUTF8Text();
  Key(XK_Shift_L, false);
  Tap(XK_p);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"Help"; })) << edit->GetUTF8Text();
}

// Tab in an edit without "wanttab" moves the focus to the next edit and types
// nothing there; an edit with "wanttab" (the default) types the Tab itself.
TEST_F(RichEditX11Test, TabMovesTheFocusWithoutTypingOrIsTypedWithWantTab) {
  Box* root = OpenWindow();
  RichEdit* first = AddEdit(root, UiRect{10, 10, 290, 40}, {{u"wanttab", u"false"}});
  RichEdit* second = AddEdit(root, UiRect{10, 50, 290, 80}, {});
  int tabs = 0;
  first->AttachEvent(kEventTab, [&tabs](EventArgs*) { return ++tabs, true; });
  window_->SetFocus(first);

  Tap(XK_Tab);
  ASSERT_TRUE(PumpUntil([&] { return window_->GetFocus() == second; }));
  // A key after the Tab: once it is typed, the Tab's character was handled.
  Tap(XK_a);
  ASSERT_TRUE(PumpUntil([&] { return !second->GetText().empty(); }));
  EXPECT_EQ(second->GetText(), u"a") << "the Tab's character leaked into the next edit";
  EXPECT_EQ(first->GetText(), u"");

  Tap(XK_Tab);
  Tap(XK_b);
  ASSERT_TRUE(PumpUntil([&] { return second->GetText().size() >= 3; })) << second->GetUTF8Text();
  EXPECT_EQ(second->GetText(), u"a\tb");
  EXPECT_EQ(window_->GetFocus(), second) << "an edit that wants Tab keeps the focus";
}

// "vscrollbar": a bar appears beside the text once the engine has more text
// than room, the text area narrows by its width, and the wheel, a drag of
// its thumb and the keys move text and bar together; text that fits again
// hides the bar and gives the width back.
TEST_F(RichEditX11Test, VerticalBarFollowsTheTextAndMovesIt) {
  Box* root = OpenWindow();
  const UiRect place{10, 10, 210, 150};
  RichEdit* edit = AddEdit(root, place, {{u"vscrollbar", u"true"}, {u"font", u"text"}});
  ScrollBar* bar = edit->GetVScrollBar();
  ASSERT_NE(bar, nullptr);
  // Shown whenever it has a range, not only while the pointer is over it.
  bar->SetAutoHideScroll(false);
  window_->SetFocus(edit);
  const int full_width = edit->GetTextRect().Width();
  EXPECT_FALSE(bar->IsVisible());

  for (int i = 0; i < 20; ++i) {
    Tap(XK_x);
    Tap(XK_Return);
  }
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText().size() == 40; })) << edit->GetUTF8Text();
  ASSERT_TRUE(bar->IsVisible());
  ASSERT_GT(bar->GetScrollRange(), 0);
  EXPECT_EQ(bar->GetScrollPos(), bar->GetScrollRange()) << "the caret at the end keeps the view at the bottom";
  EXPECT_EQ(edit->GetTextRect().Width(), full_width - bar->GetFixedWidth());
  EXPECT_EQ(bar->GetPos().right, place.right);
  EXPECT_EQ(bar->GetPos().left, edit->GetTextRect().right);

  // The wheel towards the top of the text: three notches of 120 pixels are
  // more than the range.
  const int bottom = static_cast<int>(bar->GetScrollRange());
  ASSERT_LT(bottom, 360);
  MoveTo(UiPoint{60, 60});
  for (int notch = 0; notch < 3; ++notch) {
    Button(Button4, true);
    Button(Button4, false);
  }
  ASSERT_TRUE(PumpUntil([&] { return bar->GetScrollPos() == 0; })) << bar->GetScrollPos();
  EXPECT_EQ(edit->GetScrollState(SB_VERT).pos, 0);

  // The thumb dragged half way down.
  const UiRect thumb = bar->GetThumbRect();
  ASSERT_FALSE(thumb.IsEmpty());
  MoveTo(UiPoint{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return window_->GetLastMousePos().y == (thumb.top + thumb.bottom) / 2; }));
  Button(Button1, true);
  ASSERT_TRUE(PumpUntil([&] { return bar->GetThumbState() == kControlStatePushed; }));
  MoveTo(UiPoint{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2 + 30});
  ASSERT_TRUE(PumpUntil([&] { return bar->GetScrollPos() > 0; }));
  Button(Button1, false);
  EXPECT_LT(bar->GetScrollPos(), bottom);

  // Keys move the caret, and the view and the bar follow it.
  ASSERT_TRUE(Chord(XK_Home, [&] { return bar->GetScrollPos() == 0; })) << bar->GetScrollPos();
  ASSERT_TRUE(Chord(XK_End, [&] { return bar->GetScrollPos() == bottom; })) << bar->GetScrollPos();

  // Everything selected and deleted: no bar, the full width again.
  ASSERT_TRUE(Chord(XK_a, [&] { return edit->GetSelText().size() == 40; }));
  Tap(XK_BackSpace);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText().empty(); })) << edit->GetUTF8Text();
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 0);
  EXPECT_EQ(edit->GetTextRect().Width(), full_width);
}

}  // namespace
}  // namespace ui
