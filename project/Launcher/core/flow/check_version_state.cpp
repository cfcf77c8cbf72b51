#include "project/Launcher/core/flow/check_version_state.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/thread/thread_registry.h"
#include "base/util/string_util.h"
#include "project/Launcher/core/apply_list.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/core/version_map.h"
#include "platform/files/file_operations.h"
#include "project/Launcher/services/system/launcher_paths.h"

namespace {

std::string ApplyListPath() {
  return NormalizePath(kbase::UTF16ToUTF8(UpdateFolderW()), true) + "apply_list.txt";
}

bool SkinPackageOpens(const std::string& path) { return std::ifstream(path).is_open(); }

// How the transfers of a flow start: with the patch list when patches may be
// used and the flow's current version is known, else with the downloads.
StateOutcome TransferOutcome(const LauncherStore& store, int32_t mode) {
  const std::string& current =
      mode != kLauncherFlow ? store.worker.localGameVersion : store.worker.launcherVersion;
  const bool patches = store.worker.patchOption > 0 && !current.empty();
  return patches ? StateOutcome::kUpdateWithPatches : StateOutcome::kUpdateWholeFiles;
}

}  // namespace

void CheckVersionState::Enter(State*) {
  LauncherStore& store = this->store();
  store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  if (IsGameFlow()) {
    localMapSlot_ = VersionMapSlot::kLocalGame;
    remoteMapSlot_ = VersionMapSlot::kRemoteGame;
    updateMapSlot_ = VersionMapSlot::kUpdateGame;
    remoteMapPath_ = store.GameFolder() + "tmp_version_map.txt";
    localMapPath_ = store.GameFolder() + "version_map.txt";
  } else {
    localMapSlot_ = VersionMapSlot::kLocalLauncher;
    remoteMapSlot_ = VersionMapSlot::kRemoteLauncher;
    updateMapSlot_ = VersionMapSlot::kUpdateLauncher;
    remoteMapPath_ = ProgramFolderPath(store) + "tmp_launcher_version_map.txt";
    localMapPath_ = ProgramFolderPath(store) + "launcher_version_map.txt";
  }
  removedFiles_.clear();
  VersionMap& update = store.ResetVersionMap(updateMapSlot_);
  DiffVersionMaps(&store.worker.versionMaps[localMapSlot_],
                  store.worker.versionMaps[remoteMapSlot_], &update, &removedFiles_);
  // What the server's map says that the next steps need is in the list of
  // changed files now; the map file stays for the adoption. For a first
  // install of a 100,000-file game the map held 6 MB more through the
  // downloads and the apply.
  store.ResetVersionMap(remoteMapSlot_);
  store.relay().PostToMainWindow(kMsgCheckProgress, 0, 100);
  result = kStateSucceeded;
}

void CheckVersionState::Update() {
  if (result == kStatePending || decided_) return;
  decided_ = true;
  LauncherStore& store = this->store();
  if (IsGameFlow()) {
    ResumeFromApplyList();
  } else {
    DropRemovedSkinPackage();
  }
  if (!store.worker.versionMaps[updateMapSlot_].empty()) {
    StartTransfers();
    return;
  }
  AdoptRemoteMap();
  if (IsGameFlow()) RemoveLeftoversOfEndedRuns(store);
  if (store.worker.skinPackageChanged) {
    // Idle once the new skin is shown; the reload posts back to the worker.
    result = kStatePending;
    if (const auto& reload = GetFlowStates().reloadSkinPackage) {
      const int32_t flow = mode;
      reload([flow] {
        ChangeAfter(LauncherStore::GetInstance(), kCheckVersionStateId, StateOutcome::kUpToDate,
                    flow);
      });
      return;
    }
  }
  MoveOn(StateOutcome::kUpToDate);
}

void CheckVersionState::ResumeFromApplyList() {
  LauncherStore& store = this->store();
  ApplyList applied;
  const std::string path = ApplyListPath();
  if (!ReadApplyList(path, &applied)) return;
  if (applied.version != store.worker.remoteGameVersion) {
    platform::RemoveFileIfPresent(path);
    return;
  }
  VersionMap& update = store.worker.versionMaps[updateMapSlot_];
  for (std::string_view name : applied.fileList) update.erase(name);
}

void CheckVersionState::DropRemovedSkinPackage() {
  auto it = std::find(removedFiles_.begin(), removedFiles_.end(), "resources.zip");
  if (it == removedFiles_.end()) return;
  removedFiles_.erase(it);
  const std::string skin = ProgramFolderPath(store()) + "resources.zip";
  if (SkinPackageOpens(skin)) {
    platform::RemoveFileIfPresent(skin);
    store().worker.skinPackageChanged = 1;
  }
}

void CheckVersionState::StartTransfers() {
  LauncherStore& store = this->store();
  store.ResetVersionMap(IsGameFlow() ? VersionMapSlot::kGamePatch : VersionMapSlot::kLauncherPatch);
  if (IsGameFlow()) {
    // The check answers later, on the UI thread; "continue" goes on with the
    // transfers only while the error state it left is still current, so an
    // answer that comes after another flow has started changes nothing.
    auto awaited = std::make_shared<int32_t>(0);
    const int32_t flow = mode;
    const bool enough = store.CheckUpdateDiskSpace([awaited, flow](int32_t answer) {
      if (answer != 1) return;
      kbase::ThreadRegistry::PostTask(kThreadMisc, [awaited, flow] {
        LauncherStore& store = LauncherStore::GetInstance();
        State* current = store.stateMachine().current();
        if ((current ? current->JobToken() : 0) != *awaited) return;
        ChangeAfter(store, kCheckVersionStateId, TransferOutcome(store, flow), flow);
      });
    });
    if (!enough) {
      outcome = StateOutcome::kFailedNoRetry;
      std::unique_ptr<State> error = MakeNextState(*this);
      *awaited = error ? error->JobToken() : 0;
      store.stateMachine().ChangeState(std::move(error));
      return;
    }
  }
  MoveOn(TransferOutcome(store, mode));
}

void CheckVersionState::AdoptRemoteMap() {
  LauncherStore& store = this->store();
  // Renamed into place: the fetched map is the installed one byte for byte,
  // and a check that found nothing to do neither reads nor writes it again.
  if (!platform::MoveFileReplacing(remoteMapPath_, localMapPath_)) return;
  if (IsGameFlow()) {
    store.ReloadGameVersion();
    platform::RemoveFileIfPresent(ApplyListPath());
  } else {
    store.ReloadLauncherVersion();
  }
}

void CheckVersionState::Leave(State*) { removedFiles_.clear(); }
