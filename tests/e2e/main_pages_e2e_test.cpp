// The main window's poster carousel and news tabs of the built launcher
// under a virtual X server, filled from the gate's answer of the local
// publisher (its posters and news categories): one page and one dot a
// poster, the carousel moving on by itself; one tab a category, each
// showing its last four lines; a click on a news line opens its address
// through the desktop's opener (a stub "xdg-open" first on PATH that records
// the addresses it is given).
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_driver.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"

namespace {

using namespace window_driver;

// How many lines a news tab shows.
constexpr size_t kNewsLinesShown = 4;

// Every control of the main window with that name, in the dump's order.
std::vector<Json::Value> All(const ui_driver::Dump& dump, const std::string& name) {
  std::vector<Json::Value> found;
  for (const Json::Value& line : dump)
    if (line["window"].asString() == "Launcher" && line["name"].asString() == name) found.push_back(line);
  return found;
}

std::vector<std::string> Texts(const std::vector<Json::Value>& controls) {
  std::vector<std::string> texts;
  for (const Json::Value& control : controls) texts.push_back(control["text"].asString());
  return texts;
}

// The index of the current dot: the one whose "btn_dot" is disabled.
int CurrentDot(const ui_driver::Dump& dump) {
  const std::vector<Json::Value> dots = All(dump, "btn_dot");
  for (size_t i = 0; i < dots.size(); ++i)
    if (!dots[i]["enabled"].asBool()) return static_cast<int>(i);
  return -1;
}

class MainPagesE2eTest : public ServedLauncherTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    ServeThisLauncher(false);
    if (HasFatalFailure()) return;
    // A launcher installed as served holds the served skin package beside
    // it: the pictures the gate's posters name are in it from the start.
    std::filesystem::copy_file(generated_.LauncherFolder(publisher::kLauncherVersionNew) + "resources.zip",
                               folder_.File("prog/resources.zip"));
    // The stub opener, found first on PATH by the launchers started from
    // now on.
    std::filesystem::create_directories(folder_.File("opened"));
    InstallStub("xdg-open", "echo \"$1\" >> '" + openedFile() + "'\n");
  }

  std::string openedFile() const { return folder_.File("opened/urls.txt"); }
};

// Once the gate has answered, the news tabs hold the publisher's categories,
// each with its last four lines, the first tab shown; a click on a shown
// line opens that line's address.
TEST_F(MainPagesE2eTest, NewsTabsShowTheGatesNewsAndALineOpensItsAddress) {
  const std::vector<publisher::GateNewsCategory> news = publisher_->gateOptions().news;
  ASSERT_EQ(news.size(), 2u);
  ASSERT_GT(news[0].items.size(), kNewsLinesShown);
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));

  const ui_driver::Dump dump = DumpUntil(launcher, [&](const ui_driver::Dump& d) {
    const std::vector<Json::Value> lines = All(d, "news_content");
    return All(d, "tab_name").size() == news.size() && !lines.empty() && LaidOut(lines.front());
  });
  std::vector<std::string> tabs;
  for (const auto& category : news) tabs.push_back(category.name);
  ASSERT_EQ(Texts(All(dump, "tab_name")), tabs);

  // Every tab's last four lines, tab after tab; the first tab's show.
  std::vector<std::string> expected;
  std::vector<std::string> expectedDates;
  std::vector<const publisher::GateNewsItem*> shownItems;
  for (size_t c = 0; c < news.size(); ++c) {
    const auto& items = news[c].items;
    const size_t first = items.size() > kNewsLinesShown ? items.size() - kNewsLinesShown : 0;
    for (size_t i = first; i < items.size(); ++i) {
      expected.push_back(items[i].text);
      expectedDates.push_back(items[i].date);
      if (c == 0) shownItems.push_back(&items[i]);
    }
  }
  const std::vector<Json::Value> lines = All(dump, "news_content");
  EXPECT_EQ(Texts(lines), expected);
  EXPECT_EQ(Texts(All(dump, "news_date")), expectedDates);
  std::vector<Json::Value> shown;
  for (const Json::Value& line : lines)
    if (line["visible"].asBool()) shown.push_back(line);
  ASSERT_EQ(shown.size(), shownItems.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i]["text"].asString(), shownItems[i]->text);

  // The pointer rests on the first shown line until its tooltip shows
  // (below the pointer, over the next line); a click on the second shown
  // line where the tooltip covers it still reaches the line.
  ASSERT_TRUE(LaidOut(shown[0]));
  ASSERT_TRUE(LaidOut(shown[1]));
  ASSERT_TRUE(ui_driver::MoveToCentre(shown[0]));
  std::optional<std::vector<int>> tip;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // The tooltip is a top-level window of its own: its showing wakes the pacer.
  ui_driver::DumpPacer pacer;
  while (!(tip = ui_driver::ShownTooltipRect()) && std::chrono::steady_clock::now() < deadline) pacer.Wait();
  ASSERT_TRUE(tip) << "no tooltip shown over the news line";
  const Json::Value& next = shown[1]["rect"];
  const int left = std::max((*tip)[0], next[0].asInt());
  const int right = std::min((*tip)[2], next[2].asInt());
  const int top = std::max((*tip)[1], next[1].asInt());
  const int bottom = std::min((*tip)[3], next[3].asInt());
  ASSERT_TRUE(left < right && top < bottom) << "the tooltip does not cover the next line";
  ASSERT_TRUE(ui_driver::ClickAt((left + right) / 2, (top + bottom) / 2));
  EXPECT_EQ(WaitForLineIn(openedFile(), kStartTimeout), publisher_->PageUrl(shownItems[1]->url) + "\n");
  EXPECT_TRUE(Exit(launcher));
}

// The carousel holds one page and one dot a poster of the gate, showing the
// poster's picture, and moves on to the next page by itself.
TEST_F(MainPagesE2eTest, TheCarouselShowsTheGatesPostersAndMovesOn) {
  const std::vector<publisher::GatePoster> posters = publisher_->gateOptions().posters;
  ASSERT_GT(posters.size(), 1u);
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));

  // The pages come with the gate's answer, their pictures once the skin
  // has them: wait for both, then check each page's picture.
  const ui_driver::Dump dump = DumpUntil(launcher, [&](const ui_driver::Dump& d) {
    const std::vector<Json::Value> shown = All(d, "bk_image");
    if (shown.size() != posters.size()) return false;
    for (const Json::Value& page : shown)
      if (page["bkimage"].asString().empty()) return false;
    return true;
  });
  const std::vector<Json::Value> pages = All(dump, "bk_image");
  ASSERT_EQ(pages.size(), posters.size());
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i]["bkimage"].asString(), posters[i].image);
  EXPECT_EQ(All(dump, "btn_dot").size(), posters.size());
  const int first = CurrentDot(dump);
  ASSERT_GE(first, 0);
  // A tick (every 2 s) moves to another page.
  const ui_driver::Dump later = DumpUntil(launcher, [&](const ui_driver::Dump& d) {
    const int current = CurrentDot(d);
    return current >= 0 && current != first;
  });
  const int moved = CurrentDot(later);
  EXPECT_NE(moved, first);
  EXPECT_GE(moved, 0);
  EXPECT_TRUE(Exit(launcher));
}

}  // namespace
