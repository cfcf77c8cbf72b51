/*
 * Applies the browser-engine and font lists left in the update folder. ApplyList reads a list,
 * hands each name to a per-item function and keeps only the names that came back as failed.
 * Finished and dropped names both leave the list, so a name that can never succeed does not come
 * back. In both per-item functions the staged source is removed last, after every copy has
 * succeeded.
 */
#include "project/Launcher/services/system/update_lists.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "platform/fonts/user_fonts.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/system/font_installer.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/relative_name.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUpdateFolder[] = "./update/";
constexpr char kProgramFolder[] = "./";

enum class ItemResult { kDone, kFailed, kDropped };

// symlink_status does not follow links, so a link staged in place of a file is not a regular file
// and is dropped; a missing path also gives false.
bool IsRegularFileNotLink(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Keeps the names that failed for the next run; deletes the list when none
// did.
void RewriteList(const char* list, const std::vector<std::string>& failed) {
  if (failed.empty()) {
    platform::RemoveFileIfPresent(list);
  } else {
    WriteJsonStringList(list, failed);
  }
}

// Removes the folders of |relative| under the update folder that its move
// left empty, deepest first: a staged tree leaves nothing behind once in
// place. A folder that still holds something stays, and so do those above.
void RemoveEmptyStagedFolders(const std::string& relative) {
  std::error_code ec;
  // For "a/b/c.dll" this tries "./update/a/b" and then "./update/a", and it stops at the first
  // folder that cannot be removed.
  for (fs::path folder = fs::path(relative).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (!fs::remove(fs::path(kUpdateFolder) / folder, ec)) return;  // not empty, or gone
  }
}

ItemResult MoveCefFile(const std::string& name) {
  if (!IsSafeRelativeName(name)) return ItemResult::kDropped;
  const std::string relative = NormalizePath(name, false);
  const std::string source = kUpdateFolder + relative;
  if (!IsRegularFileNotLink(source)) return ItemResult::kDropped;
  const std::string destination = kProgramFolder + relative;
  std::string folder, file;
  // When SplitPath yields a folder, that folder is created first; failing to create it keeps the
  // name for the next run.
  if (SplitPath(destination, folder, file) && !platform::CreateFolders(folder)) return ItemResult::kFailed;
  if (!platform::CopyFileAtomically(source, destination)) return ItemResult::kFailed;
  platform::RemoveFileIfPresent(source);
  RemoveEmptyStagedFolders(relative);
  return ItemResult::kDone;
}

ItemResult InstallFontFile(const std::string& name) {
  if (!IsBareFileName(name)) return ItemResult::kDropped;
  const std::string source = kUpdateFolder + name;
  if (!IsRegularFileNotLink(source)) return ItemResult::kDropped;
  const std::string fontFolder = platform::UserFontFolder();
  if (!platform::CreateFolders(fontFolder)) return ItemResult::kFailed;
  if (!platform::CopyFileAtomically(source, fontFolder + "/" + name)) return ItemResult::kFailed;
  std::string md5;
  int64_t size = 0;
  std::ifstream written(fontFolder + "/" + name, std::ios::binary);
  // A digest that cannot be computed skips the record but does not fail the font.
  if (FileMd5(written, md5, size)) RecordInstalledFont(name, md5);
  // When this copy fails after the font-folder copy worked, the name stays and the next run copies
  // the font into the font folder again.
  if (!platform::CopyFileAtomically(source, kProgramFolder + name)) return ItemResult::kFailed;
  platform::RemoveFileIfPresent(source);
  return ItemResult::kDone;
}

template <typename Apply>
void ApplyList(const char* list, Apply apply) {
  std::vector<std::string> names;
  // When the list cannot be read, it is left untouched.
  if (!ReadJsonStringList(list, names)) return;
  std::vector<std::string> failed;
  for (const std::string& name : names) {
    if (apply(name) == ItemResult::kFailed) failed.push_back(name);
  }
  // An empty failed list deletes the list file.
  RewriteList(list, failed);
}

}  // namespace

void ApplyCefUpdate() { ApplyList(kCefUpdateList, MoveCefFile); }

void ApplyFontUpdate() { ApplyList(kFontUpdateList, InstallFontFile); }
