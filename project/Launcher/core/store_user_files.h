#pragma once
// The user's settings and the download log as the store holds them, each with
// its lock. The UI thread writes the settings (Init, the settings window, the
// close button) and the worker reads them; the worker records its download
// statistics in the log while the UI thread saves it. Init reads and writes
// both directly before the worker runs; afterwards every write goes through
// the lock, and a thread other than the UI thread reads a copy.

#include <functional>
#include <mutex>
#include <string>

#include "project/Launcher/core/launcher_settings.h"

class StoreUserFiles {
 public:
  LauncherSettings settings;
  DownloadLog downloadLog;

  LauncherSettings SettingsCopy() const;
  std::u16string GamePath() const;
  void SetGamePath(const std::u16string& folder);
  // The close button's choice.
  void SetCloseToHide(bool hide);
  // Runs |change| on the settings under their lock.
  void UpdateSettings(const std::function<void(LauncherSettings&)>& change);

  DownloadLog DownloadLogCopy() const;
  void UpdateDownloadLog(const std::function<void(DownloadLog&)>& change);

 private:
  mutable std::mutex settingsMutex_;
  mutable std::mutex downloadLogMutex_;
};
