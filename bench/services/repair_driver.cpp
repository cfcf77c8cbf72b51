// Digests every file of a game folder as a repair does (the folder walked,
// each file's digest taken from its check mark or its bytes on the hashing
// threads) and compares them with a list, as md5sum -c does with its own.
//   services_repair_driver FOLDER LIST
// A list has one file a line: NAME MD5 SIZE, NAME relative to FOLDER.
// Exit status 0 when every listed file was found with its digest and size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "project/Launcher/services/download/folder_digests.h"

namespace {

struct Listed {
  std::string name;
  std::string md5;
  int64_t size = 0;
  bool found = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER LIST\n", argv[0]);
    return 2;
  }
  std::vector<Listed> listed;
  {
    std::ifstream in(argv[2]);
    if (!in) return 2;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      Listed file;
      if (fields >> file.name >> file.md5 >> file.size) listed.push_back(std::move(file));
    }
  }
  std::sort(listed.begin(), listed.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  const auto start = std::chrono::steady_clock::now();
  int64_t differing = 0;
  const ThreadStarter threads;
  FolderDigests digests(threads);
  const int64_t count = digests.Run(
      argv[1], {},
      [&](const std::string& name, const std::string& md5, int64_t size) {
        auto it = std::lower_bound(listed.begin(), listed.end(), name,
                                   [](const Listed& a, const std::string& n) { return a.name < n; });
        if (it == listed.end() || it->name != name) return;
        it->found = true;
        if (it->md5 != md5 || it->size != size) {
          ++differing;
          std::fprintf(stderr, "%s: FAILED\n", name.c_str());
        }
      },
      {});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const Listed& file : listed) {
    if (file.found) continue;
    ++differing;
    std::fprintf(stderr, "%s: missing\n", file.name.c_str());
  }
  std::fprintf(stderr, "%lld files digested in %.2f s, %lld differ from the list\n",
               static_cast<long long>(count), seconds, static_cast<long long>(differing));
  return count >= 0 && differing == 0 ? 0 : 1;
}
