#pragma once
// The processes below a process and the TCP ports they listen on, read from
// /proc: how tests see that a program opens no port it should not.

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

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

}  // namespace testing_support
