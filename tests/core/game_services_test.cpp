// The game's launch and instance test, the game-window list, and the store's
// repair, links and skin package choice.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include "platform/instance/instance_lock.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/game_window_list.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/core/flow/state.h"
#include "tests/core/store_fixture.h"
#include "tests/core/test_thread.h"
#include "tests/support/fifo_record.h"
#include "tests/support/scoped_env.h"
#include "ui/skin_archive.h"
#include "project/Launcher/core/launcher_messages.h"

namespace {

// Each row gives version, parameter, platform and the whole expected argv. "10077_0_1",
// "10078_0_1" and an empty version add the platform and "0|1" after the parameter. An older first
// number, two or four parts, a letter, a leading minus or an overflowing number leave only the
// executable and the parameter. An empty parameter is sent as "empty".
TEST(GameLaunchTest, ArgumentsFollowTheVersionRule) {
  const std::string folder = "/games/Valdrenth Game/";
  const std::string exe = folder + "KVOR.exe";
  struct Case {
    std::string version;
    std::string parameter;
    std::string platform;
    std::vector<std::string> argv;
  } cases[] = {
      {"10077_0_1", "0123456789abcdef0123456789abcdef", "win",
       {exe, "0123456789abcdef0123456789abcdef", "win", "0|1"}},
      {"10076_5_9", "d", "win", {exe, "d"}},
      {"", "d", "win", {exe, "d", "win", "0|1"}},
      {"10077_1", "d", "win", {exe, "d"}},
      {"10077_0_1", "", "win", {exe, "empty", "win", "0|1"}},
      {"10078_0_1", "d", "mac", {exe, "d", "mac", "0|1"}},
      {"10077_a_1", "d", "win", {exe, "d"}},
      {"-10077_0_1", "d", "win", {exe, "d"}},
      {"99999999999999999999999_0_1", "d", "win", {exe, "d"}},
      {"10077_0_1_2", "d", "win", {exe, "d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameLaunchArguments(folder, c.parameter, c.platform, c.version, 0), c.argv)
        << c.version;
  }
}

// XDG_RUNTIME_DIR points at a fresh temporary folder for these checks. With nothing held, the
// count is 0 and slot 0 is free; while the game's lock is held, the count is 1 and no slot is
// free.
TEST(GameLaunchTest, TheRunningGameHoldsTheOnlySlot) {
  TempFolder runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  std::vector<int32_t> free;
  EXPECT_EQ(CollectFreeGameSlots(&free), 0);
  EXPECT_EQ(free, std::vector<int32_t>{0});
  {
    platform::InstanceLock game(kGameInstanceName);
    ASSERT_TRUE(game.Acquire());
    EXPECT_TRUE(IsGameRunning());
    free.clear();
    EXPECT_EQ(CollectFreeGameSlots(&free), 1);
    EXPECT_TRUE(free.empty());
    // Testing did not take the lock from the game.
    platform::InstanceLock second(kGameInstanceName);
    EXPECT_FALSE(second.Acquire());
  }
  EXPECT_FALSE(IsGameRunning());
}

// A desktop of fake windows: ids that exist, those with the game property,
// those of the engine's class, and every message posted.
struct FakeDesktop {
  std::vector<GameWindow> alive;
  std::vector<GameWindow> withProperty;
  std::vector<GameWindow> ofClass;
  std::vector<std::pair<GameWindow, uint32_t>> posted;
  std::vector<GameWindow> activated;

  // The hooks capture this, so the desktop must outlive the list. Tests change the vectors after
  // SetHooks, and each later call of the list sees the new contents.
  GameWindowHooks Hooks() {
    GameWindowHooks hooks;
    hooks.findByProperty = [this] { return withProperty; };
    hooks.findByClass = [this] { return ofClass; };
    hooks.exists = [this](GameWindow w) {
      return std::find(alive.begin(), alive.end(), w) != alive.end();
    };
    // Only the window and the message are kept; the two message arguments are dropped, and every
    // post reports success.
    hooks.post = [this](GameWindow w, uint32_t message, uint64_t, int64_t) {
      posted.emplace_back(w, message);
      return true;
    };
    hooks.activate = [this](GameWindow w) {
      activated.push_back(w);
      return true;
    };
    return hooks;
  }
};

// Registering 11 twice keeps one entry, and 99 is refused because it is not alive. Once 11 leaves
// alive, the next registration drops it, leaving 12 and 13 in registration order.
TEST(GameWindowListTest, RegistrationListsAWindowOnceAndDropsDeadOnes) {
  FakeDesktop desktop;
  desktop.alive = {11, 12};
  GameWindowList list;
  list.SetHooks(desktop.Hooks());
  list.Register(11);
  list.Register(11);
  list.Register(99);  // not a window
  list.Register(12);
  EXPECT_EQ(list.Snapshot(), (std::vector<GameWindow>{11, 12}));
  desktop.alive = {12, 13};
  list.Register(13);
  EXPECT_EQ(list.Snapshot(), (std::vector<GameWindow>{12, 13}));
}

TEST(GameWindowListTest, MessagesArePostedToLiveWindowsOrTheEngineWindow) {
  FakeDesktop desktop;
  GameWindowList list;
  list.SetHooks(desktop.Hooks());
  // No window at all: nothing posted, no activation.
  EXPECT_EQ(list.PostToAll(kMsgGameEcho, 0, 0), 0);
  EXPECT_FALSE(list.ActivateFirst());

  // No window with the property: the first of the engine's class.
  desktop.alive = {30, 31};
  desktop.ofClass = {30, 31};
  // Two windows of the engine's class exist, but only the first gets the message. So the count is
  // 1, and window 30 is the one activated.
  EXPECT_EQ(list.PostToAll(kMsgPreDownloadActionReply, 0, 2), 1);
  EXPECT_TRUE(list.ActivateFirst());
  EXPECT_EQ(desktop.activated, std::vector<GameWindow>{30});

  // Windows found by their property; a dead listed one is skipped.
  desktop.posted.clear();
  desktop.activated.clear();
  desktop.alive = {40, 42};
  desktop.withProperty = {41, 40, 42};
  // Find picks up the property windows in the order given: 41, 40, 42. Because 41 is not alive,
  // two posts go out, to 40 and then 42, and 40 is activated as the first live window.
  list.Find();
  EXPECT_EQ(list.PostToAll(kMsgPreDownloadProgressReply, 5, 6), 2);
  EXPECT_EQ(desktop.posted,
            (std::vector<std::pair<GameWindow, uint32_t>>{{40, kMsgPreDownloadProgressReply},
                                                          {42, kMsgPreDownloadProgressReply}}));
  EXPECT_TRUE(list.ActivateFirst());
  EXPECT_EQ(desktop.activated, std::vector<GameWindow>{40});
}

class StoreGameTest : public testing::Test {
 protected:
  // Makes a game folder inside the fixture's folder, with a trailing slash and a save subfolder,
  // and sets it as the store's game path.
  void SetUp() override {
    ScopedStoreFolder& f = fixture_;
    game_ = f.folder.File("Valdrenth Game") + "/";
    std::filesystem::create_directories(game_ + "save");
    f.store.userFiles.SetGamePath(ScopedStoreFolder::U16(game_));
  }
  std::string Dir() const { return fixture_.folder.path(); }

  ScopedStoreFolder fixture_;
  std::string game_;
};

TEST_F(StoreGameTest, TheGameStartsInItsFolderWithItsArguments) {
  LauncherStore& store = fixture_.store;
  // The spawn recorder is linked in as the game's executable. When it runs with SPAWN_RECORD
  // naming the FIFO, it writes its working folder, its arguments and its open descriptors there.
  ASSERT_EQ(::symlink(SPAWN_RECORDER_PATH, (game_ + "KVOR.exe").c_str()), 0);
  ASSERT_EQ(::mkfifo((Dir() + "/fifo").c_str(), 0600), 0);
  ScopedEnv record("SPAWN_RECORD", Dir() + "/fifo");
  std::ofstream(game_ + "save/log.txt") << "old log";
  // With deleteGameLog set, a successful launch removes save/log.txt, as checked below. Version
  // 10077_0_1 selects the four-argument form.
  store.worker.deleteGameLog = true;
  store.worker.localGameVersion = "10077_0_1";
  store.channel.platformName = "mac";

  EXPECT_FALSE(store.gameServices().LaunchGame("abc", 1));  // only slot 0 is ever started
  ASSERT_TRUE(store.gameServices().LaunchGame("0123456789abcdef0123456789abcdef", 0));
  std::string text = ReadRecordFromFifo(Dir() + "/fifo");
  // The record shows the game ran in its canonical folder and got the parameter, "mac" and "0|1".
  // It also shows that only descriptors 0, 1 and 2 were open.
  std::string expected = "cwd=" + std::filesystem::canonical(game_).string() +
                         "\narg=0123456789abcdef0123456789abcdef\narg=mac\narg=0|1\nfds=0,1,2\nend\n";
  EXPECT_EQ(text, expected);
  EXPECT_FALSE(std::filesystem::exists(game_ + "save/log.txt"));

  std::filesystem::remove(game_ + "KVOR.exe");
  EXPECT_FALSE(store.gameServices().LaunchGame("abc", 0));  // no executable: not started, nothing thrown
}

// Repair removes version_map.txt and the renamed copy Data_alt.bytes and keeps Data.bytes. It does
// not follow the rename that points outside the game folder. It removes .tezpc under the temporary
// HOME but keeps HOME itself.
TEST_F(StoreGameTest, RepairForgetsTheVersionAndStartsAFullCheck) {
  LauncherStore& store = fixture_.store;
  ScopedEnv home("HOME", Dir() + "/home");
  std::filesystem::create_directories(Dir() + "/home/.tezpc/deep");
  std::ofstream(Dir() + "/home/.tezpc/deep/marker") << "x";
  std::ofstream(game_ + "version_map.txt") << "{}";
  std::ofstream(game_ + "Data_alt.bytes") << "alt";
  std::ofstream(game_ + "Data.bytes") << "main";
  std::ofstream(Dir() + "/outside.txt") << "keep";
  store.channel.renameMap = {{u"Data.bytes", u"Data_alt.bytes"},
                             {u"Other.bytes", u"../outside.txt"}};
  store.channel.gateConfig.DisableAutoEnterGame = false;
  store.flags.enterGameAfterFlow = true;

  std::vector<int32_t> flows;
  // The factory records the flow mode it is asked for and returns no state, so the repair's flow
  // is observed without running.
  store.stateMachine().SetFirstStateFactory([&flows](int32_t mode) {
    flows.push_back(mode);
    return std::unique_ptr<State>();
  });
  RegisteredTestThread worker(kThreadMisc);
  ASSERT_TRUE(worker.Start());
  store.gameServices().RepairGame();
  // The empty task queued after the repair means the repair's work on the misc thread is done
  // before the thread stops and the checks run.
  ASSERT_TRUE(RunOn(kThreadMisc, [] {}));
  worker.Stop();
  // Clearing the factory stops the store from holding a lambda that refers to the local flows
  // after the test ends.
  store.stateMachine().SetFirstStateFactory(nullptr);

  EXPECT_EQ(flows, std::vector<int32_t>{kGameFlow});
  // Repair clears enterGameAfterFlow even though auto-enter is allowed, so the check flow it
  // starts does not go on into the game.
  EXPECT_FALSE(store.flags.enterGameAfterFlow);
  EXPECT_FALSE(std::filesystem::exists(game_ + "version_map.txt"));
  EXPECT_FALSE(std::filesystem::exists(game_ + "Data_alt.bytes"));
  EXPECT_TRUE(std::filesystem::exists(game_ + "Data.bytes"));
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/outside.txt"));  // not inside the game folder
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/home/.tezpc"));
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/home"));
}

TEST_F(StoreGameTest, LinksOpenOnlyThroughTheLinkMapAndOnlyHttp) {
  LauncherStore& store = fixture_.store;
  // With PATH set to the test folder, xdg-open resolves to the spawn recorder, which reports its
  // arguments through the FIFO.
  ASSERT_EQ(::symlink(SPAWN_RECORDER_PATH, (Dir() + "/xdg-open").c_str()), 0);
  ASSERT_EQ(::mkfifo((Dir() + "/fifo").c_str(), 0600), 0);
  ScopedEnv path("PATH", Dir());
  ScopedEnv record("SPAWN_RECORD", Dir() + "/fifo");
  store.ui.linkMap = {{"Privacy", "https://example.com/privacy?lang=en&x=$(id)"},
                      {"Evil", "file:///etc/passwd"}};

  store.gameServices().OpenLink("Privacy", true);  // no main window yet: nothing
  store.relay().RegisterMainWindow(0x10);
  store.gameServices().OpenLink("", false);
  store.gameServices().OpenLink("Forum", true);    // not in the map
  store.gameServices().OpenLink("Evil", true);     // not http(s)
  store.gameServices().OpenLink("https://a b", false);
  store.gameServices().OpenLink("Privacy", true);
  // The first run of the opener is the one link that may open.
  std::string text = ReadRecordFromFifo(Dir() + "/fifo");
  EXPECT_NE(text.find("\narg=https://example.com/privacy?lang=en&x=$(id)\nfds="),
            std::string::npos)
      << text;
  store.relay().RegisterMainWindow(0);
}

// A zip of one member "which" holding |text|.
std::string MakeZip(const std::string& path, const std::string& text) {
  // The zip is written with minizip and then read back whole, so the same bytes can also be handed
  // over as an embedded package.
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  zipOpenNewFileInZip(zip, "which", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                      Z_DEFAULT_COMPRESSION);
  zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size()));
  zipCloseFileInZip(zip);
  zipClose(zip, nullptr);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the member "which" from the skin archive that is now open, naming the package that won, or
// returns "none" when it cannot be read.
std::string OpenedPackage() {
  std::string out;
  if (!ui::SkinArchive::ReadEntry(u"which", &out)) return "none";
  return out;
}

// Without resources.zip, PrepareSkinPackage returns false and opens the embedded zip. With it,
// PrepareSkinPackage copies the file to update/tmp_resources.zip (making the update folder), opens
// the copy and returns true.
TEST_F(StoreGameTest, ResourcesZipWinsThroughItsCopyElseTheEmbeddedPackage) {
  const std::string embedded = MakeZip(Dir() + "/embedded.zip", "embedded");
  SetEmbeddedSkinPackage(embedded.data(), embedded.size());

  EXPECT_FALSE(PrepareSkinPackage());
  EXPECT_EQ(OpenedPackage(), "embedded");

  // A first start: the update folder is not there yet (the worker makes it
  // on its first check, which may come after the window's skin is read).
  ASSERT_FALSE(std::filesystem::exists(Dir() + "/update"));
  MakeZip(Dir() + "/resources.zip", "disk");
  EXPECT_TRUE(PrepareSkinPackage());
  EXPECT_EQ(OpenedPackage(), "disk");
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/update/tmp_resources.zip"));
  // The package on disk can be replaced while the copy is open.
  std::filesystem::remove(Dir() + "/resources.zip");
  MakeZip(Dir() + "/resources.zip", "disk, newer");
  EXPECT_TRUE(PrepareSkinPackage());
  EXPECT_EQ(OpenedPackage(), "disk, newer");

  // A copy that cannot be replaced: the embedded package.
  ui::SkinArchive::Close();
  // Closing first lets the copy be removed. A folder in its place stops the copy from being made
  // again, so preparation falls back to the embedded package.
  std::filesystem::remove(Dir() + "/update/tmp_resources.zip");
  std::filesystem::create_directories(Dir() + "/update/tmp_resources.zip");
  EXPECT_FALSE(PrepareSkinPackage());
  EXPECT_EQ(OpenedPackage(), "embedded");
  ui::SkinArchive::Close();
  // Clears the embedded package, whose bytes live in a local string that ends with the test.
  SetEmbeddedSkinPackage(nullptr, 0);
}

}  // namespace
