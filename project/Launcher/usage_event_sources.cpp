#include "project/Launcher/usage_event_sources.h"

#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/services/events/system_usage_event_environment.h"
#include "ui/global_manager.h"

void BindUsageEventSources(SystemUsageEventEnvironment* environment) {
  // GetLanguage belongs to the UI thread; the running language is the copy
  // published for other threads.
  environment->uiLanguage = [] { return ui::GlobalManager::GetRunningLanguage(); };
  // The game holds its instance lock while it runs, whoever started it.
  environment->gameRunning = [] { return IsGameRunning(); };
}
