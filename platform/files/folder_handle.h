// A folder held open: the files and folders inside it are listed and opened
// relative to it (openat), so a walk through a game of 100,000 files looks
// each name up once in its own folder instead of walking every full path from
// the root again, and holds no list of paths.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class FolderHandle {
 public:
  // What a listed name is. A symbolic link is followed to a file, never to a
  // folder: a link to a folder is kOther, as is a name gone since the
  // listing or one that cannot be looked at.
  enum class Kind { kFile, kFolder, kOther };
  struct Entry {
    std::string name;
    Kind kind = Kind::kOther;
  };

  // The folder at |path|; null when it cannot be opened as a folder.
  static std::shared_ptr<FolderHandle> Open(const std::string& path);
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The folder |name| inside this one, itself no symbolic link; null when
  // there is none.
  std::shared_ptr<FolderHandle> OpenFolder(const std::string& name) const;
  // Every entry but "." and "..", in the order the file system gives them;
  // false when the folder could not be read (|entries| then holds what was
  // read). Folders are told by the listing's types where the file system
  // gives them; a name only a look can tell costs that look.
  bool ReadEntries(std::vector<Entry>* entries) const;
  // The file |name| inside this folder, open for reading: a FIFO does not
  // block the open, and the file's access time stays as it was where the
  // process may ask that. -1 with errno when it cannot be opened.
  int OpenFileForReading(const std::string& name) const;

 private:
  explicit FolderHandle(int fd) : fd_(fd) {}
  Kind KindOf(const char* name, unsigned char type) const;

  const int fd_;
};

}  // namespace platform
