// The launcher store's versions, pre-download folders and disk checks.

#include <gtest/gtest.h>

#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "tests/core/store_fixture.h"

namespace {

// 32 hex digits, used as the md5 of every version-map entry these tests write.
constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

// Builds a version map with the given version and one KVOR.exe entry of size 4.
std::string MapText(const std::string& version) {
  return "{\"version\": \"" + version + "\", \"list\": {\"KVOR.exe\": {\"md5\": \"" + kMd5 +
         "\", \"size\": 4}}}";
}

}  // namespace

// With no map files, the launcher version defaults to "1.0.0" and the game versions are empty, so
// no update is reported.
TEST(StoreVersionsTest, GameAndLauncherVersions) {
  ScopedStoreFolder scope;
  LauncherStore& store = scope.store;
  store.userFiles.settings.gamePath = ScopedStoreFolder::U16(scope.folder.File("game"));
  store.ReloadLauncherVersion();
  EXPECT_EQ(store.worker.launcherVersion, "1.0.0");
  store.ReloadGameVersion();
  EXPECT_EQ(store.worker.localGameVersion, "");
  EXPECT_EQ(store.worker.displayGameVersion, "");
  EXPECT_FALSE(store.IsGameUpdateAvailable());

  // The launcher version is taken from the "md5" field under "version" in the launcher map.
  scope.folder.Write("prog/launcher_version_map.txt", R"({"version": {"md5": "1.2.0"}})");
  scope.folder.Write("game/version_map.txt", MapText("10077_200_3"));
  store.ReloadLauncherVersion();
  store.ReloadGameVersion();
  EXPECT_EQ(store.worker.launcherVersion, "1.2.0");
  EXPECT_EQ(store.worker.localGameVersion, "10077_200_3");
  EXPECT_EQ(store.worker.remoteGameVersion, "10077_200_3");
  // The display form of 10077_200_3 is 1.0.77.3.200. The first field 10077 becomes 1.0.77,
  // followed by the last field 3 and then the middle field 200.
  EXPECT_EQ(store.worker.displayGameVersion, "1.0.77.3.200");
  EXPECT_FALSE(store.IsGameUpdateAvailable());
  // An update is reported once the remote version differs from the local one. Reloading had set
  // both to the local map's version.
  store.worker.remoteGameVersion = "10078_0_1";
  EXPECT_TRUE(store.IsGameUpdateAvailable());

  ASSERT_TRUE(store.LoadLocalGameVersionMap());
  EXPECT_EQ(GetVersionMapVersion(store.worker.versionMaps[VersionMapSlot::kLocalGame]),
            "10077_200_3");
  EXPECT_FALSE(store.HasUnfinishedGameUpdate());
  // Only the presence of tmp_version_map.txt marks an unfinished update. Its "{}" content does not
  // matter.
  scope.folder.Write("game/tmp_version_map.txt", "{}");
  EXPECT_TRUE(store.HasUnfinishedGameUpdate());

  store.worker.versionMaps[VersionMapSlot::kRemoteGame]["a"] = VersionEntry{kMd5, 1};
  // After the reset every slot name still has an entry, and all of them are empty, including the
  // one filled just before.
  store.ResetAllVersionMaps();
  EXPECT_EQ(store.worker.versionMaps.size(), kVersionMapSlotNames.size());
  for (const auto& [slot, map] : store.worker.versionMaps) {
    EXPECT_TRUE(map.empty()) << VersionMapSlotName(slot);
  }
}

// There are four folders: two triples older than or equal to the local version, one newer triple,
// and "temp".
TEST(StoreVersionsTest, PruningDeletesOnlyOldTriples) {
  ScopedStoreFolder scope;
  LauncherStore& store = scope.store;
  for (const char* name : {"10099_0_1", "10100_0_1", "temp", "10098_5_0"}) {
    scope.folder.Write(std::string("update/predownload/") + name + "/f.bin", "x");
  }
  store.ReloadPreDownloadFolders();
  EXPECT_EQ(store.worker.preDownloadFolders.size(), 4u);

  store.worker.localGameVersion = "";
  // An empty local version gives -1 and deletes nothing. A version that is not a strict triple
  // gives -2, so a path like "../.." never reaches the deletion.
  EXPECT_EQ(store.PrunePreDownloadFolders(), -1);
  store.worker.localGameVersion = "10099_0_1/../..";
  EXPECT_EQ(store.PrunePreDownloadFolders(), -2);

  store.worker.localGameVersion = "10099_0_1";
  // Triples up to and including the local version are deleted from disk. "temp" stays on disk but
  // is dropped from the list, which ends up holding only 10100_0_1.
  EXPECT_EQ(store.PrunePreDownloadFolders(), 1);
  EXPECT_EQ(store.worker.preDownloadFolders, (std::vector<std::string>{"10100_0_1"}));
  EXPECT_FALSE(scope.folder.Exists("update/predownload/10099_0_1"));
  EXPECT_FALSE(scope.folder.Exists("update/predownload/10098_5_0"));
  EXPECT_TRUE(scope.folder.Exists("update/predownload/10100_0_1/f.bin"));
  EXPECT_TRUE(scope.folder.Exists("update/predownload/temp/f.bin"));

  store.worker.preDownloadFolders.clear();
  // An empty folder list returns 0.
  EXPECT_EQ(store.PrunePreDownloadFolders(), 0);
}

TEST(StoreVersionsTest, CompletePreDownloads) {
  ScopedStoreFolder scope;
  LauncherStore& store = scope.store;
  // -1 with no pre-download version set.
  EXPECT_EQ(store.CheckPreDownloadMap(), -1);

  scope.folder.Write("update/predownload/10100_0_1/predownload_version_map.txt",
                     MapText("10100_0_1"));
  store.worker.preDownloadVersion = "10100_0_1";
  // The map exists on disk, but the result is 1 until ReloadPreDownloadFolders lists the folder.
  // After that a matching map gives 0 and fills the kLocalPreDownload slot.
  EXPECT_EQ(store.CheckPreDownloadMap(), 1);  // not listed yet
  store.ReloadPreDownloadFolders();
  EXPECT_EQ(store.CheckPreDownloadMap(), 0);
  EXPECT_EQ(store.worker.versionMaps[VersionMapSlot::kLocalPreDownload].count("KVOR.exe"), 1u);

  scope.folder.Write("update/predownload/10100_0_1/predownload_version_map.txt",
                     MapText("10100_0_2"));
  // A map whose version differs from preDownloadVersion gives 1. So does a map without a version
  // whose entry path climbs out of the folder.
  EXPECT_EQ(store.CheckPreDownloadMap(), 1);
  scope.folder.Write("update/predownload/10100_0_1/predownload_version_map.txt",
                     R"({"list": {"../../escape": {"md5": "0123456789abcdef0123456789abcdef", "size": 1}}})");
  EXPECT_EQ(store.CheckPreDownloadMap(), 1);

  EXPECT_FALSE(store.HasUnfinishedPreDownload());
  scope.folder.Write("update/predownload/10100_0_1/tmp_predownload_version_map.txt", "{}");
  EXPECT_TRUE(store.HasUnfinishedPreDownload());

  // A version that is not a strict triple never names a folder.
  scope.folder.Write("update/predownload/x/tmp_predownload_version_map.txt", "{}");
  // "10100_0_1/../x" is not a strict triple, so it maps to no folder. The tmp map written under
  // "x" is never seen.
  store.worker.preDownloadVersion = "10100_0_1/../x";
  EXPECT_FALSE(store.HasUnfinishedPreDownload());
  EXPECT_EQ(store.CheckPreDownloadMap(), 1);
  EXPECT_EQ(store.PreDownloadVersionFolder(store.worker.preDownloadVersion), "");
}

namespace {

// Disk figures by path prefix, and every message box the store asks for.
class DiskCheckTest : public ::testing::Test {
 protected:
  // Disk figures are chosen by path prefix: paths under the game folder get gameAvailable_, any
  // other path gets programAvailable_. An empty optional makes the query fail. The total is set to
  // twice the available space.
  void SetUp() override {
    gameFolder_ = scope_.folder.File("game");
    std::filesystem::create_directories(gameFolder_);
    scope_.store.userFiles.settings.gamePath = ScopedStoreFolder::U16(gameFolder_);
    platform::SetDiskSpaceQueryForTesting([this](const std::string& path, platform::DiskSpace* out) {
      const std::optional<uint64_t>& figure =
          path.rfind(gameFolder_, 0) == 0 ? gameAvailable_ : programAvailable_;
      if (!figure) return false;
      out->total = *figure * 2;
      out->available = *figure;
      return true;
    });
    StoreHooks hooks;
    hooks.languageText = [](const std::string& key) -> std::u16string {
      // The extra %d and %n stay literal in the box text. Only %ls is replaced, with the needed
      // size.
      if (key == "STRING_ERROR_NEED_DISKSPACE") return u"Not enough disk space. %ls needed. %d %n";
      if (key == "STRING_ERROR_NEED_DISKSPACE_R") {
        return u"You do not have {p2} of available space on disk(s) {p1}. Insufficient space "
               u"may cause the game to not work properly. Continue downloading?";
      }
      return u"";
    };
    // Boxes shown at once and boxes requested are recorded apart, so a test can tell an
    // unreadable-drive notice from a shortage question.
    hooks.showMessageBox = [this](MessageBoxRequest request) {
      shown_.push_back(std::move(request));
    };
    hooks.requestMessageBox = [this](MessageBoxRequest request) {
      requested_.push_back(std::move(request));
    };
    scope_.store.SetHooks(hooks);
  }

  ScopedStoreFolder scope_;
  std::string gameFolder_;
  // Both drives start with exactly the required space, so each check passes unless a test lowers a
  // figure.
  std::optional<uint64_t> gameAvailable_ = kRequiredDiskSpace;
  std::optional<uint64_t> programAvailable_ = kRequiredDiskSpace;
  std::vector<MessageBoxRequest> shown_;
  std::vector<MessageBoxRequest> requested_;
};

}  // namespace

// Exactly the threshold passes on both drives, and one byte less on either drive fails. In the
// last case the game drive has 5 GiB and passes, while the program drive has 3 GiB and fails. Each
// failure requests one box and shows none.
TEST_F(DiskCheckTest, ExactlyTheThresholdPassesOneByteLessFails) {
  struct Case {
    uint64_t game, program;
    bool result;
  } cases[] = {
      {kRequiredDiskSpace, kRequiredDiskSpace, true},
      {kRequiredDiskSpace - 1, kRequiredDiskSpace, false},
      {kRequiredDiskSpace, kRequiredDiskSpace - 1, false},
      {uint64_t{5} << 30, uint64_t{3} << 30, false},
  };
  for (const Case& c : cases) {
    gameAvailable_ = c.game;
    programAvailable_ = c.program;
    requested_.clear();
    EXPECT_EQ(scope_.store.CheckInstallDiskSpace(nullptr), c.result) << c.game << " " << c.program;
    EXPECT_EQ(requested_.size(), c.result ? 0u : 1u);
    EXPECT_TRUE(shown_.empty());
  }
  // requested_ is cleared each iteration, so this is the box from the last failing case.
  ASSERT_EQ(requested_.size(), 1u);
  EXPECT_EQ(requested_[0].titleKey, "STRING_ERROR_NOTICE");
  EXPECT_EQ(requested_[0].contentText, u"Not enough disk space. 4.00G needed. %d %n");
  EXPECT_EQ(requested_[0].firstButtonKey, "");
  EXPECT_EQ(requested_[0].secondButtonKey, "STRING_CONFIRM");
}

// Only the program drive is short, so its drive name fills {p1} and the needed size "4.00G" fills
// {p2}.
TEST_F(DiskCheckTest, UpdateQuestionNamesTheShortDriveAndPassesTheAnswerOn) {
  gameAvailable_ = uint64_t{5} << 30;
  programAvailable_ = uint64_t{3} << 30;
  int32_t answer = -1;
  EXPECT_FALSE(scope_.store.CheckUpdateDiskSpace([&answer](int32_t result) { answer = result; }));
  ASSERT_EQ(requested_.size(), 1u);
  std::u16string drive = GetPathDriveW(ScopedStoreFolder::U16(scope_.ProgramPath()));
  ASSERT_FALSE(drive.empty());
  EXPECT_EQ(requested_[0].contentText,
            u"You do not have 4.00G of available space on disk(s) " + drive +
                u". Insufficient space may cause the game to not work properly. Continue "
                u"downloading?");
  EXPECT_EQ(requested_[0].firstButtonKey, "STRING_CANCEL");
  EXPECT_EQ(requested_[0].secondButtonKey, "STRING_DOWNLOAD_CONTINUE");
  // The box's continuation passes the answer on to the caller's callback unchanged.
  requested_[0].continuation(1);
  EXPECT_EQ(answer, 1);
}

// An unreadable game drive shows a notice with no continuation and does not fail the check by
// itself. The program drive is still checked, and its shortage makes the result false.
TEST_F(DiskCheckTest, AnUnreadableDriveIsToldAndDoesNotBlock) {
  gameAvailable_.reset();
  programAvailable_ = kRequiredDiskSpace - 1;
  EXPECT_FALSE(scope_.store.CheckInstallDiskSpace(nullptr));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].contentKey, "STRING_ERROR_INVALID_DISKSPACE");
  EXPECT_EQ(shown_[0].secondButtonKey, "STRING_CONFIRM");
  EXPECT_FALSE(shown_[0].continuation);
  EXPECT_EQ(requested_.size(), 1u);  // the program's drive was still checked

  programAvailable_.reset();
  shown_.clear();
  // With both drives unreadable the update check passes and shows one notice per drive.
  EXPECT_TRUE(scope_.store.CheckUpdateDiskSpace(nullptr));
  EXPECT_EQ(shown_.size(), 2u);
}

// Neither "continue" (1) nor a chosen "cancel" (0): the caller hears that
// no box could be shown.
TEST_F(DiskCheckTest, WithoutADialogTheQuestionIsAnsweredNotShown) {
  // With empty hooks no box can be shown, so the callback gets kBoxNotShown. It is preset to 1 so
  // a leftover value would be noticed.
  scope_.store.SetHooks(StoreHooks{});
  gameAvailable_ = 0;
  int32_t answer = 1;
  EXPECT_FALSE(scope_.store.CheckUpdateDiskSpace([&answer](int32_t result) { answer = result; }));
  EXPECT_EQ(answer, kBoxNotShown);
}

// The target name contains a space. Creating the folder is expected only when the install starts.
TEST_F(DiskCheckTest, AnInstallStartsOnlyWithRoomAndMakesTheGameFolder) {
  const std::string target = scope_.folder.File("game/Valdrenth Game");
  scope_.store.userFiles.settings.gamePath = ScopedStoreFolder::U16(target);
  struct Case {
    uint64_t game;
    bool enterGame;
    bool started;
  } cases[] = {
      {kRequiredDiskSpace - 1, true, false},
      {kRequiredDiskSpace, false, true},
      {kRequiredDiskSpace, true, true},
  };
  for (const Case& c : cases) {
    gameAvailable_ = c.game;
    // The flag is preset to the opposite value, so the check below proves StartInstall wrote the
    // caller's choice.
    scope_.store.flags.enterGameAfterFlow = !c.enterGame;
    requested_.clear();
    EXPECT_EQ(scope_.store.StartInstall(c.enterGame), c.started) << c.game;
    EXPECT_EQ(std::filesystem::is_directory(target), c.started) << c.game;
    EXPECT_EQ(requested_.size(), c.started ? 0u : 1u);
    // The flow was asked for, with the caller's request to enter the game.
    if (c.started) {
      EXPECT_EQ(scope_.store.flags.enterGameAfterFlow.load(), c.enterGame);
    }
  }
}

// Changing the folder updates the settings, adds a trailing "/" in GameFolder, and writes
// EnvConfig.json straight away, as the parsed file shows.
TEST_F(DiskCheckTest, AChangedGameFolderIsSavedAtOnce) {
  const std::string chosen = scope_.folder.File("elsewhere");
  std::filesystem::create_directories(scope_.folder.File("save"));  // as Init leaves it
  scope_.store.ChangeGameFolder(ScopedStoreFolder::U16(chosen));
  EXPECT_EQ(scope_.store.userFiles.SettingsCopy().gamePath, ScopedStoreFolder::U16(chosen));
  EXPECT_EQ(scope_.store.GameFolder(), chosen + "/");
  LauncherSettings saved;
  Json::Value root;
  std::string error;
  ASSERT_TRUE(ParseJson(scope_.folder.Read("save/EnvConfig.json"), root, error)) << error;
  SettingsFromJson(root, &saved);
  EXPECT_EQ(saved.gamePath, ScopedStoreFolder::U16(chosen));
}
