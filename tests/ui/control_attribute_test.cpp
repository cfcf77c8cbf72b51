/*
 * Checks how Control turns attribute name and value strings into its own state, with the DPI scale
 * set through the fixture's SetScale. Attributes arrive one at a time through SetAttribute, or as
 * a list of quoted pairs through ApplyAttributeList. The class attribute and SetClass look up
 * lists registered with GlobalManager or a Window and apply them the same way. Table tests build a
 * fresh control per case and stream the input on failure, so a failing row names itself. The
 * expectations cover defaults, parsing of numbers and keywords, DPI scaling, clamping, and which
 * inputs are ignored.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/control_tree_fixture.h"
#include "ui/animation_manager.h"
#include "ui/wide_text.h"
#include "ui/vbox.h"

namespace ui {
namespace {

using testing::ControlTreeTest;

// Adds nothing to the fixture; it only groups these tests under their own name.
class ControlAttributeTest : public ControlTreeTest {};

TEST_F(ControlAttributeTest, NewControlDefaultsAndPlainSetters) {
  Control control;
  EXPECT_TRUE(control.IsEnabled());
  EXPECT_TRUE(control.IsMouseEnabled());
  EXPECT_TRUE(control.IsKeyboardEnabled());
  EXPECT_TRUE(control.IsVisible());
  EXPECT_EQ(control.GetState(), kControlStateNormal);
  EXPECT_EQ(control.GetCursorType(), kCursorArrow);
  EXPECT_EQ(control.GetAlpha(), 255);
  EXPECT_EQ(control.GetToolTipWidth(), 300);
  EXPECT_EQ(control.GetChannel(), u"AppStore");
  EXPECT_EQ(control.GetMaxWidth(), 9999999);
  // The <n> marker in tooltip text is stored as a CR LF pair.
  control.SetToolTipText(u"a<n>b");
  EXPECT_EQ(control.GetToolTipText(), u"a\r\nb");
  // The control is made hot with a hot alpha of 200, then disabled and re-enabled: re-enabling
  // returns to normal rather than hot and leaves the hot alpha at 0.
  control.SetState(kControlStateHot);
  control.SetHotAlpha(200);
  control.SetEnabled(false);
  EXPECT_EQ(control.GetState(), kControlStateDisabled);
  control.SetEnabled(true);
  EXPECT_EQ(control.GetState(), kControlStateNormal);
  EXPECT_EQ(control.GetHotAlpha(), 0);
}

// Width and height share one parser; each row sets both to the same value.
TEST_F(ControlAttributeTest, WidthValues) {
  struct Case {
    const char16_t* value;
    int scale;
    int expected;
  };
  const Case cases[] = {
      {u"-3", 100, 7},       // below -2: ignored, the earlier width stays
      {u"auto", 100, -2},
      {u"stretch", 100, -1},
      {u"100", 100, 100},
      {u"100", 125, 125},    // DPI-scaled
      {u"-2", 125, -2},      // never scaled
      {u"abc", 100, 0},      // not a number: 0
  };
  for (const Case& c : cases) {
    SetScale(c.scale);
    Control control;
    // Seeding width with 7 makes an ignored value visible: a row expecting 7 means the attribute
    // changed nothing. At scale 125, "100" becomes 100 * 125 / 100 = 125, while the keywords -2
    // and -1 are never scaled.
    control.SetFixedWidth(7, false, false);
    control.SetAttribute(u"width", c.value);
    control.SetAttribute(u"height", c.value);
    EXPECT_EQ(control.GetFixedWidth(), c.expected) << Utf16ToUtf8(c.value);
    // Height is not seeded, so where width kept its 7, height keeps its default of -1.
    EXPECT_EQ(control.GetFixedHeight(), c.expected == 7 ? -1 : c.expected);
  }
}

// Setting "auto" must flag the control for a new estimate even after an earlier estimate cleared
// that flag.
TEST_F(ControlAttributeTest, AutoWidthMarksTheEstimateStale) {
  Control control;
  control.EstimateSize(UiSize{100, 100});
  control.SetReEstimateSize(false);
  control.SetAttribute(u"width", u"auto");
  EXPECT_TRUE(control.IsReEstimateSize());
}

// A single size and four per-side sizes are stored apart, and setting one form affects the other
// only as shown here.
TEST_F(ControlAttributeTest, OneBorderSizeAgainstFour) {
  Control control;
  control.SetAttribute(u"bordersize", u"1,2,3,4");
  EXPECT_EQ(control.GetBorderSizes(), (UiRect{1, 2, 3, 4}));
  EXPECT_EQ(control.GetBorderSize(), 0) << "four sizes leave the uniform size alone";
  control.SetAttribute(u"bordersize", u"2");
  EXPECT_EQ(control.GetBorderSize(), 2);
  EXPECT_EQ(control.GetBorderSizes(), (UiRect{})) << "one size clears the per-side sizes";
  SetScale(150);
  control.SetAttribute(u"bordersize", u"2,2,2,2");
  // Scaled as a rectangle: right and bottom follow the scaled left and top.
  EXPECT_EQ(control.GetBorderSizes(), (UiRect{3, 3, 3, 3}));
}

// The state attribute changes only the drawn state, never the enabled flag. "hot" raises the hot
// alpha to 255 and "normal" drops it to 0; names are case-sensitive.
TEST_F(ControlAttributeTest, StateSetsTheLookOnly) {
  Control control;
  control.SetAttribute(u"state", u"disabled");
  EXPECT_EQ(control.GetState(), kControlStateDisabled);
  EXPECT_TRUE(control.IsEnabled()) << "the state attribute does not disable";
  control.SetAttribute(u"state", u"hot");
  EXPECT_EQ(control.GetState(), kControlStateHot);
  EXPECT_EQ(control.GetHotAlpha(), 255);
  control.SetAttribute(u"state", u"Normal");  // not a state name: ignored
  EXPECT_EQ(control.GetState(), kControlStateHot);
  control.SetAttribute(u"state", u"normal");
  EXPECT_EQ(control.GetHotAlpha(), 0);
}

// A nofocus attribute makes the control unfocusable even when its value is "false". SetFocus on it
// leaves the window with no focus at all, while a sibling without the attribute takes focus.
TEST_F(ControlAttributeTest, NoFocusWhateverItsValue) {
  Window window;
  Box* root = new Box();
  Control* plain = new Control();
  Control* unfocusable = new Control();
  unfocusable->SetAttribute(u"nofocus", u"false");
  root->Add(plain);
  root->Add(unfocusable);
  window.AttachRoot(root);
  unfocusable->SetFocus();
  EXPECT_EQ(window.GetFocus(), nullptr);
  EXPECT_FALSE(unfocusable->IsFocused());
  plain->SetFocus();
  EXPECT_EQ(window.GetFocus(), plain);
  EXPECT_TRUE(plain->IsFocused());
}

// No hot animation exists until a hot look is set. Either hotimage or hotcolor creates a player
// that fades from 0 to 255 over 250 ms.
TEST_F(ControlAttributeTest, HotImageTurnsTheHotFadeOn) {
  Control control;
  EXPECT_EQ(control.GetAnimationManager().GetAnimationPlayer(kAnimationHot), nullptr);
  EXPECT_FALSE(control.HasHotState());
  control.SetAttribute(u"hotimage", u"file='hot.png'");
  AnimationPlayer* hot = control.GetAnimationManager().GetAnimationPlayer(kAnimationHot);
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->GetStartValue(), 0);
  EXPECT_EQ(hot->GetEndValue(), 255);
  EXPECT_EQ(hot->GetTotalMillSeconds(), 250);
  EXPECT_TRUE(control.HasHotState());
  Control colored;
  colored.SetAttribute(u"hotcolor", u"blue");
  EXPECT_NE(colored.GetAnimationManager().GetAnimationPlayer(kAnimationHot), nullptr);
}

// The attribute is split on blanks, and the control stays visible only if one entry equals the
// current channel exactly. The default from the first test is the current channel here, so an
// empty list hides the control. GetChannel returns the raw text, double blank included.
TEST_F(ControlAttributeTest, ChannelHidesWhenTheCurrentOneIsMissing) {
  struct Case {
    const char16_t* channels;
    bool visible;
  };
  const Case cases[] = {
      {u"AppStore", true},
      {u"KOREA  AppStore", true},
      {u"KOREA", false},
      {u"", false},
      {u"appstore", false},  // exact names
  };
  for (const Case& c : cases) {
    Control control;
    control.SetAttribute(u"channel", c.channels);
    EXPECT_EQ(control.IsVisible(), c.visible) << Utf16ToUtf8(c.channels);
    EXPECT_EQ(control.GetChannel(), c.channels);
  }
}

// Values outside 0..255 are clamped to the nearer end, so 300 gives 255 and -5 gives 0.
TEST_F(ControlAttributeTest, AlphaIsClamped) {
  struct Case {
    const char16_t* value;
    int expected;
  };
  const Case cases[] = {{u"128", 128}, {u"300", 255}, {u"-5", 0}, {u"0", 0}, {u"255", 255}};
  for (const Case& c : cases) {
    Control control;
    control.SetAttribute(u"alpha", c.value);
    EXPECT_EQ(control.GetAlpha(), c.expected);
  }
}

// Attribute names are matched case-sensitively, so "Width" is as unknown as a made-up name and the
// defaults stay.
TEST_F(ControlAttributeTest, UnknownNamesChangeNothing) {
  Control control;
  control.SetAttribute(u"Width", u"10");
  control.SetAttribute(u"nosuchthing", u"true");
  EXPECT_EQ(control.GetFixedWidth(), -1);
  EXPECT_TRUE(control.IsVisible());
  EXPECT_TRUE(control.IsEnabled());
}

// At scale 200, "1,2,3" gives 1*2, 2*2, 3*2 and a bottom of 0.
TEST_F(ControlAttributeTest, MarginAndAlignment) {
  SetScale(200);
  Control control;
  // The missing bottom counts as 0; the four are scaled as a rectangle.
  control.SetAttribute(u"margin", u"1,2,3");
  EXPECT_EQ(control.GetMargin(), (UiRect{2, 4, 6, 0}));
  control.SetAttribute(u"halign", u"right");
  // Top is the default vertical alignment, so the ignored "middle" leaves it in place.
  control.SetAttribute(u"valign", u"middle");  // not a value: ignored
  EXPECT_EQ(control.GetHorAlignType(), kHorAlignRight);
  EXPECT_EQ(control.GetVerAlignType(), kVerAlignTop);
}

// Each pair is a name, "=", then a value wrapped in single or double quotes and closed by the same
// quote; pairs are separated by exactly one blank. Parsing stops at the first break in this form,
// but pairs already read stay applied. For example, in "name=\"a\"  dataid=\"b\"" name is set, and
// the second blank ends the list.
TEST_F(ControlAttributeTest, AttributeLists) {
  struct Case {
    const char16_t* list;
    const char16_t* name;
    const char16_t* data_id;
  };
  const Case cases[] = {
      {u"name=\"a\" dataid='b'", u"a", u"b"},
      {u"dataid='say \"hi\"' name=\"n\"", u"n", u"say \"hi\""},  // the other quote inside
      {u"dataid=\"it's\"", u"", u"it's"},
      {u"name=\"a\"  dataid=\"b\"", u"a", u""},   // two blanks end the list
      {u"name=\"a\" dataid=\"b", u"a", u""},      // no closing quote: not applied
      {u"name=a dataid=\"b\"", u"", u""},         // no quote after "="
      {u" name=\"a\"", u"", u""},                 // nothing may precede a name
      {u"name=\"a\",dataid=\"b\"", u"a", u""},    // pairs are separated by one blank
      {u"name=\"a\" ", u"a", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    Control control;
    control.ApplyAttributeList(c.list);
    EXPECT_EQ(control.GetName(), c.name) << Utf16ToUtf8(c.list);
    EXPECT_EQ(control.GetDataId(), c.data_id) << Utf16ToUtf8(c.list);
  }
}

// Classes that include themselves, directly or through another class, end instead of recursing.
// Everything they contain is still applied: ping sets width 10 and pong sets height 20.
TEST_F(ControlAttributeTest, ClassesThatIncludeThemselvesEnd) {
  GlobalManager::AddClass(u"self", u"class=\"self\" dataid=\"applied\"");
  GlobalManager::AddClass(u"ping", u"class=\"pong\" width=\"10\"");
  GlobalManager::AddClass(u"pong", u"class=\"ping\" height=\"20\"");
  Control control;
  control.SetAttribute(u"class", u"self");
  EXPECT_EQ(control.GetDataId(), u"applied");
  control.SetClass(u"ping");
  EXPECT_EQ(control.GetFixedWidth(), 10);
  EXPECT_EQ(control.GetFixedHeight(), 20);
  // A class may still be applied again once its own application has ended.
  GlobalManager::AddClass(u"twice", u"class=\"self\" class=\"self\"");
  Control other;
  // A class value may name several classes separated by blanks, and each is applied in turn.
  other.SetClass(u"twice self");
  EXPECT_EQ(other.GetDataId(), u"applied");
}

// The global table is searched first, then the control's window. A control outside any window sees
// only global classes.
TEST_F(ControlAttributeTest, GlobalClassWinsOverTheWindowsOwn) {
  Window window;
  window.AddClass(u"both", u"dataid=\"window\"");
  window.AddClass(u"mine", u"dataid=\"window only\"");
  GlobalManager::AddClass(u"both", u"dataid=\"global\"");
  Box* root = new Box();
  Control* control = new Control();
  root->Add(control);
  window.AttachRoot(root);
  control->SetClass(u"both");
  EXPECT_EQ(control->GetDataId(), u"global");
  control->SetClass(u"mine");
  EXPECT_EQ(control->GetDataId(), u"window only");
  Control orphan;  // no window: window classes are out of reach
  orphan.SetClass(u"mine");
  EXPECT_EQ(orphan.GetDataId(), u"");
}

// The first argument names receivers by a path relative to the box, with either slash as
// separator. Only controls below the box are searched, so the same-named control outside the panel
// stays untouched.
TEST_F(ControlAttributeTest, EventActionFindsReceiversBelowOrInTheWindow) {
  Window window;
  Box* root = new Box();
  Box* panel = new Box();
  Control* inner = new Control();
  inner->SetName(u"target");
  Control* outer = new Control();
  outer->SetName(u"target");
  panel->Add(inner);
  root->Add(outer);
  root->Add(panel);
  window.AttachRoot(root);
  EXPECT_TRUE(panel->OnApplyAttributeList(u"./target", u"dataid=\"below\"", nullptr));
  EXPECT_EQ(inner->GetDataId(), u"below");
  EXPECT_EQ(outer->GetDataId(), u"");
  // A receiver name that matches no control still returns true.
  EXPECT_TRUE(root->OnApplyAttributeList(u"nobody", u"dataid=\"x\"", nullptr));
  // A plain control finds itself; a box finds a child before itself.
  EXPECT_TRUE(outer->OnApplyAttributeList(u"./target", u"dataid=\"self\"", nullptr));
  EXPECT_EQ(outer->GetDataId(), u"self");
  panel->SetName(u"target");
  EXPECT_TRUE(panel->OnApplyAttributeList(u".\\target", u"dataid=\"child first\"", nullptr));
  EXPECT_EQ(inner->GetDataId(), u"child first");
  EXPECT_EQ(panel->GetDataId(), u"");
}

}  // namespace
}  // namespace ui
