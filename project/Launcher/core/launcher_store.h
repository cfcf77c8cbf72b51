#pragma once
// The launcher's process-wide state: the gate configuration, the user's
// settings and download log, the identifiers of this installation, the
// versions and version maps, the configuration of the main window's pages,
// and the flags the update flow leaves for the shut-down. It mirrors the
// user's settings and the download log in small files of the "save" folder.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "project/Launcher/core/dialog_host.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/game_window_list.h"
#include "project/Launcher/core/gate_config.h"
#include "project/Launcher/core/launcher_settings.h"
#include "project/Launcher/core/store_channel_config.h"
#include "project/Launcher/core/store_flags.h"
#include "project/Launcher/core/store_game_services.h"
#include "project/Launcher/core/store_hooks.h"
#include "project/Launcher/core/store_relay.h"
#include "project/Launcher/core/store_state_machine.h"
#include "project/Launcher/core/store_ui_data.h"
#include "project/Launcher/core/store_user_files.h"
#include "project/Launcher/core/store_worker_data.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/events/usage_events.h"

class DownloadService;
class State;
class StoreDownloadHost;

// What the UI thread reads of the values the worker writes: published by the
// worker (whenever the current state changes, and after every tick) and read
// as one copy, so the UI never touches an object the worker may delete.
struct StoreUiView {
  int32_t stateType = -1;  // TypeId of the current state, -1 when none
  int32_t stateMode = 0;
  // Step of the pre-download state, -1 while none runs.
  int32_t preDownloadStep = -1;
  std::string launcherVersion;
  std::string runningLauncherVersion;  // see WorkerData
  std::string localGameVersion;
  std::string displayGameVersion;
  std::string remoteGameVersion;
  int64_t totalBytes = 0;       // the download job's bytes
  int64_t downloadedBytes = 0;
  // The pre-download on offer or under way, and the bytes it needs.
  std::string preDownloadVersion;
  uint64_t preDownloadSize = 0;
  // The activity page's address from the gate's answer.
  std::string activityAddress;

  // As LauncherStore::IsGameUpdateAvailable, from the published copy.
  bool GameUpdateAvailable() const {
    return !remoteGameVersion.empty() && !localGameVersion.empty() &&
           remoteGameVersion != localGameVersion;
  }
  bool operator==(const StoreUiView&) const = default;
};

// Bytes each drive needs before an install or an update: 4 GiB.
inline constexpr uint64_t kRequiredDiskSpace = uint64_t{1} << 32;
// The amount as the messages show it, inside a sentence.
inline constexpr char16_t kRequiredDiskSpaceText[] = u"4.00G";

class LauncherStore : public UsageEventStore {
 public:
  // The process's store, created on first use.
  static LauncherStore& GetInstance();

  // A store of its own (tests); the program uses GetInstance.
  LauncherStore();
  ~LauncherStore() override;
  LauncherStore(const LauncherStore&) = delete;
  LauncherStore& operator=(const LauncherStore&) = delete;

  void SetHooks(StoreHooks hooks) { hooks_ = std::move(hooks); }
  // The program's folder (with its trailing separator) and full path; taken
  // from the running executable unless set.
  void SetProgramLocation(const std::u16string& folder, const std::u16string& path);
  const std::u16string& ProgramFolder() const { return programFolder_; }
  std::u16string DefaultGameFolder() const;

  // Initialisation on the UI thread: save folder, extra configuration,
  // settings (or first-run defaults), download log, game identifier, language,
  // gate configuration, fonts, rename map. |languageOverride| is the code the
  // command line gave, or empty.
  void Init(const std::u16string& languageOverride = std::u16string());

  // User settings, download log and small files.
  // The settings file, else (when it is there but unusable) the copy the
  // last save left beside it; false when neither served (a first run).
  bool LoadSettings();
  // Writes the settings file, then its copy.
  void SaveSettings();
  bool LoadDownloadLog();
  // Writes a copy taken under the download log's lock: the worker records its
  // statistics while the UI thread saves.
  void SaveDownloadLog();
  bool LoadExtraConfig();
  void LoadGid();
  bool GameExeExists(const std::u16string& folder = std::u16string()) const;
  void ApplySettings(const LauncherSettings& edited);

  // Gate and channel configuration, public address.
  void LoadGateConfig();
  // The error of a failed gate request: says first when the gate settings
  // were unusable, since the built-in gates were asked in their place.
  std::string GateRequestFailureText(const std::string& transportError) const;
  bool LoadCommonConfig();
  // The echo service's answer: the address, or a negative result code. Then
  // the launcher's start report (a detail record and an attribution).
  void PublicAddressReply(int32_t resultCode, const std::string& body);
  // The same in the form of the download manager's memory-request callback.
  void PublicAddressReply(int32_t user, int32_t resultCode, const std::string& url,
                          const char* data, int64_t length, const std::string& error);

  // Version maps and versions.
  VersionMap& ResetVersionMap(VersionMapSlot slot);
  void ResetAllVersionMaps();
  // Empties the maps of the launcher's and the game's update flows (local,
  // remote, changed files, patches), which every check reads anew, and gives
  // their memory back to the system; the pre-download's stay.
  void ReleaseUpdateFlowMaps();
  void ReloadLauncherVersion();
  void ReloadGameVersion();
  bool IsGameUpdateAvailable() const;
  bool HasUnfinishedGameUpdate() const;
  bool LoadLocalGameVersionMap();
  int32_t CheckPreDownloadMap();
  int32_t PrunePreDownloadFolders();
  bool HasUnfinishedPreDownload() const;
  // The same for a given version: the UI thread passes the published one.
  bool HasUnfinishedPreDownload(const std::string& version) const;
  void ReloadPreDownloadFolders();
  // The folder of a pre-download version; empty unless the version is a
  // strict triple.
  std::string PreDownloadVersionFolder(const std::string& version) const;

  // Disk-space checks.
  bool CheckInstallDiskSpace(std::function<void(int32_t)> continuation);
  bool CheckUpdateDiskSpace(std::function<void(int32_t)> continuation);
  // The update's disk-space text naming |folder|, for a download that found
  // the disk full there.
  std::u16string DiskFullText(const std::string& folder) const;
  bool CheckDriveSpace(const std::u16string& path, const std::u16string& message,
                       const std::string& firstButtonKey, const std::string& secondButtonKey,
                       const std::function<void(int32_t)>& continuation);

  // --- What the windows ask of the store (UI thread) ---
  // Makes |folder| the game folder and saves the settings at once; the
  // worker then reads the installed version there again and publishes it
  // before the main window refreshes.
  void ChangeGameFolder(const std::u16string& folder);
  // Starts the game's install when both drives have room (else the
  // disk-space box is shown): the game folder is made and the game flow
  // starts, entering the game at its end when |enterGame|. False when the
  // install did not start.
  bool StartInstall(bool enterGame);

  // --- Worker start and stop (worker thread) ---
  void StartWorker();
  void StopWorker();

  // --- The parts of the store, each a class of its own ---
  // The update state machine (worker thread).
  StoreStateMachine& stateMachine() { return machine_; }
  // The download service the update states use (worker thread): the
  // process's download manager, or what a test put in its place.
  DownloadService& downloads() const;
  // Tests: |service| answers the states instead (null: the manager again).
  void SetDownloadServiceForTesting(DownloadService* service) { downloads_ = service; }
  // The relay to the main window and the requests across threads.
  StoreRelay& relay() { return relay_; }
  // The game's launch and windows, the skin reload, the repair, the links.
  StoreGameServices& gameServices() { return game_; }
  // What the UI framework hands the store (for its parts).
  const StoreHooks& hooks() const { return hooks_; }

  // Worker: publishes the current values for the UI thread (also before
  // every message it posts to the main window, so a message never arrives
  // ahead of the values it reports). UI thread: reads them.
  void PublishUiView();
  StoreUiView UiView() const;

  // The current language table's text of a key (empty when missing).
  std::u16string LanguageText(const std::string& key) const;

  // UsageEventStore.
  UsageEventStoreFacts UsageEventFacts() const override;

  // The game folder in UTF-8 with one trailing "/"; the default game folder
  // while the settings name none.
  std::string GameFolder() const;

  // --- The record, grouped by the thread that owns each part ---
  StoreWorkerData worker;      // the worker thread's
  StoreFlags flags;            // atomic, shared by both threads
  StoreUiData ui;              // the UI thread's
  StoreUserFiles userFiles;    // the settings and the download log, with their locks
  StoreChannelConfig channel;  // fixed at start-up, read by both threads

 private:
  // What ApplySettings changed, and the texts and limits of its usage event.
  struct SettingsChange {
    bool any = false;
    bool languageSwitched = false;
    bool gameLimitChanged = false;
    bool preDownloadLimitChanged = false;
    std::string closeText;
    std::string autostartText;
    int32_t gameLimit = 0;
    int32_t preDownloadLimit = 0;
  };
  SettingsChange TakeChangedSettings(const LauncherSettings& edited);

  std::string SaveFile(const char* name) const;
  // The settings from the copy beside an unusable settings file.
  bool RestoreSettingsCopy();
  void AskForMessageBox(bool viaShow, MessageBoxRequest request);
  void PublishStateLocked();

  std::unique_ptr<StoreDownloadHost> downloadHost_;
  DownloadService* downloads_ = nullptr;  // null: the download manager
  StoreStateMachine machine_{[this] { PublishStateLocked(); }};
  StoreRelay relay_{*this};
  StoreGameServices game_{*this};
  mutable std::mutex viewMutex_;
  StoreUiView view_;
  StoreHooks hooks_;
  std::u16string programFolder_;
  std::u16string programPath_;
  bool programLocationSet_ = false;
};

// The machine's first IPv4 address in dotted form; empty when none.
std::string GetLocalHostAddress();

// True for a dotted IPv4 address "a.b.c.d" (decimal parts 0 to 255).
bool IsDottedIpv4(const std::string& text);
