// Shared pieces of the download manager's tests: a host that records what the
// manager tells it, and pumping until a callback has arrived.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "project/Launcher/services/download/download_manager.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

extern char** environ;

class RecordingHost : public DownloadHost {
 public:
  std::string caFile;
  std::string saveFolder;
  SpeedLimitSetting limits[2];

  std::string CaFile() override { return caFile; }
  std::string SaveFolder() override { return saveFolder; }
  SpeedLimitSetting SpeedLimit(int mode) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return limits[mode == 1 ? 1 : 0];
  }
  void SetLimit(int mode, SpeedLimitSetting setting) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits[mode == 1 ? 1 : 0] = setting;
  }
  // The job's events, recorded as (event, first figure, second figure).
  enum Event : uint32_t { kSpeed = 1, kProgress, kPaused, kCheckProgress };
  void OnDownloadSpeed(int64_t secondsLeft, int64_t bytesPerSecond) override {
    Record(kSpeed, secondsLeft, bytesPerSecond);
  }
  void OnDownloadProgress(int64_t total, int64_t downloaded) override {
    Record(kProgress, total, downloaded);
  }
  void OnDownloadPaused(bool paused) override { Record(kPaused, 0, paused ? 1 : 0); }
  void OnFilesCheckProgress(int percent) override { Record(kCheckProgress, 0, percent); }
  void Record(uint32_t event, int64_t w, int64_t l) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.emplace_back(event, w, l);
      times_.push_back(std::chrono::steady_clock::now());
    }
    posted_.notify_all();
  }
  // Waits until an event of this kind (and, when given, these
  // parameters) has been recorded; false when none came within the bound.
  bool WaitForMessage(uint32_t msg, std::optional<std::pair<int64_t, int64_t>> params = {},
                      int boundSeconds = 60) {
    std::unique_lock<std::mutex> lock(mutex_);
    return posted_.wait_for(lock, std::chrono::seconds(boundSeconds), [&] {
      for (const auto& m : messages_)
        if (std::get<0>(m) == msg &&
            (!params || (std::get<1>(m) == params->first && std::get<2>(m) == params->second)))
          return true;
      return false;
    });
  }
  std::vector<std::tuple<uint32_t, int64_t, int64_t>> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  // When each of Messages() was recorded.
  std::vector<std::chrono::steady_clock::time_point> Times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return times_;
  }
  bool HasMessage(uint32_t msg, int64_t w, int64_t l) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : messages_)
      if (m == std::make_tuple(msg, w, l)) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::tuple<uint32_t, int64_t, int64_t>> messages_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

struct FileOutcome {
  bool called = false;
  int calls = 0;
  int32_t result = 99;
  std::string urlPath;
  std::string message;

  FileDoneCallback Callback() {
    return [this](int32_t, int32_t r, std::string path, std::string text) {
      called = true;
      ++calls;
      result = r;
      urlPath = std::move(path);
      message = std::move(text);
    };
  }
};

// Pumps as the worker's tick does until `done` holds; false when it never
// does within the bound (a hung transfer fails the test instead of hanging it).
inline bool PumpUntil(DownloadManager& manager, const std::function<bool()>& done,
                      int boundSeconds = 120) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > bound) return false;
    manager.PumpTransfers();
  }
  return true;
}

// A file the test server serves under "/m/": its pattern content's digest
// and where the download puts it are filled in by ServeFiles.
struct ServedFile {
  std::string name;
  int64_t size = 0;
  std::string md5;
  std::string local;
};

// Serves every file's pattern content (seeds |seed| + 1 on) under "/m/",
// slowed by |fault| when given, to be downloaded into |dir|'s "game/".
inline void ServeFiles(testsrv::TestServer& server, const TempFolder& dir,
                       std::vector<ServedFile>& files, uint32_t seed,
                       const testsrv::Fault* fault = nullptr) {
  for (ServedFile& f : files) {
    auto content = testsrv::MakePatternContent(f.size, ++seed);
    f.md5 = testsrv::ContentMd5(*content);
    f.local = dir.Join("game/" + f.name);
    server.AddFile("/m/" + f.name, content);
    if (fault != nullptr) server.SetFault("/m/" + f.name, *fault);
  }
}

// Queues every file of |files| from |mirrors|; each file's outcome goes to
// its place in |outcomes| when given.
inline void QueueFiles(DownloadManager& manager, const std::vector<ServedFile>& files,
                       const std::vector<std::string>& mirrors,
                       std::vector<FileOutcome>* outcomes = nullptr) {
  for (size_t i = 0; i < files.size(); ++i) {
    manager.DownloadFile({.urlPath = files[i].name,
                          .localFile = files[i].local,
                          .md5 = files[i].md5,
                          .size = files[i].size,
                          .mirrors = mirrors,
                          .onDone = outcomes ? (*outcomes)[i].Callback() : FileDoneCallback()});
  }
}

#ifdef DOWNLOAD_CHILD_PATH
// Starts the download child (see download_child.cpp) with |args|, in this
// process's environment plus |env| ("NAME=value" each, in place of a variable
// of that name); -1 when it could not be started.
inline pid_t SpawnChild(const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(DOWNLOAD_CHILD_PATH));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
      return entry.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
    });
    if (!replaced) envp.push_back(*e);
  }
  for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, DOWNLOAD_CHILD_PATH, nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}
#endif

// The child's wait status once it has ended; -1 when it cannot be waited for.
inline int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}
