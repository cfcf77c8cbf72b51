/*
 * Starts the self-update copy and clears the store's replacement flags only once a copy runs, so a
 * failed start leaves them set for a later try.
 */
#include "project/Launcher/core/self_update_launch.h"

#include <cerrno>

#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/system/self_update.h"

bool StartStoreSelfUpdate(LauncherStore& store, const std::u16string& program) {
  // Read once, so the copy is told the same value this check used.
  const bool launcherReplaced = store.flags.launcherReplaced.load();
  if (!launcherReplaced && !store.flags.browserFilesChanged.load() &&
      !store.flags.fontsChanged.load()) {
    return false;
  }
  // A copy that fails to start returns false with all three flags still as they were.
  if (!StartSelfUpdate(program, launcherReplaced)) return false;
  store.flags.launcherReplaced = false;
  store.flags.browserFilesChanged = false;
  store.flags.fontsChanged = false;
  return true;
}

bool StartRestartingSelfUpdate(LauncherStore& store, bool replaceLauncher, int* error) {
  if (!StartSelfUpdate(u"./launcher.exe", replaceLauncher, error)) {
    // The clean-up at exit tries again.
    if (replaceLauncher) store.flags.launcherReplaced = true;
    return false;
  }
  store.flags.launcherReplaced = false;
  store.flags.browserFilesChanged = false;
  store.flags.fontsChanged = false;
  return true;
}

bool RestartThroughSelfUpdate(LauncherStore& store, bool replaceLauncher) {
  int error = 0;
  if (StartRestartingSelfUpdate(store, replaceLauncher, &error)) return true;
  MessageBoxRequest box;
  box.titleKey = "STRING_ERROR_NOTICE";
  // ENOSPC or EDQUOT from the failed step shows the disk-full text for the program's folder; any
  // other error, or none, shows the generic update error.
  if (error == ENOSPC || error == EDQUOT) {
    box.contentText = store.DiskFullText(ProgramFolderPath(store));
  } else {
    box.contentKey = "STRING_ERROR_UPDATE";
  }
  box.secondButtonKey = "STRING_CONFIRM";
  store.relay().RequestMessageBox(std::move(box));
  return false;
}
