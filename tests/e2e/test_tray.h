// The test tray (tests/support's tray manager) as a child process, recording
// what it sees to a file, a line each: "ready <tray>", "dock <icon>",
// "undock <icon>", "balloon <icon> <id> <text>".
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "tests/e2e/launcher_window_driver.h"
#include "tests/e2e/served_launcher_test.h"
#include "tests/support/read_file.h"

class TestTray {
 public:
  explicit TestTray(const std::string& log) : log_(log) {
    platform::SpawnOptions options;
    options.detach = false;
    platform::SpawnProcess({TRAY_MANAGER_PATH, "--output", log_}, options, &pid_, nullptr);
  }
  ~TestTray() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    platform::WaitProcess(pid_);
  }
  TestTray(const TestTray&) = delete;
  TestTray& operator=(const TestTray&) = delete;

  // The first recorded line that starts with |prefix|, once there is one.
  std::optional<std::string> WaitFor(const std::string& prefix,
                                     std::chrono::milliseconds timeout = window_driver::kStartTimeout) {
    std::optional<std::string> found;
    window_driver::WaitForFile(
        log_,
        [&](const std::string& text) {
          for (const std::string& line : Lines(text)) {
            if (line.rfind(prefix, 0) == 0) {
              found = line;
              return true;
            }
          }
          return false;
        },
        timeout);
    return found;
  }
  std::vector<std::string> Record() const { return Lines(ReadFile(log_)); }

  // The complete lines of |text|.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

 private:
  std::string log_;
  pid_t pid_ = 0;
};
