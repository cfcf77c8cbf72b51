/*
 * Shows a number between a minimum and a maximum as a bar inside a label. Named attributes go
 * through a lookup table, and any name the table does not know falls back to the label. Each
 * setter only stores its value and asks for a repaint, so nothing is checked when it is set. A
 * paint first clamps the stored values with ClampValue. It then works out the bar's rectangle with
 * GetProgressPos, fills that rectangle with the progress colour, and finally draws the fore image
 * limited to the same rectangle.
 */
#include "ui/controls/progress.h"

#include "ui/attribute_value.h"
#include "ui/global_manager.h"
#include "ui/render/i_render_context.h"
#include "ui/wide_text.h"

namespace ui {

Progress::Progress() {
  // Text is centred on a single line by default, and the bar is 12 high unless a skin says
  // otherwise.
  text_style_ = DT_CENTER | DT_SINGLELINE;
  SetFixedHeight(12);
}

void Progress::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // Apply returns false for a name the table does not know, and that name is then handled by the
  // label.
  if (!Attributes().Apply(*this, name, value)) LabelTemplate<Control>::SetAttribute(name, value);
}

const AttributeTable<Progress>& Progress::Attributes() {
  using S = const std::u16string&;
  static const AttributeTable<Progress> kTable{
      {u"hor", [](Progress& c, S, S v) { c.SetHorizontal(ParseBoolValue(v)); }},
      {u"min", [](Progress& c, S, S v) { c.SetMinValue(ParseIntValue(v)); }},
      {u"max", [](Progress& c, S, S v) { c.SetMaxValue(ParseIntValue(v)); }},
      {u"value", [](Progress& c, S, S v) { c.SetValue(ParseIntValue(v)); }},
      {u"progressimage", [](Progress& c, S, S v) { c.SetProgressImage(v); }},
      {u"isstretchfore", [](Progress& c, S, S v) { c.SetStretchForeImage(ParseBoolValue(v)); }},
      {u"progresscolor",
       [](Progress& c, S, S v) {
         // Characters up to and including the space are dropped from the front, so " x" and "x"
         // compare equal in SetProgressColor.
         size_t start = 0;
         while (start < v.size() && v[start] <= u' ') ++start;
         c.SetProgressColor(v.substr(start));
       }},
  };
  return kTable;
}

void Progress::ClearImageCache() {
  LabelTemplate<Control>::ClearImageCache();
  progress_image_.ClearCache();
}

void Progress::SetValue(double value) {
  value_ = value;
  Invalidate();
}

void Progress::SetMinValue(int min) {
  min_ = min;
  Invalidate();
}

void Progress::SetMaxValue(int max) {
  max_ = max;
  Invalidate();
}

void Progress::SetHorizontal(bool horizontal) {
  if (horizontal == horizontal_) return;
  horizontal_ = horizontal;
  Invalidate();
}

void Progress::SetStretchForeImage(bool stretch) {
  if (stretch == stretch_fore_image_) return;
  stretch_fore_image_ = stretch;
  Invalidate();
}

void Progress::SetProgressImage(const std::u16string& attribute) {
  progress_image_.ClearCache();
  progress_image_.SetImageString(attribute);
  Invalidate();
}

void Progress::SetProgressColor(const std::u16string& color) {
  if (color == progress_color_) return;
  progress_color_ = color;
  Invalidate();
}

void Progress::ClampValue() {
  // Max is raised before the value is clamped, so the value always lands in a non-empty range. For
  // example, min 5 and max 5 with value 9 give max 6 and value 6. This writes the members
  // themselves, so GetValue returns the clamped value after a paint.
  if (min_ >= max_) max_ = min_ + 1;
  if (value_ > max_) value_ = max_;
  if (value_ < min_) value_ = min_;
}

UiRect Progress::GetProgressPos() {
  const double width = rect_.Width();
  const double height = rect_.Height();
  // Doubles throughout: the range of two ints does not fit in one.
  const double range = static_cast<double>(max_) - min_;
  // Only reachable when ClampValue did not run first, since this method is public and virtual.
  // Horizontal gives a zero-width bar at the left; vertical gives a zero-height bar at the bottom.
  if (range <= 0) {
    return horizontal_ ? UiRect{0, 0, 0, rect_.Height()}
                       : UiRect{0, rect_.Height(), rect_.Width(), rect_.Height()};
  }
  if (horizontal_) {
    // Example: width 200, range 0..100 and value 25 give right = 25 * 200 / 100 = 50.
    return UiRect{0, 0, static_cast<int>((value_ - min_) * width / range), rect_.Height()};
  }
  // Vertical bars grow upward from the bottom. Example: height 80, range 0..100 and value 25 give
  // top = 75 * 80 / 100 = 60, so the bar spans 60..80.
  return UiRect{0, static_cast<int>((max_ - value_) * height / range), rect_.Width(),
                rect_.Height()};
}

void Progress::PaintStatusImage(IRenderContext* render) {
  ClampValue();
  const UiRect bar = GetProgressPos();
  if (!progress_color_.empty()) {
    const ARGB color = GlobalManager::GetTextColor(progress_color_);
    // A colour that resolves to 0 fills nothing.
    if (color != 0 && render != nullptr) {
      UiRect fill = rect_;
      if (horizontal_) {
        // The bar is relative to the control, so its edge is shifted by the control's own left or
        // top edge.
        fill.right = rect_.left + bar.right;
      } else {
        fill.top = rect_.top + bar.top;
      }
      render->DrawColor(fill, color, 255);
    }
  }
  // Without a fore image, the colour fill is the whole paint.
  if (progress_image_.imageAttribute.simageString.empty()) return;
  if (stretch_fore_image_) {
    // Stretch squeezes the whole image into the bar. Otherwise the source equals the destination,
    // so only the matching part of the image is shown.
    modify_ = FormatWideString(u"destscale='false' dest='%d,%d,%d,%d'", bar.left, bar.top,
                               bar.right, bar.bottom);
  } else {
    modify_ = FormatWideString(u"destscale='false' dest='%d,%d,%d,%d' source='%d,%d,%d,%d'",
                               bar.left, bar.top, bar.right, bar.bottom, bar.left, bar.top,
                               bar.right, bar.bottom);
  }
  DrawImage(render, progress_image_, modify_, -1);
}

}  // namespace ui
