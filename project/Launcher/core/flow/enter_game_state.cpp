#include "project/Launcher/core/flow/enter_game_state.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "base/util/string_util.h"
#include "platform/clock/clock.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "platform/process/process_heap.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/pre_download_state.h"
#include "project/Launcher/core/gate_config.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/system/device_id.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"

namespace {

std::mutex g_hookLock;
std::function<void()>& PreDownloadStarter() {
  static std::function<void()> starter;
  return starter;
}
std::function<void(bool)>& LauncherRestarter() {
  static std::function<void(bool)> restarter;
  return restarter;
}

// Worker only: the last page refresh, process-wide (never reset on entry).
int64_t g_lastRefresh = 0;

int64_t NowMilliseconds() { return platform::NowMicroseconds() / 1000; }

uint32_t PeriodOf(int32_t minutes, uint32_t otherwise, uint32_t extra) {
  if (minutes >= 1 && minutes <= 99) return static_cast<uint32_t>(minutes) * 60000u + extra;
  return otherwise;
}

// Moves a file of the program's "save" folder into the game's.
void HandOver(const std::string& name, const std::string& gameSave) {
  const std::string source = NormalizePath(SaveFolder(), true) + name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) return;
  if (platform::CopyFileAtomically(source, gameSave + name)) platform::RemoveFileIfPresent(source);
}

}  // namespace

void EnterGameState::SetPreDownloadStarter(std::function<void()> starter) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  PreDownloadStarter() = std::move(starter);
}

void EnterGameState::ResetRefreshForTesting() { g_lastRefresh = 0; }

void SetLauncherRestarter(std::function<void(bool)> restarter) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  LauncherRestarter() = std::move(restarter);
}

void RestartLauncher() {
  LauncherStore& store = LauncherStore::GetInstance();
  if (!store.relay().mainWindow()) return;
  std::function<void(bool)> restarter;
  {
    std::lock_guard<std::mutex> hold(g_hookLock);
    restarter = LauncherRestarter();
  }
  // Cleared before the window closes, so the clean-up at exit does not
  // start a second replacement.
  const bool replace = store.flags.launcherReplaced.exchange(false);
  if (restarter) restarter(replace);
}

void EnterGameState::Enter(State*) {
  LauncherStore& store = this->store();
  // The flow that ends here is done with its maps, and the next check reads
  // them again: for a game of 100,000 files they held about 12 MB (the
  // server's map and the list of files it changed) while the game ran.
  store.ReleaseUpdateFlowMaps();
  store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  result = kStatePending;
  pollStep = 0;
  dlcServers.clear();
  preDownloadServers.clear();
  const GateConfig gate = store.channel.gateConfig;
  refreshPeriod = PeriodOf(gate.RefreshInterval, 28800000u, 0);
  recheckPeriod = PeriodOf(gate.UpdateInterval, 43200000u, 0);
  pollPeriod = PeriodOf(gate.UpdateInterval, 1860000u, 60000u);
  lastRecheck_ = NowMilliseconds();
  lastPoll_ = 0;
  polledOnce_ = false;
  publishAfterAnswer_ = false;
  // A map an earlier poll kept is read only by that poll: one left by a
  // launcher killed before reading it goes now, not at the next poll.
  polledMapKept_ = false;
  platform::RemoveFileIfPresent(PolledMapPath());

  if (store.flags.launcherReplaced || store.flags.browserFilesChanged || store.flags.fontsChanged) {
    // The game waits for the restart that installs the staged files. A
    // player who declined the question and asks to play is asked again, so
    // the button never ends in silence.
    const bool playRequested = store.stateMachine().TakeEnterGameRequest();
    if (store.worker.updateNoticePending || playRequested) AskForRestart();
    return;
  }
  if (store.stateMachine().TakeEnterGameRequest()) StartGame();
}

void EnterGameState::AskForRestart() {
  LauncherStore& store = this->store();
  store.worker.updateNoticePending = false;
  store.relay().PostToMainWindow(kMsgShowLauncher, 0, 0);
  MessageBoxRequest box;
  box.titleKey = "STRING_UPDATE_NOTICE";
  box.contentKey = "STRING_UPDATE_LAUNCHER";
  box.secondButtonKey = "STRING_CONFIRM";
  if (store.worker.forceLauncherUpdate) {
    box.continuation = [](int32_t) { RestartLauncher(); };
  } else {
    box.firstButtonKey = "STRING_CANCEL";
    box.continuation = [](int32_t answer) {
      if (answer == 1) RestartLauncher();
    };
  }
  store.relay().ShowMessageBox(std::move(box));
}

void EnterGameState::StartGame() {
  LauncherStore& store = this->store();
  const std::string game = store.GameFolder();
  std::string md5;
  int64_t size = 0;
  std::ifstream map(game + "version_map.txt", std::ios::binary);
  if (!map.is_open() || !FileMd5(map, md5, size)) {
    MessageBoxRequest box;
    box.titleKey = "STRING_ERROR_NOTICE";
    box.contentKey = "STRING_ERROR_CHECK_GAME_FAILED";
    box.secondButtonKey = "STRING_CONFIRM";
    store.relay().ShowMessageBox(std::move(box));
    return;
  }
  store.userFiles.UpdateDownloadLog([](DownloadLog& log) {
    log.downloadSize = 0;
    log.downloadSpeed = 0;
    log.downloadTime = 0;
  });
  const std::string gameSave = game + "save/";
  if (!platform::IsFolder(gameSave)) platform::CreateFolders(gameSave);
  HandOver("gid.txt", gameSave);
  HandOver("TransToGame", gameSave);

  const std::optional<int32_t> slot = store.gameServices().FreeGameSlotOrNotice();
  if (!slot) return;
  store.relay().PostToMainWindow(kMsgHideLauncher, 0, 0);
  store.gameServices().LaunchGame(md5, *slot);
  if (store.userFiles.DownloadLogCopy().firstInstall) {
    store.userFiles.UpdateDownloadLog([](DownloadLog& log) { log.firstInstall = false; });
    store.SaveDownloadLog();
  }
}

void EnterGameState::Update() {
  LauncherStore& store = this->store();
  const int64_t now = NowMilliseconds();
  if (now - g_lastRefresh >= refreshPeriod) {
    g_lastRefresh = now;
    store.relay().PostToMainWindow(kMsgRefreshPages, 0, 0);
  }
  if (pollStep != 0) return;
  this->store().downloads().SendQueuedEvent();
  if (pollStep != 0) return;
  if (now - lastRecheck_ >= recheckPeriod) {
    lastRecheck_ = now;
    store.relay().StartLauncherCheck();
    return;
  }
  if (polledOnce_ && now - lastPoll_ < pollPeriod) return;
  if (store.worker.localGameVersion.empty()) return;
  lastPoll_ = now;
  polledOnce_ = true;
  Request(1, BuildPreDownloadUrl(DeviceId()), this->store().downloads().gate_urls());
}

bool EnterGameState::HasWork() const {
  return pollStep != 0 || this->store().downloads().queued_event_count() > 0;
}

int64_t EnterGameState::NextDeadlineMs() const {
  // The times at which Update acts, as it tests them.
  int64_t next = g_lastRefresh + refreshPeriod;
  next = std::min<int64_t>(next, lastRecheck_ + recheckPeriod);
  if (!store().worker.localGameVersion.empty()) {
    next = std::min<int64_t>(next, polledOnce_ ? lastPoll_ + pollPeriod : NowMilliseconds());
  }
  return std::max<int64_t>(next, 1);
}

void EnterGameState::Request(int32_t step, const std::string& path,
                             const std::vector<std::string>& servers) {
  pollStep = step;
  if (answering_) {
    // Asked by the handler of the answer before: sent once it returns, so
    // two maps' answers are never held at once.
    nextRequest_ = NextRequest{step, path, servers};
    return;
  }
  std::optional<NextRequest> request = NextRequest{step, path, servers};
  while (request) {
    pollStep = request->step;
    // Synchronous: the answer has been handled when this returns.
    answering_ = true;
    const bool sent = this->store().downloads().DownloadMemory(
        request->servers, request->path, std::string(), RouteRequestDoneCallback(), JobToken());
    answering_ = false;
    if (!sent && !nextRequest_ && pollStep == request->step) pollStep = 0;
    if (std::exchange(publishAfterAnswer_, false)) PublishPreDownloadStatus();
    request = std::exchange(nextRequest_, std::nullopt);
  }
}

void EnterGameState::OnRequestAnswer(int32_t code, std::string, std::string_view body, std::string) {
  if (code < 0) {
    if (pollStep == 1) {
      OnPreDownloadInfo("{}");
    } else if (pollStep == 5) {
      OnPreDownloadPatchList("{}");
    } else {
      pollStep = 0;
    }
    return;
  }
  switch (pollStep) {
    case 1: OnPreDownloadInfo(std::string(body)); break;
    case 2: OnGateReply(std::string(body)); break;
    case 3: OnRemoteGameMap(body); break;
    case 4: OnPreDownloadMap(body); break;
    case 5: OnPreDownloadPatchList(body); break;
    default: pollStep = 0; break;
  }
}

void EnterGameState::OnPreDownloadInfo(const std::string& body) {
  pollStep = 0;
  preDownloadServers.clear();
  Json::Value root;
  Json::Value info;
  Json::Value parsed;
  Json::Value servers;
  std::string text;
  std::string error;
  if (ParseJson(body, root, error) && FindJsonKey(root, "info", info) &&
      JsonValueToText(info.isArray() && !info.empty() ? info[0] : info, &text) &&
      ParseJson(text, parsed, error) && FindJsonKey(parsed, "KOREA_pc_addr", servers)) {
    ServerTexts(servers, &preDownloadServers);
  }
  const std::string gate = BuildGateUrl(store(), DeviceId());
  Request(2, gate, this->store().downloads().gate_urls());
}

void EnterGameState::OnGateReply(const std::string& body) {
  LauncherStore& store = this->store();
  pollStep = 0;
  // The gate answered: a line saying the update server cannot be reached
  // would now be out of date.
  if (store.flags.updateServerUnreachable.exchange(false)) {
    store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  }
  Json::Value root;
  Json::Value dlc;
  std::string error;
  if (!ParseJson(body, root, error) || !FindJsonKey(root, "DlcAddr", dlc) ||
      !ServerTexts(dlc, &dlcServers)) {
    return;
  }
  if (preDownloadServers.empty()) {
    Json::Value others;
    Json::Value settings;
    Json::Value preDlc;
    std::string text;
    if (FindJsonKey(root, "Others", others) && JsonValueToText(others, &text) &&
        ParseJson(text, settings, error) && FindJsonKey(settings, "PreDlcAddr", preDlc)) {
      ServerTexts(preDlc, &preDownloadServers);
    }
  }
  // The map the update flow has just read is the one the poll would fetch:
  // its version stands for it (about 10 MB for a game of 100,000 files).
  std::string checked;
  if (TakeFreshCheckedMap(&checked)) {
    OnRemoteGameVersion(checked);
    return;
  }
  // The poll asks the servers the gate named and leaves the download
  // servers as they are, so a pre-download that runs keeps its own.
  Request(3, "version_map.txt", this->store().downloads().DlcUrlsFor(dlcServers));
}

bool EnterGameState::TakeFreshCheckedMap(std::string* version) {
  LauncherStore& store = this->store();
  // Taken once: the polls after it fetch the map.
  const int64_t checkedAt = std::exchange(store.worker.checkedGameMapAtMs, 0);
  *version = std::exchange(store.worker.checkedGameMapVersion, std::string());
  return checkedAt > 0 && NowMilliseconds() - checkedAt < pollPeriod && !version->empty();
}

void EnterGameState::OnRemoteGameMap(std::string_view body) {
  pollStep = 0;
  // The map's version in either form ("version" as text beside "list", or
  // as an object with "md5"): a list-form map must not hide a new version.
  // Only the version is kept: the map is read through, not held.
  std::string text;
  std::string error;
  if (!ReadVersionMapVersion(body, &text, &error)) return;
  OnRemoteGameVersion(text);
}

void EnterGameState::OnRemoteGameVersion(const std::string& text) {
  LauncherStore& store = this->store();
  if (text.empty()) return;
  store.worker.remoteGameVersion = text;
  if (store.IsGameUpdateAvailable()) store.relay().PostToMainWindow(kMsgGameVersionChanged, 0, 0);
  if (store.worker.preDownloadState || store.flags.preDownloadPausedByUser) return;
  if (!store.worker.preDownloadFolders.empty() && store.PrunePreDownloadFolders() <= 0) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
  }
  if (preDownloadServers.empty()) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
    return;
  }
  Request(4, "version_map.txt", this->store().downloads().DlcUrlsFor(preDownloadServers));
}

void EnterGameState::OnPreDownloadMap(std::string_view body) {
  LauncherStore& store = this->store();
  pollStep = 0;
  std::string version;
  if (!TakePreDownloadMap(body, &version)) return;
  if (version.empty()) {
    DropPolledMapFile();
    return;
  }
  store.worker.preDownloadVersion = version;
  if (ComparePreDownloadVersion(version, store.worker.localGameVersion,
                                store.worker.remoteGameVersion) != 1) {
    ReleasePreDownloadMaps();
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
    return;
  }
  if (store.worker.patchOption > 0) {
    Request(5, MakePatchUrl(store, kGameFlow, "patch_list.txt"),
            this->store().downloads().DlcUrlsFor(preDownloadServers));
    return;
  }
  // Once the answer is gone: the map may be read from its file then.
  if (answering_) {
    publishAfterAnswer_ = true;
    return;
  }
  PublishPreDownloadStatus();
}

bool EnterGameState::TakePreDownloadMap(std::string_view body, std::string* version) {
  // Checked here and read from a file once the answer is gone: a game's
  // map answers with about 10 MB, which its table (6 MB) would otherwise
  // be read beside.
  MapVersionMember member;
  if (VersionMapReader::CheckText(body, &member) == VersionMapReader::Result::kRead &&
      platform::WriteFileAtomicallyUnflushed(PolledMapPath(), body)) {
    store().ResetVersionMap(VersionMapSlot::kRemotePreDownload);
    polledMapKept_ = true;
    *version = VersionOfMember(member);
    return true;
  }
  // Read into its slot, which it replaces only when it is a map.
  VersionMap& map = store().worker.versionMaps[VersionMapSlot::kRemotePreDownload];
  std::string error;
  if (!ParseVersionMap(body, &map, &error)) return false;
  DropPolledMapFile();  // the slot holds the map now
  *version = GetVersionMapVersion(map);
  return true;
}

bool EnterGameState::ReadPolledMap() {
  if (!polledMapKept_) return true;  // read with the answer
  VersionMap& map = store().ResetVersionMap(VersionMapSlot::kRemotePreDownload);
  std::string error;
  const bool read = LoadVersionMapFile(PolledMapPath(), &map, &error);
  DropPolledMapFile();
  return read;
}

void EnterGameState::DropPolledMapFile() {
  if (std::exchange(polledMapKept_, false)) platform::RemoveFileIfPresent(PolledMapPath());
}

std::string EnterGameState::PolledMapPath() {
  return NormalizePath(kbase::UTF16ToUTF8(store().ProgramFolder()), true) + "tmp_polled_predownload_map.txt";
}

void EnterGameState::OnPreDownloadPatchList(std::string_view body) {
  pollStep = 0;
  VersionMap patches;
  std::string error;
  ParseVersionMap(body, &patches, &error);
  store().worker.versionMaps[VersionMapSlot::kPreDownloadPatch] = std::move(patches);
  PublishPreDownloadStatus();
}

void EnterGameState::PublishPreDownloadStatus() {
  PublishPreDownloadSize();
  ReleasePreDownloadMaps();
}

void EnterGameState::ReleasePreDownloadMaps() {
  // The status is all the idle state keeps of the next version: a
  // pre-download reads its maps again when it starts.
  LauncherStore& store = this->store();
  DropPolledMapFile();
  if (store.worker.preDownloadState) return;
  for (VersionMapSlot slot : {VersionMapSlot::kRemotePreDownload, VersionMapSlot::kUpdatePreDownload,
                              VersionMapSlot::kPreDownloadPatch, VersionMapSlot::kLocalPreDownload,
                              VersionMapSlot::kLocalGame}) {
    store.ResetVersionMap(slot);
  }
  platform::ReturnFreeHeapPages();
}

void EnterGameState::PublishPreDownloadSize() {
  LauncherStore& store = this->store();
  const int32_t r = store.CheckPreDownloadMap();
  if (r < 0) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
    return;
  }
  if (r == 0) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 3, 0);
    return;
  }
  if (store.flags.preDownloadRequested) {
    std::function<void()> starter;
    {
      std::lock_guard<std::mutex> hold(g_hookLock);
      starter = PreDownloadStarter();
    }
    if (starter) starter();
    return;
  }
  if (!ReadPolledMap() || !store.LoadLocalGameVersionMap()) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
    return;
  }
  // Compared where it lies and consumed: the idle state keeps no copy of
  // the game's map.
  VersionMap& local = store.worker.versionMaps[VersionMapSlot::kLocalGame];
  VersionMap& changed = store.worker.versionMaps[VersionMapSlot::kUpdatePreDownload];
  changed.clear();
  std::vector<std::string> removed;
  DiffVersionMaps(&local, store.worker.versionMaps[VersionMapSlot::kRemotePreDownload], &changed,
                  &removed);
  if (changed.empty()) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 3, 0);
    return;
  }
  const VersionMap& patches = store.worker.versionMaps[VersionMapSlot::kPreDownloadPatch];
  const bool patching = store.worker.patchOption > 0 && !patches.empty();
  uint64_t size = 0;
  for (const auto& [name, entry] : changed) {
    auto patch = patches.find(name);
    size += static_cast<uint64_t>(patching && patch != patches.end() ? patch->second.size
                                                                     : entry.size);
  }
  store.worker.preDownloadSize = size;
  store.relay().PostToMainWindow(kMsgPreDownloadStatus, 1, 0);
}
