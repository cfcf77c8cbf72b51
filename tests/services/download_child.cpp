// Downloads files with the download manager and exits 0 when every one
// succeeded: the process that the resume tests kill and start again.
//   services_download_child MIRROR (URLPATH LOCALFILE MD5 SIZE)...
//   services_download_child MIRROR --list FILE [--status OUT] [--io OUT] [--part-size BYTES]
// A list has one file a line: URLPATH LOCALFILE MD5 SIZE, separated by
// spaces. With --status, the process's /proc status (its peak memory among
// it) is copied to OUT once every file has ended; with --io, its /proc io
// counts (the bytes it read from files among them). --part-size divides the
// files into parts of that size instead of the launcher's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_manager.h"

namespace {

struct ChildFile {
  std::string urlPath;
  std::string local;
  std::string md5;
  int64_t size = 0;
};

bool ReadList(const char* path, std::vector<ChildFile>* files) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ChildFile f;
    if (fields >> f.urlPath >> f.local >> f.md5 >> f.size) files->push_back(std::move(f));
  }
  return true;
}

void CopyProcFile(const char* name, const char* out) {
  std::ifstream in(name);
  std::ofstream(out) << in.rdbuf();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<ChildFile> files;
  const char* statusOut = nullptr;
  const char* ioOut = nullptr;
  DownloadTuning tuning;
  if (argc >= 4 && std::strcmp(argv[2], "--list") == 0) {
    if (!ReadList(argv[3], &files)) return 2;
    for (int i = 4; i + 1 < argc; i += 2) {
      if (std::strcmp(argv[i], "--status") == 0) statusOut = argv[i + 1];
      if (std::strcmp(argv[i], "--io") == 0) ioOut = argv[i + 1];
      if (std::strcmp(argv[i], "--part-size") == 0)
        tuning.partSize = std::strtoll(argv[i + 1], nullptr, 10);
    }
  } else if (argc >= 6 && (argc - 2) % 4 == 0) {
    for (int i = 2; i + 3 < argc; i += 4)
      files.push_back({argv[i], argv[i + 1], argv[i + 2], std::strtoll(argv[i + 3], nullptr, 10)});
  } else {
    std::fprintf(stderr, "usage: %s MIRROR (URLPATH LOCALFILE MD5 SIZE)...\n", argv[0]);
    std::fprintf(stderr,
                 "       %s MIRROR --list FILE [--status OUT] [--io OUT] [--part-size BYTES]\n",
                 argv[0]);
    return 2;
  }
  DownloadHost host;
  DownloadManager manager;
  manager.Init(&host, tuning);
  const std::vector<std::string> mirrors = {argv[1]};
  size_t pending = files.size();
  bool failed = false;
  for (ChildFile& f : files) {
    manager.DownloadFile({.urlPath = std::move(f.urlPath),
                          .localFile = std::move(f.local),
                          .md5 = std::move(f.md5),
                          .size = f.size,
                          .mirrors = mirrors,
                          .onDone = [&](int32_t, int32_t r, std::string path, std::string message) {
                            --pending;
                            if (r == 0) return;
                            failed = true;
                            std::fprintf(stderr, "failed: %s: %s\n", path.c_str(), message.c_str());
                          }});
  }
  std::vector<ChildFile>().swap(files);
  // A failed file ends the job, as it ends the launcher's: nothing else of
  // it starts.
  while (pending > 0 && !failed) manager.PumpTransfers();
  if (statusOut != nullptr) CopyProcFile("/proc/self/status", statusOut);
  if (ioOut != nullptr) CopyProcFile("/proc/self/io", ioOut);
  return failed ? 1 : 0;
}
