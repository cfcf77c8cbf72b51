#pragma once
// The stand-in game's record, for the window tests whose launcher starts
// the game: a FIFO named by KVOR_RECORD (set in the test's environment,
// which the launcher and so the game inherit), opened before the launcher
// starts. Its first line says the game has started (its arguments, folder
// and process id). The game is ended with this object: it would otherwise
// stay up to ten minutes, holding the test's output open, so that ctest
// waits for it until its time-out.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

class GameRecord {
 public:
  explicit GameRecord(const std::string& path) {
    ::mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::setenv("KVOR_RECORD", path.c_str(), 1);
  }
  ~GameRecord() {
    // A game the test never waited for may have started all the same.
    if (pid_ <= 0) ParseStart();
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (fd_ >= 0) ::close(fd_);
    ::unsetenv("KVOR_RECORD");
  }
  GameRecord(const GameRecord&) = delete;
  GameRecord& operator=(const GameRecord&) = delete;

  // The first record line, parsed; null when none came in |timeout|.
  Json::Value WaitForStart(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return Json::Value();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return Json::Value();
      // A writer came and went without a line: the game wrote nothing.
      if (!ReadAvailable() && (p.revents & POLLHUP) != 0) return Json::Value();
    }
    return ParseStart();
  }

 private:
  // Appends what the FIFO holds now; false when nothing was there.
  bool ReadAvailable() {
    char buffer[4096];
    bool read = false;
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      text_.append(buffer, static_cast<size_t>(n));
      read = true;
    }
    return read;
  }
  Json::Value ParseStart() {
    ReadAvailable();
    const size_t end = text_.find('\n');
    if (end == std::string::npos) return Json::Value();
    Json::Value record;
    std::istringstream in(text_.substr(0, end));
    Json::CharReaderBuilder reader;
    std::string error;
    if (!Json::parseFromStream(reader, in, &record, &error)) return Json::Value();
    if (record.isMember("pid")) pid_ = static_cast<pid_t>(record["pid"].asInt64());
    return record;
  }

  int fd_ = -1;
  pid_t pid_ = -1;
  std::string text_;
};
