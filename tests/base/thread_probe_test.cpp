// The thread probe (tests/support/thread_probe.c), preloaded into a child
// program: a process that starts threads is noted once, with the test's name
// and its program; one that starts none is not; the threads it starts run as
// they would without it.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

// Runs the child with |threads| threads, the probe preloaded and its notes
// going to |log|; the child's exit status, or -1 when it did not run.
int RunChild(int threads, const std::string& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("LAUNCHER_THREAD_PROBE", 0) == 0 ||
        entry.rfind("ASAN_OPTIONS=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back(std::string("LD_PRELOAD=") + THREAD_PROBE_PATH);
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  env.push_back("LAUNCHER_THREAD_PROBE=" + log);
  env.push_back("LAUNCHER_THREAD_PROBE_TEST=Some/Suite.Case/3");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string count = std::to_string(threads);
  char* argv[] = {const_cast<char*>(THREAD_PROBE_CHILD), count.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, THREAD_PROBE_CHILD, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct ProbeCase {
  int threads;
  bool noted;
};

class ThreadProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ThreadProbeTest, NotesAProcessOnceWhenItStartsThreads) {
  TempFolder dir;
  const std::string log = dir.File("probe.log");
  ASSERT_EQ(RunChild(GetParam().threads, log), 0)
      << "the child's threads did not all start and run, or errno changed";
  if (!GetParam().noted) {
    EXPECT_FALSE(std::filesystem::exists(log)) << ReadFile(log);
    return;
  }
  const std::string program = std::filesystem::canonical(THREAD_PROBE_CHILD).string();
  EXPECT_EQ(ReadFile(log), "Some/Suite.Case/3\t" + program + "\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadProbeTest,
                         testing::Values(ProbeCase{0, false}, ProbeCase{1, true},
                                         ProbeCase{4, true}));

}  // namespace
