#include "project/Launcher/core/flow/apply_update_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unordered_set>

#include "base/thread/thread_registry.h"
#include "base/util/string_util.h"
#include "platform/clock/clock.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/system/exit_request.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/resume_info.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/patch/patch_applier.h"
#include "project/Launcher/services/system/relative_name.h"

namespace {

constexpr int64_t kDefaultStepBudget = 999000;  // microseconds
std::atomic<int64_t> g_stepBudget{kDefaultStepBudget};

// Result code of a patched file whose digest differs from the map's.
constexpr int32_t kPatchedDigestMismatch = 10003;

std::string UpdateFolderPath() { return NormalizePath(kbase::UTF16ToUTF8(UpdateFolderW()), true); }

void EnsureParentFolder(const std::string& path) {
  std::string folder;
  std::string name;
  if (SplitPath(path, folder, name) && !platform::IsFolder(folder)) platform::CreateFolders(folder);
}

// Applies the patch |patch| to |oldFile| giving |newFile|, by the patch
// option: 0 on success, else the failure code shown to the user.
int32_t ApplyPatch(int32_t patchOption, const std::string& oldFile, const std::string& newFile,
                   const std::string& patch) {
  if (patchOption == 1) return PatchFileInMemory(oldFile, newFile, patch) == 0 ? 0 : 10000;
  uint32_t detail = 0;
  int32_t rc = PatchFileStreamed(oldFile, newFile, patch, detail);
  return rc == 0 ? 0 : rc;
}

// The patched file is adopted only when it is the file the map names; a
// wrong result is deleted, so nothing wrong is ever moved into place.
bool PatchedFileMatches(const std::string& path, const VersionEntry& expected) {
  std::string md5;
  int64_t size = 0;
  if (CheckFileMd5(path, expected.md5, md5, size) && size == expected.size) {
    MarkFileChecked(path, md5);  // the move keeps the proof: a restart hashes it no more
    return true;
  }
  platform::RemoveFileIfPresent(path);
  return false;
}

void AddOnce(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// A staged list is written only when it names something.
bool WriteStagedList(const std::string& path, const std::vector<std::string>& list) {
  return list.empty() || WriteJsonStringList(path, list);
}

// A fetched skin package takes the place of the one in use only when it
// holds what the program needs (the hook sets an unusable one aside).
bool KeepSkinPackage(LauncherStore& store, const std::string& path) {
  const auto& keep = store.hooks().keepSkinPackage;
  return !keep || keep(path);
}

std::string Failure(const std::string& name, int64_t code) {
  return name + "(" + std::to_string(code) + ")";
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// A fetched launcher is staged for the self-update copy only when the copy
// can put it in place: one it would refuse (a server's error page, a file cut
// short at its source) would be refused at every restart, and the restart
// asked for again at every start, the game held until then. The hook sets it
// aside; the apply then fails, so the launcher in use stays.
bool KeepStagedLauncher(LauncherStore& store, const std::string& path) {
  const auto& keep = store.hooks().keepStagedLauncher;
  return !keep || keep(path);
}

}  // namespace

void ApplyUpdateState::SetStepBudgetForTesting(int64_t microseconds) {
  g_stepBudget = microseconds > 0 ? microseconds : kDefaultStepBudget;
}

void ApplyUpdateState::Enter(State*) {
  LauncherStore& store = this->store();
  store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  result = kStatePending;
  SetExitRequested(false);
  if (!IsGameFlow()) {
    ApplyLauncherUpdate();
    return;
  }
  const std::string listPath = UpdateFolderPath() + "apply_list.txt";
  ApplyList resumed;
  if (ReadApplyList(listPath, &resumed) && resumed.version == store.worker.remoteGameVersion) {
    resumedFiles_ = std::move(resumed.fileList);
  } else {
    resumedFiles_.clear();
  }
  applyVersion_ = store.worker.remoteGameVersion;
  appliedPending_.clear();

  pendingFiles.clear();
  nextPending = 0;
  {
    const std::unordered_set<std::string_view> applied(resumedFiles_.begin(), resumedFiles_.end());
    for (const auto& [name, entry] : store.worker.versionMaps[VersionMapSlot::kUpdateGame]) {
      if (name == "launcher.exe" || name == kVersionKey) continue;
      // A file an interrupted apply already moved into place is not moved
      // again: its download is gone from the "update" folder.
      if (applied.count(name)) continue;
      pendingFiles.push_back(name);
    }
  }
  totalFiles = static_cast<int32_t>(pendingFiles.size());
  failedFiles.clear();
  gameDiskFull = false;
  postedPercent_ = -1;
  patchesRemovedUpTo_ = 0;
  store.relay().PostToMainWindow(kMsgCheckProgress, 0, 0);
}

void ApplyUpdateState::Update() {
  LauncherStore& store = this->store();
  if (IsGameFlow()) {
    if (result == kStatePending) {
      ApplyGameStep();
    } else {
      MoveOn(result == kStateFailed ? StateOutcome::kFailed : StateOutcome::kDone);
    }
    return;
  }
  if (result == kStatePending) return;
  // The launcher flow idles after a failure too (the table sends it there);
  // a changed skin is shown first.
  const StateOutcome how = result == kStateFailed ? StateOutcome::kFailed : StateOutcome::kDone;
  if (store.worker.skinPackageChanged) {
    result = kStatePending;
    const FlowStates& states = GetFlowStates();
    if (states.reloadSkinPackage) {
      // The reload's answer moves the flow on only while this state is still
      // current: another flow may have started in the meantime.
      const int32_t token = JobToken();
      states.reloadSkinPackage([token, how] {
        LauncherStore& store = LauncherStore::GetInstance();
        State* current = store.stateMachine().current();
        if (current && current->JobToken() == token) current->MoveOn(how);
      });
      return;
    }
  }
  MoveOn(how);
}

void ApplyUpdateState::Leave(State*) {
  totalFiles = 0;
  pendingFiles.clear();
  nextPending = 0;
  resumedFiles_.clear();
  std::vector<uint32_t>().swap(appliedPending_);
}

std::string_view ApplyUpdateState::AppliedName(size_t index) const {
  if (index < resumedFiles_.size()) return resumedFiles_[index];
  return pendingFiles[appliedPending_[index - resumedFiles_.size()]];
}

void ApplyUpdateState::WriteAppliedList(const std::string& updateFolder) const {
  WriteApplyList(updateFolder + "apply_list.txt", applyVersion_, AppliedCount(),
                 [this](size_t index) { return AppliedName(index); });
}

void ApplyUpdateState::FailApply(const std::string& names, const std::string& gameFolder) {
  Fail(0, "Apply Failed", names);
  // The player frees room and retries: what is in place stays (the apply
  // list), and the rest is applied then.
  if (gameDiskFull) noticeText = store().DiskFullText(gameFolder);
}

void ApplyUpdateState::ApplyGameStep() {
  LauncherStore& store = this->store();
  const std::string updateFolder = UpdateFolderPath();
  const std::string gameFolder = store.GameFolder();
  const VersionMap& update = store.worker.versionMaps[VersionMapSlot::kUpdateGame];
  const VersionMap& patches = store.worker.versionMaps[VersionMapSlot::kGamePatch];
  const bool patching = store.worker.patchOption > 0 && !patches.empty();
  const std::string extension = PatchExtension();
  std::map<std::string, std::string> renames;
  for (const auto& [name, alternative] : store.channel.renameMap) {
    renames[kbase::UTF16ToUTF8(name)] = NormalizeMapPath(kbase::UTF16ToUTF8(alternative));
  }

  // The budget runs on the monotonic process clock.
  const int64_t start = platform::NowMicroseconds();
  bool first = true;
  while (nextPending < pendingFiles.size()) {
    if (!first && platform::NowMicroseconds() - start > g_stepBudget.load()) break;
    first = false;
    const size_t place = nextPending++;
    const std::string name(pendingFiles[place]);
    const std::string source = updateFolder + name;
    const std::string target = gameFolder + name;
    EnsureParentFolder(target);
    auto rename = renames.find(name);
    const bool hasAlternative = rename != renames.end() && IsSafeRelativeName(rename->second);

    // A file fetched whole after a refused patch result has no patch.
    if (patching && patches.count(name) && !store.worker.wholeFileOnly.count(name)) {
      const std::string oldFile = hasAlternative ? gameFolder + rename->second : target;
      int32_t code = ApplyPatch(store.worker.patchOption, oldFile, source, source + extension);
      if (code == 0) {
        auto wanted = update.find(name);
        if (wanted == update.end() || !PatchedFileMatches(source, wanted->second)) {
          // The patch made a file other than the map's (a damaged local file
          // or patch): the retry fetches the whole file instead.
          code = kPatchedDigestMismatch;
          store.worker.wholeFileOnly.insert(name);
          platform::RemoveFileIfPresent(source + extension);
        }
      }
      if (code != 0) {
        failedFiles.push_back(Failure(name, code));
        continue;
      }
    }

    int error = 0;
    if (!platform::MoveFileReplacing(source, target, &error)) {
      gameDiskFull = gameDiskFull || IsDiskFull(error);
      failedFiles.push_back(Failure(name, error));
      continue;
    }
    if (hasAlternative && !platform::CopyFileAtomically(target, gameFolder + rename->second, &error)) {
      gameDiskFull = gameDiskFull || IsDiskFull(error);
      failedFiles.push_back(name);
      continue;
    }
    appliedPending_.push_back(static_cast<uint32_t>(place));
    PostApplyProgress();
  }

  WriteAppliedList(updateFolder);
  if (patching) RemoveAppliedPatches(updateFolder, extension);
  if (nextPending < pendingFiles.size()) return;

  if (!failedFiles.empty()) {
    std::string names = " ";
    for (const std::string& failed : failedFiles) names += failed + " ";
    FailApply(names, gameFolder);
    return;
  }
  const std::string tmpMap = gameFolder + "tmp_version_map.txt";
  int error = 0;
  if (!platform::CopyFileAtomically(tmpMap, gameFolder + "version_map.txt", &error)) {
    // Without the new map in place the update is not done: the next check
    // finds the same differences (the apply list keeps what is in place).
    gameDiskFull = IsDiskFull(error);
    FailApply(" version_map.txt ", gameFolder);
    return;
  }
  platform::RemoveFileIfPresent(updateFolder + "apply_list.txt");
  platform::RemoveFileIfPresent(tmpMap);
  store.worker.wholeFileOnly.clear();
  RemoveLeftoversOfEndedRuns(store);
  store.ReloadGameVersion();
  if (!store.userFiles.DownloadLogCopy().firstInstall) {
    this->store().downloads().ReportDownloadStats("23", "apply_update_game_success", false);
  }
  result = kStateSucceeded;
}

void ApplyUpdateState::PostApplyProgress() {
  const int32_t remaining = static_cast<int32_t>(pendingFiles.size() - nextPending);
  const float done = 100.0f - static_cast<float>(remaining) * 100.0f / static_cast<float>(std::max(totalFiles, 1));
  const int64_t percent = static_cast<int64_t>(done);
  if (percent == postedPercent_) return;
  postedPercent_ = percent;
  store().relay().PostToMainWindow(kMsgCheckProgress, 0, percent);
}

void ApplyUpdateState::RemoveAppliedPatches(const std::string& updateFolder, const std::string& extension) {
  const VersionMap& patches = store().worker.versionMaps[VersionMapSlot::kGamePatch];
  for (; patchesRemovedUpTo_ < AppliedCount(); ++patchesRemovedUpTo_) {
    const std::string name(AppliedName(patchesRemovedUpTo_));
    if (patches.count(name)) platform::RemoveFileIfPresent(updateFolder + name + extension);
  }
}

void ApplyUpdateState::ApplyLauncherUpdate() {
  LauncherStore& store = this->store();
  const std::string updateFolder = UpdateFolderPath();
  const std::string programFolder = ProgramFolderPath(store);
  // What an earlier apply staged (the launcher, browser files, fonts) waits
  // for the self-update copy, which clears the flags once it runs: this
  // apply adds to the lists and flags, it never forgets them. Its own map
  // already counts those files as current, so nothing would stage them again.
  const std::string browserList = updateFolder + "cef_update.txt";
  const std::string fontList = updateFolder + "font_update.txt";
  std::vector<std::string> browserFiles;
  std::vector<std::string> fontFiles;
  ReadJsonStringList(browserList, browserFiles);
  ReadJsonStringList(fontList, fontFiles);

  const VersionMap& update = store.worker.versionMaps[VersionMapSlot::kUpdateLauncher];
  const VersionMap& patches = store.worker.versionMaps[VersionMapSlot::kLauncherPatch];
  const bool patching = store.worker.patchOption > 0 && !patches.empty();
  const std::string extension = PatchExtension();
  std::string failures;
  std::vector<std::string> appliedPatches;
  // What waits for the self-update copy is told only once the whole apply
  // has succeeded: a restart asked for after a failed apply would put in
  // place what the launcher's map does not name (or, when the program's
  // folder cannot be written, end the launcher with no copy to restart it).
  bool launcherStaged = false;
  bool browserFilesStaged = false;
  bool fontsStaged = false;

  for (const auto& [name, entry] : update) {
    if (name == kVersionKey) continue;
    const std::string source = updateFolder + name;
    const std::string target = programFolder + name;
    EnsureParentFolder(target);
    if (patching && patches.count(name) && !store.worker.wholeFileOnly.count(name)) {
      const std::string patch = source + extension;
      int32_t code = ApplyPatch(store.worker.patchOption, target, source, patch);
      if (code == 0 && !PatchedFileMatches(source, entry)) {
        code = kPatchedDigestMismatch;
        store.worker.wholeFileOnly.insert(name);
        platform::RemoveFileIfPresent(patch);
      }
      if (code != 0) {
        // Appended piecewise: g++ 12 at -O2 warns falsely about " " + text.
        failures.append(" ").append(Failure(name, code));
        continue;
      }
      appliedPatches.push_back(patch);
    }
    if (name == "launcher.exe") {
      if (KeepStagedLauncher(store, source)) {
        launcherStaged = true;
      } else {
        failures += " launcher.exe";
      }
    } else if (name.rfind("cef", 0) == 0) {
      AddOnce(browserFiles, name);
      browserFilesStaged = true;
    } else if (name.size() >= 4 && name.find(".ttf") == name.size() - 4) {
      AddOnce(fontFiles, name);
      fontsStaged = true;
    } else if (name == "resources.zip" && !KeepSkinPackage(store, source)) {
      // Set aside: the package in use stays, and the windows keep working.
    } else if (platform::CopyFileAtomically(source, target)) {
      platform::RemoveFileIfPresent(source);
      if (name == "resources.zip") store.worker.skinPackageChanged = 1;
    } else {
      failures += " " + name;
    }
  }

  if (!failures.empty()) {
    Fail(0, "Apply Failed", failures);
    return;
  }
  // The lists go first: a list that cannot be written leaves the fetched map
  // unadopted, so the next check stages its files again.
  if (!WriteStagedList(browserList, browserFiles)) {
    Fail(0, "Apply Failed", " cef_update.txt");
    return;
  }
  if (!WriteStagedList(fontList, fontFiles)) {
    Fail(0, "Apply Failed", " font_update.txt");
    return;
  }
  const std::string tmpMap = programFolder + "tmp_launcher_version_map.txt";
  if (!platform::CopyFileAtomically(tmpMap, programFolder + "launcher_version_map.txt")) {
    Fail(0, "Apply Failed", " launcher_version_map.txt");
    return;
  }
  platform::RemoveFileIfPresent(tmpMap);
  if (launcherStaged) {
    store.flags.launcherReplaced = true;
    store.worker.updateNoticePending = true;
  }
  if (browserFilesStaged) store.flags.browserFilesChanged = true;
  if (fontsStaged) store.flags.fontsChanged = true;
  store.ReloadLauncherVersion();
  for (const std::string& patch : appliedPatches) platform::RemoveFileIfPresent(patch);
  store.worker.wholeFileOnly.clear();
  result = kStateSucceeded;
}
