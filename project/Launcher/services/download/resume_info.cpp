#include "project/Launcher/services/download/resume_info.h"

#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "project/Launcher/services/system/json_helpers.h"
#include "platform/files/file_operations.h"

namespace {

// A record is a few hundred bytes; anything far larger is not ours.
constexpr uint64_t kMaxRecordBytes = 1 << 20;

bool ReadRecord(const std::string& path, std::string* out) {
  return platform::ReadFileToString(path, *out, kMaxRecordBytes);
}

// A record that does not parse, nesting too deep included, is unusable.
bool ParseRecord(const std::string& text, Json::Value* root) {
  std::string errors;
  return ParseJson(text, *root, errors) && root->isObject();
}

}  // namespace

std::string ResumeInfoPath(const std::string& localFile) { return localFile + ".cfg"; }

bool SaveResumeInfo(const std::string& localFile, const std::string& md5,
                    const std::vector<PartInfo>& parts, RecordFlush flush) {
  const std::string path = ResumeInfoPath(localFile);
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);

  Json::Value root(Json::objectValue);
  root["md5"] = md5;
  Json::Value list(Json::arrayValue);
  for (const auto& p : parts) {
    Json::Value item(Json::objectValue);
    item["index"] = p.index;
    item["begin"] = static_cast<Json::Int64>(p.begin);
    item["end"] = static_cast<Json::Int64>(p.end);
    list.append(item);
  }
  root["infoList"] = list;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "\t";
  std::string text = Json::writeString(writer, root);

  int error = 0;
  const bool written = flush == RecordFlush::kToDisk
                           ? platform::WriteFileAtomically(path, text, &error)
                           : platform::WriteFileAtomicallyUnflushed(path, text, &error);
  if (written || (error != ENOSPC && error != EDQUOT)) return written;
  // A full disk has no room for the temporary file: the old record's own
  // bytes take the new one, padded with blanks to its length (JSON ignores
  // them), so the record still holds every byte that reached the file.
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return false;
  const auto oldSize = static_cast<size_t>(old.st_size);
  if (text.size() < oldSize) text.append(oldSize - text.size(), ' ');
  return platform::OverwriteFileInPlace(path, text);
}

bool LoadResumeInfo(const std::string& localFile, const std::string& md5, int64_t size,
                    std::vector<PartInfo>* parts) {
  parts->clear();
  const std::string path = ResumeInfoPath(localFile);
  std::string text;
  if (!ReadRecord(path, &text)) return false;

  Json::Value root;
  bool usable = ParseRecord(text, &root);
  if (usable) {
    const Json::Value& storedMd5 = root["md5"];
    const Json::Value& list = root["infoList"];
    usable = storedMd5.isString() && storedMd5.asString() == md5 && list.isArray();
    for (Json::ArrayIndex i = 0; usable && i < list.size(); ++i) {
      const Json::Value& item = list[i];
      if (!item.isObject() || !item["index"].isInt() || !item["begin"].isInt64() ||
          !item["end"].isInt64()) {
        usable = false;
        break;
      }
      PartInfo part{item["index"].asInt(), item["begin"].asInt64(), item["end"].asInt64()};
      // A finished part (begin just past end) stays listed until the record is
      // next rewritten; anything else must lie inside the file.
      if (part.index < 0 || part.begin < 0 || part.end >= size || part.begin > part.end + 1) {
        usable = false;
        break;
      }
      if (part.begin <= part.end) parts->push_back(part);
    }
    // Every part written but the file not yet checked: keep the file, the
    // caller checks its MD5.
    if (usable && parts->empty()) return false;
  }
  if (!usable) {
    // Whatever the record described cannot be trusted: start the file afresh.
    parts->clear();
    platform::RemoveFileIfPresent(localFile);
    platform::RemoveFileIfPresent(path);
    return false;
  }
  return true;
}

bool HasNoResumeInfo(const std::string& localFile) {
  struct stat st {};
  return ::stat(ResumeInfoPath(localFile).c_str(), &st) != 0 && errno == ENOENT;
}

bool HasResumeInfo(const std::string& localFile, const std::string& md5) {
  std::string text;
  Json::Value root;
  return ReadRecord(ResumeInfoPath(localFile), &text) && ParseRecord(text, &root) &&
         root["md5"].isString() && root["md5"].asString() == md5;
}

namespace {

// The check mark's tag. ext4 keeps a file's tags in its inode while they
// fit the room left there (about 90 bytes in a 256-byte inode, each tag's
// name counting with its value); a tag that does not fit takes a 4 KiB block
// of its own, which every later look at the mark reads from the disk: for a
// game of 100,000 files, 400 MB read by each check that finds the inodes
// out of the cache, and as much of the disk taken. The name is short so that
// the mark of a file of up to 99 GB fits in the inode.
constexpr const char* kCheckedTag = "vdl.mark";
// The name the marks had before (too long: the mark of a file of 1,000 bytes
// or more took a block). A mark found under it still proves its file and is
// moved to the new name, which frees the block.
constexpr const char* kOldCheckedTag = "launcher.checked";

// "<md5> <size> <modification time in nanoseconds>" of a file of |st|;
// |size| gets its size.
bool CheckedTextOf(const struct stat& st, const std::string& md5, std::string* text,
                   int64_t* size) {
  if (!S_ISREG(st.st_mode)) return false;
  const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  *size = static_cast<int64_t>(st.st_size);
  *text = md5 + " " + std::to_string(*size) + " " + std::to_string(mtime);
  return true;
}

// The same of the file as it is now.
bool CheckedText(const std::string& localFile, const std::string& md5, std::string* text,
                 int64_t* size) {
  struct stat st {};
  return ::stat(localFile.c_str(), &st) == 0 && CheckedTextOf(st, md5, text, size);
}

// The file's mark, under the new name or the old one (moved to the new one);
// |error|, when given, gets the reason of a false answer as GetFileTag gives
// it.
bool ReadCheckedTag(const std::string& localFile, std::string* marked, int* error = nullptr) {
  // The file's tags listed in one look: a file without a mark (or without
  // the file) costs no failed read of each name a mark may have. A list too
  // long to read is passed by: the tags themselves are asked for.
  int failure = 0;
  bool hasNew = true;
  bool hasOld = true;
  std::vector<std::string> names;
  if (platform::ListFileTags(localFile, &names, &failure)) {
    hasNew = std::find(names.begin(), names.end(), kCheckedTag) != names.end();
    hasOld = std::find(names.begin(), names.end(), kOldCheckedTag) != names.end();
    failure = ENODATA;
  } else if (failure != ERANGE) {
    if (error != nullptr) *error = failure;
    return false;
  }
  if (hasNew && platform::GetFileTag(localFile, kCheckedTag, marked, &failure)) return true;
  if (hasOld && failure == ENODATA &&
      platform::GetFileTag(localFile, kOldCheckedTag, marked, &failure)) {
    if (platform::SetFileTag(localFile, kCheckedTag, *marked)) platform::RemoveFileTag(localFile, kOldCheckedTag);
    return true;
  }
  if (error != nullptr) *error = failure;
  return false;
}

}  // namespace

bool MarkFileChecked(const std::string& localFile, const std::string& md5) {
  std::string text;
  int64_t size = 0;
  return !md5.empty() && CheckedText(localFile, md5, &text, &size) &&
         platform::SetFileTag(localFile, kCheckedTag, text);
}

bool MarkOpenFileChecked(int fd, const struct stat& status, const std::string& md5) {
  std::string text;
  int64_t size = 0;
  return !md5.empty() && CheckedTextOf(status, md5, &text, &size) &&
         platform::SetOpenFileTag(fd, kCheckedTag, text);
}

bool IsFileChecked(const std::string& localFile, const std::string& md5, int64_t size) {
  std::string marked;
  int64_t present = -1;
  return !md5.empty() && CheckedDigest(localFile, &marked, &present) && present == size &&
         marked == md5;
}

namespace {

// What the mark |marked| of the file at |localFile| proves: true with its
// digest when the file is unchanged since; |size| gets the file's size
// whenever it could be read (-1 otherwise).
bool MarkHolds(const std::string& localFile, const std::string& marked, std::string* md5,
               int64_t* size) {
  *size = -1;
  const size_t blank = marked.find(' ');
  if (blank == std::string::npos || blank == 0) return false;
  const std::string digest = marked.substr(0, blank);
  std::string now;
  if (!CheckedText(localFile, digest, &now, size) || now != marked) return false;
  *md5 = digest;
  return true;
}

}  // namespace

bool CheckedDigest(const std::string& localFile, std::string* md5, int64_t* size) {
  std::string marked;
  std::string digest;
  int64_t present = -1;
  if (!ReadCheckedTag(localFile, &marked) || !MarkHolds(localFile, marked, &digest, &present))
    return false;
  *md5 = digest;
  *size = present;
  return true;
}

namespace {

// The mark of the file open at |fd|, under the new name or the old one
// (moved to the new one).
bool ReadOpenCheckedTag(int fd, std::string* marked) {
  std::vector<std::string> names;
  int error = 0;
  bool hasNew = true;
  bool hasOld = true;
  if (platform::ListOpenFileTags(fd, &names, &error)) {
    hasNew = std::find(names.begin(), names.end(), kCheckedTag) != names.end();
    hasOld = !hasNew && std::find(names.begin(), names.end(), kOldCheckedTag) != names.end();
  } else if (error == ENOTSUP) {
    return false;
  }
  // A list too long to read is passed by: the tags themselves are asked for.
  if (hasNew && platform::GetOpenFileTag(fd, kCheckedTag, marked)) return true;
  if (!hasOld || !platform::GetOpenFileTag(fd, kOldCheckedTag, marked)) return false;
  if (platform::SetOpenFileTag(fd, kCheckedTag, *marked)) platform::RemoveOpenFileTag(fd, kOldCheckedTag);
  return true;
}

}  // namespace

bool OpenFileCheckedDigest(int fd, const struct stat& status, std::string* md5) {
  std::string marked;
  if (!ReadOpenCheckedTag(fd, &marked)) return false;
  const size_t blank = marked.find(' ');
  if (blank == std::string::npos || blank == 0) return false;
  std::string digest = marked.substr(0, blank);
  std::string now;
  int64_t size = 0;
  if (!CheckedTextOf(status, digest, &now, &size) || now != marked) return false;
  *md5 = std::move(digest);
  return true;
}

CheckedLook LookAtCheckedFile(const std::string& localFile, const std::string& md5,
                              int64_t size) {
  CheckedLook look;
  std::string marked;
  int error = 0;
  if (!ReadCheckedTag(localFile, &marked, &error)) {
    // Without a mark the look tells only whether the file is there.
    look.absent = error == ENOENT;
    look.known = error == ENOENT || error == ENODATA || error == ENOTSUP;
    return look;
  }
  std::string digest;
  look.proved = MarkHolds(localFile, marked, &digest, &look.size) && !md5.empty() &&
                digest == md5 && look.size == size;
  look.known = look.size >= 0;
  return look;
}

std::vector<PartInfo> DivideIntoParts(int64_t size, int64_t partSize) {
  std::vector<PartInfo> parts;
  int32_t index = 0;
  for (int64_t begin = 0; begin < size; begin += partSize, ++index) {
    const int64_t end = std::min(size, begin + partSize) - 1;
    parts.push_back(PartInfo{index, begin, end});
  }
  return parts;
}
