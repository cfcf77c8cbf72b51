/*
 * Paints a progress value as a ring. PaintStatusImage lets Progress paint first, then takes a
 * square centred in the control from GetArcRect, draws the full background circle, and draws the
 * foreground arc from the top with the sweep from GetSweepAngle. It then places the indicator
 * picture at the arc's end. A gradient arc is split into short pieces, each coloured by the height
 * of its middle. Attribute names missing from the static table go on to Progress.
 */
#include "ui/controls/circle_progress.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/attribute_value.h"
#include "ui/global_manager.h"
#include "ui/render/i_render_context.h"
#include "ui/render/i_render_factory.h"

namespace ui {
namespace {

// The gradient pen changes colour along the height of the circle; the arc is
// drawn in pieces this many degrees long, each in the colour at its middle.
constexpr float kGradientPieceDegrees = 3.0f;

ARGB NamedColor(const std::u16string& value) {
  // Every character up to and including the space is skipped before the colour name is looked up,
  // control characters among them.
  size_t start = 0;
  while (start < value.size() && value[start] <= u' ') ++start;
  return GlobalManager::GetTextColor(value.substr(start));
}

// Each of the four 8-bit channels is blended on its own, alpha included. For example 0xFF000000 to
// 0xFFFFFFFF at t 0.5 gives 127.5 per colour channel, rounded to 128, so the result is 0xFF808080.
ARGB Mix(ARGB from, ARGB to, double t) {
  ARGB result = 0;
  for (int shift : {24, 16, 8, 0}) {
    const double a = (from >> shift) & 0xFF;
    const double b = (to >> shift) & 0xFF;
    result |= static_cast<ARGB>(std::lround(a + (b - a) * t)) << shift;
  }
  return result;
}

// The blend of the gradient: factors 0, 0.4, 0.6, 1 at positions 0, 0.2,
// 0.8, 1, linear between them.
double BlendFactor(double position) {
  static constexpr double kPositions[] = {0, 0.2, 0.8, 1};
  static constexpr double kFactors[] = {0, 0.4, 0.6, 1};
  // Clamping means the loop always finds a segment. For 0.5 it picks 0.2..0.8, so t is 0.5 and the
  // factor is 0.4 + 0.2 * 0.5 = 0.5.
  position = std::clamp(position, 0.0, 1.0);
  for (int i = 1; i < 4; ++i) {
    if (position <= kPositions[i]) {
      const double t = (position - kPositions[i - 1]) / (kPositions[i] - kPositions[i - 1]);
      return kFactors[i - 1] + (kFactors[i] - kFactors[i - 1]) * t;
    }
  }
  return 1;
}

// The cosine and sine of an angle in degrees, exact for quarter turns, so an
// indicator turned by a quarter lands on whole pixels.
void QuarterExactCosSin(double degrees, double* cos, double* sin) {
  const double turns = degrees / 90;
  if (turns == std::floor(turns) && std::fabs(turns) < 1e9) {
    static constexpr double kCos[] = {1, 0, -1, 0};
    static constexpr double kSin[] = {0, 1, 0, -1};
    // The double fmod maps any whole number of quarter turns, negative ones too, to 0..3. For -90
    // degrees, turns is -1, fmod gives -1, adding 4 gives 3, so cos is 0 and sin is -1.
    const int quarter = static_cast<int>(std::fmod(std::fmod(turns, 4) + 4, 4));
    *cos = kCos[quarter];
    *sin = kSin[quarter];
    return;
  }
  const double radians = degrees * std::numbers::pi / 180;
  *cos = std::cos(radians);
  *sin = std::sin(radians);
}

void DrawArc(IRenderContext* render, IRenderFactory* factory, const UiRect& arc, float start,
             float sweep, ARGB color, int width) {
  // A path and a pen are made on each call, so a gradient arc makes one pair per piece.
  std::unique_ptr<IPath> path = factory->CreatePath();
  std::unique_ptr<IPen> pen = factory->CreatePen(color, width);
  path->AddArc(arc.left, arc.top, arc.Width(), arc.Height(), start, sweep);
  render->DrawPath(path.get(), pen.get());
}

}  // namespace

void CircleProgress::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (!Attributes().Apply(*this, name, value)) Progress::SetAttribute(name, value);
}

const AttributeTable<CircleProgress>& CircleProgress::Attributes() {
  using S = const std::u16string&;
  using C = CircleProgress;
  static const AttributeTable<CircleProgress> kTable{
      {u"circular",
       [](C& c, S, S v) {
         c.circular_ = ParseBoolValue(v);
         c.Invalidate();
       }},
      {u"circlewidth",
       [](C& c, S, S v) {
         c.circle_width_ = ParseIntValue(v);
         c.Invalidate();
       }},
      {u"indicator", [](C& c, S, S v) { c.SetIndicator(v); }},
      {u"clockwise", [](C& c, S, S v) { c.clockwise_ = ParseBoolValue(v); }},
      {u"bgcolor",
       [](C& c, S, S v) {
         c.background_color_ = NamedColor(v);
         c.Invalidate();
       }},
      {u"fgcolor",
       [](C& c, S, S v) {
         c.foreground_color_ = NamedColor(v);
         c.Invalidate();
       }},
      {u"gradientcolor",
       [](C& c, S, S v) {
         c.gradient_color_ = NamedColor(v);
         c.Invalidate();
       }},
  };
  return kTable;
}

void CircleProgress::ClearImageCache() {
  Progress::ClearImageCache();
  indicator_.ClearCache();
}

void CircleProgress::SetIndicator(const std::u16string& path) {
  // The path is remembered even when loading fails. GetArcRect loads it again each time the arc is
  // laid out, and only a loaded picture repaints here.
  if (path == indicator_path_) return;
  indicator_path_ = path;
  indicator_.ClearCache();
  indicator_.SetImageString(path);
  LoadImage(indicator_);
  if (indicator_.imageCache) Invalidate();
}

UiRect CircleProgress::GetArcRect() {
  const int w = rect_.Width();
  const int h = rect_.Height();
  const int cx = rect_.left + w / 2;
  const int cy = rect_.top + h / 2;
  // For a 100 x 80 control at 0,0 with a width of 10 and no indicator, d is 80 and the square
  // starts at 10,0. The side is then 80 - 10 - 2 = 68, and the arc rect runs from 16,6 to 84,74.
  const int d = std::min(w, h);
  const int x0 = cx - d / 2;
  const int y0 = cy - d / 2;
  if (!indicator_path_.empty()) LoadImage(indicator_);
  // The arc is pulled in by half the inset plus one pixel, so a stroke of that width centred on
  // the arc stays inside the square. The inset is the turned indicator's width when one is loaded.
  const int inset = indicator_.imageCache ? GetIndicatorSize().cx : circle_width_;
  const int side = std::max(0, d - inset - 2);
  const UiPoint origin{x0 + inset / 2 + 1, y0 + inset / 2 + 1};
  return UiRect{origin.x, origin.y, origin.x + side, origin.y + side};
}

float CircleProgress::GetSweepAngle() const {
  const double range = static_cast<double>(max_) - min_;
  // An empty or inverted range gives no sweep. For min 0, max 200 and value 50 the sweep is 90
  // degrees, or -90 when counter-clockwise.
  if (range <= 0) return 0;
  const double sweep = (value_ - min_) * 360 / range;
  return static_cast<float>(clockwise_ ? sweep : -sweep);
}

ARGB CircleProgress::GradientColorAt(double y, double top, double size) const {
  const double position = size > 0 ? (y - top) / size : 0;
  return Mix(foreground_color_, gradient_color_, BlendFactor(position));
}

void CircleProgress::PaintForegroundArc(IRenderContext* render, const UiRect& arc, float sweep) {
  IRenderFactory* factory = GlobalManager::GetRenderFactory();
  // A gradient colour of exactly 0 means one arc in the foreground colour, starting at 270
  // degrees, the top of the circle.
  if (factory == nullptr || sweep == 0) return;
  if (gradient_color_ == 0) {
    DrawArc(render, factory, arc, 270, sweep, foreground_color_, circle_width_);
    return;
  }
  const int d = std::min(rect_.Width(), rect_.Height());
  const double top = rect_.top + rect_.Height() / 2 - d / 2;
  const double radius = arc.Height() / 2.0;
  const double centre_y = arc.top + radius;
  // No piece is longer than 3 degrees. A sweep of 90 gives 30 pieces of 3, and a sweep of -10
  // gives 4 pieces of -2.5.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kGradientPieceDegrees)));
  const float piece = sweep / static_cast<float>(pieces);
  for (int i = 0; i < pieces; ++i) {
    const float start = 270 + piece * static_cast<float>(i);
    const double middle = (start + piece / 2) * std::numbers::pi / 180;
    // At 270 degrees sin is -1, so y is the arc's top and the colour is near the foreground
    // colour. At 90 degrees y is the arc's bottom, near the gradient colour.
    const double y = centre_y + radius * std::sin(middle);
    DrawArc(render, factory, arc, start, piece, GradientColorAt(y, top, d), circle_width_);
  }
}

int CircleProgress::GetIndicatorTurn() const {
  // The picture is loaded turned a quarter clockwise, or three quarters for
  // a counter-clockwise circle, and turned half round whenever the direction
  // changes: its turn thus always follows the direction.
  return clockwise_ ? 90 : 270;
}

UiSize CircleProgress::GetIndicatorSize() const {
  if (!indicator_.imageCache) return UiSize{};
  // A quarter turn swaps the sides.
  return UiSize{indicator_.imageCache->nY, indicator_.imageCache->nX};
}

void CircleProgress::PaintIndicator(IRenderContext* render, const UiRect& arc, float sweep) {
  const UiSize size = GetIndicatorSize();
  if (size.cx <= 0 || size.cy <= 0) return;
  // The turned picture sits centred on the top of the arc; the whole of it
  // is then turned by the sweep about the middle of the control, so it rides
  // the end of the arc.
  const int cx = rect_.left + rect_.Width() / 2;
  const int cy = rect_.top + rect_.Height() / 2;
  // Integer halving puts the picture's left and top on whole pixels, and adding back the exact
  // half gives its true centre. So dx is 0 or 0.5, and dy is the distance from the control's
  // centre up to the arc's top.
  const double dx = (cx - size.cx / 2) + size.cx / 2.0 - cx;
  const double dy = (arc.top - size.cy / 2) + size.cy / 2.0 - cy;
  double cos = 1;
  double sin = 0;
  QuarterExactCosSin(sweep, &cos, &sin);
  // Take a sweep of 90, where cos is 0 and sin is 1. The centre moves from above the control's
  // centre to its right, and the picture is turned 90 + 90 = 180 degrees in all.
  render->DrawRotatedImage(indicator_.GetCurrentHBitmap(), cx + dx * cos - dy * sin,
                           cy + dx * sin + dy * cos, GetIndicatorTurn() + static_cast<double>(sweep),
                           indicator_.imageAttribute.bFade);
}

void CircleProgress::PaintStatusImage(IRenderContext* render) {
  Progress::PaintStatusImage(render);
  if (!circular_ || render == nullptr) return;
  IRenderFactory* factory = GlobalManager::GetRenderFactory();
  if (factory == nullptr) return;
  const UiRect arc = GetArcRect();
  if (arc.IsEmpty()) return;
  // Drawing the background circle first lets the foreground arc and then the indicator paint over
  // it.
  DrawArc(render, factory, arc, 270, 360, background_color_, circle_width_);
  const float sweep = GetSweepAngle();
  PaintForegroundArc(render, arc, sweep);
  PaintIndicator(render, arc, sweep);
}

}  // namespace ui
