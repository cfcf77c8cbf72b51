// The second half of the update flow end to end: the store and the worker
// with the launcher's own apply, idle and error states against the local
// publisher, and the stand-in game started at the end.

#include <fcntl.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/disk/disk_space.h"
#include "platform/instance/instance_lock.h"
#include "project/Launcher/core/flow/apply_update_state.h"
#include "project/Launcher/core/flow/enter_game_state.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/services/download/download_manager.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "tests/core/test_thread.h"
#include "tests/e2e/worker_harness.h"
#include "tests/services/fake_system_source.h"
#include "tests/support/one_processor.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using publisher::kGameVersion1;
using publisher::kGameVersion2;

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

size_t CountOf(const std::vector<std::string>& list, const std::string& text) {
  return static_cast<size_t>(std::count_if(
      list.begin(), list.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}

class ApplyFlowTest : public ::testing::Test {
 protected:
  ApplyFlowTest()
      : runtime_("XDG_RUNTIME_DIR", env_.File("run")),
        home_("HOME", env_.File("home")),
        record_("KVOR_RECORD", env_.File("kvor_record")) {
    // The stand-in games started here open no window: on a shared display
    // they could otherwise talk to another test's launcher window.
    if (const char* display = std::getenv("DISPLAY")) {
      display_ = display;
      ::unsetenv("DISPLAY");
    }
    fs::create_directories(env_.File("run"));
    fs::create_directories(env_.File("home"));
    h_.UseRealFlowEnds();
  }
  ~ApplyFlowTest() override {
    h_.Stop();
    for (pid_t pid : games_) ::kill(pid, SIGKILL);
    if (!display_.empty()) ::setenv("DISPLAY", display_.c_str(), 1);
  }

  // A current launcher; the game installed at |installed| (none when empty)
  // and |served| on the mirror. Waits for the launcher's own check to idle.
  void StartWith(const std::string& installed, const std::string& served) {
    h_.InstallLauncher(publisher::kLauncherVersionOld);
    h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionOld);
    if (!installed.empty()) h_.InstallGame(installed);
    h_.publisher().ServeGameVersion(served);
    h_.Start();
    FlowEnd end;
    ASSERT_TRUE(h_.WaitForFlowEnd(&end));
    ASSERT_EQ(end.typeId, kEnterGameStateId);
    ASSERT_EQ(end.flow, kLauncherFlow);
  }
  FlowEnd RunGameFlow(bool enterGame) {
    mark_ = h_.RequestCount();
    RunOn(kThreadUI, [this, enterGame] { h_.store().relay().StartGameCheck(enterGame, false); });
    FlowEnd end;
    EXPECT_TRUE(h_.WaitForFlowEnd(&end));
    return end;
  }
  std::vector<std::string> Requests() const { return h_.RequestTargets(mark_); }

  // Every file of the version in the game folder with its digest, and the
  // installed map equal to the version's.
  void ExpectGameIs(const std::string& version) {
    for (const auto& [name, record] : h_.content().gameFiles.at(version)) {
      EXPECT_EQ(FileMd5Hex(h_.gameFolder() + name), record.md5) << name;
    }
    EXPECT_EQ(ReadFile(h_.gameFolder() + "version_map.txt"),
              ReadFile(h_.content().GameFolder(version) + "version_map.txt"));
    EXPECT_FALSE(fs::exists(h_.gameFolder() + "tmp_version_map.txt"));
    EXPECT_FALSE(fs::exists(h_.updateFolder() + "apply_list.txt"));
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(h_.updateFolder(), ec)) {
      const std::string path = entry.path().string();
      EXPECT_FALSE(path.ends_with(".patch") || path.ends_with(".ovdiff")) << path;
    }
    std::string local;
    h_.RunOnWorker([&] { local = h_.store().worker.localGameVersion; });
    EXPECT_EQ(local, version);
  }

  // The stand-in game's first record: blocks until the game has written it.
  Json::Value WaitForGameStart() {
    int fd = ::open(env_.File("kvor_record").c_str(), O_RDONLY);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    Json::Value record;
    std::string error;
    Json::CharReaderBuilder reader;
    std::istringstream in(text);
    Json::parseFromStream(reader, in, &record, &error);
    if (record.isMember("pid")) games_.push_back(static_cast<pid_t>(record["pid"].asInt64()));
    return record;
  }
  void UseFifoRecord() { ASSERT_EQ(::mkfifo(env_.File("kvor_record").c_str(), 0600), 0); }

  TempFolder env_;
  ScopedEnv runtime_;
  ScopedEnv home_;
  ScopedEnv record_;
  WorkerHarness h_;
  // The machine the launcher sees, when a test names one; it outlives the
  // worker, which the destructor stops first.
  std::optional<FakeSystemSource> machine_;
  size_t mark_ = 0;
  std::vector<pid_t> games_;
  std::string display_;
};

TEST_F(ApplyFlowTest, EmptyFolderInstallsAndTheGameStartsWithItsArgumentsInItsFolder) {
  UseFifoRecord();
  StartWith("", kGameVersion1);
  std::ofstream(h_.programFolder() + "save/gid.txt") << "gid-1";
  FlowEnd end = RunGameFlow(true);
  ASSERT_EQ(end.typeId, kEnterGameStateId) << end.errorText << end.detail;
  EXPECT_EQ(end.flow, kGameFlow);
  ExpectGameIs(kGameVersion1);

  Json::Value game = WaitForGameStart();
  ASSERT_EQ(game["event"].asString(), "start") << game.toStyledString();
  EXPECT_EQ(game["cwd"].asString(), fs::canonical(h_.gameFolder()).string());
  Json::Value expectedArgs(Json::arrayValue);
  expectedArgs.append(FileMd5Hex(h_.gameFolder() + "version_map.txt"));
  expectedArgs.append("win");
  expectedArgs.append("0|1");
  EXPECT_EQ(game["args"], expectedArgs);
  // The game's identifier was handed over to the game's "save" folder.
  EXPECT_FALSE(fs::exists(h_.programFolder() + "save/gid.txt"));
  EXPECT_EQ(ReadFile(h_.gameFolder() + "save/gid.txt"), "gid-1");

  // The game runs: a second launch is refused with its message, and no
  // second copy starts.
  ASSERT_TRUE(IsGameRunning());
  FlowEnd again = RunGameFlow(true);
  EXPECT_EQ(again.typeId, kEnterGameStateId);
  RunOn(kThreadUI, [] {});
  EXPECT_TRUE(Contains(h_.BoxesAsked(), "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"));
}

// "Check, update and play" pressed while the launcher checks itself: the
// window asks for the game check as soon as it shows the launcher check's
// idle state. The game starts once, at the version the game check installed,
// even with every thread on one processor (where the window's answer often
// runs in the middle of the idle state's entry).
TEST_F(ApplyFlowTest, PlayAskedAtTheLauncherChecksEndStartsTheGameOnlyAtTheNewVersion) {
  OneProcessor oneProcessor;
  UseFifoRecord();
  bool asked = false;  // UI thread
  h_.AnswerMessages([this, &asked](const RelayedMessage& m) {
    if (m.message != kMsgRefreshState || asked) return;
    if (h_.store().UiView().stateType != kEnterGameStateId) return;
    asked = true;
    h_.store().relay().StartGameCheck(true, false);
  });
  StartWith(kGameVersion1, kGameVersion2);
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  ASSERT_EQ(end.typeId, kEnterGameStateId) << end.errorText << end.detail;
  ASSERT_EQ(end.flow, kGameFlow);

  Json::Value game = WaitForGameStart();
  ASSERT_EQ(game["event"].asString(), "start") << game.toStyledString();
  EXPECT_EQ(game["args"][0].asString(),
            FileMd5Hex(h_.content().GameFolder(kGameVersion2) + "version_map.txt"));
  ExpectGameIs(kGameVersion2);
  RunOn(kThreadUI, [] {});
  EXPECT_FALSE(Contains(h_.BoxesAsked(), "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"));
}

TEST_F(ApplyFlowTest, UpdateByPatchAndWholeFileLeavesTheNewVersionAndNothingBehind) {
  StartWith(kGameVersion1, kGameVersion2);
  FlowEnd end = RunGameFlow(false);
  ASSERT_EQ(end.typeId, kEnterGameStateId) << end.errorText << end.detail;
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(Contains(requests, "/dlc/patchs/10077_0_1/KVOR.exe.patch"));
  EXPECT_TRUE(Contains(requests, "/dlc/patchs/10077_0_1/Data/level0.assets.patch"));
  EXPECT_TRUE(Contains(requests, "GET /dlc/Data/dlc_2.assets"));
  ExpectGameIs(kGameVersion2);
  // The apply reported its progress up to 100.
  int64_t last = -1;
  for (const RelayedMessage& m : h_.Messages()) {
    if (m.message == kMsgCheckProgress) last = m.lParam;
  }
  EXPECT_EQ(last, 100);
}

TEST_F(ApplyFlowTest, TheIdleStateKeepsNoMapOfTheUpdateItEndsNorOfTheNextVersionItOffers) {
  StartWith(kGameVersion1, kGameVersion2);
  FlowEnd end = RunGameFlow(false);
  ASSERT_EQ(end.typeId, kEnterGameStateId) << end.errorText << end.detail;
  ExpectGameIs(kGameVersion2);
  // The idle state's first poll offers the pre-download of the next version
  // with its size, learnt from maps it then lets go.
  ASSERT_TRUE(h_.WaitForMessage(kMsgPreDownloadStatus, 1, 0));
  std::map<std::string, size_t> held;
  uint64_t offeredSize = 0;
  h_.RunOnWorker([&] {
    for (const auto& [slot, map] : h_.store().worker.versionMaps) {
      if (!map.empty()) held[VersionMapSlotName(slot)] = map.size();
    }
    offeredSize = h_.store().worker.preDownloadSize;
  });
  EXPECT_TRUE(held.empty()) << ::testing::PrintToString(held);
  EXPECT_GT(offeredSize, 0u);
  // The next version's map, kept in a file beside the program while its
  // answer was let go, is gone too: only the program's own files stay.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(h_.programFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.find("predownload") != std::string::npos && entry.is_regular_file()) left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

TEST_F(ApplyFlowTest, PatchResultOfADamagedFileIsRefusedAndTheRetryFetchesItWhole) {
  const std::string damaged = "Data/level0.assets";
  h_.InstallGame(kGameVersion1);
  {
    std::fstream file(h_.gameFolder() + damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    file.put('\x5a');
  }
  StartWith("", kGameVersion2);
  FlowEnd failed = RunGameFlow(false);
  ASSERT_EQ(failed.typeId, kExceptionStateId);
  EXPECT_TRUE(failed.offerRetry);
  EXPECT_EQ(failed.errorText, "Apply Failed");
  EXPECT_NE(failed.detail.find(damaged + "("), std::string::npos) << failed.detail;
  // Nothing wrong was put in place, and the rest of the update was.
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + damaged), "");
  EXPECT_EQ(FileMd5Hex(h_.gameFolder() + "KVOR.exe"),
            h_.content().gameFiles.at(kGameVersion2).at("KVOR.exe").md5);

  FlowEnd retried = RunGameFlow(false);
  ASSERT_EQ(retried.typeId, kEnterGameStateId) << retried.errorText << retried.detail;
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(Contains(requests, "GET /dlc/" + damaged));
  for (const std::string& r : requests) {
    if (r.find(damaged + ".patch") != std::string::npos) ADD_FAILURE() << r;
  }
  // Files moved by the first run are not fetched again.
  EXPECT_FALSE(Contains(requests, "KVOR.exe"));
  ExpectGameIs(kGameVersion2);
}

TEST_F(ApplyFlowTest, InterruptedApplyResumesFromTheApplyList) {
  // A folder where a new file must go stops that one file's move.
  const std::string blocked = "Data/dlc_2.assets";
  h_.InstallGame(kGameVersion1);
  fs::create_directories(h_.gameFolder() + blocked + "/inside");
  StartWith("", kGameVersion2);
  FlowEnd failed = RunGameFlow(false);
  ASSERT_EQ(failed.typeId, kExceptionStateId);
  EXPECT_NE(failed.detail.find(blocked + "("), std::string::npos) << failed.detail;
  ApplyList list;
  ASSERT_TRUE(ReadApplyList(h_.updateFolder() + "apply_list.txt", &list));
  EXPECT_EQ(list.version, kGameVersion2);
  EXPECT_EQ(std::count(list.fileList.begin(), list.fileList.end(), blocked), 0);
  EXPECT_EQ(list.fileList.size(), 5u);  // every other changed file is in place

  fs::remove_all(h_.gameFolder() + blocked);
  FlowEnd resumed = RunGameFlow(false);
  ASSERT_EQ(resumed.typeId, kEnterGameStateId) << resumed.errorText << resumed.detail;
  const std::vector<std::string> requests = Requests();
  for (const std::string_view listed : list.fileList) {
    const std::string done(listed);
    EXPECT_FALSE(Contains(requests, done)) << done;
  }
  ExpectGameIs(kGameVersion2);
}

// The game's disk fills up while the downloaded files are put into place
// (its room for files runs out: the file system reports it full whatever
// bytes it has left, so the launcher's check of free bytes passes). The box
// says the disk is full in the player's words, naming the game folder;
// every file put into place is whole and listed for the retry, nothing
// half-written is left. The player frees room and retries: the rest is put
// into place without fetching anything again.
TEST_F(ApplyFlowTest, AGameDiskThatFillsUpWhileFilesArePutInPlaceIsNamedAndTheRetryCompletes) {
  SmallDisk disk(h_.gameFolder(), "size=8g,nr_inodes=7");
  if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
  StartWith("", kGameVersion1);
  FlowEnd full = RunGameFlow(false);
  ASSERT_EQ(full.typeId, kExceptionStateId) << full.errorText << full.detail;
  EXPECT_TRUE(full.offerRetry);
  EXPECT_EQ(full.errorText, "Apply Failed");
  EXPECT_NE(full.detail.find("(" + std::to_string(ENOSPC) + ")"), std::string::npos) << full.detail;
  std::u16string expected = kDiskSpaceText;
  expected.replace(expected.find(u"{p2}"), 4, u"4.00G");
  const std::string folder = h_.gameFolder();
  expected.replace(expected.find(u"{p1}"), 4, std::u16string(folder.begin(), folder.end()));
  EXPECT_EQ(full.noticeText, expected);

  ApplyList list;
  ASSERT_TRUE(ReadApplyList(h_.updateFolder() + "apply_list.txt", &list));
  EXPECT_FALSE(list.fileList.empty());
  const publisher::FileSet& files = h_.content().gameFiles.at(kGameVersion1);
  EXPECT_LT(list.fileList.size(), files.size());
  for (const std::string_view listed : list.fileList) {
    const std::string name(listed);
    EXPECT_EQ(FileMd5Hex(h_.gameFolder() + name), files.at(name).md5) << name;
  }
  for (const auto& entry : fs::recursive_directory_iterator(h_.gameFolder())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().lexically_relative(h_.gameFolder()).string();
    const bool listed = std::count(list.fileList.begin(), list.fileList.end(), name) > 0;
    EXPECT_TRUE(listed || name == "tmp_version_map.txt") << name << " is in the game folder but not in place";
  }

  ASSERT_TRUE(disk.Remount("size=8g,nr_inodes=1000"));
  FlowEnd retried = RunGameFlow(false);
  ASSERT_EQ(retried.typeId, kEnterGameStateId) << retried.errorText << retried.detail;
  const std::vector<std::string> requests = Requests();
  for (const auto& [name, record] : files) EXPECT_FALSE(Contains(requests, "/dlc/" + name)) << name << " was fetched again";
  ExpectGameIs(kGameVersion1);
}

// The disk of the launcher's folder, where the download goes, fills up while
// the player's speed limit holds the transfer back now and then (each time
// the budget refills, the data libcurl held is written, inside the call that
// lifts the hold). The first write the full disk refuses stops the download
// with the disk-space text naming the folder: the transfer neither hangs nor
// goes on receiving and writing (the trace tells each refused write). The
// record keeps what was written; once room is freed (and the limit lifted)
// the retry fetches only the rest and installs the game.
TEST_F(ApplyFlowTest, ADiskThatFillsUpUnderTheSpeedLimitStopsTheDownloadAndTheRetryResumes) {
  SmallDisk disk(h_.updateFolder(), "size=400k");
  if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
  StartWith("", kGameVersion1);
  h_.store().userFiles.UpdateSettings([](LauncherSettings& settings) {
    settings.downloadLimit = true;
    settings.downloadSpeed = 300;  // about 60 KB/s
  });
  FlowEnd full = RunGameFlow(false);
  ASSERT_EQ(full.typeId, kExceptionStateId) << full.errorText << full.detail;
  EXPECT_TRUE(full.offerRetry);
  EXPECT_EQ(full.errorCode, kDownloadDiskFull);
  std::u16string expected = kDiskSpaceText;
  expected.replace(expected.find(u"{p2}"), 4, u"4.00G");
  const std::string folder = h_.updateFolder();
  expected.replace(expected.find(u"{p1}"), 4, std::u16string(folder.begin(), folder.end()));
  EXPECT_EQ(full.noticeText, expected);
  const std::string trace = ReadFile(h_.programFolder() + "save/dltrace.log");
  size_t refused = 0;
  for (size_t at = trace.find("recv write failed:"); at != std::string::npos;
       at = trace.find("recv write failed:", at + 1))
    ++refused;
  EXPECT_EQ(refused, 1u) << trace;
  ASSERT_TRUE(fs::exists(h_.updateFolder() + "KVOR.exe.cfg"));

  ASSERT_TRUE(disk.Remount("size=64m"));
  h_.store().userFiles.UpdateSettings([](LauncherSettings& settings) { settings.downloadLimit = false; });
  FlowEnd retried = RunGameFlow(false);
  ASSERT_EQ(retried.typeId, kEnterGameStateId) << retried.errorText << retried.detail;
  const std::vector<std::string> requests = Requests();
  EXPECT_TRUE(Contains(requests, "/dlc/KVOR.exe bytes="));
  EXPECT_FALSE(Contains(requests, "/dlc/KVOR.exe bytes=0-")) << ::testing::PrintToString(requests);
  ExpectGameIs(kGameVersion1);
}

// The player's game folder cannot be written (a read-only file system: a
// drive mounted read-only, a folder not theirs): every retry would fail the
// same way, so the box says in the player's words that the folder cannot be
// written and what to do, rather than asking to try again. Once the folder
// can be written the retry installs the game.
TEST_F(ApplyFlowTest, AGameFolderThatCannotBeWrittenIsNamedInThePlayersWords) {
  SmallDisk disk(h_.gameFolder(), "size=64m");
  if (!disk.mounted()) GTEST_SKIP() << disk.SkipReason();
  ASSERT_TRUE(disk.Remount("ro,size=64m"));
  StartWith("", kGameVersion1);
  FlowEnd refused = RunGameFlow(false);
  ASSERT_EQ(refused.typeId, kExceptionStateId) << refused.errorText << refused.detail;
  EXPECT_EQ(refused.errorText, "Write Failed:" + h_.gameFolder() + "tmp_version_map.txt");
  EXPECT_EQ(refused.reasonKey, "STRING_ERROR_FOLDER_NOT_WRITABLE");
  EXPECT_TRUE(refused.noticeText.empty());

  ASSERT_TRUE(disk.Remount("rw,size=64m"));
  FlowEnd installed = RunGameFlow(false);
  ASSERT_EQ(installed.typeId, kEnterGameStateId) << installed.errorText << installed.detail;
  ExpectGameIs(kGameVersion1);
}

TEST_F(ApplyFlowTest, RetryOfTheErrorStateSucceedsOnceThePublisherIsMended) {
  UseFifoRecord();
  h_.KeepBoxesOpen();
  StartWith(kGameVersion1, kGameVersion2);
  testsrv::Fault fault;
  fault.status = 500;
  h_.publisher().SetFault("/dlc/version_map.txt", fault);
  FlowEnd failed = RunGameFlow(false);
  ASSERT_EQ(failed.typeId, kExceptionStateId);
  EXPECT_TRUE(failed.offerRetry);
  ASSERT_TRUE(h_.WaitForBoxes(1));
  EXPECT_TRUE(h_.store().flags.errorShown);

  h_.publisher().ClearFaults();
  mark_ = h_.RequestCount();
  h_.AnswerBox(0, 1);  // STRING_ERROR_RETRY
  FlowEnd retried;
  ASSERT_TRUE(h_.WaitForFlowEnd(&retried));
  ASSERT_EQ(retried.typeId, kEnterGameStateId) << retried.errorText << retried.detail;
  ExpectGameIs(kGameVersion2);
  // The retry asks to play: the game starts.
  EXPECT_EQ(WaitForGameStart()["event"].asString(), "start");
}

TEST_F(ApplyFlowTest, ARetryAnsweredAfterAnotherFlowStartedChangesNothing) {
  h_.KeepBoxesOpen();
  StartWith(kGameVersion1, kGameVersion1);
  testsrv::Fault fault;
  fault.status = 500;
  h_.publisher().SetFault("/dlc/version_map.txt", fault);
  FlowEnd failed = RunGameFlow(false);
  ASSERT_EQ(failed.typeId, kExceptionStateId);
  ASSERT_TRUE(h_.WaitForBoxes(1));
  h_.publisher().ClearFaults();
  // Another flow ends idle before the old box is answered.
  FlowEnd other = RunGameFlow(false);
  ASSERT_EQ(other.typeId, kEnterGameStateId);
  int32_t before = 0;
  h_.RunOnWorker([&] { before = h_.store().stateMachine().current()->JobToken(); });
  h_.AnswerBox(0, 1);  // STRING_ERROR_RETRY of the replaced error state
  h_.RunOnWorker([] {});
  h_.RunOnWorker([] {});
  int32_t after = 0;
  int32_t type = -1;
  h_.RunOnWorker([&] {
    after = h_.store().stateMachine().current()->JobToken();
    type = h_.store().stateMachine().current()->TypeId();
  });
  // The idle state of the other flow is still the very same state.
  EXPECT_EQ(type, kEnterGameStateId);
  EXPECT_EQ(after, before);
}

TEST_F(ApplyFlowTest, IdlePollFindsTheNewVersionAndLeavesTheServersAsTheyWere) {
  // A machine name with a blank and a character that means something in an
  // address; the device id is made from it once, at its first use.
  machine_.emplace();
  machine_->computer_name = "Player PC#1";
  StartWith(kGameVersion1, kGameVersion2);
  std::string remote;
  // The idle state polls on its first tick and tells the window of the new
  // version. Looking at the worker in a loop instead kept it busy with the
  // looks, and its ticker, which runs when the worker has nothing queued,
  // then never came to the poll.
  EXPECT_TRUE(h_.WaitForMessageWhere(
      [](const RelayedMessage& m) { return m.message == kMsgGameVersionChanged; }))
      << ::testing::PrintToString(h_.RequestTargets());
  h_.RunOnWorker([&] { remote = h_.store().worker.remoteGameVersion; });
  ASSERT_EQ(remote, kGameVersion2) << ::testing::PrintToString(h_.RequestTargets());
  std::vector<std::string> servers;
  int32_t step = -1;
  h_.RunOnWorker([&] {
    servers = DownloadManager::GetInstance().dlc_urls();
    step = static_cast<EnterGameState*>(h_.store().stateMachine().current())->pollStep;
  });
  EXPECT_EQ(step, 0);
  const std::vector<std::string> requests = h_.RequestTargets();
  EXPECT_TRUE(Contains(requests, "/pre_download?channel=KOREA&udid=PlayerPC%2310"))
      << ::testing::PrintToString(requests);
  EXPECT_TRUE(Contains(requests, "GET /predl/version_map.txt"));
  // The poll kept its servers to itself: the download servers do not point
  // at the pre-download servers.
  EXPECT_FALSE(servers.empty());
  for (const std::string& m : servers) EXPECT_EQ(m.find("/predl/"), std::string::npos) << m;
  RunOn(kThreadUI, [] {});
  bool changed = false;
  for (const RelayedMessage& m : h_.Messages()) changed |= m.message == kMsgGameVersionChanged;
  EXPECT_TRUE(changed);
}

// The idle state's first poll after the game's check takes the map the
// check has just read instead of fetching it again, and goes on with it as
// with a fetched one: it offers the pre-download of the next version.
TEST_F(ApplyFlowTest, TheFirstPollAfterTheGamesCheckTakesTheMapJustRead) {
  StartWith(kGameVersion1, kGameVersion2);
  FlowEnd end = RunGameFlow(false);
  ASSERT_EQ(end.typeId, kEnterGameStateId) << end.errorText << end.detail;
  ASSERT_TRUE(h_.WaitForMessage(kMsgPreDownloadStatus, 1, 0));
  // The idle state of the launcher's own flow may still poll as the game's
  // flow starts. The game's flow fetches the map just before its patch list;
  // the poll after it takes that map and fetches no other.
  const std::vector<std::string> all = Requests();
  const auto patchList = std::find_if(all.begin(), all.end(), [](const std::string& r) {
    return r.find("/dlc/patchs/") != std::string::npos && r.find("patch_list.txt") != std::string::npos;
  });
  ASSERT_NE(patchList, all.end()) << ::testing::PrintToString(all);
  ASSERT_NE(patchList, all.begin());
  EXPECT_EQ(*(patchList - 1), "GET /dlc/version_map.txt") << ::testing::PrintToString(all);
  const std::vector<std::string> requests(patchList, all.end());
  EXPECT_TRUE(Contains(requests, "/pre_download?")) << ::testing::PrintToString(all);
  EXPECT_TRUE(Contains(requests, "GET /predl/version_map.txt")) << ::testing::PrintToString(all);
  EXPECT_EQ(CountOf(requests, "/version_map.txt") - CountOf(requests, "/predl/version_map.txt"), 0u)
      << ::testing::PrintToString(all);
  std::string remote;
  h_.RunOnWorker([&] { remote = h_.store().worker.remoteGameVersion; });
  EXPECT_EQ(remote, kGameVersion2);
}

TEST_F(ApplyFlowTest, DiskShortageAnsweredContinueGoesOnToTheUpdate) {
  h_.KeepBoxesOpen();
  StartWith(kGameVersion1, kGameVersion2);
  platform::SetDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace* out) {
    out->total = uint64_t{1} << 40;
    out->available = 1024;
    return true;
  });
  FlowEnd waiting = RunGameFlow(false);
  ASSERT_EQ(waiting.typeId, kExceptionStateId);
  EXPECT_FALSE(waiting.offerRetry);
  ASSERT_TRUE(h_.WaitForBoxes(1));
  EXPECT_EQ(h_.BoxesAsked().size(), 1u);  // the disk box only, no error box
  // Past the check the flow holds the files that changed, not the server's
  // map they were found in.
  size_t remoteHeld = 1;
  size_t changedHeld = 0;
  h_.RunOnWorker([&] {
    remoteHeld = h_.store().worker.versionMaps[VersionMapSlot::kRemoteGame].size();
    changedHeld = h_.store().worker.versionMaps[VersionMapSlot::kUpdateGame].size();
  });
  EXPECT_EQ(remoteHeld, 0u);
  EXPECT_GT(changedHeld, 0u);

  h_.AnswerBox(0, 1);  // STRING_DOWNLOAD_CONTINUE
  FlowEnd done;
  ASSERT_TRUE(h_.WaitForFlowEnd(&done));
  ASSERT_EQ(done.typeId, kEnterGameStateId) << done.errorText << done.detail;
  ExpectGameIs(kGameVersion2);
}

TEST_F(ApplyFlowTest, RepairFetchesOnlyTheDamagedFileAgain) {
  StartWith(kGameVersion2, kGameVersion2);
  const std::string damaged = "Data/shared.assets";
  std::ofstream(h_.gameFolder() + damaged, std::ios::binary | std::ios::trunc) << "damaged";
  fs::create_directories(env_.File("home/.tezpc/cache"));

  mark_ = h_.RequestCount();
  RunOn(kThreadUI, [this] { h_.store().gameServices().RepairGame(); });
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  ASSERT_EQ(end.typeId, kEnterGameStateId) << end.errorText << end.detail;
  std::vector<std::string> files;
  for (const std::string& r : Requests()) {
    if (r.find("GET /dlc/") == 0 && r.find("version_map") == std::string::npos &&
        r.find("patch_list.txt") == std::string::npos) {
      files.push_back(r);
    }
  }
  ASSERT_FALSE(files.empty());
  for (const std::string& r : files) EXPECT_NE(r.find(damaged), std::string::npos) << r;
  EXPECT_FALSE(fs::exists(env_.File("home/.tezpc")));
  ExpectGameIs(kGameVersion2);
}

TEST_F(ApplyFlowTest, PauseToggleStopsTheTransfersAndResumesThem) {
  StartWith(kGameVersion1, kGameVersion1);
  RunOn(kThreadUI, [] { ToggleDownloadPause(); });
  bool paused = false;
  h_.RunOnWorker([&] { paused = DownloadManager::GetInstance().paused(); });
  EXPECT_TRUE(paused);
  RunOn(kThreadUI, [] { ToggleDownloadPause(); });
  h_.RunOnWorker([&] { paused = DownloadManager::GetInstance().paused(); });
  EXPECT_FALSE(paused);
  RunOn(kThreadUI, [] {});
  std::vector<int64_t> pauses;
  for (const RelayedMessage& m : h_.Messages()) {
    if (m.message == kMsgDownloadPaused) pauses.push_back(m.lParam);
  }
  EXPECT_EQ(pauses, (std::vector<int64_t>{1, 0}));
}

TEST_F(ApplyFlowTest, LauncherFlowStagesItsOwnFilesAndReloadsTheNewSkinPackage) {
  h_.KeepBoxesOpen();
  std::vector<bool> restarts;  // UI thread
  SetLauncherRestarter([&restarts](bool replace) { restarts.push_back(replace); });
  h_.InstallLauncher(publisher::kLauncherVersionOld);
  h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionNew);
  h_.InstallGame(kGameVersion1);
  h_.publisher().ServeGameVersion(kGameVersion1);
  h_.Start();
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  ASSERT_EQ(end.typeId, kEnterGameStateId);
  EXPECT_EQ(end.flow, kLauncherFlow);

  const publisher::FileSet& next = h_.content().launcherFiles.at(publisher::kLauncherVersionNew);
  const publisher::FileSet& old = h_.content().launcherFiles.at(publisher::kLauncherVersionOld);
  // The launcher itself, the browser files and the font wait in "update"
  // for the self-update copy; the old launcher still runs.
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + "launcher.exe"), next.at("launcher.exe").md5);
  EXPECT_EQ(FileMd5Hex(h_.programFolder() + "launcher.exe"), old.at("launcher.exe").md5);
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + "LomaN.ttf"), next.at("LomaN.ttf").md5);
  std::vector<std::string> browser;
  std::vector<std::string> fonts;
  EXPECT_TRUE(ReadJsonStringList(h_.updateFolder() + "cef_update.txt", browser));
  EXPECT_TRUE(ReadJsonStringList(h_.updateFolder() + "font_update.txt", fonts));
  EXPECT_TRUE(Contains(browser, "cef/jov_libcef.dll"));
  EXPECT_EQ(fonts, std::vector<std::string>{"LomaN.ttf"});
  // The skin package is in place and was reloaded through its copy.
  EXPECT_EQ(FileMd5Hex(h_.programFolder() + "resources.zip"), next.at("resources.zip").md5);
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + "tmp_resources.zip"), next.at("resources.zip").md5);
  EXPECT_EQ(ReadFile(h_.programFolder() + "launcher_version_map.txt"),
            ReadFile(h_.content().LauncherFolder(publisher::kLauncherVersionNew) +
                     "launcher_version_map.txt"));
  bool replaced = false;
  int32_t skinChanged = -1;
  h_.RunOnWorker([&] {
    replaced = h_.store().flags.launcherReplaced;
    skinChanged = h_.store().worker.skinPackageChanged;
  });
  EXPECT_TRUE(replaced);
  EXPECT_EQ(skinChanged, 0);
  // The map names the staged launcher; the program that runs until the
  // restart is still the old one, and the settings show its version.
  const StoreUiView view = h_.store().UiView();
  EXPECT_EQ(view.launcherVersion, publisher::kLauncherVersionNew);
  EXPECT_EQ(view.runningLauncherVersion, publisher::kLauncherVersionOld);
  // The user is asked once to restart; confirming restarts the launcher with
  // the staged one, and the flag is cleared so the exit does not replace it
  // a second time.
  ASSERT_TRUE(h_.WaitForBoxes(1));
  EXPECT_EQ(CountOf(h_.BoxesAsked(), "STRING_UPDATE_LAUNCHER"), 1u);
  h_.AnswerBox(0, 1);
  RunOn(kThreadUI, [] {});
  EXPECT_EQ(restarts, std::vector<bool>{true});
  h_.RunOnWorker([&] { replaced = h_.store().flags.launcherReplaced; });
  EXPECT_FALSE(replaced);
  SetLauncherRestarter(nullptr);
}

}  // namespace

namespace {

// The player declines the restart after launcher 1.0.1 was staged; hours
// later the recheck finds 1.0.2. The launcher in use is still 1.0.0 while
// its map names 1.0.1, whose patches would make a wrong launcher from it
// (and overwrite the staged one with it): the launcher is fetched whole, the
// apply succeeds and 1.0.2 waits for the restart, which is asked again.
TEST_F(ApplyFlowTest, ARecheckAfterADeclinedRestartFetchesTheNextLauncherWhole) {
  h_.KeepBoxesOpen();
  std::vector<bool> restarts;  // UI thread
  SetLauncherRestarter([&restarts](bool replace) { restarts.push_back(replace); });
  h_.InstallLauncher(publisher::kLauncherVersionOld);
  h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionNew);
  h_.InstallGame(kGameVersion1);
  h_.publisher().ServeGameVersion(kGameVersion1);
  h_.Start();
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  ASSERT_EQ(end.typeId, kEnterGameStateId);
  ASSERT_TRUE(h_.WaitForBoxes(1));
  h_.AnswerBox(0, 0);  // declined

  h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionNext);
  const size_t mark = h_.RequestCount();
  RunOn(kThreadUI, [this] { h_.store().relay().StartLauncherCheck(); });
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  EXPECT_EQ(end.typeId, kEnterGameStateId);
  EXPECT_EQ(end.flow, kLauncherFlow);
  EXPECT_TRUE(end.errorText.empty()) << end.errorText << end.detail;

  const publisher::FileSet& next = h_.content().launcherFiles.at(publisher::kLauncherVersionNext);
  const publisher::FileSet& old = h_.content().launcherFiles.at(publisher::kLauncherVersionOld);
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + "launcher.exe"), next.at("launcher.exe").md5);
  EXPECT_EQ(FileMd5Hex(h_.programFolder() + "launcher.exe"), old.at("launcher.exe").md5);
  EXPECT_EQ(ReadFile(h_.programFolder() + "launcher_version_map.txt"),
            ReadFile(h_.content().LauncherFolder(publisher::kLauncherVersionNext) + "launcher_version_map.txt"));
  const std::vector<std::string> requests = h_.RequestTargets(mark);
  EXPECT_TRUE(Contains(requests, "GET /dlc/launcher.exe")) << ::testing::PrintToString(requests);
  bool replaced = false;
  h_.RunOnWorker([&] { replaced = h_.store().flags.launcherReplaced; });
  EXPECT_TRUE(replaced);
  // The restart is asked for again, and confirming it replaces the launcher.
  ASSERT_TRUE(h_.WaitForBoxes(2));
  EXPECT_EQ(CountOf(h_.BoxesAsked(), "STRING_UPDATE_LAUNCHER"), 2u);
  h_.AnswerBox(1, 1);
  RunOn(kThreadUI, [] {});
  EXPECT_EQ(restarts, std::vector<bool>{true});
  SetLauncherRestarter(nullptr);
}

}  // namespace

namespace {

// Lists a launcher update staged in an earlier run, which no copy applied
// (it gave way to another launcher, or was killed), are found on the disk
// at the start: the exit starts the copy for them.
TEST_F(ApplyFlowTest, StagedListsOfAnEarlierRunAreFoundAtTheStart) {
  h_.InstallLauncher(publisher::kLauncherVersionNew);
  h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionNew);
  h_.InstallGame(kGameVersion1);
  h_.publisher().ServeGameVersion(kGameVersion1);
  fs::create_directories(h_.updateFolder() + "cef");
  std::ofstream(h_.updateFolder() + "cef/jov_libcef.dll") << "staged engine";
  ASSERT_TRUE(WriteJsonStringList(h_.updateFolder() + "cef_update.txt", {"cef/jov_libcef.dll"}));
  std::ofstream(h_.updateFolder() + "LomaN.ttf") << "staged font";
  ASSERT_TRUE(WriteJsonStringList(h_.updateFolder() + "font_update.txt", {"LomaN.ttf"}));
  h_.Start();
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  ASSERT_EQ(end.typeId, kEnterGameStateId);
  bool browser = false, fonts = false, launcher = true;
  h_.RunOnWorker([&] {
    browser = h_.store().flags.browserFilesChanged;
    fonts = h_.store().flags.fontsChanged;
    launcher = h_.store().flags.launcherReplaced;
  });
  EXPECT_TRUE(browser);
  EXPECT_TRUE(fonts);
  EXPECT_FALSE(launcher);  // none staged: the map names the program in place
}

}  // namespace

namespace {

// A self-update copy killed while it wrote the new launcher (or a launcher
// killed while it made the copy) leaves its temporary file beside the
// program, where no check of the game looks: the launcher's own check
// deletes it. A temporary that a running process still writes stays.
TEST_F(ApplyFlowTest, TheLauncherCheckDeletesWhatKilledWritersLeftBesideTheProgram) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  h_.InstallLauncher(publisher::kLauncherVersionOld);
  const std::string program = h_.programFolder();
  const std::string killed = std::to_string(ended);
  const std::string running = std::to_string(::getppid());
  for (const std::string& name : {"launcher.exe.tmp" + killed + "_0", "launcher_temp.exe.tmp" + killed + "_3",
                                  "launcher.exe.tmp" + running + "_0"}) {
    std::ofstream(program + name, std::ios::binary) << "half a program";
  }
  h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionOld);
  h_.publisher().ServeGameVersion(kGameVersion1);
  h_.Start();
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  ASSERT_EQ(end.flow, kLauncherFlow);
  EXPECT_FALSE(fs::exists(program + "launcher.exe.tmp" + killed + "_0"));
  EXPECT_FALSE(fs::exists(program + "launcher_temp.exe.tmp" + killed + "_3"));
  EXPECT_TRUE(fs::exists(program + "launcher.exe.tmp" + running + "_0"));
  EXPECT_TRUE(fs::exists(program + "launcher.exe"));
}

}  // namespace
