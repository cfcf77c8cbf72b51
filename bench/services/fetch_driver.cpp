// Fetches files with the download manager, all queued at once, as the
// launcher's worker does: on a thread that runs an I/O loop, which the
// transfers join (it sleeps until a socket is ready or a time they need
// comes), each file checked against its MD5.
//   services_fetch_driver [--tick] [--limit FIGURE] [--ca FILE] MIRROR (URLPATH LOCALFILE MD5 SIZE)...
//   services_fetch_driver [--tick] [--limit FIGURE] [--ca FILE] MIRROR --list FILE
// --tick drives the transfers as the worker did before they joined its
// loop: PumpTransfers on a repeating 2 ms tick. --limit sets the speed limit
// (FIGURE KB = FIGURE x 1024 bytes a second), as the launcher's setting does. --ca trusts
// the certificates of that file (an https mirror of the benchmark's own). A
// list has one file a line: URLPATH LOCALFILE MD5 SIZE, separated by spaces.
// Exit status 0 when every file arrived with its expected digest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/framework/io_message_loop.h"
#include "project/Launcher/services/download/download_manager.h"

namespace {

class LimitHost : public DownloadHost {
 public:
  int64_t figure = 0;
  std::string ca;
  SpeedLimitSetting SpeedLimit(int) override { return {figure > 0, figure}; }
  std::string CaFile() override { return ca; }
};

struct DriverFile {
  std::string urlPath;
  std::string local;
  std::string md5;
  int64_t size = 0;
};

bool ReadList(const char* path, std::vector<DriverFile>* files) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    DriverFile f;
    if (fields >> f.urlPath >> f.local >> f.md5 >> f.size) files->push_back(std::move(f));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool tick = false;
  LimitHost host;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--tick") == 0) {
      tick = true;
    } else if (std::strcmp(argv[first], "--limit") == 0 && first + 1 < argc) {
      host.figure = std::strtoll(argv[++first], nullptr, 10);
    } else if (std::strcmp(argv[first], "--ca") == 0 && first + 1 < argc) {
      host.ca = argv[++first];
    } else {
      break;
    }
  }
  const int left = argc - first;
  std::vector<DriverFile> files;
  if (left == 3 && std::strcmp(argv[first + 1], "--list") == 0) {
    if (!ReadList(argv[first + 2], &files)) return 2;
  } else if (left >= 5 && (left - 1) % 4 == 0) {
    for (int i = first + 1; i + 3 < argc; i += 4)
      files.push_back({argv[i], argv[i + 1], argv[i + 2], std::strtoll(argv[i + 3], nullptr, 10)});
  } else {
    std::fprintf(stderr,
                 "usage: %s [--tick] [--limit FIGURE] [--ca FILE] MIRROR "
                 "((URLPATH LOCALFILE MD5 SIZE)... | --list FILE)\n",
                 argv[0]);
    return 2;
  }
  // The transfers join the loop when Init finds one on this thread.
  std::optional<kbase::IOMessageLoop> loop;
  if (!tick) loop.emplace();
  DownloadManager manager;
  manager.Init(&host);
  const std::vector<std::string> mirrors = {argv[first]};
  int64_t total = 0;
  size_t pending = 0;
  bool failed = false;
  const auto start = std::chrono::steady_clock::now();
  for (DriverFile& f : files) {
    total += f.size;
    ++pending;
    manager.DownloadFile({.urlPath = std::move(f.urlPath),
                          .localFile = std::move(f.local),
                          .md5 = std::move(f.md5),
                          .size = f.size,
                          .mirrors = mirrors,
                          .onDone = [&](int32_t, int32_t r, std::string path, std::string text) {
                            if (--pending == 0 && loop) loop->QuitWhenIdle();
                            if (r == 0) return;
                            failed = true;
                            std::fprintf(stderr, "download of %s failed: %d %s\n", path.c_str(), r,
                                         text.c_str());
                          }});
  }
  std::vector<DriverFile>().swap(files);
  manager.SetJob(total);
  if (loop) {
    loop->RunWithRunState();
  } else {
    auto next = std::chrono::steady_clock::now();
    while (pending > 0) {
      manager.PumpTransfers();
      next += std::chrono::milliseconds(2);
      std::this_thread::sleep_until(next);
      next = std::max(next, std::chrono::steady_clock::now());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  manager.Stop();
  manager.Shutdown();
  if (failed) return 1;
  std::fprintf(stderr,
               "downloaded %lld bytes in %.2f s, %lld read back for the hash, %lld resume "
               "records written, %lld looks at the transfers\n",
               static_cast<long long>(total), seconds,
               static_cast<long long>(manager.read_back_bytes()),
               static_cast<long long>(manager.record_writes()),
               static_cast<long long>(manager.service_runs()));
  return 0;
}
