#pragma once
// A folder on a file system of its own (a tmpfs): |options| are its mount
// options, changed by Remount as a player frees room or as the disk fills.
// Unmounted at the end; mounting needs root, as CI has.

#include <sys/mount.h>

#include <cerrno>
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
  bool mounted() const { return mounted_; }
  int error() const { return error_; }
  bool Remount(const std::string& options) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  int error_ = 0;
};
