#pragma once
// What the browser tests share: a UI thread (kThreadUI) running the UI loop
// on a thread of its own, a delegate that records the engine's events for
// the test thread to wait on, and helpers to run work on the UI thread.

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/thread/framework_thread.h"
#include "base/thread/thread_registry.h"
#include "browser/browser_handler.h"
#include "browser/cef_js_bridge.h"
#include "tests/support/ui_thread.h"

namespace browser_test {

constexpr int kEventTimeoutMs = 30000;

using testing_support::OnUi;
using testing_support::UiThread;

// Records every event as a line of text ("end:200", "popup:URL", ...).
class Recorder : public jov_comp::BrowserHandler::HandlerDelegate {
 public:
  std::shared_ptr<jov_comp::CefJSBridge> bridge = std::make_shared<jov_comp::CefJSBridge>();

  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
    changed_.notify_all();
  }
  bool Has(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& e : events_)
      if (e == event) return true;
    return false;
  }
  bool HasPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& e : events_)
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Waits for an event equal to |event| (bounded).
  bool WaitFor(const std::string& event, int timeout_ms = kEventTimeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] {
      for (const auto& e : events_)
        if (e == event) return true;
      return false;
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }
  std::string Dump() {
    std::lock_guard<std::mutex> guard(lock_);
    std::string all;
    for (const auto& e : events_) all += e + "\n";
    return all;
  }

  void OnLoadStart(const jov_comp::BrowserPtr&) override { Add("start"); }
  void OnLoadEnd(const jov_comp::BrowserPtr&, int status) override {
    Add("end:" + std::to_string(status));
  }
  void OnLoadError(const jov_comp::BrowserPtr&, int code, const std::string& text,
                   const std::string& url) override {
    Add("error:" + std::to_string(code) + ":" + text + ":" + url);
  }
  bool OnBeforePopup(const jov_comp::BrowserPtr&, const std::string& url, bool) override {
    Add("popup:" + url);
    return false;
  }
  void OnAfterCreated(const jov_comp::BrowserPtr&) override { Add("created"); }
  void OnAddressChange(const jov_comp::BrowserPtr&, bool main_frame,
                       const std::string& url) override {
    if (main_frame) Add("address:" + url);
  }
  void OnLoadingStateChange(const jov_comp::BrowserPtr&, bool loading, bool back,
                            bool forward) override {
    Add(std::string("loading:") + (loading ? "1" : "0") + (back ? "1" : "0") + (forward ? "1" : "0"));
  }
  void OnPaint(const jov_comp::BrowserPtr&, const std::string& picture,
               const Json::Value& metadata) override {
    // A PNG starts with its signature; the size is the view's.
    const bool png = picture.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    Add(std::string("paint:") + (png ? "png:" : "other:") +
        std::to_string(metadata["deviceWidth"].asInt()) + "x" +
        std::to_string(metadata["deviceHeight"].asInt()));
  }
  void OnBeforeClose(const jov_comp::BrowserPtr&) override { Add("closed"); }
  void OnRenderProcessTerminated(const jov_comp::BrowserPtr&, const std::string&) override {
    Add("terminated");
  }
  void OnTitleChange(const jov_comp::BrowserPtr&, const std::string& title) override {
    Add("title:" + title);
  }
  void OnBeforeDownload(const jov_comp::BrowserPtr&, const std::string&,
                        const std::string& name) override {
    Add("download:" + name);
  }
  bool OnExecuteCppFunc(const std::string& name, const std::string& params, int id,
                        const jov_comp::BrowserPtr& browser) override {
    return bridge->ExecuteCppFunc(name, params, id, browser);
  }
  bool OnExecuteCppCallbackFunc(int id, const std::string& json) override {
    return bridge->ExecuteCppCallbackFunc(id, json);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// The process |pid| and every process below it.
inline std::vector<pid_t> ProcessTree(pid_t pid) {
  std::vector<pid_t> tree = {pid};
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
    const pid_t child = std::atoi(entry->d_name);
    if (child <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    char state;
    int parent = 0;
    if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2)
      parents.emplace_back(child, parent);
  }
  if (proc) ::closedir(proc);
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [child, parent] : parents)
      if (parent == tree[i] && std::find(tree.begin(), tree.end(), child) == tree.end()) tree.push_back(child);
  return tree;
}

// The TCP ports (IPv4 and IPv6) on which |pid| or a process below it
// listens.
inline std::set<int> ListeningPortsOf(pid_t pid) {
  // Socket inodes of the tree's open descriptors.
  std::set<std::string> inodes;
  for (pid_t member : ProcessTree(pid)) {
    const std::string folder = "/proc/" + std::to_string(member) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    while (dirent* entry = fds ? ::readdir(fds) : nullptr) {
      char target[256];
      const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string link(target, static_cast<size_t>(n));
      if (link.rfind("socket:[", 0) == 0) inodes.insert(link.substr(8, link.size() - 9));
    }
    if (fds) ::closedir(fds);
  }
  // Listening sockets (state 0A) of the kernel's tables with those inodes.
  std::set<int> ports;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      char local[128], remote[128], state[8];
      unsigned long long inode = 0;
      int fields = std::sscanf(line.c_str(), " %*d: %127s %127s %7s %*s %*s %*s %*s %*s %llu", local, remote,
                               state, &inode);
      if (fields != 4 || std::string(state) != "0A" || !inodes.count(std::to_string(inode))) continue;
      const char* colon = std::strrchr(local, ':');
      if (colon != nullptr) ports.insert(static_cast<int>(std::strtol(colon + 1, nullptr, 16)));
    }
  }
  return ports;
}

}  // namespace browser_test
