// Makes the files a download writes: emptied (a fresh start keeps nothing of
// an older file), sized when asked, in folders made as needed. A game's files
// come folder by folder, so the folder made last is remembered and not looked
// at again; a failed open forgets it, in case it went meanwhile.
//
// Worker thread only.
#pragma once

#include <cstdint>
#include <string>

// The reason an open (or sizing) of |file| failed with |error|, as told to the
// file's requester.
std::string OpenError(const std::string& file, int error);

class LocalFileMaker {
 public:
  // Makes the folder of |file| and those above it; false when it cannot be.
  bool CreateParentFolder(const std::string& file);
  // The file made anew (emptied), open for writing; -1 with the reason.
  int OpenFreshFile(const std::string& localFile, std::string* error);
  // The same, sized and closed.
  bool PrepareFreshFile(const std::string& localFile, int64_t size, std::string* error);
  // The folder made last is looked at again next time (an open in it failed).
  void ForgetFolder() { last_folder_made_.clear(); }
  // Forgets every folder (the downloads end).
  void Clear() {
    last_folder_made_.clear();
    in_new_folder_ = false;
  }
  // The folder of the file made or opened last was made by this run (it did
  // not exist before).
  bool in_new_folder() const { return in_new_folder_; }

 private:
  std::string last_folder_made_;
  bool in_new_folder_ = false;
};
