#pragma once
// The built launcher run as a separate process from a folder of its own: a
// copy of the program in "prog/" (its "save" folder lands beside it), its
// own XDG_RUNTIME_DIR (so the single-instance lock is the test's alone) and
// a pipe that carries the program's record lines to the test.

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/trace_tail.h"

extern char** environ;

// A folder holding one copy of the launcher and its surroundings.
class LauncherFolder {
 public:
  LauncherFolder() {
    std::filesystem::create_directories(folder_.File("prog"));
    std::filesystem::create_directories(folder_.File("run"));
    std::filesystem::permissions(folder_.File("run"), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(LAUNCHER_EXE, program());
  }
  std::string program() const { return folder_.File("prog/launcher.exe"); }
  std::string File(const std::string& name) const { return folder_.File(name); }
  bool Exists(const std::string& name) const { return folder_.Exists(name); }
  // Where the launcher writes its UI dump when asked (SIGUSR1).
  std::string dumpFile() const { return folder_.File("ui_dump.jsonl"); }
  // The launchers of this folder start the browser engine; without this
  // they run as on a machine that has none (most tests show no page, and
  // the engine's start costs a second of a core).
  void UseBrowserEngine() { browserEngine_ = true; }
  // The launchers of this folder start |path| as their browser engine.
  void UseBrowserEngine(const std::string& path) {
    browserEngine_ = true;
    enginePath_ = path;
  }

  // The environment a launcher of this folder runs with; |record| names the
  // record pipe or is empty.
  std::vector<std::string> Environment(const std::string& record) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      for (const char* drop : {"XDG_RUNTIME_DIR=", "LAUNCHER_RECORD=", "LAUNCHER_UI_DUMP=", "LAUNCHER_BROWSER_ENGINE=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "LANG=",
                               "LC_ALL=", "http_proxy=", "https_proxy=", "HTTPS_PROXY=", "ALL_PROXY=", "all_proxy=",
                               "no_proxy=", "NO_PROXY="}) {
        if (entry.rfind(drop, 0) == 0) entry.clear();
      }
      if (!entry.empty()) env.push_back(entry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + folder_.File("run"));
    env.push_back("XDG_CONFIG_HOME=" + folder_.File("config"));
    // The carried fonts are installed into the user's font folder.
    env.push_back("XDG_DATA_HOME=" + folder_.File("data"));
    env.push_back("LANG=C");
    // The launcher's built-in servers are real hosts: every request to them
    // goes to a closed local port and fails at once, so no test waits on the
    // machine's name service or network; local servers are reached directly.
    env.push_back("http_proxy=http://127.0.0.1:9");
    env.push_back("https_proxy=http://127.0.0.1:9");
    env.push_back("no_proxy=127.0.0.1,localhost");
    if (!record.empty()) env.push_back("LAUNCHER_RECORD=" + record);
    env.push_back("LAUNCHER_UI_DUMP=" + dumpFile());
    if (!browserEngine_) env.push_back("LAUNCHER_BROWSER_ENGINE=" + folder_.File("no-browser-engine"));
    if (!enginePath_.empty()) env.push_back("LAUNCHER_BROWSER_ENGINE=" + enginePath_);
    return env;
  }

 private:
  TempFolder folder_;
  bool browserEngine_ = false;
  std::string enginePath_;
};

class LauncherProcess {
 public:
  // Starts the launcher of |folder| with |arguments|; with |recorded| its
  // record lines come through a pipe the test reads.
  LauncherProcess(const LauncherFolder& folder, std::vector<std::string> arguments, bool recorded) {
    std::string record;
    if (recorded) {
      record = folder.File("record." + std::to_string(++counter_));
      ::mkfifo(record.c_str(), 0600);
      // Opened before the program starts, so its writer finds a reader.
      recordFd_ = ::open(record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      recordPath_ = record;
    }
    saveFolder_ = folder.File("prog/save");
    arguments.insert(arguments.begin(), folder.program());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = folder.Environment(record);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~LauncherProcess() {
    if (trace_tail::TestFailed()) PrintTrace();
    if (pid_ > 0 && !exitCode_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (recordFd_ >= 0) ::close(recordFd_);
    ReleaseRecord();
  }

  // For a program that restarts itself (the self-update): its new process
  // writes on into the same record, which the test holds open meanwhile,
  // so that the record does not end between the two.
  void HoldRecord() {
    if (recordHold_ < 0 && !recordPath_.empty())
      recordHold_ = ::open(recordPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  // Lets the record end with the program that writes it.
  void ReleaseRecord() {
    if (recordHold_ >= 0) ::close(recordHold_);
    recordHold_ = -1;
  }
  // From here on this object is the restarted process |restarted|, a child
  // of the test's (its subreaper) once its parent has ended.
  void Follow(pid_t restarted) {
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = restarted;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    exitCode_.reset();
  }

  bool started() const { return pid_ > 0 && pidfd_ >= 0; }
  pid_t pid() const { return pid_; }

  // Waits for the process to end; its exit code, or nothing when it did not
  // end in |timeout| (or died of a signal: -signal).
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
    if (!exitCode_) exitCode_ = ReapWhenEnded(pidfd_, pid_, timeout);
    return exitCode_;
  }
  // The same for another child of the test's.
  static std::optional<int> WaitForChild(pid_t pid, std::chrono::milliseconds timeout) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const std::optional<int> code = ReapWhenEnded(pidfd, pid, timeout);
    if (pidfd >= 0) ::close(pidfd);
    return code;
  }

  // Reads record lines until one satisfies |match| (true) or |timeout|
  // passes or the record ends (false). Every line read is kept in lines().
  bool WaitForLine(const std::function<bool(const std::string&)>& match,
                   std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (next_ < lines_.size()) {
        if (match(lines_[next_++])) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || recordFd_ < 0) return false;
      pollfd p{recordFd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      if (ReadChunk() == 0 && (p.revents & POLLHUP)) return false;  // the program closed its record
    }
  }
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    return WaitForLine([&line](const std::string& seen) { return seen == line; }, timeout);
  }
  // Every line of the record up to its end.
  std::vector<std::string> ReadToEnd(std::chrono::milliseconds timeout) {
    WaitForLine([](const std::string&) { return false; }, timeout);
    return lines_;
  }
  const std::vector<std::string>& lines() const { return lines_; }

  // The end of the launcher's record (with what it wrote since the test
  // last read it) and of its download trace, for a failed test's output.
  void PrintTrace() {
    for (pollfd p{recordFd_, POLLIN, 0}; recordFd_ >= 0 && ::poll(&p, 1, 0) > 0 && ReadChunk() > 0;) {
    }
    trace_tail::Print("the launcher's record (pid " + std::to_string(pid_) + ")", lines_);
    trace_tail::PrintFile("the launcher's download trace", saveFolder_ + "/dltrace.log");
  }

 private:
  static std::optional<int> ReapWhenEnded(int pidfd, pid_t pid, std::chrono::milliseconds timeout) {
    pollfd p{pidfd, POLLIN, 0};
    if (pidfd < 0 || ::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // Reads what the record pipe holds into lines(); the bytes read.
  ssize_t ReadChunk() {
    char buffer[4096];
    const ssize_t n = ::read(recordFd_, buffer, sizeof(buffer));
    if (n <= 0) return n;
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    return n;
  }

  static inline int counter_ = 0;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int recordFd_ = -1;
  std::string recordPath_;
  std::string saveFolder_;
  int recordHold_ = -1;
  std::optional<int> exitCode_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::string partial_;
};
