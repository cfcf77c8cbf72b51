/*
 * Adds a selected flag to the button for both instantiations. While the flag is set, the status
 * colour, status images and text are drawn from their own selected settings instead of the base
 * ones: the selected state colours, the selected background and foreground images, and the
 * selected text colour. Activate toggles the flag through Selected, which fires select or unselect
 * events only when the control has a window and the caller asks for them. The attribute table maps
 * layout names to these setters and passes names it does not know to the button.
 */
#include "ui/controls/check_box.h"

#include "ui/attribute_value.h"
#include "ui/global_manager.h"
#include "ui/render/i_render_context.h"
#include "ui/window.h"

namespace ui {

template <typename InheritType>
CheckBoxTemplate<InheritType>::CheckBoxTemplate() : selected_colors_(this) {}

template <typename InheritType>
Image* CheckBoxTemplate<InheritType>::GetEstimateImage() {
  // A base estimate image takes precedence; only when there is none does the selected background
  // image supply the estimate.
  Image* image = InheritType::GetEstimateImage();
  if (image != nullptr) return image;
  return this->image_map_.GetEstimateImage(kStateImageSelectedBk);
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::Activate() {
  // A control that cannot be activated keeps its selection and fires nothing.
  if (!this->IsActivatable()) return;
  Selected(!selected_, true);
}

template <typename InheritType>
bool CheckBoxTemplate<InheritType>::HasHotState() {
  // A hot selected colour or a hot text colour changes the look on hover, so either counts as a
  // hot state even when the base reports none.
  if (selected_colors_.HasHotColor() || !this->text_colors_.GetColor(kControlStateHot).empty()) {
    return true;
  }
  return InheritType::HasHotState();
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::Selected(bool select, bool trigger) {
  // Setting the current value returns at once: no event and no repaint, so repeating the same
  // value fires nothing.
  if (select == selected_) return;
  selected_ = select;
  // Without a window, or when trigger is false, the only effect is a repaint.
  if (this->window_ != nullptr && trigger) {
    // A select or unselect handler may destroy this control; the weak flag then expires and the
    // method returns before Invalidate touches the deleted object.
    std::weak_ptr<kbase::WeakFlag> alive = this->GetWeakFlag();
    this->FireEvent(select ? kEventSelect : kEventUnSelect);
    if (alive.expired()) return;
  }
  this->Invalidate();
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::SetSelectedStateColor(ControlState state,
                                                         const std::u16string& color) {
  selected_colors_.SetColor(state, color);
  this->Invalidate();
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::SetSelectedTextColor(const std::u16string& color) {
  selected_text_color_ = color;
  this->Invalidate();
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::SetAttribute(const std::u16string& name,
                                                 const std::u16string& value) {
  // The check box's own rows are tried first; any name they do not match goes up to the button's
  // SetAttribute.
  if (!Attributes().Apply(*this, name, value)) ButtonTemplate<InheritType>::SetAttribute(name, value);
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::SetSelectedImageAttribute(StateImageType type,
                                                              ControlState state,
                                                              const std::u16string& value) {
  // Set on the image itself: a selected hot image does not switch the hot
  // fade on.
  this->image_map_.GetStateImage(type)[state].ClearCache();
  this->image_map_.GetStateImage(type)[state].SetImageString(value);
  this->ArrangeOrInvalidateForImage();
}

template <typename InheritType>
const AttributeTable<CheckBoxTemplate<InheritType>>& CheckBoxTemplate<InheritType>::Attributes() {
  using S = const std::u16string&;
  using C = CheckBoxTemplate;
  // A function-local static, so each instantiation builds its table once and every instance shares
  // it.
  static const AttributeTable<CheckBoxTemplate> kTable{
      {u"selectednormalimage",
       [](C& c, S, S v) { c.SetSelectedImageAttribute(kStateImageSelectedBk, kControlStateNormal, v); }},
      {u"selectedhotimage",
       [](C& c, S, S v) { c.SetSelectedImageAttribute(kStateImageSelectedBk, kControlStateHot, v); }},
      {u"selectedpushedimage",
       [](C& c, S, S v) { c.SetSelectedImageAttribute(kStateImageSelectedBk, kControlStatePushed, v); }},
      {u"selecteddisabledimage",
       [](C& c, S, S v) {
         c.SetSelectedImageAttribute(kStateImageSelectedBk, kControlStateDisabled, v);
       }},
      {u"selectedforenormalimage",
       [](C& c, S, S v) {
         c.SetSelectedImageAttribute(kStateImageSelectedFore, kControlStateNormal, v);
       }},
      {u"selectedforehotimage",
       [](C& c, S, S v) { c.SetSelectedImageAttribute(kStateImageSelectedFore, kControlStateHot, v); }},
      {u"selectedforepushedimage",
       [](C& c, S, S v) {
         c.SetSelectedImageAttribute(kStateImageSelectedFore, kControlStatePushed, v);
       }},
      {u"selectedforedisabledimage",
       [](C& c, S, S v) {
         c.SetSelectedImageAttribute(kStateImageSelectedFore, kControlStateDisabled, v);
       }},
      {u"selected", [](C& c, S, S v) { c.Selected(ParseBoolValue(v), true); }},
      {u"selectedtextcolor", [](C& c, S, S v) { c.SetSelectedTextColor(v); }},
      {u"selectednormalcolor",
       [](C& c, S, S v) { c.SetSelectedStateColor(kControlStateNormal, v); }},
      {u"selectedhotcolor", [](C& c, S, S v) { c.SetSelectedStateColor(kControlStateHot, v); }},
      {u"selectedpushedcolor",
       [](C& c, S, S v) { c.SetSelectedStateColor(kControlStatePushed, v); }},
      {u"selecteddisabledcolor",
       [](C& c, S, S v) { c.SetSelectedStateColor(kControlStateDisabled, v); }},
  };
  return kTable;
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::PaintStatusColor(IRenderContext* render) {
  if (!selected_) {
    InheritType::PaintStatusColor(render);
    return;
  }
  selected_colors_.PaintStatusColor(render, this->rect_, this->state_);
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::PaintStatusImage(IRenderContext* render) {
  if (!selected_) {
    InheritType::PaintStatusImage(render);
    return;
  }
  // Background before foreground, so the foreground image is drawn on top.
  this->image_map_.PaintStatusImage(render, kStateImageSelectedBk, this->state_);
  this->image_map_.PaintStatusImage(render, kStateImageSelectedFore, this->state_);
}

template <typename InheritType>
void CheckBoxTemplate<InheritType>::PaintText(IRenderContext* render) {
  if (!selected_) {
    ButtonTemplate<InheritType>::PaintText(render);
    return;
  }
  const std::u16string text = this->GetText();
  if (render == nullptr || text.empty()) return;
  const UiRect& pos = this->rect_;
  const UiRect& padding = this->text_padding_;
  // The control's rectangle less the text padding: a rect of (0, 0, 100, 30) with padding (0, 0,
  // 0, 5) gives (0, 0, 100, 25).
  const UiRect rect{pos.left + padding.left, pos.top + padding.top, pos.right - padding.right,
                    pos.bottom - padding.bottom};
  // The selected text colour when one is set, else the normal text colour; a disabled control
  // switches to the disabled text colour only when that colour is non-empty.
  std::u16string color_name = selected_text_color_.empty()
                                  ? this->text_colors_.GetColor(kControlStateNormal)
                                  : selected_text_color_;
  const std::u16string disabled_name = this->text_colors_.GetColor(kControlStateDisabled);
  if (!this->IsEnabled() && !disabled_name.empty()) color_name = disabled_name;
  // The effective style is stored in text_style_ before it is used for drawing.
  this->text_style_ = this->EffectiveStyle();
  render->DrawText(rect, text, GlobalManager::GetTextColor(color_name), this->font_id_,
                   this->text_style_, 255, false);
}

template class CheckBoxTemplate<Control>;
template class CheckBoxTemplate<Box>;

}  // namespace ui
