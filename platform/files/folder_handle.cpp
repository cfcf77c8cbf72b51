/*
 * Wraps one open folder descriptor that every listing, lookup and open is made relative to: Open
 * starts from a path, OpenFolder descends one name at a time, and the destructor closes the
 * descriptor when the last shared owner lets go. ReadEntries reads raw records with getdents64 and
 * calls KindOf for each name whose type the record leaves unclear, which then uses fstatat on the
 * same descriptor.
 */
#include "platform/files/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsSelfOrParent(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

std::shared_ptr<FolderHandle> FolderHandle::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), kOpenFolderFlags);
  if (fd < 0) return nullptr;
  return std::shared_ptr<FolderHandle>(new FolderHandle(fd));
}

FolderHandle::~FolderHandle() { ::close(fd_); }

std::shared_ptr<FolderHandle> FolderHandle::OpenFolder(const std::string& name) const {
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, even one to a folder, so a
  // walk never leaves the tree through a link.
  const int fd = ::openat(fd_, name.c_str(), kOpenFolderFlags | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  return std::shared_ptr<FolderHandle>(new FolderHandle(fd));
}

FolderHandle::Kind FolderHandle::KindOf(const char* name, unsigned char type) const {
  if (type == DT_DIR) return Kind::kFolder;
  // Any other type the record states counts as a file; only a link or an unknown type needs the
  // fstatat look below.
  if (type != DT_LNK && type != DT_UNKNOWN) return Kind::kFile;
  struct stat st {};
  if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kOther;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // This second fstatat follows the link; a dangling link, or one to a non-folder, falls through
    // to kFile.
    if (::fstatat(fd_, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) return Kind::kOther;
  }
  return Kind::kFile;
}

bool FolderHandle::ReadEntries(std::vector<Entry>* entries) const {
  // The folder's own descriptor is read from its start each time, so a
  // second listing sees the folder as it is then.
  if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
  alignas(struct dirent64) char buffer[32768];
  for (;;) {
    const ssize_t n = ::getdents64(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      // The offset advances before the "." and ".." check, so skipping those records still moves
      // on to the next one.
      at += entry->d_reclen;
      if (IsSelfOrParent(entry->d_name)) continue;
      entries->push_back(Entry{entry->d_name, KindOf(entry->d_name, entry->d_type)});
    }
  }
}

int FolderHandle::OpenFileForReading(const std::string& name) const {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = ::openat(fd_, name.c_str(), kFlags | O_NOATIME);
  // A file of another owner may not be read without touching its access
  // time: it is read plainly.
  if (fd < 0 && errno == EPERM) fd = ::openat(fd_, name.c_str(), kFlags);
  return fd;
}

}  // namespace platform
