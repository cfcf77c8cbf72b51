// The main window's button and error box of the built launcher under a
// virtual X server, against the local publisher (which serves this very
// launcher program, so the launcher finds itself current): the idle text of
// the main button once the launcher's own check has ended, and a failing
// gate that shows the error box, whose retry, once the publisher answers
// again, lets the installation go on.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <csignal>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "project/Launcher/services/download/request_client.h"
#include "tests/e2e/game_record.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/recorded_missing.h"
#include "tests/e2e/served_faults.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_driver.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"

namespace {

using namespace window_driver;

constexpr char kGame[] = "btn_game";
constexpr char kProgramPath[] = "/dlc/KVOR.exe";
// The game's program stops after this many bytes until the stall is
// released: the download is seen in the middle.
constexpr int64_t kStallAfter = 64 * 1024;

class MainWindowFlowE2eTest : public ServedLauncherTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    if (IsSkipped()) return;
    // A launcher that has run before (no question on the first close).
    ServeThisLauncher(false);
    if (HasFatalFailure()) return;
    game_ = std::make_unique<GameRecord>(folder_.File("kvor_record"));
  }
  // The launcher idle on a fresh folder; the main button, offering the game
  // and laid out (the window may answer the check's end before its first
  // paint gives the button its place, and a click needs that place).
  std::optional<Json::Value> WaitForGetGame(LauncherProcess& launcher) {
    if (!launcher.WaitForLine(IsRegistered, kStartTimeout)) return std::nullopt;
    WaitUntilIdle(launcher);
    const auto button = ControlUntil(launcher, kGame, "Launcher", [](const Json::Value& c) {
      return c["enabled"].asBool() && c["text_id"].asString() == "STRING_GET_GAME" && LaidOut(c);
    });
    EXPECT_TRUE(button) << Lines(launcher);
    return button;
  }

  // The sequence number of the next request the publisher logs.
  uint64_t RequestMark() const {
    const auto requests = publisher_->Requests();
    return requests.empty() ? 0 : requests.back().seq + 1;
  }
  // The requests for |path| from sequence number |from| on.
  std::vector<testsrv::RequestRecord> RequestsFor(const std::string& path, uint64_t from) const {
    std::vector<testsrv::RequestRecord> found;
    for (const auto& request : publisher_->Requests()) {
      if (request.seq >= from && request.path == path) found.push_back(request);
    }
    return found;
  }

  // The installed game's folder (the default game path).
  std::string GameFolder() const { return folder_.File("prog/Valdrenth Game"); }

  // Dumps until the message box's two buttons have their places; the dump.
  ui_driver::Dump WaitForMessageBox(const LauncherProcess& launcher) {
    return DumpUntil(launcher, [](const ui_driver::Dump& dump) {
      const auto yes = ui_driver::FindControl(dump, "btn_yes", "MsgBox");
      const auto no = ui_driver::FindControl(dump, "btn_no", "MsgBox");
      return yes && no && LaidOut(*yes) && LaidOut(*no);
    });
  }

  // Presses the main button and waits for the message box it opens; the
  // dump once the box's buttons have their places, empty when no box came.
  ui_driver::Dump PressForMessageBox(LauncherProcess& launcher) {
    const bool pressed = HoverAndClick(launcher, kGame, "Launcher").has_value();
    EXPECT_TRUE(pressed) << "the main button shows no hover";
    const bool opened =
        pressed && launcher.WaitForLine([](const std::string& line) { return line.rfind("message_box ", 0) == 0; },
                                        kStartTimeout);
    EXPECT_TRUE(opened) << Lines(launcher);
    return opened ? WaitForMessageBox(launcher) : ui_driver::Dump();
  }

  // Dumps until no message box is left (it fades out before it goes).
  bool WaitForNoMessageBox(const LauncherProcess& launcher) {
    const ui_driver::Dump dump = DumpUntil(launcher, [](const ui_driver::Dump& d) {
      return !ui_driver::FindControl(d, "btn_yes", "MsgBox");
    });
    return !dump.empty() && !ui_driver::FindControl(dump, "btn_yes", "MsgBox");
  }

  // Clicks the main button offering the game, with the game's program held
  // by the publisher after kStallAfter bytes; returns once the download has
  // reached the stall and the window has shown its progress: the bytes
  // downloaded then.
  int64_t StartStalledDownload(LauncherProcess& launcher) {
    const auto button = WaitForGetGame(launcher);
    if (!button) return -1;
    testsrv::Fault stall;
    stall.stallAfter = kStallAfter;
    publisher_->SetFault(kProgramPath, stall);
    EXPECT_TRUE(HoverAndClick(launcher, kGame, "Launcher"));
    EXPECT_TRUE(publisher_->server().WaitForRequest(
        [](const testsrv::RequestRecord& r) { return r.path == kProgramPath && r.bytesSent >= kStallAfter; },
        static_cast<int>(kStartTimeout.count())))
        << Lines(launcher);
    int64_t done = -1;
    EXPECT_TRUE(launcher.WaitForLine([&done](const std::string& line) { return DownloadedSoFar(line, &done); },
                                     kStartTimeout))
        << Lines(launcher);
    return done;
  }
  // A progress message of the download (kMsgDownloadProgress, "total done") with
  // 0 < done < total: true, and |done| set.
  static bool DownloadedSoFar(const std::string& line, int64_t* done) {
    std::istringstream in(line);
    std::string word;
    uint32_t message = 0;
    int64_t total = 0;
    int64_t now = 0;
    if (!(in >> word >> message >> total >> now) || word != "message" || message != kMsgDownloadProgress) return false;
    if (now <= 0 || now >= total) return false;
    *done = now;
    return true;
  }

  // The game the flow starts once it has installed it.
  std::unique_ptr<GameRecord> game_;
};

// No game in the game folder: the main button starts disabled while the
// launcher checks itself; once the check has ended, it offers the download
// and can be clicked.
TEST_F(MainWindowFlowE2eTest, WhenIdleTheMainButtonOffersTheGame) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));
  // The launcher's own check hashes its program first: the window shows
  // before it ends.
  const auto first = ui_driver::FindControl(Dump(launcher), kGame);
  ASSERT_TRUE(first);
  EXPECT_FALSE((*first)["enabled"].asBool());
  EXPECT_EQ((*first)["text_id"], "STRING_START_GAME");
  WaitUntilIdle(launcher);
  const auto button = ControlUntil(launcher, kGame, "Launcher", [](const Json::Value& c) { return c["enabled"].asBool(); });
  ASSERT_TRUE(button);
  EXPECT_EQ((*button)["text_id"], "STRING_GET_GAME");
  EXPECT_TRUE((*button)["visible"].asBool());
  EXPECT_TRUE(Exit(launcher));
}


// The gate fails when the download is asked for: the error box shows with
// its texts. Esc answers 0: nothing is retried and the button offers the
// game again. Retry, once the publisher answers again, asks the gate anew;
// the game is downloaded and started in its folder.
TEST_F(MainWindowFlowE2eTest, AFailingGateShowsTheErrorBoxAndRetryGoesOn) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "retry" : "Esc");
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher.started());
    const auto button = WaitForGetGame(launcher);
    ASSERT_TRUE(button);

    testsrv::Fault broken;
    broken.status = 500;
    broken.body = "broken";
    publisher_->SetFault("/get/urls", broken);
    const uint64_t clicked = RequestMark();
    const ui_driver::Dump box = PressForMessageBox(launcher);
    const auto yes = ui_driver::FindControl(box, "btn_yes", "MsgBox");
    const auto no = ui_driver::FindControl(box, "btn_no", "MsgBox");
    ASSERT_TRUE(yes && no);
    EXPECT_EQ((*yes)["text_id"], "STRING_ERROR_RETRY");
    EXPECT_EQ((*no)["text_id"], "STRING_CANCEL");
    EXPECT_FALSE(RequestsFor("/get/urls", clicked).empty());
    publisher_->ClearFaults();
    const uint64_t mended = RequestMark();

    if (!retry) {
      // The box has the focus: Esc is its cancel.
      ASSERT_TRUE(ui_driver::PressKey("Escape"));
      ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);
      EXPECT_TRUE(WaitForNoMessageBox(launcher));
      const auto again = ControlUntil(launcher, kGame, "Launcher", [](const Json::Value& c) {
        return c["enabled"].asBool() && c["text_id"].asString() == "STRING_GET_GAME";
      });
      EXPECT_TRUE(again) << Lines(launcher);
      EXPECT_TRUE(RequestsFor("/get/urls", mended).empty()) << publisher_->RequestLogJsonLines(mended);
      EXPECT_TRUE(Exit(launcher));
      continue;
    }

    ASSERT_TRUE(HoverAndClick(launcher, "btn_yes", "MsgBox"));
    ASSERT_TRUE(launcher.WaitForLine("box_answer 1", kStartTimeout)) << Lines(launcher);
    // The flow ends with the game installed and started in its folder; the
    // window goes out of the way (no tray on a bare X server: minimised).
    const Json::Value game = game_->WaitForStart(kStartTimeout);
    ASSERT_TRUE(game.isMember("pid")) << publisher_->RequestLogJsonLines(mended) << Lines(launcher);
    EXPECT_EQ(game["event"], "start");
    EXPECT_EQ(std::filesystem::path(game["cwd"].asString()), std::filesystem::path(GameFolder()));
    EXPECT_TRUE(launcher.WaitForLine("iconified", kStartTimeout)) << Lines(launcher);
    // Installed: the button starts the game.
    const auto done = ControlUntil(launcher, kGame, "Launcher", [](const Json::Value& c) {
      return c["enabled"].asBool() && c["text_id"].asString() == "STRING_START_GAME";
    });
    EXPECT_TRUE(done) << Lines(launcher);
    EXPECT_TRUE(WaitForNoMessageBox(launcher)) << Lines(launcher);
    EXPECT_FALSE(RequestsFor("/get/urls", mended).empty());
    EXPECT_FALSE(RequestsFor("/dlc/KVOR.exe", mended).empty()) << publisher_->RequestLogJsonLines(mended);
    EXPECT_TRUE(Exit(launcher));
  }
}


// Offline: nothing listens where the gate is. Soon after start, with no
// press, the window's check page says that the update server cannot be
// reached, while the button offers the game; a press of DOWNLOAD then gives
// the error box in the player's words, whose detail names the gate's server
// and never the request with the device's identifier.
TEST_F(MainWindowFlowE2eTest, OfflineTheWindowSaysTheServerCannotBeReachedBeforeAnyPress) {
  const std::string server = ServerName(publisher_->BaseUrl());
  publisher_->Stop();
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout));

  const ui_driver::Dump idle = DumpUntil(launcher, [](const ui_driver::Dump& d) {
    const auto line = ui_driver::FindControl(d, "text_check_asset", "Launcher");
    const auto button = ui_driver::FindControl(d, kGame, "Launcher");
    return line && button && (*line)["visible"].asBool() && LaidOut(*line) && (*button)["enabled"].asBool();
  });
  const auto line = ui_driver::FindControl(idle, "text_check_asset", "Launcher");
  ASSERT_TRUE(line) << Lines(launcher);
  EXPECT_TRUE((*line)["visible"].asBool()) << Lines(launcher);
  EXPECT_EQ((*line)["text_id"], "STRING_CHECK_NO_CONNECTION");
  EXPECT_EQ((*line)["text"], "The update server cannot be reached; your internet connection may be down.");
  const auto button = ui_driver::FindControl(idle, kGame, "Launcher");
  ASSERT_TRUE(button);
  EXPECT_EQ((*button)["text_id"], "STRING_GET_GAME");
  // Nothing asked the player anything on the way.
  for (const std::string& seen : launcher.lines()) EXPECT_NE(seen.rfind("message_box ", 0), 0u) << seen;

  const ui_driver::Dump box = PressForMessageBox(launcher);
  const auto content = ui_driver::FindControl(box, "content", "MsgBox");
  const auto detail = ui_driver::FindControl(box, "detail", "MsgBox");
  ASSERT_TRUE(content && detail);
  EXPECT_EQ((*content)["text"],
            "The update server cannot be reached. Your internet connection may be down; please check it and try again.");
  const std::string detailText = (*detail)["text"].asString();
  EXPECT_NE(detailText.find(server), std::string::npos) << detailText;
  EXPECT_EQ(detailText.find("udid"), std::string::npos) << detailText;
  // Under the box the check page still says it.
  const auto under = ControlUntil(launcher, "text_check_asset", "Launcher",
                                  [](const Json::Value& c) { return c["visible"].asBool(); });
  ASSERT_TRUE(under);
  EXPECT_EQ((*under)["text_id"], "STRING_CHECK_NO_CONNECTION");
  ASSERT_TRUE(ui_driver::PressKey("Escape"));
  ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);
  EXPECT_TRUE(Exit(launcher));
}


// Closing the window while the game downloads asks first. Cancel leaves the
// download running: once the publisher lets the stalled answer go, the
// program is fetched on from where it stopped and the progress moves on.
// A second close, confirmed, exits through the whole teardown in order.
TEST_F(MainWindowFlowE2eTest, ClosingDuringADownloadAsksAndOnlyAConfirmExits) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  const int64_t stalled = StartStalledDownload(launcher);
  ASSERT_GT(stalled, 0);

  // Twice: cancelled, then confirmed.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirm" : "cancel");
    ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher"));
    ASSERT_TRUE(launcher.WaitForLine("message_box STRING_NOTICE", kStartTimeout)) << Lines(launcher);
    const ui_driver::Dump box = WaitForMessageBox(launcher);
    const auto content = ui_driver::FindControl(box, "content", "MsgBox");
    const auto yes = ui_driver::FindControl(box, "btn_yes", "MsgBox");
    const auto no = ui_driver::FindControl(box, "btn_no", "MsgBox");
    ASSERT_TRUE(content && yes && no);
    EXPECT_EQ((*content)["text_id"], "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD");
    EXPECT_EQ((*yes)["text_id"], "STRING_CONFIRM");
    EXPECT_EQ((*no)["text_id"], "STRING_CANCEL");
    if (confirm) {
      ASSERT_TRUE(HoverAndClick(launcher, "btn_yes", "MsgBox"));
      ExpectExitInOrder(launcher, "box_answer 1");
      break;
    }

    ASSERT_TRUE(HoverAndClick(launcher, "btn_no", "MsgBox"));
    ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);
    EXPECT_TRUE(WaitForNoMessageBox(launcher));
    // The stalled answer ends; the rest comes slowly, so the download is
    // still running at the second close.
    testsrv::Fault slow;
    slow.throttle = 100 * 1024;
    publisher_->ClearFaults();
    publisher_->SetFault(kProgramPath, slow);
    const uint64_t released = RequestMark();
    publisher_->server().ReleaseStalls();
    EXPECT_TRUE(publisher_->server().WaitForRequest(
        [released](const testsrv::RequestRecord& r) {
          return r.seq >= released && r.path == kProgramPath && r.rangeBegin >= kStallAfter && r.bytesSent > 0;
        },
        static_cast<int>(kStartTimeout.count())))
        << publisher_->RequestLogJsonLines(released);
    int64_t done = -1;
    EXPECT_TRUE(launcher.WaitForLine(
        [&done, stalled](const std::string& line) { return DownloadedSoFar(line, &done) && done > stalled; },
        kStartTimeout))
        << Lines(launcher);
    EXPECT_FALSE(launcher.WaitForExit(std::chrono::milliseconds(0)));
    for (const std::string& line : launcher.lines()) EXPECT_NE(line, "ui_loop_ending");
  }
}

// SIGTERM during a download ends the launcher as a confirmed close does,
// without a question: the same teardown in the same order, and the stalled
// transfer does not hold the worker up.
TEST_F(MainWindowFlowE2eTest, SigtermDuringADownloadExitsThroughTheSameTeardown) {
  LauncherProcess launcher(folder_, {}, true);
  ScreenshotOnFailure screenshot;
  ASSERT_TRUE(launcher.started());
  ASSERT_GT(StartStalledDownload(launcher), 0);
  ASSERT_EQ(::kill(launcher.pid(), SIGTERM), 0);
  ExpectExitInOrder(launcher, "signal");
  for (const std::string& line : launcher.lines()) EXPECT_NE(line.rfind("message_box ", 0), 0u) << line;
}


// A served fault ends a first install while other files are on their way:
// the player, who limited the download speed, closes the error box and the
// window, lifts the limit and starts the launcher again. The limit holds
// the transfers that run when the fault comes, so the bytes the publisher
// had sent them wait in the launcher's connections then (as they do on a
// fast mirror for the files that were still arriving); one file stops after
// part of its bytes. The launcher takes those bytes before it ends, for a
// second at most: the small files the publisher sent whole are kept whole,
// the stopped one to its last byte (unless the launcher says the taking
// ran out of time, as on a busy machine; a file larger than the
// connections hold may still be arriving when the taking ends, and the
// publisher may count bytes after it). Whatever was kept, the records
// never claim a byte the publisher did not send, and the next start
// fetches exactly what they do not hold: nothing twice.
struct EndingFault {
  const char* name;
  testsrv::Fault fault;
};
void PrintTo(const EndingFault& c, std::ostream* out) { *out << c.name; }


class FaultEndedInstallTest : public MainWindowFlowE2eTest, public testing::WithParamInterface<EndingFault> {
 protected:
  // The file whose fault ends the run, and the file that stops part-way.
  static constexpr char kFailing[] = "Data/twin_a.bytes";
  static constexpr char kStopped[] = "Data/level0.assets";
  static constexpr int64_t kStopAfter = 20000;
  // A file this small lies whole in the launcher's connection once the
  // publisher has sent it, whatever the launcher took of it yet.
  static constexpr int64_t kHeldWhole = 64 * 1024;

  std::string DownloadFolder() const { return folder_.File("prog/update/"); }
  // How the launcher's taking of the bytes on their way ended in its last
  // run ("quiet", "bound", "exit"), from its download trace.
  std::string HowTheTakingEnded() const {
    const std::string trace = ReadFile(folder_.File("prog/save/dltrace.log"));
    const std::string tag = "arrived data taken:";
    const size_t at = trace.rfind(tag);
    if (at == std::string::npos) return {};
    const size_t from = at + tag.size();
    return trace.substr(from, trace.find(':', from) - from);
  }

  // The body bytes of each game file the publisher answered with 200 or 206
  // from sequence |from| on.
  std::map<std::string, int64_t> SentPerFile(uint64_t from) const {
    std::map<std::string, int64_t> sent;
    for (const auto& request : publisher_->Requests()) {
      if (request.seq < from || request.path.rfind("/dlc/", 0) != 0) continue;
      if (request.status == 200 || request.status == 206) sent[request.path.substr(5)] += request.bytesSent;
    }
    return sent;
  }
  void LimitDownloadSpeed(bool limited) {
    Json::Value settings = ReadSettings();
    settings["downloadLimit"] = limited;
    settings["downloadSpeed"] = 1;  // the slowest the settings offer
    WriteSettings(settings);
  }
};

TEST_P(FaultEndedInstallTest, TheNextStartFetchesNothingThePublisherHadSent) {
  const auto& files = generated_.gameFiles.at(publisher_->gameVersion());
  LimitDownloadSpeed(true);
  const uint64_t first = RequestMark();
  {
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(WaitForGetGame(launcher));
    testsrv::Fault stop;
    stop.stallAfter = kStopAfter;
    publisher_->SetFault(std::string("/dlc/") + kStopped, stop);
    publisher_->SetFault(std::string("/dlc/") + kFailing, GetParam().fault);
    ASSERT_TRUE(HoverAndClick(launcher, kGame, "Launcher"));
    ASSERT_TRUE(launcher.WaitForLine([](const std::string& line) { return line.rfind("message_box ", 0) == 0; },
                                     kStartTimeout))
        << Lines(launcher);
    ASSERT_FALSE(WaitForMessageBox(launcher).empty());
    ASSERT_TRUE(HoverAndClick(launcher, "btn_no", "MsgBox"));
    ASSERT_TRUE(launcher.WaitForLine("box_answer 0", kStartTimeout)) << Lines(launcher);
    ASSERT_TRUE(WaitForNoMessageBox(launcher));
    ASSERT_TRUE(HoverAndClick(launcher, "btn_close", "Launcher"));
    ASSERT_EQ(launcher.WaitForExit(kStartTimeout), 0) << Lines(launcher);
  }
  // Taken while the stopped answer still waits: its count is final.
  const std::map<std::string, int64_t> sent = SentPerFile(first);
  const std::string taking = HowTheTakingEnded();
  std::map<std::string, int64_t> missing;
  for (const auto& [name, record] : files) missing[name] = RecordedMissing(DownloadFolder() + name, record.md5, record.size);
  publisher_->ClearFaults();
  publisher_->server().ReleaseStalls();
  // The run ended while files were on their way: some came whole, one in part.
  ASSERT_EQ(sent.count(kStopped), 1u) << publisher_->RequestLogJsonLines(first);
  ASSERT_EQ(sent.at(kStopped), kStopAfter) << publisher_->RequestLogJsonLines(first);
  int wholeBesidesTheFailing = 0;
  for (const auto& [name, bytes] : sent) {
    if (name != kFailing && files.count(name) && bytes == files.at(name).size && bytes > 0) ++wholeBesidesTheFailing;
  }
  ASSERT_GE(wholeBesidesTheFailing, 2) << publisher_->RequestLogJsonLines(first);
  ASSERT_TRUE(taking == "quiet" || taking == "bound") << "the launcher's trace tells no end of the taking: " << taking;
  for (const auto& [name, record] : files) {
    const int64_t before = sent.count(name) ? sent.at(name) : 0;
    const int64_t kept = record.size - missing.at(name);
    EXPECT_LE(kept, before) << name << ": kept more than the publisher sent";
    const bool heldWhole = before == record.size && record.size <= kHeldWhole;
    if (taking == "quiet" && (heldWhole || name == kStopped)) {
      EXPECT_EQ(kept, before) << name << ": " << record.size << " B, " << before << " B sent, " << kept
                              << " B kept\n" << publisher_->RequestLogJsonLines(first);
    }
  }

  LimitDownloadSpeed(false);
  const uint64_t second = RequestMark();
  {
    LauncherProcess launcher(folder_, {}, true);
    ScreenshotOnFailure screenshot;
    ASSERT_TRUE(launcher.started());
    // The interrupted install goes on by itself.
    ASSERT_TRUE(launcher.WaitForLine(IsRegistered, kStartTimeout)) << Lines(launcher);
    const auto installed = ControlUntil(launcher, kGame, "Launcher", [](const Json::Value& c) {
      return c["enabled"].asBool() && c["text_id"].asString() == "STRING_START_GAME";
    });
    ASSERT_TRUE(installed) << Lines(launcher) << publisher_->RequestLogJsonLines(second);
    EXPECT_TRUE(Exit(launcher));
  }
  const std::map<std::string, int64_t> fetched = SentPerFile(second);
  for (const auto& [name, record] : files) {
    const int64_t again = fetched.count(name) ? fetched.at(name) : 0;
    EXPECT_EQ(again, missing.at(name)) << name << ": " << record.size << " B, " << missing.at(name)
                                       << " B missing by its record\n" << publisher_->RequestLogJsonLines(first);
  }
  // The stopped file went on from the byte its record held.
  const auto& stopped = files.at(kStopped);
  for (const auto& request : RequestsFor(std::string("/dlc/") + kStopped, second)) {
    EXPECT_EQ(request.rangeBegin, stopped.size - missing.at(kStopped)) << request.range;
  }
  // The game is whole: its map is the one served.
  EXPECT_EQ(ReadFile(GameFolder() + "/version_map.txt"),
            ReadFile(generated_.GameFolder(publisher_->gameVersion()) + "version_map.txt"));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultEndedInstallTest,
                         testing::Values(EndingFault{"status_500", ErrorStatus(500)},
                                         EndingFault{"status_404", ErrorStatus(404)},
                                         EndingFault{"truncated", CutAfter(0)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
