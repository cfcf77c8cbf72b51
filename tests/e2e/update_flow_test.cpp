// The first half of the update flow end to end: the store and the worker
// against the local publisher, from the gate to the files in "update/".

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "project/Launcher/core/flow/enter_game_state.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/services/download/download_manager.h"
#include "tests/e2e/worker_harness.h"
#include "tests/support/read_file.h"

namespace {

using publisher::FileSet;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The requests of the flow itself: the usage events leave on their own time.
std::vector<std::string> FlowRequests(const std::vector<std::string>& targets) {
  std::vector<std::string> flow;
  for (const std::string& t : targets) {
    if (t.find("/track/") == std::string::npos && t.find("/v1/adjust") == std::string::npos)
      flow.push_back(t);
  }
  return flow;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

std::set<std::string> Names(const VersionMap& map) {
  std::set<std::string> names;
  for (const auto& entry : map) names.insert(entry.first);
  return names;
}

const std::set<std::string> kChangedFrom1To2 = {
    "Data/StreamingAssets/config.json", "Data/dlc_2.assets", "Data/level0.assets",
    "Data/twin_a.bytes", "Data/twin_b.bytes", "KVOR.exe"};

class UpdateFlowTest : public ::testing::Test {
 protected:
  // A launcher that is current, so its own check ends idle, and the game at
  // its first version.
  void StartWithCurrentLauncher() {
    h_.InstallLauncher(publisher::kLauncherVersionOld);
    h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionOld);
    h_.InstallGame(publisher::kGameVersion1);
    h_.Start();
    FlowEnd end;
    ASSERT_TRUE(h_.WaitForFlowEnd(&end));
    ASSERT_EQ(end.typeId, kEnterGameStateId);
    ASSERT_EQ(end.flow, kLauncherFlow);
  }
  FlowEnd RunGameFlow() {
    mark_ = h_.RequestCount();
    h_.StartGameCheck();
    FlowEnd end;
    EXPECT_TRUE(h_.WaitForFlowEnd(&end));
    return end;
  }
  VersionMap MapOnWorker(VersionMapSlot slot) {
    VersionMap map;
    h_.RunOnWorker([&] { map = h_.store().worker.versionMaps[slot]; });
    return map;
  }

  WorkerHarness h_;
  size_t mark_ = 0;
};

TEST_F(UpdateFlowTest, FirstTickRunsTheLauncherCheckThroughGateAndMapToIdle) {
  StartWithCurrentLauncher();
  const std::vector<std::string> requests = FlowRequests(h_.RequestTargets());
  ASSERT_EQ(requests.size(), 3u) << ::testing::PrintToString(requests);
  EXPECT_EQ(requests[0], "GET /ip");
  // The key names the installed game version.
  EXPECT_EQ(requests[1].rfind("GET /get/urls?key=WIN10KOREA_10077_0_1&udid=", 0), 0u) << requests[1];
  EXPECT_EQ(requests[2], "GET /dlc/launcher_version_map.txt");

  // The device identifier travels percent-encoded: nothing in it can start
  // another parameter.
  const std::string udid = requests[1].substr(requests[1].find("udid=") + 5);
  EXPECT_FALSE(udid.empty());
  EXPECT_EQ(udid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
            std::string::npos);

  std::string address, version;
  h_.RunOnWorker([&] {
    address = h_.store().channel.publicAddress;
    version = h_.store().worker.launcherVersion;
  });
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(version, "1.0.0");
  // The fetched map became the installed one.
  EXPECT_FALSE(Exists(h_.programFolder() + "tmp_launcher_version_map.txt"));
  EXPECT_EQ(ReadFile(h_.programFolder() + "launcher_version_map.txt"),
            ReadFile(h_.content().LauncherFolder("1.0.0") + "launcher_version_map.txt"));
  std::vector<int64_t> progress;
  for (const RelayedMessage& m : h_.Messages())
    if (m.message == kMsgCheckProgress) progress.push_back(m.lParam);
  EXPECT_EQ(progress, (std::vector<int64_t>{95, 100}));
  EXPECT_TRUE(h_.BoxesAsked().empty());
}

TEST_F(UpdateFlowTest, LauncherUpdateFetchesItsPatchAndWholeFilesIntoUpdate) {
  h_.InstallLauncher(publisher::kLauncherVersionOld);
  h_.Start();
  FlowEnd end;
  ASSERT_TRUE(h_.WaitForFlowEnd(&end));
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);
  EXPECT_EQ(end.flow, kLauncherFlow);

  EXPECT_EQ(Names(MapOnWorker(VersionMapSlot::kUpdateLauncher)),
            (std::set<std::string>{"LomaN.ttf", "cef/jov_libcef.dll", "launcher.exe",
                                   "resources.zip"}));
  const std::vector<std::string> requests = h_.RequestTargets();
  // No game installed: the key ends where its version would be.
  EXPECT_TRUE(Contains(requests, "GET /get/urls?key=WIN10KOREA_&udid="));
  EXPECT_TRUE(Contains(requests, "GET /dlc/patchs/1_0_0/patch_list.txt"));
  EXPECT_TRUE(Contains(requests, "GET /dlc/patchs/1_0_0/launcher.exe.patch bytes=0-0"));

  const FileSet& next = h_.content().launcherFiles.at("1.0.1");
  const FileSet& patches = h_.content().patchLists.at("launcher:1.0.0");
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + "launcher.exe.patch"), patches.at("launcher.exe").md5);
  EXPECT_FALSE(Exists(h_.updateFolder() + "launcher.exe"));
  for (const char* name : {"LomaN.ttf", "cef/jov_libcef.dll", "resources.zip"}) {
    EXPECT_EQ(FileMd5Hex(h_.updateFolder() + name), next.at(name).md5) << name;
  }
}

class GamePatchExtensionTest : public UpdateFlowTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(GamePatchExtensionTest, GameUpdateFetchesPatchesUnderTheOfferedExtension) {
  const std::string extension = GetParam();
  h_.publisher().SetPatchExtension(extension);
  StartWithCurrentLauncher();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);
  EXPECT_EQ(end.flow, kGameFlow);

  // Gate, map, patch list, then the probe on a file the list names.
  const std::vector<std::string> requests = FlowRequests(h_.RequestTargets(mark_));
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[0].rfind("GET /get/urls?key=WIN10KOREA_10077_0_1&udid=", 0), 0u);
  EXPECT_EQ(requests[1], "GET /dlc/version_map.txt");
  EXPECT_EQ(requests[2], "GET /dlc/patchs/10077_0_1/patch_list.txt");
  EXPECT_EQ(requests[3], "GET /dlc/patchs/10077_0_1/Data/level0.assets.patch bytes=0-0");
  if (extension == ".ovdiff") {
    EXPECT_EQ(requests[4], "GET /dlc/patchs/10077_0_1/Data/level0.assets.ovdiff bytes=0-0");
  }
  bool ovdiff = false;
  h_.RunOnWorker([&] { ovdiff = PatchExtensionIsOvdiff(); });
  EXPECT_EQ(ovdiff, extension == ".ovdiff");

  EXPECT_EQ(Names(MapOnWorker(VersionMapSlot::kUpdateGame)), kChangedFrom1To2);
  const FileSet& next = h_.content().gameFiles.at("10077_0_2");
  const FileSet& patches = h_.content().patchLists.at("game:10077_0_1");
  for (const std::string& name : kChangedFrom1To2) {
    if (patches.count(name)) {
      EXPECT_EQ(FileMd5Hex(h_.updateFolder() + name + extension), patches.at(name).md5) << name;
      EXPECT_FALSE(Exists(h_.updateFolder() + name)) << name;
    } else {
      EXPECT_EQ(FileMd5Hex(h_.updateFolder() + name), next.at(name).md5) << name;
    }
  }
  EXPECT_FALSE(Exists(h_.updateFolder() + "Data/shared.assets"));
  EXPECT_EQ(ReadFile(h_.gameFolder() + "tmp_version_map.txt"),
            ReadFile(h_.content().GameFolder("10077_0_2") + "version_map.txt"));
  EXPECT_TRUE(h_.BoxesAsked().empty());
}

INSTANTIATE_TEST_SUITE_P(Extensions, GamePatchExtensionTest, ::testing::Values(".patch", ".ovdiff"));

TEST_F(UpdateFlowTest, PatchOptionZeroAsksForNoPatchListAndFetchesWholeFiles) {
  publisher::GateOptions options;
  options.patchOption = 0;
  h_.publisher().SetGateOptions(options);
  StartWithCurrentLauncher();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);
  const std::vector<std::string> requests = h_.RequestTargets(mark_);
  EXPECT_FALSE(Contains(requests, "/patchs/")) << ::testing::PrintToString(requests);
  const FileSet& next = h_.content().gameFiles.at("10077_0_2");
  for (const std::string& name : kChangedFrom1To2) {
    EXPECT_EQ(FileMd5Hex(h_.updateFolder() + name), next.at(name).md5) << name;
  }
}

TEST_F(UpdateFlowTest, InlineCdnMapSkipsTheMapRequestAndSetsTheVersions) {
  publisher::GateOptions options;
  options.inlineCdn = true;
  h_.publisher().SetGateOptions(options);
  StartWithCurrentLauncher();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);
  const std::vector<std::string> requests = FlowRequests(h_.RequestTargets(mark_));
  EXPECT_FALSE(Contains(requests, "/dlc/version_map.txt"));
  EXPECT_EQ(requests[1], "GET /dlc/patchs/10077_0_1/patch_list.txt");
  EXPECT_EQ(ReadFile(h_.gameFolder() + "tmp_version_map.txt"),
            ReadFile(h_.content().GameFolder("10077_0_2") + "version_map.txt"));
  std::string remote, downloading;
  h_.RunOnWorker([&] {
    remote = h_.store().worker.remoteGameVersion;
    downloading = h_.store().worker.downloadingGameVersion;
  });
  EXPECT_EQ(remote, "10077_0_2");
  EXPECT_EQ(downloading, "10077_0_2");
  EXPECT_EQ(Names(MapOnWorker(VersionMapSlot::kUpdateGame)), kChangedFrom1To2);
}

TEST_F(UpdateFlowTest, GateFailureEndsTheLauncherCheckSilentlyAndTheGameFlowInTheErrorState) {
  testsrv::Fault down;
  down.status = 500;
  down.body = "gate down";
  h_.publisher().SetFault("/get/urls", down);
  StartWithCurrentLauncher();
  EXPECT_TRUE(h_.BoxesAsked().empty());

  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_EQ(end.flow, kGameFlow);
  EXPECT_TRUE(end.offerRetry);
  EXPECT_EQ(end.errorCode, kDownloadStartFailed);
  EXPECT_EQ(end.errorText, "Request Failed:500");
  EXPECT_EQ(end.reasonKey, "STRING_ERROR_SERVER_NO_ANSWER");
  // The request without its query, which holds the device's identifier.
  const std::string gate = ServerName(h_.publisher().BaseUrl());
  EXPECT_EQ(end.detail, "get/urls from " + gate);
  EXPECT_EQ(end.detailText, u"Error -2 \u00B7 get/urls from " + std::u16string(gate.begin(), gate.end()));
  // Three attempts on the one gate server, nothing after them.
  const std::vector<std::string> requests = FlowRequests(h_.RequestTargets(mark_));
  EXPECT_EQ(requests.size(), 3u) << ::testing::PrintToString(requests);
}

// Offline, the gate cannot be reached: the box says the update server
// cannot be reached (the connection may be down) and its detail names the
// gate's server and what libcurl saw, never the request with the device's
// identifier.
TEST_F(UpdateFlowTest, AnUnreachableGateIsToldAsNoConnectionWithTheServersName) {
  StartWithCurrentLauncher();
  const std::string gate = ServerName(h_.publisher().BaseUrl());
  h_.publisher().Stop();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_TRUE(end.offerRetry);
  EXPECT_EQ(end.errorCode, kDownloadUnreachable) << end.errorText;
  EXPECT_EQ(end.reasonKey, "STRING_ERROR_NO_CONNECTION");
  EXPECT_EQ(end.errorText.rfind("Request Failed:", 0), 0u) << end.errorText;
  EXPECT_EQ(end.detail, gate);
  EXPECT_EQ(end.detailText.find(u"udid"), std::u16string::npos);
  EXPECT_TRUE(h_.store().flags.updateServerUnreachable);
}

// What the main window learns of the last check: that no update server
// answered when the gate or the mirrors cannot be reached, not when they
// answer with an error; the next check that reaches them clears it.
TEST_F(UpdateFlowTest, TheLastCheckTellsWhetherAnUpdateServerCouldBeReached) {
  struct Case {
    const char* name;
    int status;  // of the gate's answer; 0: no fault
    std::string body;
    bool unreachable;
  };
  const Case cases[] = {
      {"the gate fails", 500, "gate down", false},
      {"the mirrors cannot be reached", 200, R"({"DlcAddr":["http://127.0.0.1:9/"]})", true},
      {"every server answers", 0, "", false},
  };
  StartWithCurrentLauncher();
  EXPECT_FALSE(h_.store().flags.updateServerUnreachable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h_.publisher().ClearFaults();
    if (c.status != 0) {
      testsrv::Fault fault;
      fault.status = c.status;
      fault.body = c.body;
      h_.publisher().SetFault("/get/urls", fault);
    }
    RunGameFlow();
    EXPECT_EQ(h_.store().flags.updateServerUnreachable, c.unreachable);
  }
}

// The launcher left idle after a check that reached no server learns from
// its next poll of the gate that the servers answer again: the main window's
// line that they cannot be reached does not outlive the outage.
TEST_F(UpdateFlowTest, TheIdlePollThatReachesTheGateClearsTheUnreachableServers) {
  StartWithCurrentLauncher();
  testsrv::Fault mirrorsGone;
  mirrorsGone.status = 200;
  mirrorsGone.body = R"({"DlcAddr":["http://127.0.0.1:9/"]})";
  h_.publisher().SetFault("/get/urls", mirrorsGone);
  RunGameFlow();
  ASSERT_TRUE(h_.store().flags.updateServerUnreachable);

  h_.publisher().ClearFaults();
  const size_t pollMark = h_.RequestCount();
  h_.RunOnWorker([&] {
    StoreStateMachine& machine = h_.store().stateMachine();
    // The harness's idle stand-in makes way for the real idle state, whose
    // first tick polls, synchronously.
    machine.ChangeState(nullptr);
    machine.ChangeState(std::make_unique<EnterGameState>());
    ASSERT_NE(machine.current(), nullptr);
    machine.current()->Update();
  });
  EXPECT_TRUE(Contains(h_.RequestTargets(pollMark), "/get/urls"))
      << ::testing::PrintToString(h_.RequestTargets(pollMark));
  EXPECT_FALSE(h_.store().flags.updateServerUnreachable);
}

// A poll's map is kept beside the program until the poll reads it; one left
// by a launcher killed in between is removed when the idle state is entered.
TEST_F(UpdateFlowTest, APolledMapLeftByAKilledLauncherIsRemovedWhenTheIdleStateIsEntered) {
  StartWithCurrentLauncher();
  RunGameFlow();
  const std::string kept = h_.programFolder() + "tmp_polled_predownload_map.txt";
  std::ofstream(kept) << "{\"version\":\"10077_0_3\"}";
  ASSERT_TRUE(std::filesystem::exists(kept));
  h_.RunOnWorker([&] {
    StoreStateMachine& machine = h_.store().stateMachine();
    machine.ChangeState(nullptr);
    machine.ChangeState(std::make_unique<EnterGameState>());
  });
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// Failures of the game flow's requests tell what happened: an empty gate
// answer gives the parser's reason, a mirror's status names the status and
// the file.
TEST_F(UpdateFlowTest, FailuresShowTheirReasonStatusAndFile) {
  struct Case {
    const char* name;
    const char* path;
    int status;
    const char* body;
    std::string text;
    std::string detail;
    std::string reasonKey;
  };
  const std::string mirror = ServerName(h_.publisher().MirrorUrl());
  const Case cases[] = {
      {"empty gate answer", "/get/urls", 200, "", "Parse Failed:empty text", "", "STRING_ERROR_BAD_SERVER_ANSWER"},
      {"file not found", "/dlc/Data/dlc_2.assets", 404, "gone", "HTTP 404 from " + mirror,
       "Data/dlc_2.assets", "STRING_ERROR_FILE_MISSING"},
      {"mirror error", "/dlc/Data/dlc_2.assets", 500, "oops", "HTTP 500 from " + mirror,
       "Data/dlc_2.assets", "STRING_ERROR_SERVER_FAILED"},
  };
  StartWithCurrentLauncher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsrv::Fault fault;
    fault.status = c.status;
    fault.body = c.body;
    h_.publisher().ClearFaults();
    h_.publisher().SetFault(c.path, fault);
    const FlowEnd end = RunGameFlow();
    EXPECT_EQ(end.typeId, kExceptionStateId);
    EXPECT_EQ(end.errorText, c.text);
    if (!c.detail.empty()) {
      EXPECT_EQ(end.detail, c.detail);
    }
    EXPECT_EQ(end.reasonKey, c.reasonKey);
  }
}

// Every mirror serves a file of another size than the version map gives:
// the box says so in the player's words, and its detail line names the
// file, not the download's own account of the sizes.
TEST_F(UpdateFlowTest, AFileOfAnotherSizeThanTheMapsIsToldAsSuch) {
  testsrv::Fault other;
  other.status = 200;
  other.body = "eleven byte";
  h_.publisher().SetFault("/dlc/Data/dlc_2.assets", other);
  StartWithCurrentLauncher();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_EQ(end.errorCode, kDownloadSizeMismatch) << end.errorText;
  EXPECT_EQ(end.reasonKey, "STRING_ERROR_SIZE_MISMATCH");
  EXPECT_EQ(end.errorText.rfind("size mismatch for Data/dlc_2.assets: ", 0), 0u) << end.errorText;
  EXPECT_EQ(end.detailText, u"Error -11 \u00B7 Data/dlc_2.assets");
}

// A gate answer that is no JSON, or JSON without its servers: the box says
// that the answer cannot be read and names what was asked of which gate;
// the answer and the parser's words stay in the report.
TEST_F(UpdateFlowTest, AGateAnswerThatCannotBeReadIsToldAsSuchWithoutItsWords) {
  const std::string gate = ServerName(h_.publisher().BaseUrl());
  StartWithCurrentLauncher();
  for (const char* body : {"<html>gate down</html>", "{\"Others\": {}}"}) {
    SCOPED_TRACE(body);
    testsrv::Fault odd;
    odd.status = 200;
    odd.body = body;
    h_.publisher().SetFault("/get/urls", odd);
    const FlowEnd end = RunGameFlow();
    EXPECT_EQ(end.typeId, kExceptionStateId);
    EXPECT_EQ(end.reasonKey, "STRING_ERROR_BAD_SERVER_ANSWER");
    EXPECT_EQ(end.detail, body);  // the report keeps the answer
    EXPECT_EQ(end.detailText, u"get/urls from " + std::u16string(gate.begin(), gate.end()));
  }
}

TEST_F(UpdateFlowTest, GateAnswersWithObjectsWhereTextIsExpectedAreInvalid) {
  testsrv::Fault odd;
  odd.status = 200;
  odd.body = R"({"DlcAddr": {"url": 1}, "Others": {"DlcAddr": ["http://127.0.0.1:1/"]}})";
  h_.publisher().SetFault("/get/urls", odd);
  StartWithCurrentLauncher();  // "Others" as an object: the launcher check fails silently

  FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_EQ(end.errorText, "Invalid DlcAddr");
  EXPECT_EQ(end.detail, odd.body);

  // A long unusable answer is kept in a file instead of the box.
  odd.body = "{\"DlcAddr\": [{\"x\": 1}], \"padding\": \"" + std::string(200, 'p') + "\"}";
  h_.publisher().SetFault("/get/urls", odd);
  end = RunGameFlow();
  EXPECT_EQ(end.errorText, "Invalid DlcAddr");
  EXPECT_EQ(end.detail, "The information has been saved to file:exception/response.txt");
  EXPECT_EQ(ReadFile(h_.programFolder() + "exception/response.txt"), odd.body);
}

TEST_F(UpdateFlowTest, CorruptByteOnEveryAttemptEndsInMd5ErrorAndLeavesNoTransfer) {
  testsrv::Fault corrupt;
  corrupt.corruptAt = 100;
  h_.publisher().SetFault("/dlc/Data/dlc_2.assets", corrupt);
  StartWithCurrentLauncher();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_EQ(end.errorCode, kDownloadMd5Mismatch);
  EXPECT_EQ(end.errorText, "check md5 error");
  EXPECT_EQ(end.detail, "Data/dlc_2.assets");
  size_t transfers = 1;
  h_.RunOnWorker([&] {
    transfers = DownloadManager::GetInstance().active_count() +
                DownloadManager::GetInstance().pending_count();
  });
  EXPECT_EQ(transfers, 0u);
}

// A version map that is not one, 64 KiB of random bytes: the box says the
// list cannot be read and its detail names the map and the mirror, never
// the answer's bytes. A failed request's detail is its URL as asked for,
// without a "/" after it.
TEST_F(UpdateFlowTest, GarbageMapGivesABoundedDetail) {
  std::string noise;
  uint32_t x = 7;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  testsrv::Fault garbage;
  garbage.status = 200;
  garbage.body = noise;
  h_.publisher().SetFault("/dlc/version_map.txt", garbage);
  StartWithCurrentLauncher();
  FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_EQ(end.errorText.rfind("Load Failed:", 0), 0u) << end.errorText;
  EXPECT_EQ(end.detail, "version_map.txt from " + ServerName(h_.publisher().MirrorUrl()));
  EXPECT_EQ(end.reasonKey, "STRING_ERROR_BAD_VERSION_LIST");
  EXPECT_LE(end.errorText.size(), 200u * 4 + 3);
  for (unsigned char c : end.detail + end.errorText)
    EXPECT_TRUE(c >= 0x20 && c != 0x7f) << static_cast<int>(c);
  // Nothing of the answer reaches the box.
  EXPECT_EQ(end.errorText.find(noise.substr(0, 8)), std::string::npos);

  testsrv::Fault missing;
  missing.status = 404;
  h_.publisher().SetFault("/dlc/version_map.txt", missing);
  end = RunGameFlow();
  EXPECT_EQ(end.errorText, "Request Failed:404");
  EXPECT_EQ(end.detail, "version_map.txt");
}

// A write that finds the disk full stops the download: the box shows the
// disk-space text naming the folder, the records stay, and the next run,
// with room again, resumes from them and completes.
TEST_F(UpdateFlowTest, FullDiskStopsTheDownloadAndARetryResumes) {
  const std::string name = "Data/dlc_2.assets";
  std::atomic<bool> full{true};
  std::atomic<int64_t> failedAt{-1};
  // Paced, so the file arrives in several writes: the first lands, a later
  // one finds the disk full.
  testsrv::Fault paced;
  paced.throttle = 20000;
  h_.publisher().SetFault("/dlc/" + name, paced);
  StartWithCurrentLauncher();
  h_.RunOnWorker([&] {
    DownloadManager::GetInstance().SetWriteFault(
        [&, target = "update/" + name](const std::string& file, int64_t offset) {
          const bool isTarget = file.size() >= target.size() &&
                                file.compare(file.size() - target.size(), target.size(), target) == 0;
          if (!full || !isTarget || offset < 1000) return 0;
          failedAt = offset;
          return ENOSPC;
        });
  });
  FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kExceptionStateId);
  EXPECT_TRUE(end.offerRetry);
  EXPECT_EQ(end.errorCode, kDownloadDiskFull);
  const std::string folder = h_.updateFolder() + "Data/";
  EXPECT_EQ(end.detail, folder);
  std::u16string expected = kDiskSpaceText;
  expected.replace(expected.find(u"{p2}"), 4, u"4.00G");
  expected.replace(expected.find(u"{p1}"), 4, std::u16string(folder.begin(), folder.end()));
  EXPECT_EQ(end.noticeText, expected);
  ASSERT_GE(failedAt.load(), 1000);
  const std::string record = ReadFile(h_.updateFolder() + name + ".cfg");
  EXPECT_NE(record.find("\"begin\" : " + std::to_string(failedAt.load())), std::string::npos)
      << record;
  size_t transfers = 1;
  h_.RunOnWorker([&] {
    transfers = DownloadManager::GetInstance().active_count() +
                DownloadManager::GetInstance().pending_count();
  });
  EXPECT_EQ(transfers, 0u);

  full = false;
  const size_t before = h_.RequestCount();
  end = RunGameFlow();
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);
  const FileSet& next = h_.content().gameFiles.at("10077_0_2");
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + name), next.at(name).md5);
  // The file was asked for again from where the full disk stopped it.
  const std::vector<std::string> again = h_.RequestTargets(before);
  EXPECT_TRUE(Contains(again, "GET /dlc/" + name + " bytes=" + std::to_string(failedAt.load()) + "-"))
      << ::testing::PrintToString(again);
  h_.RunOnWorker([] { DownloadManager::GetInstance().SetWriteFault(nullptr); });
}

TEST_F(UpdateFlowTest, GateKeyFromTheSettingTravelsWithoutBlanksAndPercentEncoded) {
  h_.SetSetting("GateKey", "ab c&x=1");
  StartWithCurrentLauncher();
  const std::vector<std::string> requests = FlowRequests(h_.RequestTargets());
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1].rfind("GET /get/urls?key=abc%26x%3D1&udid=", 0), 0u) << requests[1];
}

TEST_F(UpdateFlowTest, MirrorsOfTheSettingReplaceTheGatesList) {
  publisher::GateOptions options;
  options.dlcAddr = {"http://127.0.0.1:1/nowhere/"};
  h_.publisher().SetGateOptions(options);
  h_.UseDlcUrlsSetting();
  StartWithCurrentLauncher();
  EXPECT_TRUE(Contains(h_.RequestTargets(), "GET /dlc/launcher_version_map.txt"));
}

TEST_F(UpdateFlowTest, PreDownloadedCopiesAreTakenOnlyWithTheirDigest) {
  // The pre-download of the version the servers now offer holds a good copy
  // of the twins' content (one copy serves both names) and a damaged one of
  // another file.
  const FileSet& next = h_.content().gameFiles.at("10077_0_2");
  const std::string pre = h_.programFolder() + "update/predownload/10077_0_2/";
  std::filesystem::create_directories(pre);
  std::filesystem::copy_file(h_.content().GameFolder("10077_0_2") + "Data/twin_a.bytes",
                             pre + next.at("Data/twin_a.bytes").md5);
  std::ofstream(pre + next.at("Data/dlc_2.assets").md5) << "not the file";
  StartWithCurrentLauncher();
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);

  const std::vector<std::string> requests = h_.RequestTargets(mark_);
  EXPECT_FALSE(Contains(requests, "/dlc/Data/twin_a.bytes"));
  EXPECT_FALSE(Contains(requests, "/dlc/Data/twin_b.bytes"));
  EXPECT_TRUE(Contains(requests, "GET /dlc/Data/dlc_2.assets"));
  for (const char* name : {"Data/twin_a.bytes", "Data/twin_b.bytes", "Data/dlc_2.assets"}) {
    EXPECT_EQ(FileMd5Hex(h_.updateFolder() + name), next.at(name).md5) << name;
  }
  EXPECT_TRUE(Exists(pre + next.at("Data/twin_a.bytes").md5)) << "the pre-download keeps it";
}

TEST_F(UpdateFlowTest, ANewFlowFinishesWhileTheTransfersOfTheOldOneAreStillOpen) {
  // The first game check stalls on one file; a second check replaces it and
  // fetches everything. Nothing of the first one reaches the second.
  testsrv::Fault stall;
  stall.times = 1;
  stall.stallAfter = 10;
  h_.publisher().SetFault("/dlc/Data/dlc_2.assets", stall);
  StartWithCurrentLauncher();
  h_.StartGameCheck();
  ASSERT_TRUE(h_.publisher().server().WaitForRequest(
      [](const testsrv::RequestRecord& r) { return r.path == "/dlc/Data/dlc_2.assets"; }, 30000));
  const FlowEnd end = RunGameFlow();
  EXPECT_EQ(end.typeId, kApplyUpdateStateId);
  EXPECT_EQ(end.flow, kGameFlow);
  h_.publisher().server().ReleaseStalls();
  EXPECT_EQ(FileMd5Hex(h_.updateFolder() + "Data/dlc_2.assets"),
            h_.content().gameFiles.at("10077_0_2").at("Data/dlc_2.assets").md5);
  FlowEnd another;
  EXPECT_FALSE(h_.WaitForFlowEnd(&another, std::chrono::seconds(0)));
}

}  // namespace
