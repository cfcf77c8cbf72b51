/*
 * Answers the usage records' questions about the machine from platform helpers: registry values,
 * the device identifier, the system clock, the CPU and OS names, the user locale and free drive
 * space. The UI language and the game-running state come from the two public function members,
 * which give only the empty defaults until someone assigns them.
 */
#include "project/Launcher/services/events/system_usage_event_environment.h"

#include <chrono>

#include "base/util/module_util.h"
#include "platform/locale/user_locale.h"
#include "project/Launcher/services/system/device_id.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/system_info.h"

std::string SystemUsageEventEnvironment::MachineGuid() {
  return ReadMachineRegistryString(u"SOFTWARE\\Microsoft\\Cryptography\\", "MachineGuid");
}

// The global-scope qualifier calls the free function; unqualified, the name would resolve to this
// member and recurse.
std::string SystemUsageEventEnvironment::DeviceId() { return ::DeviceId(); }

void SystemUsageEventEnvironment::UtcDateTime(std::string* date, std::string* time) {
  GetUtcDateTime(*date, *time);
}

// duration_cast truncates toward zero, giving whole seconds of the system clock since its epoch.
int64_t SystemUsageEventEnvironment::UnixTimeSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string SystemUsageEventEnvironment::CpuName() { return GetCpuName(); }

std::string SystemUsageEventEnvironment::OsVersion() { return GetWindowsVersion(); }

std::string SystemUsageEventEnvironment::ProductName() {
  return ReadMachineRegistryString(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\",
                                   "ProductName");
}

std::optional<std::string> SystemUsageEventEnvironment::Country() {
  return platform::UserLocaleCountry();
}

std::u16string SystemUsageEventEnvironment::ModuleDirectory() {
  return kbase::GetModuleDirectory();
}

std::u16string SystemUsageEventEnvironment::UiLanguage() {
  // An empty std::function is tested first because calling it would throw std::bad_function_call.
  return uiLanguage ? uiLanguage() : std::u16string();
}

bool SystemUsageEventEnvironment::IsGameRunning() { return gameRunning ? gameRunning() : false; }

std::optional<uint64_t> SystemUsageEventEnvironment::AvailableBytes(const std::u16string& path) {
  uint64_t total = 0;
  uint64_t available = 0;
  // Only the available figure is returned; on a failed query the result is nullopt, which the
  // launcher record sends as an empty capacity.
  if (!GetDriveSpaceW(path, total, available)) return std::nullopt;
  return available;
}
