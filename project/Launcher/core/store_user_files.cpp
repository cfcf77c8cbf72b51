/*
 * Guards the settings and the download log, each with its own mutex held for the whole of every
 * accessor. Readers get copies and writers change the shared members in place, so a copy never
 * shows a half-done change made through these functions.
 */
#include "project/Launcher/core/store_user_files.h"

LauncherSettings StoreUserFiles::SettingsCopy() const {
  std::lock_guard<std::mutex> hold(settingsMutex_);
  return settings;
}

std::u16string StoreUserFiles::GamePath() const {
  std::lock_guard<std::mutex> hold(settingsMutex_);
  return settings.gamePath;
}

void StoreUserFiles::SetGamePath(const std::u16string& folder) {
  std::lock_guard<std::mutex> hold(settingsMutex_);
  settings.gamePath = folder;
}

void StoreUserFiles::SetCloseToHide(bool hide) {
  std::lock_guard<std::mutex> hold(settingsMutex_);
  settings.closeToHide = hide;
}

// |change| runs with the lock held: calling another settings accessor from it would lock the same
// std::mutex twice on one thread.
void StoreUserFiles::UpdateSettings(const std::function<void(LauncherSettings&)>& change) {
  std::lock_guard<std::mutex> hold(settingsMutex_);
  change(settings);
}

DownloadLog StoreUserFiles::DownloadLogCopy() const {
  std::lock_guard<std::mutex> hold(downloadLogMutex_);
  return downloadLog;
}

void StoreUserFiles::UpdateDownloadLog(const std::function<void(DownloadLog&)>& change) {
  std::lock_guard<std::mutex> hold(downloadLogMutex_);
  change(downloadLog);
}
