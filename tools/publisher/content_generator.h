// The local publisher's content: a small game in three versions and the
// launcher's own files in three, with their version maps, patch lists and
// "BSDIFN40" patches, written to a folder the publisher serves.
//
// Layout under the root:
//   game/<version>/              the whole tree of a game version, with its
//                                "version_map.txt" (an installed game folder)
//   game-patchs/<from>/          "patch_list.txt" and the patches from <from>
//                                to the next version, each under both
//                                ".patch" and ".ovdiff"
//   launcher/<version>/          the launcher's files and its
//                                "launcher_version_map.txt"
//   launcher-patchs/<from_>/     the launcher's patch list and patches
//
// Every launcher version carries the built skin package ("resources.zip"),
// the ones after the first with a changed channel configuration, the fonts
// the program carries ("LomaN.ttf" from the second on) and the browser
// engine's files under "cef/".
//
// Between the game versions: "KVOR.exe" (a stand-in program text) changes
// and is patched, "Data/level0.assets" is patched, "Data/shared.assets" stays,
// "Data/intro.txt" is removed after the first version, "Data/dlc_2.assets"
// is new in the second, "Data/empty.cfg" is empty, and "Data/twin_a.bytes"
// and "Data/twin_b.bytes" are identical to each other.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace publisher {

inline constexpr char kGameVersion1[] = "10077_0_1";
inline constexpr char kGameVersion2[] = "10077_0_2";
inline constexpr char kGameVersion3[] = "10077_0_3";  // the pre-download
inline constexpr char kLauncherVersionOld[] = "1.0.0";
inline constexpr char kLauncherVersionNew[] = "1.0.1";
// The version after it, released later (for a launcher one or two versions
// behind).
inline constexpr char kLauncherVersionNext[] = "1.0.2";

struct FileRecord {
  std::string md5;   // 32 lower-case hexadecimal digits
  int64_t size = 0;

  bool operator==(const FileRecord&) const = default;
};

// Relative path ("/" separators) -> digest and size.
using FileSet = std::map<std::string, FileRecord>;

struct GeneratedContent {
  std::string root;  // with a trailing "/"
  std::vector<std::string> gameVersions;      // oldest first
  std::vector<std::string> launcherVersions;  // oldest first
  std::map<std::string, FileSet> gameFiles;      // version -> its files
  std::map<std::string, FileSet> launcherFiles;  // version -> its files
  // Version the patches start from -> patched file -> the patch's digest and
  // size ("game:<version>" or "launcher:<version>").
  std::map<std::string, FileSet> patchLists;
  // Version -> the version that follows it.
  std::map<std::string, std::string> nextVersion;
  // Read by other processes too (a ContentCache entry): never written.
  bool shared = false;

  // The folder of a game or launcher version, of a patch folder.
  std::string GameFolder(const std::string& version) const;
  std::string LauncherFolder(const std::string& version) const;
  std::string GamePatchFolder(const std::string& fromVersion) const;
  std::string LauncherPatchFolder(const std::string& fromVersion) const;
};

// The launcher version as the patch folder names it ("1.0.0" -> "1_0_0").
std::string LauncherPatchFolderName(const std::string& version);

// A game of a real size on top of the small one, in every game version:
//   "Data/bulk/dNNN/fNNNNNN.bin"  |files| files of 1 B to |smallBytes|
//                                 (2 KiB unless set), with |mediumEvery|
//                                 one in that many a file of 64 KiB to
//                                 64 KiB + |mediumBytes| instead; from one
//                                 version to the next about one in 37
//                                 changes (one in ten of those is patched,
//                                 the rest fetched whole), about one in 101
//                                 is removed, and |files| / 200 new ones
//                                 come under "Data/bulk/new_<index>/";
//                                 a file that does not change is the same
//                                 file in every version (hard links);
//   "Data/large/pakNN.pak"        |largeFiles| files of |largeBytes| bytes,
//                                 mostly zeros (sparse on the publisher's
//                                 disk) unless |denseLarge|, then data
//                                 throughout; pak00 changes in the second
//                                 version and pak01 in the third, the others
//                                 are the same file in every version.
// With the default sizes the game is many tiny files beside a few large
// ones; the sizes make a real game's mix (hashing then reads real bytes).
struct BulkGame {
  int32_t files = 0;
  int32_t largeFiles = 0;
  int64_t largeBytes = 0;
  int64_t smallBytes = 2048;
  int32_t mediumEvery = 0;
  int64_t mediumBytes = 0;
  bool denseLarge = false;
};

// Writes the whole content under |root| (created when missing; existing
// files are replaced), with the game grown by |bulk|. False, with a reason in |error|, on any failure.
// The program at |launcherProgramPath|, when one is named, is carried as
// "launcher.exe" by every launcher version instead of the generated
// stand-in, so that a real launcher program started against the publisher
// finds itself current; the content links to it where it can, so it must
// not change while it is served.
bool GenerateContent(const std::string& root, GeneratedContent* out, std::string* error,
                     const std::string& launcherProgramPath = {}, const BulkGame& bulk = {});

// What the skin package of every launcher version after the first shows
// that the first does not: put after the subtitle under the game's title.
inline constexpr char kNewSkinSubtitleSuffix[] = " \xC2\xB7 1.0.1";

// The carousel's posters the publisher's skin packages add (pictures of
// the main window's skin folder, in the carousel's size), rendered from the
// publisher's own drawings when the publisher is built.
inline constexpr const char* kPosterImages[] = {"poster_aurora.png", "poster_fortress.png", "poster_forest.png"};
inline constexpr char kPosterSkinFolder[] = "resources/themes/default/main/";
inline constexpr int kPosterWidth = 462;
inline constexpr int kPosterHeight = 280;

// Points the link buttons of the skin package that every launcher version
// after the first carries at |links| (a link key of the channel
// configuration -> its address), and rewrites those versions' maps. The
// addresses name the publisher's pages, known once it listens. Shared
// content is refused: the change would reach every process that reads it.
bool PointSkinLinks(GeneratedContent* content, const std::map<std::string, std::string>& links,
                    std::string* error);

// The files of the program folder of an installed launcher and of a game
// folder: copies a generated tree into |target| (created when missing).
bool InstallTree(const std::string& sourceFolder, const std::string& target, std::string* error);

// MD5 of bytes, 32 lower-case hexadecimal digits (OpenSSL's digest: the
// reference the launcher's own MD5 is compared with).
std::string Md5Hex(const std::string& bytes);

}  // namespace publisher
