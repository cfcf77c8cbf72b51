/*
 * Answers the download manager from the store. The configured lists and settings are read from the
 * store's channel and user files, and the job's events are posted to the main window as messages.
 * Work is posted to the thread registered as kThreadMisc, and the download log and usage events go
 * through the store.
 */
#include "project/Launcher/core/store_download_host.h"

#include <cstdlib>

#include "base/thread/framework_thread.h"
#include "base/thread/thread_registry.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/events/usage_events.h"

// Returned by value, so the caller's vector does not follow later changes to the store.
std::vector<std::string> StoreDownloadHost::ConfiguredGateUrls() {
  return store_.channel.gateConfig.GateURLs;
}

std::vector<std::string> StoreDownloadHost::ConfiguredDlcUrls() {
  return store_.channel.gateConfig.DlcURLs;
}

std::string StoreDownloadHost::ConfiguredTrackUrl() { return store_.channel.gateConfig.TrackURL; }

bool StoreDownloadHost::UseWebExtraParam() { return store_.worker.useWebExtraParam; }

SpeedLimitSetting StoreDownloadHost::SpeedLimit(int mode) {
  // One copy of the settings, so the flag and the speed come from the same snapshot. Mode 1
  // selects the pre-download pair; any other mode selects the download pair.
  LauncherSettings settings = store_.userFiles.SettingsCopy();
  if (mode == 1) return {settings.predlcLimit, settings.predlcSpeed};
  return {settings.downloadLimit, settings.downloadSpeed};
}

std::string StoreDownloadHost::SaveFolder() { return ::SaveFolder(); }

// Read as the worker sets up its connections; the launcher never changes its
// own environment, so every connection sees the value it started with.
std::string StoreDownloadHost::CaFile() {
  const char* file = std::getenv("VDL_CA_FILE");
  // An unset variable yields an empty string.
  return file ? file : std::string();
}

void StoreDownloadHost::OnDownloadSpeed(int64_t secondsLeft, int64_t bytesPerSecond) {
  // The seconds left travel in wParam as an unsigned value, and the rate travels in lParam.
  store_.relay().PostToMainWindow(kMsgDownloadSpeed, static_cast<uint64_t>(secondsLeft), bytesPerSecond);
}

void StoreDownloadHost::OnDownloadProgress(int64_t totalBytes, int64_t downloadedBytes) {
  store_.relay().PostToMainWindow(kMsgDownloadProgress, static_cast<uint64_t>(totalBytes),
                          downloadedBytes);
}

void StoreDownloadHost::OnDownloadPaused(bool paused) {
  // wParam is 0; lParam is 1 when paused and 0 when resumed.
  store_.relay().PostToMainWindow(kMsgDownloadPaused, 0, paused ? 1 : 0);
}

void StoreDownloadHost::OnFilesCheckProgress(int percent) {
  store_.relay().PostToMainWindow(kMsgCheckProgress, 0, percent);
}

bool StoreDownloadHost::OnWorkerThread() {
  // True only on the thread registered as kThreadMisc, which MiscThread::Init registers.
  return kbase::FrameworkThread::CurrentThreadIdentifier() == kThreadMisc;
}

void StoreDownloadHost::PostToWorker(std::function<void()> task) {
  kbase::ThreadRegistry::PostTask(kThreadMisc, std::move(task));
}

int64_t StoreDownloadHost::LoggedDownloadSize() {
  return store_.userFiles.DownloadLogCopy().downloadSize;
}

void StoreDownloadHost::SetLoggedDownloadSize(int64_t bytes) {
  // Only the size changes; the rest of the log is kept.
  store_.userFiles.UpdateDownloadLog([bytes](DownloadLog& log) { log.downloadSize = bytes; });
}

void StoreDownloadHost::RecordDownloadStats(int64_t bytesPerSecond, int64_t bytes,
                                            int64_t seconds) {
  // Speed and size are replaced while time adds up: jobs of 30 s and 45 s leave 75 s more in the
  // log.
  store_.userFiles.UpdateDownloadLog([=](DownloadLog& log) {
    log.downloadSpeed = bytesPerSecond;
    log.downloadSize = bytes;
    log.downloadTime += seconds;
  });
}

void StoreDownloadHost::SendLauncherEvent(const std::string& speed, const std::string& size,
                                          const std::string& actionType) {
  // The speed report of a pause or a finished job leaves at once.
  ::SendLauncherEvent(&store_, std::string(), speed, size, actionType, std::string(), true);
}

void StoreDownloadHost::SendLauncherDetailEvent(const std::string& actionId,
                                                const std::string& speed,
                                                const std::string& size,
                                                const std::string& time) {
  ::SendLauncherDetailEvent(&store_, actionId, speed, size, time);
}

void StoreDownloadHost::SendInstallAttribution(const std::string& eventName,
                                               const std::string& speed, const std::string& size,
                                               const std::string& time) {
  ::SendInstallAttribution(&store_, eventName, speed, size, time);
}
