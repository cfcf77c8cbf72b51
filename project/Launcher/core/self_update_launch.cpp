#include "project/Launcher/core/self_update_launch.h"

#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/system/self_update.h"

bool StartStoreSelfUpdate(LauncherStore& store, const std::u16string& program) {
  const bool launcherReplaced = store.flags.launcherReplaced.load();
  if (!launcherReplaced && !store.flags.browserFilesChanged.load() &&
      !store.flags.fontsChanged.load()) {
    return false;
  }
  if (!StartSelfUpdate(program, launcherReplaced)) return false;
  store.flags.launcherReplaced = false;
  store.flags.browserFilesChanged = false;
  store.flags.fontsChanged = false;
  return true;
}

bool StartRestartingSelfUpdate(LauncherStore& store, bool replaceLauncher) {
  if (!StartSelfUpdate(u"./launcher.exe", replaceLauncher)) {
    // The clean-up at exit tries again.
    if (replaceLauncher) store.flags.launcherReplaced = true;
    return false;
  }
  store.flags.launcherReplaced = false;
  store.flags.browserFilesChanged = false;
  store.flags.fontsChanged = false;
  return true;
}
