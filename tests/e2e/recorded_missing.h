// The bytes of a downloaded file that its folder does not hold by its
// resume record or its check: what a next start may fetch of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "project/Launcher/services/download/resume_info.h"

// |local| is the file's place in the download folder, |md5| and |size| what
// the version map says of it. A file that came whole as the run ended may
// still be hashed on its thread: its mark is written before its record
// goes, so a record that vanishes while it is read means the file is being
// proved; it is looked at again.
inline int64_t RecordedMissing(const std::string& local, const std::string& md5, int64_t size) {
  namespace fs = std::filesystem;
  for (int look = 0; look < 100; ++look) {
    if (IsFileChecked(local, md5, size)) return 0;
    std::error_code ec;
    if (fs::file_size(local, ec) != static_cast<uintmax_t>(size) || ec || !HasResumeInfo(local, md5)) {
      if (!IsFileChecked(local, md5, size)) return size;
      return 0;
    }
    // Read on a copy: loading a record that cannot be used deletes it.
    const bool copied =
        fs::copy_file(local, local + ".probe", fs::copy_options::overwrite_existing, ec) &&
        fs::copy_file(ResumeInfoPath(local), ResumeInfoPath(local + ".probe"),
                      fs::copy_options::overwrite_existing, ec);
    std::vector<PartInfo> parts;
    const bool loaded = copied && LoadResumeInfo(local + ".probe", md5, size, &parts);
    fs::remove(local + ".probe", ec);
    fs::remove(ResumeInfoPath(local + ".probe"), ec);
    if (!copied) continue;
    if (loaded) {
      int64_t missing = 0;
      for (const PartInfo& p : parts) missing += p.end - p.begin + 1;
      return missing;
    }
    return 0;  // every part finished: the file is whole, its digest decides
  }
  ADD_FAILURE() << local << ": its record kept vanishing while it was read";
  return size;
}
