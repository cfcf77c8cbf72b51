#include "project/Launcher/core/version_map_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <functional>
#include <limits>

#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/relative_name.h"

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

VersionMapReader::VersionMapReader(std::string_view text, int fd, VersionTable* map)
    : at_(text.data()), end_(text.data() + text.size()), fd_(fd), map_(map) {
  if (fd_ >= 0) buffer_.reset(new char[kBufferBytes]);
}

VersionMapReader::Result VersionMapReader::ReadText(std::string_view text, VersionTable* map,
                                                    MapVersionMember* version) {
  // What the JSON reader refuses at once is its to tell.
  if (text.empty() || text.size() > kMaxJsonTextBytes) return Result::kUnsure;
  if (map != nullptr) return ReadIntoSizedTable(text, -1, 0, map, version);
  VersionMapReader reader(text, -1, nullptr);
  return reader.ReadDocument(version);
}

VersionMapReader::Result VersionMapReader::ReadIntoSizedTable(std::string_view text, int fd, uint64_t maxBytes,
                                                              VersionTable* map, MapVersionMember* version) {
  // A second pass over the text costs less than the table's growth: the
  // block of names and the records double as they grow, and the larger
  // copy is held beside the smaller one (about 10 MB at once for a game of
  // 100,000 files, where the table itself takes under 6 MB).
  VersionMapReader reader(text, fd, map);
  reader.maxBytes_ = maxBytes;
  reader.counting_ = true;  // to tell whether the text changed since
  {
    VersionMapReader counter(text, fd, nullptr);
    counter.maxBytes_ = maxBytes;
    counter.counting_ = true;
    MapVersionMember counted;
    if (counter.ReadDocument(&counted) == Result::kRead) {
      reader.sized_ = true;
      reader.reserveEntries_ = counter.mapEntries_;
      reader.reserveTextBytes_ = counter.mapTextBytes_;
      reader.reserveForTop_ = counter.mapFromTop_;
    }
  }
  // The file is read again from its start; one that changed between the
  // passes is read as it is now, the reservation being only room.
  if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) return Result::kUnsure;
  return reader.ReadDocument(version);
}

VersionMapReader::Result VersionMapReader::CheckText(std::string_view text, MapVersionMember* version) {
  if (text.empty() || text.size() > kMaxJsonTextBytes) return Result::kUnsure;
  VersionMapReader reader(text, -1, nullptr);
  reader.checkNames_ = true;
  return reader.ReadDocument(version);
}

bool VersionMapReader::CheckName(const std::string& name, std::vector<uint64_t>* hashes) {
  if (!IsSafeRelativeName(name)) return false;
  hashes->push_back(std::hash<std::string>{}(NormalizeMapPath(name)));
  return true;
}

bool VersionMapReader::NamesAreUnique(std::vector<uint64_t>* hashes, bool hasVersion) {
  // Two equal hashes may be two names or one given twice: the full reading
  // decides. The version's entry counts as a name beside the files.
  if (hasVersion) hashes->push_back(std::hash<std::string>{}(kVersionKey));
  std::sort(hashes->begin(), hashes->end());
  return std::adjacent_find(hashes->begin(), hashes->end()) == hashes->end();
}

VersionMapReader::Result VersionMapReader::ReadFile(const std::string& path, uint64_t maxBytes,
                                                    VersionTable* map, MapVersionMember* version) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result::kUnsure;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
      static_cast<uint64_t>(st.st_size) > maxBytes || static_cast<uint64_t>(st.st_size) > kMaxJsonTextBytes) {
    ::close(fd);
    return Result::kUnsure;
  }
  const uint64_t bound = std::min<uint64_t>(maxBytes, kMaxJsonTextBytes);
  Result result;
  if (map != nullptr) {
    result = ReadIntoSizedTable(std::string_view(), fd, bound, map, version);
  } else {
    VersionMapReader reader(std::string_view(), fd, nullptr);
    reader.maxBytes_ = bound;
    result = reader.ReadDocument(version);
  }
  ::close(fd);
  return result;
}

bool VersionMapReader::Refill() {
  if (fd_ < 0 || tooLarge_) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get(), kBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    readBytes_ += static_cast<uint64_t>(n);
    // A file that grew past the bound while read is not taken.
    if (readBytes_ > maxBytes_) {
      tooLarge_ = true;
      return false;
    }
    at_ = buffer_.get();
    end_ = at_ + n;
    return true;
  }
}

void VersionMapReader::SkipSpace() {
  for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek()) ++at_;
}

bool VersionMapReader::Expect(char c) {
  SkipSpace();
  if (Peek() != static_cast<unsigned char>(c)) return false;
  ++at_;
  return true;
}

bool VersionMapReader::AtEnd() {
  SkipSpace();
  return Peek() < 0 && !tooLarge_;
}

bool VersionMapReader::ReadString(std::string* out) {
  out->clear();
  if (!Expect('"')) return false;
  for (;;) {
    // The plain run within the buffer at once.
    const char* run = at_;
    while (run < end_ && *run != '"' && *run != '\\' && static_cast<unsigned char>(*run) >= 0x20) ++run;
    out->append(at_, static_cast<size_t>(run - at_));
    at_ = run;
    // The run ended with the buffer: the string goes on in the next piece.
    // (Comparing |run| with the refilled buffer's end told this apart only
    // while every piece had the same length, so the first character of a
    // shorter last piece was dropped from the string.)
    if (at_ == end_) {
      if (!Refill()) return false;  // cut short: the JSON reader decides
      continue;
    }
    const int c = static_cast<unsigned char>(*at_);
    if (c < 0x20) return false;  // a control character: the JSON reader decides
    ++at_;
    if (c == '"') return true;
    if (c != '\\') continue;
    const int e = Peek();
    if (e < 0) return false;
    ++at_;
    switch (e) {
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case '/': out->push_back('/'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      default: return false;  // \u and anything else: the JSON reader decides
    }
  }
}

bool VersionMapReader::ReadDigits(int64_t* value) {
  SkipSpace();
  int c = Peek();
  if (c < '0' || c > '9') return false;
  const bool leadingZero = c == '0';
  int64_t number = 0;
  int digits = 0;
  while (c >= '0' && c <= '9') {
    if (number > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return false;
    number = number * 10 + (c - '0');
    ++digits;
    ++at_;
    c = Peek();
  }
  // A leading zero, a fraction or an exponent: the JSON reader decides.
  if ((leadingZero && digits > 1) || c == '.' || c == 'e' || c == 'E') return false;
  *value = number;
  return true;
}

bool VersionMapReader::ReadLiteral(std::string_view word) {
  SkipSpace();
  for (char w : word) {
    if (Peek() != static_cast<unsigned char>(w)) return false;
    ++at_;
  }
  const int c = Peek();
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
}

VersionMapReader::Result VersionMapReader::ReadDocument(MapVersionMember* version) {
  *version = MapVersionMember();
  if (map_ != nullptr) map_->clear();
  VersionTable topFiles;
  // The files end in the map, or in the files without a list that become it.
  if (map_ != nullptr) (reserveForTop_ ? topFiles : *map_).Reserve(reserveEntries_, reserveTextBytes_);
  bool listSeen = false;
  bool listNull = false;
  if (!Expect('{')) return Result::kUnsure;
  std::string key;
  if (!Expect('}')) {
    do {
      if (!ReadString(&key) || !Expect(':')) return Result::kUnsure;
      if (!ReadTopMember(key, &listSeen, &listNull, &topFiles, version)) return Result::kUnsure;
    } while (Expect(','));
    if (!Expect('}')) return Result::kUnsure;
  }
  if (!AtEnd()) return Result::kUnsure;

  const bool listForm = listSeen && !listNull;
  bool hasVersion = false;
  if (version->kind == MapVersionMember::Kind::kText) {
    hasVersion = true;
  } else if (version->kind == MapVersionMember::Kind::kObject) {
    hasVersion = version->objectHasMd5;
    // Without the list a version that names none refuses the map.
    if (!hasVersion && !listForm && (map_ != nullptr || checkNames_)) return Result::kUnsure;
  }
  if (checkNames_) {
    const bool unique = NamesAreUnique(listForm ? &listNames_ : &topNames_, hasVersion);
    return unique ? Result::kRead : Result::kUnsure;
  }
  const VersionEntry versionEntry{hasVersion ? version->text : std::string(), 0};
  if (counting_) {
    mapFromTop_ = !listForm;
    mapEntries_ = (listForm ? listEntries_ : topEntries_) + (hasVersion ? 1 : 0);
    mapTextBytes_ = (listForm ? listTextBytes_ : topTextBytes_) +
                    (hasVersion ? VersionTable::TextBytes(kVersionKey, versionEntry) : 0);
  }
  if (map_ == nullptr) return Result::kRead;
  if (!listForm) *map_ = std::move(topFiles);
  if (!map_->SortUnique()) return Result::kUnsure;  // names given twice: the JSON reader decides
  if (hasVersion) {
    if (map_->count(kVersionKey)) return Result::kUnsure;
    // In its place: appended, it would leave the table to a sort.
    map_->SetInOrder(kVersionKey, versionEntry);
  }
  // The room reserved is exact unless the file changed between the passes.
  const bool exact = sized_ && mapEntries_ == reserveEntries_ && mapTextBytes_ == reserveTextBytes_;
  if (!exact) map_->ShrinkToFit();
  return Result::kRead;
}

bool VersionMapReader::ReadTopMember(const std::string& key, bool* listSeen, bool* listNull,
                                     VersionTable* topFiles, MapVersionMember* version) {
  if (key == kVersionKey) {
    if (version->kind != MapVersionMember::Kind::kAbsent) return false;
    SkipSpace();
    if (Peek() == '{') return ReadVersionObject(version);
    version->kind = MapVersionMember::Kind::kText;
    return ReadString(&version->text);
  }
  if (key == "list") {
    if (*listSeen) return false;
    *listSeen = true;
    SkipSpace();
    if (Peek() == 'n') return (*listNull = ReadLiteral("null"));
    return ReadFiles(map_, true);
  }
  // A file of the form without a list; ignored when a list comes.
  VersionEntry entry;
  if (!ReadEntry(&entry)) return false;
  if (checkNames_) return CheckName(key, &topNames_);
  if (counting_) CountEntry(key, entry, false);
  if (map_ == nullptr) return true;
  if (!IsSafeRelativeName(key)) return false;
  topFiles->Append(NormalizeMapPath(key), entry);
  return true;
}

bool VersionMapReader::ReadFiles(VersionTable* files, bool inList) {
  if (!Expect('{')) return false;
  if (Expect('}')) return true;
  VersionEntry entry;
  do {
    if (!ReadString(&name_) || !Expect(':')) return false;
    if (inList && name_ == kVersionKey) return false;  // the map refuses it
    if (!ReadEntry(&entry)) return false;
    if (checkNames_ && !CheckName(name_, &listNames_)) return false;
    if (counting_) CountEntry(name_, entry, inList);
    if (files == nullptr) continue;
    if (!IsSafeRelativeName(name_)) return false;
    files->Append(NormalizeMapPath(name_), entry);
  } while (Expect(','));
  return Expect('}');
}

void VersionMapReader::CountEntry(const std::string& name, const VersionEntry& entry, bool inList) {
  // A name keeps its length in the map ("\\" becomes "/").
  (inList ? listEntries_ : topEntries_) += 1;
  (inList ? listTextBytes_ : topTextBytes_) += VersionTable::TextBytes(name, entry);
}

bool VersionMapReader::ReadEntry(VersionEntry* entry) {
  if (!Expect('{')) return false;
  bool hasMd5 = false;
  bool hasSize = false;
  entry->size = 0;
  std::string key;
  if (!Expect('}')) {
    do {
      if (!ReadString(&key) || !Expect(':')) return false;
      if (key == "md5" && !hasMd5) {
        hasMd5 = ReadString(&entry->md5);
        if (!hasMd5) return false;
      } else if (key == "size" && !hasSize) {
        hasSize = ReadDigits(&entry->size);
        if (!hasSize) return false;
      } else {
        return false;
      }
    } while (Expect(','));
    if (!Expect('}')) return false;
  }
  // What the map refuses is the JSON reader's to tell, with the entry's name.
  if (!hasMd5 || !NormalizeMd5Text(&entry->md5)) return false;
  return entry->size > 0 || entry->md5 == kEmptyFileMd5;
}

bool VersionMapReader::ReadVersionObject(MapVersionMember* version) {
  version->kind = MapVersionMember::Kind::kObject;
  if (!Expect('{')) return false;
  if (Expect('}')) return true;
  std::string key;
  std::string text;
  do {
    if (!ReadString(&key) || !Expect(':') || !ReadString(&text)) return false;
    if (key == "md5") {
      if (version->objectHasMd5) return false;
      version->objectHasMd5 = true;
      version->text = text;
    }
  } while (Expect(','));
  return Expect('}');
}
