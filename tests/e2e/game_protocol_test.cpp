// The game protocol between two processes on the display: the stand-in game
// registers its window with a launcher window of this process, asks the
// pre-download questions and the echo, and the store answers through its
// game-window list, posting only.

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "platform/clock/clock.h"
#include "platform/message/message_api.h"
#include "platform/process/process.h"
#include "platform/window/window_api.h"
#include "platform/x11/x11_backend.h"
#include "project/Launcher/core/foreign_game_windows.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "tests/support/temp_folder.h"
#include "tests/core/test_thread.h"

namespace {

// The messages LauncherProc has recorded. SetUp points it at the fixture's list before the window
// exists, and TearDown clears it, so no message is recorded outside a test.
std::vector<uint32_t>* g_seen = nullptr;

// Each launcher message is recorded, then handed to the store's game services, which answer by
// posting. Returning 0 marks it handled. Every other message, or any message while no list is set,
// goes to the default procedure.
platform::LRESULT LauncherProc(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                               platform::LPARAM lParam) {
  if (g_seen && IsLauncherMessage(message)) {
    g_seen->push_back(message);
    LauncherStore::GetInstance().gameServices().HandleGameMessage(message, wParam, lParam);
    return 0;
  }
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// Dispatches everything queued, then checks |done|, then blocks until new input or the deadline.
// Once the wait gives up, |done| gets one last look, so a condition met by the final batch still
// counts. The deadline is 20 * 1000 * 1000 microseconds, that is 20 seconds from the call.
bool PumpUntil(const std::function<bool()>& done) {
  const int64_t deadline = platform::NowMicroseconds() + int64_t{20} * 1000 * 1000;
  for (;;) {
    platform::MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::DispatchMessage(&msg);
    }
    if (done()) return true;
    if (!platform::WaitForQueueInput(deadline)) return done();
  }
}

// One JSON value per line of the record; a line that fails to parse is skipped. A file that cannot
// be opened gives an empty list.
std::vector<Json::Value> ReadRecords(const std::string& path) {
  std::vector<Json::Value> records;
  std::ifstream in(path);
  std::string line;
  Json::CharReaderBuilder reader;
  while (std::getline(in, line)) {
    Json::Value value;
    std::string error;
    std::istringstream text(line);
    if (Json::parseFromStream(reader, text, &value, &error)) records.push_back(value);
  }
  return records;
}

class GameProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display (the tests run on a display of their own)";
    ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    ::setenv("KVOR_RECORD", dir_.File("record.jsonl").c_str(), 1);
    // The backend must be installed before any class, window or property call below, and it stays
    // installed until TearDown removes it.
    backend_ = platform::x11::X11Backend::Open(platform::x11::X11Backend::Options{});
    ASSERT_NE(backend_, nullptr);
    platform::InstallWindowBackend(backend_.get());
    g_seen = &seen_;
    platform::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &LauncherProc;
    windowClass.lpszClassName = u"LauncherProtocolTest";
    platform::RegisterClass(windowClass);
    // Created after g_seen is set, so even the earliest launcher message reaching this window is
    // recorded.
    hwnd_ = platform::CreateWindowEx(0, u"LauncherProtocolTest", u"Launcher", 0, 0, 0, 32, 32,
                                     nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // The window carries the launcher instance property, whose value is its own handle.
    ASSERT_TRUE(platform::SetProp(hwnd_, kLauncherInstanceNameW, reinterpret_cast<uintptr_t>(hwnd_)));
    store_.gameServices().gameWindows().SetHooks(MakeForeignGameWindowHooks());
    store_.gameServices().OnGameRegister(0);  // an empty list to begin with
    ASSERT_TRUE(worker_.Start());
  }
  void TearDown() override {
    if (game_ > 0) {
      ::kill(game_, SIGCONT);
      ::kill(game_, SIGKILL);
      platform::WaitProcess(game_);
    }
    // Teardown runs in roughly the reverse order of SetUp: the worker stops before the hooks go
    // and the window is destroyed, and the backend is uninstalled last.
    worker_.Stop();
    store_.gameServices().gameWindows().SetHooks({});
    if (hwnd_) platform::DestroyWindow(hwnd_);
    platform::InstallWindowBackend(nullptr);
    backend_.reset();
    g_seen = nullptr;
  }
  size_t Count(uint32_t message) const {
    size_t n = 0;
    for (uint32_t m : seen_) n += m == message;
    return n;
  }

  TempFolder dir_;
  std::unique_ptr<platform::x11::X11Backend> backend_;
  platform::HWND hwnd_ = nullptr;
  std::vector<uint32_t> seen_;
  // The process-wide store, shared with LauncherProc through the same GetInstance call.
  LauncherStore& store_ = LauncherStore::GetInstance();
  RegisteredTestThread worker_{kThreadMisc};
  pid_t game_ = -1;
};

TEST_F(GameProtocolTest, TheGameRegistersOnceAndGetsEveryAnswerPosted) {
  platform::SpawnOptions options;
  options.workingFolder = dir_.path();
  options.detach = false;
  ASSERT_TRUE(platform::SpawnProcess({STAND_IN_GAME_PATH}, options, &game_, nullptr));
  // The game's second echo comes once it has recorded the four answers.
  ASSERT_TRUE(PumpUntil([this] { return Count(kMsgGameEcho) >= 2; }));
  EXPECT_EQ(Count(kMsgGameRegister), 2u);
  EXPECT_TRUE(IsGameRunning());

  std::vector<Json::Value> records = ReadRecords(dir_.File("record.jsonl"));
  uint64_t gameWindow = 0;
  std::vector<std::pair<uint32_t, int64_t>> answers;
  for (const Json::Value& r : records) {
    if (r["event"] == "window") gameWindow = r["window"].asUInt64();
    if (r["event"] == "message") answers.emplace_back(r["message"].asUInt(), r["lParam"].asInt64());
  }
  ASSERT_NE(gameWindow, 0u);
  // The store's list holds exactly one window: the one the game recorded as its own.
  EXPECT_EQ(store_.gameServices().gameWindows().Snapshot(), std::vector<GameWindow>{gameWindow});
  // No pre-download panel: no status, no progress, no speed; the echo.
  std::vector<std::pair<uint32_t, int64_t>> expected = {
      {kMsgPreDownloadProgressReply, 0}, {kMsgPreDownloadStateReply, 0},
      {kMsgPreDownloadActionReply, 0}, {kMsgGameEcho, 0}};
  // Any answers past the expected four must be echoes. They are checked, then cut off, so that the
  // first four are compared in order.
  ASSERT_GE(answers.size(), expected.size());
  // The launcher also answers the game's closing echo, perhaps already.
  for (size_t i = expected.size(); i < answers.size(); ++i) EXPECT_EQ(answers[i].first, kMsgGameEcho);
  answers.resize(expected.size());
  EXPECT_EQ(answers, expected);
  EXPECT_TRUE(store_.gameServices().ActivateGameWindow());

  // A game that does not run its loop never holds the worker up.
  ASSERT_EQ(::kill(game_, SIGSTOP), 0);
  // Fifty posts to a stopped game. The empty task below only completes if posting never blocked
  // the worker thread.
  for (int i = 0; i < 50; ++i) store_.gameServices().PostToGameWindows(kMsgPreDownloadProgressReply, 1, 2);
  EXPECT_TRUE(RunOn(kThreadMisc, [] {}));
  ::kill(game_, SIGCONT);

  // Once the game has ended, its window is gone from the list and nothing is
  // posted to it.
  ::kill(game_, SIGTERM);
  // SIGTERM ends the game with status 0, and game_ is reset so TearDown does not signal a reaped
  // id.
  EXPECT_EQ(platform::WaitProcess(game_), 0);
  game_ = -1;
  EXPECT_FALSE(IsGameRunning());
  // Registering again rebuilds the list, which drops the ended game's window.
  store_.gameServices().OnGameRegister(0);
  EXPECT_TRUE(store_.gameServices().gameWindows().Snapshot().empty());
  // PostToAll returns how many windows it posted to; an empty list gives 0.
  EXPECT_EQ(store_.gameServices().gameWindows().PostToAll(kMsgGameEcho, 0, 0), 0);
  EXPECT_FALSE(store_.gameServices().ActivateGameWindow());
}

}  // namespace
