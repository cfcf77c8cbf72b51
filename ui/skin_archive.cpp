/*
 * Keeps the one skin archive handle for the process and reads its members by normalized path. Set
 * closes any previous handle before storing the new one. ReadEntry finds the member through
 * FindZipEntry and reads it with the stored handle's reader.
 */
#include "ui/skin_archive.h"

#include <algorithm>

namespace ui {

namespace {

// A function-local static, so the handle is created on first use and shared by every caller.
std::unique_ptr<ZipHandle>& Slot() {
  static std::unique_ptr<ZipHandle> handle;
  return handle;
}

}  // namespace

void SkinArchive::Set(std::unique_ptr<ZipHandle> handle) {
  Close();
  Slot() = std::move(handle);
}

void SkinArchive::Close() {
  std::unique_ptr<ZipHandle>& slot = Slot();
  if (slot == nullptr) return;
  SetLastZipResult(slot->kind == 1 ? kZipOk : kZipWrongMode);
  slot.reset();
}

ZipHandle* SkinArchive::Get() { return Slot().get(); }

bool SkinArchive::ReadEntry(std::u16string_view path, std::string* out, uint64_t max_size) {
  // Found as FindZipEntry finds it, with the same cleaning of the name.
  int index = -1;
  if (FindZipEntry(path, &index, nullptr) != kZipOk) return false;
  ZipHandle* handle = Get();
  // The caller's limit is capped at ZipReader::kMaxMemberSize, however large it is.
  const ZipResult result = handle->reader->ReadEntry(index, out, std::min(max_size, ZipReader::kMaxMemberSize));
  SetLastZipResult(result);
  return result == kZipOk;
}

std::u16string SkinArchive::NormalizeZipPath(std::u16string_view path) {
  std::u16string slashed(path);
  for (char16_t& c : slashed) {
    if (c == u'\\') c = u'/';
  }
  std::u16string s;
  s.reserve(slashed.size());
  // Skips only one slash of each pair, so "a///b" becomes "a//b"; the loop below drops the empty
  // segment left.
  for (size_t i = 0; i < slashed.size(); ++i) {
    s.push_back(slashed[i]);
    if (slashed[i] == u'/' && i + 1 < slashed.size() && slashed[i + 1] == u'/') ++i;
  }

  size_t i = 0;
  while (i < s.size()) {
    const bool segment_start = i == 0 || s[i - 1] == u'/';
    if (!segment_start) {
      ++i;
    } else if (s[i] == u'/') {
      s.erase(i, 1);  // an empty segment
    } else if (s.compare(i, 2, u"./") == 0) {
      s.erase(i, 2);
    } else if (s.compare(i, 3, u"../") == 0) {
      // Trace "a/../b": this gives "a//b", the segment before is erased to "/b", then the empty
      // segment gives "b".
      s.erase(i, 2);  // the "/" stays and is removed as an empty segment
      // A leading ".." has nothing before it and is simply dropped: "../x" becomes "x".
      if (i == 0) continue;
      // Remove the segment before, with the "/" in front of it.
      const size_t before = i >= 2 ? s.rfind(u'/', i - 2) : std::u16string::npos;
      if (before == std::u16string::npos) {
        s.erase(0, i);
        i = 0;
      } else {
        s.erase(before, i - before);
        i = before;
      }
    } else {
      ++i;
    }
  }
  return s;
}

}  // namespace ui
