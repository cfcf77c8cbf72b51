/*
 * Reads the leading digits of a speed field once, then applies the typing and leaving rules to
 * that single value.
 */
#include "project/Launcher/windows/setting_form/speed_limit_text.h"

#include <algorithm>
#include <limits>

int32_t SpeedTextValue(const std::string& text) {
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping each step at INT32_MAX keeps value * 10 + 9 inside int64, so "99999999999" saturates
    // rather than overflowing.
    value = std::min(value * 10 + (c - '0'), kLargest);
  }
  return static_cast<int32_t>(value);
}

std::string SpeedTextWhileTyping(const std::string& text) {
  if (text.empty()) return text;
  // Text is rewritten to its leading digits, capped: "12a" shows "12", "abc" shows "0", "20000"
  // shows "10240".
  return std::to_string(std::min(SpeedTextValue(text), kMaxSpeedLimit));
}

int32_t SpeedValueOnLeave(const std::string& text) {
  // "50" gives 100, "20000" gives 10240.
  if (text.empty()) return kMinSpeedLimit;
  return std::clamp(SpeedTextValue(text), kMinSpeedLimit, kMaxSpeedLimit);
}
