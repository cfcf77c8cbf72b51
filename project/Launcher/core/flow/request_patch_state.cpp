/*
 * Fetches the flow's patch list into its patch slot of the worker's version maps. Enter empties
 * the slot and starts the request, the answer sets |result|, and Update moves on once it is no
 * longer pending. Only a negative code ends as a failure; a list that does not parse still
 * succeeds with an empty map.
 */
#include "project/Launcher/core/flow/request_patch_state.h"

#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/download/download_service.h"

void RequestPatchState::Enter(State*) {
  LauncherStore& store = this->store();
  patchMapSlot_ = IsGameFlow() ? VersionMapSlot::kGamePatch : VersionMapSlot::kLauncherPatch;
  // Emptied first so that a failed or unparsable answer never leaves an earlier list in the slot.
  store.ResetVersionMap(patchMapSlot_);
  result = kStatePending;
  DownloadService& downloads = this->store().downloads();
  downloads.DownloadMemory(downloads.dlc_urls(), MakePatchUrl(store, mode, "patch_list.txt"),
                           std::string(), RouteRequestDoneCallback(), JobToken());
}

void RequestPatchState::OnRequestAnswer(int32_t code, std::string, std::string_view body, std::string) {
  // A failed request leaves the map empty: whole files then.
  result = kStateFailed;
  if (code < 0) return;
  // A list that does not parse leaves the map empty: whole files then.
  VersionMap list;
  std::string error;
  if (ParseVersionMap(body, &list, &error)) {
    // Drops the version entry so that the slot holds only file entries.
    list.erase(kVersionKey);
    store().worker.versionMaps[patchMapSlot_] = std::move(list);
  }
  result = kStateSucceeded;
}

void RequestPatchState::Update() {
  // Waits while the answer has not come.
  if (result == kStatePending) return;
  MoveOn(result == kStateSucceeded ? StateOutcome::kDone : StateOutcome::kFailed);
}
