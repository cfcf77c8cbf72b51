// The main window with the tray menu and the pages (carousel, news) plugged
// in, on the in-memory back-end: a right click on the tray icon opens the
// menu whose items reach the window; the carousel and the news come from
// the store's lists and are rebuilt when the pages are refreshed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/message/message_api.h"
#include "platform/tray/memory_tray_icon.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "project/Launcher/framework_ui.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/windows/main_form/main_form.h"
#include "project/Launcher/windows/main_form/ui_dump.h"
#include "project/Launcher/windows/main_form/main_pages_part.h"
#include "project/Launcher/windows/main_form/tray_menu_part.h"
#include "project/Launcher/windows/panels_part/main_panels_part.h"
#include "ui/dpi_manager.h"
#include "skin/embedded_resources.h"
#include "tests/core/store_fixture.h"
#include "tests/windows/main_skin_window.h"
#include "ui/controls/list_box.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/tab_box.h"

namespace {

// Adds the store, a tray icon in memory and the two parts to the skin-window fixture; backend_,
// hwnd_ and Drain come from the base fixture.
class MainFormPartsTest : public windows_test::MainSkinWindowTest {
 protected:
  void SetUp() override {
    // One 1920 by 1080 monitor whose work area stops at 1040, 40 pixels above the screen's bottom,
    // so a menu opened lower down must be lifted to stay inside it.
    backend_.SetMonitors({platform::MonitorInfo{platform::Rect{0, 0, 1920, 1080}, platform::Rect{0, 0, 1920, 1040},
                                                true}});
    MainSkinWindowTest::SetUp();
  }

  LauncherStore& store() { return store_folder_.store; }

  // The parts are added before CreateAndShow so they join the window as it is built; nullptr means
  // creation failed and the test stops.
  MainForm* Open(bool withPanels = false) {
    MainForm::Environment environment;
    // The factory keeps a raw pointer to the tray it hands over, so tests can click the icon the
    // form owns; true asks for a tray that is there.
    environment.makeTrayIcon = [this]() -> std::unique_ptr<platform::TrayIcon> {
      auto tray = std::make_unique<platform::MemoryTrayIcon>(true);
      tray_ = tray.get();
      return tray;
    };
    // A 16 by 16 icon filled with a single pixel value.
    environment.iconPixels.assign(16 * 16, 0xFF2060A0u);
    environment.iconWidth = environment.iconHeight = 16;
    // Every recorded line is kept, including the "message ..." lines the exit test looks for.
    environment.record = [this](const std::string& line) { journal_.push_back(line); };
    auto* form = new MainForm(store(), std::move(environment));
    auto menu = std::make_unique<TrayMenuPart>();
    // Raw pointers are taken before ownership moves into the form, and are only used while that
    // form lives.
    menu_ = menu.get();
    form->AddPart(std::move(menu));
    auto pages = std::make_unique<MainPagesPart>();
    pages_ = pages.get();
    form->AddPart(std::move(pages));
    // The panels part joins only when asked, as the DPI test does.
    if (withPanels) form->AddPart(std::make_unique<MainPanelsPart>());
    if (!form->CreateAndShow()) return nullptr;
    hwnd_ = form->GetHWND();
    // Messages queued by creation are handled before the caller looks at the window.
    Drain();
    return form;
  }
  // The tray is right-clicked with the pointer at `at`.
  void RightClickTray(platform::Point at) {
    // The pointer is moved first because the tray click itself carries no position; the menu is
    // placed where the pointer is.
    backend_.InjectMouseMoveAt(at);
    Drain();
    ASSERT_TRUE(tray_->Click(platform::WM_RBUTTONDOWN));
    Drain();
  }
  void ClickAt(platform::Point at) {
    backend_.InjectMouseMoveAt(at);
    // Button 1 pressed and released at the same point makes one click.
    backend_.InjectButtonAt(at, 1, true);
    backend_.InjectButtonAt(at, 1, false);
    Drain();
  }
  // Integer division truncates: {0, 0, 101, 51} gives {50, 25}.
  static platform::Point Centre(const platform::Rect& r) {
    return platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  ScopedStoreFolder store_folder_;
  platform::MemoryTrayIcon* tray_ = nullptr;
  TrayMenuPart* menu_ = nullptr;
  MainPagesPart* pages_ = nullptr;
  std::vector<std::string> journal_;
};

TEST_F(MainFormPartsTest, TrayRightClickOpensTheMenuAtThePointerAndOpenShowsTheWindow) {
  MainForm* form = Open();
  ASSERT_NE(form, nullptr);
  // Hidden first, so only the menu's open item can make it visible again.
  platform::ShowWindow(hwnd_, platform::SW_HIDE);
  Drain();
  // The pointer at y 1070 is below the work area, so the menu's bottom is clamped to 1040.
  RightClickTray(platform::Point{1800, 1070});
  ASSERT_TRUE(menu_->menu().IsShown());
  EXPECT_EQ(menu_->menu().item_count(), 2u);
  platform::Rect menu_rect;
  platform::GetWindowRect(menu_->menu().hwnd(), &menu_rect);
  EXPECT_EQ(menu_rect.bottom, 1040) << "bottom-aligned at the pointer, kept above the panel";

  ClickAt(Centre(menu_->menu().ItemScreenRect(0)));  // "Open main window"
  EXPECT_FALSE(menu_->menu().IsShown());
  EXPECT_TRUE(platform::IsWindowVisible(hwnd_));
}

TEST_F(MainFormPartsTest, ExitFromTheTrayMenuReachesTheWindowAsTheExitMessage) {
  ASSERT_NE(Open(), nullptr);
  RightClickTray(platform::Point{600, 600});
  ASSERT_TRUE(menu_->menu().IsShown());
  // Cleared so the first line after the click is the one the exit command records.
  journal_.clear();
  ClickAt(Centre(menu_->menu().ItemScreenRect(1)));  // "Exit"
  EXPECT_FALSE(menu_->menu().IsShown());
  // WM_COMMAND 2028 became kMsgExitLauncher, which starts the exit.
  ASSERT_FALSE(journal_.empty());
  EXPECT_EQ(journal_.front(), "message " + std::to_string(kMsgExitLauncher) + " 0 0");
}

TEST_F(MainFormPartsTest, CarouselAndNewsComeFromTheStoreAndFollowARefresh) {
  // Two posters and one news category, expected as two list pages and one tab.
  store().ui.posters = {PosterEntry{"a.png", "Forum"}, PosterEntry{"b.png", "FAQ"}};
  store().ui.newsCategories = {NewsCategory{"Events", {NewsEntry{"One", "12/01", "", "Forum"}}}};
  MainForm* form = Open();
  ASSERT_NE(form, nullptr);
  auto* pages = dynamic_cast<ui::ListBox*>(form->FindControl(u"scroll_pages"));
  auto* tabs = dynamic_cast<ui::TabBox*>(form->FindControl(u"tab_pages"));
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(pages->GetCount(), 2);
  EXPECT_EQ(pages_->carousel().current_page(), 0);
  EXPECT_EQ(tabs->GetCount(), 1);

  // Changing the store alone changes nothing on screen until a refresh message arrives.
  store().ui.posters.push_back(PosterEntry{"c.png", "Service"});
  store().ui.newsCategories.push_back(NewsCategory{"Notices", {}});
  // SendMessage is handled before it returns, so the counts can be checked straight away.
  platform::SendMessage(hwnd_, kMsgRefreshPages, 0, 0);
  EXPECT_EQ(pages->GetCount(), 3);
  EXPECT_EQ(tabs->GetCount(), 2);
  store().ui.posters.clear();
  // A config reload rebuilds the pages as well; with no posters the list empties.
  platform::SendMessage(hwnd_, kMsgConfigReloaded, 0, 0);
  EXPECT_EQ(pages->GetCount(), 0);
}

TEST_F(MainFormPartsTest, ANewScaleBuildsTheLayoutAgainWithThePartsAndThePreDownloadPageInIt) {
  // DPI adaptation on at the 96 dpi base; the 144 dpi message later gives 144 / 96 = 1.5, a scale
  // of 150.
  ui::DpiManager::GetInstance()->SetAdaptDPI(true);
  ui::DpiManager::GetInstance()->SetScaleFromDpi(96);
  store().ui.posters = {PosterEntry{"a.png", "Forum"}};
  MainForm* form = Open(true);
  ASSERT_NE(form, nullptr);
  // Selects pre-download page 2 before the rescale, to show the choice survives the rebuild.
  platform::SendMessage(hwnd_, kMsgPreDownloadStatus, 2, 1);
  ui::Control* webView = form->FindControl(u"webview");
  ASSERT_NE(webView, nullptr);
  platform::Rect before;
  platform::GetWindowRect(hwnd_, &before);
  // Sizes before the rescale, compared against their 3/2 versions afterwards.
  const ui::UiSize webViewBefore{webView->GetFixedWidth(), webView->GetFixedHeight()};
  ASSERT_GT(webViewBefore.cx, 0);

  platform::Rect suggested{};
  EXPECT_FALSE(UiDump::WaitsForAFirstLayout());
  // The suggested rectangle is all zeros; the window size expected below comes from scaling the
  // old size by 3/2.
  platform::SendMessage(hwnd_, platform::WM_DPICHANGED, platform::MakeWParam(144, 144),
                        reinterpret_cast<platform::LPARAM>(&suggested));
  // The new layout gets its places on the paint to come: until then a dump
  // would show it with none.
  EXPECT_TRUE(UiDump::WaitsForAFirstLayout());
  Drain();
  EXPECT_FALSE(UiDump::WaitsForAFirstLayout());
  EXPECT_GT(form->mainButton()->GetPos(true).Width(), 0);
  EXPECT_EQ(ui::DpiManager::GetInstance()->GetScale(), 150);
  platform::Rect after;
  platform::GetWindowRect(hwnd_, &after);
  // Multiplied before dividing: a width of 1001 becomes 3003 / 2 = 1501.
  EXPECT_EQ(after.Width(), before.Width() * 3 / 2);
  EXPECT_EQ(after.Height(), before.Height() * 3 / 2);
  // The parts joined the new layout: its button, the carousel's page, and
  // the pre-download page the worker named last.
  EXPECT_EQ(form->mainButton(), form->FindControl(u"btn_game"));
  ASSERT_NE(form->mainButton(), nullptr);
  webView = form->FindControl(u"webview");
  ASSERT_NE(webView, nullptr);
  // 640 by 400 would become 960 by 600.
  EXPECT_EQ(webView->GetFixedWidth(), ui::MulDiv(webViewBefore.cx, 3, 2));
  EXPECT_EQ(webView->GetFixedHeight(), ui::MulDiv(webViewBefore.cy, 3, 2));
  auto* pages = dynamic_cast<ui::ListBox*>(form->FindControl(u"scroll_pages"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetCount(), 1);
  ASSERT_NE(form->preDownloadPanels(), nullptr);
  EXPECT_EQ(form->preDownloadPanels()->GetCurSel(), 2);
  // One rebuild for the one scale change.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "layout_rebuilt scale=150"), 1);

  // The same scale told again builds nothing.
  platform::SendMessage(hwnd_, platform::WM_DPICHANGED, platform::MakeWParam(144, 144), 0);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "layout_rebuilt scale=150"), 1);
  // Puts the global DPI state and the fonts back at the unscaled 96 dpi so later tests do not
  // inherit 150.
  ui::DpiManager::GetInstance()->SetScaleFromDpi(96);
  ui::DpiManager::GetInstance()->SetAdaptDPI(false);
  ui::GlobalManager::RescaleFonts();
}

}  // namespace
