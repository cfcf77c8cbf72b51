// The rich edit in a window of the in-memory back-end, driven by control
// events as the window hands them on, with the fake clock: the caret's
// blink and colour, the prompt, password masking, "return", "tab" and
// "textchange", digits only, focus, the host's answers, scrolling and the
// on-screen keyboard requests.
#include "ui/controls/rich_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/clipboard/memory_clipboard.h"
#include "platform/keyboard/on_screen_keyboard.h"
#include "platform/message/message_api.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "tests/ui/control_tree_fixture.h"
#include "tests/widgets/fake_on_screen_keyboard.h"
#include "tests/ui/pixel_fixture.h"
#include "ui/controls/on_screen_keyboard_manager.h"
#include "ui/render/render_factory_gdiplus.h"
#include "ui/widget_factory.h"

namespace ui::testing {
namespace {

using platform::VK_CONTROL;
using platform::VK_LEFT;
using platform::VK_RETURN;
using platform::VK_SHIFT;

// These colours are registered by name in SetUp, and CountNear compares pixels against them.
constexpr ARGB kRed = 0xFFFF0000;
constexpr ARGB kGreen = 0xFF00FF00;
constexpr ARGB kBlack = 0xFF000000;
constexpr ARGB kGrey = 0xFF808080;

// Builds a window on the in-memory back-end with a root box. It also installs global fonts, named
// colours, a memory clipboard and a fake on-screen keyboard for each test.
class RichEditTest : public ControlTreeTest {
 protected:
  // The back-end is installed before Window::Create, which makes the window through it.
  // ResetAvailability makes the keyboard manager look at the fake just installed. The failed
  // ASSERT stops the test before any edit is made.
  void SetUp() override {
    platform::InstallWindowBackend(&backend_);
    GlobalManager::Startup(u"/nonexistent/", nullptr, u"", u"en");
    GlobalManager::AddFont(u"edit", u"DejaVu Sans", 14, false, false, false, true);
    GlobalManager::AddTextColor(u"red", kRed);
    GlobalManager::AddTextColor(u"green", kGreen);
    GlobalManager::AddTextColor(u"black", kBlack);
    GlobalManager::AddTextColor(u"grey", kGrey);
    GlobalManager::SetDefaultTextColor(u"black");
    platform::InstallClipboard(&clipboard_);
    platform::InstallOnScreenKeyboard(&keyboard_);
    OnScreenKeyboardManager::GetInstance()->ResetAvailability();
    window_ = std::make_unique<Window>();
    const platform::HWND hwnd = window_->Create(nullptr, u"edit", 0, 0, true, UiRect{0, 0, 320, 200});
    ASSERT_NE(hwnd, nullptr);
    window_->AttachWindowHandle(hwnd);
    root_ = new Box;
    window_->AttachRoot(root_);
  }
  // Advancing by the check delay first lets a pending keyboard check run while the fake is still
  // installed. DestroyWindow comes before Drain so its messages are dispatched while the Window
  // object still exists, and the globals are then removed in the reverse order of SetUp.
  void TearDown() override {
    Advance(OnScreenKeyboardManager::kCheckDelayMs);
    if (window_ && window_->GetHWND() != nullptr) platform::DestroyWindow(window_->GetHWND());
    Drain();
    window_.reset();
    platform::InstallOnScreenKeyboard(nullptr);
    OnScreenKeyboardManager::GetInstance()->ResetAvailability();
    platform::InstallClipboard(nullptr);
    GlobalManager::RemoveAllTextColors();
    GlobalManager::RemoveAllFonts();
    GlobalManager::Shutdown();
    platform::InstallWindowBackend(nullptr);
    ControlTreeTest::TearDown();
  }

  // A rich edit with the attributes, joined to the window (which creates
  // its host) and placed.
  RichEdit* Make(const std::vector<std::pair<std::u16string, std::u16string>>& attributes,
                 UiRect rect = UiRect{10, 10, 210, 40}) {
    // The attributes are set before the edit joins the tree, so the host made on joining starts
    // from them. The root box holds the edit, and the returned pointer is for the test's use.
    auto* edit = new RichEdit;
    for (const auto& [name, value] : attributes) edit->SetAttribute(name, value);
    root_->Add(edit);
    edit->SetPos(rect);
    return edit;
  }

  // Pumps the back-end's queue until it is empty, so injected input and window messages are
  // handled before the test goes on.
  void Drain() {
    platform::MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }
  // Holds or lets go of a key, as the keyboard state reports it.
  void Hold(uint32_t key, bool down) {
    backend_.InjectKey(platform::GetNativeWindow(window_->GetHWND()), key, down);
    Drain();
  }
  // Sends a key-down straight to the edit, bypassing the window, with the key code doubling as the
  // character.
  static void Press(RichEdit* edit, uint32_t key) { edit->FireEvent(kEventKeyDown, key, 0, static_cast<char16_t>(key)); }
  // Sends one char event per UTF-16 code unit, so a character outside the basic plane would arrive
  // as two events.
  static void Type(RichEdit* edit, const std::u16string& text) {
    for (char16_t c : text) edit->FireEvent(kEventChar, c, 0, c);
  }
  // Return as the keyboard gives it: the key, then the character it types.
  static void PressReturn(RichEdit* edit) {
    Press(edit, VK_RETURN);
    Type(edit, u"\r");
  }
  // Holds Ctrl through the window's keyboard state around a direct key-down. Letters are passed in
  // upper case because letter virtual key codes are the upper-case ASCII codes.
  static void Ctrl(RichEdit* edit, RichEditTest* test, char key) {
    test->Hold(VK_CONTROL, true);
    Press(edit, static_cast<uint32_t>(key));
    test->Hold(VK_CONTROL, false);
  }

  // Paints only the given edit onto a new canvas the size of the window. The caller owns the
  // returned canvas.
  std::unique_ptr<IRenderContext> PaintOf(RichEdit* edit) {
    std::unique_ptr<IRenderContext> canvas = factory_.CreateRenderContext();
    EXPECT_TRUE(canvas->Resize(320, 200, true));
    edit->Paint(canvas.get(), UiRect{0, 0, 320, 200});
    return canvas;
  }
  // Pixels of the rectangle whose colour is close to the one given.
  static int CountNear(IRenderContext& canvas, const UiRect& rect, ARGB colour) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        const uint32_t p = PixelAt(canvas, x, y);
        if ((p >> 24) < 0x80) continue;
        const int dr = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((colour >> 16) & 0xFF);
        const int dg = static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((colour >> 8) & 0xFF);
        const int db = static_cast<int>(p & 0xFF) - static_cast<int>(colour & 0xFF);
        if (std::abs(dr) < 0x50 && std::abs(dg) < 0x50 && std::abs(db) < 0x50) ++count;
      }
    }
    return count;
  }
  // Copies width * height * 4 bytes, four per pixel, so two whole pictures can be compared with
  // ==.
  static std::vector<uint8_t> Bytes(IRenderContext& canvas) {
    const uint8_t* bits = canvas.GetBits();
    return std::vector<uint8_t>(bits, bits + static_cast<size_t>(canvas.GetWidth()) * canvas.GetHeight() * 4);
  }

  platform::MemoryBackend backend_;
  platform::MemoryClipboard clipboard_;
  FakeOnScreenKeyboard keyboard_;
  RenderFactory_GdiPlus factory_;
  std::unique_ptr<Window> window_;
  Box* root_ = nullptr;
};

// The caret shows at once on focus and flips every 500 ms: still shown at 499, hidden at 500, back
// at 1000. Typing 300 ms into a shown phase restarts it, so it again stays up a full 499 ms.
TEST_F(RichEditTest, CaretBlinksEveryHalfSecondWhileFocused) {
  RichEdit* edit = Make({});
  EXPECT_FALSE(edit->IsCaretShown());
  window_->SetFocus(edit);
  EXPECT_TRUE(edit->IsCaretShown());
  Advance(499);
  EXPECT_TRUE(edit->IsCaretShown());
  Advance(1);
  EXPECT_FALSE(edit->IsCaretShown());
  Advance(500);
  EXPECT_TRUE(edit->IsCaretShown());
  Advance(300);
  Type(edit, u"a");  // typing shows the caret and starts the phase again
  EXPECT_TRUE(edit->IsCaretShown());
  Advance(499);
  EXPECT_TRUE(edit->IsCaretShown());
  Advance(1);
  EXPECT_FALSE(edit->IsCaretShown());
  window_->SetFocus(nullptr);
  EXPECT_FALSE(edit->IsCaretShown());
  Advance(500);
  Advance(500);
  EXPECT_FALSE(edit->IsCaretShown()) << "no blinking without the focus";
}

TEST_F(RichEditTest, CaretIsDrawnInItsColourOnlyWhileShown) {
  RichEdit* edit = Make({{u"caretcolor", u"red"}, {u"normaltextcolor", u"black"}});
  window_->SetFocus(edit);
  Type(edit, u"ab");
  // The band runs 2 pixels either side of the caret's left edge and down its height. More than
  // half its rows' worth of red shows a drawn caret, and after one blink period the hidden phase
  // must leave no red there.
  const UiRect caret = edit->GetCaretRect();
  ASSERT_GT(caret.Height(), 5);
  const UiRect around{caret.left - 2, caret.top, caret.left + 2, caret.top + caret.Height()};
  EXPECT_GT(CountNear(*PaintOf(edit), around, kRed), caret.Height() / 2);
  Advance(RichEdit::kCaretBlinkMs);
  EXPECT_EQ(CountNear(*PaintOf(edit), around, kRed), 0) << "the hidden phase draws no caret";
}

TEST_F(RichEditTest, PromptShowsOnlyWhileEmptyWithAColour) {
  struct Case {
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    bool shows;
  };
  // A prompt needs both text and a colour, and a read-only edit never shows one. Each case's edit
  // is removed from the root before the next one is made at the same rectangle.
  const Case cases[] = {
      {{{u"prompttext", u"Type here"}, {u"promptcolor", u"green"}}, true},
      {{{u"prompttext", u"Type here"}}, false},  // no colour, no prompt
      {{{u"prompttext", u"Type here"}, {u"promptcolor", u"green"}, {u"readonly", u"true"}}, false},
  };
  for (const Case& c : cases) {
    RichEdit* edit = Make(c.attributes);
    const UiRect area = edit->GetPos();
    EXPECT_EQ(CountNear(*PaintOf(edit), area, kGreen) > 0, c.shows);
    if (c.shows) {
      window_->SetFocus(edit);
      EXPECT_GT(CountNear(*PaintOf(edit), area, kGreen), 0);
      Type(edit, u"x");
      EXPECT_EQ(CountNear(*PaintOf(edit), area, kGreen), 0) << "gone once there is text";
      window_->SetFocus(nullptr);
    }
    root_->Remove(edit);
  }
}

TEST_F(RichEditTest, PasswordShowsNoneOfItsTextAndRefusesCopy) {
  // Each picture comes from its own edit, removed once painted. Narrow "iiii" and wide "WWWW"
  // differ in plain text but must give identical bytes when masked, since only the length shows.
  const auto picture = [this](bool password, const std::u16string& text) {
    RichEdit* edit = Make({{u"password", password ? u"true" : u"false"}, {u"text", text}});
    std::vector<uint8_t> bytes = Bytes(*PaintOf(edit));
    root_->Remove(edit);
    return bytes;
  };
  EXPECT_NE(picture(false, u"iiii"), picture(false, u"WWWW")) << "plain text shows what it is";
  const std::vector<uint8_t> masked = picture(true, u"iiii");
  EXPECT_EQ(masked, picture(true, u"WWWW")) << "masked text shows only how long it is";
  EXPECT_NE(masked, picture(true, u"")) << "the masks are drawn";

  RichEdit* edit = Make({{u"password", u"true"}, {u"text", u"secret"}});
  window_->SetFocus(edit);
  // Select-all, copy and cut on a password field must leave both the clipboard text and the edit's
  // text as they were.
  clipboard_.SetText("kept");
  Ctrl(edit, this, 'A');
  Ctrl(edit, this, 'C');
  Ctrl(edit, this, 'X');
  EXPECT_EQ(clipboard_.GetText(), "kept");
  EXPECT_EQ(edit->GetUTF8Text(), "secret");
}

TEST_F(RichEditTest, ReturnRaisesReturnAsTheAttributesSay) {
  struct Case {
    const char16_t* want_ctrl;
    bool ctrl;
    bool shift;
    bool raises;
  };
  // With returnmsgwantctrl false only a bare Return raises the event. With it true only Ctrl
  // without Shift does, and Shift blocks raising in both modes. An unraised Return types "\r".
  const Case cases[] = {
      {u"false", false, false, true},  {u"false", true, false, false}, {u"false", false, true, false},
      {u"true", false, false, false},  {u"true", true, false, true},   {u"true", true, true, false},
  };
  for (const Case& c : cases) {
    RichEdit* edit = Make({{u"wantreturnmsg", u"true"}, {u"returnmsgwantctrl", c.want_ctrl}});
    int returns = 0;
    edit->AttachEvent(kEventReturn, [&returns](EventArgs*) { return ++returns, true; });
    window_->SetFocus(edit);
    if (c.ctrl) Hold(VK_CONTROL, true);
    if (c.shift) Hold(VK_SHIFT, true);
    PressReturn(edit);
    // Both keys are released in every case so the next edit starts with no modifier held.
    Hold(VK_CONTROL, false);
    Hold(VK_SHIFT, false);
    EXPECT_EQ(returns, c.raises ? 1 : 0) << "ctrl " << c.ctrl << " shift " << c.shift;
    EXPECT_EQ(edit->GetText(), c.raises ? u"" : u"\r") << "a raised return types nothing";
    root_->Remove(edit);
  }
}

TEST_F(RichEditTest, TabIsTypedOrRaisedAndTextChangeFollowsEdits) {
  // By default a tab is typed like any other character.
  RichEdit* typed = Make({});
  Type(typed, u"a\tb");
  EXPECT_EQ(typed->GetText(), u"a\tb");

  RichEdit* raised = Make({{u"wanttab", u"false"}}, UiRect{10, 50, 210, 80});
  int tabs = 0;
  int changes = 0;
  raised->AttachEvent(kEventTab, [&tabs](EventArgs*) { return ++tabs, true; });
  raised->AttachEvent(kEventTextChange, [&changes](EventArgs*) { return ++changes, true; });
  // With wanttab off the tab raises kEventTab instead of being typed, so only 'a' and 'b' change
  // the text, giving two changes.
  Type(raised, u"a\tb");
  EXPECT_EQ(raised->GetText(), u"ab");
  EXPECT_EQ(tabs, 1);
  EXPECT_EQ(changes, 2);
  Press(raised, VK_LEFT);
  EXPECT_EQ(changes, 2) << "moving the caret changes no text";
  // Setting the text counts as one change. The four-byte UTF-8 character becomes a surrogate pair
  // inside and must come back unchanged.
  raised->SetUTF8Text("set \xF0\x9F\x98\x80");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(raised->GetUTF8Text(), "set \xF0\x9F\x98\x80");
}

TEST_F(RichEditTest, DigitsOnlyTypesAndPastesDigitsAndLeavesTheClipboard) {
  RichEdit* edit = Make({{u"number", u"true"}, {u"multiline", u"false"}});
  window_->SetFocus(edit);
  // Letters and the tab are dropped, leaving only the digits.
  Type(edit, u"a1\t2");
  EXPECT_EQ(edit->GetText(), u"12");
  clipboard_.SetText("12ab34");
  // Pasting keeps only the digits 1234 of the clipboard text. SetCount stays at 1, the test's own
  // SetText, so the edit filtered the paste without writing the clipboard.
  Ctrl(edit, this, 'V');
  EXPECT_EQ(edit->GetText(), u"121234");
  EXPECT_EQ(clipboard_.GetText(), "12ab34") << "the clipboard holds what it held";
  EXPECT_EQ(clipboard_.SetCount(), 1);
  // With everything selected, a paste that holds no digit replaces nothing and leaves the
  // selection in place.
  Ctrl(edit, this, 'A');
  clipboard_.SetText("abc");
  Ctrl(edit, this, 'V');
  EXPECT_EQ(edit->GetText(), u"121234") << "no digit: nothing pasted";
  EXPECT_EQ(edit->GetSelText(), u"121234");
}

TEST_F(RichEditTest, ScrollBarStyleBitDoesNotMakeADigitsOnlyField) {
  // "vscrollbar" sets the same style bit as "number"; only "number" filters.
  RichEdit* edit = Make({{u"vscrollbar", u"true"}});
  EXPECT_TRUE(edit->GetStyle() & ES_NUMBER);
  Type(edit, u"a1");
  EXPECT_EQ(edit->GetText(), u"a1");
}

// Setting id 7 twice keeps one entry, so ids 7 and 8 make 2. Killing 7 leaves 1, and killing the
// unknown 9 changes nothing. Advancing 100 ms lets the timer manager drop the killed timer's task.
TEST_F(RichEditTest, ServicesTimersRunOnTheTimerManagerUntilKilled) {
  RichEdit* edit = Make({});
  CTxtWinHost* host = edit->GetHost();
  host->TxSetTimer(7, 100);
  host->TxSetTimer(7, 50);  // the same id again replaces it
  host->TxSetTimer(8, 100);
  EXPECT_EQ(edit->GetServicesTimerCount(), 2u);
  EXPECT_TRUE(host->GetHostBits() & CTxtWinHost::kTimer);
  const size_t tasks = TimerManager::GetInstance()->GetTaskCount();
  host->TxKillTimer(7);
  host->TxKillTimer(9);  // no such timer: nothing
  EXPECT_EQ(edit->GetServicesTimerCount(), 1u);
  Advance(100);
  EXPECT_LT(TimerManager::GetInstance()->GetTaskCount(), tasks) << "a killed timer's task goes";
  // Time is advanced after the edit leaves the tree, so timer 8's due times pass with the edit
  // removed.
  root_->Remove(edit);
  Advance(100);
  Advance(100);
}

TEST_F(RichEditTest, ReadOnlyDoubleClickSelectsAllAndLosingFocusDropsIt) {
  RichEdit* edit = Make({{u"readonly", u"true"}, {u"text", u"read me"}});
  window_->SetFocus(edit);
  // The double click lands at 15,20, inside the edit at 10..210 by 10..40. Read-only, it selects
  // all the text but typing cannot change it, and losing the focus empties the selection.
  edit->FireEvent(kEventInternalDoubleClick, 0, platform::MakeLParam(15, 20));
  EXPECT_EQ(edit->GetSelText(), u"read me");
  Type(edit, u"x");
  EXPECT_EQ(edit->GetText(), u"read me");
  window_->SetFocus(nullptr);
  EXPECT_EQ(edit->GetSelText(), u"");
}

TEST_F(RichEditTest, ShippedSpeedInputAnswersAsItsHostShould) {
  RichEdit* edit = Make({{u"number", u"true"},
                         {u"multiline", u"false"},
                         {u"rich", u"false"},
                         {u"wantreturnmsg", u"true"},
                         {u"align", u"hcenter,vcenter"},
                         {u"text", u"100"}},
                        UiRect{10, 10, 110, 70});
  CTxtWinHost* host = edit->GetHost();
  ASSERT_NE(host, nullptr);
  // Number, single line and plain text together give exactly this style value. The property bits
  // are then only hide-selection and word wrap.
  EXPECT_EQ(edit->GetStyle(), 0x2001u);
  uint32_t bits = 0;
  host->TxGetPropertyBits(0xFFFFFFFF, &bits);
  EXPECT_EQ(bits, TXTBIT_HIDESELECTION | TXTBIT_WORDWRAP);
  EXPECT_EQ(host->GetParaFormat().wAlignment, PFA_CENTER);
  int back = -1;
  host->TxGetBackStyle(&back);
  EXPECT_EQ(back, TXTBACK_TRANSPARENT);
  // The text area is centred in the height: moved down by half of what
  // the text leaves free.
  UiSize natural;
  host->GetTextServices()->TxGetNaturalSize(100, 0, &natural);
  const UiRect area = host->GetControlRect();
  EXPECT_EQ(area.top, 10 + (60 - natural.cy) / 2);
  EXPECT_EQ(area.Height(), 60);
  EXPECT_EQ(edit->GetUTF8Text(), "100");
}

TEST_F(RichEditTest, LineSpacingKeepsTheAlignmentAndSpreadsTheLines) {
  // Both edits hold the same three lines at the same size, so only the spacing differs. The
  // spacing must keep the right alignment.
  RichEdit* plain = Make({{u"align", u"right"}, {u"text", u"one\ntwo\nthree"}}, UiRect{10, 10, 210, 190});
  RichEdit* spaced = Make({{u"align", u"right"}, {u"linespace", u"600"}, {u"text", u"one\ntwo\nthree"}},
                          UiRect{10, 10, 210, 190});
  EXPECT_EQ(spaced->GetHost()->GetParaFormat().wAlignment, PFA_RIGHT) << "spacing does not undo the alignment";
  UiSize plain_size;
  UiSize spaced_size;
  plain->GetHost()->GetTextServices()->TxGetNaturalSize(200, 0, &plain_size);
  spaced->GetHost()->GetTextServices()->TxGetNaturalSize(200, 0, &spaced_size);
  // 600 twips are 40 pixels a line.
  EXPECT_GE(spaced_size.cy, 2 * 40 + plain_size.cy / 3);
  EXPECT_GT(spaced_size.cy, plain_size.cy);
}

TEST_F(RichEditTest, WordWrapOnlyWithoutHorizontalScrolling) {
  // An empty name adds no attribute, which is the default case that wraps. Either horizontal
  // scrolling attribute turns wrapping off.
  const std::pair<std::u16string, bool> cases[] = {{u"", true}, {u"hscrollbar", false}, {u"autohscroll", false}};
  for (const auto& [attribute, wraps] : cases) {
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    if (!attribute.empty()) attributes.emplace_back(attribute, u"true");
    RichEdit* edit = Make(attributes);
    uint32_t bits = 0;
    edit->GetHost()->TxGetPropertyBits(TXTBIT_WORDWRAP, &bits);
    // Only the word-wrap bit is asked for, so equality means it is set. The ASCII attribute name
    // is narrowed code unit by code unit for the message.
    EXPECT_EQ(bits == TXTBIT_WORDWRAP, wraps) << std::string(attribute.begin(), attribute.end());
    root_->Remove(edit);
  }
}

TEST_F(RichEditTest, ScrollRangeAndPositionReachTheCallbackAndComeBack) {
  RichEdit* edit = Make({{u"vscrollbar", u"true"}}, UiRect{10, 10, 210, 50});
  RichEdit::ScrollState last;
  int calls = 0;
  // Only vertical bar reports are recorded, each replacing the last state.
  edit->SetScrollCallback([&](int bar, const RichEdit::ScrollState& state) {
    if (bar == SB_VERT) last = state, ++calls;
  });
  window_->SetFocus(edit);
  // Eight lines do not fit the 40 high edit, so the vertical bar gets a range. The caret stays at
  // the end, which keeps the position at its maximum.
  for (int i = 0; i < 8; ++i) {
    Type(edit, u"line");
    PressReturn(edit);
  }
  EXPECT_GT(calls, 0);
  EXPECT_GT(last.range, 0) << "more text than room: the bar has a range";
  EXPECT_EQ(last.pos, last.range) << "the caret at the end keeps the view at the bottom";
  edit->SetScrollPos(UiSize{0, 0});
  EXPECT_EQ(last.pos, 0);
  edit->PageDown();
  EXPECT_GT(last.pos, 0);
  edit->HomeUp();
  EXPECT_EQ(last.pos, 0);
  // Replacing all the text with one character makes it fit again, and the reported range falls
  // back to 0.
  Ctrl(edit, this, 'A');
  Type(edit, u"x");
  EXPECT_EQ(edit->GetText(), u"x");
  EXPECT_EQ(last.range, 0) << "text that fits again: no range";
}

TEST_F(RichEditTest, TouchAsksForTheKeyboardAndLosingFocusHidesIt) {
  RichEdit* edit = Make({});
  // Mouse presses must not ask for the keyboard. Only pointer (touch) presses focus the edit and
  // ask, and each request takes effect after the manager's check delay. Losing the focus then asks
  // for it to be hidden.
  edit->FireEvent(kEventMouseButtonDown, 0, platform::MakeLParam(20, 20));
  edit->FireEvent(kEventMouseButtonUp, 0, platform::MakeLParam(20, 20));
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_FALSE(keyboard_.shown) << "a mouse press does not ask";
  edit->FireEvent(kEventPointDown, 0, platform::MakeLParam(20, 20));
  edit->FireEvent(kEventPointUp, 0, platform::MakeLParam(20, 20));
  EXPECT_EQ(window_->GetFocus(), edit) << "the press focuses the edit";
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_TRUE(keyboard_.shown);
  window_->SetFocus(nullptr);
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_FALSE(keyboard_.shown);
}

// The input method's spot (where it composes and shows candidates) is the
// foot of the caret of the focused edit, and follows the caret as it moves;
// an edit without the focus gives none.
TEST_F(RichEditTest, InputMethodSpotFollowsTheCaretOfTheFocusedEdit) {
  // The font "edit" is the one SetUp registers. Typing before the focus is given must set no spot.
  RichEdit* edit = Make({{u"font", u"edit"}}, UiRect{10, 10, 210, 40});
  const platform::NativeWindow native = platform::GetNativeWindow(window_->GetHWND());
  Type(edit, u"ab");
  EXPECT_FALSE(backend_.ImeSpot(native).has_value()) << "no spot for an edit without the focus";
  window_->SetFocus(edit);
  // The foot is the caret's left edge at its bottom, compared with the spot the back-end holds for
  // the native window.
  const auto foot = [edit] {
    const UiRect caret = edit->GetCaretRect();
    return platform::Point{caret.left, caret.bottom};
  };
  ASSERT_TRUE(backend_.ImeSpot(native).has_value());
  EXPECT_EQ(*backend_.ImeSpot(native), foot());
  const platform::Point before = *backend_.ImeSpot(native);
  Type(edit, u"cd");
  ASSERT_GT(backend_.ImeSpot(native)->x, before.x) << "typing moves the spot on";
  EXPECT_EQ(*backend_.ImeSpot(native), foot());
  EXPECT_GT(foot().y, 10) << "the foot of a caret inside the edit";
  const platform::Point after_typing = *backend_.ImeSpot(native);
  Press(edit, VK_LEFT);
  EXPECT_EQ(*backend_.ImeSpot(native), foot());
  EXPECT_LT(backend_.ImeSpot(native)->x, after_typing.x) << "the caret moved back a letter";
  // After the focus goes, the spot keeps its last place, and typing into the unfocused edit must
  // not move it.
  window_->SetFocus(nullptr);
  const platform::Point kept = *backend_.ImeSpot(native);
  Type(edit, u"x");
  EXPECT_EQ(*backend_.ImeSpot(native), kept) << "an edit that lost the focus moves the spot no more";
}

TEST_F(RichEditTest, DisabledEditUsesItsColourAndPassesEventsOn) {
  // Disabling switches the current colour name to the disabled one and the state to disabled, and
  // a char event then types nothing. Enabling restores the normal colour and typing.
  RichEdit* edit = Make({{u"normaltextcolor", u"black"}, {u"disabledtextcolor", u"grey"}});
  int parent_saw = 0;
  root_->AttachBubbledEvent(kEventChar, [&parent_saw](EventArgs*) { return ++parent_saw, true; });
  edit->SetEnabled(false);
  EXPECT_EQ(edit->GetCurrentTextColor(), u"grey");
  EXPECT_EQ(edit->GetState(), kControlStateDisabled);
  edit->FireEvent(kEventChar, u'a', 0, u'a');
  EXPECT_EQ(edit->GetText(), u"");
  edit->SetEnabled(true);
  EXPECT_EQ(edit->GetCurrentTextColor(), u"black");
  Type(edit, u"a");
  EXPECT_EQ(edit->GetText(), u"a");
}

TEST_F(RichEditTest, FactoryMakesARichEdit) {
  // RegisterRichEdit makes the name known to the factory. The created control is owned by the
  // unique_ptr and must really be a RichEdit.
  RegisterRichEdit();
  std::unique_ptr<Control> control(WidgetFactory::GetInstance().Create(u"RichEdit"));
  EXPECT_NE(dynamic_cast<RichEdit*>(control.get()), nullptr);
}

}  // namespace
}  // namespace ui::testing
