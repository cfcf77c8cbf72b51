#pragma once
// A window test against the local publisher serving this very launcher
// program: the launcher finds itself current and does not replace itself
// while it is watched. Stub programs (the desktop's opener, the sound
// player) stand first on PATH for the launchers a test starts.

#include <gtest/gtest.h>
#include <json/json.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tests/e2e/launcher_window_driver.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/content_cache.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"

namespace window_driver {

// Waits until |ready| holds for the text of the file at |path|, woken by
// the file's changes (another process writes it); false on time-out.
inline bool WaitForFile(const std::string& path, const std::function<bool(const std::string&)>& ready,
                        std::chrono::milliseconds timeout) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  const std::string folder = std::filesystem::path(path).parent_path();
  const bool watched = inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) >= 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool done = false;
  while (watched && !(done = ready(ReadFile(path)))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  ::close(watch);
  return done;
}

// Waits until the file at |path| holds a line (the opener, another
// process, writes it); its text then.
inline std::string WaitForLineIn(const std::string& path, std::chrono::milliseconds timeout) {
  WaitForFile(path, [](const std::string& text) { return text.find('\n') != std::string::npos; }, timeout);
  return ReadFile(path);
}

class ServedLauncherTest : public LauncherWindowTest {
 protected:
  // Serves the content (made once for this build's tests, shared), points the launcher's setting file at
  // the publisher and gives it the served launcher's version map. The
  // launcher has run before: |closeToHide| is the close choice it saved.
  void ServeThisLauncher(bool closeToHide) {
    std::string error;
    ASSERT_TRUE(publisher::ContentCache::ForThisBuild().Get(LAUNCHER_EXE, &generated_, &error)) << error;
    publisher_ = std::make_unique<publisher::LocalPublisher>(generated_);
    ASSERT_TRUE(publisher_->Start());
    std::filesystem::create_directories(folder_.File("prog/save"));
    std::ofstream(folder_.File("prog/save/setting.json")) << publisher_->SettingJson(true);
    std::filesystem::copy_file(generated_.LauncherFolder(publisher::kLauncherVersionNew) + "launcher_version_map.txt",
                               folder_.File("prog/launcher_version_map.txt"));
    Json::Value settings(Json::objectValue);
    settings["closeToHide"] = closeToHide;
    WriteSettings(settings);
  }

  void TearDown() override {
    if (publisher_) publisher_->Stop();
  }

  // A stub program |name| in the test's "bin" that runs |body| (sh); "bin"
  // stands first on PATH from the first stub to the end of the test.
  void InstallStub(const std::string& name, const std::string& body) {
    const std::string bin = folder_.File("bin");
    std::filesystem::create_directories(bin);
    const std::string stub = bin + "/" + name;
    std::ofstream(stub) << "#!/bin/sh\n" << body;
    ::chmod(stub.c_str(), 0755);
    if (!path_) {
      const char* path = std::getenv("PATH");
      path_ = std::make_unique<ScopedEnv>("PATH", bin + ":" + (path ? path : "/usr/bin:/bin"));
    }
  }

  bool Exit(LauncherProcess& launcher) {
    return PostToLauncher(kMsgExitLauncher) && launcher.WaitForExit(kStartTimeout) == 0;
  }

  TempFolder content_;
  publisher::GeneratedContent generated_;
  std::unique_ptr<publisher::LocalPublisher> publisher_;

 private:
  std::unique_ptr<ScopedEnv> path_;
};

}  // namespace window_driver
