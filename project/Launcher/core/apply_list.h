#pragma once
// The apply list, "apply_list.txt" in the update folder: which downloaded
// files of an update have already been moved into the game folder, so an
// interrupted update resumes where it stopped. It names up to every file of
// the game, so it is read and written without a JSON tree of its names.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "project/Launcher/core/name_list.h"

struct ApplyList {
  std::string version;   // the remote game version of the files
  NameList fileList;     // relative paths already moved into place

  bool operator==(const ApplyList&) const = default;
};

// False when the file cannot be read or parsed or "version" is not a string
// (nothing taken), or when "fileList" is not an array (the version taken).
// Otherwise the list is replaced by the elements that are text (strings,
// numbers and booleans as their text); true.
bool ReadApplyList(const std::string& path, ApplyList* list);

// Writes {"version", "fileList"} in the common JSON style (WriteJsonFile),
// byte for byte, replacing the file through a temporary file, only when the
// version is not empty and the list has an entry; otherwise the old file
// stays untouched. True when written.
bool WriteApplyList(const std::string& path, const ApplyList& list);

// The same file for |count| names handed out by place (0 to count - 1),
// written in pieces as they are produced: a list of 100,000 names is never
// held as one text.
using ApplyListNameAt = std::function<std::string_view(size_t index)>;
bool WriteApplyList(const std::string& path, const std::string& version, size_t count,
                    const ApplyListNameAt& nameAt);
