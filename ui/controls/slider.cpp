/*
 * Implements the slider's behaviour on top of Progress. Attributes go through a static table, and
 * names the table does not know fall through to Progress. The bar's extent and the thumb's rect
 * both come from the value's share of the range; ValueFromPoint runs that mapping backwards for
 * pointer positions. A press on the thumb takes mouse focus, moves then drag the value, and a
 * release or a wheel notch sets it and fires valuechange. Painting calls ClampValue, draws the
 * Progress bar inside the padding and then draws the thumb over it.
 */
#include "ui/controls/slider.h"

#include <cmath>
#include <cstdint>

#include "ui/attribute_value.h"
#include "ui/box.h"
#include "ui/dpi_manager.h"
#include "ui/wide_text.h"

namespace ui {

// Centred single-line layout for any text the progress base draws.
Slider::Slider() : thumb_images_(this) { text_style_ = DT_CENTER | DT_SINGLELINE; }

void Slider::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (!Attributes().Apply(*this, name, value)) Progress::SetAttribute(name, value);
}

const AttributeTable<Slider>& Slider::Attributes() {
  using S = const std::u16string&;
  static const AttributeTable<Slider> kTable{
      {u"step", [](Slider& c, S, S v) { c.step_ = ParseIntValue(v); }},
      {u"thumbnormalimage", [](Slider& c, S, S v) { c.SetThumbImage(kControlStateNormal, v); }},
      {u"thumbhotimage", [](Slider& c, S, S v) { c.SetThumbImage(kControlStateHot, v); }},
      {u"thumbpushedimage", [](Slider& c, S, S v) { c.SetThumbImage(kControlStatePushed, v); }},
      {u"thumbdisabledimage",
       [](Slider& c, S, S v) { c.SetThumbImage(kControlStateDisabled, v); }},
      {u"thumbsize",
       [](Slider& c, S, S v) {
         const UiSize size = ParseSizeValue(v);
         const DpiManager* dpi = DpiManager::GetInstance();
         // The size is scaled by the DPI manager here, so painting later uses it unscaled.
         c.thumb_size_ = UiSize{dpi->ScaleInt(size.cx), dpi->ScaleInt(size.cy)};
       }},
      {u"progressbarpadding",
       [](Slider& c, S, S v) { c.SetProgressBarPadding(ParseScaledRectValue(v)); }},
  };
  return kTable;
}

void Slider::SetThumbImage(ControlState state, const std::u16string& attribute) {
  // Stored on the image itself: a thumb image does not start the hot fade.
  Image& image = thumb_images_.GetStateImage(kStateImageBk)[state];
  image.ClearCache();
  image.SetImageString(attribute);
  Invalidate();
}

void Slider::SetProgressBarPadding(UiRect padding) {
  bar_padding_ = padding;
  // With an auto width or height, the padding can change the control's size, so layout is redone
  // from the ancestor; a fixed size only needs a repaint.
  if (fixed_width_ == kSizeAuto || fixed_height_ == kSizeAuto) {
    ArrangeFromAncestor();
  } else {
    Invalidate();
  }
}

void Slider::ClearImageCache() {
  Progress::ClearImageCache();
  thumb_images_.ClearCache();
}

double Slider::Range() const {
  const double range = static_cast<double>(max_) - min_;
  return range > 0 ? range : 0;
}

UiRect Slider::GetProgressPos() {
  const double width = rect_.Width();
  const double height = rect_.Height();
  const double range = Range();
  const double part = range > 0 ? (value_ - min_) / range : 0;
  if (horizontal_) {
    // Example: width 110, thumb 10, range 0 to 100, value 50 gives part 0.5 and end 100*0.5+5+0.5
    // = 55.5, truncated to 55, which is the thumb's middle.
    const double end = (width - thumb_size_.cx) * part + thumb_size_.cx / 2 + 0.5;
    return UiRect{0, 0, static_cast<int>(end), rect_.Height()};
  }
  // A vertical bar fills from its top edge down to the bottom. An empty range gives rest 1, which
  // puts the top at the lowest position and leaves the bar empty.
  const double rest = range > 0 ? (max_ - value_) / range : 1;
  const double top = (height - thumb_size_.cy) * rest + thumb_size_.cy / 2 + 0.5;
  return UiRect{0, static_cast<int>(top), rect_.Width(), rect_.Height()};
}

UiRect Slider::GetThumbRect() const {
  const UiRect& r = rect_;
  const double range = Range();
  const double part = range > 0 ? (value_ - min_) / range : 0;
  const int cx = thumb_size_.cx;
  const int cy = thumb_size_.cy;
  if (horizontal_) {
    // Window coordinates: with left 20, right 130, thumb 10 and part 0.5, left = 0.5*100+20 = 70.
    const int left = static_cast<int>(part * (static_cast<double>(r.right) - cx - r.left) + r.left);
    const int top = (r.bottom - cy + r.top) / 2;
    return UiRect{left, top, left + cx, top + cy};
  }
  const int left = (r.right - cx + r.left) / 2;
  // Vertical sliders put the maximum at the top, so the thumb rises from bottom-cy as part grows.
  const int top = static_cast<int>((static_cast<double>(r.bottom) - cy) -
                                   part * (static_cast<double>(r.bottom) - cy - r.top));
  return UiRect{left, top, left + cx, top + cy};
}

double Slider::ValueFromPoint(UiPoint point) const {
  const UiRect& r = rect_;
  // Doubles throughout: the distance times the range overflows 32 bits for
  // wide ranges, and a track no longer than the thumb has no length to
  // divide by.
  const double range = static_cast<double>(max_) - min_;
  if (horizontal_) {
    const int half = thumb_size_.cx / 2;
    // Points within half a thumb of an end snap to that end's value; vertically, the bottom means
    // min.
    if (point.x >= r.right - half) return max_;
    if (point.x <= r.left + half) return min_;
    const double track = static_cast<double>(r.right) - r.left - thumb_size_.cx;
    if (track <= 0) return min_;
    // Example: left 0, right 110, thumb 10, point.x 55 gives (55-5-0)*100/100 = 50.
    return min_ + (static_cast<double>(point.x) - half - r.left) * range / track;
  }
  const int half = thumb_size_.cy / 2;
  if (point.y >= r.bottom - half) return min_;
  if (point.y <= r.top + half) return max_;
  const double track = static_cast<double>(r.bottom) - r.top - thumb_size_.cy;
  if (track <= 0) return min_;
  return min_ + (static_cast<double>(r.bottom) - half - point.y) * range / track;
}

void Slider::RaiseValueChange() { FireEvent(kEventValueChange); }

void Slider::HandleEvent(EventArgs& event) {
  switch (event.Type) {
    case kEventMouseButtonDown:
    case kEventPointDown: {
      if (!IsEnabled()) return;
      const UiSize offset = GetAncestorScrollOffset();
      // The press point is shifted by the ancestor's scroll offset, because the thumb rect is in
      // window coordinates.
      const UiPoint point{event.ptMouse.x + offset.cx, event.ptMouse.y + offset.cy};
      // Only a press on the thumb starts a drag; a press elsewhere waits for the release to set
      // the value.
      if (GetThumbRect().Contains(point)) SetMouseFocused(true);
      return;
    }
    case kEventInternalMenu:
      return;
    case kEventMouseMove:
    case kEventPointMove:
      if (IsMouseFocused()) {
        // While dragging, the value is only repainted; valuechange waits for the release.
        value_ = ValueFromPoint(event.ptMouse);
        Invalidate();
      }
      return;
    case kEventMouseButtonUp:
    case kEventPointUp: {
      if (IsMouseFocused()) SetMouseFocused(false);
      if (IsEnabled()) {
        value_ = ValueFromPoint(event.ptMouse);
        // A valuechange handler may destroy this control, so the weak flag is checked before
        // touching it again.
        std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
        RaiseValueChange();
        if (alive.expired()) return;
        Invalidate();
      }
      return;
    }
    case kEventMouseScrollWheel: {
      // The delta travels sign-extended in the unsigned parameter: a turn
      // towards the user arrives as -120.
      const int wheel = static_cast<int>(static_cast<int64_t>(event.wParam));
      // Each notch moves exactly one step whatever the delta's size. The value may leave the range
      // until paint calls ClampValue.
      const int step = wheel > 0 ? step_ : -step_;
      value_ += step;
      Invalidate();
      RaiseValueChange();
      return;
    }
    default:
      Control::HandleEvent(event);
      return;
  }
}

void Slider::PaintStatusImage(IRenderContext* render) {
  ClampValue();
  const UiRect whole = rect_;
  // rect_ is narrowed for the base painter so the bar sits inside the padding, and the next line
  // restores it.
  rect_ = UiRect{whole.left + bar_padding_.left, whole.top + bar_padding_.top,
                 whole.right - bar_padding_.right, whole.bottom - bar_padding_.bottom};
  Progress::PaintStatusImage(render);
  rect_ = whole;

  const UiRect thumb = GetThumbRect();
  // dest is relative to the control's top-left; destscale is off because the thumb size is already
  // scaled.
  thumb_modify_ = FormatWideString(u"destscale='false' dest='%d,%d,%d,%d'", thumb.left - whole.left,
                                   thumb.top - whole.top, thumb.right - whole.left,
                                   thumb.bottom - whole.top);
  StateImage& images = thumb_images_.GetStateImage(kStateImageBk);
  // The pushed image is used while dragging, and the normal image is drawn when that draw fails.
  if (IsMouseFocused() && DrawImage(render, images[kControlStatePushed], thumb_modify_)) return;
  DrawImage(render, images[kControlStateNormal], thumb_modify_);
}

}  // namespace ui
