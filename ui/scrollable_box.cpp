/*
 * Lays out and scrolls a box's children under optional vertical and horizontal ScrollBars that the
 * box creates and owns. A resize runs SetPos: it arranges the children, measures how far they
 * overflow, and lets ProcessScrollBar set each bar's range, which can lay the box out again around
 * the bar. Scroll positions are stored only in the bars: GetScrollPos reads them, and SetScrollPos
 * writes them, mirrors them into the box's scroll state, refreshes child image caches, repaints
 * and reports the change. Keys, the wheel and touch drags act on the vertical axis when it can
 * scroll, otherwise on the horizontal one.
 */
#include "ui/scrollable_box.h"

#include <algorithm>
#include <cstdlib>

#include "platform/window/window_messages.h"
#include "ui/attribute_value.h"
#include "ui/auto_clip.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/render/i_render_context.h"
#include "ui/scroll_bar.h"
#include "ui/window.h"

namespace ui {

namespace {

// Shifts a rect by (dx, dy) without changing its size.
UiRect Offset(UiRect rect, int dx, int dy) {
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;
  return rect;
}

// A missing bar and a bar with range 0 both count as unable to scroll.
bool HasRange(const ScrollBar* bar) { return bar != nullptr && bar->GetScrollRange() != 0; }

// Every box shares one first-paint image check, as every box starts with
// all images loaded.
bool g_first_paint_checked = false;

}  // namespace

ScrollableBox::ScrollableBox(Layout* layout) : Box(layout) {}

ScrollableBox::~ScrollableBox() {
  // Stops both animations before the box goes away.
  scroll_animation_.Stop();
  bounce_animation_.Stop();
}

void ScrollableBox::SetWindow(Window* window, Box* parent, bool init) {
  // The bars receive the window too, with this box as their parent, before the box itself does.
  if (v_bar_) v_bar_->SetWindow(window, this, false);
  if (h_bar_) h_bar_->SetWindow(window, this, false);
  Box::SetWindow(window, parent, init);
}

// Keeps the box's scroll state, which painting, hit testing and invalidation
// of the children read, in step with the bars.
void ScrollableBox::SyncScrollState() {
  // A flag is set only for a bar with a non-zero range; the offset is the pair of bar positions.
  vertical_scroll_range_ = HasRange(v_bar_.get());
  horizontal_scroll_range_ = HasRange(h_bar_.get());
  scroll_offset_ = GetScrollPos();
}

// Children are laid out inside the box minus its padding.
UiRect ScrollableBox::ContentRect() const { return GetPosWithoutPadding(); }

void ScrollableBox::SetPos(UiRect rect) {
  // With hold_end_, a box that was scrolled to the bottom before the resize is scrolled to the new
  // bottom after it: position 300 of range 300 becomes 500 when the range grows to 500.
  const bool at_end = hold_end_ && HasRange(v_bar_.get()) && v_bar_->GetScrollPos() == v_bar_->GetScrollRange();
  ArrangeAndUpdateScrollBars(rect);
  if (at_end && HasRange(v_bar_.get())) EndDown(false, false);
}

void ScrollableBox::ArrangeAndUpdateScrollBars(UiRect rect) {
  // If the box is destroyed during Control::SetPos, the weak flag expires and the method returns
  // before touching members.
  std::weak_ptr<kbase::WeakFlag> alive = GetWeakFlag();
  Control::SetPos(rect);
  if (alive.expired()) return;
  // The vertical bar is processed first, each against the size the arranged children need along
  // its axis; the box's scroll state is then refreshed from the bars.
  const UiSize needed = CalcRequiredSize(ContentRect());
  ProcessVScrollBar(rect_, needed.cy);
  ProcessHScrollBar(rect_, needed.cx);
  SyncScrollState();
}

UiSize ScrollableBox::CalcRequiredSize(UiRect content_rect) {
  // With no children nothing is needed, so both sizes are 0.
  if (items_.empty()) return UiSize{};
  // Unless the bars float over the content, a bar that can scroll takes its thickness from the
  // content area before the children are arranged.
  if (!scroll_bar_float_) {
    if (HasRange(v_bar_.get())) content_rect.right -= v_bar_->GetFixedWidth();
    if (HasRange(h_bar_.get())) content_rect.bottom -= h_bar_->GetFixedHeight();
  }
  const UiSize needed = layout_->ArrangeChildren(items_, content_rect);
  // Offsets are rebuilt only for axes that can scroll; otherwise they stay empty.
  child_offsets_.clear();
  if (HasRange(v_bar_.get())) RebuildChildOffsets(true);
  if (HasRange(h_bar_.get())) RebuildChildOffsets(false);
  return needed;
}

// Records where each child starts along one axis, as the running sum of child sizes plus the
// layout's child margin. Heights 40, 60 and 20 with margin 4 give offsets 0, 44 and 108.
void ScrollableBox::RebuildChildOffsets(bool vertical) {
  child_offsets_.clear();
  int offset = 0;
  const int margin = layout_->GetChildMargin();
  for (size_t i = 0; i < items_.size(); ++i) {
    child_offsets_.push_back(offset);
    const UiRect pos = items_[i]->GetPos();
    offset += (vertical ? pos.Height() : pos.Width()) + margin;
  }
}

// The vertical bar sits against the right edge, inset by scroll_bar_padding_, one bar width wide.
// It measures against the box height less the layout padding: a 300-tall box with 10 padding top
// and bottom has 280 available, so 500 needed gives a range of 220.
void ScrollableBox::ProcessVScrollBar(UiRect rect, int needed_height) {
  if (!v_bar_) return;
  const UiRect padding = layout_->GetPadding();
  const UiRect place{rect.right - scroll_bar_padding_.right - v_bar_->GetFixedWidth(),
                     rect.top + scroll_bar_padding_.top, rect.right - scroll_bar_padding_.right,
                     rect.bottom - scroll_bar_padding_.bottom};
  ProcessScrollBar(v_bar_.get(), rect.Height() - padding.top - padding.bottom, needed_height, place);
}

// The horizontal bar works the same way, along the bottom edge and against the box width.
void ScrollableBox::ProcessHScrollBar(UiRect rect, int needed_width) {
  if (!h_bar_) return;
  const UiRect padding = layout_->GetPadding();
  const UiRect place{rect.left + scroll_bar_padding_.left,
                     rect.bottom - scroll_bar_padding_.bottom - h_bar_->GetFixedHeight(),
                     rect.right - scroll_bar_padding_.right, rect.bottom - scroll_bar_padding_.bottom};
  ProcessScrollBar(h_bar_.get(), rect.Width() - padding.left - padding.right, needed_width, place);
}

// One bar against the content along its axis: a first overflow gives the bar
// its range and lays the box out again around it; a changed overflow changes
// the range; content that fits hides the bar.
void ScrollableBox::ProcessScrollBar(ScrollBar* bar, int available, int needed, const UiRect& place) {
  const int diff = needed - available;
  // On first overflow, the range is the overflow and the position starts at 0. The box is then
  // laid out again with rearranging_ set, so that the nested pass places and sizes the bar instead
  // of hiding it.
  if (available < needed && bar->GetScrollRange() == 0) {
    bar->SetScrollRange(diff);
    bar->SetScrollPos(0);
    SyncScrollState();
    rearranging_ = true;
    SetPos(rect_);
    rearranging_ = false;
    return;
  }
  // A bar with no range whose content fits is left as it is.
  if (bar->GetScrollRange() == 0) return;
  if (diff > 0 || rearranging_) {
    bar->SetPos(place);
    // An unchanged range needs no further layout.
    if (bar->GetScrollRange() == diff) return;
    const int64_t old_position = bar->GetScrollPos();
    // If the new range clamped the position down, the content moved, so the state is synced and
    // the box is laid out again; for example, position 200 with a range shrinking to 120.
    // Otherwise nothing more happens.
    bar->SetScrollRange(std::abs(diff));
    if (bar->GetScrollRange() == 0) bar->SetScrollPos(0);
    if (bar->GetScrollPos() >= old_position) return;
  } else {
    // The content now fits, so the bar is reset and hidden, and the relayout below gives its space
    // back to the children.
    bar->SetScrollPos(0);
    bar->SetScrollRange(0);
    bar->SetVisible(false);
  }
  SyncScrollState();
  SetPos(rect_);
}

UiSize ScrollableBox::GetScrollPos() const {
  UiSize pos;
  // Bar positions are int64_t but are returned as int; a missing bar reads as 0.
  if (v_bar_) pos.cy = static_cast<int>(v_bar_->GetScrollPos());
  if (h_bar_) pos.cx = static_cast<int>(h_bar_->GetScrollPos());
  return pos;
}

UiSize ScrollableBox::GetScrollRange() const {
  UiSize range;
  if (v_bar_) range.cy = static_cast<int>(v_bar_->GetScrollRange());
  if (h_bar_) range.cx = static_cast<int>(h_bar_->GetScrollRange());
  return range;
}

void ScrollableBox::SetScrollPos(UiSize position) {
  const UiSize range = GetScrollRange();
  // Only an out-of-range vertical value stops the running line animation, which ends an animated
  // step at the edge. Both axes end up clamped to [0, range].
  if (position.cy < 0 || position.cy > range.cy) {
    position.cy = std::clamp(position.cy, 0, std::max(range.cy, 0));
    scroll_animation_.Stop();
  }
  const UiSize old = GetScrollPos();
  // Bars without a range are left untouched.
  if (HasRange(v_bar_.get())) v_bar_->SetScrollPos(position.cy);
  if (HasRange(h_bar_.get())) h_bar_->SetScrollPos(std::clamp(position.cx, 0, std::max(range.cx, 0)));
  const UiSize now = GetScrollPos();
  const int dy = now.cy - old.cy;
  const int dx = now.cx - old.cx;
  // If nothing changed, there is no repaint and no scroll event.
  if (dx == 0 && dy == 0) return;
  SyncScrollState();
  // The vertical change decides which way UpdateImageCacheWindow walks the children.
  UpdateImageCacheWindow(dy);
  Invalidate();
  DispatchScrollChange();
}

void ScrollableBox::DispatchScrollChange() {
  // No event is sent without a window or while scroll_change_suppressed_ is set; the
  // animation-done handlers clear that flag.
  if (window_ == nullptr || scroll_change_suppressed_) return;
  EventArgs event;
  event.Type = kEventScrollChange;
  event.pSender = this;
  event.ptMouse = window_->GetLastMousePos();
  DispatchEvent(event);
}

// Children near the view keep their decoded images; far ones let them go.
void ScrollableBox::UpdateImageCacheWindow(int direction) {
  const UiSize pos = GetScrollPos();
  const UiPoint offset = GetRenderOffset();
  // area is the visible rect moved into the children's coordinates by the scroll position and
  // render offset, then grown by kImageCacheMargin above and below.
  UiRect area = Offset(rect_, pos.cx + offset.x, pos.cy + offset.y);
  area.top -= kImageCacheMargin;
  area.bottom += kImageCacheMargin;
  const size_t count = items_.size();
  for (size_t n = 0; n < count; ++n) {
    // A downward change walks the children first to last; any other change walks them last to
    // first.
    Control* child = items_[direction > 0 ? n : count - 1 - n];
    // Hidden and floating children keep their cache as it is.
    if (!child->IsVisible() || child->IsFloat()) continue;
    if (RectsMeet(child->GetPos(), area)) {
      child->LoadImageCache();
    } else {
      child->UnloadImageCache();
    }
  }
}

void ScrollableBox::SetScrollPosY(int y) { SetScrollPos(UiSize{GetScrollPos().cx, y}); }
void ScrollableBox::SetScrollPosX(int x) { SetScrollPos(UiSize{x, GetScrollPos().cy}); }
void ScrollableBox::OnVScrollAnimationDone() { scroll_change_suppressed_ = false; }
void ScrollableBox::OnHScrollAnimationDone() { scroll_change_suppressed_ = false; }

// Consecutive steps while one runs add to its end value, so quick wheel
// notches add up instead of restarting from the current position.
void ScrollableBox::AnimateLine(bool vertical, int end_value) {
  const int current = vertical ? GetScrollPos().cy : GetScrollPos().cx;
  scroll_animation_.SetStartValue(current);
  scroll_animation_.SetEndValue(end_value);
  scroll_animation_.SetSpeedUpRatio(0);
  scroll_animation_.SetSpeedDownRatio(0.5);
  scroll_animation_.SetSlowDownAcceleration(-0.012);
  scroll_animation_.SetTotalMillSeconds(-1);
  if (vertical) {
    // Each frame writes the value as the scroll position on the chosen axis; completion clears
    // scroll_change_suppressed_.
    scroll_animation_.SetCallback(WrapWeak([this](int value) { SetScrollPosY(value); }));
    scroll_animation_.SetCompleteCallback(WrapWeak([this] { OnVScrollAnimationDone(); }));
  } else {
    scroll_animation_.SetCallback(WrapWeak([this](int value) { SetScrollPosX(value); }));
    scroll_animation_.SetCompleteCallback(WrapWeak([this] { OnHScrollAnimationDone(); }));
  }
  scroll_animation_.Restart();
}

// A line back (-1) or forward (+1) along one axis; -1 as the amount means
// the axis' scroll unit.
void ScrollableBox::LineStep(bool vertical, int direction, int amount, bool animated) {
  if (amount == -1) amount = vertical ? ver_scroll_unit_ : hor_scroll_unit_;
  const UiSize now = GetScrollPos();
  const int pos = vertical ? now.cy : now.cx;
  // Nothing happens at 0 going back, or at the range going forward.
  if (direction < 0 && pos < 1) return;
  if (direction > 0 && pos >= (vertical ? GetScrollRange().cy : GetScrollRange().cx)) return;
  if (!animated) {
    // Without animation, a step back stops at 0, and a step forward relies on SetScrollPos to
    // clamp at the range.
    const int target = direction < 0 ? std::max(pos - amount, 0) : pos + amount;
    SetScrollPos(vertical ? UiSize{now.cx, target} : UiSize{target, now.cy});
    return;
  }
  int end = pos + direction * amount;
  const int running_end = scroll_animation_.GetEndValue();
  // A running animation whose end already lies ahead in this direction is extended from that end:
  // at 100 with unit 30 and a run heading to 130, another step forward ends at 160 rather than
  // 130.
  if (scroll_animation_.IsPlaying() && (direction < 0 ? running_end <= pos : running_end >= pos)) {
    end = running_end + direction * amount;
  }
  AnimateLine(vertical, end);
}

void ScrollableBox::LineUp(int amount, bool animated) { LineStep(true, -1, amount, animated); }
void ScrollableBox::LineDown(int amount, bool animated) { LineStep(true, 1, amount, animated); }
void ScrollableBox::LineLeft(int amount, bool animated) { LineStep(false, -1, amount, animated); }
void ScrollableBox::LineRight(int amount, bool animated) { LineStep(false, 1, amount, animated); }

// A vertical page is the padded height, less the horizontal bar when that bar can scroll: 400 tall
// with padding 10 and 10 and a 16 px bar gives 364.
int ScrollableBox::VerticalPage() const {
  const UiRect padding = layout_->GetPadding();
  int page = rect_.Height() - padding.top - padding.bottom;
  if (HasRange(h_bar_.get())) page -= h_bar_->GetFixedHeight();
  return page;
}

// A horizontal page is the padded width; the vertical bar is not subtracted.
int ScrollableBox::HorizontalPage() const {
  const UiRect padding = layout_->GetPadding();
  return rect_.Width() - padding.left - padding.right;
}

// Paging past either end is clamped by SetScrollPos.
void ScrollableBox::PageUp() { SetScrollPos(UiSize{GetScrollPos().cx, GetScrollPos().cy - VerticalPage()}); }
void ScrollableBox::PageDown() { SetScrollPos(UiSize{GetScrollPos().cx, GetScrollPos().cy + VerticalPage()}); }
void ScrollableBox::PageLeft() { SetScrollPos(UiSize{GetScrollPos().cx - HorizontalPage(), GetScrollPos().cy}); }
void ScrollableBox::PageRight() { SetScrollPos(UiSize{GetScrollPos().cx + HorizontalPage(), GetScrollPos().cy}); }

void ScrollableBox::HomeUp() { SetScrollPos(UiSize{GetScrollPos().cx, 0}); }
void ScrollableBox::HomeLeft() { SetScrollPos(UiSize{0, GetScrollPos().cy}); }
void ScrollableBox::EndRight() { SetScrollPos(UiSize{GetScrollRange().cx, GetScrollPos().cy}); }

void ScrollableBox::EndDown(bool arrange, bool bounce) {
  // arrange lays the box out first so the range is current. bounce slides the content with a
  // render offset while the position jumps to the end.
  if (arrange) ArrangeAndUpdateScrollBars(rect_);
  if (bounce && HasRange(v_bar_.get())) {
    const int range = GetScrollRange().cy;
    // remaining is the distance still to go, counting any bounce already in progress. Range 500,
    // position 300, render offset 0 and bounce end 0 give 200, so the offset animates from -200 to
    // 0.
    const int remaining = bounce_animation_.GetEndValue() + range - GetRenderOffset().y - GetScrollPos().cy;
    if (remaining > 0) {
      bounce_animation_.SetStartValue(-remaining);
      bounce_animation_.SetEndValue(0);
      bounce_animation_.SetSpeedUpRatio(0.3);
      bounce_animation_.SetSpeedUpAcceleration(0.003);
      bounce_animation_.SetSpeedDownRatio(0.7);
      bounce_animation_.SetTotalMillSeconds(-1);
      // The bounce is capped at kBounceMaxMillSeconds however far the jump is.
      bounce_animation_.SetMaxTotalMillSeconds(kBounceMaxMillSeconds);
      bounce_animation_.SetCallback(WrapWeak([this](int value) { SetRenderOffsetY(value); }));
      bounce_animation_.Restart();
    }
  }
  // The jump to the end happens at once, with or without a bounce.
  SetScrollPos(UiSize{GetScrollPos().cx, GetScrollRange().cy});
}

void ScrollableBox::ScrollUpBy(int amount) {
  const UiSize pos = GetScrollPos();
  // Touch drags step through these methods. Each returns early at its edge, and SetScrollPos
  // clamps any overshoot.
  if (pos.cy < 1) return;
  SetScrollPos(UiSize{pos.cx, pos.cy - amount});
}

void ScrollableBox::ScrollDownBy(int amount) {
  const UiSize pos = GetScrollPos();
  if (pos.cy >= GetScrollRange().cy) return;
  SetScrollPos(UiSize{pos.cx, pos.cy + amount});
}

std::unique_ptr<ScrollBar> ScrollableBox::MakeBar(bool horizontal) {
  // A new bar starts hidden with no range and owned by this box, and it is styled by the class
  // vscrollbar or hscrollbar.
  auto bar = std::make_unique<ScrollBar>();
  bar->SetVisible(false);
  bar->SetScrollRange(0);
  bar->SetOwner(this);
  bar->SetWindow(window_, nullptr, false);
  bar->SetClass(horizontal ? u"hscrollbar" : u"vscrollbar");
  if (horizontal) {
    bar->SetHorizontal(true);
    // If the horizontal bar still has no height after styling, it gets the default thickness
    // across its axis and no fixed width.
    if (bar->GetFixedHeight() == 0) {
      bar->SetFixedWidth(0, false, false);
      bar->SetFixedHeight(ScrollBar::kDefaultThickness, false);
    }
  }
  return bar;
}

void ScrollableBox::EnableScrollBar(bool vertical, bool horizontal) {
  // Each bar is created or destroyed to match its flag; an existing bar whose flag stays on keeps
  // its range and position. The box is then synced and arranged again.
  if (vertical && !v_bar_) {
    v_bar_ = MakeBar(false);
  } else if (!vertical && v_bar_) {
    v_bar_.reset();
  }
  if (horizontal && !h_bar_) {
    h_bar_ = MakeBar(true);
  } else if (!horizontal && h_bar_) {
    h_bar_.reset();
  }
  SyncScrollState();
  Arrange();
}

ScrollBar* ScrollableBox::GetVScrollBar() const { return v_bar_.get(); }
ScrollBar* ScrollableBox::GetHScrollBar() const { return h_bar_.get(); }

void ScrollableBox::SetMouseEnabled(bool enabled) {
  // Mouse input is switched on or off for both bars and the box together.
  if (v_bar_) v_bar_->SetMouseEnabled(enabled);
  if (h_bar_) h_bar_->SetMouseEnabled(enabled);
  Box::SetMouseEnabled(enabled);
}

Control* ScrollableBox::FindControl(FindControlProc proc, void* data, unsigned flags, UiPoint scroll_offset) {
  if ((flags & kFindVisible) != 0 && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) != 0 && !IsEnabled()) return nullptr;
  // In a hit test, a point outside the box finds nothing. When mouse_child_ is off the children
  // are skipped, and a bar is tried first, then the box itself.
  if ((flags & kFindHitTest) != 0) {
    if (!rect_.Contains(*static_cast<UiPoint*>(data))) return nullptr;
    if (!mouse_child_) {
      Control* found = nullptr;
      if (v_bar_) found = v_bar_->FindControl(proc, data, flags);
      if (found == nullptr && h_bar_) found = h_bar_->FindControl(proc, data, flags);
      if (found == nullptr) found = Control::FindControl(proc, data, flags);
      return found;
    }
  }
  // Otherwise the bars are searched before the children, so a bar over the content wins.
  if (v_bar_) {
    if (Control* found = v_bar_->FindControl(proc, data, flags)) return found;
  }
  if (h_bar_) {
    if (Control* found = h_bar_->FindControl(proc, data, flags)) return found;
  }
  (void)scroll_offset;
  // The scroll_offset argument is ignored; children are searched with this box's own scroll
  // position.
  const UiSize pos = GetScrollPos();
  return Box::FindControl(proc, data, flags, UiPoint{pos.cx, pos.cy});
}

void ScrollableBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // Scroll attributes are handled here first; any other name goes to the base box.
  if (!Attributes().Apply(*this, name, value)) Box::SetAttribute(name, value);
}

const AttributeTable<ScrollableBox>& ScrollableBox::Attributes() {
  using S = const std::u16string&;
  // vscrollbar and hscrollbar leave the other axis' bar as it is, and only the exact string "true"
  // turns a bar on.
  static const AttributeTable<ScrollableBox> kTable{
      {u"vscrollbar",
       [](ScrollableBox& c, S, S v) { c.EnableScrollBar(v == u"true", c.h_bar_ != nullptr); }},
      {u"vscrollbarstyle",
       [](ScrollableBox& c, S, S v) {
         // A style attribute creates its bar if needed, then applies the style's attribute list to
         // that bar.
         c.EnableScrollBar(true, c.h_bar_ != nullptr);
         c.v_bar_->ApplyAttributeList(v);
       }},
      {u"hscrollbar",
       [](ScrollableBox& c, S, S v) { c.EnableScrollBar(c.v_bar_ != nullptr, v == u"true"); }},
      {u"hscrollbarstyle",
       [](ScrollableBox& c, S, S v) {
         c.EnableScrollBar(c.v_bar_ != nullptr, true);
         c.h_bar_->ApplyAttributeList(v);
       }},
      {u"scrollbarpadding",
       [](ScrollableBox& c, S, S v) { c.scroll_bar_padding_ = ParseScaledRectValue(v); }},
      {u"vscrollunit", [](ScrollableBox& c, S, S v) { c.ver_scroll_unit_ = ParseScaledIntValue(v); }},
      {u"hscrollunit", [](ScrollableBox& c, S, S v) { c.hor_scroll_unit_ = ParseScaledIntValue(v); }},
      {u"scrollbarfloat",
       [](ScrollableBox& c, S, S v) { c.scroll_bar_float_ = ParseBoolValue(v); }},
      {u"defaultdisplayscrollbar",
       [](ScrollableBox& c, S, S v) { c.default_display_scroll_bar_ = ParseBoolValue(v); }},
      {u"holdend", [](ScrollableBox& c, S, S v) { c.hold_end_ = ParseBoolValue(v); }},
  };
  return kTable;
}

void ScrollableBox::PaintChildren(IRenderContext* render, const UiRect& paint_rect) {
  // Nothing is painted when the dirty area misses the box.
  if (!RectsMeet(paint_rect, rect_)) return;
  if (!g_first_paint_checked) {
    g_first_paint_checked = true;
    UpdateImageCacheWindow(1);
  }
  const UiSize pos = GetScrollPos();
  const UiPoint render_offset = GetRenderOffset();
  const UiRect content = ContentRect();
  for (Control* child : items_) {
    if (!child->IsVisible()) continue;
    // Floating children are painted in their own place, without clipping or a scroll shift.
    if (child->IsFloat()) {
      child->Paint(render, paint_rect);
      continue;
    }
    // Other children are clipped to the content rect and painted with the window origin moved by
    // the scroll position. Each gets the content rect shifted into its coordinates as its paint
    // rect, and the origin is restored after each child.
    AutoClip clip(render, content);
    const UiPoint old_origin = render->OffsetWindowOrg(UiPoint{pos.cx, pos.cy});
    child->Paint(render, Offset(content, pos.cx + render_offset.x, pos.cy + render_offset.y));
    render->SetWindowOrg(old_origin);
  }
  // The bars are painted after the children, horizontal first, so they draw over the content.
  if (h_bar_ && h_bar_->IsVisible()) h_bar_->Paint(render, paint_rect);
  if (v_bar_ && v_bar_->IsVisible()) v_bar_->Paint(render, paint_rect);
}

void ScrollableBox::ClearImageCache() {
  Box::ClearImageCache();
  if (v_bar_) v_bar_->ClearImageCache();
  if (h_bar_) h_bar_->ClearImageCache();
}

bool ScrollableBox::HandleVerticalInput(EventArgs& event) {
  // Returns true when the event was used, so HandleEvent does not pass it on to the base box.
  switch (event.Type) {
    case kEventKeyDown:
      if (!IsKeyboardEnabled()) return false;
      switch (event.chKey) {
        case platform::VK_PRIOR: PageUp(); return true;
        case platform::VK_NEXT: PageDown(); return true;
        // End arranges the box first and bounces; Home jumps without animation.
        case platform::VK_END: EndDown(true, true); return true;
        case platform::VK_HOME: HomeUp(); return true;
        case platform::VK_UP: LineUp(ver_scroll_unit_, true); return true;
        case platform::VK_DOWN: LineDown(ver_scroll_unit_, true); return true;
        default: return false;
      }
    case kEventMouseScrollWheel: {
      if (!wheel_enabled_) return false;
      // The wheel delta is carried in wParam. A positive delta scrolls up by that amount; anything
      // else scrolls down.
      const int delta = static_cast<int>(static_cast<platform::LPARAM>(event.wParam));
      if (delta >= 1) {
        LineUp(delta, true);
      } else {
        LineDown(-delta, true);
      }
      return true;
    }
    case kEventTouchDown:
    case kEventPointDown:
      if (!IsEnabled()) return false;
      // A touch or pointer press starts a drag by taking mouse focus.
      SetMouseFocused(true);
      drag_point_ = event.ptMouse;
      return true;
    case kEventTouchMove:
    case kEventPointMove: {
      if (!IsMouseFocused()) return false;
      // Each move is measured from the previous one, so steps are incremental. A press at y 200
      // followed by a move to 230 calls ScrollUpBy(30), so dragging down brings earlier content
      // into view.
      const int dy = event.ptMouse.y - drag_point_.y;
      if (dy == 0) return true;
      drag_point_ = event.ptMouse;
      if (dy >= 1) {
        ScrollUpBy(dy);
      } else {
        ScrollDownBy(-dy);
      }
      return true;
    }
    case kEventTouchUp:
    case kEventPointUp:
      if (!IsMouseFocused()) return false;
      SetMouseFocused(false);
      drag_point_ = event.ptMouse;
      return true;
    default:
      return false;
  }
}

bool ScrollableBox::HandleHorizontalInput(EventArgs& event) {
  // On this axis the Up and Down arrows step left and right, and a positive wheel delta scrolls
  // left; touch is not handled here.
  switch (event.Type) {
    case kEventKeyDown:
      if (!IsKeyboardEnabled()) return false;
      switch (event.chKey) {
        case platform::VK_PRIOR: PageLeft(); return true;
        case platform::VK_NEXT: PageRight(); return true;
        case platform::VK_END: EndRight(); return true;
        case platform::VK_HOME: HomeLeft(); return true;
        case platform::VK_UP: LineLeft(hor_scroll_unit_, true); return true;
        case platform::VK_DOWN: LineRight(hor_scroll_unit_, true); return true;
        default: return false;
      }
    case kEventMouseScrollWheel: {
      if (!wheel_enabled_) return false;
      const int delta = static_cast<int>(static_cast<platform::LPARAM>(event.wParam));
      if (delta >= 1) {
        LineLeft(delta, true);
      } else {
        LineRight(-delta, true);
      }
      return true;
    }
    default:
      return false;
  }
}

void ScrollableBox::HandleEvent(EventArgs& event) {
  // The vertical axis wins when it can scroll and its bar is enabled; only otherwise is the
  // horizontal one tried. Events neither handler uses reach the base box.
  if (HasRange(v_bar_.get()) && v_bar_->IsEnabled()) {
    if (HandleVerticalInput(event)) return;
  } else if (HasRange(h_bar_.get()) && h_bar_->IsEnabled()) {
    if (HandleHorizontalInput(event)) return;
  }
  Box::HandleEvent(event);
}

bool ScrollableBox::MouseEnter(EventArgs& event) {
  if (!Box::MouseEnter(event)) return false;
  // Auto-hide bars that can scroll fade in when the pointer enters the box.
  for (ScrollBar* bar : {v_bar_.get(), h_bar_.get()}) {
    if (HasRange(bar) && bar->IsEnabled() && bar->IsAutoHideScroll()) bar->SetFadeVisible(true);
  }
  return true;
}

bool ScrollableBox::MouseLeave(EventArgs& event) {
  if (!Box::MouseLeave(event)) return false;
  // On leave, they fade out only while their thumb is in the normal state, so a hovered or dragged
  // thumb keeps its bar shown.
  for (ScrollBar* bar : {v_bar_.get(), h_bar_.get()}) {
    if (HasRange(bar) && bar->IsEnabled() && bar->IsAutoHideScroll() &&
        bar->GetThumbState() == kControlStateNormal) {
      bar->SetFadeVisible(false);
    }
  }
  return true;
}

}  // namespace ui
