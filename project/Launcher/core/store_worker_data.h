#pragma once
// What the update flow keeps between its states: read and written on the
// worker thread only (and by the UI thread's Init before the worker runs).
// The UI thread sees the versions and the pre-download's figures through the
// published StoreUiView, never through this record.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "project/Launcher/core/version_map.h"

class State;

struct StoreWorkerData {
  std::map<VersionMapSlot, VersionMap> versionMaps;
  // Runs beside the current state.
  std::unique_ptr<State> preDownloadState;
  // Files whose patch made something other than the map's file; they are
  // fetched whole until an apply succeeds.
  std::set<std::string> wholeFileOnly;

  bool firstTick = false;
  bool updateNoticePending = true;
  bool forceLauncherUpdate = false;
  // Set when an update replaced the skin package; the UI thread clears it in
  // the skin reload, while the worker waits for the reload's continuation.
  int32_t skinPackageChanged = 0;

  std::string launcherVersion = "1.0.0";
  // The version of the program that runs: the launcher's map as this
  // process first read it. An update that stages a new launcher adopts its
  // map (launcherVersion), but until the restart the old program runs.
  std::string runningLauncherVersion;
  std::string localGameVersion;
  std::string downloadingGameVersion;
  std::string displayGameVersion;
  std::string remoteGameVersion;
  // The game's map the update flow fetched and read last: its version and
  // when (milliseconds of the process clock, 0 for none). The idle state's
  // first poll takes it for its own fetch of the map while it is younger
  // than the poll's period, instead of fetching the same map again.
  std::string checkedGameMapVersion;
  int64_t checkedGameMapAtMs = 0;

  std::vector<std::string> preDownloadFolders;
  std::string preDownloadVersion;
  uint64_t preDownloadSize = 0;
  bool preDownloadCheck = false;

  // The options of the gate's answer.
  std::string activityAddress;
  int32_t patchOption = 2;
  bool useWebExtraParam = false;
  bool deleteGameLog = false;
};
