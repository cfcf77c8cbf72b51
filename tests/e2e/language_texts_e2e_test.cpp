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
#include <optional>
#include <string>
#include <vector>

#include "project/Launcher/core/launcher_languages.h"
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

class LanguageTextsE2eTest : public ServedLauncherTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    ServeThisLauncher(false);
    if (HasFatalFailure()) return;
    Json::Value settings = ReadSettings();
    settings["languageType"] = GetParam();
    WriteSettings(settings);
  }

  std::string Code() const { return kLanguageCodes[static_cast<size_t>(GetParam())]; }

  void ExpectTextsFit(const ui_driver::Dump& dump, const std::string& window) const {
    const std::vector<std::string> problems = TextRoomProblems(dump, window);
    EXPECT_EQ(problems, std::vector<std::string>()) << Code() << " " << window << Joined(problems);
    const std::vector<std::string> clipped = ParentAreaProblems(dump, window);
    EXPECT_EQ(clipped, std::vector<std::string>()) << Code() << " " << window << Joined(clipped);
  }
  void ExpectButtonsInFrame(const ui_driver::Dump& dump, const std::string& window,
                            const std::vector<std::string>& texts, const std::vector<std::string>& buttons) const {
    const std::vector<std::string> problems = FrameProblems(dump, window, "content", texts, buttons);
    EXPECT_EQ(problems, std::vector<std::string>()) << Code() << " " << window << Joined(problems);
  }

  ui_driver::Dump WaitForMessageBox(const LauncherProcess& launcher) {
    return DumpUntil(launcher, [](const ui_driver::Dump& dump) {
      const auto yes = ui_driver::FindControl(dump, "btn_yes", kBox);
      const auto content = ui_driver::FindControl(dump, "content", kBox);
      return yes && content && LaidOut(*yes) && LaidOut(*content) && (*yes)["window_shown"].asBool();
    });
  }
};

// Offline: the check page's line, the error box a press of the main button
// gives, and the settings window with its three pages.
TEST_P(LanguageTextsE2eTest, OfflineCheckPageErrorBoxAndSettings) {
  publisher_->Stop();
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  const ui_driver::Dump idle = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto line = ui_driver::FindControl(d, "text_check_asset", "Launcher");
    const auto button = ui_driver::FindControl(d, kGame, "Launcher");
    return line && button && (*line)["visible"].asBool() && LaidOut(*line) && (*button)["enabled"].asBool() &&
           (*line)["text_id"].asString() == "STRING_CHECK_NO_CONNECTION";
  });
  ASSERT_FALSE(idle.empty());
  ExpectTextsFit(idle, "Launcher");

  ASSERT_TRUE(HoverAndClick(launcher, kGame, "Launcher"));
  const ui_driver::Dump box = WaitForMessageBox(launcher);
  ASSERT_FALSE(box.empty()) << Lines(launcher);
  ExpectTextsFit(box, kBox);
  ExpectButtonsInFrame(box, kBox, {"title", "content", "detail"}, {"btn_yes", "btn_no"});
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);

  const ui_driver::Dump settings = OpenSettingsWindow(launcher);
  ASSERT_FALSE(settings.empty());
  ExpectTextsFit(settings, kSettings);
  EXPECT_TRUE(Exit(launcher));
}

// A first start in the language, served: the install panel, the
// install-path dialog, the question the first close asks, the download
// panel of a download held by the publisher, and the question a close
// during the download asks.
TEST_P(LanguageTextsE2eTest, FirstStartInstallPanelPathDialogDownloadAndCloseQuestions) {
  std::filesystem::remove(folder_.File("prog/save/EnvConfig.json"));
  LauncherProcess launcher(folder_, {"set_language", Code()}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  WaitUntilIdle(launcher);
  const ui_driver::Dump idle = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto row = ui_driver::FindControl(d, "btn_set_path", "Launcher");
    const auto button = ui_driver::FindControl(d, kGame, "Launcher");
    return row && button && (*row)["visible"].asBool() && LaidOut(*row) && (*button)["enabled"].asBool() &&
           (*row)["window_shown"].asBool();
  });
  ASSERT_FALSE(idle.empty()) << Lines(launcher);
  ASSERT_TRUE(ui_driver::FindControl(idle, "btn_set_path", "Launcher"));
  ExpectTextsFit(idle, "Launcher");

  // The install-path dialog, opened from the panel's row near the end of
  // its text, closed with its close button.
  const Json::Value row = (*ui_driver::FindControl(idle, "btn_set_path", "Launcher"))["rect"];
  ASSERT_TRUE(ui_driver::ClickAt(row[2].asInt() - 8, (row[1].asInt() + row[3].asInt()) / 2));
  const ui_driver::Dump dialog = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto ok = ui_driver::FindControl(d, "btn_ok", kPathDialog);
    const auto free = ui_driver::FindControl(d, "lable_free_space", kPathDialog);
    return ok && free && LaidOut(*ok) && (*ok)["window_shown"].asBool() && !(*free)["text"].asString().empty();
  });
  ASSERT_TRUE(ui_driver::FindControl(dialog, "btn_ok", kPathDialog)) << Lines(launcher);
  ExpectTextsFit(dialog, kPathDialog);
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", kPathDialog));

  // The first close asks what closing does; Esc leaves the question.
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher"));
  ASSERT_TRUE(launcher.WaitForLine("options_box STRING_SHUT_OPTION_NOTICE", kStartTimeout)) << Lines(launcher);
  const ui_driver::Dump options = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto ok = ui_driver::FindControl(d, "btn_ok", kOptions);
    return ok && LaidOut(*ok) && (*ok)["window_shown"].asBool();
  });
  ASSERT_FALSE(options.empty());
  ExpectTextsFit(options, kOptions);
  ExpectButtonsInFrame(options, kOptions, {"content", "option_vlist"}, {"btn_ok"});
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto game = ui_driver::FindControl(d, kGame, "Launcher");
    return !ui_driver::FindControl(d, "btn_ok", kOptions) && game && (*game)["window_enabled"].asBool();
  }).size() > 0);

  // The download, held by the publisher part-way: its panel with the
  // size, time and speed lines.
  testsrv::Fault hold;
  hold.holdAfter = kHoldAfter;
  publisher_->SetFault(kProgramPath, hold);
  ASSERT_TRUE(HoverAndClick(launcher, kGame, "Launcher"));
  const ui_driver::Dump download = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    for (const Json::Value& c : d) {
      if (c["name"] == "text_download_speed" && c["visible"].asBool() && LaidOut(c) &&
          c["text"].asString().find("0.00 KB") == std::string::npos && !c["text"].asString().empty()) {
        return true;
      }
    }
    return false;
  });
  ASSERT_FALSE(download.empty()) << Lines(launcher);
  ExpectTextsFit(download, "Launcher");

  // Closing during the download asks first; Esc keeps the download.
  ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher"));
  const ui_driver::Dump confirm = WaitForMessageBox(launcher);
  ASSERT_FALSE(confirm.empty()) << Lines(launcher);
  ExpectTextsFit(confirm, kBox);
  ExpectButtonsInFrame(confirm, kBox, {"title", "content", "detail"}, {"btn_yes", "btn_no"});
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);
  // Ended while the download is held: a download that completed would
  // start the game, which outlives the launcher.
  EXPECT_TRUE(Exit(launcher));
  publisher_->ClearFaults();
  publisher_->server().ReleaseStalls();
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguageTextsE2eTest, ::testing::Range(0, kLanguageCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kLanguageCodes[static_cast<size_t>(info.param)]);
                         });

}  // namespace
