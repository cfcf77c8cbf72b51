// A player's first weeks with the launcher, on the real programs under a
// virtual X server of the test's own, against the local publisher with the
// content the demo serves (launcher 1.0.1 is this very program, with its
// skin package, font and browser files). The installed launcher is one
// version behind: the publisher's 1.0.0 with a program whose bytes differ
// from the served one. It updates itself and restarts as the new program;
// then the game is installed and played, updated through patches and
// played again while the next version is pre-downloaded, repaired, the
// language is switched, a link of the link bar is opened and the launcher
// exits. Nothing in the
// launcher's folders is touched by the test once the launcher runs: it
// only clicks, reads the UI dump and the records, and asks the publisher
// to serve the next game version as a publisher would.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/services/system/self_update.h"
#include "tests/e2e/game_record.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/support/message_line.h"
#include "tests/support/read_file.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using namespace window_driver;
using namespace std::chrono_literals;

constexpr char kGameFolderName[] = "Valdrenth Game";
constexpr char kPreDownloadDialog[] = "PreDlcForm";
// The main button's text ids.
constexpr char kGetGame[] = "STRING_GET_GAME";
constexpr char kContinue[] = "STRING_DOWNLOAD_CONTINUE";
constexpr char kStartGame[] = "STRING_START_GAME";
constexpr char kUpdateGame[] = "STRING_UPDATE_GAME";

// The parent of process |pid| (from its /proc stat line), 0 when it is gone.
pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream rest(stat.substr(name + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The running children of the test whose program is |program|.
std::vector<pid_t> ChildrenRunning(const std::string& program) {
  std::vector<pid_t> found;
  std::error_code ec;
  const fs::path wanted = fs::weakly_canonical(program, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    std::error_code linkError;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    if (!linkError && exe == wanted && ParentOf(pid) == ::getpid()) found.push_back(pid);
  }
  return found;
}

bool MainButtonOffers(const Json::Value& c, const char* textId) {
  return c["text_id"] == textId && c["enabled"].asBool() && c["window_shown"].asBool();
}

class PlayerJourneyE2eTest : public ServedLauncherTest {
 protected:
  void SetUp() override {
    ServedLauncherTest::SetUp();
    if (IsSkipped()) return;
    // The launcher's copy and the program it restarts outlive their parents:
    // they become the test's children, so that the test sees them end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string error;
    ASSERT_TRUE(publisher::GenerateContent(content_.File("content"), &generated_, &error, ServedProgram())) << error;
    publisher_ = std::make_unique<publisher::LocalPublisher>(generated_);
    ASSERT_TRUE(publisher_->Start());
    ASSERT_TRUE(publisher_->PointSkinLinksHere(&error)) << error;
    publisher_->ServeGameVersion(publisher::kGameVersion1);

    // Launcher 1.0.0 as the publisher served it, with a build of its own:
    // the same program with bytes after its end.
    ASSERT_TRUE(publisher::InstallTree(served().LauncherFolder(publisher::kLauncherVersionOld), folder_.File("prog"),
                                       &error))
        << error;
    std::ofstream(folder_.program(), std::ios::binary | std::ios::trunc) << ReadFile(LAUNCHER_EXE) << "launcher 1.0.0\n";
    ASSERT_NE(publisher::Md5Hex(ReadFile(folder_.program())), NewLauncher("launcher.exe").md5);
    oldMode_ = fs::status(folder_.program()).permissions();
    // The gate names the mirrors (the settings file naming them would stand
    // for the pre-download's servers too).
    fs::create_directories(folder_.File("prog/save"));
    std::ofstream(folder_.File("prog/save/setting.json")) << publisher_->SettingJson(false);
    // The player chose to update by hand: a new version waits for a click
    // on the main button (automatic update would start the update, and the
    // game after it, as soon as the launcher learns of the version).
    Json::Value settings(Json::objectValue);
    settings["closeToHide"] = true;
    settings["autoUpdate"] = false;
    WriteSettings(settings);
    // The desktop's opener records the addresses it is given.
    fs::create_directories(folder_.File("opened"));
    InstallStub("xdg-open", "echo \"$1\" >> '" + OpenedFile() + "'\n");
  }

  // The program the publisher serves as every launcher version's
  // "launcher.exe".
  virtual std::string ServedProgram() { return LAUNCHER_EXE; }

  const publisher::GeneratedContent& served() const { return publisher_->content(); }
  const publisher::FileRecord& NewLauncher(const std::string& name) const {
    return served().launcherFiles.at(publisher::kLauncherVersionNew).at(name);
  }
  std::string OpenedFile() const { return folder_.File("opened/urls.txt"); }
  std::string GameFolder() const { return folder_.File("prog/") + kGameFolderName; }
  std::string GameMap() const { return ReadFile(GameFolder() + "/version_map.txt"); }
  std::string ServedGameMap(const std::string& version) const {
    return ReadFile(served().GameFolder(version) + "version_map.txt");
  }

  // The main button once it offers |textId| in the shown window.
  std::optional<Json::Value> MainButton(const LauncherProcess& launcher, const char* textId) {
    return ControlUntil(launcher, "btn_game", "Launcher",
                        [textId](const Json::Value& c) { return MainButtonOffers(c, textId); });
  }

  // The restart question after the launcher's own update, answered yes.
  void ConfirmRestart(LauncherProcess& launcher) {
    const auto content = ControlUntil(launcher, "content", "MsgBox", LaidOut);
    ASSERT_TRUE(content) << Lines(launcher);
    EXPECT_EQ((*content)["text_id"], "STRING_UPDATE_LAUNCHER");
    const auto yes = ui_driver::FindControl(Dump(launcher), "btn_yes", "MsgBox");
    ASSERT_TRUE(yes);
    EXPECT_EQ((*yes)["text_id"], "STRING_CONFIRM");
    ASSERT_TRUE(HoverAndClick(launcher, "btn_yes", "MsgBox"));
  }

  // The program the self-update restarted, once the old one and the copy
  // between them have ended (their exit codes kept): the test's child
  // running "launcher.exe".
  pid_t RestartedLauncher(LauncherProcess& old) {
    oldLauncherEnded_ = old.WaitForExit(kStartTimeout);
    const std::string copy = folder_.File("prog/launcher_temp.exe");
    for (;;) {
      const std::vector<pid_t> restarted = ChildrenRunning(folder_.program());
      if (restarted.size() == 1) return restarted.front();
      // The copy replaces the program and starts it, then ends: its end is
      // waited for, the restarted program is the test's child from then on.
      const std::vector<pid_t> copies = ChildrenRunning(copy);
      if (copies.size() != 1) return -1;
      copyEnded_ = LauncherProcess::WaitForChild(copies.front(), kStartTimeout);
      if (!copyEnded_) return -1;
    }
  }

  // The player plays: once the main button offers one of |offers| in the
  // shown window, it is clicked, and the game starts (after the install or
  // update the click asks for) and the window hides. A launcher that takes
  // up an unfinished update by itself starts the game without the click.
  // The game's start record.
  Json::Value Play(LauncherProcess& launcher, const std::vector<std::string>& offers) {
    Json::Value start;
    // The test runs again on the dump that passed it: a start read once is
    // kept, since the record line it came from is gone from the FIFO.
    const auto offered = ControlUntil(launcher, "btn_game", "Launcher", [&](const Json::Value& c) {
      if (!start.isMember("pid")) start = game_->WaitForStart(0ms);
      if (start.isMember("pid")) return true;
      for (const std::string& textId : offers)
        if (MainButtonOffers(c, textId.c_str())) return true;
      return false;
    });
    if (!start.isMember("pid")) {
      if (!offered) {
        const auto seen = ui_driver::FindControl(Dump(launcher), "btn_game", "Launcher");
        ADD_FAILURE() << "the main button offers none of " << ::testing::PrintToString(offers) << "; it shows "
                      << (seen ? seen->toStyledString() : std::string("nothing")) << Lines(launcher);
        return Json::Value();
      }
      if (!HoverAndClick(launcher, "btn_game", "Launcher")) return Json::Value();
      start = game_->WaitForStart(kStartTimeout);
    }
    EXPECT_TRUE(start.isMember("pid")) << Lines(launcher);
    EXPECT_TRUE(launcher.WaitForLine("iconified", kStartTimeout)) << Lines(launcher);
    return start;
  }

  // Ends the game as its player closes it; true once its process has ended
  // (and with it the instance lock by which the launcher knows it runs),
  // having recorded its end.
  bool EndGame(const Json::Value& start) {
    if (!start.isMember("pid")) return false;
    const pid_t game = static_cast<pid_t>(start["pid"].asInt64());
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, game, 0));
    if (ended < 0 || ::kill(game, SIGTERM) != 0) {
      if (ended >= 0) ::close(ended);
      return false;
    }
    pollfd watch{ended, POLLIN, 0};
    const bool gone = ::poll(&watch, 1, static_cast<int>(kStartTimeout.count())) > 0;
    ::close(ended);
    return gone && !game_->WaitFor([](const Json::Value& r) { return r["event"] == "exit"; }, kStartTimeout).isNull();
  }

  // A second start of the launcher, as from the desktop: it brings the
  // running one's hidden window back and ends.
  void ShowAgain(LauncherProcess& launcher) {
    LauncherProcess second(folder_, {}, false);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.WaitForExit(kStartTimeout), 0);
    ASSERT_TRUE(launcher.WaitForLine(MessageLine(kMsgShowLauncher, "0 0"), kStartTimeout)) << Lines(launcher);
  }

  // Everything under the program's update folder, relative to it, folders
  // with a trailing "/".
  std::vector<std::string> UpdateFolderEntries() const {
    std::vector<std::string> entries;
    const fs::path root = folder_.File("prog/update");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string name = fs::relative(it->path(), root).generic_string();
      if (it->is_directory()) name += "/";
      entries.push_back(std::move(name));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  // The publisher's requests from |first| on whose path starts with |prefix|.
  std::vector<std::string> RequestedSince(uint64_t first, const std::string& prefix) const {
    std::vector<std::string> paths;
    for (const auto& request : publisher_->Requests())
      if (request.seq >= first && request.path.rfind(prefix, 0) == 0) paths.push_back(request.path);
    return paths;
  }
  uint64_t PublisherMark() const {
    const auto requests = publisher_->Requests();
    return requests.empty() ? 0 : requests.back().seq + 1;
  }

  fs::perms oldMode_ = fs::perms::none;
  std::optional<int> oldLauncherEnded_;
  std::optional<int> copyEnded_;
  std::unique_ptr<GameRecord> game_ = std::make_unique<GameRecord>(folder_.File("kvor_record"));
};

TEST_F(PlayerJourneyE2eTest, SelfUpdateInstallPlayUpdatePreDownloadRepairLanguageLinkAndExit) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout)) << Lines(launcher);
  const pid_t oldPid = launcher.pid();

  // The launcher fetches 1.0.1 and asks to restart; yes replaces it.
  launcher.HoldRecord();
  ConfirmRestart(launcher);
  if (HasFatalFailure()) return;
  const pid_t restarted = RestartedLauncher(launcher);
  EXPECT_EQ(oldLauncherEnded_, 0);
  ASSERT_GT(restarted, 0) << "no launcher runs after the restart; " << Lines(launcher);
  ASSERT_NE(restarted, oldPid);
  EXPECT_EQ(copyEnded_.value_or(kReplaceDone), kReplaceDone);
  launcher.Follow(restarted);

  // The restarted program is the new one: its bytes are the served
  // program's, as are "launcher.exe" and the launcher's map, which keeps
  // its mode; its window shows the new skin package.
  const std::string newProgram = NewLauncher("launcher.exe").md5;
  EXPECT_EQ(publisher::Md5Hex(ReadFile("/proc/" + std::to_string(restarted) + "/exe")), newProgram);
  EXPECT_EQ(publisher::Md5Hex(ReadFile(folder_.program())), newProgram);
  EXPECT_EQ(fs::status(folder_.program()).permissions(), oldMode_);
  EXPECT_EQ(::access(folder_.program().c_str(), X_OK), 0);
  EXPECT_EQ(ReadFile(folder_.File("prog/launcher_version_map.txt")),
            ReadFile(served().LauncherFolder(publisher::kLauncherVersionNew) + "launcher_version_map.txt"));
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout)) << Lines(launcher);
  const auto subtitle = ControlUntil(launcher, "text_title_sub", "Launcher", [](const Json::Value& c) {
    const std::string text = c["text"].asString();
    const std::string suffix = publisher::kNewSkinSubtitleSuffix;
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
  EXPECT_TRUE(subtitle) << "the window does not show the new skin package";
  // What came with it is in place: the skin package, the browser files, the
  // font in the user's font folder.
  for (const char* name : {"resources.zip", "cef/jov_libcef.dll", "LomaN.ttf"})
    EXPECT_EQ(publisher::Md5Hex(ReadFile(folder_.File("prog/") + name)), NewLauncher(name).md5) << name;
  EXPECT_EQ(publisher::Md5Hex(ReadFile(folder_.File("data/fonts/LomaN.ttf"))), NewLauncher("LomaN.ttf").md5);
  // The update folder keeps nothing of the launcher's update once it is in
  // place: no staged program, browser files, font or lists; only the
  // running launcher's copy of its skin package.
  EXPECT_EQ(UpdateFolderEntries(), std::vector<std::string>{"tmp_resources.zip"});

  // Install and play: the main button installs the game into the proposed
  // folder and starts it once it is in place; the stand-in game runs in the
  // game folder with the digest of the installed map, and the launcher
  // steps aside.
  Json::Value game = Play(launcher, {kGetGame, kContinue});
  ASSERT_TRUE(game.isMember("pid"));
  EXPECT_EQ(GameMap(), ServedGameMap(publisher::kGameVersion1));
  EXPECT_EQ(fs::path(game["cwd"].asString()), fs::path(GameFolder()));
  EXPECT_EQ(game["args"][0].asString(), publisher::Md5Hex(GameMap()));
  ASSERT_TRUE(EndGame(game));

  // The publisher releases the next version: the next start updates the
  // game through patches first, then starts it.
  publisher_->ServeGameVersion(publisher::kGameVersion2);
  uint64_t mark = PublisherMark();
  ShowAgain(launcher);
  if (HasFatalFailure()) return;
  game = Play(launcher, {kStartGame, kUpdateGame});
  ASSERT_TRUE(game.isMember("pid"));
  EXPECT_EQ(GameMap(), ServedGameMap(publisher::kGameVersion2));
  EXPECT_EQ(game["args"][0].asString(), publisher::Md5Hex(GameMap()));
  const std::vector<std::string> patches = RequestedSince(mark, "/dlc/patchs/" + std::string(publisher::kGameVersion1));
  EXPECT_FALSE(patches.empty()) << publisher_->RequestLogJsonLines(mark);

  // While the game runs, the version after it is pre-downloaded from the
  // main window's panel.
  ShowAgain(launcher);
  if (HasFatalFailure()) return;
  mark = PublisherMark();
  ASSERT_TRUE(ControlUntil(launcher, "tab_predlc", "Launcher", [](const Json::Value& c) {
    return c["value"].asInt() == 1;
  })) << Lines(launcher);
  ASSERT_TRUE(HoverAndClick(launcher, [](const ui_driver::Dump& d) -> std::optional<Json::Value> {
    for (const Json::Value& line : d)
      if (line["name"] == "btn_download_ctrl" && line["window"] == "Launcher" && line["visible"].asBool()) return line;
    return std::nullopt;
  }));
  ASSERT_TRUE(HoverAndClick(launcher, "btn_confirm", kPreDownloadDialog)) << Lines(launcher);
  EXPECT_TRUE(ControlUntil(launcher, "tab_predlc", "Launcher", [](const Json::Value& c) {
    return c["value"].asInt() == 3;
  })) << Lines(launcher);
  EXPECT_FALSE(RequestedSince(mark, "/predl/").empty()) << publisher_->RequestLogJsonLines(mark);
  ASSERT_TRUE(EndGame(game));

  // Repair from the settings' resources page: the game is checked again
  // against the publisher and ready to start.
  mark = PublisherMark();
  const ui_driver::Dump page = ShowPage(launcher, OpenSettingsWindow(launcher), "1", {"btn_repair_game"});
  ASSERT_FALSE(page.empty());
  ASSERT_TRUE(ClickInSettings(page, "btn_repair_game"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  ASSERT_TRUE(MainButton(launcher, kStartGame)) << Lines(launcher);
  EXPECT_FALSE(RequestedSince(mark, "/get/urls").empty()) << publisher_->RequestLogJsonLines(mark);
  EXPECT_EQ(GameMap(), ServedGameMap(publisher::kGameVersion2));

  // German: the main window speaks it once the settings close.
  const ui_driver::Dump general = OpenSettingsWindow(launcher);
  ASSERT_FALSE(general.empty());
  ASSERT_TRUE(ChooseLanguageInSettings(launcher, general, "Deutsch"));
  ASSERT_TRUE(ClickInSettings(Dump(launcher), "btn_confirm"));
  ASSERT_TRUE(WaitUntilSettingsClosed(launcher));
  EXPECT_TRUE(ControlUntil(launcher, "btn_game", "Launcher", [](const Json::Value& c) {
    return c["text"] == "SPIELEN";
  })) << "the main window did not switch to German";

  // The link bar's home button opens the publisher's home page.
  ASSERT_TRUE(HoverAndClick(launcher, "Forum_home", "Launcher"));
  EXPECT_EQ(WaitForLineIn(OpenedFile(), kStartTimeout), publisher_->LinkPageUrl("home") + "\n");

  // Exit, through the whole teardown: the record ends with the program.
  launcher.ReleaseRecord();
  ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
  const std::vector<std::string> record = launcher.ReadToEnd(kStartTimeout);
  EXPECT_EQ(launcher.WaitForExit(kStartTimeout), 0);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record.back(), "exit 0");
  EXPECT_TRUE(windows_->FindBySelfProperty(kLauncherInstanceName).empty());
  // The exit takes the skin package's copy with it.
  EXPECT_FALSE(fs::exists(folder_.File("prog/update/tmp_resources.zip")));
  for (const char* name : {"launcher.exe", "cef", "cef_update.txt", "font_update.txt", "LomaN.ttf"})
    EXPECT_FALSE(fs::exists(folder_.File("prog/update/") + name)) << name;
}

// The restart is asked for while the program's disk has no room left for
// the copy that would replace the launcher. The launcher does not end with
// nothing to start it again: it stays and says that the disk is full,
// naming its folder. Once the player has freed room, the next click on the
// main button asks again, and the restart replaces the launcher.
TEST_F(PlayerJourneyE2eTest, ARestartWithNoRoomForTheCopyKeepsTheLauncherAndSaysWhyThenRestartsOnceThereIsRoom) {
  // The launcher is installed on a disk of its own.
  const std::string program = folder_.File("prog");
  const std::string installed = content_.File("installed");
  fs::copy(program, installed, fs::copy_options::recursive);
  SmallDisk disk(program, "size=8g");
  if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
  fs::copy(installed, program, fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout)) << Lines(launcher);
  launcher.HoldRecord();
  const auto asked = ControlUntil(launcher, "content", "MsgBox", [](const Json::Value& c) {
    return c["text_id"] == "STRING_UPDATE_LAUNCHER" && LaidOut(c);
  });
  ASSERT_TRUE(asked) << Lines(launcher);

  // The disk fills up: no file can be made on it any more.
  struct statvfs room {};
  ASSERT_EQ(::statvfs(program.c_str(), &room), 0);
  ASSERT_TRUE(disk.Remount("nr_inodes=" + std::to_string(room.f_files - room.f_ffree)));
  ASSERT_TRUE(HoverAndClick(launcher, "btn_yes", "MsgBox"));
  const auto told = ControlUntil(launcher, "content", "MsgBox", [&](const Json::Value& c) {
    return c["text"].asString().find("Not enough disk space on drive " + program) == 0 && LaidOut(c);
  });
  ASSERT_TRUE(told) << "no box says the disk is full; " << Lines(launcher);
  EXPECT_EQ(::kill(launcher.pid(), 0), 0);
  EXPECT_NE(publisher::Md5Hex(ReadFile(folder_.program())), NewLauncher("launcher.exe").md5);

  // Room is freed; the box is closed and the player asks to play: the
  // restart is asked for again.
  ASSERT_TRUE(disk.Remount("nr_inodes=100000"));
  ASSERT_TRUE(HoverAndClick(launcher, "btn_yes", "MsgBox"));
  const auto boxGone = [](const ui_driver::Dump& d) {
    const auto box = ui_driver::FindControl(d, "content", "MsgBox");
    return !box || !(*box)["window_shown"].asBool();
  };
  ASSERT_TRUE(boxGone(DumpUntil(launcher, boxGone))) << "the box stays open";
  ASSERT_TRUE(HoverAndClick(launcher, [](const ui_driver::Dump& d) -> std::optional<Json::Value> {
    const auto button = ui_driver::FindControl(d, "btn_game", "Launcher");
    if (button && MainButtonOffers(*button, kGetGame)) return button;
    return std::nullopt;
  }));
  ASSERT_TRUE(ControlUntil(launcher, "content", "MsgBox", [](const Json::Value& c) {
    return c["text_id"] == "STRING_UPDATE_LAUNCHER" && LaidOut(c);
  })) << Lines(launcher);
  ConfirmRestart(launcher);
  if (HasFatalFailure()) return;
  const pid_t restarted = RestartedLauncher(launcher);
  ASSERT_GT(restarted, 0) << "no launcher runs after the restart; " << Lines(launcher);
  EXPECT_EQ(publisher::Md5Hex(ReadFile("/proc/" + std::to_string(restarted) + "/exe")),
            NewLauncher("launcher.exe").md5);
  launcher.Follow(restarted);
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout)) << Lines(launcher);
  launcher.ReleaseRecord();
  EXPECT_TRUE(Exit(launcher));
}

// The publisher serves a launcher that is no whole program (cut short where
// it was put on the server; its map names what was put there). The launcher
// does not stage it for a restart that could never replace it: no restart
// is asked for, the file is set aside, and the game installs and starts
// with the launcher in use. Before, the restart was asked at every start,
// the copy refused the file and restarted the old launcher, which fetched
// it again: the game waited for a restart forever.
class ServedBrokenLauncherTest : public PlayerJourneyE2eTest {
 protected:
  std::string ServedProgram() override {
    const std::string whole = ReadFile(LAUNCHER_EXE);
    const std::string cut = content_.File("cut_launcher.exe");
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    // Installed as the program was (the installed launcher is a copy of the
    // publisher's first version, with its mode).
    fs::permissions(cut, fs::status(LAUNCHER_EXE).permissions());
    return cut;
  }
};

TEST_F(ServedBrokenLauncherTest, AServedLauncherThatIsNoWholeProgramIsSetAsideAndTheGameIsNotHeld) {
  const std::string oldProgram = publisher::Md5Hex(ReadFile(folder_.program()));
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout)) << Lines(launcher);

  const Json::Value game = Play(launcher, {kGetGame, kContinue});
  ASSERT_TRUE(game.isMember("pid")) << "the game did not start; " << Lines(launcher);
  EXPECT_EQ(GameMap(), ServedGameMap(publisher::kGameVersion1));
  EXPECT_EQ(publisher::Md5Hex(ReadFile(folder_.program())), oldProgram);
  EXPECT_EQ(::access(folder_.program().c_str(), X_OK), 0);
  EXPECT_EQ(publisher::Md5Hex(ReadFile(folder_.File("prog/update/launcher.exe.refused"))),
            NewLauncher("launcher.exe").md5);
  EXPECT_FALSE(fs::exists(folder_.File("prog/update/launcher.exe")));
  ASSERT_TRUE(EndGame(game));
  EXPECT_TRUE(Exit(launcher));
}

}  // namespace
