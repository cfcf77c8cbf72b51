/*
 * Answers machine descriptions from the machine-wide registry and formats UTC date and time;
 * nothing is kept between calls. Every read goes through ReadRegistry, which first checks that the
 * key opens for reading and then reads the value. String reads accept a text value or a 4-byte
 * value, and the 4-byte value is turned into its bytes. A 4-byte read that fails becomes "0".
 * SetMachineRegistryString reads before it writes, so an unchanged value is not written again.
 */
#include "project/Launcher/services/system/system_info.h"

#include <chrono>
#include <cstdio>

#include "platform/system/machine_registry.h"
#include "base/util/string_util.h"

namespace {

// Registry strings are read into a 260-byte buffer with its terminator.
constexpr size_t kRegistryStringBuffer = 260;

const char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
const char16_t kProcessorKey[] = u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0\\";

// The key is converted to UTF-8 for the registry calls; CanOpenKey is passed false here, while the
// writing path passes true.
bool ReadRegistry(const std::u16string& key, const std::string& name,
                  platform::RegistryValue* value) {
  platform::MachineRegistry& registry = platform::GetMachineRegistry();
  const std::string utf8_key = kbase::UTF16ToUTF8(key);
  return registry.CanOpenKey(utf8_key, false) && registry.ReadValue(utf8_key, name, value);
}

}  // namespace

bool GetUtcDateTime(std::string& date, std::string& time) {
  return FormatUtcDateTime(std::time(nullptr), date, time);
}

bool FormatUtcDateTime(std::time_t moment, std::string& date, std::string& time) {
  // Calendar arithmetic alone: gmtime_r would take the C library's time-zone
  // lock, which the UI thread's local-time conversions share, for a zone
  // this conversion does not need.
  using namespace std::chrono;
  // floor<days> rounds toward the earlier day, so moment 86399 gives 1970-01-01 23:59:59 and
  // moment -1 gives 1969-12-31 23:59:59.
  const sys_seconds instant{seconds{moment}};
  const sys_days day = floor<days>(instant);
  const year_month_day calendar{day};
  const hh_mm_ss<seconds> clock{instant - day};
  // 64 bytes holds both formatted texts, so snprintf never truncates them.
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%4d-%02u-%02u", static_cast<int>(calendar.year()),
                static_cast<unsigned>(calendar.month()), static_cast<unsigned>(calendar.day()));
  date = buffer;
  std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  time = buffer;
  return true;
}

std::string ReadMachineRegistryString(const std::u16string& key, const std::string& valueName) {
  platform::RegistryValue value;
  if (!ReadRegistry(key, valueName, &value)) return std::string();
  std::string bytes;
  if (value.type == platform::RegistryValue::Type::kString) {
    bytes = value.text;
  } else {  // the raw little-endian bytes, as a byte buffer would hold them
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value.dword >> (8 * i)) & 0xff);
  }
  // The size is checked before the cut at the first NUL: 259 bytes pass, 260 return empty, even
  // when a NUL comes early.
  if (bytes.size() + 1 > kRegistryStringBuffer) return std::string();
  // With no NUL, find gives npos and substr keeps the whole text.
  return bytes.substr(0, bytes.find('\0'));
}

std::string ReadMachineRegistryDword(const std::u16string& key, const std::string& valueName) {
  platform::RegistryValue value;
  // A text value under the same name also gives "0".
  if (!ReadRegistry(key, valueName, &value) || value.type != platform::RegistryValue::Type::kDword) {
    return "0";
  }
  return std::to_string(value.dword);
}

std::string GetWindowsVersion() {
  // Each part is read on its own, so a key that cannot be read yields "0.0.".
  return ReadMachineRegistryDword(kCurrentVersionKey, "CurrentMajorVersionNumber") + "." +
         ReadMachineRegistryDword(kCurrentVersionKey, "CurrentMinorVersionNumber") + "." +
         ReadMachineRegistryString(kCurrentVersionKey, "CurrentBuild");
}

std::string GetCpuName() { return ReadMachineRegistryString(kProcessorKey, "ProcessorNameString"); }

int32_t SetMachineRegistryString(const std::u16string& key, const std::u16string& fallbackKey,
                                 const std::u16string& valueName, const std::u16string& value) {
  platform::MachineRegistry& registry = platform::GetMachineRegistry();
  const std::string primary = kbase::UTF16ToUTF8(key);
  const std::string fallback = kbase::UTF16ToUTF8(fallbackKey);
  const std::string name = kbase::UTF16ToUTF8(valueName);
  const std::string data = kbase::UTF16ToUTF8(value);

  // The key to compare against is the primary when it opens for reading, else the fallback.
  std::string read_key;
  if (registry.CanOpenKey(primary, false)) read_key = primary;
  else if (!fallback.empty() && registry.CanOpenKey(fallback, false)) read_key = fallback;
  // When neither key can be read, the comparison is skipped and a write is attempted.
  if (!read_key.empty()) {
    platform::RegistryValue current;
    if (registry.ReadValue(read_key, name, &current) &&
        current.type == platform::RegistryValue::Type::kString && current.text == data) {
      return 0;
    }
  }

  // The write key is chosen again with write access, so a value read from the primary can be
  // written to the fallback.
  std::string write_key;
  if (registry.CanOpenKey(primary, true)) write_key = primary;
  else if (!fallback.empty() && registry.CanOpenKey(fallback, true)) write_key = fallback;
  if (write_key.empty()) return -1;
  return registry.WriteString(write_key, name, data) ? 1 : -1;
}

