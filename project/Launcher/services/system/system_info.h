// Small descriptions of the machine and the time for the usage events,
// and machine-wide registry strings (answered by platform/system's
// stand-in). No state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// The current UTC date "YYYY-MM-DD" and time "hh:mm:ss"; always true.
bool GetUtcDateTime(std::string& date, std::string& time);
// The same for a given moment (seconds since 1970 UTC).
bool FormatUtcDateTime(std::time_t moment, std::string& date, std::string& time);

// A string value under HKEY_LOCAL_MACHINE; empty when it cannot be read or
// does not fit in 260 bytes.
std::string ReadMachineRegistryString(const std::u16string& key, const std::string& valueName);
// A 4-byte value as unsigned decimal text; "0" when it cannot be read.
std::string ReadMachineRegistryDword(const std::u16string& key, const std::string& valueName);

// "major.minor.build" of the system ("6.1.0-13-amd64" here).
std::string GetWindowsVersion();
// The processor's name; empty when unknown.
std::string GetCpuName();

// 0 when the value already holds exactly `value`, 1 when it was written, -1
// when it could not be written. `fallbackKey` (may be empty) is used when
// `key` cannot be opened.
int32_t SetMachineRegistryString(const std::u16string& key, const std::u16string& fallbackKey,
                                 const std::u16string& valueName, const std::u16string& value);

