/*
 * Joins the computer name, a CPUID leaf 0 sum and a fingerprint of the first two network adapters
 * into one identifier, cached in a function-local static.
 */
#include "project/Launcher/services/system/device_id.h"

#include <algorithm>
#include <vector>

uint32_t ProcessorSum() {
  uint32_t sum = 0;
  for (uint32_t reg : platform::GetSystemSource().CpuidLeaf0()) {
    // A register of 0x00010002 adds 2 + 1 = 3 to the sum.
    sum += (reg & 0xffffu) + (reg >> 16);
  }
  return sum;
}

uint16_t AdapterAddressSum(const platform::NetworkAdapter& adapter) {
  const std::vector<uint8_t>& address = adapter.address;
  uint32_t sum = 0;
  size_t i = 0;
  // Address bytes 01 02 03 04 05 06 give 0x0201 + 0x0403 + 0x0605 = 0x0C09.
  for (; i + 1 < address.size(); i += 2) sum += address[i] | (address[i + 1] << 8);
  if (i < address.size()) sum += address[i];
  return static_cast<uint16_t>(sum);
}

bool AdapterFingerprint(uint32_t& value) {
  std::vector<platform::NetworkAdapter> adapters;
  if (!platform::GetSystemSource().NetworkAdapters(&adapters) || adapters.empty()) return false;
  const uint32_t a = AdapterAddressSum(adapters[0]);
  const uint32_t b = adapters.size() > 1 ? AdapterAddressSum(adapters[1]) : 0;
  // With one adapter b is 0, so the value is just a's sum, for example 0x1234 gives 0x00001234.
  value = (std::min(a, b) << 16) | std::max(a, b);
  return true;
}

std::string BuildDeviceId() {
  std::string id = platform::GetSystemSource().ComputerName();
  id += std::to_string(ProcessorSum());
  uint32_t fingerprint = 0;
  if (AdapterFingerprint(fingerprint)) id += std::to_string(fingerprint);
  return id;
}

std::string DeviceId() {
  // Built on the first call; later calls return the same text even if the system changes
  // meanwhile.
  static const std::string id = BuildDeviceId();
  return id;
}
