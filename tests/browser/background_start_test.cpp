// The engine started beside the UI: the start returns at once, the outcome
// and the tasks that wait for the engine reach the UI thread, and an engine
// that never answers is given up at shutdown without waiting for its bound.
// Stand-ins for the engine are small shell programs on the same pipe pair.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "browser/cef_manager.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_thread.h"

namespace {

using jov_comp::CefManager;
using testing_support::OnUi;
using testing_support::UiThread;

constexpr auto kWait = std::chrono::seconds(30);

class BackgroundStartTest : public testing::Test {
 protected:
  void SetUp() override { saved_path_ = manager()->engine_path(); }
  void TearDown() override {
    OnUi([] { CefManager::GetInstance()->Shutdown(); });
    manager()->SetEnginePath(saved_path_);
  }
  static CefManager* manager() { return CefManager::GetInstance(); }

  // A stand-in engine with |body| after a line that records its pid.
  std::string Stub(const std::string& body) {
    const std::string path = temp_.File("engine.sh");
    std::ofstream(path) << "#!/bin/sh\necho $$ > '" << temp_.File("engine.pid") << "'\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }
  pid_t StubPid() {
    std::ifstream in(temp_.File("engine.pid"));
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  // Starts in the background on the UI thread; |outcome| gets what the
  // start reports and |ran| whether the task queued while starting ran.
  void Start(std::promise<bool>* outcome, std::promise<void>* ran, bool* starting) {
    *starting = OnUi([this, outcome, ran] {
      manager()->StartInBackground(temp_.File("cef_temp"), [outcome](bool started) { outcome->set_value(started); });
      manager()->RunWhenStarted([ran] { ran->set_value(); });
      return manager()->IsStarting() && !manager()->IsInitialized();
    });
  }

  TempFolder temp_;
  UiThread ui_;
  std::string saved_path_;
};

// An engine that answers its first question: the outcome and the waiting
// task arrive on the UI thread, and a task asked for afterwards runs at once.
TEST_F(BackgroundStartTest, AnAnsweringEngineRunsTheWaitingTasks) {
  // Answers Browser.getVersion, then ends when asked to close.
  manager()->SetEnginePath(Stub(
      "printf '{\"id\":0,\"result\":{\"product\":\"Stub/1\"}}\\000' >&4\n"
      "grep -qz Browser.close <&3\n"));
  std::promise<bool> outcome;
  std::promise<void> ran;
  bool starting = false;
  Start(&outcome, &ran, &starting);
  EXPECT_TRUE(starting);
  auto started = outcome.get_future();
  ASSERT_EQ(started.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(started.get());
  ASSERT_EQ(ran.get_future().wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(OnUi([] {
    bool now = false;
    manager()->RunWhenStarted([&now] { now = true; });
    return now && manager()->IsInitialized() && !manager()->IsStarting() && manager()->engine_pid() > 0;
  }));
}

// An engine that reads and never answers: the start stays pending, nothing
// waiting runs, and the shutdown ends it at once.
TEST_F(BackgroundStartTest, AHungEngineIsGivenUpAtShutdown) {
  manager()->SetEnginePath(Stub("exec cat <&3 >/dev/null\n"));
  std::promise<bool> outcome;
  std::promise<void> ran;
  bool starting = false;
  Start(&outcome, &ran, &starting);
  EXPECT_TRUE(starting);
  // Its pid is written once it runs: the start is then waiting on it.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (StubPid() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const pid_t stub = StubPid();
  ASSERT_GT(stub, 0) << "the stand-in engine never ran";
  EXPECT_TRUE(OnUi([] { return manager()->IsStarting(); }));
  OnUi([] { manager()->Shutdown(); });
  EXPECT_NE(::kill(stub, 0), 0) << "the hung engine outlived the shutdown";
  EXPECT_TRUE(OnUi([] { return !manager()->IsStarting() && !manager()->IsInitialized(); }));
  EXPECT_EQ(outcome.get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

// An engine that ends without answering: the start reports failure and the
// waiting tasks are dropped.
TEST_F(BackgroundStartTest, AnEngineThatEndsFailsTheStartAndDropsTheTasks) {
  manager()->SetEnginePath(Stub("exit 3\n"));
  std::promise<bool> outcome;
  std::promise<void> ran;
  bool starting = false;
  Start(&outcome, &ran, &starting);
  auto started = outcome.get_future();
  ASSERT_EQ(started.wait_for(kWait), std::future_status::ready);
  EXPECT_FALSE(started.get());
  EXPECT_TRUE(OnUi([] { return !manager()->IsStarting() && !manager()->IsInitialized() && manager()->engine_pid() == 0; }));
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

// A held start counts as starting, so web views made meanwhile wait for the
// engine; it is spawned at the release and its tasks run once it answers.
TEST_F(BackgroundStartTest, AHeldStartSpawnsTheEngineAtTheRelease) {
  manager()->SetEnginePath(Stub(
      "printf '{\"id\":0,\"result\":{\"product\":\"Stub/1\"}}\\000' >&4\n"
      "grep -qz Browser.close <&3\n"));
  std::promise<bool> outcome;
  std::promise<void> ran;
  bool starting = false;
  OnUi([] { manager()->HoldStart(); });
  Start(&outcome, &ran, &starting);
  EXPECT_TRUE(starting);
  OnUi([] { manager()->ReleaseStart(); });
  auto started = outcome.get_future();
  ASSERT_EQ(started.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(started.get());
  ASSERT_EQ(ran.get_future().wait_for(kWait), std::future_status::ready);
  EXPECT_GT(StubPid(), 0);
  EXPECT_TRUE(OnUi([] { return manager()->IsInitialized() && manager()->engine_pid() > 0; }));
}

// A held start given up by the shutdown never spawns the engine, reports
// nothing and drops its tasks; the next start is not held.
TEST_F(BackgroundStartTest, AHeldStartEndedByTheShutdownNeverSpawns) {
  manager()->SetEnginePath(Stub(
      "printf '{\"id\":0,\"result\":{\"product\":\"Stub/1\"}}\\000' >&4\n"
      "grep -qz Browser.close <&3\n"));
  std::promise<bool> held_outcome;
  std::promise<void> held_ran;
  bool starting = false;
  OnUi([] { manager()->HoldStart(); });
  Start(&held_outcome, &held_ran, &starting);
  EXPECT_TRUE(starting);
  OnUi([] {
    manager()->Shutdown();
    manager()->ReleaseStart();  // too late: nothing is held any more
  });
  EXPECT_EQ(StubPid(), 0) << "a held engine was spawned";
  EXPECT_TRUE(OnUi([] { return !manager()->IsStarting() && !manager()->IsInitialized(); }));
  EXPECT_EQ(held_outcome.get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(held_ran.get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  std::promise<bool> outcome;
  std::promise<void> ran;
  Start(&outcome, &ran, &starting);
  auto started = outcome.get_future();
  ASSERT_EQ(started.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(started.get());
  ASSERT_EQ(ran.get_future().wait_for(kWait), std::future_status::ready);
}

}  // namespace
