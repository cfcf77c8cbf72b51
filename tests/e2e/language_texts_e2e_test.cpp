// Every language of the built launcher under a virtual X server, against
// the local publisher: the windows and boxes a player meets, seen through
// the UI dump, whose text sizes the launcher measures with its windows' own
// render context in the fonts it really found on this machine. Each text
// of a language table fits the control that shows it: a single line its
// width, every text its height, and a box's texts stay above its buttons;
// no key shows raw and none is blank. (Japanese is shown in Korean, as the
// launcher does for it; the Japanese table's texts are checked in the
// windows' own tests.)
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "project/Launcher/core/launcher_languages.h"
#include "tests/e2e/language_tables.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/support/ui_driver.h"
#include "tools/publisher/local_publisher.h"

namespace {

using namespace window_driver;

constexpr char kGame[] = "btn_game";
constexpr char kBox[] = "MsgBox";
constexpr char kOptions[] = "OptionsBox";
constexpr char kPathDialog[] = "SetupPathForm";
// The game's program is held after this many bytes (it keeps coming a byte
// at a time, so the launcher never takes it for a stalled download however
// long the test takes) until released: the download is seen in the middle.
constexpr int64_t kHoldAfter = 64 * 1024;
constexpr char kProgramPath[] = "/dlc/KVOR.exe";

int Width(const Json::Value& c) { return c["rect"][2].asInt() - c["rect"][0].asInt(); }
int Height(const Json::Value& c) { return c["rect"][3].asInt() - c["rect"][1].asInt(); }

std::string Describe(const Json::Value& c) {
  return c["window"].asString() + "/" + c["name"].asString() + " (" + c["text_id"].asString() + ") \"" +
         c["text"].asString() + "\"";
}

// The texts of |window| that do not fit their controls, one line each: a
// single line wider than the room inside its padding, any text taller than
// that room; and a language key shown as it is, or one whose table has no
// text (its control stays blank). Controls not laid out yet, or hidden, are
// left out.
std::vector<std::string> TextRoomProblems(const ui_driver::Dump& dump, const std::string& window) {
  std::vector<std::string> problems;
  for (const Json::Value& c : dump) {
    if (c["window"].asString() != window || !c["visible"].asBool()) continue;
    if (c["text"].asString().rfind("STRING_", 0) == 0) problems.push_back(Describe(c) + ": a key shown raw");
    if (!c["text_id"].asString().empty() && c["text"].asString().empty()) problems.push_back(Describe(c) + ": no text");
    if (c["text"].asString().empty() ||
        !c.isMember("text_size") || Width(c) <= 0 || Height(c) <= 0) {
      continue;
    }
    const Json::Value& pad = c["text_padding"];
    const int roomX = Width(c) - pad[0].asInt() - pad[2].asInt();
    const int roomY = Height(c) - pad[1].asInt() - pad[3].asInt();
    const int needX = c["text_size"][0].asInt();
    const int needY = c["text_size"][1].asInt();
    if (c["single_line"].asBool() && needX > roomX) {
      problems.push_back(Describe(c) + ": " + std::to_string(needX - roomX) + " px too narrow");
    }
    if (needY > roomY) problems.push_back(Describe(c) + ": " + std::to_string(needY - roomY) + " px too low");
  }
  return problems;
}

// The controls of |window| that reach past their parent's place, which
// clips them: a label that holds its text can still be cut by the box it
// sits in. Beyond a scrolling parent's edge a control is reached by
// scrolling (up and down always, sideways when the parent scrolls so).
// Hidden controls and those of no size are left out.
std::vector<std::string> ParentAreaProblems(const ui_driver::Dump& dump, const std::string& window) {
  std::vector<std::string> problems;
  for (const Json::Value& c : dump) {
    if (c["window"].asString() != window || !c["visible"].asBool() || !c.isMember("parent_rect") ||
        Width(c) <= 0 || Height(c) <= 0) {
      continue;
    }
    const Json::Value& r = c["rect"];
    const Json::Value& p = c["parent_rect"];
    const bool scrollsX = c["parent_scrolls"][0].asBool();
    const bool scrollsY = c["parent_scrolls"][1].asBool();
    auto tell = [&](const char* edge, int by) {
      if (by > 0) problems.push_back(Describe(c) + ": " + std::to_string(by) + " px past its parent's " + edge);
    };
    if (!scrollsX) {
      tell("left edge", p[0].asInt() - r[0].asInt());
      tell("right edge", r[2].asInt() - p[2].asInt());
    }
    if (!scrollsY) {
      tell("top edge", p[1].asInt() - r[1].asInt());
      tell("bottom edge", r[3].asInt() - p[3].asInt());
    }
  }
  return problems;
}

// The problems of a dialog whose frame (the box holding |inner|, with its
// padding) does not hold its buttons inside that padding, below its texts.
std::vector<std::string> FrameProblems(const ui_driver::Dump& dump, const std::string& window, const std::string& inner,
                                       const std::vector<std::string>& texts, const std::vector<std::string>& buttons) {
  const auto content = ui_driver::FindControl(dump, inner, window);
  if (!content) return {"no " + inner};
  const Json::Value& in = (*content)["rect"];
  // The frame: the smallest box around the content that has a padding.
  std::optional<Json::Value> frame;
  for (const Json::Value& c : dump) {
    const Json::Value& r = c["rect"];
    if (c["window"].asString() != window || c["tag"].asString() != "Box" || !c.isMember("padding") ||
        c["padding"][3].asInt() == 0 || r[0].asInt() > in[0].asInt() || r[1].asInt() > in[1].asInt() ||
        r[2].asInt() < in[2].asInt() || r[3].asInt() < in[3].asInt()) {
      continue;
    }
    if (!frame || Height(c) < Height(*frame)) frame = c;
  }
  if (!frame) return {"no frame around " + inner};
  const int bottom = (*frame)["rect"][3].asInt() - (*frame)["padding"][3].asInt();
  int textsEnd = 0;
  for (const std::string& name : texts) {
    const auto text = ui_driver::FindControl(dump, name, window);
    if (text && (*text)["visible"].asBool()) textsEnd = std::max(textsEnd, (*text)["rect"][3].asInt());
  }
  std::vector<std::string> problems;
  for (const std::string& name : buttons) {
    const auto button = ui_driver::FindControl(dump, name, window);
    if (!button || !(*button)["visible"].asBool()) continue;
    const int top = (*button)["rect"][1].asInt();
    const int end = (*button)["rect"][3].asInt();
    if (end > bottom || top < textsEnd) {
      problems.push_back(name + " at " + std::to_string(top) + ".." + std::to_string(end) + ": the texts end at " +
                         std::to_string(textsEnd) + ", the frame's room at " + std::to_string(bottom));
    }
  }
  return problems;
}

std::string Joined(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& p : problems) text += "\n  " + p;
  return text;
}

// The languages one launcher walks: it starts in the first (given by its
// setting file or its command line) and the player switches it to each
// next one in the settings window, which changes the windows' texts at run
// time. Each walk follows the order of the language list, which opens with
// the current language at its top: the next one is the row below it, in
// view. Three walks rather than one of all eighteen: the test runner runs
// them side by side, and none keeps a runner busy for minutes at the end
// of a run. Japanese is not offered in the list (a launcher set to it
// shows Korean), so it begins a walk, followed by what follows Korean.
struct LanguageWalk {
  const char* name;
  std::vector<int> languages;
};

// ctest names a test by its parameter: the walk's name, not its bytes.
void PrintTo(const LanguageWalk& walk, std::ostream* out) { *out << walk.name; }

const LanguageWalk kWalks[] = {
    {"ja_to_pl", {2, 7, 10, 11, 17, 5, 13, 16}},
    {"en_to_pt_BR", {0, 6, 15, 14, 12}},
    {"es_to_ko", {9, 8, 1, 4, 3}},
};
constexpr int kJapanese = 2;
constexpr int kKorean = 3;

class LanguageTextsE2eTest : public ServedLauncherTest, public ::testing::WithParamInterface<LanguageWalk> {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(tables_.complete()) << "the skin " << LAUNCHER_SKIN_ZIP << " lacks a language table";
    ServeThisLauncher(false);
    if (HasFatalFailure()) return;
    Json::Value settings = ReadSettings();
    settings["languageType"] = Languages().front();
    WriteSettings(settings);
    language_ = Languages().front();
  }

  const std::vector<int>& Languages() const { return GetParam().languages; }
  std::string Code() const { return kLanguageCodes[static_cast<size_t>(language_)]; }
  // The table the launcher shows for the current language.
  std::string ShownCode() const {
    return kLanguageCodes[static_cast<size_t>(language_ == kJapanese ? kKorean : language_)];
  }

  void ExpectTextsFit(const ui_driver::Dump& dump, const std::string& window) const {
    const std::vector<std::string> problems = TextRoomProblems(dump, window);
    EXPECT_EQ(problems, std::vector<std::string>()) << Code() << " " << window << Joined(problems);
    const std::vector<std::string> clipped = ParentAreaProblems(dump, window);
    EXPECT_EQ(clipped, std::vector<std::string>()) << Code() << " " << window << Joined(clipped);
    const std::vector<std::string> kept = TextsOfAnotherLanguage(dump, window);
    EXPECT_EQ(kept, std::vector<std::string>()) << Code() << " " << window << Joined(kept);
  }
  void ExpectButtonsInFrame(const ui_driver::Dump& dump, const std::string& window,
                            const std::vector<std::string>& texts, const std::vector<std::string>& buttons) const {
    const std::vector<std::string> problems = FrameProblems(dump, window, "content", texts, buttons);
    EXPECT_EQ(problems, std::vector<std::string>()) << Code() << " " << window << Joined(problems);
  }

  // The controls of |window| that show another language's text of their
  // key instead of the current language's: a window the switch left behind.
  std::vector<std::string> TextsOfAnotherLanguage(const ui_driver::Dump& dump, const std::string& window) const {
    std::vector<std::string> problems;
    for (const Json::Value& c : dump) {
      if (c["window"].asString() != window || !c["visible"].asBool() || c["text_id"].asString().empty()) continue;
      const std::string other = tables_.OtherLanguageWith(ShownCode(), c["text_id"].asString(), c["text"].asString());
      if (!other.empty()) problems.push_back(Describe(c) + ": the text " + other + " gives it");
    }
    return problems;
  }
  // True when |window| shows the current language: a visible control shows
  // the text the language gives its key where the language before gave
  // another, and none shows another language's text.
  bool Speaks(const ui_driver::Dump& dump, const std::string& window, int before) const {
    const std::string beforeCode = kLanguageCodes[static_cast<size_t>(before == kJapanese ? kKorean : before)];
    bool changed = ShownCode() == beforeCode;
    for (const Json::Value& c : dump) {
      if (c["window"].asString() != window || !c["visible"].asBool() || c["text_id"].asString().empty()) continue;
      const std::string key = c["text_id"].asString();
      const std::string text = tables_.Text(ShownCode(), key);
      if (c["text"].asString() == text && text != tables_.Text(beforeCode, key)) changed = true;
    }
    return changed && TextsOfAnotherLanguage(dump, window).empty();
  }

  // True when |text| is the current language's text of |key| with its
  // "%ls" filled in.
  bool FilledIn(const std::string& text, const std::string& key) const {
    const std::string format = tables_.Text(ShownCode(), key);
    const size_t at = format.find("%ls");
    if (at == std::string::npos) return !format.empty() && text == format;
    const std::string before = format.substr(0, at);
    const std::string after = format.substr(at + 3);
    return text.size() >= before.size() + after.size() && text.compare(0, before.size(), before) == 0 &&
           text.compare(text.size() - after.size(), after.size(), after) == 0;
  }

  // In the open settings window of |settings|, picks language |next| in the
  // language list and confirms; true once the main window speaks it.
  bool SwitchTo(const LauncherProcess& launcher, const ui_driver::Dump& settings, int next) {
    const std::string name = tables_.Text(ShownCode(), kLanguageNameKeys[static_cast<size_t>(next)]);
    if (!ClickInSettings(settings, "combo_set_language") || !ScrollIntoList(launcher, name) ||
        !ChooseInOpenLanguageList(launcher, name)) {
      return false;
    }
    if (!HoverAndClick(launcher, "btn_confirm", kSettings) || !WaitUntilSettingsClosed(launcher)) return false;
    const int before = language_;
    language_ = next;
    const ui_driver::Dump dump = DumpUntil(launcher, [&](const ui_driver::Dump& d) { return Speaks(d, "Launcher", before); });
    const bool spoken = !dump.empty() && Speaks(dump, "Launcher", before);
    EXPECT_TRUE(spoken) << "the main window did not switch from " << kLanguageCodes[static_cast<size_t>(before)]
                        << " to " << Code() << ":" << Joined(TextsOfAnotherLanguage(dump, "Launcher"));
    return spoken;
  }
  // Turns the wheel over the open language list until the row that shows
  // |language| stands wholly in the list's view (the list opens with the
  // current language at its top, and scrolls animated); false when it
  // never did.
  bool ScrollIntoList(const LauncherProcess& launcher, const std::string& language) {
    const auto rowOf = [&language](const ui_driver::Dump& d) -> std::optional<Json::Value> {
      for (const Json::Value& line : d)
        if (line["window"] == "ComboWnd" && line["text"] == language) return line;
      return std::nullopt;
    };
    Json::Value previous;
    const auto inView = [&](const ui_driver::Dump& d) {
      const auto row = rowOf(d);
      if (!row || !(*row)["window_shown"].asBool() || !LaidOut(*row) || !row->isMember("parent_rect")) return false;
      const Json::Value& r = (*row)["rect"];
      Json::Value list;
      list["rect"] = (*row)["parent_rect"];
      const int above = list["rect"][1].asInt() - r[1].asInt();
      const int below = r[3].asInt() - list["rect"][3].asInt();
      if (above > 0 || below > 0) {
        ui_driver::WheelOver(list, above > 0 ? -1 : 1);
        previous = Json::Value();
        return false;
      }
      const bool settled = r == previous;
      previous = r;
      return settled;
    };
    const bool scrolled = inView(DumpUntil(launcher, inView));
    EXPECT_TRUE(scrolled) << "the language list does not bring \"" << language << "\" into view";
    return scrolled;
  }
  // Opens the settings window, switches to |next| there.
  bool OpenSettingsAndSwitchTo(const LauncherProcess& launcher, int next) {
    const ui_driver::Dump settings = OpenSettingsWindow(launcher);
    return !settings.empty() && SwitchTo(launcher, settings, next);
  }

  // Dumps until |test| holds (DumpUntil); the dump, or nothing when the
  // state never came (reported as a failure at the caller's line): a walk
  // does not go on from a state it did not reach.
  std::optional<ui_driver::Dump> Reached(const LauncherProcess& launcher,
                                         const std::function<bool(const ui_driver::Dump&)>& test,
                                         const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    ui_driver::Dump dump = DumpUntil(launcher, test, kStartTimeout, file, line);
    if (dump.empty() || !test(dump)) return std::nullopt;
    return dump;
  }

  std::optional<ui_driver::Dump> WaitForMessageBox(const LauncherProcess& launcher) {
    return Reached(launcher, [](const ui_driver::Dump& dump) {
      const auto yes = ui_driver::FindControl(dump, "btn_yes", kBox);
      const auto content = ui_driver::FindControl(dump, "content", kBox);
      return yes && content && LaidOut(*yes) && LaidOut(*content) && (*yes)["window_shown"].asBool();
    });
  }

  // Offline, the check page's line, the error box a press of the main
  // button gives (Esc closes it) and the settings window; the settings
  // window's dump, left open.
  ui_driver::Dump CheckOfflineWindows(LauncherProcess& launcher);
  // Served on a first start: the install panel, the install-path dialog
  // and the question the first close asks (Esc leaves it).
  void CheckInstallWindows(LauncherProcess& launcher);
  // During the held download: its panel and the question a close asks
  // (Esc keeps the download).
  void CheckDownloadWindows(LauncherProcess& launcher, bool started);

  // The language the launcher shows now.
  int language_ = 0;
  const LanguageTables tables_{LAUNCHER_SKIN_ZIP};
};

ui_driver::Dump LanguageTextsE2eTest::CheckOfflineWindows(LauncherProcess& launcher) {
  const auto idle = Reached(launcher, [](const ui_driver::Dump& d) {
    const auto line = ui_driver::FindControl(d, "text_check_asset", "Launcher");
    const auto button = ui_driver::FindControl(d, kGame, "Launcher");
    return line && button && (*line)["visible"].asBool() && LaidOut(*line) && (*button)["enabled"].asBool() &&
           (*line)["text_id"].asString() == "STRING_CHECK_NO_CONNECTION";
  });
  if (!idle) return {};
  ExpectTextsFit(*idle, "Launcher");

  if (!HoverAndClick(launcher, kGame, "Launcher")) return {};
  const auto box = WaitForMessageBox(launcher);
  if (!box) return {};
  ExpectTextsFit(*box, kBox);
  ExpectButtonsInFrame(*box, kBox, {"title", "content", "detail"}, {"btn_yes", "btn_no"});
  if (!ui_driver::PressKey("Escape")) return {};
  if (!launcher.WaitForLine("box_answer 0", kStartTimeout)) {
    ADD_FAILURE() << "Esc did not close the error box\n" << Lines(launcher);
    return {};
  }

  const ui_driver::Dump settings = OpenSettingsWindow(launcher);
  if (!ui_driver::FindControl(settings, "btn_confirm", kSettings)) return {};
  ExpectTextsFit(settings, kSettings);
  return settings;
}

// Offline: the check page's line, the error box a press of the main button
// gives, and the settings window with its three pages, in every language of
// the walk.
TEST_P(LanguageTextsE2eTest, OfflineCheckPageErrorBoxAndSettings) {
  publisher_->Stop();
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  for (size_t i = 0; i < Languages().size(); ++i) {
    SCOPED_TRACE("language " + Code());
    const ui_driver::Dump settings = CheckOfflineWindows(launcher);
    ASSERT_FALSE(settings.empty()) << Lines(launcher);
    if (HasFatalFailure()) return;
    if (i + 1 < Languages().size()) {
      ASSERT_TRUE(SwitchTo(launcher, settings, Languages()[i + 1])) << Lines(launcher);
    }
  }
  EXPECT_TRUE(Exit(launcher));
}

void LanguageTextsE2eTest::CheckInstallWindows(LauncherProcess& launcher) {
  const auto idle = Reached(launcher, [](const ui_driver::Dump& d) {
    const auto row = ui_driver::FindControl(d, "btn_set_path", "Launcher");
    const auto button = ui_driver::FindControl(d, kGame, "Launcher");
    return row && button && (*row)["visible"].asBool() && LaidOut(*row) && (*button)["enabled"].asBool() &&
           (*row)["window_shown"].asBool();
  });
  ASSERT_TRUE(idle) << Lines(launcher);
  ExpectTextsFit(*idle, "Launcher");

  // The install-path dialog, opened from the panel's row near the end of
  // its text, closed with its close button.
  const Json::Value row = (*ui_driver::FindControl(*idle, "btn_set_path", "Launcher"))["rect"];
  ASSERT_TRUE(ui_driver::ClickAt(row[2].asInt() - 8, (row[1].asInt() + row[3].asInt()) / 2));
  const auto dialog = Reached(launcher, [](const ui_driver::Dump& d) {
    const auto ok = ui_driver::FindControl(d, "btn_ok", kPathDialog);
    const auto free = ui_driver::FindControl(d, "lable_free_space", kPathDialog);
    return ok && free && LaidOut(*ok) && (*ok)["window_shown"].asBool() && !(*free)["text"].asString().empty();
  });
  ASSERT_TRUE(dialog) << Lines(launcher);
  ExpectTextsFit(*dialog, kPathDialog);
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", kPathDialog));

  // The first close asks what closing does; Esc leaves the question.
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher"));
  ASSERT_TRUE(launcher.WaitForLine("options_box STRING_SHUT_OPTION_NOTICE", kStartTimeout)) << Lines(launcher);
  const auto options = Reached(launcher, [](const ui_driver::Dump& d) {
    const auto ok = ui_driver::FindControl(d, "btn_ok", kOptions);
    return ok && LaidOut(*ok) && (*ok)["window_shown"].asBool();
  });
  ASSERT_TRUE(options);
  ExpectTextsFit(*options, kOptions);
  ExpectButtonsInFrame(*options, kOptions, {"content", "option_vlist"}, {"btn_ok"});
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(Reached(launcher, [](const ui_driver::Dump& d) {
    const auto game = ui_driver::FindControl(d, kGame, "Launcher");
    return !ui_driver::FindControl(d, "btn_ok", kOptions) && game && (*game)["window_enabled"].asBool();
  }));
}

void LanguageTextsE2eTest::CheckDownloadWindows(LauncherProcess& launcher, bool started) {
  // The panel's lines are written anew with each speed report: once the
  // speed and time lines are the current language's, so is the panel. A
  // download just started waits for its first real speed.
  const auto shown = [this, started](const ui_driver::Dump& d) {
    const auto speed = ui_driver::FindControl(d, "text_download_speed", "Launcher");
    const auto time = ui_driver::FindControl(d, "text_download_time", "Launcher");
    if (!speed || !time || !(*speed)["visible"].asBool() || !LaidOut(*speed)) return false;
    const std::string speedText = (*speed)["text"].asString();
    const std::string timeText = (*time)["text"].asString();
    if (started && speedText.find("0.00 KB") != std::string::npos) return false;
    return FilledIn(speedText, "STRING_DOWNLOAD_SPEED") &&
           (FilledIn(timeText, "STRING_DOWNLOAD_TIME") || FilledIn(timeText, "STRING_DOWNLOAD_WAITING_SERVER"));
  };
  const auto download = Reached(launcher, shown);
  ASSERT_TRUE(download) << Lines(launcher);
  ExpectTextsFit(*download, "Launcher");

  // Closing during the download asks first; Esc keeps the download.
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher"));
  const auto confirm = WaitForMessageBox(launcher);
  ASSERT_TRUE(confirm) << Lines(launcher);
  ExpectTextsFit(*confirm, kBox);
  ExpectButtonsInFrame(*confirm, kBox, {"title", "content", "detail"}, {"btn_yes", "btn_no"});
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);
}

// A first start, served, in every language of the walk: the install
// panel, the install-path dialog and the question the first close asks.
// That question comes once a run, so each language has a launcher of its
// own for this part, all in this one test, from the walk's last language
// to its first. The last launcher then starts the download, held by the
// publisher part-way, and walks through the languages: the download panel
// and the question a close during the download asks, in each.
TEST_P(LanguageTextsE2eTest, FirstStartInstallPanelPathDialogDownloadAndCloseQuestions) {
  const std::vector<int>& languages = Languages();
  std::unique_ptr<LauncherProcess> launcher;
  for (size_t i = languages.size(); i-- > 0;) {
    language_ = languages[i];
    SCOPED_TRACE("language " + Code() + ", first start");
    if (launcher) {
      ASSERT_TRUE(Exit(*launcher)) << Lines(*launcher);
    }
    std::filesystem::remove(folder_.File("prog/save/EnvConfig.json"));
    launcher = std::make_unique<LauncherProcess>(folder_, std::vector<std::string>{"set_language", Code()}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher->started());
    ASSERT_TRUE(launcher->WaitForLine(IsRegistered, kStartTimeout));
    WaitUntilIdle(*launcher);
    if (HasFatalFailure()) return;
    CheckInstallWindows(*launcher);
    if (HasFatalFailure()) return;
  }

  // The download, held by the publisher part-way, keeps running while the
  // language changes under it.
  ScreenshotOnFailure screenshot;
  testsrv::Fault hold;
  hold.holdAfter = kHoldAfter;
  publisher_->SetFault(kProgramPath, hold);
  ASSERT_TRUE(HoverAndClick(*launcher, kGame, "Launcher"));
  for (size_t i = 0; i < languages.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(OpenSettingsAndSwitchTo(*launcher, languages[i])) << Lines(*launcher);
    }
    SCOPED_TRACE("language " + Code() + ", during the download");
    CheckDownloadWindows(*launcher, i == 0);
    if (HasFatalFailure()) return;
  }
  // Ended while the download is held: a download that completed would
  // start the game, which outlives the launcher.
  EXPECT_TRUE(Exit(*launcher));
  publisher_->ClearFaults();
  publisher_->server().ReleaseStalls();
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageTextsE2eTest, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<LanguageWalk>& info) { return std::string(info.param.name); });

}  // namespace
