#pragma once
// A folder on a file system of its own (a tmpfs): |options| are its mount
// options, changed by Remount as a player frees room or as the disk fills.
// Unmounted at the end; mounting needs root, as CI has. A test that cannot
// mount one skips with SkipReason(), whose marker .ci/run counts: a run that
// can mount (CI's) fails when such a test skipped, so a lost privilege
// never passes for a passed test.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& options) : folder_(folder) {
    std::filesystem::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = errno;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // The first words of the skip message of a test that could not mount.
  static constexpr char kSkipMarker[] = "NEEDS-MOUNT:";
  bool mounted() const { return mounted_; }
  int error() const { return error_; }
  std::string SkipReason() const {
    return std::string(kSkipMarker) + " cannot mount a file system here: " + std::strerror(error_);
  }
  bool Remount(const std::string& options) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};
