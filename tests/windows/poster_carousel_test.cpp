// The poster carousel on a window built from the shipped main layout: pages
// and dots from the poster list, the 2-second advance on the UI timer, the
// pause after a user's choice, the arrows, the poster's link, and the tick
// ending with the window.
#include "project/Launcher/windows/main_form/poster_carousel.h"

#include <memory>

#include "project/Launcher/windows/main_form/scroll_dot.h"
#include "project/Launcher/windows/main_form/scroll_page.h"
#include "tests/windows/main_skin_window.h"
#include "ui/controls/list_box.h"

namespace windows_test {
namespace {

using MainComponents::PosterCarousel;
using MainComponents::ScrollDot;
using MainComponents::ScrollPage;

std::vector<PosterEntry> Posters(int count) {
  std::vector<PosterEntry> posters;
  for (int i = 0; i < count; ++i) {
    posters.push_back(PosterEntry{"poster_" + std::to_string(i) + ".png", "link_" + std::to_string(i)});
  }
  return posters;
}

class PosterCarouselTest : public MainSkinWindowTest {
 protected:
  void OpenWith(const std::vector<PosterEntry>& posters) {
    carousel_ = std::make_unique<PosterCarousel>([this](const std::string& key) { opened_.push_back(key); });
    ASSERT_TRUE(Open([this, posters](MainSkinWindow* window) { carousel_->Init(window, posters); },
                     [this] { carousel_.reset(); }));
    pages_ = dynamic_cast<ui::ListBox*>(Named(u"scroll_pages"));
    dots_ = dynamic_cast<ui::ListBox*>(Named(u"dot_list"));
    ASSERT_NE(pages_, nullptr);
    ASSERT_NE(dots_, nullptr);
  }
  ScrollDot* Dot(int i) const { return dynamic_cast<ScrollDot*>(dots_->GetItemAt(static_cast<size_t>(i))); }
  ScrollPage* Page(int i) const { return dynamic_cast<ScrollPage*>(pages_->GetItemAt(static_cast<size_t>(i))); }
  // Which dots show as the current page's (their picture disabled).
  std::vector<bool> FilledDots() const {
    std::vector<bool> filled;
    for (int i = 0; i < dots_->GetCount(); ++i) filled.push_back(Dot(i)->dot() && !Dot(i)->dot()->IsEnabled());
    return filled;
  }
  // Two seconds: one tick of the carousel; the scroll animation has ended
  // long before the next one.
  void Tick() { Advance(PosterCarousel::kTickIntervalMs); }
  void Settle() {
    for (int i = 0; i < 60; ++i) Advance(16);
  }

  std::unique_ptr<PosterCarousel> carousel_;
  ui::ListBox* pages_ = nullptr;
  ui::ListBox* dots_ = nullptr;
};

TEST_F(PosterCarouselTest, ThreePostersAdvanceEveryTwoSecondsAndWrapAround) {
  OpenWith(Posters(3));
  ASSERT_EQ(pages_->GetCount(), 3);
  ASSERT_EQ(dots_->GetCount(), 3);
  EXPECT_EQ(Page(1)->image()->GetBkImage(), u"poster_1.png");
  EXPECT_EQ(Page(2)->link_key(), "link_2");
  EXPECT_EQ(carousel_->current_page(), 0);
  EXPECT_EQ(FilledDots(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(dots_->GetCurSel(), 0);
  EXPECT_FALSE(Named(u"btn_scroll_left")->IsEnabled());
  EXPECT_TRUE(Named(u"btn_scroll_right")->IsEnabled());
  // Only the carousel moves the pages.
  EXPECT_FALSE(pages_->IsKeyboardEnabled());

  Advance(PosterCarousel::kTickIntervalMs - 1);
  EXPECT_EQ(carousel_->current_page(), 0);
  Advance(1);
  EXPECT_EQ(carousel_->current_page(), 1);
  Settle();
  EXPECT_EQ(pages_->GetScrollPos().cx, pages_->GetHorScrollUnit()) << "the list shows the second poster";
  EXPECT_EQ(FilledDots(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(Named(u"btn_scroll_left")->IsEnabled());

  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    Tick();
    shown.push_back(carousel_->current_page());
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 0, 1, 2}));
  EXPECT_FALSE(Named(u"btn_scroll_right")->IsEnabled());
  Tick();
  Settle();
  EXPECT_EQ(pages_->GetScrollPos().cx, 0) << "back to the first poster";
}

// A window nobody sees turns no page and runs no scroll animation; shown
// again, the carousel goes on from where it was.
TEST_F(PosterCarouselTest, AHiddenOrMinimisedWindowTurnsNoPage) {
  OpenWith(Posters(3));
  const struct {
    const char* name;
    int command;
  } kUnseen[] = {{"hidden", platform::SW_HIDE}, {"minimised", platform::SW_MINIMIZE}};
  for (const auto& unseen : kUnseen) {
    SCOPED_TRACE(unseen.name);
    const int before = carousel_->current_page();
    const int scrolled = pages_->GetScrollPos().cx;
    platform::ShowWindow(hwnd_, unseen.command);
    for (int i = 0; i < 3; ++i) Tick();
    Settle();
    EXPECT_EQ(carousel_->current_page(), before);
    EXPECT_EQ(pages_->GetScrollPos().cx, scrolled);
    platform::ShowWindow(hwnd_, platform::SW_RESTORE);
    platform::ShowWindow(hwnd_, platform::SW_SHOWNOACTIVATE);
    Tick();
    Settle();
    EXPECT_EQ(carousel_->current_page(), (before + 1) % 3);
    EXPECT_NE(pages_->GetScrollPos().cx, scrolled);
  }
}

// Out of sight, the carousel keeps no timer: its task leaves the timer
// manager and no tick runs at all; shown again, the next page comes one
// interval later. After Stop, a show starts nothing.
TEST_F(PosterCarouselTest, OutOfSightTheTickStopsAndShownItStartsAgain) {
  OpenWith(Posters(3));
  Settle();
  ui::TimerManager* timers = ui::TimerManager::GetInstance();
  const size_t ticking = timers->GetTaskCount();
  platform::ShowWindow(hwnd_, platform::SW_HIDE);
  carousel_->SetWindowShown(false);
  EXPECT_FALSE(carousel_->ticking());
  Tick();
  EXPECT_EQ(timers->GetTaskCount(), ticking - 1) << "the stopped tick's task is gone";
  Tick();
  EXPECT_EQ(carousel_->current_page(), 0);

  platform::ShowWindow(hwnd_, platform::SW_SHOWNOACTIVATE);
  carousel_->SetWindowShown(true);
  carousel_->SetWindowShown(true);  // told twice: still one tick
  EXPECT_TRUE(carousel_->ticking());
  EXPECT_EQ(timers->GetTaskCount(), ticking);
  Advance(PosterCarousel::kTickIntervalMs - 1);
  EXPECT_EQ(carousel_->current_page(), 0);
  Advance(1);
  EXPECT_EQ(carousel_->current_page(), 1);

  carousel_->Stop();
  carousel_->SetWindowShown(false);
  carousel_->SetWindowShown(true);
  EXPECT_FALSE(carousel_->ticking());
  Settle();
  Tick();
  EXPECT_EQ(carousel_->current_page(), 1);
}

// The pages turn on their own: the keyboard focus stays where it is (Enter
// still presses the main button).
TEST_F(PosterCarouselTest, ATurnLeavesTheKeyboardFocusWhereItIs) {
  OpenWith(Posters(3));
  ui::Control* button = Named(u"btn_game");
  ASSERT_NE(button, nullptr);
  button->SetFocus();
  ASSERT_EQ(window_->GetFocus(), button);
  Tick();
  EXPECT_EQ(carousel_->current_page(), 1);
  EXPECT_EQ(window_->GetFocus(), button);
}

TEST_F(PosterCarouselTest, AChosenDotHoldsItsPageForFourTicks) {
  OpenWith(Posters(3));
  Click(Dot(2));
  EXPECT_EQ(carousel_->current_page(), 2);
  EXPECT_EQ(carousel_->skip_count(), PosterCarousel::kSkipTicksAfterChoice);
  EXPECT_EQ(FilledDots(), (std::vector<bool>{false, false, true}));
  for (int i = 0; i < 4; ++i) {
    Tick();
    EXPECT_EQ(carousel_->current_page(), 2) << "tick " << i;
  }
  EXPECT_EQ(carousel_->skip_count(), -1);
  Tick();
  EXPECT_EQ(carousel_->current_page(), 0);
  Tick();
  EXPECT_EQ(carousel_->current_page(), 1) << "every tick advances again";
}

TEST_F(PosterCarouselTest, ArrowsStepAndPauseButDoNothingAtTheEnds) {
  OpenWith(Posters(3));
  Click(Named(u"btn_scroll_left"));  // first page: disabled, nothing
  EXPECT_EQ(carousel_->current_page(), 0);
  EXPECT_EQ(carousel_->skip_count(), -1);

  Click(Named(u"btn_scroll_right"));
  EXPECT_EQ(carousel_->current_page(), 1);
  EXPECT_EQ(carousel_->skip_count(), PosterCarousel::kSkipTicksAfterChoice);
  Tick();
  EXPECT_EQ(carousel_->skip_count(), 2);
  Click(Named(u"btn_scroll_right"));
  EXPECT_EQ(carousel_->current_page(), 2);
  EXPECT_EQ(carousel_->skip_count(), PosterCarousel::kSkipTicksAfterChoice);
  Tick();
  Click(Named(u"btn_scroll_right"));  // last page: nothing, the count goes on
  EXPECT_EQ(carousel_->current_page(), 2);
  EXPECT_EQ(carousel_->skip_count(), 2);
  Click(Named(u"btn_scroll_left"));
  EXPECT_EQ(carousel_->current_page(), 1);
}

TEST_F(PosterCarouselTest, OnePosterStaysWithBothArrowsDisabled) {
  OpenWith(Posters(1));
  EXPECT_EQ(FilledDots(), (std::vector<bool>{true}));
  EXPECT_FALSE(Named(u"btn_scroll_left")->IsEnabled());
  EXPECT_FALSE(Named(u"btn_scroll_right")->IsEnabled());
  Tick();
  Tick();
  EXPECT_EQ(carousel_->current_page(), 0);
  EXPECT_EQ(FilledDots(), (std::vector<bool>{true}));
}

TEST_F(PosterCarouselTest, NoPostersHidesTheArrowsAndTicksChangeNothing) {
  OpenWith({});
  EXPECT_EQ(pages_->GetCount(), 0);
  EXPECT_EQ(dots_->GetCount(), 0);
  EXPECT_FALSE(Named(u"btn_scroll_left")->IsVisible());
  EXPECT_FALSE(Named(u"btn_scroll_right")->IsVisible());
  Tick();
  EXPECT_EQ(carousel_->current_page(), -1);

  // Posters arrive (a rebuild): the arrows come back.
  carousel_->Build(Posters(2));
  EXPECT_TRUE(Named(u"btn_scroll_right")->IsVisible());
  EXPECT_EQ(carousel_->current_page(), 0);
}

TEST_F(PosterCarouselTest, RebuildAfterAChoiceStartsAgainAtTheFirstPage) {
  OpenWith(Posters(3));
  Click(Dot(1));
  ASSERT_EQ(carousel_->skip_count(), PosterCarousel::kSkipTicksAfterChoice);
  carousel_->Build(Posters(2));
  EXPECT_EQ(carousel_->current_page(), 0);
  EXPECT_EQ(carousel_->skip_count(), -1);
  EXPECT_EQ(dots_->GetCount(), 2);
  Tick();
  EXPECT_EQ(carousel_->current_page(), 1);
}

TEST_F(PosterCarouselTest, PressingAPosterOpensItsLink) {
  OpenWith(Posters(2));
  Click(Page(0)->image());
  EXPECT_EQ(opened_, (std::vector<std::string>{"link_0"}));
}

TEST_F(PosterCarouselTest, NoTickRunsAfterStop) {
  OpenWith(Posters(3));
  carousel_->Stop();
  Tick();
  Tick();
  EXPECT_EQ(carousel_->current_page(), 0);
}

TEST_F(PosterCarouselTest, TheTickEndsWithTheWindowThatOwnsTheCarousel) {
  OpenWith(Posters(3));
  const size_t timers = ui::TimerManager::GetInstance()->GetTaskCount();
  Close();
  EXPECT_EQ(carousel_, nullptr);
  // Its tick was due: it runs nothing against the destroyed window and
  // leaves the timer.
  Tick();
  Tick();
  EXPECT_LT(ui::TimerManager::GetInstance()->GetTaskCount(), timers);
}

}  // namespace
}  // namespace windows_test
