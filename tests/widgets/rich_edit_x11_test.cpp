// Typing into a focused rich edit for real: keys pressed through XTest on
// the X server reach the X11 back-end, become WM_KEYDOWN and WM_CHAR, the
// window hands them to its focused control as "keydown" and "char" events,
// and the edit changes its text; Shift comes from the keyboard state the
// back-end keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard/x11_clipboard.h"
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
  // Plays |keys| (a keysym pressed or released, in order) on the server and
  // waits until the back-end's connection holds every event they made,
  // before the window reads any of them: the window then handles each key
  // after the keyboard has gone past it, as on a busy machine.
  void QueueKeys(const std::vector<std::pair<KeySym, bool>>& keys) {
    for (const auto& [keysym, down] : keys) {
      XTestFakeKeyEvent(input_, XKeysymToKeycode(input_, keysym), down ? True : False, CurrentTime);
    }
    // The server has made the events once it answered the player's
    // connection; they arrive on the window's connection before its own
    // answer.
    XSync(input_, False);
    XSync(backend_->display(), False);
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
  // Shift held for both presses.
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

// Shortcuts read late: the window reads its queue only after Ctrl (or Shift)
// was pressed and released again, and the edit still sees the modifier held
// for the keys typed while it was down. The desktop's clipboard (another
// connection) gives the paste and takes the copies.
TEST_F(RichEditX11Test, ShortcutsKeepTheirModifiersWhenReadLate) {
  Box* root = OpenWindow();
  RichEdit* edit = AddEdit(root, UiRect{10, 10, 290, 40}, {});
  window_->SetFocus(edit);
  platform::X11Clipboard desktop;
  ASSERT_TRUE(desktop.IsOpen());
  // |keys| tapped with |modifier| held.
  auto with = [](KeySym modifier, std::initializer_list<KeySym> keys) {
    std::vector<std::pair<KeySym, bool>> played{{modifier, true}};
    for (KeySym key : keys) {
      played.emplace_back(key, true);
      played.emplace_back(key, false);
    }
    played.emplace_back(modifier, false);
    return played;
  };
  struct Case {
    const char* name;
    std::u16string text;                      // in the edit, the caret at its end
    std::optional<std::string> desktop_copy;  // put on the clipboard by the desktop first
    std::vector<std::pair<KeySym, bool>> keys;
    std::u16string text_after;
    std::u16string selected_after;
    std::optional<std::string> clipboard_after;
  };
  const Case cases[] = {
      {"Ctrl+A selects all", u"install path", std::nullopt, with(XK_Control_L, {XK_a}), u"install path",
       u"install path", std::nullopt},
      {"Ctrl+A, Ctrl+C copies", u"copied text", std::nullopt, with(XK_Control_L, {XK_a, XK_c}), u"copied text",
       u"copied text", "copied text"},
      {"Ctrl+A, Ctrl+X cuts", u"cut text", std::nullopt, with(XK_Control_L, {XK_a, XK_x}), u"", u"", "cut text"},
      {"Ctrl+V pastes the desktop's text", u"/games/", "from the desktop", with(XK_Control_L, {XK_v}),
       u"/games/from the desktop", u"", std::nullopt},
      {"Shift+Left selects", u"speed 512", std::nullopt, with(XK_Shift_L, {XK_Left, XK_Left, XK_Left}),
       u"speed 512", u"512", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit->SetText(c.text);
    if (c.desktop_copy) {
      ASSERT_TRUE(desktop.SetText(*c.desktop_copy));
    }
    QueueKeys(c.keys);
    const bool reached = PumpUntil([&] {
      return edit->GetText() == c.text_after && edit->GetSelText() == c.selected_after &&
             (!c.clipboard_after || desktop.GetText() == c.clipboard_after);
    });
    EXPECT_TRUE(reached) << "text \"" << edit->GetUTF8Text() << "\", selected " << edit->GetSelText().size()
                         << " characters";
  }
}

// Ctrl pressed while another program had the keys: the window never saw
// its press, but the key typed once the focus came back reports it held.
TEST_F(RichEditX11Test, CtrlHeldBeforeTheFocusCameCounts) {
  Box* root = OpenWindow();
  RichEdit* edit = AddEdit(root, UiRect{10, 10, 290, 40}, {});
  window_->SetFocus(edit);
  edit->SetText(u"D:/Games/KVOR");
  const platform::HWND hwnd = window_->GetHWND();
  const ::Window other = XCreateSimpleWindow(input_, DefaultRootWindow(input_), 500, 40, 100, 100, 0, 0, 0);
  XMapWindow(input_, other);
  XSync(input_, False);
  XSetInputFocus(input_, other, RevertToParent, CurrentTime);
  XSync(input_, False);
  ASSERT_TRUE(PumpUntil([&] { return platform::GetFocus() != hwnd; }));
  Key(XK_Control_L, true);
  XSync(input_, False);
  platform::SetFocus(hwnd);
  ASSERT_TRUE(PumpUntil([&] { return platform::GetFocus() == hwnd; }));
  Tap(XK_a);
  const bool selected = PumpUntil([&] { return edit->GetSelText() == u"D:/Games/KVOR"; });
  Key(XK_Control_L, false);
  XDestroyWindow(input_, other);
  XSync(input_, False);
  EXPECT_TRUE(selected) << "text \"" << edit->GetUTF8Text() << "\", selected " << edit->GetSelText().size()
                        << " characters";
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
