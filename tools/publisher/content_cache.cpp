/*
 * Keeps generated test content in folders named by a digest of its inputs, so separate processes
 * reuse one generation. Get builds the key from Inputs (a format line, the program line, then a
 * path, size and modification time line per file), tries ReadEntry, and on a miss MakeEntry
 * generates into a private temporary folder, writes content.json and inputs.txt, and renames it to
 * the key. The JSON description round-trips every GeneratedContent field but root, which ReadEntry
 * points at the entry and marks shared. After a successful rename, RemoveStaleEntries re-derives
 * each other entry's key from its stored inputs and deletes those that no longer match.
 */
#include "tools/publisher/content_cache.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <json/json.h>

namespace publisher {

namespace fs = std::filesystem;

namespace {

// Bumped when the layout of an entry changes, so older entries are not read.
constexpr char kFormat[] = "content cache 1";
constexpr char kInputsFile[] = "inputs.txt";
constexpr char kDescriptionFile[] = "content.json";
// Folders still being generated carry this prefix, so a sweep by another process never removes one
// mid-generation.
constexpr char kMakingPrefix[] = ".making-";

// The files besides the launcher program that decide what is generated: the
// generator's libraries and what it reads.
std::vector<std::string> GeneratorFiles() {
  std::vector<std::string> files = {PUBLISHER_GENERATOR_LIBRARY, PUBLISHER_PATCH_WRITER_LIBRARY,
                                    PUBLISHER_FONTS_LIBRARY};
  files.push_back(STAND_IN_GAME_PATH);
  files.push_back(SKIN_PACKAGE_PATH);
  for (const char* poster : kPosterImages) files.push_back(std::string(PUBLISHER_POSTER_FOLDER) + "/" + poster);
  return files;
}

// "<path>\t<size>\t<modification time in ns>", or "<path>\tmissing".
std::string IdentityLine(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return path + "\tmissing";
  // Nanoseconds, so a rewrite within the same second still changes the line: 5 s and 20 ns gives
  // 5000000020.
  const int64_t ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return path + "\t" + std::to_string(info.st_size) + "\t" + std::to_string(ns);
}

// 64-bit FNV-1a, as 16 hexadecimal digits.
std::string KeyDigest(const std::string& text) {
  // Each byte is XORed in before multiplying by the prime, wrapping modulo 2^64; the zero-padded
  // hex always has 16 characters, which RemoveStaleEntries compares against folder names.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// A missing or unreadable file yields an empty string, which RemoveStaleEntries counts as stale
// and DescriptionFrom fails to parse.
std::string ReadCacheFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is checked after close, so a failed flush also reports failure.
bool WriteCacheFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// Each file becomes a two-element array, e.g. "KVOR.exe": ["<md5>", 6123]; FileSetFrom accepts
// only this shape.
Json::Value FileSetJson(const FileSet& files) {
  Json::Value set(Json::objectValue);
  for (const auto& [name, record] : files) {
    Json::Value entry(Json::arrayValue);
    entry.append(record.md5);
    entry.append(static_cast<Json::Int64>(record.size));
    set[name] = entry;
  }
  return set;
}

// Any entry that is not a [string, int64] pair fails the whole set; entries read before it stay in
// |files|, but ReadEntry discards its partial content on false.
bool FileSetFrom(const Json::Value& set, FileSet* files) {
  if (!set.isObject()) return false;
  for (const std::string& name : set.getMemberNames()) {
    const Json::Value& entry = set[name];
    if (!entry.isArray() || entry.size() != 2 || !entry[0].isString() || !entry[1].isInt64()) return false;
    (*files)[name] = {entry[0].asString(), entry[1].asInt64()};
  }
  return true;
}

Json::Value SetsJson(const std::map<std::string, FileSet>& sets) {
  Json::Value value(Json::objectValue);
  for (const auto& [key, files] : sets) value[key] = FileSetJson(files);
  return value;
}

bool SetsFrom(const Json::Value& value, std::map<std::string, FileSet>* sets) {
  if (!value.isObject()) return false;
  // Indexing inserts the key before parsing, so a failed set still leaves its key behind in the
  // discarded result.
  for (const std::string& key : value.getMemberNames())
    if (!FileSetFrom(value[key], &(*sets)[key])) return false;
  return true;
}

Json::Value ListJson(const std::vector<std::string>& list) {
  Json::Value value(Json::arrayValue);
  for (const std::string& item : list) value.append(item);
  return value;
}

bool ListFrom(const Json::Value& value, std::vector<std::string>* list) {
  if (!value.isArray()) return false;
  for (const Json::Value& item : value) {
    if (!item.isString()) return false;
    list->push_back(item.asString());
  }
  return true;
}

// Everything GeneratedContent holds but its root, which is the entry's.
std::string DescriptionText(const GeneratedContent& content) {
  Json::Value root(Json::objectValue);
  root["gameVersions"] = ListJson(content.gameVersions);
  root["launcherVersions"] = ListJson(content.launcherVersions);
  root["gameFiles"] = SetsJson(content.gameFiles);
  root["launcherFiles"] = SetsJson(content.launcherFiles);
  root["patchLists"] = SetsJson(content.patchLists);
  Json::Value next(Json::objectValue);
  for (const auto& [from, to] : content.nextVersion) next[from] = to;
  root["nextVersion"] = next;
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

// A missing member reads as null and fails the type checks, so an entry lacking any field counts
// as a miss and is regenerated.
bool DescriptionFrom(const std::string& text, GeneratedContent* content) {
  Json::Value root;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors) || !root.isObject()) return false;
  if (!ListFrom(root["gameVersions"], &content->gameVersions) ||
      !ListFrom(root["launcherVersions"], &content->launcherVersions) ||
      !SetsFrom(root["gameFiles"], &content->gameFiles) || !SetsFrom(root["launcherFiles"], &content->launcherFiles) ||
      !SetsFrom(root["patchLists"], &content->patchLists) || !root["nextVersion"].isObject()) {
    return false;
  }
  for (const std::string& from : root["nextVersion"].getMemberNames()) {
    if (!root["nextVersion"][from].isString()) return false;
    content->nextVersion[from] = root["nextVersion"][from].asString();
  }
  return true;
}

// The inputs text as the files listed in |inputs| are now.
std::string InputsAsTheyAreNow(const std::string& inputs) {
  std::istringstream lines(inputs);
  std::string now;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    const std::string path = line.substr(0, tab);
    // The format and program lines pass through unchanged; every other path is stat'ed again, so
    // the text equals what Inputs produces today only when no listed file changed, e.g. "x\t10\t5"
    // becomes "x\tmissing" once x is deleted.
    now += (path.empty() || path == kFormat || path == "program" ? line : IdentityLine(path)) + "\n";
  }
  return now;
}

}  // namespace

ContentCache::ContentCache(std::string folder) : folder_(std::move(folder)) {
  // Only one trailing slash is dropped, so entry paths built as folder_ + "/" + key match the
  // paths RemoveStaleEntries compares with |keep|.
  if (!folder_.empty() && folder_.back() == '/') folder_.pop_back();
}

ContentCache ContentCache::ForThisBuild() { return ContentCache(PUBLISHER_CONTENT_CACHE); }

std::string ContentCache::Inputs(const std::string& launcherProgramPath) const {
  std::string inputs = std::string(kFormat) + "\nprogram\t" + launcherProgramPath + "\n";
  if (!launcherProgramPath.empty()) inputs += IdentityLine(launcherProgramPath) + "\n";
  for (const std::string& file : GeneratorFiles()) inputs += IdentityLine(file) + "\n";
  return inputs;
}

std::string ContentCache::KeyFor(const std::string& launcherProgramPath) const {
  return KeyDigest(Inputs(launcherProgramPath));
}

bool ContentCache::Get(const std::string& launcherProgramPath, GeneratedContent* out, std::string* error,
                       bool* made) {
  if (made) *made = false;
  // The key reflects the files as they are now, so any changed input names a different folder and
  // misses.
  const std::string entry = folder_ + "/" + KeyFor(launcherProgramPath);
  if (!ReadEntry(entry, out)) {
    // The entry is read back rather than taken from generation: when another process won the
    // rename this reads its entry, and root always names the entry, not the temporary folder.
    if (!MakeEntry(launcherProgramPath, entry, made, error)) return false;
    if (!ReadEntry(entry, out)) {
      *error = "the content entry " + entry + " cannot be read";
      return false;
    }
  }
  return true;
}

bool ContentCache::ReadEntry(const std::string& entry, GeneratedContent* out) const {
  std::error_code ec;
  if (!fs::is_regular_file(entry + "/" + kDescriptionFile, ec)) return false;
  GeneratedContent content;
  if (!DescriptionFrom(ReadCacheFile(entry + "/" + kDescriptionFile), &content)) return false;
  content.root = entry + "/";
  content.shared = true;
  *out = std::move(content);
  return true;
}

// Generates into a folder of this process's own and renames it into place:
// the entry appears whole or not at all. A process that lost the race to
// another one drops what it made and reads the other's.
bool ContentCache::MakeEntry(const std::string& launcherProgramPath, const std::string& entry, bool* made,
                             std::string* error) const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  std::string making = folder_ + "/" + kMakingPrefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, giving each process a folder of its own.
  if (::mkdtemp(making.data()) == nullptr) {
    *error = "cannot make a folder in " + folder_;
    return false;
  }
  // The inputs are taken before the content is made: a file that changes
  // meanwhile leaves an entry that no later key names, removed as stale.
  const std::string inputs = Inputs(launcherProgramPath);
  GeneratedContent content;
  if (!GenerateContent(making, &content, error, launcherProgramPath) ||
      !WriteCacheFile(making + "/" + kDescriptionFile, DescriptionText(content)) ||
      !WriteCacheFile(making + "/" + kInputsFile, inputs)) {
    // The description and inputs writes leave |error| empty, so a generic reason is supplied for
    // them.
    if (error->empty()) *error = "cannot describe the content in " + making;
    fs::remove_all(making, ec);
    return false;
  }
  // Renaming onto an existing non-empty folder fails with EEXIST or ENOTEMPTY: another process
  // finished first, so this returns true with |made| left false and Get reads that entry.
  if (::rename(making.c_str(), entry.c_str()) != 0) {
    const int cause = errno;
    fs::remove_all(making, ec);
    if (cause == EEXIST || cause == ENOTEMPTY) return true;
    *error = "cannot rename " + making + " to " + entry + ": " + std::generic_category().message(cause);
    return false;
  }
  if (made) *made = true;
  // Only the process that placed an entry sweeps, once per generation.
  RemoveStaleEntries(entry);
  return true;
}

// Entries whose inputs changed since they were made (a rebuilt launcher, a
// new skin package): no key names them any more.
void ContentCache::RemoveStaleEntries(const std::string& keep) const {
  std::error_code ec;
  for (const fs::directory_entry& other : fs::directory_iterator(folder_, ec)) {
    const std::string path = other.path().string();
    const std::string name = other.path().filename().string();
    // Skips the entry just placed and every folder still being made.
    if (path == keep || name.rfind(kMakingPrefix, 0) == 0) continue;
    const std::string inputs = ReadCacheFile(path + "/" + kInputsFile);
    // Errors go to |ec| and are ignored, so a failed removal leaves the folder for a later sweep.
    if (inputs.empty() || KeyDigest(InputsAsTheyAreNow(inputs)) != name) fs::remove_all(path, ec);
  }
}

}  // namespace publisher
