// The settings window of the built launcher under a virtual X server, used
// like a player does: opened with the main window's button, options clicked
// and digits typed with XTest, confirmed or discarded; what the launcher
// saved and what it does afterwards are checked. A failing test leaves a
// screenshot in the temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "project/Launcher/core/version_map.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/skin_checker.h"
#include "tests/ui/zip_fixture.h"
#include "tools/publisher/content_cache.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/support/message_line.h"

namespace {

using namespace window_driver;

class SettingsWindowE2eTest : public LauncherWindowTest {
 protected:
  // A launcher that has run before: the close question of a fresh install
  // is not asked again. Closing hides; no download limit.
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    Json::Value settings(Json::objectValue);
    settings["closeToHide"] = true;
    settings["downloadLimit"] = false;
    settings["downloadSpeed"] = 4096;
    WriteSettings(settings);
  }

  // Starts the launcher and waits until its own check has ended.
  void StartIdle(LauncherProcess& launcher) {
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
    WaitUntilIdle(launcher);
  }

  // The settings window opened, then scrolled down to the game's speed field.
  ui_driver::Dump OpenSettings(const LauncherProcess& launcher) {
    return ScrollSpeedIntoView(launcher, OpenSettingsWindow(launcher));
  }
  // The game's speed group sits at the bottom edge of the pages' view: the
  // wheel over the pages brings it wholly into view, as a player would.
  ui_driver::Dump ScrollSpeedIntoView(const LauncherProcess& launcher, const ui_driver::Dump& opened) {
    const auto pages = ui_driver::FindControl(opened, "setting_pages", kSettings);
    if (!pages || !ui_driver::WheelOver(*pages, 1)) return {};
    return SettledInView(launcher, {"text_speed", "option_nolimit_speed", "option_limit_speed"});
  }
  // Clicks into the game's speed field, erases what it holds from its end
  // and types |digits|.
  bool TypeSpeed(const ui_driver::Dump& dump, const std::string& digits) {
    const auto field = ui_driver::FindControl(dump, "text_speed", kSettings);
    if (!field || !ClickInSettings(dump, "text_speed") || !ui_driver::PressKey("End")) return false;
    for (size_t i = 0; i < (*field)["text"].asString().size(); ++i) {
      if (!ui_driver::PressKey("BackSpace")) return false;
    }
    return ui_driver::TypeText(digits);
  }
  // The speed field once it shows |text|.
  std::optional<Json::Value> SpeedFieldShowing(const LauncherProcess& launcher, const std::string& text) {
    return ControlUntil(launcher, "text_speed", kSettings,
                        [&text](const Json::Value& c) { return c["text"].asString() == text; });
  }
};

bool Selected(const ui_driver::Dump& dump, const char* name) {
  const auto control = ui_driver::FindControl(dump, name, kSettings);
  return control && (*control)["selected"].asBool();
}

// Confirming applies what was chosen: the close behaviour and the game's
// download limit are saved, the field's range is enforced (above the
// maximum while typing, below the minimum when the field is left), and the
// next close of the main window exits instead of hiding.
TEST_F(SettingsWindowE2eTest, ConfirmSavesTheChoicesAndTheLauncherFollowsThem) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartIdle(launcher);
  if (HasFatalFailure()) return;

  ui_driver::Dump dump = OpenSettings(launcher);
  ASSERT_FALSE(dump.empty());
  // The window shows the saved settings.
  EXPECT_TRUE(Selected(dump, "option_trayicon"));
  EXPECT_FALSE(Selected(dump, "option_exit"));
  EXPECT_TRUE(Selected(dump, "option_nolimit_speed"));
  const auto field = ui_driver::FindControl(dump, "text_speed", kSettings);
  ASSERT_TRUE(field);
  EXPECT_EQ((*field)["text"], "4096");
  EXPECT_FALSE((*field)["enabled"].asBool());

  ASSERT_TRUE(ClickInSettings(dump, "option_exit"));
  ASSERT_TRUE(ClickInSettings(dump, "option_limit_speed"));
  ASSERT_TRUE(ControlUntil(launcher, "text_speed", kSettings, [](const Json::Value& c) { return c["enabled"].asBool(); }));

  struct Case {
    const char* typed;
    const char* whileTyping;  // what the field shows before it is left
    int saved;
  };
  bool first = true;
  for (const Case& c : {Case{"2048", "2048", 2048}, Case{"20000", "10240", 10240}, Case{"5", "5", 100}}) {
    SCOPED_TRACE(c.typed);
    if (!first) {
      dump = OpenSettings(launcher);
      ASSERT_FALSE(dump.empty());
      EXPECT_TRUE(Selected(dump, "option_exit"));
      EXPECT_TRUE(Selected(dump, "option_limit_speed"));
    }
    first = false;
    ASSERT_TRUE(TypeSpeed(dump, c.typed));
    const auto shown = SpeedFieldShowing(launcher, c.whileTyping);
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["text"], c.whileTyping);
    ASSERT_TRUE(ClickInSettings(dump, "btn_confirm"));
    ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
    const Json::Value saved = ReadSettings();
    EXPECT_FALSE(saved["closeToHide"].asBool());
    EXPECT_TRUE(saved["downloadLimit"].asBool());
    EXPECT_EQ(saved["downloadSpeed"].asInt(), c.saved);
  }

  // Closing the main window now ends the launcher.
  const auto close = ui_driver::FindControl(Dump(launcher), "btn_close");
  ASSERT_TRUE(close);
  ASSERT_TRUE(ui_driver::ClickCentre(*close));
  EXPECT_TRUE(launcher.WaitForLine("ui_loop_ending", kStartTimeout));
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
  for (const std::string& line : launcher.lines()) EXPECT_NE(line, "iconified");
}

// Discarding (the cancel button, then Esc) leaves the saved settings as
// they were; the window shows them again next time, and closing still
// hides the launcher.
TEST_F(SettingsWindowE2eTest, DiscardLeavesTheSavedSettingsUnchanged) {
  const Json::Value before = ReadSettings();
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartIdle(launcher);
  if (HasFatalFailure()) return;
  const Json::Value started = ReadSettings();

  ui_driver::Dump dump = OpenSettings(launcher);
  ASSERT_FALSE(dump.empty());
  ASSERT_TRUE(ClickInSettings(dump, "option_exit"));
  ASSERT_TRUE(ClickInSettings(dump, "option_limit_speed"));
  ASSERT_TRUE(ControlUntil(launcher, "text_speed", kSettings, [](const Json::Value& c) { return c["enabled"].asBool(); }));
  ASSERT_TRUE(TypeSpeed(dump, "2048"));
  ASSERT_TRUE(SpeedFieldShowing(launcher, "2048"));
  ASSERT_TRUE(ClickInSettings(dump, "btn_cancel"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  EXPECT_EQ(ReadSettings(), started);
  EXPECT_TRUE(started["closeToHide"].asBool());
  EXPECT_FALSE(started["downloadLimit"].asBool());
  EXPECT_EQ(started["downloadSpeed"], before["downloadSpeed"]);

  // Opened again: the saved values, not the discarded ones; Esc discards too.
  dump = OpenSettings(launcher);
  ASSERT_FALSE(dump.empty());
  EXPECT_TRUE(Selected(dump, "option_trayicon"));
  EXPECT_TRUE(Selected(dump, "option_nolimit_speed"));
  const auto field = ui_driver::FindControl(dump, "text_speed", kSettings);
  ASSERT_TRUE(field);
  EXPECT_EQ((*field)["text"], "4096");
  ASSERT_TRUE(ClickInSettings(dump, "option_exit"));
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  EXPECT_EQ(ReadSettings(), started);

  // Closing still hides (no tray on a bare X server: minimised).
  const auto close = ui_driver::FindControl(Dump(launcher), "btn_close");
  ASSERT_TRUE(close);
  ASSERT_TRUE(ui_driver::ClickCentre(*close));
  EXPECT_TRUE(launcher.WaitForLine("iconified", kStartTimeout));
  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
}

// A freshly opened settings window takes the keyboard, with no window
// manager to give it: Esc, before anything in it was clicked, discards.
TEST_F(SettingsWindowE2eTest, EscClosesAFreshlyOpenedSettingsWindow) {
  const Json::Value before = ReadSettings();
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartIdle(launcher);
  if (HasFatalFailure()) return;
  const Json::Value started = ReadSettings();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_FALSE(OpenSettingsWindow(launcher).empty());
    ASSERT_TRUE(ui_driver::PressKey("Escape"));
    ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
    EXPECT_EQ(ReadSettings(), started);
  }
  // The keyboard went back to the main window with the close.
  const auto main_window = ControlUntil(launcher, "btn_settings", "Launcher", LaidOut);
  ASSERT_TRUE(main_window);
  EXPECT_TRUE((*main_window)["window_enabled"].asBool());
  EXPECT_EQ(ReadSettings()["downloadSpeed"], before["downloadSpeed"]);
  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
}

// The skin the launcher carries names no address for its links: the main
// window's link bar offers none of them (a button that lights up and opens
// nothing), and the version page shows neither the agreement nor the
// privacy link.
TEST_F(SettingsWindowE2eTest, WithTheCarriedSkinNoLinkWithoutAnAddressIsOffered) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartIdle(launcher);
  if (HasFatalFailure()) return;
  const auto settings_button = ControlUntil(launcher, "btn_settings", "Launcher", LaidOut);
  ASSERT_TRUE(settings_button);
  for (const Json::Value& line : Dump(launcher)) {
    const std::string name = line["name"].asString();
    if (line["window"] != "Launcher" || (name.rfind("Forum_", 0) != 0 && name != "FAQ")) continue;
    EXPECT_FALSE(line["visible"].asBool() && line["enabled"].asBool()) << name << " is offered without an address";
  }
  const ui_driver::Dump page =
      ShowPage(launcher, OpenSettingsWindow(launcher), "2", {"btn_launcher_update", "label_game_version"});
  ASSERT_FALSE(page.empty());
  for (const char* name : {"btn_agreement", "btn_privacy"}) {
    const auto control = ui_driver::FindControl(page, name, kSettings);
    ASSERT_TRUE(control) << name;
    EXPECT_FALSE((*control)["visible"].asBool()) << name << " is offered without an address";
  }
  ASSERT_TRUE(ClickInSettings(page, "btn_cancel"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
}

// In every language, the general page's last row (the download speed
// limit and its field) is either wholly in view when the window opens, or
// the pages show their scroll bar, in view beside them, to reach it.
TEST_F(SettingsWindowE2eTest, TheLastRowIsInViewOrTheScrollBarShowsInEveryLanguage) {
  constexpr int kLanguages = 18;
  for (int language = 0; language < kLanguages; ++language) {
    SCOPED_TRACE("languageType " + std::to_string(language));
    Json::Value settings = ReadSettings();
    settings["languageType"] = language;
    WriteSettings(settings);
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    StartIdle(launcher);
    if (HasFatalFailure()) return;
    const ui_driver::Dump dump = OpenSettingsWindow(launcher);
    ASSERT_FALSE(dump.empty());
    const auto view = ui_driver::FindControl(dump, "setting_pages", kSettings);
    const auto field = ui_driver::FindControl(dump, "text_speed", kSettings);
    const auto bar = ui_driver::FindControl(dump, "setting_pages:vscrollbar", kSettings);
    ASSERT_TRUE(view && field && bar);
    if (!Inside(*field, *view, kPagesPadding)) {
      EXPECT_TRUE((*bar)["visible"].asBool()) << "the row is cut and no scroll bar shows";
      const Json::Value& b = (*bar)["rect"];
      const Json::Value& v = (*view)["rect"];
      EXPECT_TRUE(b[0].asInt() < b[2].asInt() && b[1].asInt() < b[3].asInt() && b[0].asInt() >= v[0].asInt() &&
                  b[2].asInt() <= v[2].asInt() && b[1].asInt() >= v[1].asInt() && b[3].asInt() <= v[3].asInt())
          << "the scroll bar is not in view";
    }
    ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
    EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
  }
}

namespace fs = std::filesystem;

constexpr char kGameFolderName[] = "Valdrenth Game";
constexpr char kAgreementUrl[] = "https://example.invalid/terms";

// Waits until a file named |name| is deleted from a folder, watched from
// the moment the watch is made.
class DeletionWatch {
 public:
  DeletionWatch(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~DeletionWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

// Waits until the text file at |path| has the line |line| (the file
// appearing or growing in its folder wakes the wait); its lines then.
std::vector<std::string> WaitForLineInFile(const std::string& path, const std::string& line,
                                           std::chrono::milliseconds timeout) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch >= 0) inotify_add_watch(watch, fs::path(path).parent_path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> lines;
  for (;;) {
    lines.clear();
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || watch < 0) break;
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  if (watch >= 0) ::close(watch);
  return lines;
}

// The installed stand-in game (the publisher's "KVOR.exe"), started by the
// test as a player would have started it, in the launcher's session (the
// same runtime folder, so the launcher sees the game's instance lock). Its
// record comes through a FIFO; the game is ended with this object.
class RunningGame {
 public:
  RunningGame(const LauncherFolder& folder, const std::string& gameFolder, bool withWindow) {
    const std::string record = folder.File("kvor_record");
    ::mkfifo(record.c_str(), 0600);
    fd_ = ::open(record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::vector<std::string> env;
    for (std::string& entry : folder.Environment("")) {
      if (!withWindow && entry.rfind("DISPLAY=", 0) == 0) continue;  // no display: no window
      env.push_back(entry);
    }
    env.push_back("KVOR_RECORD=" + record);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = gameFolder + "/KVOR.exe";
    // Installed by the test as plain files: made runnable as the launcher's
    // own install makes it.
    ::chmod(program.c_str(), 0755);
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, gameFolder.c_str());
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RunningGame() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  // True once the game's first record line says it holds its instance lock.
  bool WaitForStart(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    while (pid_ > 0 && fd_ >= 0 && text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    }
    record_ = text;
    return text.find("\"event\":\"start\"") != std::string::npos;
  }
  // What the game recorded by then, and whether it was started at all.
  std::string Describe() const { return "pid " + std::to_string(pid_) + ", record: " + record_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string record_;
};

// The settings window against the local publisher, which serves this very
// launcher program (the launcher finds itself current) and the game, which
// is installed in the stored game folder: the launcher ends idle with the
// game ready to start. Stubs of the desktop's programs ("zenity",
// "xdg-open") stand first on PATH.
class SettingsWithPublisherE2eTest : public SettingsWindowE2eTest {
 protected:
  void SetUp() override {
    SettingsWindowE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string contentError;
    ASSERT_TRUE(publisher::ContentCache::ForThisBuild().Get(LAUNCHER_EXE, &generated_, &contentError))
        << contentError;
    publisher_ = std::make_unique<publisher::LocalPublisher>(generated_);
    ASSERT_TRUE(publisher_->Start());
    fs::copy_file(generated_.LauncherFolder(publisher::kLauncherVersionNew) + "launcher_version_map.txt",
                  folder_.File("prog/launcher_version_map.txt"));
    std::ofstream(folder_.File("prog/save/setting.json")) << publisher_->SettingJson(true);
    std::string error;
    ASSERT_TRUE(publisher::InstallTree(generated_.GameFolder(publisher_->gameVersion()), GameFolder(), &error))
        << error;
    Json::Value settings = ReadSettings();
    settings["gamePath"] = GameFolder();
    WriteSettings(settings);
    fs::create_directories(folder_.File("bin"));
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    ::setenv("PATH", (folder_.File("bin") + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    if (!oldPath_.empty()) ::setenv("PATH", oldPath_.c_str(), 1);
    if (publisher_) publisher_->Stop();
  }

  std::string GameFolder() const { return folder_.File("prog/") + kGameFolderName; }
  std::string VersionMap() const { return GameFolder() + "/version_map.txt"; }

  // Starts the launcher and waits until the main button offers to start
  // the installed game.
  void StartReady(LauncherProcess& launcher) {
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
    ASSERT_TRUE(ControlUntil(launcher, "btn_game", "Launcher", [](const Json::Value& c) {
      return c["text_id"] == "STRING_START_GAME" && c["enabled"].asBool();
    }));
  }
  void Exit(LauncherProcess& launcher) {
    ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
    EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
  }
  // The message box once it is laid out; its content's text id is checked
  // by the caller.
  std::optional<Json::Value> MessageBoxContent(const LauncherProcess& launcher) {
    if (!ControlUntil(launcher, "btn_yes", "MsgBox", LaidOut)) return std::nullopt;
    return ui_driver::FindControl(Dump(launcher), "content", "MsgBox");
  }
  // The sequence number the publisher's next request will carry.
  uint64_t NextPublisherRequest() const {
    const auto requests = publisher_->Requests();
    return requests.empty() ? 0 : requests.back().seq + 1;
  }
  bool GateAskedSince(uint64_t from) const {
    for (const auto& request : publisher_->Requests())
      if (request.seq >= from && request.path == "/get/urls") return true;
    return false;
  }

  // A stub program |name| in the test's "bin" that runs |body| (sh).
  void InstallStub(const std::string& name, const std::string& body) {
    const std::string stub = folder_.File("bin/" + name);
    std::ofstream(stub) << "#!/bin/sh\n" << body;
    ::chmod(stub.c_str(), 0755);
  }

  // Puts beside the program a copy of the built skin package whose channel
  // configurations give the user agreement an address.
  void WriteSkinWithAgreement() {
    using ui::testing::SkinChecker;
    SkinChecker skin(SkinChecker::ReadArchive(LAUNCHER_SKIN_ZIP));
    ASSERT_FALSE(skin.members().empty());
    for (const char* name : {"common_config_CHANNEL_KR.json", "common_config.json"}) {
      std::string& text = skin.members()[std::string(SkinChecker::kTheme) + name];
      Json::Value config;
      ASSERT_TRUE(Json::Reader().parse(text, config)) << name;
      config["Service"]["en"] = kAgreementUrl;
      text = Json::StyledWriter().write(config);
    }
    std::vector<ui::testing::ZipMemberSpec> members;
    for (const auto& [name, bytes] : skin.members()) members.push_back({name, bytes});
    std::ofstream(folder_.File("prog/resources.zip"), std::ios::binary) << ui::testing::BuildZip(members);
  }

  // The content, with this launcher program as the launcher's, made once
  // for this build's tests (the launcher's patches take a while).
  publisher::GeneratedContent generated_;
  std::unique_ptr<publisher::LocalPublisher> publisher_;
  std::string oldPath_;
};

// German chosen in the language list and confirmed: the main window keeps
// its English texts while the settings window is open and shows the German
// ones once it has closed; the language is saved.
TEST_F(SettingsWithPublisherE2eTest, ConfirmedGermanSwitchesTheMainWindowOnceTheSettingsClose) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartReady(launcher);
  if (HasFatalFailure()) return;
  EXPECT_EQ((*ui_driver::FindControl(Dump(launcher), "btn_game"))["text"], "START");

  const ui_driver::Dump dump = OpenSettingsWindow(launcher);
  ASSERT_FALSE(dump.empty());
  ASSERT_TRUE(ChooseLanguageInSettings(launcher, dump, "Deutsch"));
  EXPECT_EQ((*ui_driver::FindControl(Dump(launcher), "btn_game"))["text"], "START");

  ASSERT_TRUE(ClickInSettings(Dump(launcher), "btn_confirm"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  const auto button = ControlUntil(launcher, "btn_game", "Launcher", [](const Json::Value& c) {
    return c["text"] == "SPIELEN";
  });
  ASSERT_TRUE(button) << "the main window did not switch to German";
  EXPECT_EQ((*button)["text_id"], "STRING_START_GAME");
  EXPECT_EQ(ReadSettings()["languageType"].asInt(), 15);

  // Opened again, the settings window speaks German too.
  const ui_driver::Dump again = OpenSettingsWindow(launcher);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ((*ui_driver::FindControl(again, "wnd_title", kSettings))["text"], "EINSTELLUNGEN");
  ASSERT_TRUE(ClickInSettings(again, "btn_cancel"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  Exit(launcher);
}

// The start check box: checked and confirmed, the session's autostart entry
// starts this launcher; unchecked and confirmed, the entry is gone.
TEST_F(SettingsWithPublisherE2eTest, TheStartCheckBoxWritesAndRemovesTheAutostartEntry) {
  const std::string entry = folder_.File("config/autostart/VDLLauncher.desktop");
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartReady(launcher);
  if (HasFatalFailure()) return;
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "checked" : "unchecked");
    const ui_driver::Dump dump = OpenSettingsWindow(launcher);
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(Selected(dump, "checkbox_start"), !start);
    ASSERT_TRUE(ClickInSettings(dump, "checkbox_start"));
    ASSERT_TRUE(ControlUntil(launcher, "checkbox_start", kSettings,
                             [start](const Json::Value& c) { return c["selected"].asBool() == start; }));
    ASSERT_TRUE(ClickInSettings(dump, "btn_confirm"));
    ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
    EXPECT_EQ(fs::exists(entry), start) << entry;
    EXPECT_EQ(ReadSettings()["automaticStart"].asBool(), start);
    if (start) {
      const std::string text = ReadFile(entry);
      EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos) << text;
      EXPECT_NE(text.find(folder_.program()), std::string::npos) << text;
    }
  }
  Exit(launcher);
}

// Repair on the resources page: the window closes, the installed version
// map is deleted and the game check runs again against the publisher, which
// ends with the game ready to start and its version map back.
TEST_F(SettingsWithPublisherE2eTest, RepairForgetsTheVersionChecksTheGameAgainAndCloses) {
  const std::string map = ReadFile(VersionMap());
  ASSERT_FALSE(map.empty());
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartReady(launcher);
  if (HasFatalFailure()) return;
  const ui_driver::Dump page = ShowPage(launcher, OpenSettingsWindow(launcher), "1", {"btn_repair_game"});
  ASSERT_FALSE(page.empty());
  const auto repair = ui_driver::FindControl(page, "btn_repair_game", kSettings);
  ASSERT_TRUE(repair && (*repair)["enabled"].asBool());

  DeletionWatch deleted(GameFolder(), "version_map.txt");
  const uint64_t before = NextPublisherRequest();
  ASSERT_TRUE(ui_driver::ClickCentre(*repair));
  EXPECT_TRUE(deleted.Wait(kStartTimeout)) << "the version map was not deleted";
  EXPECT_TRUE(WaitUntilSettingsClosed(launcher));
  ASSERT_TRUE(ControlUntil(launcher, "btn_game", "Launcher", [](const Json::Value& c) {
    return c["text_id"] == "STRING_START_GAME" && c["enabled"].asBool();
  }));
  EXPECT_TRUE(GateAskedSince(before)) << publisher_->RequestLogJsonLines(before);
  EXPECT_EQ(ReadFile(VersionMap()), map);
  Exit(launcher);
}

// Repair while the game runs replaces nothing under it. Without a game
// window the notice says the game runs and the settings stay open; with
// one, the game is brought forward, the settings close and the launcher
// steps aside. Either way nothing is deleted and no check starts.
TEST_F(SettingsWithPublisherE2eTest, RepairIsRefusedWhileTheGameRuns) {
  for (const bool withWindow : {false, true}) {
    SCOPED_TRACE(withWindow ? "game window" : "no game window");
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    StartReady(launcher);
    if (HasFatalFailure()) return;
    RunningGame game(folder_, GameFolder(), withWindow);
    ASSERT_TRUE(game.WaitForStart(kStartTimeout)) << game.Describe();
    if (withWindow) {
      ASSERT_TRUE(launcher.WaitForLine(
          [](const std::string& line) { return line.rfind(MessagePrefix(kMsgGameRegister), 0) == 0; }, kStartTimeout));
    }
    const ui_driver::Dump page = ShowPage(launcher, OpenSettingsWindow(launcher), "1", {"btn_repair_game"});
    ASSERT_FALSE(page.empty());
    const uint64_t before = NextPublisherRequest();
    ASSERT_TRUE(ClickInSettings(page, "btn_repair_game"));
    if (withWindow) {
      EXPECT_TRUE(launcher.WaitForLine("iconified", kStartTimeout));
      EXPECT_TRUE(WaitUntilSettingsClosed(launcher));
    } else {
      const auto notice = MessageBoxContent(launcher);
      ASSERT_TRUE(notice);
      EXPECT_EQ((*notice)["text_id"], "STRING_ERROR_CLOSE_GAME_FIRST");
      EXPECT_EQ((*notice)["text"], "The game is running. Please close the game first, then try again.");
      EXPECT_TRUE(ui_driver::FindControl(Dump(launcher), "btn_confirm", kSettings)) << "the settings closed";
    }
    EXPECT_TRUE(fs::exists(VersionMap()));
    // A dump after the click: the window has handled everything before it.
    Dump(launcher);
    EXPECT_FALSE(GateAskedSince(before)) << publisher_->RequestLogJsonLines(before);
    Exit(launcher);
    EXPECT_TRUE(fs::exists(VersionMap()));
  }
}

// An update waits while automatic update is off: the main button offers it.
// Automatic update turned on and confirmed starts it as soon as the settings
// close (the gate configuration keeps the game from starting at its end):
// the publisher is asked, the newer version is installed and the button
// offers to start the game.
TEST_F(SettingsWithPublisherE2eTest, TurningAutomaticUpdateOnStartsTheWaitingUpdateAtOnce) {
  std::error_code ignored;
  fs::remove_all(GameFolder(), ignored);
  std::string error;
  ASSERT_TRUE(publisher::InstallTree(generated_.GameFolder(publisher::kGameVersion1), GameFolder(), &error)) << error;
  ASSERT_NE(publisher_->gameVersion(), publisher::kGameVersion1);
  Json::Value settings = ReadSettings();
  settings["autoUpdate"] = false;
  WriteSettings(settings);
  Json::Value gate;
  ASSERT_TRUE(Json::Reader().parse(publisher_->SettingJson(true), gate));
  gate["DisableAutoEnterGame"] = true;
  std::ofstream(folder_.File("prog/save/setting.json")) << Json::StyledWriter().write(gate);

  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  ASSERT_TRUE(ControlUntil(launcher, "btn_game", "Launcher", [](const Json::Value& c) {
    return c["text_id"] == "STRING_UPDATE_GAME" && c["enabled"].asBool();
  })) << "no update offered";

  const ui_driver::Dump opened = OpenSettingsWindow(launcher);
  ASSERT_FALSE(opened.empty());
  EXPECT_TRUE(Selected(opened, "option_off"));
  const ui_driver::Dump dump = SettledInView(launcher, {"option_on"});
  ASSERT_TRUE(ClickInSettings(dump, "option_on"));
  ASSERT_TRUE(ControlUntil(launcher, "option_on", kSettings, [](const Json::Value& c) { return c["selected"].asBool(); }));
  const uint64_t before = NextPublisherRequest();
  ASSERT_TRUE(ClickInSettings(dump, "btn_confirm"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  EXPECT_TRUE(ReadSettings()["autoUpdate"].asBool());

  ASSERT_TRUE(ControlUntil(launcher, "btn_game", "Launcher", [](const Json::Value& c) {
    return c["text_id"] == "STRING_START_GAME" && c["enabled"].asBool();
  })) << "the waiting update did not run";
  EXPECT_TRUE(GateAskedSince(before)) << publisher_->RequestLogJsonLines(before);
  EXPECT_EQ(ReadFile(VersionMap()), ReadFile(generated_.GameFolder(publisher_->gameVersion()) + "version_map.txt"));
  Exit(launcher);
}

// Find game with a folder that holds no game: the notice, and the game
// folder stays as stored, on the page and in the settings file.
TEST_F(SettingsWithPublisherE2eTest, AFolderWithoutTheGameGivesTheNoticeAndStoresNothing) {
  const std::string empty = folder_.File("not a game");
  fs::create_directories(empty);
  InstallStub("zenity", "printf '%s\\n' \"$@\" > '" + folder_.File("zenity_arguments") + "'\necho '" + empty +
                            "'\nexit 0\n");
  const std::string saved = ReadFile(SettingsFile());
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartReady(launcher);
  if (HasFatalFailure()) return;
  const ui_driver::Dump page =
      ShowPage(launcher, OpenSettingsWindow(launcher), "1", {"btn_find_game", "text_game_path"});
  ASSERT_FALSE(page.empty());
  EXPECT_EQ((*ui_driver::FindControl(page, "text_game_path", kSettings))["text"], GameFolder());
  ASSERT_TRUE(ClickInSettings(page, "btn_find_game"));

  const auto notice = MessageBoxContent(launcher);
  ASSERT_TRUE(notice);
  EXPECT_EQ((*notice)["text_id"], "STRING_ERROR_INVALID_GAME_PATH");
  const ui_driver::Dump after = Dump(launcher);
  EXPECT_EQ((*ui_driver::FindControl(after, "text_game_path", kSettings))["text"], GameFolder());
  EXPECT_EQ(ReadFile(SettingsFile()), saved);
  EXPECT_NE(ReadFile(folder_.File("zenity_arguments")).find("--directory"), std::string::npos);
  Exit(launcher);
  EXPECT_EQ(ReadFile(SettingsFile()), saved);
}

// The version page shows the launcher's and the installed game's versions;
// the user agreement opens its address in the desktop's browser (a stub
// "xdg-open") and the window stays open.
TEST_F(SettingsWithPublisherE2eTest, TheVersionPageShowsTheVersionsAndTheAgreementReachesTheOpener) {
  WriteSkinWithAgreement();
  if (HasFatalFailure()) return;
  const std::string opened = folder_.File("opened.txt");
  InstallStub("xdg-open", "echo \"$1\" >> '" + opened + "'\n");
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  StartReady(launcher);
  if (HasFatalFailure()) return;
  const ui_driver::Dump page = ShowPage(launcher, OpenSettingsWindow(launcher), "2",
                                        {"btn_agreement", "label_launcher_version", "label_game_version"});
  ASSERT_FALSE(page.empty());
  // Only the agreement has an address: the privacy link is not offered.
  EXPECT_TRUE((*ui_driver::FindControl(page, "btn_agreement", kSettings))["visible"].asBool());
  EXPECT_FALSE((*ui_driver::FindControl(page, "btn_privacy", kSettings))["visible"].asBool());
  EXPECT_EQ((*ui_driver::FindControl(page, "label_launcher_version", kSettings))["text"],
            std::string("Current version: ") + publisher::kLauncherVersionNew);
  EXPECT_EQ((*ui_driver::FindControl(page, "label_game_version", kSettings))["text"],
            "Current version: " + FormatDisplayVersion(publisher_->gameVersion()));

  ASSERT_TRUE(ClickInSettings(page, "btn_agreement"));
  EXPECT_EQ(WaitForLineInFile(opened, kAgreementUrl, kStartTimeout), std::vector<std::string>{kAgreementUrl});
  EXPECT_TRUE(ui_driver::FindControl(Dump(launcher), "btn_confirm", kSettings)) << "the settings closed";
  ASSERT_TRUE(ClickInSettings(page, "btn_cancel"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  Exit(launcher);
}

}  // namespace
