// The whole install through the launcher's window, under a virtual X server,
// against the local publisher (which serves this very launcher program, so
// the launcher finds itself current) and the stand-in game: the install
// panel, the install-path dialog and its folder picker (a stub "zenity" on
// PATH that records its arguments and answers when the test lets it), the
// download panel with its pause and continue, the check, and the main button
// starting the game. The launcher is seen through its UI dump and record
// and clicked with XTest. A failing test leaves a screenshot.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/game_record.h"
#include "tests/e2e/launcher_display_test.h"
#include "tests/e2e/launcher_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_driver.h"
#include "tools/publisher/content_cache.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"
#include "tests/support/message_line.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The bound of each wait: sanitizer builds on a loaded machine start, check
// and dump slowly. The waits end at the event, so only a failure waits this
// long.
constexpr auto kTimeout = 90s;
// A dump measures every text and lays out pending windows: under load one
// may take many seconds.
constexpr auto kDumpTimeout = 30s;
constexpr char kDialog[] = "SetupPathForm";
constexpr char kGameFolderName[] = "Valdrenth Game";
// Every part of the game's program stops after this many bytes until the
// stall is released: the download is seen in the middle.
constexpr int64_t kStallAfter = 64 * 1024;
constexpr char kProgramPath[] = "/dlc/KVOR.exe";
// The disk layer's override of the free space it reports.
constexpr char kFreeSpaceVariable[] = "LAUNCHER_FREE_SPACE_BYTES";

bool IsRegistered(const std::string& line) { return line.rfind("main_window_registered", 0) == 0; }
// The first shown control of that name (the panels reuse their names).
std::optional<Json::Value> FindShown(const ui_driver::Dump& dump, const std::string& name,
                                     const std::string& window = "Launcher") {
  for (const Json::Value& line : dump)
    if (line["name"].asString() == name && line["window"].asString() == window && line["visible"].asBool())
      return line;
  return std::nullopt;
}

// The control a dump was searched for; when it is missing, a failure that
// names it and a null value, whose fields read as empty (never a
// dereference of nothing).
Json::Value Found(const std::optional<Json::Value>& control, const std::string& name) {
  if (!control) {
    ADD_FAILURE() << name << " is not in the dump";
    return Json::Value();
  }
  return *control;
}

// The launcher's record so far, for failure messages.
std::string Lines(const LauncherProcess& launcher) {
  std::string text = "record:";
  for (const std::string& line : launcher.lines()) text += "\n  " + line;
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The pixels of the screen inside the control's rectangle drawn in the
// colour 0xRRGGBB (a glyph's full pixels; its edges fade into the ground).
int PixelsOfColour(const Json::Value& control, uint32_t colour) {
  const Json::Value& rect = control["rect"];
  if (rect.size() != 4) return 0;
  const int width = rect[2].asInt() - rect[0].asInt();
  const int height = rect[3].asInt() - rect[1].asInt();
  if (width <= 0 || height <= 0) return 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  XImage* image = XGetImage(display, DefaultRootWindow(display), rect[0].asInt(), rect[1].asInt(),
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  int count = 0;
  if (image != nullptr) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const int r = static_cast<int>((pixel >> 16) & 0xff);
        const int g = static_cast<int>((pixel >> 8) & 0xff);
        const int b = static_cast<int>(pixel & 0xff);
        const auto near = [](int value, uint32_t wanted) { return std::abs(value - static_cast<int>(wanted & 0xff)) <= 24; };
        if (near(r, colour >> 16) && near(g, colour >> 8) && near(b, colour)) ++count;
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return count;
}

// The stand-in game started in |folder| as a player would start it beside
// the launcher, in the launcher's session (|runtime|, its runtime folder,
// where the game's single-instance lock lies: a game of another test never
// holds it); ended (and reaped) with the object.
class StandInGame {
 public:
  StandInGame(const std::string& folder, const std::string& runtime) {
    const std::string program = folder + "/KVOR.exe";
    ::chmod(program.c_str(), 0755);
    // The environment is made before the fork: the child of a threaded
    // process only changes folder and starts the program.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), argv, envp.data());
      ::_exit(127);
    }
  }
  ~StandInGame() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  // Makes the game ask the launcher for the pre-download's state again.
  bool AskPreDownloadState() const { return pid_ > 0 && ::kill(pid_, SIGUSR1) == 0; }

 private:
  pid_t pid_ = -1;
};

using ui_driver::ScreenshotOnFailure;

class InstallWindowE2eTest : public LauncherOnDisplayTest {
 protected:
  void SetUp() override {
    LauncherOnDisplayTest::SetUp();
    if (IsSkipped()) return;
    std::string error;
    std::string contentError;
    ASSERT_TRUE(publisher::ContentCache::ForThisBuild().Get(LAUNCHER_EXE, &generated_, &contentError))
        << contentError;
    publisher_ = std::make_unique<publisher::LocalPublisher>(generated_);
    ASSERT_TRUE(publisher_->Start());
    // The launcher's version map as the publisher serves it: the launcher
    // program is the one served, so the launcher finds itself current.
    fs::copy_file(generated_.LauncherFolder(publisher::kLauncherVersionNew) + "launcher_version_map.txt",
                  folder_.File("prog/launcher_version_map.txt"));
    fs::create_directories(folder_.File("prog/save"));
    std::ofstream(folder_.File("prog/save/setting.json")) << publisher_->SettingJson(true);
    fs::create_directories(folder_.File("bin"));
    fs::create_directories(folder_.File("games"));
    // The picker's gate: the stub waits for a line, "pick" or anything else.
    ASSERT_EQ(::mkfifo(folder_.File("picker_gate").c_str(), 0600), 0);
    gate_ = ::open(folder_.File("picker_gate").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gate_, 0);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    // Only the test's own programs on PATH: no picker unless a stub is there.
    ::setenv("PATH", (folder_.File("bin") + ":/usr/bin:/bin").c_str(), 1);
    game_ = std::make_unique<GameRecord>(folder_.File("kvor_record"));
  }
  void TearDown() override {
    if (!oldPath_.empty()) ::setenv("PATH", oldPath_.c_str(), 1);
    ::unsetenv(kFreeSpaceVariable);
    if (gate_ >= 0) ::close(gate_);
    if (publisher_) publisher_->Stop();
  }

  // A stub "zenity": records its process id and arguments (one a line, each
  // call after a "--" line), then waits for the test's word on the gate: "pick" prints
  // the test's folder and succeeds, anything else fails with no output.
  void InstallPickerStub() {
    const std::string stub = folder_.File("bin/zenity");
    std::ofstream(stub) << "#!/bin/sh\n"
                        << "{ echo --; echo $$; printf '%s\\n' \"$@\"; } >> '" << PickerArgumentsFile() << "'\n"
                        << "read word < '" << folder_.File("picker_gate") << "'\n"
                        << "if [ \"$word\" = pick ]; then echo '" << PickedFolder() << "'; exit 0; fi\n"
                        << "exit 1\n";
    ::chmod(stub.c_str(), 0755);
  }
  void AnswerPicker(const std::string& word) {
    const std::string line = word + "\n";
    ASSERT_EQ(::write(gate_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  std::string PickerArgumentsFile() const { return folder_.File("zenity_arguments"); }
  std::string PickedFolder() const { return folder_.File("games"); }
  std::string DefaultGamePath() const { return folder_.File("prog") + "/" + kGameFolderName; }

  // The launcher's UI dump; a failure when the launcher answers none.
  ui_driver::Dump Dump(const LauncherProcess& launcher) {
    ui_driver::Dump dump = ui_driver::RequestDump(launcher.pid(), folder_.dumpFile(), kDumpTimeout);
    if (dump.empty()) ADD_FAILURE() << "the launcher wrote no UI dump in " << kDumpTimeout.count() << " s";
    return dump;
  }
  // Dumps until the control of |window| satisfies |test| (the launcher
  // handles requests in order, so each dump shows what came before it).
  std::optional<Json::Value> DumpUntil(const LauncherProcess& launcher, const std::string& name,
                                       const std::function<bool(const Json::Value&)>& test,
                                       const std::string& window = "Launcher") {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    std::optional<Json::Value> control;
    ui_driver::DumpPacer pacer;
    while (std::chrono::steady_clock::now() < deadline) {
      // The panels reuse their names: the one shown, else any.
      const ui_driver::Dump dump = Dump(launcher);
      control = FindShown(dump, name, window);
      if (!control) control = ui_driver::FindControl(dump, name, window);
      if (control && test(*control)) return control;
      pacer.Wait();
    }
    ADD_FAILURE() << "waited " << kTimeout.count() << " s in vain for " << window << "/" << name
                  << "; last seen: " << (control ? control->toStyledString() : std::string("nothing"));
    return std::nullopt;
  }
  // Dumps until no control of |window| is left; false on time-out.
  bool DumpUntilGone(const LauncherProcess& launcher, const std::string& window) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    ui_driver::Dump dump;
    ui_driver::DumpPacer pacer;
    while (std::chrono::steady_clock::now() < deadline) {
      dump = Dump(launcher);
      bool present = false;
      for (const Json::Value& line : dump) present = present || line["window"].asString() == window;
      if (!dump.empty() && !present) return true;
      pacer.Wait();
    }
    ADD_FAILURE() << "waited " << kTimeout.count() << " s in vain for " << window
                  << " to close; the last dump shows:\n" << ui_driver::Summary(dump);
    return false;
  }
  static bool LaidOut(const Json::Value& c) { return c["rect"][2].asInt() > c["rect"][0].asInt(); }

  // Points at the main window's |name| until the pop-up |popup| shows its
  // control |shown| laid out; that control. A move that comes while the
  // window does not take the pointer yet (a dialog above it was just
  // closed) opens nothing, so the move is made again, beside the centre and
  // back, until the pop-up opens.
  std::optional<Json::Value> HoverUntilPopup(const LauncherProcess& launcher, const std::string& name,
                                             const std::string& popup, const std::string& shown) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    std::optional<Json::Value> target;
    while (std::chrono::steady_clock::now() < deadline) {
      target = FindShown(Dump(launcher), name);
      if (!target || !LaidOut(*target) || !ui_driver::MoveToCentre(*target, -1) || !ui_driver::MoveToCentre(*target))
        continue;
      for (int look = 0; look < 5; ++look) {
        const auto control = ui_driver::FindControl(Dump(launcher), shown, popup);
        if (control && LaidOut(*control)) return control;
      }
    }
    ADD_FAILURE() << "pointing at " << name << " for " << kTimeout.count() << " s opened no " << popup
                  << "; the pointed control: " << (target ? target->toStyledString() : std::string("not shown"));
    return std::nullopt;
  }

  // Clicks the control of |window| once it takes the pointer: laid out in
  // a shown window, it shows the hover when pointed at. A click on a window
  // still mapping or fading in may land where its shape does not reach yet
  // and start nothing. The control as clicked, nothing when it never took
  // the pointer.
  std::optional<Json::Value> HoverAndClick(const LauncherProcess& launcher, const std::string& name,
                                           const std::string& window = "Launcher") {
    constexpr int kHotState = 1;
    const auto placed = DumpUntil(launcher, name, [](const Json::Value& c) {
      return c["visible"].asBool() && c["window_shown"].asBool() && LaidOut(c);
    }, window);
    // A move beside the centre first: the pointer may rest on the centre
    // already, and a move to where it is reports no motion.
    if (!placed || !ui_driver::MoveToCentre(*placed, -1) || !ui_driver::MoveToCentre(*placed)) return std::nullopt;
    const auto hot = DumpUntil(launcher, name, [](const Json::Value& c) { return c["state"].asInt() == kHotState; },
                               window);
    if (!hot || !ui_driver::ClickCentre(*hot)) return std::nullopt;
    return hot;
  }

  // The stored settings' game path.
  std::string StoredGamePath() const {
    std::ifstream in(folder_.File("prog/save/EnvConfig.json"));
    Json::Value settings;
    if (!(in >> settings)) return {};
    return settings["gamePath"].asString();
  }

  // The launcher idle on a fresh folder: the main button offers the game,
  // the install panel shows the default path.
  void WaitForGetGame(LauncherProcess& launcher) {
    ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout)) << Lines(launcher);
    ASSERT_TRUE(DumpUntil(launcher, "btn_game", [](const Json::Value& c) {
      return c["text_id"] == "STRING_GET_GAME" && c["enabled"].asBool();
    })) << Lines(launcher);
    const auto path = DumpUntil(launcher, "text_set_path", [](const Json::Value& c) { return c["visible"].asBool(); });
    ASSERT_TRUE(path);
    EXPECT_EQ((*path)["text"].asString(), DefaultGamePath());
  }

  // Clicks the install panel's "Change Installation Path" row near the end
  // of its text, far from the folder icon (the whole row is one button),
  // and waits for the install-path dialog to be laid out; its path label as
  // first shown.
  std::optional<Json::Value> OpenInstallPathDialog(LauncherProcess& launcher) {
    const auto change = ui_driver::FindControl(Dump(launcher), "btn_set_path");
    if (!change) return std::nullopt;
    const Json::Value& rect = (*change)["rect"];
    EXPECT_EQ((*change)["text_id"], "STRING_SET_PATH");
    EXPECT_GT(rect[2].asInt() - rect[0].asInt(), 100) << "the text is part of the row";
    if (!ui_driver::ClickAt(rect[2].asInt() - 8, (rect[1].asInt() + rect[3].asInt()) / 2)) return std::nullopt;
    if (!DumpUntil(launcher, "btn_change", LaidOut, kDialog)) return std::nullopt;
    return ui_driver::FindControl(Dump(launcher), "text_set_path", kDialog);
  }

  // Clicks the dialog's change button and waits until the dialog no longer
  // takes input: the picker is open (the stub waits on the gate).
  void OpenPicker(LauncherProcess& launcher) {
    const auto change = ui_driver::FindControl(Dump(launcher), "btn_change", kDialog);
    ASSERT_TRUE(change);
    ASSERT_TRUE(ui_driver::ClickCentre(*change));
    ASSERT_TRUE(DumpUntil(launcher, "btn_change", [](const Json::Value& c) { return !c["window_enabled"].asBool(); },
                          kDialog));
  }

  void ExitLauncher(LauncherProcess& launcher) {
    ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
    EXPECT_EQ(launcher.WaitForExit(kTimeout), 0);
  }

  std::vector<std::string> PickerCalls() const {
    std::vector<std::string> lines;
    std::ifstream in(PickerArgumentsFile());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The requests for the game's program from the |from|-th request on.
  std::vector<testsrv::RequestRecord> ProgramRequests(size_t from) const {
    std::vector<testsrv::RequestRecord> found;
    const auto all = publisher_->Requests();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].path == kProgramPath) found.push_back(all[i]);
    return found;
  }

  // The content, with this launcher program as the launcher's, made once
  // for this build's tests (the launcher's patches take a while).
  publisher::GeneratedContent generated_;
  std::unique_ptr<publisher::LocalPublisher> publisher_;
  std::unique_ptr<GameRecord> game_;
  std::string oldPath_;
  int gate_ = -1;
};

// A fresh install from the main window: the install-path dialog and its
// picker, the download with pause and continue, the check, and the start.
TEST_F(InstallWindowE2eTest, AFreshInstallThroughTheWindowEndsWithTheGameRunning) {
  InstallPickerStub();
  testsrv::Fault stall;
  stall.stallAfter = kStallAfter;
  publisher_->SetFault(kProgramPath, stall);
  const int64_t programSize = generated_.gameFiles.at(publisher_->gameVersion()).at("KVOR.exe").size;
  ASSERT_GT(programSize, 4 * kStallAfter);

  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  WaitForGetGame(launcher);

  // The install-path dialog opens on the stored path, shown as it stands.
  const auto shown = OpenInstallPathDialog(launcher);
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)["text"].asString(), DefaultGamePath());

  // The picker, attached to the dialog, which takes no input while it is open.
  OpenPicker(launcher);
  AnswerPicker("pick");
  const std::string chosen = PickedFolder() + "/" + kGameFolderName;
  ASSERT_TRUE(DumpUntil(launcher, "text_set_path",
                        [&chosen](const Json::Value& c) { return c["text"].asString() == chosen; }, kDialog));
  const auto enabled = DumpUntil(launcher, "btn_ok", [](const Json::Value& c) { return c["window_enabled"].asBool(); },
                                 kDialog);
  ASSERT_TRUE(enabled);
  const std::vector<std::string> call = PickerCalls();
  ASSERT_GE(call.size(), 6u);
  EXPECT_EQ(call[0], "--");
  EXPECT_EQ(call[2], "--file-selection");
  EXPECT_EQ(call[3], "--directory");
  EXPECT_EQ(call[4], "--modal");
  EXPECT_TRUE(StartsWith(call[5], "--attach=") && std::stoull(call[5].substr(9)) > 0) << call[5];
  // The picker opens inside the folder the game folder is to sit in.
  EXPECT_NE(std::find(call.begin(), call.end(), "--filename=" + folder_.File("prog") + "/"), call.end());
  // The picked folder is the game path at once.
  EXPECT_EQ(StoredGamePath(), chosen);

  // OK: the download panel, whose progress moves up to the stall.
  ASSERT_TRUE(ui_driver::ClickCentre(*enabled));
  // The dialog fades out before it closes and takes clicks until then.
  ASSERT_TRUE(DumpUntilGone(launcher, kDialog));
  ASSERT_TRUE(publisher_->server().WaitForRequest(
      [](const testsrv::RequestRecord& r) { return r.path == kProgramPath && r.bytesSent >= kStallAfter; },
      static_cast<int>(std::chrono::milliseconds(kTimeout).count())));
  ASSERT_TRUE(launcher.WaitForLine(
      [](const std::string& line) {
        std::istringstream in(line);
        std::string word;
        uint32_t message = 0;
        uint64_t total = 0;
        int64_t done = 0;
        return (in >> word >> message >> total >> done) && word == "message" && message == kMsgDownloadProgress &&
               done > 0 && static_cast<uint64_t>(done) < total;
      },
      kTimeout));
  const auto progress = DumpUntil(launcher, "progress", [](const Json::Value& c) {
    return c["visible"].asBool() && c["value"].asDouble() > 0;
  });
  ASSERT_TRUE(progress);
  EXPECT_LT((*progress)["value"].asDouble(), 100.0);
  // The speed shows once its first second of bytes is measured.
  ASSERT_TRUE(DumpUntil(launcher, "text_download_speed", [](const Json::Value& c) {
    return c["visible"].asBool() && !c["text"].asString().empty();
  }));
  auto dump = Dump(launcher);
  EXPECT_EQ(Found(ui_driver::FindControl(dump, "tab_assets"), "tab_assets")["value"].asInt(), 2);
  const std::string info = Found(FindShown(dump, "text_download_info"), "text_download_info")["text"].asString();
  EXPECT_NE(info, "");
  // Sizes in one style, without a stray blank: "(1.82 MB/48.51 MB)".
  EXPECT_EQ(info.find("( "), std::string::npos) << info;
  const auto pause = FindShown(dump, "btn_download_ctrl");
  ASSERT_TRUE(pause);
  EXPECT_NE((*pause)["image"].asString().find("img_btn_Pause"), std::string::npos) << (*pause)["image"];
  EXPECT_FALSE(Found(ui_driver::FindControl(dump, "btn_game"), "btn_game")["enabled"].asBool());

  // Pause: the continue look, the main button says paused, nothing moves.
  ASSERT_TRUE(ui_driver::ClickCentre(*pause));
  ASSERT_TRUE(launcher.WaitForLine(MessageLine(kMsgDownloadPaused, "0 1"), kTimeout)) << Lines(launcher);
  const size_t atPause = publisher_->Requests().size();
  const auto paused = DumpUntil(launcher, "btn_download_ctrl", [](const Json::Value& c) {
    return c["enabled"].asBool() && c["image"].asString().find("img_btn_Play") != std::string::npos;
  });
  ASSERT_TRUE(paused);
  dump = Dump(launcher);
  EXPECT_EQ(Found(ui_driver::FindControl(dump, "btn_game"), "btn_game")["text_id"], "STRING_DLC_PAUSED");
  EXPECT_NE(Found(FindShown(dump, "text_download_speed"), "text_download_speed")["text"].asString().find("0.00 KB"),
            std::string::npos);
  // The lines say the download is paused; no time left is known.
  const std::string pausedInfo =
      Found(FindShown(dump, "text_download_info"), "text_download_info")["text"].asString();
  EXPECT_EQ(pausedInfo.rfind("Download paused: ", 0), 0u) << pausedInfo;
  EXPECT_EQ(Found(FindShown(dump, "text_download_time"), "text_download_time")["text"].asString(),
            "Time remaining: --:--:--");
  // The stalled answers end; a paused download asks for nothing more.
  publisher_->ClearFaults();
  publisher_->server().ReleaseStalls();
  EXPECT_TRUE(ProgramRequests(atPause).empty());

  // Continue: the pause look again, and the program is fetched from where
  // it stopped, never from its start.
  ASSERT_TRUE(ui_driver::ClickCentre(*paused, 4));
  ASSERT_TRUE(launcher.WaitForLine(MessageLine(kMsgDownloadPaused, "0 0"), kTimeout));
  ASSERT_TRUE(launcher.WaitForLine([](const std::string& line) { return StartsWith(line, MessagePrefix(kMsgCheckProgress)); },
                                   kTimeout));
  // Then the check, and the main button offers to start.
  const auto start = DumpUntil(launcher, "btn_game", [](const Json::Value& c) {
    return c["text_id"] == "STRING_START_GAME" && c["enabled"].asBool();
  });
  ASSERT_TRUE(start);
  const auto resumed = ProgramRequests(atPause);
  ASSERT_FALSE(resumed.empty());
  for (const auto& request : resumed) EXPECT_GT(request.rangeBegin, 0) << request.range;
  EXPECT_EQ(ReadFile(chosen + "/version_map.txt"),
            ReadFile(generated_.GameFolder(publisher_->gameVersion()) + "version_map.txt"));

  // Start: the stand-in game runs in the chosen folder, the window goes.
  ASSERT_TRUE(ui_driver::ClickCentre(*start));
  const Json::Value game = game_->WaitForStart(kTimeout);
  ASSERT_TRUE(game.isMember("pid")) << game.toStyledString();
  EXPECT_EQ(game["event"], "start");
  EXPECT_EQ(fs::path(game["cwd"].asString()), fs::path(chosen)) << game.toStyledString();
  EXPECT_TRUE(launcher.WaitForLine("iconified", kTimeout));
  EXPECT_TRUE(DumpUntil(launcher, "btn_game", [](const Json::Value& c) { return !c["window_shown"].asBool(); }));
  ExitLauncher(launcher);
}

// A cancelled picker changes nothing and leaves the dialog usable; a picker
// still open when the launcher is asked to end does not hold it up.
TEST_F(InstallWindowE2eTest, APickerThatChoosesNothingChangesNothingAndHangsNothing) {
  enum class Picker { kCancelled, kOpenAtExit };
  for (Picker picker : {Picker::kCancelled, Picker::kOpenAtExit}) {
    SCOPED_TRACE(static_cast<int>(picker));
    fs::remove(folder_.File("bin/zenity"));
    fs::remove(PickerArgumentsFile());
    InstallPickerStub();
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher.started());
    WaitForGetGame(launcher);
    const auto shown = OpenInstallPathDialog(launcher);
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["text"].asString(), DefaultGamePath());

    if (picker == Picker::kOpenAtExit) {
      OpenPicker(launcher);
      ASSERT_TRUE(PostToLauncher(kMsgExitLauncher));
      EXPECT_EQ(launcher.WaitForExit(kTimeout), 0);
      // The picker was ended, not left waiting on its gate.
      const std::vector<std::string> call = PickerCalls();
      ASSERT_GE(call.size(), 2u);
      const std::string stat = ReadFile("/proc/" + call[1] + "/stat");
      const size_t state = stat.rfind(')');
      EXPECT_TRUE(stat.empty() || (state != std::string::npos && stat.substr(state + 2, 1) == "Z")) << stat;
      EXPECT_EQ(StoredGamePath(), DefaultGamePath());
      continue;
    }

    // Twice: the dialog stays usable after a picker that chose nothing.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const auto change = ui_driver::FindControl(Dump(launcher), "btn_change", kDialog);
      ASSERT_TRUE(change);
      ASSERT_TRUE(ui_driver::ClickCentre(*change, 4 * round));
      if (picker == Picker::kCancelled) {
        ASSERT_TRUE(DumpUntil(launcher, "btn_change",
                              [](const Json::Value& c) { return !c["window_enabled"].asBool(); }, kDialog));
        AnswerPicker("cancel");
      }
      // The click has been taken (the button under the pointer is hot) and
      // the dialog takes input again.
      ASSERT_TRUE(DumpUntil(launcher, "btn_change",
                            [](const Json::Value& c) {
                              return c["window_enabled"].asBool() && c["state"].asInt() == 1;
                            },
                            kDialog));
      const auto path = ui_driver::FindControl(Dump(launcher), "text_set_path", kDialog);
      ASSERT_TRUE(path);
      EXPECT_EQ((*path)["text"].asString(), DefaultGamePath());
      // Move the pointer off the button, so the next round's click shows anew.
      const auto title = ui_driver::FindControl(Dump(launcher), "lable_need_space", kDialog);
      ASSERT_TRUE(title);
      ASSERT_TRUE(DumpUntil(launcher, "btn_change", [&title](const Json::Value& c) {
        ui_driver::MoveToCentre(*title);
        return c["state"].asInt() == 0;
      }, kDialog));
    }
    if (picker == Picker::kCancelled) {
      const std::vector<std::string> calls = PickerCalls();
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "--"), 2);
    }
    EXPECT_EQ(StoredGamePath(), DefaultGamePath());

    // The dialog closes without an install; the main window is as it was.
    const auto close = ui_driver::FindControl(Dump(launcher), "btn_close", kDialog);
    ASSERT_TRUE(close);
    ASSERT_TRUE(ui_driver::ClickCentre(*close));
    ASSERT_TRUE(DumpUntilGone(launcher, kDialog));
    const auto dump = Dump(launcher);
    EXPECT_EQ(Found(ui_driver::FindControl(dump, "text_set_path"), "text_set_path")["text"].asString(),
              DefaultGamePath());
    EXPECT_EQ(Found(ui_driver::FindControl(dump, "btn_game"), "btn_game")["text_id"], "STRING_GET_GAME");
    EXPECT_EQ(StoredGamePath(), DefaultGamePath());
    ExitLauncher(launcher);
  }
}

// No picker program on the machine at all: "change" says so in a notice
// owned by the dialog, and once it is confirmed the dialog is usable again
// with its folder unchanged, twice in a row.
TEST_F(InstallWindowE2eTest, WithoutThePickerProgramANoticeSaysSo) {
  // Only the test's own programs, and no "zenity" among them.
  ::setenv("PATH", folder_.File("bin").c_str(), 1);
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  WaitForGetGame(launcher);
  ASSERT_TRUE(OpenInstallPathDialog(launcher));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto change = ui_driver::FindControl(Dump(launcher), "btn_change", kDialog);
    ASSERT_TRUE(change);
    ASSERT_TRUE(ui_driver::ClickCentre(*change, 4 * round));
    const auto confirm = DumpUntil(launcher, "btn_yes", LaidOut, "MsgBox");
    ASSERT_TRUE(confirm) << "no notice";
    const auto content = FindShown(Dump(launcher), "content", "MsgBox");
    ASSERT_TRUE(content);
    EXPECT_EQ((*content)["text_id"], "STRING_ERROR_NO_FOLDER_PICKER");
    EXPECT_NE((*content)["text"].asString().find("zenity is not installed"), std::string::npos) << (*content)["text"];
    ASSERT_TRUE(ui_driver::ClickCentre(*confirm));
    ASSERT_TRUE(DumpUntilGone(launcher, "MsgBox"));
    ASSERT_TRUE(DumpUntil(launcher, "btn_change", [](const Json::Value& c) { return c["window_enabled"].asBool(); },
                          kDialog));
    const auto path = FindShown(Dump(launcher), "text_set_path", kDialog);
    ASSERT_TRUE(path);
    EXPECT_EQ((*path)["text"].asString(), DefaultGamePath());
  }
  EXPECT_EQ(StoredGamePath(), DefaultGamePath());
  ExitLauncher(launcher);
}

// The free-space label of the install-path dialog: red below the 4 GiB an
// install needs, grey from there up, on the label and on the screen.
TEST_F(InstallWindowE2eTest, TheFreeSpaceLabelTurnsRedOnASmallDisk) {
  // The skin's "red" and "graya2".
  constexpr uint32_t kRed = 0xE5484D;
  constexpr uint32_t kGrey = 0xA2A9B2;
  struct Case {
    const char* freeBytes;
    const char* shown;
    const char* colour;
    uint32_t drawn;
    uint32_t notDrawn;
  };
  for (const Case& c : {Case{"3758096384", ": 3.50G", "red", kRed, kGrey},
                        Case{"4294967296", ": 4.00G", "graya2", kGrey, kRed}}) {
    SCOPED_TRACE(c.freeBytes);
    ::setenv(kFreeSpaceVariable, c.freeBytes, 1);
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher.started());
    WaitForGetGame(launcher);
    ASSERT_TRUE(OpenInstallPathDialog(launcher));
    const auto free = DumpUntil(launcher, "lable_free_space",
                                [](const Json::Value& l) { return LaidOut(l) && !l["text"].asString().empty(); },
                                kDialog);
    ASSERT_TRUE(free);
    const std::string text = (*free)["text"].asString();
    EXPECT_EQ(text.substr(text.size() - std::string(c.shown).size()), c.shown) << text;
    EXPECT_EQ((*free)["text_color"].asString(), c.colour);
    // The player sees it in that colour on the screen, and not in the other
    // (the dialog fades in, so the text's pixels are waited for).
    const uint32_t drawn = c.drawn;
    const auto shown = DumpUntil(launcher, "lable_free_space",
                                 [drawn](const Json::Value& l) { return PixelsOfColour(l, drawn) > 20; }, kDialog);
    ASSERT_TRUE(shown);
    EXPECT_EQ(PixelsOfColour(*shown, c.notDrawn), 0);
    const auto close = ui_driver::FindControl(Dump(launcher), "btn_close", kDialog);
    ASSERT_TRUE(close);
    ASSERT_TRUE(ui_driver::ClickCentre(*close));
    ASSERT_TRUE(DumpUntilGone(launcher, kDialog));
    ExitLauncher(launcher);
  }
}

// The next version's pre-download from the main window, beside the running
// game: the before panel, the confirmation with its sizes, the download
// panel with its pop-up, the finished panel; the game hears the states 1
// (offered), 3 (downloading) and 4 (finished) when it asks.
TEST_F(InstallWindowE2eTest, TheNextVersionIsPreDownloadedFromTheMainWindow) {
  std::string error;
  ASSERT_TRUE(publisher::InstallTree(generated_.GameFolder(publisher::kGameVersion2), DefaultGamePath(), &error))
      << error;
  // Mirrors named in the settings file replace every server list the
  // launcher is given, the pre-download's too (it would then read the
  // current game's map and never see a next version): here the gate alone
  // names the mirrors.
  std::ofstream(folder_.File("prog/save/setting.json"), std::ios::trunc) << publisher_->SettingJson(false);
  // A new file of the next version is held half-way until the test lets it
  // go: it keeps coming a byte at a time, so that however long the steps
  // below take, the launcher never takes it for a stalled download.
  const std::string held = "/predl/Data/dlc_2.assets";
  testsrv::Fault hold;
  hold.holdAfter = 4000;
  publisher_->SetFault(held, hold);

  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kTimeout));
  ASSERT_TRUE(DumpUntil(launcher, "btn_game", [](const Json::Value& c) {
    return c["text_id"] == "STRING_START_GAME" && c["enabled"].asBool();
  })) << Lines(launcher);
  ASSERT_TRUE(DumpUntil(launcher, "tab_predlc", [](const Json::Value& c) { return c["value"].asInt() == 1; }))
      << Lines(launcher);

  // The game, started beside the launcher, asks and hears "offered".
  StandInGame game(DefaultGamePath(), folder_.File("run"));
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game_->WaitForStart(kTimeout).isMember("pid"));
  const auto answered = [this](int64_t code) {
    return !game_->WaitFor([code](const Json::Value& r) {
      return r["event"] == "message" && r["message"].asUInt() == kMsgPreDownloadActionReply &&
             r["lParam"].asInt64() == code;
    }, kTimeout).isNull();
  };
  EXPECT_TRUE(answered(1));

  const auto shownAndPlaced = [](const Json::Value& c) { return c["visible"].asBool() && LaidOut(c); };
  const auto before = DumpUntil(launcher, "btn_download_ctrl", shownAndPlaced);
  ASSERT_TRUE(before);
  EXPECT_TRUE((*before)["enabled"].asBool());
  ASSERT_TRUE(HoverAndClick(launcher, "btn_download_ctrl"));

  // The confirmation shows the size and the free space.
  const char kConfirm[] = "PreDlcForm";
  ASSERT_TRUE(DumpUntil(launcher, "btn_confirm", LaidOut, kConfirm));
  const auto hasText = [](const Json::Value& c) { return !c["text"].asString().empty(); };
  EXPECT_TRUE(DumpUntil(launcher, "text_size_value", hasText, kConfirm));
  EXPECT_TRUE(DumpUntil(launcher, "text_space_value", hasText, kConfirm));
  ASSERT_TRUE(HoverAndClick(launcher, "btn_confirm", kConfirm));
  ASSERT_TRUE(DumpUntilGone(launcher, kConfirm));

  // Downloading, held: the game hears "downloading".
  ASSERT_TRUE(DumpUntil(launcher, "tab_predlc", [](const Json::Value& c) { return c["value"].asInt() == 2; }));
  ASSERT_TRUE(publisher_->server().WaitForRequest(
      [&held](const testsrv::RequestRecord& r) { return r.path == held && r.bytesSent >= 4000; },
      static_cast<int>(std::chrono::milliseconds(kTimeout).count())))
      << "the launcher never fetched " << held;
  const auto downloading = ui_driver::FindControl(Dump(launcher), "tab_predlc");
  ASSERT_TRUE(downloading);
  EXPECT_EQ((*downloading)["value"].asInt(), 2);
  ASSERT_TRUE(game.AskPreDownloadState());
  EXPECT_TRUE(answered(3));

  // Hovering the hint opens the pop-up with the sizes, time and speed;
  // leaving it closes the pop-up.
  const char kPopup[] = "PreDlcPopupForm";
  ASSERT_TRUE(DumpUntil(launcher, "box_hint", shownAndPlaced));
  const auto popupSize = HoverUntilPopup(launcher, "box_hint", kPopup, "text_dlc_size");
  ASSERT_TRUE(popupSize);
  EXPECT_NE((*popupSize)["text"].asString(), "");
  const auto button = DumpUntil(launcher, "btn_game", shownAndPlaced);
  ASSERT_TRUE(button);
  ASSERT_TRUE(ui_driver::MoveToCentre(*button));
  EXPECT_TRUE(DumpUntilGone(launcher, kPopup));

  // Let go: the finished panel, and the game hears "finished". The held
  // answer never ended: the launcher fetched the file once, with no retry.
  publisher_->ClearFaults();
  publisher_->server().ReleaseStalls();
  ASSERT_TRUE(DumpUntil(launcher, "tab_predlc", [](const Json::Value& c) { return c["value"].asInt() == 3; }));
  ASSERT_TRUE(game.AskPreDownloadState());
  EXPECT_TRUE(answered(4));
  size_t fetches = 0;
  for (const testsrv::RequestRecord& r : publisher_->Requests()) fetches += r.path == held && r.method == "GET";
  EXPECT_EQ(fetches, 1u);
  ExitLauncher(launcher);
}

}  // namespace
