// Labels: where the text comes from, the attributes, the size a label asks
// for, and the colours it paints in.
#include "ui/controls/label.h"

#include <gtest/gtest.h>

#include "platform/message/message_api.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "tests/ui/zip_fixture.h"
#include "tests/widgets/widget_fixture.h"
#include "ui/box.h"
#include "ui/hbox.h"
#include "ui/render/text_effect_gdiplus.h"
#include "ui/skin_archive.h"
#include "ui/window.h"
#include "ui/zip_reader.h"

namespace ui::testing {
namespace {

class LabelTest : public WidgetTest {};

// The label keeps the text id and looks it up in the LanguageTable whenever GetText is asked, so a
// reloaded table changes the answer with no call on the label.
TEST_F(LabelTest, TextIdShowsTheLanguageTextUntilALiteralTextHidesIt) {
  LanguageTable::GetInstance().LoadFromMemory("STRING_TITLE=Start\n");
  Label label;
  label.SetAttribute(u"textid", u"STRING_TITLE");
  EXPECT_EQ(label.GetText(), u"Start");
  // Loading a new table replaces the old entry; the label is not told, yet the expected text
  // changes.
  LanguageTable::GetInstance().LoadFromMemory("STRING_TITLE=Starten\n");
  EXPECT_EQ(label.GetText(), u"Starten") << "follows the language";
  // A literal text wins over the table, but the id is kept, as GetTextId still returns it.
  label.SetText(u"x");
  EXPECT_EQ(label.GetText(), u"x");
  EXPECT_EQ(label.GetTextId(), u"STRING_TITLE");
  // Setting the same id again with true brings back the table text over the literal one.
  label.SetTextId(u"STRING_TITLE", true);
  EXPECT_EQ(label.GetText(), u"Starten");
  // An id the table lacks gives an empty text, not the id itself.
  label.SetTextId(u"STRING_MISSING");
  EXPECT_EQ(label.GetText(), u"");
}

// The table is loaded after the textid attribute, so the text is read when painting, not when the
// attribute is set.
TEST_F(LabelTest, TextIdLabelPaintsTheTableText) {
  Label label;
  label.SetAttribute(u"font", u"title_24");
  label.SetAttribute(u"textid", u"STRING_T");
  label.SetPos(UiRect{0, 0, 300, 40});
  LanguageTable::GetInstance().LoadFromMemory("STRING_T=i\n");
  Paint(label);
  const int narrow = InkBounds(UiRect{0, 0, 300, 40}).Width();
  LanguageTable::GetInstance().LoadFromMemory("STRING_T=WWWW\n");
  Paint(label);
  const int wide = InkBounds(UiRect{0, 0, 300, 40}).Width();
  EXPECT_GT(narrow, 0);
  // Four wide letters must paint more than four times the ink width of one narrow letter, so the
  // painted text follows the second table.
  EXPECT_GT(wide, 4 * narrow);
}

// The extent of the dark ink of a presented picture inside an area.
UiRect PictureInk(const platform::MemoryBackend::Picture& picture, const UiRect& area) {
  // The rectangle starts inverted, so the first dark pixel sets both edges through min and max.
  // Only left and right are tracked; the callers read only Width().
  UiRect ink{1 << 20, 1 << 20, -1, -1};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      // The pixels are row-major, so with a width of 300 the point (5, 2) is index 2 * 300 + 5 =
      // 605. The area must lie inside the picture.
      const uint32_t pixel = picture.pixels[static_cast<size_t>(y * picture.width + x)];
      // Only the lowest byte is tested. A value of 0x80 or below counts as ink; the white
      // background has it at 0xFF.
      if ((pixel & 0xFF) > 0x80) continue;  // the white background
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x + 1);
    }
  }
  return ink;
}

// Handles every message the thread has.
void DrainMessages() {
  platform::MSG msg;
  // This loops until no message is left, and each one is translated and then dispatched, so the
  // windows' handlers have run before the test reads the results.
  while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
    platform::TranslateMessage(&msg);
    platform::DispatchMessage(&msg);
  }
}

// A language switch reloads the skin; every open window repaints at once, so
// a label whose text comes from the table shows the new language without
// anything else touching it.
TEST_F(LabelTest, ASkinReloadRepaintsEveryWindowInTheNewLanguage) {
  // The backend is a local, so it must be uninstalled before the test returns. Windows present
  // into in-memory pictures that the test can read back.
  platform::MemoryBackend backend;
  platform::InstallWindowBackend(&backend);
  LanguageTable::GetInstance().LoadFromMemory("STRING_T=i\n");

  std::vector<std::unique_ptr<Window>> windows;
  std::vector<platform::NativeWindow> natives;
  // Two windows show that the reload repaints every open window, not only one.
  for (int i = 0; i < 2; ++i) {
    auto window = std::make_unique<Window>();
    const platform::HWND hwnd = window->Create(nullptr, u"reload", 0, 0, true, UiRect{0, 0, 300, 60});
    ASSERT_NE(hwnd, nullptr);
    window->AttachWindowHandle(hwnd);
    platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
    auto* root = new Box;
    // The white background is what lets PictureInk tell text from the background.
    root->SetBkColor(u"white");
    auto* label = new Label;
    label->SetAttribute(u"font", u"title_24");
    label->SetAttribute(u"textid", u"STRING_T");
    root->Add(label);
    ASSERT_TRUE(window->AttachRoot(root));
    natives.push_back(platform::GetNativeWindow(hwnd));
    windows.push_back(std::move(window));
  }
  // Thirty steps of 16 ms advance 480 ms, with messages drained after each step so the
  // timer-driven fade runs.
  for (int i = 0; i < 30; ++i) {  // past the fade-in
    Advance(16);
    DrainMessages();
  }
  const UiRect area{0, 0, 300, 60};
  std::vector<int> presents;
  std::vector<int> old_widths;
  // The present count and ink width of each window are recorded now, to compare with what the
  // windows show after the reload.
  for (platform::NativeWindow native : natives) {
    presents.push_back(backend.PresentCount(native));
    old_widths.push_back(PictureInk(*backend.LastPicture(native), area).Width());
    EXPECT_GT(old_widths.back(), 0);
  }

  // The archive holds only the language file, so after the reload STRING_T reads WWWW instead of
  // i.
  const std::string archive = BuildZip({{"resources/lang/en.ini", "STRING_T=WWWW\n"}});
  SkinArchive::Set(OpenZipArchive(archive.data(), archive.size(), kZipFromMemory, nullptr));
  ASSERT_NE(SkinArchive::Get(), nullptr);
  // No messages are drained between the reload and the checks except this one drain, so the
  // repaint must come from messages posted by the reload.
  GlobalManager::ReloadSkin(u"", nullptr);
  DrainMessages();
  for (size_t i = 0; i < natives.size(); ++i) {
    EXPECT_GT(backend.PresentCount(natives[i]), presents[i]) << "window " << i;
    EXPECT_GT(PictureInk(*backend.LastPicture(natives[i]), area).Width(), 4 * old_widths[i]) << "window " << i;
  }

  // The teardown order matters: close the archive, destroy the native windows, drain their
  // messages, free the Window objects, and only then remove the backend they present into.
  SkinArchive::Close();
  for (auto& window : windows) platform::DestroyWindow(window->GetHWND());
  DrainMessages();
  windows.clear();
  platform::InstallWindowBackend(nullptr);
}

// A label sized by its text takes the size of the new language's text when
// the skin reloads, and its neighbour moves along: the window lays itself
// out again, not only repaints with the places the old texts had.
TEST_F(LabelTest, ASkinReloadLaysOutTextSizedLabelsForTheNewLanguage) {
  platform::MemoryBackend backend;
  platform::InstallWindowBackend(&backend);
  LanguageTable::GetInstance().LoadFromMemory("STRING_T=i\n");
  Window window;
  const platform::HWND hwnd = window.Create(nullptr, u"reload", 0, 0, true, UiRect{0, 0, 400, 60});
  ASSERT_NE(hwnd, nullptr);
  window.AttachWindowHandle(hwnd);
  platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
  // The HBox puts its children side by side, so the neighbour's left edge shows where the label's
  // laid-out width ends.
  auto* root = new HBox;
  auto* label = new Label;
  label->SetAttribute(u"font", u"title_24");
  label->SetAttribute(u"width", u"auto");
  label->SetAttribute(u"height", u"auto");
  label->SetAttribute(u"textid", u"STRING_T");
  auto* neighbour = new Control;
  neighbour->SetAttribute(u"width", u"20");
  root->Add(label);
  root->Add(neighbour);
  ASSERT_TRUE(window.AttachRoot(root));
  for (int i = 0; i < 30; ++i) {  // past the fade-in
    Advance(16);
    DrainMessages();
  }
  const int old_width = label->GetPos().Width();
  ASSERT_GT(old_width, 0);
  // Before the reload, the 20-pixel neighbour starts exactly at the label's right edge.
  EXPECT_EQ(neighbour->GetPos().left, label->GetPos().right);

  const std::string archive = BuildZip({{"resources/lang/en.ini", "STRING_T=WWWWWW\n"}});
  SkinArchive::Set(OpenZipArchive(archive.data(), archive.size(), kZipFromMemory, nullptr));
  ASSERT_NE(SkinArchive::Get(), nullptr);
  // The new skin has no global.xml: its font is given as the reload ends.
  GlobalManager::ReloadSkin(u"", [] { GlobalManager::AddFont(u"title_24", u"DejaVu Sans", 24, false, false, false, false); });
  DrainMessages();
  // Six W against one i must give more than four times the width. The neighbour still touching the
  // label shows that a new layout ran, not only a repaint.
  EXPECT_GT(label->GetPos().Width(), 4 * old_width);
  EXPECT_EQ(neighbour->GetPos().left, label->GetPos().right);

  SkinArchive::Close();
  platform::DestroyWindow(window.GetHWND());
  DrainMessages();
  platform::InstallWindowBackend(nullptr);
}

TEST_F(LabelTest, AlignWordsSetTheStyle) {
  struct Case {
    const char16_t* value;
    uint32_t style;
  };
  // This is the default style with no align word; each case adds to it or, for right, clears its
  // single-line bit.
  const uint32_t base = DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;
  // "right bottom" clears the single-line bit through right and sets it again; "left top" adds
  // nothing to the base.
  const Case cases[] = {
      {u"center", base | DT_CENTER},
      {u"right", (base & ~DT_SINGLELINE) | DT_RIGHT},
      {u"hcenter,vcenter", base | DT_CENTER | DT_VCENTER},
      // "center" is found inside "vcenter": both ways centred.
      {u"left vcenter", base | DT_CENTER | DT_VCENTER},
      {u"right bottom", (base & ~DT_SINGLELINE) | DT_RIGHT | DT_BOTTOM | DT_SINGLELINE},
      {u"left top", base},
  };
  for (const Case& c : cases) {
    Label label;
    label.SetAttribute(u"align", c.value);
    // The failure message names the case only by the length of its value.
    EXPECT_EQ(label.GetTextStyle(), c.style) << std::u16string(c.value).size();
  }
}

TEST_F(LabelTest, AlignmentPlacesThePaintedText) {
  const UiRect pos{0, 0, 300, 60};
  struct Case {
    const char16_t* align;
    bool at_left;
    bool at_right;
  };
  // Each case is checked by where the ink lies, not by the style bits.
  const Case cases[] = {{u"left", true, false}, {u"right", false, true}, {u"center", false, false}};
  for (const Case& c : cases) {
    Label label;
    label.SetAttribute(u"align", c.align);
    label.SetText(u"Hi");
    label.SetPos(pos);
    Paint(label);
    const UiRect ink = InkBounds(pos);
    // Left means ink within 10 pixels of the left edge; right means ink past 290 of the 300.
    EXPECT_EQ(ink.left < 10, c.at_left);
    EXPECT_EQ(ink.right > 290, c.at_right);
    if (!c.at_left && !c.at_right) {
      // Centred ink has its midpoint within 3 pixels of 150; for example, ink from 140 to 162 sums
      // to 302.
      EXPECT_NEAR(ink.left + ink.right, 300, 6);
    }
  }
}

TEST_F(LabelTest, EllipsisEndsALongTextInsideItsWidth) {
  // Without the ellipsis the text is cut at the control's edge; with it the
  // text stops short and ends in dots, which sit low on the line.
  const std::u16string text = u"Tall letters Tall letters Tall letters";
  // The array is indexed by the bool: ink[0] is without the ellipsis, ink[1] with it.
  UiRect ink[2];
  for (bool ellipsis : {false, true}) {
    Label label;
    label.SetAttribute(u"endellipsis", ellipsis ? u"true" : u"false");
    // The endellipsis attribute only toggles the DT_END_ELLIPSIS bit of the style.
    EXPECT_EQ((label.GetTextStyle() & DT_END_ELLIPSIS) != 0, ellipsis);
    label.SetText(text);
    label.SetPos(UiRect{0, 0, 100, 30});
    Paint(label);
    // The whole canvas is measured, so ink spilling past the 100-pixel control would be seen.
    ink[ellipsis] = InkBounds(UiRect{0, 0, kCanvasWidth, kCanvasHeight});
    EXPECT_LE(ink[ellipsis].right, 100);
  }
  EXPECT_GE(ink[0].right, 98) << "cut at the edge";
  const UiRect& dotted = ink[1];
  // The tail strip is the last 3 pixel columns of the dotted ink, over the label's height.
  const UiRect tail{dotted.right - 3, 0, dotted.right, 30};
  const UiRect tail_ink = InkBounds(tail);
  EXPECT_GT(tail_ink.top, dotted.top + 4) << "the last pixels are the dots near the baseline";
}

TEST_F(LabelTest, AutoSizeFollowsTheText) {
  Window window;
  Box* root = new Box();
  Label* label = new Label();
  root->Add(label);
  window.AttachRoot(root);
  // The padding is 4 + 6 = 10 pixels across and 2 + 3 = 5 down, which the later bounds build on.
  label->SetAttribute(u"textpadding", u"4,2,6,3");
  label->SetText(u"Hi");
  const UiSize short_size = label->EstimateSize(UiSize{400, 100});
  label->SetText(u"Hi there, everyone");
  const UiSize long_size = label->EstimateSize(UiSize{400, 100});
  EXPECT_GT(short_size.cx, 10);
  EXPECT_GT(long_size.cx, 3 * short_size.cx);
  EXPECT_EQ(long_size.cy, short_size.cy);
  // The height must exceed the 5 pixels of vertical padding by at least 10 pixels of text.
  EXPECT_GT(short_size.cy, 5 + 10);
  label->SetText(u"");
  // An empty text estimates to zero, with no padding added.
  EXPECT_EQ(label->EstimateSize(UiSize{400, 100}), (UiSize{0, 0}));

  // A spacing adds to every character (the effect attributes do not
  // re-arrange: the next estimate shows it).
  label->SetText(u"abc");
  bool again = false;
  const int plain = label->EstimateText(UiSize{400, 100}, &again).cx;
  label->SetAttribute(u"gradient_text", u"red,blue,0.3,0.3,5");
  // With a spacing of 5 from the fifth gradient part, "abc" is 3 characters times 5 = 15 pixels
  // wider.
  EXPECT_EQ(label->EstimateText(UiSize{400, 100}, &again).cx, plain + 15);
}

TEST_F(LabelTest, MultiLineAutoSizeWrapsAtTheRoomWhenItsMaximumStretches) {
  Label label;
  label.SetAttribute(u"singleline", u"false");
  label.SetAttribute(u"maxwidth", u"stretch");
  label.SetText(u"one two three four five six seven eight nine ten");
  bool again = false;
  // The room is 120 wide, and the test expects the out flag set, the width kept within 120 and the
  // height of several lines.
  const UiSize size = label.EstimateText(UiSize{120, 500}, &again);
  EXPECT_TRUE(again);
  EXPECT_LE(size.cx, 120);
  EXPECT_GT(size.cy, 40) << "wrapped onto several lines";
}

TEST_F(LabelTest, EstimatingWithoutAWindowMeasuresWithItsOwnContext) {
  Label label;  // no window, so no window render context
  label.SetText(u"Hello");
  // The estimate still works and gives a non-zero size for the text.
  const UiSize size = label.EstimateSize(UiSize{400, 100});
  EXPECT_GT(size.cx, 20);
  EXPECT_GT(size.cy, 10);
}

TEST_F(LabelTest, StateColoursPickTheTextColour) {
  struct Case {
    ControlState state;
    const char16_t* normal;
    const char16_t* hot;
    const char16_t* pushed;
    const char16_t* disabled;
    uint32_t expected;
  };
  const Case cases[] = {
      {kControlStateNormal, u"red", u"", u"", u"", kRed},
      {kControlStateHot, u"red", u"", u"", u"", kRed},          // no hot colour: normal
      {kControlStatePushed, u"red", u"", u"blue", u"", kBlue},
      {kControlStateDisabled, u"red", u"", u"", u"green", kGreen},
      {kControlStateDisabled, u"red", u"", u"", u"", kRed},     // no disabled colour: normal
  };
  for (const Case& c : cases) {
    Label label;
    label.SetAttribute(u"font", u"title_24");
    label.SetStateTextColor(kControlStateNormal, c.normal);
    // A pushed colour is set only when the case has one, while normal and disabled are set even
    // when empty. The hot colour is never set, so hot falls back to normal.
    if (*c.pushed) label.SetStateTextColor(kControlStatePushed, c.pushed);
    label.SetStateTextColor(kControlStateDisabled, c.disabled);
    // Two full-block characters paint a solid patch in the text colour, so pixels of that exact
    // colour appear.
    label.SetText(u"\u2588\u2588");
    label.SetPos(UiRect{0, 0, 200, 40});
    label.SetState(c.state);
    Paint(label);
    // The mask drops the lowest bit of each byte to match the canvas values; the next test reads
    // pure red back as 0xFEFE0000.
    EXPECT_GT(CountColour(UiRect{0, 0, 200, 40}, c.expected & 0xFEFEFEFE), 0)
        << "state " << c.state;
  }
}

TEST_F(LabelTest, HotColourFadesInOverTheNormalColour) {
  Label label;
  label.SetAttribute(u"font", u"title_24");
  label.SetAttribute(u"normaltextcolor", u"red");
  label.SetAttribute(u"hottextcolor", u"blue");
  // Giving a hot text colour is what makes the label report a hot state.
  EXPECT_TRUE(label.HasHotState());
  label.SetText(u"\u2588\u2588");
  label.SetPos(UiRect{0, 0, 200, 40});
  label.SetState(kControlStateHot);
  label.SetHotAlpha(0);
  Paint(label);
  const UiRect ink = InkBounds(UiRect{0, 0, 200, 40});
  // The centre of the ink lies inside the solid block glyphs.
  const int x = (ink.left + ink.right) / 2;
  const int y = (ink.top + ink.bottom) / 2;
  EXPECT_EQ(At(x, y), 0xFEFE0000u) << "hot alpha 0: the normal colour";
  label.SetHotAlpha(255);
  Paint(label);
  EXPECT_EQ(At(x, y) & 0xFF, 0xFEu) << "hot alpha 255: the hot colour over it";
  // At full hot alpha the blue byte is 0xFE and almost no red shows through.
  EXPECT_LT((At(x, y) >> 16) & 0xFF, 0x08u);
  label.SetHotAlpha(128);
  Paint(label);
  const uint32_t mixed = At(x, y);
  // At half alpha both red and blue stay above 0x40.
  EXPECT_GT((mixed >> 16) & 0xFF, 0x40u);
  EXPECT_GT(mixed & 0xFF, 0x40u);
}

TEST_F(LabelTest, GradientAttributesWithTooFewPartsAreIgnored) {
  Label label;
  // Text gradients need four parts and outline gradients three; each shorter value here, including
  // the empty and single-part ones, leaves the label with no effect.
  label.SetAttribute(u"gradient_text", u"red,blue,0.3");
  label.SetAttribute(u"gradient_outline", u"red,blue");
  label.SetAttribute(u"gradient_text", u"");
  label.SetAttribute(u"gradient_outline", u"red");
  EXPECT_EQ(label.GetTextEffect(), nullptr);

  // Complete values make the effect; a fourth outline part "false" or "0"
  // turns the ramp's gradient off.
  struct Case {
    const char16_t* value;
    bool gradient;
  };
  const Case cases[] = {{u"red,blue,4", true}, {u"red,blue,4,true", true},
                        {u"red,blue,4,false", false}, {u"red,blue,4,0", false}};
  for (const Case& c : cases) {
    Label outlined;
    outlined.SetAttribute(u"gradient_outline", c.value);
    auto* effect = dynamic_cast<TextEffect_GdiPlus*>(outlined.GetTextEffect());
    ASSERT_NE(effect, nullptr);
    const std::vector<ARGB>& ramp = effect->GetOutlineRamp();
    // The outline ramp has four colours; with the gradient off, its first two are both the first
    // colour.
    ASSERT_EQ(ramp.size(), 4u);
    EXPECT_EQ(ramp[0] == kRed && ramp[1] == kRed, !c.gradient);
  }
  Label spaced;
  spaced.SetTextCharSpacing(4);  // no effect yet: lost
  spaced.SetAttribute(u"gradient_text", u"red,blue,0.3,0.3");
  // A four-part gradient_text gives a spacing of 0; only a fifth part sets it.
  EXPECT_EQ(spaced.GetTextEffect()->GetCharSpacing(), 0);
  spaced.SetAttribute(u"gradient_text", u"red,blue,0.3,0.3,6");
  EXPECT_EQ(spaced.GetTextEffect()->GetCharSpacing(), 6);
}

TEST_F(LabelTest, EffectLabelRedrawsItsPictureOnlyWhenItChanges) {
  Label label;
  label.SetAttribute(u"font", u"title_24");
  label.SetAttribute(u"gradient_outline", u"red,blue,4,false");
  label.SetAttribute(u"gradient_text", u"white,green,0.3,0.3");
  label.SetText(u"Title");
  label.SetPos(UiRect{0, 0, 200, 40});
  auto* effect = dynamic_cast<TextEffect_GdiPlus*>(label.GetTextEffect());
  ASSERT_NE(effect, nullptr);
  Paint(label);
  Paint(label);
  // Two paints of unchanged text build the effect picture once.
  EXPECT_EQ(effect->GetPictureBuildCount(), 1);
  // Blue still shows even with the outline gradient off.
  EXPECT_GT(CountColour(UiRect{0, 0, 200, 40}, kBlue), 0) << "outline drawn";
  label.SetText(u"Other");
  Paint(label);
  // A new text rebuilds the picture once more.
  EXPECT_EQ(effect->GetPictureBuildCount(), 2);
}

// The box form stretches both ways by default, while a plain Label sizes to its text both ways.
TEST_F(LabelTest, BoxFormStretchesAndTheControlFormSizesToItsText) {
  LabelBox box;
  EXPECT_EQ(box.GetFixedWidth(), kSizeStretch);
  EXPECT_EQ(box.GetFixedHeight(), kSizeStretch);
  Label label;
  EXPECT_EQ(label.GetFixedWidth(), kSizeAuto);
  EXPECT_EQ(label.GetFixedHeight(), kSizeAuto);
}

}  // namespace
}  // namespace ui::testing
