#pragma once
// What the tests that use the launcher's windows like a player share: a
// screenshot when a test fails, dumps waited on until they show a state,
// the settings window opened and used, the launcher's settings file, and
// waiting for the launcher's own check to end.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/launcher_display_test.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/launcher_process.h"
#include "tests/support/ui_driver.h"
#include "tests/support/message_line.h"

namespace window_driver {

using namespace std::chrono_literals;

// The bound of each wait on the launcher: its start, its check against the
// publisher, a window's answer. Sanitizer builds on a loaded machine start
// and check slowly (20 s was once too short under ThreadSanitizer), as the
// install and web-view tests allow for; the waits end at the event, so
// only a failure waits this long.
inline constexpr auto kStartTimeout = std::chrono::milliseconds(40s);
// A dump measures every text and lays out the windows waiting for it: under
// load one may take many seconds.
inline constexpr auto kDumpTimeout = std::chrono::milliseconds(30s);

inline bool IsRegistered(const std::string& line) { return line.rfind("main_window_registered", 0) == 0; }

// A button's state in the dump while the pointer is over it.
inline constexpr int kHotState = 1;

// The settings window's name in the dump, and its pages' padding (the
// skin's "setting_pages"): nothing is drawn there.
inline constexpr char kSettings[] = "SettingForm";
inline constexpr int kPagesPadding = 20;

// True when |control| lies wholly in |view| within its |padding|.
inline bool Inside(const Json::Value& control, const Json::Value& view, int padding) {
  const Json::Value& c = control["rect"];
  const Json::Value& v = view["rect"];
  return c.size() == 4 && v.size() == 4 && c[1].asInt() >= v[1].asInt() + padding &&
         c[3].asInt() <= v[3].asInt() - padding && c[0].asInt() >= v[0].asInt() && c[2].asInt() <= v[2].asInt();
}

using ui_driver::ScreenshotOnFailure;

// True when the control has been laid out: a window's controls get their
// places on its first paint.
inline bool LaidOut(const Json::Value& control) {
  const Json::Value& rect = control["rect"];
  return rect.size() == 4 && rect[2].asInt() > rect[0].asInt() && rect[3].asInt() > rect[1].asInt();
}

class LauncherWindowTest : public LauncherOnDisplayTest {
 protected:
  ui_driver::Dump Dump(const LauncherProcess& launcher) {
    return ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), kDumpTimeout);
  }
  // Dumps until |test| holds for a whole dump (the window handles requests
  // in order, so each dump shows what was asked for before it); the last
  // dump. A wait that runs out fails the test at the caller's line, with
  // what the last dump showed.
  ui_driver::Dump DumpUntil(const LauncherProcess& launcher, const std::function<bool(const ui_driver::Dump&)>& test,
                            std::chrono::milliseconds timeout = kStartTimeout, const char* file = __builtin_FILE(),
                            int line = __builtin_LINE()) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ui_driver::Dump dump;
    ui_driver::DumpPacer pacer;
    for (;;) {
      dump = Dump(launcher);
      if (!dump.empty() && test(dump)) return dump;
      if (std::chrono::steady_clock::now() >= deadline) break;
      pacer.Wait();
    }
    // Every wait is for a state the launcher must reach: one that never
    // came fails the test here, whatever the caller makes of the last dump.
    ADD_FAILURE_AT(file, line) << "waited " << timeout.count()
                               << " ms in vain for the launcher's windows to show a state; last dump:\n"
                               << ui_driver::Summary(dump);
    return dump;
  }
  // Dumps until the control |name| of |window| satisfies |test|; the
  // control then, nothing when it never did.
  std::optional<Json::Value> ControlUntil(const LauncherProcess& launcher, const std::string& name,
                                          const std::string& window,
                                          const std::function<bool(const Json::Value&)>& test,
                                          const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const ui_driver::Dump dump = DumpUntil(launcher, [&](const ui_driver::Dump& d) {
      const auto control = ui_driver::FindControl(d, name, window);
      return control && test(*control);
    }, kStartTimeout, file, line);
    const auto control = ui_driver::FindControl(dump, name, window);
    if (!control || !test(*control)) return std::nullopt;
    return control;
  }
  // Clicks the control that |find| picks from a dump once its window takes
  // the pointer there: the control is laid out in a shown window, and the
  // pointer put on it makes it hot. Until then a click may land before the
  // window is mapped, beside a control not yet in its place, or where the
  // window's shape does not yet reach (it is cut to the opaque part of its
  // first pictures), and starts nothing. The control as clicked; nothing
  // when it never took the pointer.
  using Finder = std::function<std::optional<Json::Value>(const ui_driver::Dump&)>;
  std::optional<Json::Value> HoverAndClick(const LauncherProcess& launcher, const Finder& find) {
    const auto until = [&](const std::function<bool(const Json::Value&)>& test) -> std::optional<Json::Value> {
      const auto control = find(DumpUntil(launcher, [&](const ui_driver::Dump& d) {
        const auto c = find(d);
        return c && test(*c);
      }));
      if (!control || !test(*control)) return std::nullopt;
      return control;
    };
    const auto placed = until([](const Json::Value& c) { return c["window_shown"].asBool() && LaidOut(c); });
    // A move beside the centre first: the pointer may already rest on the
    // centre (where an earlier window had the same control), and a move to
    // where it is reports no motion.
    const auto pointAt = [](const Json::Value& c) { return ui_driver::MoveToCentre(c, -1) && ui_driver::MoveToCentre(c); };
    if (!placed || !pointAt(*placed)) return std::nullopt;
    // A control that moves after the pointer was put on it (its window
    // scaled or placed late on a loaded machine) gets the pointer again at
    // its new place; so does one whose window took no notice of the move
    // for a while.
    Json::Value pointedAt = (*placed)["rect"];
    auto pointedWhen = std::chrono::steady_clock::now();
    const auto hot = until([&](const Json::Value& c) {
      if (c["state"].asInt() == kHotState) return true;
      const bool moved = c["rect"] != pointedAt;
      if ((moved || std::chrono::steady_clock::now() - pointedWhen > std::chrono::seconds(2)) &&
          c["window_shown"].asBool() && LaidOut(c)) {
        pointedAt = c["rect"];
        pointedWhen = std::chrono::steady_clock::now();
        pointAt(c);
      }
      return false;
    });
    if (!hot || !ui_driver::ClickCentre(*hot)) return std::nullopt;
    return hot;
  }
  std::optional<Json::Value> HoverAndClick(const LauncherProcess& launcher, const std::string& name,
                                           const std::string& window) {
    return HoverAndClick(launcher, [&](const ui_driver::Dump& d) { return ui_driver::FindControl(d, name, window); });
  }

  // The settings window, opened from the main window.
  // Points at the main window's settings button until it shows the hover
  // (the main window is shown and takes input again, also after the
  // settings window was open), then clicks it; the dump once the settings
  // window is shown and laid out, its first page at the top.
  ui_driver::Dump OpenSettingsWindow(const LauncherProcess& launcher) {
    const bool clicked = HoverAndClick(launcher, "btn_settings", "Launcher").has_value();
    EXPECT_TRUE(clicked) << "the settings button shows no hover";
    if (!clicked) return {};
    return DumpUntil(launcher, [](const ui_driver::Dump& d) {
      const auto confirm = ui_driver::FindControl(d, "btn_confirm", kSettings);
      const auto field = ui_driver::FindControl(d, "text_speed", kSettings);
      return confirm && field && LaidOut(*confirm) && LaidOut(*field) && (*confirm)["window_shown"].asBool() &&
             (*confirm)["window_enabled"].asBool();
    });
  }
  // Dumps until every control of |names| lies wholly in the pages' view and
  // the first of them stands where the dump before showed it (the list
  // scrolls animated); that dump.
  ui_driver::Dump SettledInView(const LauncherProcess& launcher, const std::vector<std::string>& names) {
    Json::Value previous;
    const ui_driver::Dump dump = DumpUntil(launcher, [&previous, &names](const ui_driver::Dump& d) {
      const auto view = ui_driver::FindControl(d, "setting_pages", kSettings);
      const auto first = ui_driver::FindControl(d, names.front(), kSettings);
      if (!view || !first) return false;
      const bool settled = (*first)["rect"] == previous;
      previous = (*first)["rect"];
      for (const std::string& name : names) {
        const auto control = ui_driver::FindControl(d, name, kSettings);
        if (!control || !Inside(*control, *view, kPagesPadding)) return false;
      }
      return settled;
    });
    const auto first = ui_driver::FindControl(dump, names.front(), kSettings);
    const auto view = ui_driver::FindControl(dump, "setting_pages", kSettings);
    EXPECT_TRUE(first && view && Inside(*first, *view, kPagesPadding)) << names.front() << " is not in view";
    return dump;
  }
  // Clicks the tab of page |page| ("0", "1", "2"); the dump once |names| of
  // that page are in view.
  ui_driver::Dump ShowPage(const LauncherProcess& launcher, const ui_driver::Dump& dump, const std::string& page,
                           const std::vector<std::string>& names) {
    if (!ClickInSettings(dump, page)) return {};
    return SettledInView(launcher, names);
  }
  // Clicks the settings window's control |name| where |dump| shows it.
  bool ClickInSettings(const ui_driver::Dump& dump, const std::string& name) {
    const auto control = ui_driver::FindControl(dump, name, kSettings);
    return control && ui_driver::ClickCentre(*control);
  }
  // Until the settings window is gone from the launcher's windows.
  bool WaitUntilSettingsClosed(const LauncherProcess& launcher) {
    const ui_driver::Dump dump = DumpUntil(launcher, [](const ui_driver::Dump& d) {
      return !ui_driver::FindControl(d, "btn_confirm", kSettings);
    });
    return !dump.empty() && !ui_driver::FindControl(dump, "btn_confirm", kSettings);
  }
  // Opens the general page's language list from |dump|, picks the row that
  // shows |language| ("Deutsch") and waits until the list has closed.
  bool ChooseLanguageInSettings(const LauncherProcess& launcher, const ui_driver::Dump& dump,
                                const std::string& language) {
    return ClickInSettings(dump, "combo_set_language") && ChooseInOpenLanguageList(launcher, language);
  }
  // Picks the row that shows |language| in the language list a click on
  // its box opened, and waits until the list has closed. (A second click on
  // the box would close that list.)
  bool ChooseInOpenLanguageList(const LauncherProcess& launcher, const std::string& language) {
    // The open list, a pop-up window of its own, offers the languages by
    // name. The row is clicked once it shows the pointer's hover: the
    // pop-up then takes input where the row is.
    const auto row = HoverAndClick(launcher, [&language](const ui_driver::Dump& d) -> std::optional<Json::Value> {
      for (const Json::Value& line : d)
        if (line["window"] == "ComboWnd" && line["text"] == language) return line;
      return std::nullopt;
    });
    EXPECT_TRUE(row) << "the language list shows no \"" << language << "\" that takes the pointer";
    if (!row) return false;
    // The list closes once a row is chosen.
    const auto listGone = [](const ui_driver::Dump& d) {
      for (const Json::Value& line : d)
        if (line["window"] == "ComboWnd") return false;
      return true;
    };
    const ui_driver::Dump closed = DumpUntil(launcher, listGone);
    if (!closed.empty() && listGone(closed)) return true;
    std::string seen;
    for (const Json::Value& line : closed) {
      if (line["window"] != "ComboWnd") continue;
      const Json::Value& r = line["rect"];
      seen += "\n  \"" + line["text"].asString() + "\" [" + r[0].asString() + "," + r[1].asString() + "," +
              r[2].asString() + "," + r[3].asString() + "] state " + line["state"].asString();
    }
    ADD_FAILURE() << "the list stayed open after a click on \"" << language << "\" at "
                  << (*row)["rect"].toStyledString() << "it shows:" << seen;
    return false;
  }

  // Until the launcher's own check has ended (its file check reported,
  // then the idle state's refresh): nothing runs any more, so closing asks
  // no confirmation.
  static void WaitUntilIdle(LauncherProcess& launcher) {
    bool checked = false;
    ASSERT_TRUE(launcher.WaitForLine(
        [&checked](const std::string& line) {
          if (line.rfind(MessagePrefix(kMsgCheckProgress), 0) == 0) checked = true;
          return checked && line == MessageLine(kMsgRefreshState, "0 0");
        },
        kStartTimeout));
  }

  // The launcher's record so far, for failure messages.
  static std::string Lines(const LauncherProcess& launcher) {
    std::string text = "record:";
    for (const std::string& line : launcher.lines()) text += "\n  " + line;
    return text;
  }

  // The whole record from the line |from| on, without the window's messages
  // (ticks and progress that keep coming until the window goes) apart from
  // the exit message: |from|, the exit message, the window's teardown and
  // the UI thread's clean-up in order. Then the program ends with 0, its
  // settings and download log saved and its instance property gone.
  void ExpectExitInOrder(LauncherProcess& launcher, const std::string& from) {
    const std::vector<std::string> all = launcher.ReadToEnd(kStartTimeout);
    EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
    auto first = std::find(all.begin(), all.end(), from);
    ASSERT_NE(first, all.end()) << Lines(launcher);
    const std::string exitMessage = "message " + std::to_string(kMsgExitLauncher) + " 0 0";
    std::vector<std::string> seen;
    std::copy_if(first, all.end(), std::back_inserter(seen), [&exitMessage](const std::string& line) {
      return line.rfind("message ", 0) != 0 || line == exitMessage;
    });
    const std::vector<std::string> expected = {from,
                                               exitMessage,
                                               "tray_removed",
                                               "main_window_unregistered",
                                               "ui_loop_ending",
                                               "ui_shut_down",
                                               "download_log_saved",
                                               "downloads_stopped",
                                               "worker_cleaned_up",
                                               "worker_stopped",
                                               "ui_unregistered",
                                               "exit 0"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(folder_.Exists("prog/save/Log.json"));
    EXPECT_TRUE(folder_.Exists("prog/save/EnvConfig.json"));
    EXPECT_TRUE(windows_->FindBySelfProperty(kLauncherInstanceName).empty());
  }

  // The launcher's user settings as saved in "prog/save/EnvConfig.json".
  std::string SettingsFile() const { return folder_.File("prog/save/EnvConfig.json"); }
  void WriteSettings(const Json::Value& settings) {
    std::filesystem::create_directories(folder_.File("prog/save"));
    std::ofstream(SettingsFile()) << settings;
  }
  Json::Value ReadSettings() const {
    std::ifstream in(SettingsFile());
    Json::Value settings;
    if (!(in >> settings)) return Json::Value();
    return settings;
  }
};

}  // namespace window_driver
