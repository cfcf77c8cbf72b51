// ApplyUpdateState on files: the budgeted game steps, the rename map, the
// patch failures, the adoption of the fetched map, and moves across file
// systems.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/util/string_util.h"
#include "project/Launcher/core/apply_list.h"
#include "project/Launcher/core/flow/apply_update_state.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "tests/core/test_thread.h"
#include "tests/support/openssl_md5.h"
#include "tests/support/temp_folder.h"
#include "tools/patch_writer/bsdiff_writer.h"

namespace {

namespace fs = std::filesystem;

// A state that only records that the flow reached it.
class EndState : public State {
 public:
  explicit EndState(int32_t id) : id_(id) {}
  int32_t TypeId() const override { return id_; }
  void Enter(State*) override {}
  void Update() override {}
  void Leave(State*) override {}

 private:
  int32_t id_;
};

// The process's store with the working folder (and so "update") in a
// temporary folder and the game in "game/".
class ApplyUpdateStateTest : public testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_.path());
    fs::create_directories(dir_.File("update"));
    fs::create_directories(dir_.File("game"));
    fs::create_directories(dir_.File("prog"));
    store_.SetProgramLocation(kbase::UTF8ToUTF16(dir_.File("prog/")),
                              kbase::UTF8ToUTF16(dir_.File("prog/launcher.exe")));
    store_.userFiles.SetGamePath(kbase::UTF8ToUTF16(dir_.File("game/")));
    store_.worker.remoteGameVersion = "10077_0_2";
    store_.worker.patchOption = 2;
    store_.channel.renameMap.clear();
    store_.worker.wholeFileOnly.clear();
    store_.ResetAllVersionMaps();
    SetPatchExtensionOvdiff(false);
    FlowStates states;
    states.enterGame = [] { return std::make_unique<EndState>(kEnterGameStateId); };
    states.exception = [](const State&, bool) { return std::make_unique<EndState>(kExceptionStateId); };
    SetFlowStates(states);
  }
  void TearDown() override {
    store_.stateMachine().ChangeState(nullptr);
    SetFlowStates({});
    ApplyUpdateState::SetStepBudgetForTesting(0);
    store_.channel.renameMap.clear();
    store_.ResetAllVersionMaps();
    fs::current_path(old_);
  }

  // A downloaded file |name| (in "update") that the update map names.
  void Downloaded(const std::string& name, const std::string& bytes) {
    dir_.Write("update/" + name, bytes);
    store_.worker.versionMaps[VersionMapSlot::kUpdateGame][name] = {
        OpenSslMd5(bytes), static_cast<int64_t>(bytes.size())};
  }
  // A launcher file |name| fetched into "update" that the launcher's update
  // map names.
  void LauncherDownloaded(const std::string& name, const std::string& bytes) {
    dir_.Write("update/" + name, bytes);
    store_.worker.versionMaps[VersionMapSlot::kUpdateLauncher][name] = {
        OpenSslMd5(bytes), static_cast<int64_t>(bytes.size())};
  }
  // The launcher flow's apply of the maps as they are, with |version| as the
  // fetched launcher map.
  void ApplyLauncher(ApplyUpdateState& state, const std::string& version) {
    dir_.Write("prog/tmp_launcher_version_map.txt", "{\"version\":\"" + version + "\"}");
    state.Enter(nullptr);
  }
  std::vector<std::string> StagedList(const std::string& name) const {
    std::vector<std::string> list;
    ReadJsonStringList(dir_.File("update/" + name), list);
    return list;
  }
  void ClearStagedFlags() {
    store_.flags.launcherReplaced = false;
    store_.flags.browserFilesChanged = false;
    store_.flags.fontsChanged = false;
  }

  // Runs the state to its end: the number of steps it took.
  int RunGame(ApplyUpdateState& state) {
    state.Enter(nullptr);
    int steps = 0;
    while (state.result == 0 && steps < 100000) {
      state.Update();
      ++steps;
    }
    state.Update();  // moves the flow on
    return steps;
  }
  int32_t CurrentType() const {
    return store_.stateMachine().current() ? store_.stateMachine().current()->TypeId() : -1;
  }

  TempFolder dir_;
  fs::path old_;
  LauncherStore& store_ = LauncherStore::GetInstance();
};

TEST_F(ApplyUpdateStateTest, ManyFilesAreAppliedInStepsAndTheFetchedMapIsAdopted) {
  ApplyUpdateState::SetStepBudgetForTesting(1);  // one file a step
  for (int i = 0; i < 120; ++i) Downloaded("Data/f" + std::to_string(i) + ".bin", "file " + std::to_string(i));
  Downloaded("launcher.exe", "not the game's");
  dir_.Write("game/tmp_version_map.txt", "{\"version\":\"10077_0_2\"}");
  dir_.Write("game/version_map.txt", "old map");

  ApplyUpdateState state(kGameFlow);
  const int steps = RunGame(state);
  EXPECT_GT(steps, 1);
  EXPECT_EQ(state.result, 1);
  EXPECT_EQ(state.totalFiles, 120);
  for (int i = 0; i < 120; ++i) {
    const std::string name = "Data/f" + std::to_string(i) + ".bin";
    EXPECT_EQ(dir_.Read("game/" + name), "file " + std::to_string(i)) << name;
    EXPECT_FALSE(dir_.Exists("update/" + name)) << name;
  }
  // The game flow leaves the launcher's executable alone.
  EXPECT_TRUE(dir_.Exists("update/launcher.exe"));
  EXPECT_FALSE(dir_.Exists("game/launcher.exe"));
  EXPECT_EQ(dir_.Read("game/version_map.txt"), "{\"version\":\"10077_0_2\"}");
  EXPECT_FALSE(dir_.Exists("game/tmp_version_map.txt"));
  EXPECT_FALSE(dir_.Exists("update/apply_list.txt"));
  EXPECT_EQ(CurrentType(), kEnterGameStateId);
}

// A game update moves thousands of files: the window hears of each new
// share of them in place, not of every file (a message per file queued a
// repaint of the bar per file on the UI thread).
TEST_F(ApplyUpdateStateTest, TheApplyTellsTheWindowEachShareOfFilesInPlaceOnce) {
  std::vector<int64_t> progress;  // written on the UI thread, read after RunOn
  WindowHooks hooks;
  hooks.sendMessage = [&progress](WindowHandle, uint32_t message, uint64_t, int64_t percent) {
    if (message == kMsgCheckProgress) progress.push_back(percent);
  };
  store_.relay().SetWindowHooks(hooks);
  RegisteredTestThread ui(kThreadUI);
  ASSERT_TRUE(ui.Start());
  ASSERT_TRUE(RunOn(kThreadUI, [this] { store_.relay().RegisterMainWindow(0x42); }));
  constexpr int kFiles = 2500;
  for (int i = 0; i < kFiles; ++i) Downloaded("Data/f" + std::to_string(i) + ".bin", std::to_string(i));
  dir_.Write("game/tmp_version_map.txt", "{\"version\":\"10077_0_2\"}");

  ApplyUpdateState state(kGameFlow);
  RunGame(state);
  ASSERT_TRUE(RunOn(kThreadUI, [this] { store_.relay().RegisterMainWindow(0); }));
  ui.Stop();
  store_.relay().SetWindowHooks({});

  EXPECT_EQ(state.result, 1);
  EXPECT_EQ(dir_.Read("game/Data/f2499.bin"), "2499");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);  // as the apply starts
  EXPECT_EQ(progress.back(), 100);
  EXPECT_LE(progress.size(), 102u);
  for (size_t i = 2; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]) << i;
}

TEST_F(ApplyUpdateStateTest, AFetchedMapThatCannotBeAdoptedFailsTheApply) {
  Downloaded("a.bin", "new a");
  dir_.Write("game/version_map.txt", "old map");  // and no tmp_version_map.txt
  ApplyUpdateState state(kGameFlow);
  RunGame(state);
  EXPECT_EQ(state.result, -1);
  EXPECT_EQ(state.errorText, "Apply Failed");
  EXPECT_EQ(dir_.Read("game/version_map.txt"), "old map");
  // The moved file is recorded, so a retry resumes after it.
  ApplyList list;
  ASSERT_TRUE(ReadApplyList(dir_.File("update/apply_list.txt"), &list));
  EXPECT_EQ(list.fileList, std::vector<std::string>{"a.bin"});
  EXPECT_EQ(CurrentType(), kExceptionStateId);
}

TEST_F(ApplyUpdateStateTest, RenamedFileIsPatchedFromTheNameTheGameUsesAndCopiedThere) {
  const std::string oldBytes = PatternBytes(4000, 3);
  std::string newBytes = oldBytes;
  newBytes.replace(100, 50, PatternBytes(50, 9));
  const std::string patch = PackPatch(MakeUnpackedPatch(oldBytes, newBytes, {{4000, 0, 0}}));
  store_.channel.renameMap = {
      {u"KVOR_Data/unity_default_resources", u"KVOR_Data/unity default resources"}};
  dir_.Write("game/KVOR_Data/unity default resources", oldBytes);
  dir_.Write("update/KVOR_Data/unity_default_resources.patch", patch);
  const std::string name = "KVOR_Data/unity_default_resources";
  store_.worker.versionMaps[VersionMapSlot::kUpdateGame][name] = {
      OpenSslMd5(newBytes), static_cast<int64_t>(newBytes.size())};
  store_.worker.versionMaps[VersionMapSlot::kGamePatch][name] = {
      OpenSslMd5(patch), static_cast<int64_t>(patch.size())};
  dir_.Write("game/tmp_version_map.txt", "{}");

  for (int option : {1, 2}) {
    store_.worker.patchOption = option;
    dir_.Write("update/" + name + ".patch", patch);
    dir_.Write("game/KVOR_Data/unity default resources", oldBytes);
    dir_.Write("game/tmp_version_map.txt", "{}");
    ApplyUpdateState state(kGameFlow);
    RunGame(state);
    EXPECT_EQ(state.result, 1) << state.detail;
    EXPECT_EQ(dir_.Read("game/" + name), newBytes);
    EXPECT_EQ(dir_.Read("game/KVOR_Data/unity default resources"), newBytes);
    EXPECT_FALSE(dir_.Exists("update/" + name + ".patch"));  // applied patches go
  }
}

TEST_F(ApplyUpdateStateTest, PatchFailuresAreListedWithTheirCodesAndKeepTheirPatches) {
  dir_.Write("game/a.bin", "old a");
  dir_.Write("update/a.bin.patch", "not a patch");
  store_.worker.versionMaps[VersionMapSlot::kUpdateGame]["a.bin"] = {OpenSslMd5("new a"), 5};
  store_.worker.versionMaps[VersionMapSlot::kGamePatch]["a.bin"] = {OpenSslMd5("not a patch"), 11};
  Downloaded("b.bin", "new b");
  dir_.Write("game/tmp_version_map.txt", "{}");
  store_.worker.patchOption = 1;
  ApplyUpdateState state(kGameFlow);
  RunGame(state);
  EXPECT_EQ(state.result, -1);
  EXPECT_EQ(state.detail, " a.bin(10000) ");
  EXPECT_EQ(dir_.Read("game/a.bin"), "old a");
  EXPECT_EQ(dir_.Read("game/b.bin"), "new b");
  EXPECT_TRUE(dir_.Exists("update/a.bin.patch"));
  EXPECT_EQ(dir_.Read("game/tmp_version_map.txt"), "{}");  // not adopted
}

// The restart after a launcher update was declined, and the recheck hours
// later applies a newer launcher version: what the first apply staged stays
// listed and flagged until the self-update copy has installed it.
TEST_F(ApplyUpdateStateTest, ALaterLauncherApplyKeepsWhatAnEarlierOneStaged) {
  ClearStagedFlags();
  LauncherDownloaded("launcher.exe", "launcher 1.0.1");
  LauncherDownloaded("cef/engine.so", "engine 1.0.1");
  LauncherDownloaded("NewFont.ttf", "font 1.0.1");
  ApplyUpdateState first(kLauncherFlow);
  ApplyLauncher(first, "1.0.1");
  ASSERT_EQ(first.result, 1);
  ASSERT_EQ(StagedList("cef_update.txt"), std::vector<std::string>{"cef/engine.so"});

  // 1.0.2 differs from the adopted 1.0.1 in one browser file and one text.
  store_.ResetAllVersionMaps();
  LauncherDownloaded("cef/locale.pak", "locale 1.0.2");
  LauncherDownloaded("readme.txt", "read me");
  ApplyUpdateState second(kLauncherFlow);
  ApplyLauncher(second, "1.0.2");
  ASSERT_EQ(second.result, 1);
  EXPECT_EQ(dir_.Read("prog/readme.txt"), "read me");
  EXPECT_EQ(StagedList("cef_update.txt"),
            (std::vector<std::string>{"cef/engine.so", "cef/locale.pak"}));
  EXPECT_EQ(StagedList("font_update.txt"), std::vector<std::string>{"NewFont.ttf"});
  EXPECT_TRUE(store_.flags.launcherReplaced);
  EXPECT_TRUE(store_.flags.browserFilesChanged);
  EXPECT_TRUE(store_.flags.fontsChanged);
  EXPECT_EQ(dir_.Read("update/launcher.exe"), "launcher 1.0.1");
  ClearStagedFlags();
}

// A list the self-update copy needs that cannot be written fails the apply,
// so the fetched map is not adopted and the next check stages the files again.
TEST_F(ApplyUpdateStateTest, AStagedListThatCannotBeWrittenFailsTheLauncherApply) {
  ClearStagedFlags();
  LauncherDownloaded("cef/engine.so", "engine 1.0.1");
  fs::create_directories(dir_.File("update/cef_update.txt"));  // in the list's way
  ApplyUpdateState state(kLauncherFlow);
  ApplyLauncher(state, "1.0.1");
  EXPECT_EQ(state.result, -1);
  EXPECT_EQ(state.errorText, "Apply Failed");
  EXPECT_EQ(state.detail, " cef_update.txt");
  EXPECT_FALSE(dir_.Exists("prog/launcher_version_map.txt"));
  EXPECT_TRUE(dir_.Exists("prog/tmp_launcher_version_map.txt"));
  ClearStagedFlags();
}

// A launcher apply that fails tells nothing to the self-update copy: no
// restart is asked for, the game is not held for one, and the exit starts
// no copy, whether the fetched launcher is one the copy would refuse (set
// aside by the hook) or the launcher's map cannot be adopted (the program's
// folder refuses it). The next check fetches the files again.
TEST_F(ApplyUpdateStateTest, AFailedLauncherApplyLeavesNothingWaitingForTheCopy) {
  const StoreHooks saved = store_.hooks();
  const struct {
    const char* what;
    bool launcherKept;
    bool mapInTheWay;
    const char* detail;
  } cases[] = {
      {"a fetched launcher the copy would refuse", false, false, " launcher.exe"},
      {"a launcher map that cannot be adopted", true, true, " launcher_version_map.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStagedFlags();
    store_.worker.updateNoticePending = false;
    store_.ResetAllVersionMaps();
    fs::remove_all(dir_.File("update"));
    fs::remove_all(dir_.File("prog"));
    fs::create_directories(dir_.File("update"));
    fs::create_directories(dir_.File("prog"));
    if (c.mapInTheWay) fs::create_directories(dir_.File("prog/launcher_version_map.txt"));
    StoreHooks hooks = saved;
    std::vector<std::string> checked;
    hooks.keepStagedLauncher = [&checked, &c](const std::string& path) {
      checked.push_back(path);
      return c.launcherKept;
    };
    store_.SetHooks(hooks);
    LauncherDownloaded("launcher.exe", "launcher 1.0.1");
    LauncherDownloaded("cef/engine.so", "engine 1.0.1");
    LauncherDownloaded("NewFont.ttf", "font 1.0.1");
    ApplyUpdateState state(kLauncherFlow);
    ApplyLauncher(state, "1.0.1");
    EXPECT_EQ(state.result, -1);
    EXPECT_EQ(state.errorText, "Apply Failed");
    EXPECT_EQ(state.detail, c.detail);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_TRUE(checked[0].ends_with("update/launcher.exe")) << checked[0];
    EXPECT_FALSE(store_.flags.launcherReplaced);
    EXPECT_FALSE(store_.flags.browserFilesChanged);
    EXPECT_FALSE(store_.flags.fontsChanged);
    EXPECT_FALSE(store_.worker.updateNoticePending);
    EXPECT_TRUE(dir_.Exists("prog/tmp_launcher_version_map.txt"));
  }
  store_.SetHooks(saved);
  store_.worker.updateNoticePending = true;
  ClearStagedFlags();
}

// A fetched skin package takes the place of the one in use only when the
// program's check keeps it; one it refuses leaves the package in use and
// asks for no reload, while the rest of the update is applied.
TEST_F(ApplyUpdateStateTest, AFetchedSkinPackageIsPutInPlaceOnlyWhenTheCheckKeepsIt) {
  const StoreHooks saved = store_.hooks();
  for (const bool usable : {false, true}) {
    StoreHooks hooks = saved;
    std::vector<std::string> checked;
    hooks.keepSkinPackage = [&checked, usable](const std::string& path) {
      checked.push_back(path);
      return usable;
    };
    store_.SetHooks(hooks);
    store_.worker.skinPackageChanged = 0;
    store_.ResetAllVersionMaps();
    dir_.Write("prog/resources.zip", "package in use");
    LauncherDownloaded("resources.zip", "fetched package");
    LauncherDownloaded("readme.txt", "read me");
    ApplyUpdateState state(kLauncherFlow);
    ApplyLauncher(state, "1.0.1");
    EXPECT_EQ(state.result, 1) << usable;
    ASSERT_EQ(checked.size(), 1u) << usable;
    EXPECT_TRUE(checked[0].ends_with("update/resources.zip")) << checked[0];
    EXPECT_EQ(dir_.Read("prog/resources.zip"), usable ? "fetched package" : "package in use");
    EXPECT_EQ(store_.worker.skinPackageChanged, usable ? 1 : 0);
    EXPECT_EQ(dir_.Read("prog/readme.txt"), "read me");
  }
  store_.SetHooks(saved);
  store_.worker.skinPackageChanged = 0;
}

}  // namespace
