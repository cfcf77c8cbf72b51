#include "project/Launcher/services/download/local_file_maker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

std::string OpenError(const std::string& file, int error) {
  return "open:(" + file + ") failed,errno:" + std::to_string(error);
}

bool LocalFileMaker::CreateParentFolder(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) {
    in_new_folder_ = false;
    return true;
  }
  // A game's files come folder by folder: the folder made last is not looked
  // at again (a failed open forgets it, in case it went meanwhile).
  if (folder.native() == last_folder_made_) return true;
  std::error_code ec;
  const bool made = std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  last_folder_made_ = folder.native();
  in_new_folder_ = made;
  return true;
}

int LocalFileMaker::OpenFreshFile(const std::string& localFile, std::string* error) {
  if (!CreateParentFolder(localFile)) {
    *error = OpenError(localFile, ENOENT);
    return -1;
  }
  // Nothing of an older file survives a fresh start: it is emptied.
  auto openFresh = [&localFile] {
    return open(localFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  };
  int fd = openFresh();
  if (fd < 0 && errno == ENOENT && !last_folder_made_.empty()) {
    // The folder made before has gone since: made again.
    last_folder_made_.clear();
    if (CreateParentFolder(localFile)) fd = openFresh();
  }
  if (fd < 0) {
    *error = OpenError(localFile, errno);
    last_folder_made_.clear();
  }
  return fd;
}

bool LocalFileMaker::PrepareFreshFile(const std::string& localFile, int64_t size,
                                      std::string* error) {
  const int fd = OpenFreshFile(localFile, error);
  if (fd < 0) return false;
  // Sized (sparse) so a part writes at its own offset.
  const bool ok = size == 0 || ftruncate(fd, size) == 0;
  const int truncError = errno;
  close(fd);
  if (!ok) *error = OpenError(localFile, truncError);
  return ok;
}
