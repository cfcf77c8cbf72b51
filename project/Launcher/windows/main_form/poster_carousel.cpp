/*
 * Drives the poster carousel. Init binds the controls, starts a repeating timer and builds one
 * page and one dot per poster. On each tick, when the window is on screen and no skip is pending,
 * ShowNextPage moves to the next page with animation. Dot and arrow handlers jump directly and set
 * the skip count. SelectPage is the one place that scrolls the list, marks the dots and enables
 * the arrows. The tick advances from current_page_, while the arrows read the dot list's
 * selection.
 */
#include "project/Launcher/windows/main_form/poster_carousel.h"

#include "platform/window/window_api.h"
#include "project/Launcher/windows/main_form/scroll_dot.h"
#include "project/Launcher/windows/main_form/scroll_page.h"
#include "ui/controls/button.h"
#include "ui/controls/list_box.h"
#include "ui/global_manager.h"
#include "ui/scroll_bar.h"
#include "ui/timer_manager.h"
#include "ui/window.h"

namespace MainComponents {

void PosterCarousel::Init(ui::Window* window, const std::vector<PosterEntry>& posters) {
  // Kept for WindowShown, and as the before-Init check in SetWindowShown.
  window_ = window;
  pages_ = dynamic_cast<ui::ListBox*>(window->FindControlByName(u"scroll_pages"));
  if (pages_ != nullptr) {
    // Only the carousel moves the pages: no bar, no keys, no wheel.
    if (ui::ScrollBar* bar = pages_->GetHScrollBar()) bar->SetInternalVisible(false);
    pages_->SetKeyboardEnabled(false);
    pages_->SetMouseWheelEnabled(false);
  }
  dots_ = dynamic_cast<ui::ListBox*>(window->FindControlByName(u"dot_list"));
  if (dots_ != nullptr) {
    dots_->AttachEvent(ui::kEventSelect,
                       handler_flag_.WrapWeak([this](ui::EventArgs* event) { return OnDotSelect(event); }));
  }
  left_ = dynamic_cast<ui::Button*>(window->FindControlByName(u"btn_scroll_left"));
  if (left_ != nullptr) {
    left_->AttachClick(handler_flag_.WrapWeak([this](ui::EventArgs* event) { return OnScrollLeftClick(event); }));
  }
  right_ = dynamic_cast<ui::Button*>(window->FindControlByName(u"btn_scroll_right"));
  if (right_ != nullptr) {
    right_->AttachClick(handler_flag_.WrapWeak([this](ui::EventArgs* event) { return OnScrollRightClick(event); }));
  }
  current_page_ = -1;
  skip_count_ = -1;
  // The tick starts before the pages exist; with no pages, ShowNextPage does nothing.
  StartTick();
  Build(posters);
}

void PosterCarousel::StartTick() {
  // Cancelling the flag first ends any tick added earlier under it, so a restart never leaves two
  // timers firing. The timer added next keeps repeating until the flag is cancelled again.
  tick_flag_.Cancel();
  ui::TimerManager::GetInstance()->AddTimer(tick_flag_.GetWeakFlag(), [this] { Tick(); }, kTickIntervalMs, -1);
  ticking_ = true;
}

void PosterCarousel::SetWindowShown(bool shown) {
  // A repeated notice with no change (shown while ticking, hidden while stopped) is ignored, so it
  // never restarts the interval.
  if (window_ == nullptr || stopped_ || shown == ticking_) return;
  if (shown) {
    StartTick();
  } else {
    tick_flag_.Cancel();
    ticking_ = false;
  }
}

int32_t PosterCarousel::page_count() const { return pages_ != nullptr ? pages_->GetCount() : 0; }

ScrollPage* PosterCarousel::PageAt(int32_t index) const {
  return pages_ != nullptr ? dynamic_cast<ScrollPage*>(pages_->GetItemAt(static_cast<size_t>(index))) : nullptr;
}

void PosterCarousel::Clear() {
  if (pages_ == nullptr || dots_ == nullptr) return;
  dots_->RemoveAll();
  for (int32_t i = 0; i < pages_->GetCount(); ++i) {
    // Each page drops its image and link before removal, so a late press on it opens nothing.
    if (ScrollPage* page = PageAt(i)) page->Forget();
  }
  pages_->RemoveAll();
  // With -1, the next automatic turn goes to page 0: (-1 + 1) % count.
  current_page_ = -1;
  skip_count_ = -1;
}

void PosterCarousel::Build(const std::vector<PosterEntry>& posters) {
  if (pages_ == nullptr || dots_ == nullptr) return;
  Clear();
  for (size_t i = 0; i < posters.size(); ++i) {
    auto* dot = new ScrollDot;
    ui::GlobalManager::FillBoxWithCache(dot, ScrollDot::kLayoutFile, nullptr);
    dots_->AddAt(dot, i);
    dot->Init();
    auto* page = new ScrollPage;
    ui::GlobalManager::FillBoxWithCache(page, ScrollPage::kLayoutFile, nullptr);
    pages_->AddAt(page, i);
    page->Init(posters[i].image, posters[i].linkKey, opener_);
  }
  for (ui::Button* arrow : {left_, right_}) {
    // The arrows show only when there is a poster; whether they are enabled is set by SelectPage.
    if (arrow != nullptr) arrow->SetFadeVisible(!posters.empty());
  }
  // No animation, so a rebuild jumps straight to the first page.
  if (!posters.empty()) SelectPage(0, false);
}

void PosterCarousel::SelectPage(int32_t index, bool animate) {
  if (pages_ == nullptr || dots_ == nullptr) return;
  // The count comes from the dots; Build keeps both lists the same size.
  const int32_t count = dots_->GetCount();
  if (index < 0 || index >= count) return;
  // The dot follows the page without taking the keyboard focus: the timer's
  // turn must not pull the focus to this window, away from the control that
  // has it, a box over the window or another program.
  dots_->SelectItem(index, false, false);
  for (int32_t i = 0; i < count; ++i) {
    if (auto* dot = dynamic_cast<ScrollDot*>(dots_->GetItemAt(static_cast<size_t>(i)))) dot->ShowCurrent(i == index);
  }
  // Each page is one horizontal scroll unit wide. With a unit of 600, page 2 sits at 1200, and
  // from a position of 600 the list moves 600 to the right. Equal positions take the left branch
  // with a distance of 0.
  const int target = index * pages_->GetHorScrollUnit();
  const int current = pages_->GetScrollPos().cx;
  if (target > current) {
    pages_->LineRight(target - current, animate);
  } else {
    pages_->LineLeft(current - target, animate);
  }
  current_page_ = index;
  // With three pages, index 0 gives left off and right on, index 2 gives left on and right off,
  // and a single page disables both.
  const bool several = count > 1;
  if (left_ != nullptr) left_->SetEnabled(several && index > 0);
  if (right_ != nullptr) right_->SetEnabled(several && index < count - 1);
}

bool PosterCarousel::WindowShown() const {
  if (window_ == nullptr) return false;
  const platform::HWND hwnd = window_->GetHWND();
  return platform::IsWindowVisible(hwnd) && !platform::IsIconic(hwnd);
}

void PosterCarousel::Tick() {
  // A tick on a hidden or minimised window neither turns a page nor lowers the skip count.
  if (!WindowShown()) return;
  // After a choice, skip_count_ is 3, and ticks take it to 2, 1, 0 and -1. The fifth tick
  // advances, so the page stays for 8 to 10 seconds.
  if (skip_count_ < 0) {
    ShowNextPage();
  } else {
    --skip_count_;
  }
}

void PosterCarousel::ShowNextPage() {
  if (pages_ == nullptr || dots_ == nullptr) return;
  const int32_t count = pages_->GetCount();
  // Wraps around: with four pages, page 3 is followed by page 0.
  if (count > 0) SelectPage((current_page_ + 1) % count, true);
}

bool PosterCarousel::OnDotSelect(ui::EventArgs* event) {
  // Only the dot list's own select event is taken.
  if (pages_ == nullptr || dots_ == nullptr || event->Type != ui::kEventSelect || event->pSender != dots_) {
    return false;
  }
  const int32_t chosen = dots_->GetCurSel();
  if (chosen >= 0 && chosen < dots_->GetCount()) {
    SelectPage(chosen, true);
    // Any choice restarts the wait, even one made during an earlier wait.
    skip_count_ = kSkipTicksAfterChoice;
  }
  return false;
}

bool PosterCarousel::OnScrollLeftClick(ui::EventArgs* /*event*/) {
  if (dots_ == nullptr) return true;
  // The arrows go by the dots' selection, which SelectPage sets together with current_page_.
  const int32_t current = dots_->GetCurSel();
  // Nothing happens on the first page: the arrows do not wrap, unlike the tick.
  if (current > 0) {
    SelectPage(current - 1, true);
    skip_count_ = kSkipTicksAfterChoice;
  }
  return true;
}

bool PosterCarousel::OnScrollRightClick(ui::EventArgs* /*event*/) {
  if (dots_ == nullptr) return true;
  const int32_t current = dots_->GetCurSel();
  // The lower bound keeps a missing selection from moving the carousel.
  if (current >= 0 && current < dots_->GetCount() - 1) {
    SelectPage(current + 1, true);
    skip_count_ = kSkipTicksAfterChoice;
  }
  return true;
}

}  // namespace MainComponents
