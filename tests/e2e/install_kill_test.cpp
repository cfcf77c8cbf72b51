// An install killed at each of its phases and started again: the restart
// fetches and reads back only what the kill left undone, and a good run
// clears the temporary files that killed runs leave behind.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/download/file_md5.h"
#include "tests/e2e/worker_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using publisher::kGameVersion1;

// Runs the child that installs into |root| until |phase| and kills itself;
// how it ended, as waitpid gives it.
int RunKilledInstall(const std::string& root, const std::string& phase) {
  std::vector<std::string> args = {INSTALL_KILL_CHILD, root, phase};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A process that has ended: its id names no running process (a leftover's
// writer).
pid_t EndedProcessId() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "left";
}

struct Restart {
  FlowEnd end;
  int64_t fetched = 0;   // bytes of the game's files served
  int64_t mapBytes = 0;  // bytes of the version map served
  int64_t hashed = 0;    // bytes read back from files to hash them
};

class InstallKillTest : public ::testing::Test {
 protected:
  InstallKillTest()
      : runtime_("XDG_RUNTIME_DIR", root_.File("run")), home_("HOME", root_.File("home")) {
    if (const char* display = std::getenv("DISPLAY")) {
      display_ = display;
      ::unsetenv("DISPLAY");
    }
    fs::create_directories(root_.File("run"));
    fs::create_directories(root_.File("home"));
  }
  ~InstallKillTest() override {
    if (h_) h_->Stop();
    h_.reset();
    if (!display_.empty()) ::setenv("DISPLAY", display_.c_str(), 1);
  }

  void KillAt(const std::string& phase) {
    const int status = RunKilledInstall(root_.path(), phase);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << phase << ": the child ended with " << status;
  }

  // Starts the launcher again in the same folders and installs the game.
  Restart InstallAgain() {
    h_ = std::make_unique<WorkerHarness>(std::string(), std::string(), root_.path());
    h_->UseRealFlowEnds();
    h_->InstallLauncher(publisher::kLauncherVersionOld);
    h_->publisher().ServeLauncherVersion(publisher::kLauncherVersionOld);
    h_->publisher().ServeGameVersion(kGameVersion1);
    h_->Start();
    Restart r;
    EXPECT_TRUE(h_->WaitForFlowEnd(&r.end));  // the launcher's own check
    const size_t mark = h_->RequestCount();
    const int64_t hashedBefore = HashedFileBytes();
    r.end = h_->CheckGame();
    r.hashed = HashedFileBytes() - hashedBefore;
    const auto requests = h_->publisher().Requests();
    for (size_t i = mark; i < requests.size(); ++i) {
      if (requests[i].path == "/dlc/version_map.txt") {
        r.mapBytes += requests[i].bytesSent;
      } else if (requests[i].path.rfind("/dlc/", 0) == 0) {
        r.fetched += requests[i].bytesSent;
      }
    }
    return r;
  }

  int64_t GameBytes() const {
    int64_t total = 0;
    for (const auto& [name, record] : h_->content().gameFiles.at(kGameVersion1))
      total += record.size;
    return total;
  }

  void ExpectGameInstalled() {
    for (const auto& [name, record] : h_->content().gameFiles.at(kGameVersion1))
      EXPECT_EQ(FileMd5Hex(h_->gameFolder() + name), record.md5) << name;
    EXPECT_TRUE(fs::exists(h_->gameFolder() + "version_map.txt"));
  }

  TempFolder root_;
  ScopedEnv runtime_;
  ScopedEnv home_;
  std::string display_;
  std::unique_ptr<WorkerHarness> h_;
};

// Per phase of the install: what the restart may fetch and read back. A
// restart reads back only the bytes a resumed download had before the kill
// and the fetched map (a game folder without its map is listed and every
// file in it hashed, unless a check of it still holds); a file moved into
// place keeps its proof, so none of them is hashed again.
struct KillCase {
  const char* phase;
  bool fetchesPart;  // a download was cut: the rest of it is fetched
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.phase; }

class InstallKillPhaseTest : public InstallKillTest,
                             public ::testing::WithParamInterface<KillCase> {};

TEST_P(InstallKillPhaseTest, RestartFetchesAndReadsOnlyWhatTheKillLeftUndone) {
  const KillCase c = GetParam();
  KillAt(c.phase);
  const Restart r = InstallAgain();
  ASSERT_EQ(r.end.typeId, kEnterGameStateId) << r.end.errorText << r.end.detail;
  const int64_t total = GameBytes();
  std::printf("[ restart after a kill at %s: fetched %lld of %lld B, hashed %lld B ]\n", c.phase,
              static_cast<long long>(r.fetched), static_cast<long long>(total),
              static_cast<long long>(r.hashed));
  if (c.fetchesPart) {
    EXPECT_GT(r.fetched, 0);
    EXPECT_LT(r.fetched, total);
    // What was there before the kill is read back, nothing more.
    EXPECT_LE(r.hashed, total - r.fetched + r.mapBytes);
  } else {
    EXPECT_EQ(r.fetched, 0);
    EXPECT_LE(r.hashed, r.mapBytes);
  }
  ExpectGameInstalled();
}

INSTANTIATE_TEST_SUITE_P(Phases, InstallKillPhaseTest,
                         ::testing::Values(KillCase{"transfer", true},
                                           KillCase{"last_byte", false},
                                           KillCase{"move_half", false},
                                           KillCase{"map_written", false}),
                         [](const auto& info) { return std::string(info.param.phase); });

// Temporary files of the program's writers that killed runs left (their
// process has ended) go with the next good run, with the empty folders the
// downloads made; a look-alike of another name, a temporary of a running
// process and the game's own files stay.
TEST_F(InstallKillTest, TheNextGoodRunClearsTheTemporariesOfKilledRuns) {
  KillAt("move_half");
  const std::string ended = std::to_string(EndedProcessId());
  const std::string running = std::to_string(::getppid());
  const std::string game = root_.File("game/");
  const std::string update = root_.File("app/update/");
  const std::vector<std::string> leftovers = {
      game + "tmp_version_map.txt.tmp" + ended + "_5",
      game + "Data/level0.assets.tmp" + ended + "_0",
      update + "apply_list.txt.tmp" + ended + "_49",
      update + "Emptied/Deeper/big_380.assets.cfg.tmp" + ended + "_4",
  };
  const std::vector<std::string> kept = {
      game + "notes.tmp",
      game + "Data/cache.tmp12",
      game + "Data/cache.tmp" + ended + "_x",
      game + "save/slot.tmp" + ended + "_1",
      update + "apply_list.txt.tmp" + running + "_7",
  };
  for (const auto& path : leftovers) Touch(path);
  for (const auto& path : kept) Touch(path);

  const Restart r = InstallAgain();
  ASSERT_EQ(r.end.typeId, kEnterGameStateId) << r.end.errorText << r.end.detail;
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_FALSE(fs::exists(update + "Emptied"));
  EXPECT_FALSE(fs::exists(update + "Data"));
  ExpectGameInstalled();
}

// A first install (no run before it was killed) clears the temporaries of
// ours it finds in the folders it owns as the later runs do, and nothing
// else: a game's own file named like one, but not by our writers' pattern,
// stays.
TEST_F(InstallKillTest, AFirstGoodInstallClearsOurTemporaries) {
  const std::string ended = std::to_string(EndedProcessId());
  const std::string game = root_.File("game/");
  const std::string update = root_.File("app/update/");
  const std::vector<std::string> leftovers = {
      game + "Data/x.cfg.tmp" + ended + "_3",
      game + "tmp_version_map.txt.tmp" + ended + "_0",
      update + "apply_list.txt.tmp" + ended + "_12",
  };
  const std::vector<std::string> kept = {
      game + "Data/cache.tmp0" + ended + "_1",  // not a number our writers write
      game + "Data/cache.tmp" + ended + "_01",
      game + "Data/cache.tmp99999999_1",        // no process has such an id
  };
  for (const auto& path : leftovers) Touch(path);
  for (const auto& path : kept) Touch(path);

  const Restart r = InstallAgain();
  ASSERT_EQ(r.end.typeId, kEnterGameStateId) << r.end.errorText << r.end.detail;
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  ExpectGameInstalled();
}

}  // namespace
