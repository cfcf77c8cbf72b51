/*
 * Renders a text label over either a Control or a Box. The text is the literal text if set, else
 * the language-table entry of its id. EstimateText measures it for layout and PaintText draws it
 * in the current state's colour. Style bits in text_style_ come from attributes such as "align",
 * and single_line_ decides DT_SINGLELINE whenever text is measured or painted. An optional text
 * effect from the render factory adds outline, gradient and character spacing. Changes that can
 * alter the size re-arrange the layout; others only repaint.
 */
#include "ui/controls/label.h"

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <vector>

#include "ui/attribute_value.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/render/i_render_context.h"
#include "ui/wide_text.h"
#include "ui/window.h"

namespace ui {
namespace {

// New labels draw one unclipped line, cut with an ellipsis at the end.
constexpr uint32_t kDefaultLabelStyle = DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;

// Empty parts are kept. "a,,b" gives three parts, "" gives one empty part, and a trailing comma
// gives an empty last part.
std::vector<std::u16string> SplitAtCommas(const std::u16string& value) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(u',', start);
    parts.push_back(value.substr(start, comma == std::u16string::npos ? std::u16string::npos
                                                                       : comma - start));
    if (comma == std::u16string::npos) return parts;
    start = comma + 1;
  }
}

// A decimal number such as "0.3"; 0 when the text does not start with one.
float ParseFloatValue(const std::u16string& value) {
  std::string text = Utf16ToUtf8(value);
  text.erase(0, text.find_first_not_of(" \t"));
  float result = 0;
  // from_chars leaves result at 0 when it fails, so text that does not start with a number yields
  // 0, while " 1.5x" gives 1.5.
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

// The style after the words of an "align" value, looked for as substrings
// in this order (so "vcenter" and "hcenter" also count as "center").
uint32_t ApplyAlignWords(uint32_t style, const std::u16string& value) {
  struct Word {
    const char16_t* word;
    uint32_t clear;
    uint32_t set;
  };
  static constexpr Word kWords[] = {
      {u"left", DT_CENTER | DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 0},
      {u"center", DT_RIGHT, DT_CENTER},
      {u"right", DT_CENTER | DT_VCENTER | DT_SINGLELINE, DT_RIGHT},
      {u"top", DT_VCENTER | DT_BOTTOM, DT_SINGLELINE},
      {u"vcenter", DT_BOTTOM, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {u"bottom", DT_VCENTER, DT_BOTTOM | DT_SINGLELINE},
  };
  // Each word found applies in table order. So "vcenter" matches "center" first, and "right
  // vcenter" ends centred horizontally, because the "center" step clears DT_RIGHT. "left" only
  // clears bits.
  for (const Word& w : kWords) {
    if (value.find(w.word) != std::u16string::npos) style = (style & ~w.clear) | w.set;
  }
  return style;
}

size_t LongestLineLength(const std::u16string& text) {
  size_t longest = 0;
  // Lengths are counted in UTF-16 code units.
  for (const std::u16string& line : SplitString(text, u"\n")) longest = std::max(longest, line.size());
  return longest;
}

}  // namespace

template <typename InheritType>
LabelTemplate<InheritType>::LabelTemplate() : text_style_(kDefaultLabelStyle), text_colors_(this) {
  text_colors_.SetColor(kControlStateNormal, GlobalManager::GetDefaultTextColor());
  text_colors_.SetColor(kControlStateDisabled, GlobalManager::GetDefaultDisabledTextColor());
  // A Control-based label sizes itself to its text by default, while a Box-based one keeps the
  // box's sizing.
  if constexpr (!std::is_base_of_v<Box, InheritType>) {
    this->fixed_width_ = kSizeAuto;
    this->fixed_height_ = kSizeAuto;
  }
}

template <typename InheritType>
LabelTemplate<InheritType>::~LabelTemplate() = default;

template <typename InheritType>
void LabelTemplate<InheritType>::Activate() {
  if (!this->IsActivatable() || this->window_ == nullptr) return;
  this->FireEvent(kEventClick);
}

template <typename InheritType>
uint32_t LabelTemplate<InheritType>::EffectiveStyle() const {
  return single_line_ ? (text_style_ | DT_SINGLELINE) : (text_style_ & ~DT_SINGLELINE);
}

template <typename InheritType>
UiSize LabelTemplate<InheritType>::EstimateText(UiSize available, bool* re_estimate) {
  // Storing the effective style lets single_line_ override any DT_SINGLELINE that "align" words
  // set or cleared.
  text_style_ = EffectiveStyle();
  UiSize result;
  const std::u16string text = GetText();
  if (text.empty()) return result;

  // The window's context measures; a label not in a window yet measures with
  // a context of its own, or reports no size when there is no factory.
  IRenderContext* render = this->window_ != nullptr ? this->window_->GetRenderContext() : nullptr;
  std::unique_ptr<IRenderContext> own;
  if (render == nullptr) {
    IRenderFactory* factory = GlobalManager::GetRenderFactory();
    if (factory == nullptr) return result;
    own = factory->CreateRenderContext();
    render = own.get();
  }
  const int fixed_width = this->fixed_width_;
  const int fixed_height = this->fixed_height_;
  // A label without a fixed width measures without a limit (-1).
  const int limit = fixed_width > 0 ? fixed_width : -1;
  UiRect measured = render->MeasureText(text, font_id_, text_style_, limit);
  const int padding_x = text_padding_.left + text_padding_.right;
  const int padding_y = text_padding_.top + text_padding_.bottom;
  // Each auto dimension comes from the measurement plus padding. Once the height is auto, the
  // width is also set from the measurement, even when fixed_width_ is not auto.
  if (fixed_width == kSizeAuto) result.cx = padding_x + measured.Width();
  if (fixed_height == kSizeAuto) {
    int width = measured.Width();
    int height = measured.Height();
    // A wrapping label of auto width that may stretch asks the layout to estimate again and wraps
    // to the room it has. With available.cx 200, padding 10 and a measured width of 300, the width
    // becomes 190 and the height is measured again at 190.
    if (!single_line_ && fixed_width == kSizeAuto && this->max_width_ == kSizeStretch) {
      if (re_estimate != nullptr) *re_estimate = true;
      const int room = available.cx - padding_x;
      if (width > room) {
        width = room;
        height = render->MeasureText(text, font_id_, text_style_, room).Height();
      }
    }
    result.cx = padding_x + width;
    result.cy = padding_y + height;
  }
  if (effect_) {
    const int spacing = effect_->GetCharSpacing();
    // Spacing is added once per character of the text, or of its longest line when multi-line; a
    // spacing of 2 on "abc" adds 6.
    const size_t count = single_line_ ? text.size() : LongestLineLength(text);
    result.cx += spacing * static_cast<int>(count);
  }
  return result;
}

template <typename InheritType>
bool LabelTemplate<InheritType>::HasHotState() {
  // A hot text colour alone is enough to give the label a hot state.
  return !text_colors_.GetColor(kControlStateHot).empty() || InheritType::HasHotState();
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetAttribute(const std::u16string& name,
                                              const std::u16string& value) {
  if (!Attributes().Apply(*this, name, value)) InheritType::SetAttribute(name, value);
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetGradientTextAttribute(const std::u16string& value) {
  // Two colours and two factors are needed; a shorter value is ignored.
  const std::vector<std::u16string> parts = SplitAtCommas(value);
  if (parts.size() < 4) return;
  // "red,blue,0.3,0.5,2" sets the gradient with factors 0.3 and 0.5 and a spacing of 2. The
  // spacing applies only with exactly five parts, after the gradient call has made the effect it
  // needs.
  SetTextGradient(parts[0], parts[1], ParseFloatValue(parts[2]), ParseFloatValue(parts[3]));
  if (parts.size() == 5) SetTextCharSpacing(ParseIntValue(parts[4]));
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetGradientOutlineAttribute(const std::u16string& value) {
  // Two colours and a width are needed; a shorter value is ignored.
  const std::vector<std::u16string> parts = SplitAtCommas(value);
  if (parts.size() < 3) return;
  // The outline is a gradient unless a fourth part is exactly "false" or "0".
  const bool gradient = !(parts.size() >= 4 && (parts[3] == u"false" || parts[3] == u"0"));
  SetTextOutline(parts[0], parts[1], ParseIntValue(parts[2]), gradient);
}

template <typename InheritType>
const AttributeTable<LabelTemplate<InheritType>>& LabelTemplate<InheritType>::Attributes() {
  using S = const std::u16string&;
  using L = LabelTemplate;
  // "align" and "endellipsis" change the style without repainting, and "linelimit" repaints only
  // on a change. "textid" keeps any literal text, which still takes precedence.
  static const AttributeTable<LabelTemplate> kTable{
      {u"align", [](L& c, S, S v) { c.text_style_ = ApplyAlignWords(c.text_style_, v); }},
      {u"endellipsis",
       [](L& c, S, S v) {
         c.text_style_ = ParseBoolValue(v) ? (c.text_style_ | DT_END_ELLIPSIS)
                                           : (c.text_style_ & ~DT_END_ELLIPSIS);
       }},
      {u"linelimit",
       [](L& c, S, S v) {
         const bool limit = ParseBoolValue(v);
         if (limit == c.line_limit_) return;
         c.line_limit_ = limit;
         c.Invalidate();
       }},
      {u"singleline", [](L& c, S, S v) { c.SetSingleLine(ParseBoolValue(v)); }},
      {u"text", [](L& c, S, S v) { c.SetText(v); }},
      {u"textid", [](L& c, S, S v) { c.SetTextId(v, false); }},
      {u"font", [](L& c, S, S v) { c.SetFont(v); }},
      {u"normaltextcolor", [](L& c, S, S v) { c.SetStateTextColor(kControlStateNormal, v); }},
      {u"hottextcolor", [](L& c, S, S v) { c.SetStateTextColor(kControlStateHot, v); }},
      {u"pushedtextcolor", [](L& c, S, S v) { c.SetStateTextColor(kControlStatePushed, v); }},
      {u"disabledtextcolor", [](L& c, S, S v) { c.SetStateTextColor(kControlStateDisabled, v); }},
      {u"textpadding", [](L& c, S, S v) { c.SetTextPadding(ParseScaledRectValue(v)); }},
      {u"gradient_text", [](L& c, S, S v) { c.SetGradientTextAttribute(v); }},
      {u"gradient_outline", [](L& c, S, S v) { c.SetGradientOutlineAttribute(v); }},
  };
  return kTable;
}

template <typename InheritType>
void LabelTemplate<InheritType>::DrawLabelText(IRenderContext* render, const UiRect& rect,
                                               const std::u16string& text, ARGB color,
                                               uint8_t alpha) {
  // The effect path takes no alpha, so with an effect the cross-faded hot colour is drawn at full
  // strength.
  if (effect_) {
    render->DrawEffectText(rect, text, color, font_id_, text_style_, effect_.get(), line_limit_);
  } else {
    render->DrawText(rect, text, color, font_id_, text_style_, alpha, line_limit_);
  }
}

template <typename InheritType>
void LabelTemplate<InheritType>::PaintText(IRenderContext* render) {
  const std::u16string text = GetText();
  if (render == nullptr || text.empty()) return;
  const UiRect& pos = this->rect_;
  const UiRect rect{pos.left + text_padding_.left, pos.top + text_padding_.top,
                    pos.right - text_padding_.right, pos.bottom - text_padding_.bottom};
  int state = this->state_;
  std::u16string color_name;
  // State colours fall back step by step: pushed without its colour uses hot, and hot without its
  // colour uses normal. Disabled without its colour also uses normal. So pushed with neither a
  // pushed nor a hot colour ends at normal.
  if (state == kControlStatePushed) {
    color_name = text_colors_.GetColor(kControlStatePushed);
    if (color_name.empty()) state = kControlStateHot;
  }
  if (state == kControlStateHot) {
    color_name = text_colors_.GetColor(kControlStateHot);
    if (color_name.empty()) state = kControlStateNormal;
  }
  if (state == kControlStateDisabled) {
    color_name = text_colors_.GetColor(kControlStateDisabled);
    if (color_name.empty()) state = kControlStateNormal;
  }
  if (state == kControlStateNormal) color_name = text_colors_.GetColor(kControlStateNormal);
  text_style_ = EffectiveStyle();

  const std::u16string hot_name = text_colors_.GetColor(kControlStateHot);
  // The two colours cross-fade while a hot animation exists, the label is normal or hot, and a hot
  // colour is set. The normal colour is drawn at full strength, if named, and the hot colour over
  // it at hot_alpha_, capped at 255.
  const bool fading = this->animation_manager_.GetAnimationPlayer(kAnimationHot) != nullptr &&
                      (this->state_ == kControlStateNormal || this->state_ == kControlStateHot) &&
                      !hot_name.empty();
  if (fading) {
    const std::u16string normal_name = text_colors_.GetColor(kControlStateNormal);
    if (!normal_name.empty()) {
      DrawLabelText(render, rect, text, GlobalManager::GetTextColor(normal_name), 255);
    }
    const int hot_alpha = this->hot_alpha_;
    if (hot_alpha > 0) {
      DrawLabelText(render, rect, text, GlobalManager::GetTextColor(hot_name),
                    static_cast<uint8_t>(std::min(hot_alpha, 255)));
    }
    return;
  }
  DrawLabelText(render, rect, text, GlobalManager::GetTextColor(color_name), 255);
}

template <typename InheritType>
std::u16string LabelTemplate<InheritType>::GetText() const {
  // The id is looked up on each call, so a changed language table shows at the next measure or
  // paint.
  if (!text_.empty()) return text_;
  if (!text_id_.empty()) return LanguageTable::GetInstance().GetText(text_id_);
  return std::u16string();
}

template <typename InheritType>
std::string LabelTemplate<InheritType>::GetUTF8Text() const {
  return Utf16ToUtf8(GetText());
}

template <typename InheritType>
void LabelTemplate<InheritType>::ArrangeOrInvalidateForText() {
  // Either auto dimension makes the size follow the text, so the layout is redone from an
  // ancestor; fixed sizes need only a repaint.
  if (this->fixed_width_ == kSizeAuto || this->fixed_height_ == kSizeAuto) {
    this->ArrangeFromAncestor();
  } else {
    this->Invalidate();
  }
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetText(const std::u16string& text) {
  // Setting empty text brings back the text id's entry.
  if (text == text_) return;
  text_ = text;
  ArrangeOrInvalidateForText();
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetUTF8Text(const std::string& text) {
  SetText(Utf8ToUtf16(text));
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetTextId(const std::u16string& id, bool clear_text) {
  // clear_text forces the update even for the same id, and dropping the literal text lets the id's
  // entry show.
  if (id == text_id_ && !clear_text) return;
  text_id_ = id;
  if (clear_text) text_.clear();
  ArrangeOrInvalidateForText();
}

template <typename InheritType>
std::u16string LabelTemplate<InheritType>::GetTextId() const {
  return text_id_;
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetUTF8TextId(const std::string& id, bool clear_text) {
  SetTextId(Utf8ToUtf16(id), clear_text);
}

template <typename InheritType>
bool LabelTemplate<InheritType>::EnsureTextEffect() {
  // The effect is made once, on first need. Without a render factory it stays absent, and outline
  // and gradient calls do nothing.
  if (effect_) return true;
  IRenderFactory* factory = GlobalManager::GetRenderFactory();
  if (factory != nullptr) effect_ = factory->CreateTextEffect();
  return effect_ != nullptr;
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetTextOutline(const std::u16string& color1,
                                                const std::u16string& color2, int width,
                                                bool gradient) {
  if (!EnsureTextEffect()) return;
  effect_->SetOutline(GlobalManager::GetTextColor(color1), GlobalManager::GetTextColor(color2),
                      width, gradient);
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetTextGradient(const std::u16string& color1,
                                                 const std::u16string& color2, float factor_x,
                                                 float factor_y) {
  if (!EnsureTextEffect()) return;
  effect_->SetTextGradient(GlobalManager::GetTextColor(color1), GlobalManager::GetTextColor(color2),
                           factor_x, factor_y);
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetTextCharSpacing(int spacing) {
  // Spacing alone never creates an effect; it applies only after an outline or gradient has made
  // one.
  if (effect_) effect_->SetCharSpacing(spacing);
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetStateTextColor(ControlState state, const std::u16string& color) {
  // Setting a hot colour turns on the hot fade, which PaintText's cross-fade depends on.
  if (state == kControlStateHot) this->animation_manager_.SetFadeHot(true);
  text_colors_.SetColor(state, color);
  this->Invalidate();
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetFont(const std::u16string& font_id) {
  font_id_ = font_id;
  this->Invalidate();
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetTextStyle(uint32_t style) {
  text_style_ = style;
  this->Invalidate();
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetTextPadding(UiRect padding) {
  text_padding_ = padding;
  // Padding is part of the estimated size, so changing it can re-arrange the layout just as new
  // text does.
  ArrangeOrInvalidateForText();
}

template <typename InheritType>
void LabelTemplate<InheritType>::SetSingleLine(bool single_line) {
  if (single_line == single_line_) return;
  single_line_ = single_line;
  this->Invalidate();
}

// The template is compiled here for Control and Box only, the two bases the widgets use.
template class LabelTemplate<Control>;
template class LabelTemplate<Box>;

}  // namespace ui
