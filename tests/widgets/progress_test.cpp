// Progress bars, sliders and circle progress: the bar painted for a value,
// the thumb and dragging, and ranges that would divide by zero or overflow.
#include "ui/controls/progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/widgets/widget_fixture.h"
#include "ui/controls/circle_progress.h"
#include "ui/controls/slider.h"

namespace ui::testing {
namespace {

// Adds two helpers to the widget fixture. One sends a synthetic event straight to a control. The
// other counts coloured columns on the canvas that the fixture's Paint and At read.
class ProgressTest : public WidgetTest {
 protected:
  // Fills only the type, sender, mouse point and wParam, then calls HandleEvent directly, so no
  // window routing or hit testing takes part. The wheel tests use wparam for the signed wheel
  // delta.
  static void Send(Control* control, int type, UiPoint point, platform::WPARAM wparam = 0) {
    EventArgs event;
    event.Type = type;
    event.pSender = control;
    event.ptMouse = point;
    event.wParam = wparam;
    control->HandleEvent(event);
  }
  // The number of columns of a row that hold the colour.
  int ColumnsOf(int y, uint32_t colour) {
    // Scans the whole canvas width, not just the control's rectangle, so colour painted outside
    // the control is counted too.
    int count = 0;
    for (int x = 0; x < kCanvasWidth; ++x) count += At(x, y) == colour ? 1 : 0;
    return count;
  }
};

// With the default range 0..100, a value of 25 on a 200 wide bar fills 200 * 25 / 100 = 50
// columns, 0 to 49. The leading space in " red" is still expected to give red.
TEST_F(ProgressTest, BarFillsItsShareOfTheWidthOrHeight) {
  Progress bar;
  bar.SetAttribute(u"progresscolor", u" red");
  bar.SetAttribute(u"value", u"25");
  bar.SetPos(UiRect{0, 0, 200, 12});
  Paint(bar);
  EXPECT_EQ(ColumnsOf(5, kRed), 50);
  EXPECT_EQ(At(49, 5), kRed);
  EXPECT_EQ(At(50, 5), 0u);

  // The range is 100..200, so 150 lies half way and 50 of the 100 rows are filled. They are taken
  // from the bottom, so rows 50 to 99 are red and row 49 is empty.
  Progress column;
  column.SetAttribute(u"hor", u"false");
  column.SetAttribute(u"progresscolor", u"red");
  column.SetAttribute(u"min", u"100");
  column.SetAttribute(u"max", u"200");
  column.SetValue(150);
  column.SetPos(UiRect{0, 0, 10, 100});
  Paint(column);
  EXPECT_EQ(At(5, 49), 0u);
  EXPECT_EQ(At(5, 50), kRed) << "the lower half, growing upward";
  EXPECT_EQ(At(5, 99), kRed);
}

// SetValue stores 150 as given. Only Paint clamps it to the maximum of 100, which fills all 200
// columns, and -5 is raised to 0, which fills none.
TEST_F(ProgressTest, PaintClampsTheValueAndRaisesAnEmptyRange) {
  Progress bar;
  bar.SetAttribute(u"progresscolor", u"red");
  bar.SetPos(UiRect{0, 0, 200, 12});
  bar.SetValue(150);
  Paint(bar);
  EXPECT_EQ(bar.GetValue(), 100);
  EXPECT_EQ(ColumnsOf(5, kRed), 200);
  bar.SetValue(-5);
  Paint(bar);
  EXPECT_EQ(bar.GetValue(), 0);
  EXPECT_EQ(ColumnsOf(5, kRed), 0);

  // With min equal to max the fill would divide by zero. Before any paint the progress rectangle
  // is still empty. Painting raises the maximum to 11, one above the minimum, and a value equal to
  // the minimum draws nothing.
  Progress empty;
  empty.SetAttribute(u"progresscolor", u"red");
  empty.SetAttribute(u"min", u"10");
  empty.SetAttribute(u"max", u"10");
  empty.SetAttribute(u"value", u"10");
  empty.SetPos(UiRect{0, 0, 200, 12});
  EXPECT_EQ(empty.GetProgressPos().Width(), 0) << "before any paint";
  Paint(empty);
  EXPECT_EQ(empty.GetMaxValue(), 11);
  EXPECT_EQ(ColumnsOf(5, kRed), 0) << "nothing drawn";
}

// The picture is written to a fresh mkdtemp folder so the bar can load it by path, as any image
// file would be.
TEST_F(ProgressTest, ForeImageIsSqueezedOrCut) {
  // A 100 x 10 picture: ten columns of 10 pixels, red then blue alternating.
  std::vector<uint32_t> cells;
  for (int i = 0; i < 10; ++i) cells.push_back(i % 2 == 0 ? kRed : kBlue);
  const std::string png = GridPng(10, 10, 1, cells);
  char folder[] = "/tmp/widgets_progress_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/fore.png";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);

  // A value of 30 makes the bar 30 of the 100 columns wide in both modes. Column 35 lies past it
  // and must stay empty.
  for (bool stretch : {false, true}) {
    Progress bar;
    bar.SetAttribute(u"progressimage", Utf8ToUtf16(path));
    bar.SetAttribute(u"isstretchfore", stretch ? u"true" : u"false");
    bar.SetValue(30);
    bar.SetPos(UiRect{0, 0, 100, 10});
    Paint(bar);
    EXPECT_EQ(At(35, 5), 0u) << "nothing past the bar";
    // Squeezed, each 10 pixel stripe becomes 3 pixels: x 1 is in stripe 0 (red), x 4 in stripe 1
    // (blue), and x 28 in stripe 9 (blue, odd).
    if (stretch) {
      // The whole picture in 30 columns: its ten stripes are 3 pixels wide.
      EXPECT_EQ(At(1, 5), kRed);
      EXPECT_EQ(At(4, 5), kBlue);
      EXPECT_EQ(At(28, 5), kBlue);
    } else {
      // Cut: the first three stripes at their own size.
      EXPECT_EQ(At(5, 5), kRed);
      EXPECT_EQ(At(15, 5), kBlue);
      EXPECT_EQ(At(25, 5), kRed);
    }
  }
  // The file goes before its folder because rmdir only removes an empty directory.
  std::remove(path.c_str());
  rmdir(folder);
}

// The thumb size is not set, so the default 10 x 10 thumb leaves a 100 pixel track on the 110 wide
// slider. Value 50 puts the thumb's left edge at 50, centred in the 20 high control at 5..15. The
// bar ends at the thumb's centre, 55, so 55 columns are red.
TEST_F(ProgressTest, SliderThumbAndBarFollowTheValue) {
  Slider slider;
  slider.SetAttribute(u"progresscolor", u"red");
  slider.SetPos(UiRect{0, 0, 110, 20});
  slider.SetValue(50);
  EXPECT_EQ(slider.GetThumbRect(), (UiRect{50, 5, 60, 15}));
  EXPECT_EQ(slider.GetProgressPos().right, 55);
  Paint(slider);
  EXPECT_EQ(ColumnsOf(10, kRed), 55);

  // Turned vertical with the same value, the numbers move from x to y.
  slider.SetAttribute(u"hor", u"false");
  slider.SetPos(UiRect{0, 0, 20, 110});
  EXPECT_EQ(slider.GetThumbRect(), (UiRect{5, 50, 15, 60}));
}

// The slider sits under a root box in a window because mouse focus, which marks dragging, needs a
// window.
TEST_F(ProgressTest, SliderDragSetsTheValueAndReleaseFiresValueChange) {
  Window window;
  Box* root = new Box();
  Slider* slider = new Slider();
  root->Add(slider);
  window.AttachRoot(root);
  slider->SetPos(UiRect{0, 0, 110, 20});
  slider->SetValue(0);
  std::vector<double> changes;
  slider->AttachEvent(kEventValueChange, [&](EventArgs* e) {
    EXPECT_EQ(e->pSender, slider);
    return changes.push_back(slider->GetValue()), true;
  });

  // At value 0 the thumb covers 0..10, so x 5 presses on it. A point maps to (x - 5) / 100 *
  // range: 55 gives 50, 500 is clamped to 100, and the release at 30 gives 25. Only the release
  // fires the value change.
  Send(slider, kEventMouseButtonDown, UiPoint{5, 10});  // on the thumb
  EXPECT_TRUE(slider->IsMouseFocused());
  Send(slider, kEventMouseMove, UiPoint{55, 10});
  EXPECT_DOUBLE_EQ(slider->GetValue(), 50);
  EXPECT_TRUE(changes.empty()) << "no event while dragging";
  Send(slider, kEventMouseMove, UiPoint{500, 10});
  EXPECT_DOUBLE_EQ(slider->GetValue(), 100) << "clamped at the end";
  Send(slider, kEventMouseButtonUp, UiPoint{30, 10});
  EXPECT_FALSE(slider->IsMouseFocused());
  EXPECT_DOUBLE_EQ(slider->GetValue(), 25);
  EXPECT_EQ(changes, std::vector<double>{25});

  // A press off the thumb does not drag; a release anywhere sets the value.
  Send(slider, kEventMouseButtonDown, UiPoint{90, 10});
  EXPECT_FALSE(slider->IsMouseFocused());
  Send(slider, kEventMouseMove, UiPoint{90, 10});
  EXPECT_DOUBLE_EQ(slider->GetValue(), 25);
  Send(slider, kEventMouseButtonUp, UiPoint{105, 10});
  EXPECT_DOUBLE_EQ(slider->GetValue(), 100) << "five pixels from the right edge";
  Send(slider, kEventMouseButtonUp, UiPoint{2, 10});
  EXPECT_DOUBLE_EQ(slider->GetValue(), 0);
  EXPECT_EQ(changes.size(), 3u);

  // The wheel steps without clamping; the next paint clamps.
  slider->SetAttribute(u"step", u"5");
  // A step of 5 from 98 gives 103, past the maximum, until Paint clamps it. Each wheel turn fires
  // a value change.
  slider->SetValue(98);
  Send(slider, kEventMouseScrollWheel, UiPoint{50, 10}, 120);
  EXPECT_DOUBLE_EQ(slider->GetValue(), 103);
  Paint(*slider);
  EXPECT_DOUBLE_EQ(slider->GetValue(), 100);
  EXPECT_EQ(changes.size(), 4u);
  // A turn towards the user lowers the value.
  Send(slider, kEventMouseScrollWheel, UiPoint{50, 10}, static_cast<platform::WPARAM>(-120));
  EXPECT_DOUBLE_EQ(slider->GetValue(), 95);
  EXPECT_EQ(changes.size(), 5u);
}

// With min equal to max there is no range to divide by. The thumb stays at the left, the bar ends
// at its centre 5, and a release leaves the value at 10. Painting afterwards must not fail.
TEST_F(ProgressTest, SliderRangesThatWouldDivideByZeroOrOverflow) {
  Slider flat;
  flat.SetAttribute(u"min", u"10");
  flat.SetAttribute(u"max", u"10");
  flat.SetPos(UiRect{0, 0, 110, 20});
  EXPECT_EQ(flat.GetThumbRect(), (UiRect{0, 5, 10, 15}));
  EXPECT_EQ(flat.GetProgressPos().right, 5);
  Send(&flat, kEventMouseButtonUp, UiPoint{50, 10});
  EXPECT_DOUBLE_EQ(flat.GetValue(), 10);
  Paint(flat);

  // As wide as its thumb: no track to divide by.
  Slider narrow;
  narrow.SetAttribute(u"thumbsize", u"10,10");
  narrow.SetPos(UiRect{0, 0, 10, 20});
  narrow.SetValue(50);
  // The track is 10 - 10 = 0 wide, so each release point from -2 to 12, inside and outside the
  // control, must still give a value inside the default 0..100.
  for (int x = -2; x <= 12; ++x) {
    Send(&narrow, kEventMouseButtonUp, UiPoint{x, 10});
    EXPECT_GE(narrow.GetValue(), 0) << x;
    EXPECT_LE(narrow.GetValue(), 100) << x;
  }
  Slider narrower;
  narrower.SetAttribute(u"hor", u"false");
  // A 30 high thumb in a 20 high control makes the vertical track negative.
  narrower.SetAttribute(u"thumbsize", u"10,30");
  narrower.SetPos(UiRect{0, 0, 20, 20});
  Send(&narrower, kEventMouseButtonUp, UiPoint{10, 10});
  EXPECT_GE(narrower.GetValue(), 0);
  Paint(narrower);

  // A range near the limits of an int: the point times the range is far
  // beyond 32 bits.
  Slider wide;
  wide.SetAttribute(u"min", u"-2000000000");
  wide.SetAttribute(u"max", u"2000000000");
  wide.SetPos(UiRect{0, 0, 110, 20});
  // The range is 4e9 wide. A release at 80 is (80 - 5) / 100 = 0.75 of the track, giving -2e9 +
  // 3e9 = 1e9, within one of the exact value. The value 0 is the middle of the range, so the
  // thumb's left edge is at 50.
  Send(&wide, kEventMouseButtonUp, UiPoint{80, 10});
  EXPECT_NEAR(wide.GetValue(), -2e9 + 75.0 / 100 * 4e9, 1);
  wide.SetValue(0);
  EXPECT_EQ(wide.GetThumbRect().left, 50);
}

// The arc uses a square of the smaller side, 60, centred at x 50 and inset 3 on each side: 54 wide
// from 23 to 77, and 3 to 57 down. Half the range sweeps 180 degrees, and counter-clockwise makes
// the angle negative.
TEST_F(ProgressTest, CircleArcSitsInTheMiddleAndSweepsWithTheValue) {
  CircleProgress circle;
  circle.SetAttribute(u"circlewidth", u"4");
  circle.SetAttribute(u"bgcolor", u"blue");
  circle.SetAttribute(u"fgcolor", u"red");
  circle.SetPos(UiRect{0, 0, 100, 60});
  circle.SetValue(50);
  EXPECT_EQ(circle.GetArcRect(), (UiRect{23, 3, 77, 57}));
  EXPECT_FLOAT_EQ(circle.GetSweepAngle(), 180);
  circle.SetAttribute(u"clockwise", u"false");
  EXPECT_FLOAT_EQ(circle.GetSweepAngle(), -180);
  circle.SetAttribute(u"clockwise", u"true");

  Paint(circle);
  // The arc runs through (50, 3) at the top and (50, 57) at the bottom, the
  // right half in the foreground colour, the left in the background.
  const uint32_t right = At(77, 30);
  const uint32_t left = At(23, 30);
  EXPECT_GT((right >> 16) & 0xFF, 0x80u) << std::hex << right;
  EXPECT_EQ(right & 0xFF, 0u);
  EXPECT_GT(left & 0xFF, 0x80u) << std::hex << left;
  EXPECT_EQ((left >> 16) & 0xFF, 0u);
  EXPECT_EQ(At(50, 30), 0u) << "the middle stays empty";

  // With "circular" off, the arc is not drawn at its right edge any more.
  circle.SetAttribute(u"circular", u"false");
  Paint(circle);
  EXPECT_EQ(At(77, 30), 0u);
}

TEST_F(ProgressTest, CircleIndicatorTurnsWithTheArcAndTheDirection) {
  // A 6 x 4 indicator, its top-left 2 x 2 corner red and the rest green.
  const std::string png = GridPng(2, 3, 2, {kRed, kGreen, kGreen, kGreen, kGreen, kGreen});
  char folder[] = "/tmp/widgets_circle_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/indicator.png";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(png.data(), 1, png.size(), file);
  std::fclose(file);

  // On a 100 x 100 circle the turned indicator is 4 wide, so the arc's top
  // is at 3 and the indicator, 4 x 6 once turned, covers (48, 0)-(52, 6)
  // before the sweep turns it about (50, 50).
  const struct {
    const char* name;
    bool clockwise_at_load;
    bool clockwise;
    int value;
    UiRect footprint;
    UiPoint red;  // top-left pixel of the red corner
  } cases[] = {
      {"clockwise: a quarter turn", true, true, 0, {48, 0, 52, 6}, {50, 0}},
      {"counter-clockwise: three quarters", false, false, 0, {48, 0, 52, 6}, {48, 4}},
      {"turned half round on a change", true, false, 0, {48, 0, 52, 6}, {48, 4}},
      {"and back again", false, true, 0, {48, 0, 52, 6}, {50, 0}},
      {"a quarter of the way clockwise", true, true, 25, {94, 48, 100, 52}, {98, 50}},
      {"a quarter of the way counter-clockwise", false, false, 25, {0, 48, 6, 52}, {4, 50}},
      {"half way clockwise", true, true, 50, {48, 94, 52, 100}, {48, 98}},
  };
  // SCOPED_TRACE puts the case name on every failure in the loop. The direction is set once before
  // the indicator loads and again after, to check that a change after loading turns the loaded
  // picture. The indicator's 4 x 6 = 24 pixels split into 4 red and 20 green in every footprint.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CircleProgress circle;
    circle.SetAttribute(u"circlewidth", u"2");
    circle.SetAttribute(u"clockwise", c.clockwise_at_load ? u"true" : u"false");
    circle.SetAttribute(u"indicator", Utf8ToUtf16(path));
    circle.SetAttribute(u"clockwise", c.clockwise ? u"true" : u"false");
    circle.SetPos(UiRect{0, 0, 100, 100});
    circle.SetValue(c.value);
    EXPECT_EQ(circle.GetIndicatorSize(), (UiSize{4, 6}));
    EXPECT_EQ(circle.GetArcRect(), (UiRect{3, 3, 97, 97}));
    Paint(circle);
    EXPECT_EQ(InkBounds(UiRect{0, 0, 100, 100}), c.footprint);
    EXPECT_EQ(CountColour(c.footprint, kRed), 4);
    EXPECT_EQ(CountColour(c.footprint, kGreen), 20);
    EXPECT_EQ(CountColour(UiRect{c.red.x, c.red.y, c.red.x + 2, c.red.y + 2}, kRed), 4);
  }
  std::remove(path.c_str());
  rmdir(folder);
}

// A full sweep covers the whole circle. Red must lead at the top point and blue at the bottom one,
// showing the gradient runs downward from fgcolor to gradientcolor.
TEST_F(ProgressTest, CircleGradientRunsFromTopToBottom) {
  CircleProgress circle;
  circle.SetAttribute(u"circlewidth", u"6");
  circle.SetAttribute(u"fgcolor", u"red");
  circle.SetAttribute(u"gradientcolor", u"blue");
  circle.SetPos(UiRect{0, 0, 100, 100});
  circle.SetValue(100);
  Paint(circle);
  const uint32_t top = At(50, 4);
  const uint32_t bottom = At(50, 95);
  EXPECT_GT((top >> 16) & 0xFF, top & 0xFF) << std::hex << top;
  EXPECT_GT(bottom & 0xFF, (bottom >> 16) & 0xFF) << std::hex << bottom;
}

}  // namespace
}  // namespace ui::testing
