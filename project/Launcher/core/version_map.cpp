/*
 * Reads version maps, JSON objects naming each relative file with its digest and size plus an
 * optional version member, first with the streaming VersionMapReader and, when that does not read,
 * with a full JSON tree that checks every entry. Maps are kept in name order so that
 * DiffVersionMaps can walk a local and a remote map once, sorting names into changed files and
 * removed ones. The rest reads the version member alone, formats underscore-separated versions for
 * display, and ranks a pre-download's version against the local and remote ones.
 */
#include "project/Launcher/core/version_map.h"

#include <limits>
#include <set>

#include "project/Launcher/core/launcher_settings.h"
#include "project/Launcher/core/bounded_file.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/relative_name.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A well-formed digest, lower-cased; false when it is not 32 hex digits.
bool NormalizeMd5(const Json::Value& value, std::string* md5) {
  if (!value.isString()) return false;
  std::string text = value.asString();
  if (!NormalizeMd5Text(&text)) return false;
  *md5 = text;
  return true;
}

// An entry needs a 32-digit digest. A missing size reads as 0, a negative or non-integer size
// refuses the entry, and size 0 is accepted only with kEmptyFileMd5 as digest.
bool ReadFileEntry(const Json::Value& value, VersionEntry* entry) {
  if (!value.isObject()) return false;
  if (!NormalizeMd5(value["md5"], &entry->md5)) return false;
  const Json::Value& size = value["size"];
  if (size.isNull()) {
    entry->size = 0;
  } else if (IsJsonNonNegativeInt64(size)) {
    entry->size = size.asInt64();
  } else {
    return false;
  }
  return entry->size > 0 || entry->md5 == kEmptyFileMd5;
}

// The version member: a string, or an object whose "md5" is a string.
bool ReadVersionMember(const Json::Value& value, std::string* version) {
  // Unlike a file's digest, the version text is taken as it stands, not checked as hex.
  if (value.isString()) {
    *version = value.asString();
    return true;
  }
  if (value.isObject() && value["md5"].isString()) {
    *version = value["md5"].asString();
    return true;
  }
  return false;
}

bool AddFile(const std::string& name, const Json::Value& value, VersionMap* map,
             std::set<std::string>* names) {
  // Names that IsSafeRelativeName rejects refuse the whole map, not just this entry.
  if (!IsSafeRelativeName(name)) return false;
  VersionEntry entry;
  if (!ReadFileEntry(value, &entry)) return false;
  std::string normalized = NormalizeMapPath(name);
  // Duplicates are judged after backslashes become slashes, so a\b and a/b in one map refuse it.
  if (!names->insert(normalized).second) return false;
  map->Append(normalized, entry);
  return true;
}

// Digits only, with no sign or spaces, and refused once above INT32_MAX: "2147483648" fails on its
// last digit.
bool ParseDecimalPart(std::string_view part, int32_t* number) {
  if (part.empty()) return false;
  int64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

std::vector<std::string> SplitAtUnderscore(std::string_view text) {
  std::vector<std::string> pieces;
  SplitAtSeparator(std::string(text), "_", pieces);
  return pieces;
}

// The leading decimal number of |text| (optional sign), saturated to 64 bits;
// 0 when it does not begin with one.
int64_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Digits past the point where one more could overflow are dropped, so a very long run of
    // digits yields only its leading part.
    if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) break;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

bool NormalizeMd5Text(std::string* md5) {
  // Exactly 32 hex characters. Upper case is folded to lower in place as the loop goes, so on
  // failure *md5 may already be partly lowered.
  if (md5->size() != 32) return false;
  for (char& c : *md5) {
    if (!IsHexDigit(c)) return false;
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return true;
}

// Only backslashes change; case, dots and doubled slashes are kept as given.
std::string NormalizeMapPath(std::string_view path) {
  std::string normalized(path);
  for (char& c : normalized) {
    if (c == '\\') c = '/';
  }
  return normalized;
}

bool VersionMapFromJson(const Json::Value& root, VersionMap* map, std::string* refused) {
  // Cleared first, so every false return leaves |map| empty.
  map->clear();
  if (!root.isObject()) return false;
  VersionMap result;
  constexpr std::string_view kList = "list";
  // Two layouts: files inside a "list" object with "version" beside it at the root, or files and
  // "version" together at the root; a "list" that is null counts as the root layout.
  const Json::Value* list = root.find(kList.data(), kList.data() + kList.size());
  bool listForm = list != nullptr && !list->isNull();
  const Json::Value& files = listForm ? *list : root;
  if (!files.isObject()) return false;

  bool ok = true;
  std::set<std::string> names;
  std::string version;
  bool hasVersion = false;
  for (auto it = files.begin(); ok && it != files.end(); ++it) {
    std::string name = it.name();
    if (name == kVersionKey) {
      // In the list form a file cannot take the version's key; in the other
      // form this member is the version.
      ok = !listForm && ReadVersionMember(*it, &version);
      hasVersion = ok;
      if (!ok && refused != nullptr) *refused = name;
      continue;
    }
    if (!listForm && name == "list") continue;  // "list": null
    // The first refused member ends the walk, and |refused| names it for the caller's error text.
    ok = AddFile(name, *it, &result, &names);
    if (!ok && refused != nullptr) *refused = name;
  }
  if (!ok) return false;
  if (listForm) {
    constexpr std::string_view kVersion = kVersionKey;
    const Json::Value* member = root.find(kVersion.data(), kVersion.data() + kVersion.size());
    // In the list layout a missing or unreadable root "version" is no error; the map just gets no
    // version entry.
    hasVersion = member != nullptr && ReadVersionMember(*member, &version);
  }
  result.SortUnique();
  // The version is stored with size 0 and its text in the md5 field, where GetVersionMapVersion
  // reads it back.
  if (hasVersion) result[kVersionKey] = VersionEntry{version, 0};
  *map = std::move(result);
  return true;
}

namespace {

// The root's "version" member as FindJsonKey finds it.
MapVersionMember VersionMemberOf(const Json::Value& root) {
  MapVersionMember member;
  Json::Value value;
  // When the key is absent the member stays default-constructed.
  if (!FindJsonKey(root, kVersionKey, value)) return member;
  if (value.isString()) {
    member.kind = MapVersionMember::Kind::kText;
    member.text = value.asString();
  } else if (value.isObject()) {
    member.kind = MapVersionMember::Kind::kObject;
    const Json::Value& md5 = value["md5"];
    member.objectHasMd5 = md5.isString();
    if (member.objectHasMd5) member.text = md5.asString();
  } else {
    member.kind = MapVersionMember::Kind::kOther;
  }
  return member;
}

// The whole document as a JSON tree: the texts the streaming reader leaves
// to the JSON reader.
bool ParseVersionMapTree(const std::string& text, VersionMap* map, std::string* error,
                         MapVersionMember* version) {
  Json::Value root;
  std::string parseError;
  if (!ParseJson(text, root, parseError)) {
    // An empty parser message is reported as "empty text".
    if (error != nullptr) *error = parseError.empty() ? "empty text" : parseError;
    return false;
  }
  VersionMap parsed;
  std::string refused;
  if (!VersionMapFromJson(root, &parsed, &refused)) {
    if (error != nullptr)
      *error = refused.empty() ? "malformed version map" : "refused entry \"" + refused + "\"";
    return false;
  }
  *map = std::move(parsed);
  if (version != nullptr) *version = VersionMemberOf(root);
  return true;
}

}  // namespace

bool ParseVersionMap(std::string_view text, VersionMap* map, std::string* error,
                     MapVersionMember* version) {
  VersionMap parsed;
  MapVersionMember member;
  // Only a kRead result from the streaming reader is taken; any other result falls back to the
  // JSON tree, whose errors are the ones reported.
  if (VersionMapReader::ReadText(text, &parsed, &member) == VersionMapReader::Result::kRead) {
    *map = std::move(parsed);
    if (version != nullptr) *version = std::move(member);
    return true;
  }
  parsed.clear();
  return ParseVersionMapTree(std::string(text), map, error, version);
}

std::string VersionOfMember(const MapVersionMember& member) {
  // Only a text member or an object with a string "md5" names a version; every other shape, an
  // absent one included, gives empty text.
  const bool named = member.kind == MapVersionMember::Kind::kText ||
                     (member.kind == MapVersionMember::Kind::kObject && member.objectHasMd5);
  return named ? member.text : std::string();
}

bool ReadVersionMapVersion(std::string_view text, std::string* version, std::string* error) {
  MapVersionMember member;
  // When CheckText does not read, the whole map is parsed, so a malformed map fails here too.
  if (VersionMapReader::CheckText(text, &member) == VersionMapReader::Result::kRead) {
    *version = VersionOfMember(member);
    return true;
  }
  VersionMap map;
  if (!ParseVersionMap(text, &map, error)) return false;
  *version = GetVersionMapVersion(map);
  return true;
}

bool LoadVersionMapFile(const std::string& path, VersionMap* map, std::string* error) {
  map->clear();
  MapVersionMember member;
  if (VersionMapReader::ReadFile(path, kMaxMapFileBytes, map, &member) == VersionMapReader::Result::kRead)
    return true;
  // Cleared again so no partial result of the streaming reader is left when the tree parse runs.
  map->clear();
  std::string text;
  // A failed bounded read returns false without setting |error|.
  if (!ReadBoundedFile(path, kMaxMapFileBytes, &text)) return false;
  return ParseVersionMapTree(text, map, error, nullptr);
}

bool IsValidJson(const char* text, size_t length, std::string* error) {
  // Null or empty input is invalid without touching |error|; otherwise |error| gets whatever the
  // parser left.
  if (text == nullptr || length == 0) return false;
  Json::Value root;
  std::string parseError;
  bool ok = ParseJson(std::string(text, length), root, parseError);
  if (error != nullptr) *error = parseError;
  return ok;
}

std::string GetVersionMapVersion(const VersionMap& map) {
  // Empty when the map has no version entry.
  auto it = map.find(kVersionKey);
  return it == map.end() ? std::string() : it->second.md5;
}

void DiffVersionMaps(VersionMap* local, const VersionMap& remote, VersionMap* changed,
                     std::vector<std::string>* removed) {
  // Both maps must iterate in name order. |removed| is only appended to, never cleared, and
  // |local| ends up empty on every path.
  changed->clear();
  if (local->empty()) {
    *changed = remote;
    changed->erase(kVersionKey);
    return;
  }
  // Both in name order: one walk through the two.
  auto mine = local->begin();
  auto theirs = remote.begin();
  while (mine != local->end() || theirs != remote.end()) {
    // Example: local {a, b, version}, remote {b with another digest, c, version}: a goes to
    // removed, b and c to changed, and version to neither.
    const bool remoteOnly =
        mine == local->end() || (theirs != remote.end() && remote.NameAt(theirs) < local->NameAt(mine));
    if (remoteOnly) {
      if (remote.NameAt(theirs) != kVersionKey) changed->AppendFrom(remote, theirs);
      ++theirs;
      continue;
    }
    const bool localOnly = theirs == remote.end() || local->NameAt(mine) < remote.NameAt(theirs);
    if (localOnly) {
      // The version is not a file: it is never removed from the tree.
      if (local->NameAt(mine) != kVersionKey) removed->emplace_back(local->NameAt(mine));
      ++mine;
      continue;
    }
    if (remote.NameAt(theirs) != kVersionKey && !remote.SameDigest(theirs, *local, mine))
      changed->AppendFrom(remote, theirs);
    ++mine;
    ++theirs;
  }
  local->clear();
}

void ReadVersionFromFile(const std::string& path, std::string* version,
                         const std::string& defaultVersion) {
  *version = defaultVersion;
  MapVersionMember member;
  if (VersionMapReader::ReadFile(path, kMaxMapFileBytes, nullptr, &member) !=
      VersionMapReader::Result::kRead) {
    std::string text;
    Json::Value root;
    std::string error;
    if (!ReadBoundedFile(path, kMaxMapFileBytes, &text) || !ParseJson(text, root, error)) return;
    member = VersionMemberOf(root);
  }
  if (member.kind == MapVersionMember::Kind::kText) {
    *version = member.text;
  } else if (member.kind == MapVersionMember::Kind::kObject) {
    // An object names its version in "md5"; without one the version is empty.
    *version = member.objectHasMd5 ? member.text : std::string();
  }
}

std::string FormatDisplayVersion(const std::string& version) {
  // Anything other than three underscore parts is returned unchanged.
  std::vector<std::string> parts = SplitAtUnderscore(version);
  if (parts.size() != 3) return version;
  int64_t n = LeadingNumber(parts[0]);
  std::string text;
  // Appended piece by piece: g++ 12 at -O3 warns falsely about
  // "." + std::to_string(...).
  if (n > 1000000) {
    text.append(std::to_string(n / 1000000)).append(1, '.');
    n %= 1000000;
  }
  if (n <= 10000) {
    text.append("0.");
  } else {
    text.append(std::to_string(n / 10000)).append(1, '.');
    n %= 10000;
  }
  if (n < 100) {
    text.append(1, '0');
  } else {
    text.append(std::to_string(n / 100));
    n %= 100;
  }
  text.append(1, '.').append(std::to_string(n));
  text.append(1, '.').append(parts[2]);
  text.append(1, '.').append(parts[1]);
  return text;
}

bool ParseStrictVersionTriple(std::string_view version, VersionTriple* rank) {
  std::vector<std::string> parts = SplitAtUnderscore(version);
  // Exactly three parts of digits only, each within int32, with no trailing underscore: "1_2_3"
  // gives first 1, second 2, third 3.
  if (parts.size() != 3 || version.back() == '_') return false;
  VersionTriple parsed;
  if (!ParseDecimalPart(parts[0], &parsed.first) || !ParseDecimalPart(parts[2], &parsed.third) ||
      !ParseDecimalPart(parts[1], &parsed.second)) {
    return false;
  }
  *rank = parsed;
  return true;
}

bool IsStrictVersionTriple(std::string_view version) {
  VersionTriple ignored;
  return ParseStrictVersionTriple(version, &ignored);
}

int ComparePreDownloadVersion(const std::string& preDownload, const std::string& local,
                              const std::string& remote) {
  // 0 means no pre-download and 1 means it is newer than local. -1 means no local version, -2 to
  // -4 mean a version that is not strict, -5 and -7 mean it differs from a remote that differs
  // from local, and -6 means it is not above local.
  if (preDownload.empty()) return 0;
  if (local.empty()) return -1;
  VersionTriple p, l, r;
  if (!ParseStrictVersionTriple(preDownload, &p)) return -2;
  if (!ParseStrictVersionTriple(local, &l)) return -3;
  if (!remote.empty()) {
    if (!ParseStrictVersionTriple(remote, &r)) return -4;
    // The remote only counts when it differs from local: then the pre-download must equal it, and
    // must still rank above local.
    if (r != l) {
      if (p < r) return -7;
      if (p > r) return -5;
    }
  }
  if (p <= l) return -6;
  return 1;
}
