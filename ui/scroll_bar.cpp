/*
 * Lays out, paints and drives a skinned scroll bar. The setters for range, position, buttons and
 * size all end in LayOutParts, which recomputes the button and thumb rects that painting and hit
 * testing read. A press picks a part by those rects, steps a line or a page at once, and restarts
 * the repeat timer. OnPointerMove only records a drag offset; OnRepeatTimer applies it and repeats
 * held steps. With an owner box, steps and drag targets go to the owner, which sets this bar's
 * position back; without one, the bar moves its own position_.
 */
#include "ui/scroll_bar.h"

#include <algorithm>

#include "platform/window/window_api.h"
#include "ui/attribute_value.h"
#include "ui/dpi_manager.h"
#include "ui/render/render_types.h"
#include "ui/scrollable_box.h"
#include "ui/timer_manager.h"
#include "ui/wide_text.h"
#include "ui/window.h"

namespace ui {

namespace {

// A rect of all zeros marks the bar as having no thumb, which is how LayOutParts leaves
// thumb_rect_ when the bar is too short for one.
bool IsAllZero(const UiRect& rect) {
  return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

// Limits a value to [0, range]. A negative range counts as 0, so the low bound never exceeds the
// high bound, as std::clamp requires.
int64_t Clamp(int64_t value, int64_t range) { return std::clamp<int64_t>(value, 0, std::max<int64_t>(range, 0)); }

}  // namespace

// A new bar is vertical: it is kDefaultThickness wide and has no fixed height.
ScrollBar::ScrollBar()
    : bk_images_(this), button1_images_(this), button2_images_(this), thumb_images_(this), rail_images_(this) {
  fixed_width_ = kDefaultThickness;
  fixed_height_ = 0;
  float_ = true;
  SetReleaseOnFocusLoss(true);
}

// Cancels the flag that the repeat timer was registered with, so no queued tick runs OnRepeatTimer
// on a destroyed bar.
ScrollBar::~ScrollBar() { repeat_flag_.Cancel(); }

void ScrollBar::SetHorizontal(bool horizontal) {
  if (horizontal_ == horizontal) return;
  horizontal_ = horizontal;
  // Switching axis moves the default thickness to the new cross dimension only when that dimension
  // is 0, so a size set by a style is kept.
  if (horizontal_ && fixed_height_ == 0) {
    fixed_height_ = kDefaultThickness;
    fixed_width_ = 0;
  } else if (!horizontal_ && fixed_width_ == 0) {
    fixed_width_ = kDefaultThickness;
    fixed_height_ = 0;
  }
  // An owner lays out its bars itself. A bar without an owner asks its ancestors to arrange again.
  if (owner_ != nullptr) {
    owner_->Arrange();
  } else {
    ArrangeFromAncestor();
  }
}

// A negative range becomes 0, and the position is pulled down to fit: position 80 with a new range
// of 50 becomes 50. A zero range hides the bar, and a bar that does not auto-hide reappears as
// soon as there is something to scroll.
void ScrollBar::SetScrollRange(int64_t range) {
  if (range == range_) return;
  range_ = std::max<int64_t>(range, 0);
  if (position_ > range_) position_ = range_;
  if (range_ == 0) {
    SetVisible(false);
  } else if (!auto_hide_ && !IsVisible()) {
    SetFadeVisible(true);
  }
  LayOutParts();
}

// Out-of-range values are clamped: -5 gives 0, and 150 with range 100 gives 100. The parts are
// then laid out again.
void ScrollBar::SetScrollPos(int64_t position) {
  if (position == position_) return;
  position_ = Clamp(position, range_);
  LayOutParts();
}

void ScrollBar::SetShowButton1(bool show) {
  show_button1_ = show;
  LayOutParts();
}

void ScrollBar::SetShowButton2(bool show) {
  show_button2_ = show;
  LayOutParts();
}

// Every resize recomputes the part rects from the new rect_.
void ScrollBar::SetPos(UiRect rect) {
  Control::SetPos(rect);
  LayOutParts();
}

// The parts along the bar: two square buttons at the ends, and a thumb whose
// length shows the visible share and whose place shows the position. All
// divisors are checked, so a bar too short for its thumb, or with no range,
// never divides by zero.
void ScrollBar::LayOutParts() {
  const UiRect rc = rect_;
  const int thickness = Thickness();
  const int length = horizontal_ ? rc.Width() : rc.Height();
  // available is the track left between the buttons. thumb_rect_ starts empty, so the short-bar
  // path below leaves no thumb.
  int available = length;
  if (show_button1_) available -= thickness;
  if (show_button2_) available -= thickness;
  thumb_rect_ = UiRect{};

  // Positions along the axis, mapped back to a rect across it.
  const auto along = [&](int start, int end) {
    return horizontal_ ? UiRect{rc.left + start, rc.top, rc.left + end, rc.top + thickness}
                       : UiRect{rc.left, rc.top + start, rc.left + thickness, rc.top + end};
  };

  // A thumb is laid out only when the track is longer than one thickness; otherwise the bar shows
  // only its buttons.
  if (available > thickness) {
    button1_rect_ = show_button1_ ? along(0, thickness) : along(0, 0);
    button2_rect_ = show_button2_ ? along(length - thickness, length) : along(length, length);
    const int rail_start = show_button1_ ? thickness : 0;
    const int rail_end = show_button2_ ? length - thickness : length;
    // With no range, the thumb covers the whole rail.
    if (range_ <= 0) {
      thumb_rect_ = along(rail_start, rail_end);
      return;
    }
    // The thumb length is the visible share of the track, length * available / (length + range).
    // Example: a vertical bar 200 tall with thickness 16 and both buttons has 168 available; with
    // range 100 the thumb is 200*168/300 = 112, raised to thumb_min_length_ if it is shorter.
    int64_t thumb = static_cast<int64_t>(length) * available / (static_cast<int64_t>(length) + range_);
    if (thumb < thumb_min_length_) thumb = thumb_min_length_;
    // 128-bit product: a range near the 64-bit limit must not overflow.
    int64_t start = rail_start + static_cast<int64_t>(static_cast<__int128>(available - thumb) * position_ / range_);
    // Continuing the example, position 50 gives start 16 + 56*50/100 = 44 and end 156. At position
    // 100 the end reaches rail_end, 184.
    int64_t end = start + thumb;
    // A thumb raised to its minimum length can run past the rail; it is then pushed back so that
    // it ends at rail_end.
    if (end > rail_end) {
      end = rail_end;
      start = rail_end - thumb;
    }
    thumb_rect_ = along(static_cast<int>(start), static_cast<int>(end));
    return;
  }
  // Too short for a thumb, each button takes at most half the length. Length 30 with thickness 16
  // gives buttons 0–15 and 15–30.
  const int size = std::min(thickness, length / 2);
  button1_rect_ = show_button1_ ? along(0, size) : along(0, 0);
  button2_rect_ = show_button2_ ? along(length - size, length) : along(length, length);
  if (horizontal_) {
    button1_rect_.bottom = button2_rect_.bottom = rc.top + thickness;
  } else {
    button1_rect_.right = button2_rect_.right = rc.left + thickness;
  }
}

void ScrollBar::SetVisible(bool visible) {
  if (visible == visible_) return;
  // Effective visibility is compared before and after, so ArrangeSelf runs only when that changes,
  // not on every flag change. Hiding the bar also gives up window focus if this bar held it.
  const bool was_visible = IsVisible();
  visible_ = visible;
  focused_ = false;
  if (!visible && window_ != nullptr && window_->GetFocus() == this) window_->SetFocus(nullptr);
  if (IsVisible() != was_visible) ArrangeSelf();
}

void ScrollBar::SetEnabled(bool enabled) {
  if (enabled != enabled_) {
    enabled_ = enabled;
    if (enabled) {
      // Re-enabling starts from the normal state with no hot highlight.
      state_ = kControlStateNormal;
      hot_alpha_ = 0;
    } else {
      state_ = kControlStateDisabled;
    }
    Invalidate();
  }
  // The part states are reset on every call, even when enabled_ is unchanged, so a held button or
  // thumb loses its pushed state.
  const ControlState part = enabled ? kControlStateNormal : kControlStateDisabled;
  button1_state_ = button2_state_ = thumb_state_ = part;
}

void ScrollBar::SetFocus() {
  // A bar with an owner passes focus to the owner box instead of taking it.
  if (owner_ != nullptr) {
    owner_->SetFocus();
    return;
  }
  Control::SetFocus();
}

bool ScrollBar::HasHotState() { return true; }

// Drops the cached image of that state before storing the new image string, so the next paint
// loads the new one.
void ScrollBar::SetPartImage(StateImage& part, ControlState state, const std::u16string& image) {
  Image& target = part[state];
  target.ClearCache();
  target.SetImageString(image);
  Invalidate();
}

void ScrollBar::SetButton1StateImage(ControlState state, const std::u16string& image) {
  SetPartImage(button1_images_, state, image);
}
void ScrollBar::SetButton2StateImage(ControlState state, const std::u16string& image) {
  SetPartImage(button2_images_, state, image);
}
void ScrollBar::SetThumbStateImage(ControlState state, const std::u16string& image) {
  SetPartImage(thumb_images_, state, image);
}
void ScrollBar::SetRailStateImage(ControlState state, const std::u16string& image) {
  SetPartImage(rail_images_, state, image);
}
void ScrollBar::SetBkStateImage(ControlState state, const std::u16string& image) {
  SetPartImage(bk_images_, state, image);
}

void ScrollBar::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // An image name is a part name followed by a state suffix; for example, "thumbhotimage" sets the
  // thumb's hot image. Five parts by four states give twenty names, and these are checked before
  // the attribute table.
  static const std::pair<const char16_t*, ControlState> kStates[] = {
      {u"normalimage", kControlStateNormal},
      {u"hotimage", kControlStateHot},
      {u"pushedimage", kControlStatePushed},
      {u"disabledimage", kControlStateDisabled}};
  const std::pair<const char16_t*, StateImage ScrollBar::*> kParts[] = {
      {u"button1", &ScrollBar::button1_images_}, {u"button2", &ScrollBar::button2_images_},
      {u"thumb", &ScrollBar::thumb_images_},     {u"rail", &ScrollBar::rail_images_},
      {u"bk", &ScrollBar::bk_images_}};
  for (const auto& [part, member] : kParts) {
    for (const auto& [suffix, state] : kStates) {
      if (name == std::u16string(part) + suffix) {
        SetPartImage(this->*member, state, value);
        return;
      }
    }
  }
  // Names that are neither image names nor in the table fall through to the base control.
  if (!Attributes().Apply(*this, name, value)) Control::SetAttribute(name, value);
}

const AttributeTable<ScrollBar>& ScrollBar::Attributes() {
  using S = const std::u16string&;
  // linesize and thumbminlength are parsed as scaled values; range and value are parsed as plain
  // integers.
  static const AttributeTable<ScrollBar> kTable{
      {u"hor", [](ScrollBar& c, S, S v) { c.SetHorizontal(ParseBoolValue(v)); }},
      {u"linesize", [](ScrollBar& c, S, S v) { c.SetLineSize(ParseScaledIntValue(v)); }},
      {u"thumbminlength", [](ScrollBar& c, S, S v) { c.SetThumbMinLength(ParseScaledIntValue(v)); }},
      {u"range", [](ScrollBar& c, S, S v) { c.SetScrollRange(ParseIntValue(v)); }},
      {u"value", [](ScrollBar& c, S, S v) { c.SetScrollPos(ParseIntValue(v)); }},
      {u"showbutton1", [](ScrollBar& c, S, S v) { c.SetShowButton1(ParseBoolValue(v)); }},
      {u"showbutton2", [](ScrollBar& c, S, S v) { c.SetShowButton2(ParseBoolValue(v)); }},
      {u"autohidescroll", [](ScrollBar& c, S, S v) { c.SetAutoHideScroll(ParseBoolValue(v)); }},
  };
  return kTable;
}

// Places an image at rect relative to the bar's own top-left corner, without scaling. Example: a
// bar at (100,50) with a thumb from (100,94) to (116,206) gives dest='0,44,16,156'.
std::u16string ScrollBar::DestModifier(const UiRect& rect) const {
  return FormatWideString(u"destscale='false' dest='%d,%d,%d,%d'", rect.left - rect_.left,
                          rect.top - rect_.top, rect.right - rect_.left, rect.bottom - rect_.top);
}

// Draws the first image that exists along the state's fall-backs.
void ScrollBar::PaintPart(IRenderContext* render, StateImage& part, ControlState state,
                          const UiRect& rect, bool lit_by_thumb) {
  const std::u16string modify = DestModifier(rect);
  std::vector<ControlState> order;
  switch (state) {
    case kControlStateDisabled:
      order = {kControlStateDisabled, kControlStateNormal};
      break;
    case kControlStatePushed:
      order = {kControlStatePushed, kControlStateHot, kControlStateNormal};
      break;
    case kControlStateHot:
      order = {kControlStateHot, kControlStateNormal};
      break;
    default:
      // In any other state, a button is drawn with its hot image while the thumb is pushed, so the
      // arrows light up during a drag.
      if (lit_by_thumb) {
        order = {kControlStateHot, kControlStateNormal};
      } else {
        order = {kControlStateNormal};
      }
  }
  // A state with no image, or whose draw fails, passes to the next candidate. If none draws, the
  // part stays unpainted.
  for (ControlState candidate : order) {
    if (part.Find(candidate) == nullptr) continue;
    if (DrawImage(render, part[candidate], modify)) return;
  }
}

void ScrollBar::PaintContent(IRenderContext* render, const UiRect& paint_rect) {
  // Nothing is painted when the dirty area misses the bar.
  paint_rect_ = IntersectRect(paint_rect, rect_);
  if (paint_rect_.IsEmpty()) return;
  // The background follows the bar's own state; the buttons and the thumb each follow their own
  // state.
  bk_images_.PaintStatusImage(render, state_);
  const bool thumb_pushed = thumb_state_ == kControlStatePushed;
  if (show_button1_) PaintPart(render, button1_images_, button1_state_, button1_rect_, thumb_pushed);
  if (show_button2_) PaintPart(render, button2_images_, button2_state_, button2_rect_, thumb_pushed);
  // With no thumb (a zero rect), neither the thumb nor its grip is drawn.
  if (IsAllZero(thumb_rect_)) return;
  thumb_images_.PaintStatusImage(render, thumb_state_, DestModifier(thumb_rect_));
  const int thickness = Thickness();
  // The rail images are drawn as a grip: a square one thickness long, centred on the thumb. A
  // thumb from 44 to 156 with thickness 16 centres at 100, so the grip spans 92 to 108.
  UiRect grip = thumb_rect_;
  if (horizontal_) {
    grip.left = (thumb_rect_.left + thumb_rect_.right) / 2 - thickness / 2;
    grip.right = grip.left + thickness;
  } else {
    grip.top = (thumb_rect_.top + thumb_rect_.bottom) / 2 - thickness / 2;
    grip.bottom = grip.top + thickness;
  }
  // The grip takes the thumb's state but never the lit-by-thumb fallback.
  PaintPart(render, rail_images_, thumb_state_, grip, false);
}

void ScrollBar::PaintChildren(IRenderContext* /*render*/, const UiRect& /*paint_rect*/) {}

// Each part's image set is cleared along with the base control's cache.
void ScrollBar::ClearImageCache() {
  Control::ClearImageCache();
  bk_images_.ClearCache();
  button1_images_.ClearCache();
  button2_images_.ClearCache();
  thumb_images_.ClearCache();
  rail_images_.ClearCache();
}

void ScrollBar::ForwardToOwner(EventArgs& event) {
  // Without an owner, the event is dropped.
  if (owner_ != nullptr) owner_->DispatchEvent(event);
}

void ScrollBar::PassMouseEvent(EventArgs& event) { ForwardToOwner(event); }

void ScrollBar::HandleEvent(EventArgs& event) {
  switch (event.Type) {
    // Focus and context-menu events stop here and reach neither the base control nor the owner.
    case kEventInternalSetFocus:
    case kEventInternalKillFocus:
    case kEventInternalMenu:
      return;
    // A double click counts as another press, so quick clicks on an arrow step each time.
    case kEventMouseButtonDown:
    case kEventPointDown:
    case kEventInternalDoubleClick:
      OnButtonDown(event);
      return;
    case kEventMouseButtonUp:
    case kEventPointUp:
      OnButtonUp(event);
      return;
    case kEventMouseMove:
    case kEventPointMove:
      OnPointerMove(event);
      return;
    // Hover updates the part states and is also passed on to the owner.
    case kEventMouseEnter:
      MouseEnter(event);
      ForwardToOwner(event);
      return;
    case kEventMouseLeave:
      MouseLeave(event);
      ForwardToOwner(event);
      return;
    case kEventSetCursor:
      // With kCursorHandIbeam the owner chooses the cursor; otherwise the bar sets a hand or an
      // arrow itself.
      if (cursor_type_ == kCursorHandIbeam) {
        ForwardToOwner(event);
      } else {
        platform::SetCursor(cursor_type_ == kCursorHand ? platform::CursorKind::kHand
                                                        : platform::CursorKind::kArrow);
      }
      return;
    // Any other event, such as a key or the wheel, goes to the owner.
    default:
      ForwardToOwner(event);
  }
}

void ScrollBar::OnButtonDown(EventArgs& event) {
  if (!enabled_) return;
  // Each press resets the drag and restarts the repeat timer before the hit part is known. The
  // same timer repeats held arrows and rail presses and moves a dragged thumb.
  drag_offset_ = 0;
  repeat_ticks_ = 0;
  repeat_flag_.Cancel();
  TimerManager::GetInstance()->AddTimer(repeat_flag_.GetWeakFlag(), [this] { OnRepeatTimer(); },
                                        kRepeatIntervalMs, -1);
  const UiPoint point = event.ptMouse;
  // Parts are tested in order: the arrow buttons, then the thumb, then the rail. A rail press
  // before the thumb pages back, and one after it pages forward.
  if (button1_rect_.Contains(point)) {
    button1_state_ = kControlStatePushed;
    StepLineBack();
  } else if (button2_rect_.Contains(point)) {
    button2_state_ = kControlStatePushed;
    StepLineForward();
  } else if (thumb_rect_.Contains(point)) {
    // A thumb press takes mouse focus and records the pointer and the position that the drag
    // offset is measured from.
    thumb_state_ = kControlStatePushed;
    SetMouseFocused(true);
    drag_start_point_ = point;
    drag_start_position_ = position_;
  } else if (horizontal_) {
    if (point.x < thumb_rect_.left) {
      StepPageBack();
    } else if (point.x > thumb_rect_.right) {
      StepPageForward();
    }
  } else {
    if (point.y < thumb_rect_.top) {
      StepPageBack();
    } else if (point.y > thumb_rect_.bottom) {
      StepPageForward();
    }
  }
  // The base press handling runs after the part logic.
  ButtonDown(event);
}

void ScrollBar::OnButtonUp(EventArgs& event) {
  drag_offset_ = 0;
  repeat_ticks_ = 0;
  repeat_flag_.Cancel();
  // Mouse focus here means a thumb drag. On release over the bar the thumb turns hot, otherwise
  // normal. This check must come before ButtonUp, which clears mouse focus.
  if (IsMouseFocused()) {
    thumb_state_ = rect_.Contains(event.ptMouse) ? kControlStateHot : kControlStateNormal;
  } else if (button1_state_ == kControlStatePushed) {
    button1_state_ = kControlStateNormal;
    Invalidate();
  } else if (button2_state_ == kControlStatePushed) {
    button2_state_ = kControlStateNormal;
    Invalidate();
  }
  ButtonUp(event);
}

// Dragging: the pointer's distance from the press, as a share of the free
// track, becomes a position offset; the position follows on the next tick.
void ScrollBar::OnPointerMove(const EventArgs& event) {
  if (!IsMouseFocused()) return;
  const UiRect thumb = thumb_rect_;
  // track is the distance the thumb can travel: the bar length minus the thumb minus the buttons.
  // Example: height 200, thumb 112 and two 16 px buttons give 56; a 28 px drag with range 100 then
  // gives an offset of 50.
  int64_t track = horizontal_ ? int64_t{rect_.Width()} - thumb.Width() : int64_t{rect_.Height()} - thumb.Height();
  if (show_button1_) track -= Thickness();
  if (show_button2_) track -= Thickness();
  // A thumb that fills the whole track cannot be dragged, and this check keeps the division
  // defined.
  if (track == 0) return;
  const int64_t moved = horizontal_ ? event.ptMouse.x - drag_start_point_.x : event.ptMouse.y - drag_start_point_.y;
  // As in the layout, the 128-bit product keeps a large range times the pointer distance from
  // overflowing.
  drag_offset_ = static_cast<int64_t>(static_cast<__int128>(moved) * range_ / track);
}

void ScrollBar::OnRepeatTimer() {
  ++repeat_ticks_;
  // While the thumb is pushed, every tick moves to drag_start_position_ + drag_offset_. With an
  // owner, this goes through the owner's SetScrollPos so the content moves and the bar's position
  // is set back.
  if (thumb_state_ == kControlStatePushed) {
    const int64_t target = drag_start_position_ + drag_offset_;
    if (owner_ != nullptr) {
      UiSize pos = owner_->GetScrollPos();
      if (horizontal_) {
        // The owner's position is an int, so the clamped target is narrowed.
        pos.cx = static_cast<int>(Clamp(target, range_));
      } else {
        pos.cy = static_cast<int>(Clamp(target, range_));
      }
      owner_->SetScrollPos(pos);
    } else if (target != position_) {
      SetScrollPos(target);
    }
    return;
  }
  // Held arrows and rail presses skip the first kRepeatDelayTicks ticks, about 250 ms at 50 ms per
  // tick, before repeating.
  if (repeat_ticks_ <= kRepeatDelayTicks) return;
  if (button1_state_ == kControlStatePushed) {
    StepLineBack();
  } else if (button2_state_ == kControlStatePushed) {
    StepLineForward();
  } else if (!IsAllZero(thumb_rect_)) {
    // Held on the rail: page towards the pointer until the thumb reaches it.
    const UiPoint cursor = CursorInWindow();
    if (horizontal_) {
      if (cursor.x < thumb_rect_.left) {
        StepPageBack();
      } else if (cursor.x > thumb_rect_.right) {
        StepPageForward();
      }
    } else {
      if (cursor.y < thumb_rect_.top) {
        StepPageBack();
      } else if (cursor.y > thumb_rect_.bottom) {
        StepPageForward();
      }
    }
  }
}

UiPoint ScrollBar::CursorInWindow() const {
  // Uses the system cursor converted to this window's client coordinates. If there is no native
  // window or either call fails, it falls back to the window's last mouse position; with no window
  // at all, it returns (0,0).
  if (window_ == nullptr) return UiPoint{};
  platform::Point point;
  if (window_->GetHWND() != nullptr && platform::GetCursorPos(&point) &&
      platform::ScreenToClient(window_->GetHWND(), &point)) {
    return point;
  }
  return window_->GetLastMousePos();
}

void ScrollBar::MoveOwnPosition(int64_t delta) {
  // The sum is clamped, so stepping past either end stops at 0 or at range_. A zero step does
  // nothing.
  if (delta == 0) return;
  SetScrollPos(Clamp(position_ + delta, range_));
}

void ScrollBar::StepLineBack() {
  // With an owner, -1 asks the owner to use its own scroll unit, and true animates the step.
  if (owner_ == nullptr) return MoveOwnPosition(-line_size_);
  if (horizontal_) {
    owner_->LineLeft(-1, true);
  } else {
    owner_->LineUp(-1, true);
  }
}

void ScrollBar::StepLineForward() {
  if (owner_ == nullptr) return MoveOwnPosition(line_size_);
  if (horizontal_) {
    owner_->LineRight(-1, true);
  } else {
    owner_->LineDown(-1, true);
  }
}

void ScrollBar::StepPageBack() {
  // Standing alone, a page is the bar's own length along its axis; with an owner, it is the
  // owner's page.
  if (owner_ == nullptr) return MoveOwnPosition(horizontal_ ? -rect_.Width() : -rect_.Height());
  if (horizontal_) {
    owner_->PageLeft();
  } else {
    owner_->PageUp();
  }
}

void ScrollBar::StepPageForward() {
  if (owner_ == nullptr) return MoveOwnPosition(horizontal_ ? rect_.Width() : rect_.Height());
  if (horizontal_) {
    owner_->PageRight();
  } else {
    owner_->PageDown();
  }
}

bool ScrollBar::MouseEnter(EventArgs& event) {
  // All three parts turn hot together, but only if the base control accepted the enter.
  if (!Control::MouseEnter(event)) return false;
  button1_state_ = button2_state_ = thumb_state_ = kControlStateHot;
  return true;
}

bool ScrollBar::MouseLeave(EventArgs& event) {
  if (!Control::MouseLeave(event)) return false;
  button1_state_ = button2_state_ = thumb_state_ = kControlStateNormal;
  return true;
}

bool ScrollBar::ButtonUp(EventArgs& event) {
  bool result = false;
  // Ends a thumb drag. Released over the bar, the bar becomes fully hot, is activated, and true is
  // returned; released elsewhere, it goes back to normal.
  if (IsMouseFocused()) {
    SetMouseFocused(false);
    Invalidate();
    if (rect_.Contains(event.ptMouse)) {
      state_ = kControlStateHot;
      hot_alpha_ = 255;
      Activate();
      result = true;
    } else {
      state_ = kControlStateNormal;
      hot_alpha_ = 0;
    }
  }
  // An owned auto-hide bar fades out when the button is released outside the owner's rect, for
  // example after a drag that left the box.
  if (owner_ != nullptr && auto_hide_ && !owner_->GetPos().Contains(event.ptMouse)) SetFadeVisible(false);
  return result;
}

}  // namespace ui
