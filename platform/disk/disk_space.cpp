/*
 * Finds the disk space and the mount point for a path that need not exist yet, by walking up from
 * the path to its nearest existing folder. QueryDiskSpace copies the installed query under a lock
 * and runs it; with none installed it runs statvfs on that folder. There, a byte count from the
 * environment, parsed once, replaces the available figure. Tests swap the query through
 * SetDiskSpaceQueryForTesting.
 */
#include "platform/disk/disk_space.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {
namespace {

std::mutex g_query_lock;
DiskSpaceQuery g_query;  // empty: the real statvfs query

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd;
  std::string buffer(4096, '\0');
  // Doubles the buffer while getcwd reports ERANGE and gives up with an empty path past 1 MiB,
  // which makes every caller fail.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  cwd = buffer.c_str();
  if (path.empty()) return cwd;
  if (cwd.back() != '/') cwd += '/';
  return cwd + path;
}

// Drops the last component of an absolute path; "/" stays "/".
std::string ParentOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return p.substr(0, slash);
}

bool IsExistingFolder(const std::string& path, struct stat* st) {
  return stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

// The byte count of LAUNCHER_FREE_SPACE_BYTES; none when it is unset or not
// a plain decimal number that fits 64 bits.
std::optional<uint64_t> ReadFreeSpaceOverride() {
  const char* text = std::getenv(kFreeSpaceOverrideVariable);
  if (text == nullptr || *text == '\0') return std::nullopt;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    // Checks that value * 10 + digit stays below 2^64 before computing it, so a 21-digit number is
    // refused rather than wrapped.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

const std::optional<uint64_t>& FreeSpaceOverride() {
  // A function-local static: the environment is read at the first query only, and later changes to
  // it are not seen.
  static const std::optional<uint64_t> value = ReadFreeSpaceOverride();
  return value;
}

bool StatvfsQuery(const std::string& path, DiskSpace* out) {
  std::string folder = NearestExistingFolder(path);
  if (folder.empty()) return false;
  struct statvfs vfs;
  if (statvfs(folder.c_str(), &vfs) != 0) return false;
  out->total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  out->available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (const std::optional<uint64_t>& available = FreeSpaceOverride()) {
    out->available = *available;
    // Raises total so that the reported available bytes never exceed it.
    if (out->total < *available) out->total = *available;
  }
  return true;
}

}  // namespace

std::string NearestExistingFolder(const std::string& path) {
  std::string current = AbsolutePath(path);
  if (current.empty()) return std::string();
  struct stat st;
  for (;;) {
    if (IsExistingFolder(current, &st)) return current;
    if (current == "/") return std::string();
    current = ParentOf(current);
  }
}

std::string MountPointOf(const std::string& path) {
  std::string current = NearestExistingFolder(path);
  if (current.empty()) return std::string();
  struct stat st;
  if (stat(current.c_str(), &st) != 0) return std::string();
  const dev_t device = st.st_dev;
  // Climbs while the parent is on the same device. For /home/u/x on a /home file system, the
  // parent of /home is / with another st_dev, so /home is returned.
  while (current != "/") {
    std::string parent = ParentOf(current);
    struct stat parent_st;
    if (stat(parent.c_str(), &parent_st) != 0 || parent_st.st_dev != device) break;
    current = parent;
  }
  return current;
}

bool QueryDiskSpace(const std::string& path, DiskSpace* out) {
  DiskSpaceQuery query;
  {
    std::lock_guard<std::mutex> lock(g_query_lock);
    // Copied under the lock and called after the lock is released, so a slow query does not block
    // a test that swaps it.
    query = g_query;
  }
  return query ? query(path, out) : StatvfsQuery(path, out);
}

void SetDiskSpaceQueryForTesting(DiskSpaceQuery query) {
  std::lock_guard<std::mutex> lock(g_query_lock);
  g_query = std::move(query);
}

}  // namespace platform
