/*
 * Serves the game side of the store. Window messages from the game arrive on the UI thread and are
 * answered by posts that run on the worker. The launch spawns the game from the game folder with
 * the store's arguments, and the skin reload hops from the worker to the UI thread and back.
 * Repair and link opening act on the game folder and the store's link maps.
 */
#include "project/Launcher/core/store_game_services.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "base/thread/thread_registry.h"
#include "base/util/string_util.h"
#include "platform/process/process.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/download/download_manager.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/relative_name.h"
#include "project/Launcher/services/events/usage_events.h"
#include "platform/files/file_operations.h"

// --- The game ---

void StoreGameServices::FindGameWindows() { gameWindows_.Find(); }

void StoreGameServices::PostToGameWindows(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Captures this, so these services must outlive the posted task; the caller never waits for it.
  kbase::ThreadRegistry::PostTask(kThreadMisc, [this, message, wParam, lParam] {
    gameWindows_.PostToAll(message, wParam, lParam);
  });
}

bool StoreGameServices::ActivateGameWindow() { return gameWindows_.ActivateFirst(); }

void StoreGameServices::OnGameRegister(GameWindow window) { gameWindows_.Register(window); }

bool StoreGameServices::HandleGameMessage(uint32_t message, uint64_t, int64_t lParam) {
  switch (message) {
    case kMsgGameRegister:
      // The window arrives in lParam.
      OnGameRegister(static_cast<GameWindow>(lParam));
      return true;
    case kMsgGamePreDownloadAction:
      // Each pre-download query gets its reply message with zero parameters, and an echo is sent
      // back as it came.
      PostToGameWindows(kMsgPreDownloadActionReply, 0, 0);
      return true;
    case kMsgGamePreDownloadProgress:
      PostToGameWindows(kMsgPreDownloadProgressReply, 0, 0);
      return true;
    case kMsgGamePreDownloadState:
      PostToGameWindows(kMsgPreDownloadStateReply, 0, 0);
      return true;
    case kMsgGameEcho:
      PostToGameWindows(kMsgGameEcho, 0, 0);
      return true;
    default:
      return false;
  }
}

std::optional<int32_t> StoreGameServices::FreeGameSlotOrNotice() {
  std::vector<int32_t> free;
  CollectFreeGameSlots(&free);
  // The first slot the collector lists is used.
  if (!free.empty()) return free.front();
  MessageBoxRequest notice;
  notice.titleKey = "STRING_ERROR_NOTICE";
  notice.contentKey = "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE";
  notice.secondButtonKey = "STRING_CONFIRM";
  store_.relay().ShowMessageBox(std::move(notice));
  return std::nullopt;
}

bool StoreGameServices::LaunchGame(const std::string& launchParameter, int32_t slot) {
  // A slot other than 0 returns false at once, before any file is touched or any event is sent.
  if (slot != 0) return false;
  const std::string folder = store_.GameFolder();
  if (store_.worker.deleteGameLog) platform::RemoveFileIfPresent(folder + "save/log.txt");
  std::vector<std::string> argv = GameLaunchArguments(
      folder, launchParameter, store_.channel.platformName, store_.worker.localGameVersion, slot);
  // The update wrote the program as plain data: it becomes executable for
  // its owner's readers before it is started.
  struct stat info;
  // For example, a regular file of mode 0644 gains (0644 & 0444) >> 2 = 0111 and becomes 0755. A
  // file its owner can already execute is left as it is.
  if (::stat(argv[0].c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IXUSR)) {
    ::chmod(argv[0].c_str(), info.st_mode | ((info.st_mode & 0444) >> 2));
  }
  platform::SpawnOptions options;
  options.workingFolder = folder;
  bool started = platform::SpawnProcess(argv, options, nullptr, nullptr);
  // Sent whether or not the spawn succeeded.
  SendLauncherEvent(&store_, "rungame", std::string(), std::string(), std::string(), "pre_install",
                    false);
  return started;
}

// --- Skin, pause, repair, links ---

void StoreGameServices::ReloadSkinPackage(std::function<void()> continuation) {
  kbase::ThreadRegistry::PostTask(kThreadUI, [this, continuation = std::move(continuation)] {
    if (store_.hooks().reloadSkin) store_.hooks().reloadSkin();
    // Cleared before the configuration reload. kMsgConfigReloaded goes out only when
    // LoadCommonConfig returns true, and the continuation is posted to the worker either way.
    store_.worker.skinPackageChanged = 0;
    if (store_.LoadCommonConfig()) store_.relay().PostToMainWindow(kMsgConfigReloaded, 0, 0);
    if (continuation) kbase::ThreadRegistry::PostTask(kThreadMisc, continuation);
  });
}

void ToggleDownloadPause() {
  kbase::ThreadRegistry::PostTask(kThreadMisc, [] {
    // Both the check and the call run on the worker, so two toggles posted in a row run one after
    // the other and cancel out.
    DownloadManager& downloads = DownloadManager::GetInstance();
    // Pausing reports kMsgDownloadPaused (0, 1) and its usage events;
    // resuming reports (0, 0).
    if (downloads.paused()) {
      downloads.ResumeTransfers();
    } else {
      downloads.PauseTransfers();
    }
  });
}

void StoreGameServices::RepairGame() {
  const std::string folder = store_.GameFolder();
  // A copy of the map, so the loop does not read the store's map while it runs.
  const std::map<std::u16string, std::u16string> renames = store_.channel.renameMap;
  for (const auto& [name, alternative] : renames) {
    std::string relative = NormalizeMapPath(kbase::UTF16ToUTF8(alternative));
    // Only a name inside the game folder is ever deleted.
    if (IsSafeRelativeName(relative)) platform::RemoveFileIfPresent(folder + relative);
  }
  platform::RemoveFileIfPresent(folder + "version_map.txt");
  // The game's marker folder in the user's profile (the home folder here).
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    // Reached only with an absolute HOME; when HOME is unset or relative, the marker folder stays.
    std::string marker = NormalizePath(home, true) + ".tezpc";
    if (platform::IsFolder(marker)) platform::DeleteFolderRecursive(marker);
  }
  store_.relay().StartGameCheck(false, true);
}

void StoreGameServices::OpenLink(const std::string& link, bool lookUp) {
  // Nothing opens without a main window or with an empty link. When lookUp is false, the link
  // itself is the address.
  if (!store_.relay().mainWindow() || link.empty()) return;
  std::string url = link;
  if (lookUp) {
    // The channel configuration's links first, then those of the gate's
    // posters and news.
    auto found = store_.ui.linkMap.find(link);
    // A key unknown to both maps opens nothing.
    if (found == store_.ui.linkMap.end()) {
      found = store_.ui.pageLinks.find(link);
      if (found == store_.ui.pageLinks.end()) return;
    }
    url = found->second;
  }
  platform::OpenUrlInBrowser(url);
}

bool StoreGameServices::LinkOpens(const std::string& link) const {
  auto found = store_.ui.linkMap.find(link);
  if (found == store_.ui.linkMap.end()) {
    found = store_.ui.pageLinks.find(link);
    if (found == store_.ui.pageLinks.end()) return false;
  }
  // Even when found in either map, the address still has to pass IsOpenableUrl.
  return platform::IsOpenableUrl(found->second);
}
