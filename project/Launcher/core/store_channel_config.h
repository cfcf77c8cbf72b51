#pragma once
// The channel's configuration and this installation's identity: read from
// the save folder by Init on the UI thread before the worker runs, and read
// by both threads afterwards. The public address is answered once, on the
// worker, at the launcher check's start.

#include <map>
#include <string>

#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/gate_config.h"

struct StoreChannelConfig {
  GateConfig gateConfig;
  // Why "save/setting.json" is there but unusable (then the built-in gate
  // configuration holds); empty when it is usable or absent.
  std::string gateConfigProblem;
  std::string gid;
  std::string installPackageType;
  std::string publicAddress;
  // The platform argument of the game's launch ("set_platform" replaces it
  // at start-up, before the worker runs).
  std::string platformName = kDefaultGamePlatform;
  // Names the game's maps list and the names its files really have.
  std::map<std::u16string, std::u16string> renameMap;
};
