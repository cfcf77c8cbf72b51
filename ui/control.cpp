/*
 * Control holds the geometry, fixed and bound sizes, state, colours, images, tooltip and fade
 * settings of one element. It turns attribute strings into these through its static table, and
 * derived classes such as Box put their own tables in front of it. EstimateSize takes the size
 * from the fixed axes, or else from the background image or the text. SetPos places the control,
 * notifies resize handlers and invalidates the old and new areas. Events pass through
 * DispatchEvent: attached handlers, then XML handlers, then HandleEvent, which forwards to the
 * parent whatever it does not consume. Paint draws straight onto the target or through a layer,
 * and children come after the control's own content.
 */
#include "ui/control.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/window/window_api.h"
#include "ui/attribute_value.h"
#include "ui/auto_clip.h"
#include "ui/box.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/render/i_render_context.h"
#include "ui/wide_text.h"
#include "ui/window.h"

namespace ui {
namespace {

// The classes being applied to each control right now, innermost last: a
// class that names itself, directly or through others, is skipped instead
// of applied again. The UI thread is the only user; thread_local keeps test
// threads apart.
thread_local std::vector<std::pair<const Control*, std::u16string>> g_class_chain;

// An entry matches only the same control with the same class, so a class applied to one control
// can still be applied to another during that time.
bool IsClassOnChain(const Control* control, const std::u16string& name) {
  return std::any_of(g_class_chain.begin(), g_class_chain.end(),
                     [&](const auto& entry) { return entry.first == control && entry.second == name; });
}

std::u16string SkipLeadingControlChars(const std::u16string& value) {
  // Code units 1 to 32 cover the space and the control characters; a value made only of them
  // becomes empty.
  size_t pos = 0;
  while (pos < value.size() && value[pos] >= 1 && value[pos] <= 32) ++pos;
  return value.substr(pos);
}

UiRect ScaledRect(UiRect rect) {
  DpiManager::GetInstance()->ScaleRect(&rect);
  return rect;
}

int Scaled(int value) { return DpiManager::GetInstance()->ScaleInt(value); }

// A "maxwidth" or "maxheight" value: "stretch", "auto" or a scaled length.
int ParseMaxSize(const std::u16string& value) {
  if (value == u"stretch") return kSizeStretch;
  if (value == u"auto") return kSizeAuto;
  // Any other word is read as a number, so an unknown keyword gives 0.
  return Scaled(ParseIntValue(value));
}

Control* FindByName(Control* control, void* data) {
  // This is the search proc for OnApplyAttributeList; data is the wanted name.
  const auto* name = static_cast<const std::u16string*>(data);
  return control->GetName() == *name ? control : nullptr;
}

}  // namespace

Control::Control()
    : color_map_(this), image_map_(this), animation_manager_(this) {}

Control::~Control() {
  if (window_ != nullptr) window_->ForgetControl(this);
}

UiSize Control::EstimateSize(UiSize available) {
  if (fixed_width_ != kSizeAuto && fixed_height_ != kSizeAuto) {
    return UiSize{fixed_width_, fixed_height_};
  }
  if (!re_estimate_size_) return estimated_size_;
  Image* image = GetEstimateImage();
  // A background image with a source rect decides the size by itself, and the text is not
  // measured. With rcSource {0, 0, 20, 10}, an auto width becomes Scaled(20), an auto height
  // becomes Scaled(10), and each change relays out the ancestors.
  if (image != nullptr && ImageAttribute::IsRectSet(image->imageAttribute.rcSource)) {
    const UiRect& source = image->imageAttribute.rcSource;
    const int sizes[2] = {source.right - source.left, source.bottom - source.top};
    for (int i = 0; i < 2; ++i) {
      int value = sizes[i];
      // Negative sizes other than the two markers are skipped; 0 is kept unscaled.
      if (value < 0 && value != kSizeStretch && value != kSizeAuto) continue;
      if (value > 0) value = Scaled(value);
      int& fixed = i == 0 ? fixed_width_ : fixed_height_;
      if (value != fixed) {
        fixed = value;
        ArrangeFromAncestor();
      }
    }
    return UiSize{fixed_width_, fixed_height_};
  }
  UiSize image_size;
  if (image != nullptr) {
    // Loading here fills the image cache so that its pixel size can count.
    LoadImage(*image);
    if (image->imageCache) {
      image_size.cx = Scaled(image->imageCache->nX);
      image_size.cy = Scaled(image->imageCache->nY);
    }
  }
  // Cleared before EstimateText, which may set it again through the pointer when the text needs
  // another pass.
  re_estimate_size_ = false;
  const UiSize text = EstimateText(available, &re_estimate_size_);
  UiSize result{fixed_width_, fixed_height_};
  // An auto axis takes the larger of image and text: image {16, 16} and text {40, 12} give {40,
  // 16}.
  if (fixed_width_ == kSizeAuto) result.cx = std::max(image_size.cx, text.cx);
  if (fixed_height_ == kSizeAuto) result.cy = std::max(image_size.cy, text.cy);
  estimated_size_ = result;
  return result;
}

UiRect Control::GetPos(bool include_shadow) const {
  UiRect pos = rect_;
  // Without the shadow, both edges move by the shadow corner's left and top, so the size is kept
  // and only the origin shifts.
  if (!include_shadow && window_ != nullptr && window_->IsShadowAttached()) {
    const UiRect corner = window_->GetShadowCorner();
    pos.left -= corner.left;
    pos.right -= corner.left;
    pos.top -= corner.top;
    pos.bottom -= corner.top;
  }
  return pos;
}

void Control::SetPos(UiRect rect) {
  // An inverted rect collapses to zero width or height.
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  if (rect == rect_) {
    need_arrange_ = false;
    return;
  }
  // On the first placement the old area is the new one, so only the new rect is invalidated.
  const UiRect old = rect_.IsEmpty() ? rect : rect_;
  rect_ = rect;
  // Without a window only rect_ changes, and need_arrange_ keeps its value.
  if (window_ == nullptr) return;
  // in_resize_notification_ stops a handler's own SetPos from raising a nested resize event. If
  // the handler deletes the control, the method returns without touching any member.
  if (!in_resize_notification_) {
    // The handler may delete this control; the flag tells.
    std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
    in_resize_notification_ = true;
    EventArgs event;
    event.Type = kEventResize;
    event.pSender = this;
    event.ptMouse = window_->GetLastMousePos();
    event.dwTimestamp = platform::GetTickCount();
    DispatchEvent(event);
    if (alive.expired()) return;
    in_resize_notification_ = false;
  }
  need_arrange_ = false;
  // The union of the old and new positions is shifted by minus the ancestors' scroll offset, the
  // reverse of ContainsPoint. It is then cut down by each ancestor's rect; once it is empty there
  // is nothing to repaint.
  UiRect area = platform::Union(old, rect_);
  const UiSize offset = GetAncestorScrollOffset();
  area.left -= offset.cx;
  area.right -= offset.cx;
  area.top -= offset.cy;
  area.bottom -= offset.cy;
  for (Box* ancestor = parent_; ancestor != nullptr; ancestor = ancestor->GetParent()) {
    area = IntersectRect(area, ancestor->GetPos(true));
    if (area.IsEmpty()) return;
  }
  if (window_ != nullptr) window_->InvalidateArea(area);
}

Image* Control::GetEstimateImage() {
  // The background image wins; otherwise the image map chooses among the background state images.
  if (!bk_image_.imageAttribute.sImageName.empty()) return &bk_image_;
  return image_map_.GetEstimateImage(kStateImageBk);
}

CursorType Control::GetCursorType() const { return cursor_type_; }

std::u16string Control::GetToolTipText() const {
  // A literal text wins over the id. The id is looked up on each call, so the tooltip follows the
  // current language table.
  if (tooltip_text_.empty() && !tooltip_text_id_.empty()) {
    return LanguageTable::GetInstance().GetText(tooltip_text_id_);
  }
  return tooltip_text_;
}

std::string Control::GetUtf8ToolTipText() const { return Utf16ToUtf8(GetToolTipText()); }

void Control::SetToolTipText(const std::u16string& text) {
  std::u16string stored = text;
  // "<n>" marks a line break: "a<n>b" is stored as "a", CR, LF, "b".
  ReplaceAllWide(u"<n>", u"\r\n", &stored);
  tooltip_text_ = stored;
  Invalidate();
}

void Control::SetUtf8ToolTipText(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  // An empty text clears the tooltip at once.
  if (wide.empty()) {
    tooltip_text_.clear();
    Invalidate();
    return;
  }
  if (wide == tooltip_text_) return;
  SetToolTipText(wide);
}

void Control::SetToolTipTextId(const std::u16string& id) {
  if (id == tooltip_text_id_) return;
  tooltip_text_id_ = id;
  Invalidate();
}

void Control::SetUtf8ToolTipTextId(const std::string& id) { SetToolTipTextId(Utf8ToUtf16(id)); }

// Scaled on the way in, so GetToolTipWidth returns the scaled width.
void Control::SetToolTipWidth(int width) { tooltip_width_ = Scaled(width); }

int Control::GetToolTipWidth() const { return tooltip_width_; }

bool Control::IsContextMenuUsed() const { return context_menu_used_; }

void Control::SetContextMenuUsed(bool used) { context_menu_used_ = used; }

std::u16string Control::GetDataId() const { return data_id_; }

std::string Control::GetUtf8DataId() const { return Utf16ToUtf8(data_id_); }

void Control::SetDataId(const std::u16string& id) { data_id_ = id; }

void Control::SetUtf8DataId(const std::string& id) { data_id_ = Utf8ToUtf16(id); }

UserDataBase* Control::GetUserData() { return user_data_.get(); }

// Takes ownership of |data|; the previous data is deleted.
void Control::SetUserData(UserDataBase* data) { user_data_.reset(data); }

void Control::SetFadeVisible(bool visible) {
  if (visible) {
    animation_manager_.Appear();
  } else {
    animation_manager_.Disappear();
  }
}

void Control::StopBkImageIfHidden() {
  if (!IsVisible()) bk_image_player_.Halt();
}

void Control::SetInternalVisible(bool visible) {
  internal_visible_ = visible;
  // Hiding drops the window's focus when this control holds it.
  if (!visible && window_ != nullptr && window_->GetFocus() == this) window_->SetFocus(nullptr);
  StopBkImageIfHidden();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  const bool was_visible = IsVisible();
  visible_ = visible;
  // Any change clears focused_, when showing as well as when hiding. ArrangeFromAncestor runs only
  // when IsVisible() itself changes.
  focused_ = false;
  if (!visible && window_ != nullptr && window_->GetFocus() == this) window_->SetFocus(nullptr);
  if (IsVisible() != was_visible) ArrangeFromAncestor();
  StopBkImageIfHidden();
}

bool Control::IsEnabled() const { return enabled_; }

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Enabling also resets hot_alpha_ to 0 and the state to normal; disabling leaves hot_alpha_ as
  // it is.
  if (enabled) {
    hot_alpha_ = 0;
    state_ = kControlStateNormal;
  } else {
    state_ = kControlStateDisabled;
  }
  Invalidate();
}

bool Control::IsMouseEnabled() const { return mouse_enabled_; }
void Control::SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
bool Control::IsKeyboardEnabled() const { return keyboard_enabled_; }
void Control::SetKeyboardEnabled(bool enabled) { keyboard_enabled_ = enabled; }
bool Control::IsFocused() const { return focused_; }

void Control::SetFocus() {
  // A control marked "nofocus" ignores focus requests.
  if (no_focus_) return;
  if (window_ != nullptr) window_->SetFocus(this);
}

bool Control::CanTabFocus() const { return true; }
bool Control::IsMouseFocused() const { return mouse_focused_; }
void Control::SetMouseFocused(bool focused) { mouse_focused_ = focused; }
bool Control::IsActivatable() const { return IsVisible() && IsEnabled(); }
void Control::Activate() {}
void Control::Deactivate() {}

Control* Control::FindControl(FindControlProc proc, void* data, unsigned flags,
                              UiPoint /*scroll_offset*/) {
  if ((flags & kFindVisible) != 0 && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) != 0 && !IsEnabled()) return nullptr;
  // For a hit test, data is the UiPoint, and a control with the mouse disabled is never hit. proc
  // has the last word on a match.
  if ((flags & kFindHitTest) != 0 &&
      (!mouse_enabled_ || !rect_.Contains(*static_cast<UiPoint*>(data)))) {
    return nullptr;
  }
  return proc(this, data);
}

UiRect Control::GetMargin() const { return margin_; }

void Control::SetMargin(UiRect margin, bool dpi_scale) {
  // The comparison uses the scaled margin, so setting the same value again relays out nothing.
  if (dpi_scale) DpiManager::GetInstance()->ScaleRect(&margin);
  if (margin == margin_) return;
  margin_ = margin;
  ArrangeFromAncestor();
}

// The base has no text; controls that show text override this and may set re_estimate.
UiSize Control::EstimateText(UiSize /*available*/, bool* /*re_estimate*/) { return UiSize{}; }

bool Control::ContainsPoint(UiPoint point) const {
  // The ancestors' scroll offset is added to the point before it is tested against rect_.
  const UiSize offset = GetAncestorScrollOffset();
  point.x += offset.cx;
  point.y += offset.cy;
  return rect_.Contains(point);
}

bool Control::RunHandlerMaps(const EventMap& map, EventArgs& event,
                             const std::weak_ptr<kbase::WeakFlag>& alive, bool* gone) {
  // Returns the result of the last handler list that ran, exact type first and then kEventAll, so
  // a false from the first is overridden by a true from the second. If the control is deleted
  // meanwhile, gone is set and false is returned so that callers touch nothing more.
  bool result = true;
  auto exact = map.find(event.Type);
  if (exact != map.end()) {
    result = RunEventCallbacks(exact->second, &event);
    if (alive.expired()) {
      *gone = true;
      return false;
    }
  }
  // The map may have changed while the handlers ran: look again.
  auto all = map.find(kEventAll);
  if (all != map.end()) {
    result = RunEventCallbacks(all->second, &event);
    if (alive.expired()) {
      *gone = true;
      return false;
    }
  }
  return result;
}

void Control::DispatchEvent(EventArgs& event) {
  // Internal events and events from other controls skip this control's handler maps. A false from
  // either map stops the event before HandleEvent.
  if (IsInternalEvent(event.Type) || event.pSender != this) {
    HandleOrPassMouse(event);
    return;
  }
  std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
  bool gone = false;
  bool result = RunHandlerMaps(attached_events_, event, alive, &gone);
  if (gone || !result) return;
  result = RunHandlerMaps(xml_events_, event, alive, &gone);
  if (gone || !result) return;
  HandleOrPassMouse(event);
}

void Control::HandleOrPassMouse(EventArgs& event) {
  // With the mouse disabled, mouse events go to the parent's DispatchEvent unchanged, with pSender
  // still this control.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    PassMouseEvent(event);
  } else {
    HandleEvent(event);
  }
}

void Control::PassMouseEvent(EventArgs& event) {
  if (parent_ != nullptr) parent_->DispatchEvent(event);
}

bool Control::HasHotState() { return color_map_.HasHotColor() || image_map_.HasHotImage(); }

void Control::SetClass(const std::u16string& classes) {
  // Class names are separated by spaces. Each name is looked up globally first and then in the
  // window, and a name with no attributes is skipped. While a class is applied it stays on
  // g_class_chain, so a "class" attribute inside it that names the same class again is skipped.
  for (const std::u16string& name : SplitString(classes, u" ")) {
    if (IsClassOnChain(this, name)) continue;  // a class that includes itself
    std::u16string list = GlobalManager::GetClassAttributes(name);
    if (list.empty() && window_ != nullptr) list = window_->GetClassAttributes(name);
    if (list.empty()) continue;
    g_class_chain.emplace_back(this, name);
    ApplyAttributeList(list);
    g_class_chain.pop_back();
  }
}

void Control::ApplyAttributeList(const std::u16string& list) {
  // The list holds name="value" pairs, in single or double quotes, with one space after each. The
  // name is everything from there up to '=', so an extra space becomes part of the next name and
  // matches no attribute. Parsing stops at the first pair that does not fit, or at a trailing
  // space, and the pairs already applied stay. A value cannot contain its own quote character.
  size_t pos = 0;
  while (pos < list.size()) {
    const size_t equals = list.find(u'=', pos);
    if (equals == std::u16string::npos) return;
    std::u16string name = list.substr(pos, equals - pos);
    const size_t quote_pos = equals + 1;
    if (quote_pos >= list.size()) return;
    const char16_t quote = list[quote_pos];
    if (quote != u'"' && quote != u'\'') return;
    const size_t close = list.find(quote, quote_pos + 1);
    if (close == std::u16string::npos) return;
    std::u16string value = list.substr(quote_pos + 1, close - quote_pos - 1);
    SetAttribute(name, value);
    const size_t next = close + 1;
    if (next < list.size() && list[next] == u' ' && next + 1 < list.size()) {
      pos = next + 1;
    } else {
      return;
    }
  }
}

void Control::ArrangeOrInvalidateForImage() {
  // An auto axis may follow the image's size, so the ancestors relay out; with both axes fixed a
  // repaint is enough.
  if (fixed_width_ == kSizeAuto || fixed_height_ == kSizeAuto) {
    ArrangeFromAncestor();
  } else {
    Invalidate();
  }
}

void Control::SetStateImage(StateImageType type, ControlState state,
                            const std::u16string& attribute) {
  image_map_.SetImage(type, state, attribute);
}

void Control::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // The base table is the last stop; a name that no table knows is ignored.
  Attributes().Apply(*this, name, value);
}

void Control::SetBorderSizeAttribute(const std::u16string& value) {
  // A comma makes four per-side widths, as in "1,2,1,2", which PaintBorder uses whenever any of
  // them is above 0. A single number such as "2" sets border_size_ and clears the per-side widths
  // so that it takes effect.
  if (value.find(u',') != std::u16string::npos) {
    border_sizes_ = ScaledRect(ParseRectValue(value));
    Invalidate();
    return;
  }
  const int size = Scaled(ParseIntValue(value));
  if (size != border_size_) {
    border_size_ = size;
    Invalidate();
  }
  border_sizes_ = UiRect{};
  Invalidate();
}

void Control::SetBorderSideAttribute(int UiRect::*side, const std::u16string& value) {
  // side picks the field: &UiRect::left sets the left width only.
  border_sizes_.*side = Scaled(ParseIntValue(value));
  Invalidate();
}

void Control::SetFixedSizeAttribute(const std::u16string& name, const std::u16string& value) {
  int size;
  if (value == u"stretch") size = kSizeStretch;
  else if (value == u"auto") size = kSizeAuto;
  else size = ParseIntValue(value);
  // Values below kSizeAuto are rejected; positive ones are scaled, and the rest are stored as they
  // are.
  if (size < kSizeAuto) return;
  if (size > 0) size = Scaled(size);
  // Shared by "width" and "height"; any name other than "width" sets the height.
  int& fixed = name == u"width" ? fixed_width_ : fixed_height_;
  if (size != fixed) {
    fixed = size;
    ArrangeFromAncestor();
  }
}

void Control::SetBoundAttribute(int& bound, int size) {
  if (size == bound) return;
  bound = size;
  // A floating control only rearranges itself; any other control relays out from its ancestors.
  if (float_) Arrange(); else ArrangeFromAncestor();
}

void Control::SetStateAttribute(const std::u16string& value) {
  // "normal" and "hot" also set hot_alpha_ to 0 or 255, while "pushed" and "disabled" keep it. An
  // unknown word changes nothing. enabled_ is never touched here.
  if (value == u"normal") {
    state_ = kControlStateNormal;
    hot_alpha_ = 0;
  } else if (value == u"hot") {
    state_ = kControlStateHot;
    hot_alpha_ = 255;
  } else if (value == u"pushed") {
    state_ = kControlStatePushed;
  } else if (value == u"disabled") {
    state_ = kControlStateDisabled;
  } else {
    return;
  }
  Invalidate();
}

void Control::SetStateImageAttribute(StateImageType type, ControlState state,
                                     const std::u16string& value) {
  // A hot image of either kind switches the hot fade on.
  if (state == kControlStateHot) animation_manager_.SetFadeHot(true);
  SetStateImage(type, state, value);
  if (type == kStateImageBk) {
    ArrangeOrInvalidateForImage();
  } else {
    Invalidate();
  }
}

const AttributeTable<Control>& Control::Attributes() {
  using S = const std::u16string&;
  // One table, built on first use, is shared by every control. Unknown words for halign, valign
  // and cursortype leave the old value. "nofocus" sets the flag whatever its value, and no row
  // clears it.
  static const AttributeTable<Control> kTable{
      {u"class", [](Control& c, S, S v) { c.SetClass(v); }},
      {u"halign",
       [](Control& c, S, S v) {
         if (v == u"left") c.hor_align_ = kHorAlignLeft;
         else if (v == u"center") c.hor_align_ = kHorAlignCenter;
         else if (v == u"right") c.hor_align_ = kHorAlignRight;
       }},
      {u"valign",
       [](Control& c, S, S v) {
         if (v == u"top") c.ver_align_ = kVerAlignTop;
         else if (v == u"center") c.ver_align_ = kVerAlignCenter;
         else if (v == u"bottom") c.ver_align_ = kVerAlignBottom;
       }},
      {u"margin", [](Control& c, S, S v) { c.SetMargin(ParseRectValue(v), true); }},
      {u"bkcolor", [](Control& c, S, S v) { c.SetBkColor(SkipLeadingControlChars(v)); }},
      {u"bkcolor1", [](Control& c, S, S v) { c.SetBkColor(SkipLeadingControlChars(v)); }},
      {u"bordersize", [](Control& c, S, S v) { c.SetBorderSizeAttribute(v); }},
      {u"borderround", [](Control& c, S, S v) { c.SetBorderRound(ParseSizeValue(v)); }},
      {u"width", [](Control& c, S n, S v) { c.SetFixedSizeAttribute(n, v); }},
      {u"height", [](Control& c, S n, S v) { c.SetFixedSizeAttribute(n, v); }},
      {u"maxwidth", [](Control& c, S, S v) { c.SetBoundAttribute(c.max_width_, ParseMaxSize(v)); }},
      {u"maxheight",
       [](Control& c, S, S v) { c.SetBoundAttribute(c.max_height_, ParseMaxSize(v)); }},
      {u"minwidth",
       [](Control& c, S, S v) {
         // A minimum that is negative after scaling is ignored; minheight follows the same rule.
         const int size = Scaled(ParseIntValue(v));
         if (size >= 0) c.SetBoundAttribute(c.min_width_, size);
       }},
      {u"minheight",
       [](Control& c, S, S v) {
         const int size = Scaled(ParseIntValue(v));
         if (size >= 0) c.SetBoundAttribute(c.min_height_, size);
       }},
      {u"state", [](Control& c, S, S v) { c.SetStateAttribute(v); }},
      {u"cursortype",
       [](Control& c, S, S v) {
         if (v == u"arrow") c.cursor_type_ = kCursorArrow;
         else if (v == u"hand") c.cursor_type_ = kCursorHand;
         else if (v == u"ibeam") c.cursor_type_ = kCursorHandIbeam;
       }},
      {u"renderoffset",
       [](Control& c, S, S v) {
         // Both offsets are scaled, and painting moves the origin by them.
         const UiSize offset = ParseSizeValue(v);
         c.render_offset_ = UiPoint{Scaled(offset.cx), Scaled(offset.cy)};
         c.Invalidate();
       }},
      {u"normalcolor", [](Control& c, S, S v) { c.SetStateColor(kControlStateNormal, v); }},
      {u"hotcolor", [](Control& c, S, S v) { c.SetStateColor(kControlStateHot, v); }},
      {u"pushedcolor", [](Control& c, S, S v) { c.SetStateColor(kControlStatePushed, v); }},
      {u"disabledcolor", [](Control& c, S, S v) { c.SetStateColor(kControlStateDisabled, v); }},
      {u"bordercolor", [](Control& c, S, S v) { c.SetBorderColor(v); }},
      {u"leftbordersize", [](Control& c, S, S v) { c.SetBorderSideAttribute(&UiRect::left, v); }},
      {u"topbordersize", [](Control& c, S, S v) { c.SetBorderSideAttribute(&UiRect::top, v); }},
      {u"rightbordersize", [](Control& c, S, S v) { c.SetBorderSideAttribute(&UiRect::right, v); }},
      {u"bottombordersize", [](Control& c, S, S v) { c.SetBorderSideAttribute(&UiRect::bottom, v); }},
      {u"bkimage", [](Control& c, S, S v) { c.SetBkImage(v); }},
      {u"bkimageadaptlanguage",
       [](Control& c, S, S v) { c.bk_image_adapt_language_ = ParseBoolValue(v); }},
      {u"name", [](Control& c, S, S v) { c.SetName(v); }},
      {u"tooltiptext", [](Control& c, S, S v) { c.SetToolTipText(v); }},
      {u"tooltiptextid", [](Control& c, S, S v) { c.SetToolTipTextId(v); }},
      {u"dataid", [](Control& c, S, S v) { c.SetDataId(v); }},
      {u"enabled", [](Control& c, S, S v) { c.SetEnabled(ParseBoolValue(v)); }},
      {u"mouse", [](Control& c, S, S v) { c.SetMouseEnabled(ParseBoolValue(v)); }},
      {u"keyboard", [](Control& c, S, S v) { c.SetKeyboardEnabled(ParseBoolValue(v)); }},
      {u"visible", [](Control& c, S, S v) { c.SetVisible(ParseBoolValue(v)); }},
      {u"fadevisible", [](Control& c, S, S v) { c.SetFadeVisible(ParseBoolValue(v)); }},
      {u"float",
       [](Control& c, S, S v) {
         const bool is_float = ParseBoolValue(v);
         if (is_float == c.float_) return;
         c.float_ = is_float;
         c.ArrangeFromAncestor();
       }},
      {u"menu", [](Control& c, S, S v) { c.SetContextMenuUsed(ParseBoolValue(v)); }},
      {u"cache", [](Control& c, S, S v) { c.cache_ = ParseBoolValue(v); }},
      {u"nofocus", [](Control& c, S, S) { c.no_focus_ = true; }},
      // Clamped: the alpha is a blend factor, and a value outside 0..255
      // would wrap when it is handed to the blend.
      {u"alpha", [](Control& c, S, S v) { c.SetAlpha(std::clamp(ParseIntValue(v), 0, 255)); }},
      {u"normalimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageBk, kControlStateNormal, v); }},
      {u"hotimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageBk, kControlStateHot, v); }},
      {u"pushedimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageBk, kControlStatePushed, v); }},
      {u"disabledimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageBk, kControlStateDisabled, v); }},
      {u"forenormalimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageFore, kControlStateNormal, v); }},
      {u"forehotimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageFore, kControlStateHot, v); }},
      {u"forepushedimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageFore, kControlStatePushed, v); }},
      {u"foredisabledimage",
       [](Control& c, S, S v) { c.SetStateImageAttribute(kStateImageFore, kControlStateDisabled, v); }},
      {u"fadealpha", [](Control& c, S, S v) { c.animation_manager_.SetFadeAlpha(ParseBoolValue(v)); }},
      {u"fadehot", [](Control& c, S, S v) { c.animation_manager_.SetFadeHot(ParseBoolValue(v)); }},
      {u"fadewidth", [](Control& c, S, S v) { c.animation_manager_.SetFadeWidth(ParseBoolValue(v)); }},
      {u"fadeheight",
       [](Control& c, S, S v) { c.animation_manager_.SetFadeHeight(ParseBoolValue(v)); }},
      {u"fadeinoutxfromleft",
       [](Control& c, S, S v) { c.animation_manager_.SetFadeInOutX(ParseBoolValue(v), false); }},
      {u"fadeinoutxfromright",
       [](Control& c, S, S v) { c.animation_manager_.SetFadeInOutX(ParseBoolValue(v), true); }},
      {u"fadeinoutyfromtop",
       [](Control& c, S, S v) { c.animation_manager_.SetFadeInOutY(ParseBoolValue(v), false); }},
      {u"fadeinoutyfrombottom",
       [](Control& c, S, S v) { c.animation_manager_.SetFadeInOutY(ParseBoolValue(v), true); }},
      {u"receivepointer", [](Control& c, S, S v) { c.receive_pointer_ = ParseBoolValue(v); }},
      {u"channel", [](Control& c, S, S v) { c.SetChannel(v); }},
  };
  return kTable;
}

namespace {

// The lines of a border drawn side by side: each side of width s above 0 is
// the position collapsed onto a line s / 2 inside that edge; a one-pixel line
// stops one pixel short so the corners are not drawn twice.
std::vector<std::pair<int, UiRect>> BorderLines(const UiRect& pos, const UiRect& sizes) {
  std::vector<std::pair<int, UiRect>> lines;
  if (int s = sizes.left; s > 0) {
    // A side of width s lies on the line s / 2 in from its edge. On pos {0, 0, 100, 50}, a left
    // side of 3 runs along x = 1 from y 0 to 50, and a left side of 1 runs along x = 0 down to 49.
    UiRect line{pos.left + s / 2, pos.top, pos.left + s / 2, pos.bottom - (s == 1 ? 1 : 0)};
    lines.emplace_back(s, line);
  }
  if (int s = sizes.top; s > 0) {
    UiRect line{pos.left, pos.top + s / 2, pos.right - (s == 1 ? 1 : 0), pos.top + s / 2};
    lines.emplace_back(s, line);
  }
  if (int s = sizes.right; s > 0) {
    // Right and bottom round the half up: on the same pos, a right side of 3 runs along x = 98 and
    // one of 1 along x = 99.
    const int x = pos.right - (s + 1) / 2;
    lines.emplace_back(s, UiRect{x, pos.top, x, pos.bottom - (s == 1 ? 1 : 0)});
  }
  if (int s = sizes.bottom; s > 0) {
    const int y = pos.bottom - (s + 1) / 2;
    lines.emplace_back(s, UiRect{pos.left, y, pos.right - (s == 1 ? 1 : 0), y});
  }
  return lines;
}

}  // namespace

void Control::Paint(IRenderContext* render, const UiRect& paint_rect) {
  // Nothing is drawn without a render context, at alpha 0, or when the control lies outside
  // paint_rect.
  if (render == nullptr || alpha_ == 0 || !RectsMeet(paint_rect, rect_)) return;
  // Translucent controls use a fresh layer on each paint, cached opaque ones keep theirs, and the
  // rest paint straight onto render.
  if (alpha_ < 255) {
    PaintThroughLayer(render, paint_rect, /*keep_layer=*/false);
  } else if (cache_) {
    PaintThroughLayer(render, paint_rect, /*keep_layer=*/true);
  } else {
    PaintDirect(render, paint_rect);
  }
}

bool Control::IsRounded() const { return border_round_.cx > 0 || border_round_.cy > 0; }

void Control::PaintDirect(IRenderContext* render, const UiRect& paint_rect) {
  // The rounded clip is pushed only for rounded corners, and the clips are popped in reverse order
  // when the scope ends. render_offset_ shifts the origin for both the content and the children,
  // and the shift is undone before the clips go.
  AutoClip clip(render, rect_);
  AutoClip round_clip(render, rect_, border_round_.cx, border_round_.cy, IsRounded());
  const UiPoint old_origin = render->OffsetWindowOrg(render_offset_);
  PaintContent(render, paint_rect);
  PaintChildren(render, paint_rect);
  render->SetWindowOrg(old_origin);
}

IRenderContext* Control::GetLayerRenderContext() {
  // The layer is created on first use and marked dirty so that it is drawn before its first blend.
  // With no render factory there is no layer, and nothing is painted through it.
  if (GetLayer() == nullptr) {
    IRenderFactory* factory = GlobalManager::GetRenderFactory();
    if (factory == nullptr) return nullptr;
    SetLayer(factory->CreateRenderContext());
    SetLayerDirty(true);
  }
  return GetLayer();
}

// A translucent control draws itself and its children into a layer of its
// own size and blends that at its alpha, so the children fade with it. A
// cached control keeps its layer between paints and redraws it only when it
// was invalidated or resized; its children paint on top every time.
void Control::PaintThroughLayer(IRenderContext* render, const UiRect& paint_rect,
                                bool keep_layer) {
  if (!keep_layer) SetLayer(nullptr);  // each translucent paint starts afresh
  IRenderContext* layer = GetLayerRenderContext();
  if (layer == nullptr) return;
  const int width = rect_.Width();
  const int height = rect_.Height();
  // A Resize that reports true marks the layer dirty, so a cached control is redrawn after its
  // size changes.
  if (layer->Resize(width, height, true)) SetLayerDirty(true);
  if (IsLayerDirty()) {
    layer->Clear();
    const UiRect layer_rect{0, 0, width, height};
    AutoClip clip(layer, layer_rect);
    AutoClip round_clip(layer, layer_rect, border_round_.cx, border_round_.cy, IsRounded());
    IRenderContext* window_render = window_ != nullptr ? window_->GetRenderContext() : nullptr;
    // The window's render context is switched to transparent rendering while the layer is drawn,
    // then set back to the value the call returned.
    const bool old_transparent =
        window_render != nullptr && window_render->SetRenderTransparent(true);
    // Moving the origin by the control's position makes window coordinates land at 0, 0 in the
    // layer: with rect_.left 40, content at x 40 is drawn at layer x 0.
    const UiPoint old_origin = layer->OffsetWindowOrg(
        UiPoint{render_offset_.x + rect_.left, render_offset_.y + rect_.top});
    PaintContent(layer, rect_);
    // A cached layer holds only the control's own content; its children are painted directly
    // afterwards, on every paint.
    if (!keep_layer) PaintChildren(layer, IntersectRect(paint_rect, rect_));
    layer->SetWindowOrg(old_origin);
    if (window_render != nullptr) window_render->SetRenderTransparent(old_transparent);
    SetLayerDirty(false);
  }
  const UiRect area = IntersectRect(paint_rect, rect_);
  if (!area.IsEmpty()) {
    // The source point turns window coordinates into layer ones: with rect_.left 40 and area.left
    // 50, the blend reads from layer x 10.
    render->AlphaBlend(area.left, area.top, area.Width(), area.Height(), layer->GetDC(),
                       area.left - rect_.left, area.top - rect_.top, area.Width(), area.Height(),
                       static_cast<uint8_t>(keep_layer ? 255 : alpha_));
  }
  if (keep_layer) {
    PaintChildren(render, paint_rect);
  } else {
    SetLayer(nullptr);
  }
}

void Control::PaintContent(IRenderContext* render, const UiRect& paint_rect) {
  // paint_rect_ is kept for the paint steps and for DrawImage, which clips the image to it.
  paint_rect_ = IntersectRect(paint_rect, rect_);
  if (paint_rect_.IsEmpty()) return;
  PaintBkColor(render);
  PaintBkImage(render);
  PaintStatusColor(render);
  PaintStatusImage(render);
  PaintText(render);
  PaintBorder(render);
}

void Control::PaintChildren(IRenderContext* /*render*/, const UiRect& /*paint_rect*/) {}

void Control::LoadImageCache() {
  if (bk_image_.imageAttribute.sImageName.empty()) return;
  // An image cache already holding this path is left alone. Only an image already in the global
  // cache is taken; when there is none, the current cache stays.
  const std::u16string path = ResolveImagePath(bk_image_.imageAttribute.sImageName);
  if (bk_image_.imageCache && bk_image_.imageCache->sImageFullPath == path) return;
  std::shared_ptr<ImageInfo> cached = GlobalManager::GetCachedImage(path);
  if (cached) bk_image_.imageCache = std::move(cached);
}

void Control::UnloadImageCache() { bk_image_.ClearCache(); }

void Control::ClearImageCache() {
  // Unlike UnloadImageCache, this drops the state images too.
  image_map_.ClearCache();
  bk_image_.ClearCache();
}

void Control::HandleEvent(EventArgs& event) {
  switch (event.Type) {
    // Known cursor types set the cursor and consume the event, and a hand over a disabled control
    // shows the arrow. Other types leave the event to the parent.
    case kEventSetCursor:
      if (cursor_type_ == kCursorHand) {
        platform::SetCursor(enabled_ ? platform::CursorKind::kHand : platform::CursorKind::kArrow);
        return;
      }
      if (cursor_type_ == kCursorArrow) {
        platform::SetCursor(platform::CursorKind::kArrow);
        return;
      }
      if (cursor_type_ == kCursorHandIbeam) {
        platform::SetCursor(platform::CursorKind::kIBeam);
        return;
      }
      break;
    case kEventInternalSetFocus:
      // Focus changes are consumed here whether the control is enabled or not. Gaining focus shows
      // the hot look at full fade, and losing it returns to normal.
      if (enabled_) {
        hot_alpha_ = 255;
        state_ = kControlStateHot;
        Invalidate();
        focused_ = true;
        Invalidate();
      }
      return;
    case kEventInternalKillFocus:
      if (enabled_) {
        hot_alpha_ = 0;
        state_ = kControlStateNormal;
        Invalidate();
        focused_ = false;
        Invalidate();
      }
      return;
    case kEventInternalMenu:
      // The menu event is raised again as kEventMouseMenu from this control at the last mouse
      // position, so its own handlers see it. Otherwise the internal event goes up to the parent.
      if (enabled_ && IsContextMenuUsed()) {
        EventArgs menu;
        menu.Type = kEventMouseMenu;
        menu.pSender = this;
        menu.ptMouse = window_ != nullptr ? window_->GetLastMousePos() : UiPoint{};
        menu.wParam = event.wParam;
        menu.lParam = event.lParam;
        menu.dwTimestamp = platform::GetTickCount();
        DispatchEvent(menu);
        return;
      }
      break;
    case kEventMouseEnter:
      // An enter from a descendant counts only when the control under the mouse lies inside this
      // one, itself included. The event then still goes on to the parent.
      if (event.pSender != this && window_ != nullptr) {
        Control* under = window_->FindControlAtPoint(window_->GetLastMousePos());
        if (under == nullptr || !under->IsDescendantOf(this)) return;
      }
      {
        std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
        MouseEnter(event);
        if (alive.expired()) return;
      }
      break;
    case kEventMouseLeave:
      // A leave from a descendant is dropped while the mouse is still over this control or one
      // inside it.
      if (event.pSender != this && window_ != nullptr) {
        Control* under = window_->FindControlAtPoint(window_->GetLastMousePos());
        if (under != nullptr && under->IsDescendantOf(this)) return;
      }
      {
        std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
        MouseLeave(event);
        if (alive.expired()) return;
      }
      break;
    case kEventMouseButtonDown:
      // Button events are always consumed here. Pointer events are consumed only when
      // receive_pointer_ is set; otherwise they go up like the rest.
      ButtonDown(event);
      return;
    case kEventMouseButtonUp:
      ButtonUp(event);
      return;
    case kEventPointDown:
      if (receive_pointer_) {
        ButtonDown(event);
        return;
      }
      break;
    case kEventPointUp:
      if (receive_pointer_) {
        ButtonUp(event);
        return;
      }
      break;
    default:
      break;
  }
  // Whatever was not consumed goes to the parent's DispatchEvent with pSender unchanged.
  if (parent_ != nullptr) parent_->DispatchEvent(event);
}

bool Control::MouseEnter(EventArgs& /*event*/) {
  // Only an enabled control in the normal state turns hot, so a pushed control stays pushed. The
  // hot fade plays only when there is a hot colour or image and the hot player exists. Returns
  // whether the state changed.
  if (!enabled_ || state_ != kControlStateNormal) return false;
  state_ = kControlStateHot;
  if (HasHotState()) {
    if (AnimationPlayer* hot = animation_manager_.GetAnimationPlayer(kAnimationHot)) {
      hot->PlayForward();
    }
  }
  Invalidate();
  return true;
}

bool Control::MouseLeave(EventArgs& /*event*/) {
  // Only the hot state falls back to normal.
  if (!enabled_ || state_ != kControlStateHot) return false;
  state_ = kControlStateNormal;
  if (HasHotState()) {
    if (AnimationPlayer* hot = animation_manager_.GetAnimationPlayer(kAnimationHot)) {
      hot->PlayBackward();
    }
  }
  Invalidate();
  return true;
}

bool Control::ButtonDown(EventArgs& /*event*/) {
  if (!enabled_) return false;
  state_ = kControlStatePushed;
  // mouse_focused_ marks the press, so ButtonUp counts only a release that follows a press on this
  // control.
  mouse_focused_ = true;
  Invalidate();
  return true;
}

bool Control::ButtonUp(EventArgs& event) {
  if (!mouse_focused_) return false;
  mouse_focused_ = false;
  // The hot fade is paused. A release inside the control activates it: a pointer release leaves it
  // normal and a mouse release leaves it hot. A release outside returns it to normal without
  // activating.
  if (AnimationPlayer* hot = animation_manager_.GetAnimationPlayer(kAnimationHot)) hot->Pause();
  Invalidate();
  if (ContainsPoint(event.ptMouse)) {
    if (event.Type == kEventPointUp) {
      state_ = kControlStateNormal;
      hot_alpha_ = 0;
    } else {
      state_ = kControlStateHot;
      hot_alpha_ = 255;
    }
    Activate();
    return true;
  }
  state_ = kControlStateNormal;
  hot_alpha_ = 0;
  return false;
}

void Control::PaintBkColor(IRenderContext* render) {
  if (bk_color_.empty()) return;
  const ARGB color = GlobalManager::GetTextColor(bk_color_);
  // A colour of 0 draws nothing.
  if (color == 0) return;
  // An opaque colour may be limited to the repainted part; a translucent one
  // is laid over the whole control so that it does not add up where parts of
  // it are repainted separately.
  const bool opaque = (color >> 24) == 0xFF;
  render->DrawColor(opaque ? paint_rect_ : rect_, color, 255);
}

void Control::PaintBkImage(IRenderContext* render) { DrawImage(render, bk_image_); }

void Control::PaintStatusColor(IRenderContext* render) {
  color_map_.PaintStatusColor(render, rect_, state_);
}

void Control::PaintStatusImage(IRenderContext* render) {
  image_map_.PaintStatusImage(render, kStateImageBk, state_);
  image_map_.PaintStatusImage(render, kStateImageFore, state_);
}

void Control::PaintText(IRenderContext* /*render*/) {}

void Control::PaintBorder(IRenderContext* render) {
  if (border_color_.empty()) return;
  const ARGB color = GlobalManager::GetTextColor(border_color_);
  if (color == 0) return;
  const UiRect sides = border_sizes_;
  // Any per-side width above 0 switches to per-side lines, and border_size_ is then ignored.
  if (sides.left > 0 || sides.top > 0 || sides.right > 0 || sides.bottom > 0) {
    const std::vector<std::pair<int, UiRect>> lines = BorderLines(rect_, sides);
    for (const auto& [width, line] : lines) render->DrawLine(line, width, color);
    return;
  }
  if (border_size_ <= 0) return;
  const int s = border_size_;
  const int extra = s % 2;
  // The single border is inset by half its width, with the odd pixel taken on the right and
  // bottom: on {0, 0, 100, 50}, size 3 draws on {1, 1, 98, 48} and size 2 on {1, 1, 99, 49}.
  const UiRect rect{rect_.left + s / 2, rect_.top + s / 2, rect_.right - s / 2 - extra,
                    rect_.bottom - s / 2 - extra};
  if (IsRounded()) {
    render->DrawRoundRect(rect, border_round_, s, color);
  } else {
    render->DrawRect(rect, s, color);
  }
}

void Control::AttachEvent(int type, const EventCallback& callback) {
  attached_events_[type].push_back(callback);
}

void Control::AttachXmlEvent(int type, const EventCallback& callback) {
  xml_events_[type].push_back(callback);
}

void Control::FireEvent(int type, platform::WPARAM wparam, platform::LPARAM lparam, char16_t key,
                        UiPoint mouse, float pressure) {
  EventArgs event;
  event.Type = type;
  event.pSender = this;
  event.dwTimestamp = platform::GetTickCount();
  event.ptMouse = mouse;
  // A point of 0, 0 counts as not given and is replaced by the last mouse position, so a real
  // point at the origin is replaced too.
  if (mouse == UiPoint{} && window_ != nullptr) event.ptMouse = window_->GetLastMousePos();
  event.chKey = key;
  event.wParam = wparam;
  event.lParam = lparam;
  event.pressure = pressure;
  DispatchEvent(event);
}

bool Control::OnApplyAttributeList(const std::u16string& receiver, const std::u16string& list,
                                   EventArgs* /*event*/) {
  Control* target = nullptr;
  // The subtree search passes no flags, so hidden and disabled controls count. Any other receiver
  // is looked up by name in the whole window. A missing target changes nothing, and the result is
  // true either way.
  if (receiver.size() >= 2 && receiver[0] == u'.' && (receiver[1] == u'/' || receiver[1] == u'\\')) {
    // This control's own subtree, the control itself last, never a namesake
    // elsewhere in the window.
    std::u16string name = receiver.substr(2);
    target = FindControl(FindByName, &name, 0);
  } else if (window_ != nullptr) {
    target = window_->FindControlByName(receiver);
  }
  if (target != nullptr) target->ApplyAttributeList(list);
  return true;
}

void Control::SetStateColor(ControlState state, const std::u16string& color) {
  // An unchanged colour does nothing; it does not even switch the hot fade on.
  if (color_map_.GetColor(state) == color) return;
  if (state == kControlStateHot) animation_manager_.SetFadeHot(true);
  color_map_.SetColor(state, color);
  Invalidate();
}

void Control::SetChannel(const std::u16string& channels) {
  channel_ = channels;
  const std::vector<std::u16string> names = SplitString(channels, u" ");
  const std::u16string& current = GlobalManager::GetChannel();
  // Channels are separated by spaces. When the global channel is not among them the control fades
  // out; this method never fades it in.
  if (std::find(names.begin(), names.end(), current) == names.end()) SetFadeVisible(false);
  Invalidate();
}

void Control::SetBkImage(const std::u16string& attribute) {
  // The old animation stops and the cache is cleared before the new string is read. The player is
  // enabled only for a nonzero play count.
  bk_image_player_.Halt();
  bk_image_.ClearCache();
  bk_image_.SetImageString(attribute);
  bk_image_player_.SetEnabled(bk_image_.imageAttribute.nPlayCount != 0);
  ArrangeOrInvalidateForImage();
}

void Control::SetBorderRound(UiSize size) {
  // Both radii are scaled.
  border_round_ = UiSize{Scaled(size.cx), Scaled(size.cy)};
  Invalidate();
}

void Control::SetAlpha(int alpha) {
  alpha_ = alpha;
  Invalidate();
}

void Control::SetHotAlpha(int alpha) {
  hot_alpha_ = alpha;
  Invalidate();
}

void Control::SetRenderOffsetX(int x) {
  render_offset_.x = x;
  Invalidate();
}

void Control::SetRenderOffsetY(int y) {
  render_offset_.y = y;
  Invalidate();
}

void Control::SetBkColor(const std::u16string& color) {
  if (color == bk_color_) return;
  bk_color_ = color;
  Invalidate();
}

void Control::SetBorderColor(const std::u16string& color) {
  if (color == border_color_) return;
  border_color_ = color;
  Invalidate();
}

std::u16string Control::ResolveImagePath(const std::u16string& file) const {
  std::u16string path = file;
  // Absolute: a leading separator, or a drive as the skins may write it.
  const bool relative = !path.empty() && path[0] != u'/' && path[0] != u'\\' &&
                        !(path.size() >= 2 && path[1] == u':');
  if (relative) {
    std::u16string folder = window_ != nullptr ? window_->GetResourcePath() : std::u16string();
    // A relative path gets the global resource path and then the window's folder in front:
    // "btn.png" becomes that path, plus the folder, plus "btn.png". An empty name is not treated
    // as relative.
    path = GlobalManager::GetResourcePath() + folder + path;
  }
  return NormalizeFilePath(path);
}

void Control::LoadImage(Image& image) {
  if (image.imageCache) return;
  std::u16string path = ResolveImagePath(image.imageAttribute.sImageName);
  const std::u16string& language = GlobalManager::GetLanguage();
  // With language adaptation on, "bk.png" with language "en" tries "bk_en.png" first and falls
  // back to "bk.png".
  if (bk_image_adapt_language_ && !language.empty()) {
    const size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos) {
      std::u16string candidate = path.substr(0, dot) + u"_" + language + path.substr(dot);
      std::shared_ptr<ImageInfo> localized = GlobalManager::GetImage(candidate);
      if (localized) {
        image.imageCache = std::move(localized);
        return;
      }
    }
  }
  image.imageCache = GlobalManager::GetImage(path);
}

bool Control::DrawImage(IRenderContext* render, Image& image, const std::u16string& modify,
                        int fade) {
  if (image.imageAttribute.sImageName.empty()) return false;
  LoadImage(image);
  if (!image.imageCache) {
    // When no image could be loaded, Init is called on the attribute and false is returned.
    image.imageAttribute.Init();
    return false;
  }
  ImageAttribute attribute = image.imageAttribute;
  // modify changes a copy, so the stored attribute keeps its values.
  if (!modify.empty()) attribute.ApplyAttributeString(modify);
  UiRect dest = rect_;
  // A set rcDest is relative to the control's top-left corner. Without one, the whole rect_ is the
  // destination, and an unset rcSource means the whole image.
  if (ImageAttribute::IsRectSet(attribute.rcDest)) {
    dest = attribute.rcDest;
    dest.left += rect_.left;
    dest.right += rect_.left;
    dest.top += rect_.top;
    dest.bottom += rect_.top;
  }
  UiRect source = attribute.rcSource;
  if (!ImageAttribute::IsRectSet(source)) {
    source = UiRect{0, 0, image.imageCache->nX, image.imageCache->nY};
  }
  // An animated background that is not playing yet starts its player and draws nothing this time.
  if (&image == &bk_image_ && image.imageCache->IsAnimation() && bk_image_player_.IsEnabled() &&
      !image.bPlaying) {
    bk_image_player_.Play();
    return true;
  }
  // With no render context the call only loads and checks the image.
  if (render == nullptr) return true;
  // A fade of -1 uses the attribute's own fade; any other value is clamped to 0..255.
  const uint8_t alpha = fade == -1 ? attribute.bFade : static_cast<uint8_t>(std::clamp(fade, 0, 255));
  render->DrawImage(paint_rect_, image.GetCurrentHBitmap(), dest, source, attribute.rcCorner, alpha,
                    attribute.bTiledX, attribute.bTiledY);
  return true;
}

bool Control::IsDescendantOf(const Control* ancestor) const {
  // The control itself counts as its own descendant.
  for (const Control* control = this; control != nullptr; control = control->GetParent()) {
    if (control == ancestor) return true;
  }
  return false;
}

}  // namespace ui
