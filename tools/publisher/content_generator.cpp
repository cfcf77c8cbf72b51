#include "tools/publisher/content_generator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <json/json.h>

#include "project/Launcher/services/system/carried_fonts.h"
#include "tools/patch_writer/bsdiff_writer.h"
#include "tools/publisher/published_skin.h"

namespace publisher {

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;  // relative path -> bytes

// Files patched between two versions when they differ.
const char* const kPatchedGameFiles[] = {"KVOR.exe", "Data/level0.assets"};
const char* const kPatchedLauncherFiles[] = {"launcher.exe"};

// |base| with |count| bytes at |at| replaced by a pattern of |seed|.
std::string WithRegion(std::string base, size_t at, size_t count, uint32_t seed) {
  const std::string region = PatternBytes(count, seed);
  base.replace(at, count, region);
  return base;
}

// The whole file at |path| in one read; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return {};
  return bytes;
}

// The program the game versions are built from: the stand-in game program
// itself when it was built beside the publisher, read once.
const std::string& StandInGameBody() {
#ifdef STAND_IN_GAME_PATH
  static const std::string body = ReadWholeFile(STAND_IN_GAME_PATH);
#else
  static const std::string body;
#endif
  return body;
}

// The stand-in for the game's program: the stand-in game program with a
// trailer naming the version (the program runs the same, and the versions
// differ in a small region), or without it a text that says what it is and
// which version it belongs to, over a body shared by every version so a
// patch is small.
std::string StandInGameProgram(const std::string& version, uint32_t index) {
  const std::string region = WithRegion(PatternBytes(6000, 7), 1000 + 60 * index, 40, 100 + index);
  const std::string& program = StandInGameBody();
  if (!program.empty()) return program + "\n#KVOR version=" + version + "\n" + region;
  return "#!KVOR stand-in\nversion=" + version + "\n" + region;
}

Tree GameTree(const std::string& version, uint32_t index) {
  Tree tree;
  tree["KVOR.exe"] = StandInGameProgram(version, index);
  tree["Data/level0.assets"] = WithRegion(PatternBytes(48 * 1024, 11), 8000 * index, 2000, 20 + index);
  tree["Data/shared.assets"] = PatternBytes(20000, 13);
  if (index == 1) tree["Data/intro.txt"] = "Welcome to " + version + "\n";
  if (index >= 2) tree["Data/dlc_2.assets"] = PatternBytes(12000, 30 + index);
  tree["Data/empty.cfg"] = std::string();
  const std::string twin = PatternBytes(3000, 40 + index);
  tree["Data/twin_a.bytes"] = twin;
  tree["Data/twin_b.bytes"] = twin;
  tree["Data/StreamingAssets/config.json"] = "{\"build\": \"" + version + "\"}\n";
  return tree;
}

// The regular face the launcher's skins name ("Loma"), as the program
// carries it: a real TrueType font, which the font list installs.
constexpr int32_t kLomaRegularResource = 138;
std::string LomaRegularFont() {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!FindCarriedFont(kLomaRegularResource, &data, &size)) return {};
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The browser engine's files as the launcher carries them beside itself,
// each telling what it is: the engine's library changes with every launcher
// version, its English locale stays.
std::string BrowserFile(const std::string& name, const std::string& version) {
  return "Valdrenth launcher browser engine file " + name + (version.empty() ? "" : ", launcher " + version) +
         "\n" + PatternBytes(2000, 70);
}

// Every file but the skin package, which is written from the built one.
Tree LauncherTree(const std::string& version, uint32_t index) {
  Tree tree;
  tree["launcher.exe"] = WithRegion(PatternBytes(5000, 51), 2000, 64, 52 + index) +
                         "launcher " + version + "\n";
  tree["cef/jov_libcef.dll"] = BrowserFile("jov_libcef.dll", version);
  tree["cef/locales/en-US.pak"] = BrowserFile("locales/en-US.pak", {});
  if (index >= 2) tree["LomaN.ttf"] = LomaRegularFont();
  return tree;
}

// The changes a launcher version makes to the built skin package: every
// version carries the publisher's posters; the new version shows its number
// under the title. False when a poster cannot be read.
bool VersionSkinEdits(const std::string& version, SkinEdits* edits, std::string* error) {
  if (version != kLauncherVersionOld) edits->subtitleSuffix = kNewSkinSubtitleSuffix;
  for (const char* poster : kPosterImages) {
    const std::string path = std::string(PUBLISHER_POSTER_FOLDER) + "/" + poster;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) bytes.clear();
    if (bytes.empty()) {
      *error = "cannot read the poster " + path;
      return false;
    }
    edits->addedMembers.emplace_back(std::string(kPosterSkinFolder) + poster, std::move(bytes));
  }
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

Json::Value EntryJson(const FileRecord& record) {
  Json::Value entry(Json::objectValue);
  entry["md5"] = record.md5;
  entry["size"] = static_cast<Json::Int64>(record.size);
  return entry;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  return Json::writeString(builder, value) + "\n";
}

// {"version": "<v>", "list": {...}}
std::string ListFormMap(const std::string& version, const FileSet& files) {
  Json::Value root(Json::objectValue);
  root["version"] = version;
  Json::Value& list = root["list"] = Json::Value(Json::objectValue);
  for (const auto& [name, record] : files) list[name] = EntryJson(record);
  return JsonText(root);
}

// {"version": {"md5": "<v>"}, "<name>": {...}, ...}: the form without "list".
std::string FlatFormMap(const std::string& version, const FileSet& files) {
  Json::Value root(Json::objectValue);
  Json::Value tag(Json::objectValue);
  tag["md5"] = version;
  root["version"] = tag;
  for (const auto& [name, record] : files) root[name] = EntryJson(record);
  return JsonText(root);
}

FileSet Digests(const Tree& tree) {
  FileSet set;
  for (const auto& [name, bytes] : tree) set[name] = {Md5Hex(bytes), static_cast<int64_t>(bytes.size())};
  return set;
}

bool WriteTree(const std::string& folder, const Tree& tree, std::string* error) {
  for (const auto& [name, bytes] : tree)
    if (!WriteFile(folder + name, bytes, error)) return false;
  return true;
}

// The patch that turns |oldData| into |newData|: the common length as a diff
// run, the rest of the new file as extra bytes.
std::string MakePatch(const std::string& oldData, const std::string& newData) {
  const int64_t common = static_cast<int64_t>(std::min(oldData.size(), newData.size()));
  const int64_t rest = static_cast<int64_t>(newData.size()) - common;
  return PackPatch(MakeUnpackedPatch(oldData, newData, {{common, rest, 0}}), 9);
}

// Writes the patches of the listed files that changed from |from| to |to|
// (both extensions) and their patch list; returns the list.
bool WritePatches(const std::string& folder, const std::string& fromVersion, const Tree& from,
                  const Tree& to, const char* const* names, size_t count, FileSet* list,
                  std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    const std::string name = names[i];
    auto oldFile = from.find(name);
    auto newFile = to.find(name);
    if (oldFile == from.end() || newFile == to.end() || oldFile->second == newFile->second) continue;
    const std::string patch = MakePatch(oldFile->second, newFile->second);
    if (!WriteFile(folder + name + ".patch", patch, error) ||
        !WriteFile(folder + name + ".ovdiff", patch, error))
      return false;
    (*list)[name] = {Md5Hex(patch), static_cast<int64_t>(patch.size())};
  }
  return WriteFile(folder + "patch_list.txt", ListFormMap(fromVersion, *list), error);
}

}  // namespace

std::string GeneratedContent::GameFolder(const std::string& version) const {
  return root + "game/" + version + "/";
}
std::string GeneratedContent::LauncherFolder(const std::string& version) const {
  return root + "launcher/" + version + "/";
}
std::string GeneratedContent::GamePatchFolder(const std::string& fromVersion) const {
  return root + "game-patchs/" + fromVersion + "/";
}
std::string GeneratedContent::LauncherPatchFolder(const std::string& fromVersion) const {
  return root + "launcher-patchs/" + LauncherPatchFolderName(fromVersion) + "/";
}

std::string LauncherPatchFolderName(const std::string& version) {
  std::string name = version;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

namespace {

std::string HexDigest(const unsigned char* digest, unsigned int length) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// The digest and size of the file at |path|, read in blocks; false when it
// cannot be read whole.
bool FileRecordOf(const std::string& path, FileRecord* record) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return false;
  std::vector<char> block(1 << 20);
  int64_t size = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(got)) != 1) return false;
    size += got;
  }
  if (!in.eof()) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return false;
  *record = {HexDigest(digest, length), size};
  return true;
}

// |target| as a hard link to |source|, or a copy where the two folders lie
// on different file systems. The publisher only reads what it serves.
bool LinkOrCopy(const std::string& source, const std::string& target, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  fs::remove(target, ec);
  fs::create_hard_link(source, target, ec);
  if (ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = "cannot place " + source + " at " + target + ": " + ec.message();
    return false;
  }
  return true;
}

// Writes the skin package of launcher |version| into its |folder|, its links
// pointing at |links|, and records it in |files|.
bool WriteVersionSkin(const std::string& folder, const std::string& version,
                      const std::map<std::string, std::string>& links, FileSet* files, std::string* error) {
  SkinEdits edits;
  if (!VersionSkinEdits(version, &edits, error)) return false;
  edits.links = links;
  const std::string path = folder + "resources.zip";
  FileRecord record;
  if (!WritePublishedSkin(SKIN_PACKAGE_PATH, path, edits, error)) return false;
  if (!FileRecordOf(path, &record)) {
    *error = "cannot read " + path;
    return false;
  }
  (*files)["resources.zip"] = record;
  return true;
}

// The game at a real size (BulkGame). |index| counts the game versions
// from 1.
constexpr int64_t kLargeBlock = 1 << 20;
constexpr int64_t kLargeDataEvery = 64;  // one block of data in 64, the rest zeros

std::string BulkName(int32_t file) {
  char name[64];
  std::snprintf(name, sizeof name, "Data/bulk/d%03d/f%06d.bin", file / 1000, file);
  return name;
}
std::string NewBulkName(uint32_t index, int32_t file) {
  char name[64];
  std::snprintf(name, sizeof name, "Data/bulk/new_%u/f%06d.bin", index, file);
  return name;
}
std::string LargeName(int32_t file) {
  char name[64];
  std::snprintf(name, sizeof name, "Data/large/pak%02d.pak", file);
  return name;
}

// A bulk file is removed from version 2 on when its number is 2 modulo 101,
// from version 3 on when it is 3.
bool BulkFilePresent(int32_t file, uint32_t index) {
  const int32_t slot = file % 101;
  return !(slot >= 2 && slot <= static_cast<int32_t>(index));
}
bool BulkFileChangesAt(int32_t file, uint32_t index) { return index >= 2 && file % 37 == static_cast<int32_t>(index); }
bool BulkFilePatchedAt(int32_t file, uint32_t index) { return BulkFileChangesAt(file, index) && file % 370 == static_cast<int32_t>(index); }
uint32_t BulkFileVersion(int32_t file, uint32_t index) {
  for (uint32_t at = index; at >= 2; --at)
    if (BulkFileChangesAt(file, at)) return at;
  return 1;
}
size_t BulkSize(int32_t file, const BulkGame& bulk) {
  const uint32_t n = static_cast<uint32_t>(file);
  const uint64_t spread = (n * 2654435761u) >> 7;
  if (bulk.mediumEvery > 0 && bulk.mediumBytes > 0 && file % bulk.mediumEvery == bulk.mediumEvery / 7)
    return static_cast<size_t>((64 << 10) + static_cast<int64_t>(spread * 4099u % static_cast<uint64_t>(bulk.mediumBytes)));
  return static_cast<size_t>(1 + static_cast<int64_t>(spread) % std::max<int64_t>(bulk.smallBytes, 1));
}
std::string BulkBytes(int32_t file, uint32_t index, const BulkGame& bulk) {
  const uint32_t n = static_cast<uint32_t>(file);
  return PatternBytes(BulkSize(file, bulk), n * 8 + BulkFileVersion(file, index));
}
bool LargeFileChangesAt(int32_t file, uint32_t index) { return index >= 2 && file == static_cast<int32_t>(index) - 2; }

// Writes a large file of |bytes| bytes: a block of data in every
// kLargeDataEvery, holes between them; its digest and size into |record|.
bool WriteLargeFile(const std::string& path, int64_t bytes, uint32_t seed, bool dense, FileRecord* record,
                    std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 || !out) {
    *error = "cannot write " + path;
    return false;
  }
  const std::string zeros(kLargeBlock, '\0');
  for (int64_t at = 0, block = 0; at < bytes; at += kLargeBlock, ++block) {
    const size_t count = static_cast<size_t>(std::min(kLargeBlock, bytes - at));
    if (dense || block % kLargeDataEvery == 0) {
      const std::string data = PatternBytes(count, seed + static_cast<uint32_t>(block));
      out.seekp(at);
      out.write(data.data(), static_cast<std::streamsize>(count));
      EVP_DigestUpdate(context.get(), data.data(), count);
    } else {
      EVP_DigestUpdate(context.get(), zeros.data(), count);
    }
  }
  out.close();
  fs::resize_file(path, static_cast<uintmax_t>(bytes), ec);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!out || ec || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    *error = "cannot write " + path;
    return false;
  }
  *record = {HexDigest(digest, length), bytes};
  return true;
}

// Writes the bulk files of game version |index| into |folder| and records
// them in |files|; an unchanged large file is linked to the one of
// |previousFolder| (recorded in |previousFiles|).
bool WriteBulkGame(const std::string& folder, uint32_t index, const BulkGame& bulk, const std::string& previousFolder,
                   const FileSet* previousFiles, FileSet* files, std::string* error) {
  for (int32_t file = 0; file < bulk.files; ++file) {
    if (!BulkFilePresent(file, index)) continue;
    const std::string name = BulkName(file);
    if (previousFiles != nullptr && index > 1 && BulkFilePresent(file, index - 1) &&
        BulkFileVersion(file, index) == BulkFileVersion(file, index - 1)) {
      if (!LinkOrCopy(previousFolder + name, folder + name, error)) return false;
      (*files)[name] = previousFiles->at(name);
      continue;
    }
    const std::string bytes = BulkBytes(file, index, bulk);
    if (!WriteFile(folder + name, bytes, error)) return false;
    (*files)[name] = {Md5Hex(bytes), static_cast<int64_t>(bytes.size())};
  }
  for (uint32_t added = 2; added <= index; ++added) {
    for (int32_t file = 0; file < bulk.files / 200; ++file) {
      const std::string name = NewBulkName(added, file);
      if (previousFiles != nullptr && added < index) {
        if (!LinkOrCopy(previousFolder + name, folder + name, error)) return false;
        (*files)[name] = previousFiles->at(name);
        continue;
      }
      const std::string bytes = PatternBytes(100 + static_cast<size_t>(file) % 1000, added * 100000 + static_cast<uint32_t>(file));
      if (!WriteFile(folder + name, bytes, error)) return false;
      (*files)[name] = {Md5Hex(bytes), static_cast<int64_t>(bytes.size())};
    }
  }
  for (int32_t file = 0; file < bulk.largeFiles; ++file) {
    const std::string name = LargeName(file);
    if (previousFiles != nullptr && !LargeFileChangesAt(file, index)) {
      if (!LinkOrCopy(previousFolder + name, folder + name, error)) return false;
      (*files)[name] = previousFiles->at(name);
      continue;
    }
    uint32_t version = 1;
    for (uint32_t at = 2; at <= index; ++at)
      if (LargeFileChangesAt(file, at)) version = at;
    if (!WriteLargeFile(folder + name, bulk.largeBytes, static_cast<uint32_t>(file) * 7919 + version * 1000003,
                        bulk.denseLarge, &(*files)[name], error))
      return false;
  }
  return true;
}

// Writes the patches of the bulk files patched on the way from version
// |index| - 1 to |index| into |folder| and records them in |list|.
bool WriteBulkPatches(const std::string& folder, uint32_t index, const BulkGame& bulk, FileSet* list,
                      std::string* error) {
  for (int32_t file = 0; file < bulk.files; ++file) {
    if (!BulkFilePatchedAt(file, index) || !BulkFilePresent(file, index)) continue;
    const std::string name = BulkName(file);
    const std::string patch = MakePatch(BulkBytes(file, index - 1, bulk), BulkBytes(file, index, bulk));
    if (!WriteFile(folder + name + ".patch", patch, error) || !WriteFile(folder + name + ".ovdiff", patch, error))
      return false;
    (*list)[name] = {Md5Hex(patch), static_cast<int64_t>(patch.size())};
  }
  return true;
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return HexDigest(digest, length);
}

bool GenerateContent(const std::string& rootFolder, GeneratedContent* out, std::string* error,
                     const std::string& launcherProgramPath, const BulkGame& bulk) {
  GeneratedContent content;
  content.root = rootFolder;
  if (content.root.empty() || content.root.back() != '/') content.root += '/';
  content.gameVersions = {kGameVersion1, kGameVersion2, kGameVersion3};
  content.launcherVersions = {kLauncherVersionOld, kLauncherVersionNew, kLauncherVersionNext};

  std::vector<Tree> games;
  for (size_t i = 0; i < content.gameVersions.size(); ++i) {
    const std::string& version = content.gameVersions[i];
    games.push_back(GameTree(version, static_cast<uint32_t>(i + 1)));
    FileSet files = Digests(games.back());
    const std::string folder = content.GameFolder(version);
    if (!WriteTree(folder, games.back(), error)) return false;
    const std::string previous = i > 0 ? content.GameFolder(content.gameVersions[i - 1]) : std::string();
    const FileSet* previousFiles = i > 0 ? &content.gameFiles[content.gameVersions[i - 1]] : nullptr;
    if (!WriteBulkGame(folder, static_cast<uint32_t>(i + 1), bulk, previous, previousFiles, &files, error))
      return false;
    content.gameFiles[version] = files;
    // The pre-download version's map uses the form without "list".
    const std::string map = i + 1 < content.gameVersions.size() ? ListFormMap(version, files)
                                                                 : FlatFormMap(version, files);
    if (!WriteFile(folder + "version_map.txt", map, error)) return false;
    if (i > 0) {
      const std::string& from = content.gameVersions[i - 1];
      content.nextVersion[from] = version;
      FileSet& list = content.patchLists["game:" + from];
      if (!WriteBulkPatches(content.GamePatchFolder(from), static_cast<uint32_t>(i + 1), bulk, &list, error))
        return false;
      if (!WritePatches(content.GamePatchFolder(from), from, games[i - 1], games[i],
                        kPatchedGameFiles, std::size(kPatchedGameFiles), &list, error))
        return false;
    }
  }

  // A real launcher program is served as it is, the same file in every
  // version: hashed once, linked rather than copied (it can be over 100 MB).
  FileRecord program;
  if (!launcherProgramPath.empty() && !FileRecordOf(launcherProgramPath, &program)) {
    *error = "cannot read " + launcherProgramPath;
    return false;
  }
  std::vector<Tree> launchers;
  for (size_t i = 0; i < content.launcherVersions.size(); ++i) {
    const std::string& version = content.launcherVersions[i];
    launchers.push_back(LauncherTree(version, static_cast<uint32_t>(i + 1)));
    if (!launcherProgramPath.empty()) launchers.back().erase("launcher.exe");
    FileSet files = Digests(launchers.back());
    if (!launcherProgramPath.empty()) files["launcher.exe"] = program;
    const std::string folder = content.LauncherFolder(version);
    if (!WriteVersionSkin(folder, version, {}, &files, error)) return false;
    content.launcherFiles[version] = files;
    if (!WriteTree(folder, launchers.back(), error) ||
        (!launcherProgramPath.empty() && !LinkOrCopy(launcherProgramPath, folder + "launcher.exe", error)) ||
        !WriteFile(folder + "launcher_version_map.txt", FlatFormMap(version, files), error))
      return false;
    if (i > 0) {
      const std::string& from = content.launcherVersions[i - 1];
      content.nextVersion[from] = version;
      FileSet& list = content.patchLists["launcher:" + from];
      if (!WritePatches(content.LauncherPatchFolder(from), from, launchers[i - 1], launchers[i],
                        kPatchedLauncherFiles, std::size(kPatchedLauncherFiles), &list, error))
        return false;
    }
  }
  if (out) *out = std::move(content);
  return true;
}

bool PointSkinLinks(GeneratedContent* content, const std::map<std::string, std::string>& links,
                    std::string* error) {
  if (content->shared) {
    *error = "the content at " + content->root + " is shared and read-only: generate content of its own to change it";
    return false;
  }
  for (const std::string& version : content->launcherVersions) {
    if (version == kLauncherVersionOld) continue;
    FileSet& files = content->launcherFiles[version];
    const std::string folder = content->LauncherFolder(version);
    if (!WriteVersionSkin(folder, version, links, &files, error) ||
        !WriteFile(folder + "launcher_version_map.txt", FlatFormMap(version, files), error))
      return false;
  }
  return true;
}

bool InstallTree(const std::string& sourceFolder, const std::string& target, std::string* error) {
  std::error_code ec;
  fs::create_directories(target, ec);
  fs::copy(sourceFolder, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
           ec);
  if (ec) {
    *error = "cannot copy " + sourceFolder + " to " + target + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace publisher
