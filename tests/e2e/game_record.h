#pragma once
// The stand-in game's record, for the window tests whose launcher starts
// the game: a FIFO named by KVOR_RECORD (set in the test's environment,
// which the launcher and so the game inherit), opened before the launcher
// starts. Its first line says the game has started (its arguments, folder
// and process id), the later ones what the launcher sent its window. The
// game is ended with this object: it would otherwise stay up to ten
// minutes, holding the test's output open, so that ctest waits for it until
// its time-out.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

class GameRecord {
 public:
  explicit GameRecord(const std::string& path) {
    ::mkfifo(path.c_str(), 0600);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A writer of our own: the game opens and closes the FIFO for every
    // line, and without a writer the reader would see an end each time.
    if (fd_ >= 0) keepOpen_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::setenv("KVOR_RECORD", path.c_str(), 1);
  }
  ~GameRecord() {
    // A game the test never waited for may have started all the same.
    if (pid_ <= 0) WaitForStart(std::chrono::milliseconds(0));
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (keepOpen_ >= 0) ::close(keepOpen_);
    if (fd_ >= 0) ::close(fd_);
    ::unsetenv("KVOR_RECORD");
  }
  GameRecord(const GameRecord&) = delete;
  GameRecord& operator=(const GameRecord&) = delete;

  // The first record line, parsed; null when none came in |timeout|.
  Json::Value WaitForStart(std::chrono::milliseconds timeout) {
    Json::Value record = WaitFor([](const Json::Value& r) { return r.isMember("pid"); }, timeout);
    if (record.isMember("pid")) pid_ = static_cast<pid_t>(record["pid"].asInt64());
    return record;
  }

  // The next record line that satisfies |test| (earlier ones are passed);
  // null when none came in |timeout|.
  Json::Value WaitFor(const std::function<bool(const Json::Value&)>& test, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      ReadAvailable();
      for (size_t end = text_.find('\n'); end != std::string::npos; end = text_.find('\n')) {
        const std::string line = text_.substr(0, end);
        text_.erase(0, end + 1);
        Json::Value record;
        std::istringstream in(line);
        Json::CharReaderBuilder reader;
        std::string error;
        if (Json::parseFromStream(reader, in, &record, &error) && test(record)) return record;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return Json::Value();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return Json::Value();
    }
  }

 private:
  void ReadAvailable() {
    char buffer[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      text_.append(buffer, static_cast<size_t>(n));
  }

  int fd_ = -1;
  int keepOpen_ = -1;
  pid_t pid_ = -1;
  std::string text_;
};
