/*
 * Checks that the usage-event records SendLauncherEvent builds on a worker thread carry two facts
 * as they are at sending time: whether the game instance lock is held and which language the UI
 * framework has loaded. The fixture installs an in-memory window backend and points
 * XDG_RUNTIME_DIR at a temporary folder. Each test binds the event sources to the system
 * environment and installs the services before sending, and the fake transport captures the
 * records.
 */
#include "project/Launcher/usage_event_sources.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/instance/instance_lock.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/services/events/system_usage_event_environment.h"
#include "tests/services/fake_event_services.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "ui/global_manager.h"

namespace {

// A store whose pre-download applies to the installed game, so a
// "pre_install" record asks whether the game runs.
class PreDownloadStore : public UsageEventStore {
 public:
  UsageEventStoreFacts UsageEventFacts() const override {
    UsageEventStoreFacts facts;
    facts.localGameVersion = "10077_0_2";
    facts.remoteGameVersion = "10077_0_2";
    facts.preDownloadVersion = "10077_0_3";
    facts.preDownloadComparison = 1;
    return facts;
  }
};

class UsageEventSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::InstallWindowBackend(&backend_); }
  // The framework is shut down before the window backend is removed, since it may still use that
  // backend.
  void TearDown() override {
    ui::GlobalManager::Shutdown();
    platform::InstallWindowBackend(nullptr);
  }

  // The launcher record of a player who starts the pre-download, built on a
  // worker thread as the launcher builds it.
  Json::Value PreInstallRecordFromWorker() {
    transport_.sent.clear();
    // Joining before reading guarantees the record is in the transport, and clearing first makes
    // OnlyRecord see just this one.
    std::thread worker([this] { SendLauncherEvent(&store_, "", "", "", "", "pre_install", false); });
    worker.join();
    return transport_.OnlyRecord();
  }

  platform::MemoryBackend backend_;
  TempFolder runtime_;
  // Members initialize in declaration order, so runtime_ already exists when its path is put into
  // the environment.
  ScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", runtime_.path()};
  PreDownloadStore store_;
  SystemUsageEventEnvironment environment_;
  FakeEventTransport transport_;
};

}  // namespace

TEST_F(UsageEventSourcesTest, RecordsCarryTheRunningGame) {
  BindUsageEventSources(&environment_);
  ScopedEventServices services(&store_, &environment_, &transport_);
  struct Case {
    bool gameRuns;
    const char* ifInstallPlay;
  } cases[] = {{false, "0"}, {true, "1"}, {false, "0"}};
  for (const Case& c : cases) {
    std::optional<platform::InstanceLock> game;
    if (c.gameRuns) {
      game.emplace(kGameInstanceName);
      ASSERT_TRUE(game->Acquire());
    }
    EXPECT_EQ(PreInstallRecordFromWorker()["if_install_play"].asString(), c.ifInstallPlay)
        << "game running: " << c.gameRuns;
  }
}

TEST_F(UsageEventSourcesTest, RecordsCarryTheLanguageTheFrameworkRunsWith) {
  BindUsageEventSources(&environment_);
  ScopedEventServices services(&store_, &environment_, &transport_);
  ui::GlobalManager::Startup(u"resources\\", nullptr, u"themes\\default", u"ko");
  EXPECT_EQ(PreInstallRecordFromWorker()["system_language"].asString(), "ko");

  // A language chosen but not yet loaded is not the one the UI shows.
  ui::GlobalManager::SetLanguage(u"th");
  EXPECT_EQ(PreInstallRecordFromWorker()["system_language"].asString(), "ko");
  ui::GlobalManager::ReloadSkin(std::u16string(), nullptr);
  EXPECT_EQ(PreInstallRecordFromWorker()["system_language"].asString(), "th");
}
