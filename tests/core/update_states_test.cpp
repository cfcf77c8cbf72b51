// The update states' helpers: the transition table, the gate and patch URLs
// and the take-over of pre-downloaded files.

#include <gtest/gtest.h>

#include <filesystem>

#include "project/Launcher/core/flow/download_files_state.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/services/download/resume_info.h"
#include "tests/support/temp_folder.h"

namespace {

// Each case names a state, an outcome and the step that follows in both flows. In the game flow a
// failure leads to kException, and in the launcher flow it leads to kEnterGame. A failed patch
// request is the exception: it still goes on to kDownloadFiles in both flows. kFailedNoRetry
// reaches kException with no retry offered, while kFailed does offer one.
TEST(FlowTransitionTest, EachStateAndOutcomeLeadsToItsStepInEitherFlow) {
  using O = StateOutcome;
  using S = FlowStep;
  struct Case {
    int32_t state;
    StateOutcome outcome;
    S game;      // the step that follows in the game flow
    S launcher;  // ... and in the launcher flow
    bool retry;  // the game flow's error state offers a retry
  };
  const Case cases[] = {
      {kPrepareStateId, O::kDone, S::kRequestRemote, S::kRequestRemote, false},
      {kPrepareStateId, O::kMapInline, S::kCheckVersion, S::kCheckVersion, false},
      {kPrepareStateId, O::kFailed, S::kException, S::kEnterGame, true},
      {kRequestRemoteStateId, O::kDone, S::kCheckVersion, S::kCheckVersion, false},
      {kRequestRemoteStateId, O::kFailed, S::kException, S::kEnterGame, true},
      {kCheckVersionStateId, O::kUpToDate, S::kEnterGame, S::kEnterGame, false},
      {kCheckVersionStateId, O::kUpdateWithPatches, S::kRequestPatch, S::kRequestPatch, false},
      {kCheckVersionStateId, O::kUpdateWholeFiles, S::kDownloadFiles, S::kDownloadFiles, false},
      {kCheckVersionStateId, O::kFailedNoRetry, S::kException, S::kEnterGame, false},
      {kRequestPatchStateId, O::kDone, S::kDownloadFiles, S::kDownloadFiles, false},
      {kRequestPatchStateId, O::kFailed, S::kDownloadFiles, S::kDownloadFiles, false},
      {kDownloadFilesStateId, O::kDone, S::kApplyUpdate, S::kApplyUpdate, false},
      {kDownloadFilesStateId, O::kFailed, S::kException, S::kEnterGame, true},
      {kApplyUpdateStateId, O::kDone, S::kEnterGame, S::kEnterGame, false},
      {kApplyUpdateStateId, O::kFailed, S::kException, S::kEnterGame, true},
      // Pairs the table does not hold end the flow.
      {kPrepareStateId, O::kNone, S::kEnd, S::kEnd, false},
      {kRequestRemoteStateId, O::kMapInline, S::kEnd, S::kEnd, false},
      {kEnterGameStateId, O::kDone, S::kEnd, S::kEnd, false},
  };
  for (const Case& c : cases) {
    const Transition game = Next(c.state, c.outcome, kGameFlow);
    // Only the game flow's retry flag is compared, because the launcher flow's offerRetry has no
    // expectation in the table.
    EXPECT_EQ(game.to, c.game) << StateName(c.state) << " " << static_cast<int>(c.outcome);
    EXPECT_EQ(game.offerRetry, c.retry) << StateName(c.state);
    EXPECT_EQ(Next(c.state, c.outcome, kLauncherFlow).to, c.launcher) << StateName(c.state);
  }
}

// An empty gate key becomes a fixed prefix followed by the local version, and a set key is used as
// it stands. Whitespace is stripped, so " K E Y\t" becomes "KEY" and "d e\nv" becomes "dev".
// Reserved characters are percent-encoded, so "a&udid=evil" cannot add a parameter. The is_qa
// parameter appears only when QaGate is set.
TEST(GateUrlTest, KeyAndDeviceTravelWithoutWhiteSpaceAndPercentEncoded) {
  struct Case {
    std::string gateKey, localVersion, deviceId;
    bool qa;
    std::string expected;
  };
  const Case cases[] = {
      {"", "10077_0_1", "dev1", false, "get/urls?key=WIN10KOREA_10077_0_1&udid=dev1"},
      {"", "", "dev1", false, "get/urls?key=WIN10KOREA_&udid=dev1"},
      {" K E Y\t", "10077_0_1", "d e\nv", true, "get/urls?key=KEY&udid=dev&is_qa=true"},
      {"a&udid=evil", "", "x#y/z", false, "get/urls?key=a%26udid%3Devil&udid=x%23y%2Fz"},
  };
  for (const Case& c : cases) {
    // A fresh store for each case, so the gate key, QA flag and version of one case cannot carry
    // into the next.
    LauncherStore store;
    store.channel.gateConfig.GateKey = c.gateKey;
    store.channel.gateConfig.QaGate = c.qa;
    store.worker.localGameVersion = c.localVersion;
    EXPECT_EQ(BuildGateUrl(store, c.deviceId), c.expected) << c.gateKey;
  }
}

// The game flow's folder is the local game version as written. The launcher flow's folder is the
// launcher version with dots turned into underscores, so "1.0.0" becomes "1_0_0". An empty version
// leaves an empty path segment rather than failing.
TEST(PatchUrlTest, FolderOfTheFlowsCurrentVersion) {
  LauncherStore store;
  store.worker.localGameVersion = "10077_0_1";
  store.worker.launcherVersion = "1.0.0";
  EXPECT_EQ(MakePatchUrl(store, kGameFlow, "KVOR.exe.patch"), "patchs/10077_0_1/KVOR.exe.patch");
  EXPECT_EQ(MakePatchUrl(store, kLauncherFlow, "patch_list.txt"), "patchs/1_0_0/patch_list.txt");
  store.worker.launcherVersion.clear();
  EXPECT_EQ(MakePatchUrl(store, kLauncherFlow, "a"), "patchs//a");
}

// The pre-download folder holds each file under its digest, and the update folder holds it under
// its map name. Pre() and Update() end in a slash, so names and digests are appended directly.
class TakePreDownloadedFileTest : public ::testing::Test {
 protected:
  static constexpr char kMd5[] = "5d41402abc4b2a76b9719d911017c592";  // "hello"
  std::string Pre() const { return tmp_.File("pre/"); }
  std::string Update() const { return tmp_.File("update/"); }
  TempFolder tmp_;
};

// A complete pre-downloaded file whose contents match the digest is copied, not moved. A file
// whose contents differ from the digest returns false and leaves no file at the target.
TEST_F(TakePreDownloadedFileTest, CompleteCopyIsCopiedOnlyWithTheRightDigest) {
  tmp_.Write(std::string("pre/") + kMd5, "hello");
  EXPECT_TRUE(TakePreDownloadedFile(Pre(), Update(), "Data/a.bin", kMd5));
  EXPECT_EQ(tmp_.Read("update/Data/a.bin"), "hello");
  EXPECT_TRUE(tmp_.Exists(std::string("pre/") + kMd5)) << "the pre-download keeps its copy";

  // A damaged copy is not taken: the file is fetched instead.
  tmp_.Write(std::string("pre/") + kMd5, "hellO");
  EXPECT_FALSE(TakePreDownloadedFile(Pre(), Update(), "Data/b.bin", kMd5));
  EXPECT_FALSE(tmp_.Exists("update/Data/b.bin"));
}

// A partial file with a resume record returns false, because it still has to be downloaded. Its
// bytes and its record move under the target name, so the download resumes there, and the
// pre-download copy is gone.
TEST_F(TakePreDownloadedFileTest, IncompleteCopyMovesWithItsRecord) {
  tmp_.Write(std::string("pre/") + kMd5, "he");
  ASSERT_TRUE(SaveResumeInfo(Pre() + kMd5, kMd5, {{0, 2, 4}}));
  EXPECT_FALSE(TakePreDownloadedFile(Pre(), Update(), "c.bin", kMd5));
  EXPECT_EQ(tmp_.Read("update/c.bin"), "he");
  EXPECT_TRUE(HasResumeInfo(Update() + "c.bin", kMd5));
  EXPECT_FALSE(tmp_.Exists(std::string("pre/") + kMd5));
}

// A target that already exists without a record is the update's own and stays untouched. A target
// in download for another digest is replaced, and its ".cfg" record is deleted.
TEST_F(TakePreDownloadedFileTest, TargetsOfTheirOwnAndUnsafeNamesAreLeftAlone) {
  tmp_.Write(std::string("pre/") + kMd5, "hello");
  tmp_.Write("update/own.bin", "mine");
  EXPECT_FALSE(TakePreDownloadedFile(Pre(), Update(), "own.bin", kMd5));
  EXPECT_EQ(tmp_.Read("update/own.bin"), "mine");
  // A target in download for another digest gives way to the complete copy.
  tmp_.Write("update/stale.bin", "xx");
  ASSERT_TRUE(SaveResumeInfo(Update() + "stale.bin", "00000000000000000000000000000000", {{0, 0, 4}}));
  EXPECT_TRUE(TakePreDownloadedFile(Pre(), Update(), "stale.bin", kMd5));
  EXPECT_EQ(tmp_.Read("update/stale.bin"), "hello");
  EXPECT_FALSE(tmp_.Exists("update/stale.bin.cfg"));
  for (const char* name : {"../escape.bin", "/abs.bin", "a/../../b"}) {
    EXPECT_FALSE(TakePreDownloadedFile(Pre(), Update(), name, kMd5)) << name;
  }
  EXPECT_FALSE(TakePreDownloadedFile(Pre(), Update(), "x.bin", "../../etc/passwd"));
  EXPECT_FALSE(std::filesystem::exists(tmp_.File("escape.bin")));
}

}  // namespace
