/*
 * Formats sizes, amounts, clock times, speeds and percents with snprintf into stack buffers, then
 * widens the ASCII result to UTF-16. WithArgument fills a language text by plain substitution,
 * never by formatting. None of these functions keeps any state.
 */
#include "project/Launcher/windows/panels/panel_texts.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include "platform/text/utf_conversion.h"

namespace panel_texts {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr int32_t kTurkish = 10;

std::u16string Ascii(const char* text) { return platform::UTF8ToUTF16(text); }

}  // namespace

std::u16string SizeText(uint64_t bytes) {
  // Single precision, as the windows have always printed these figures.
  const float value = static_cast<float>(bytes);
  char buffer[64];
  if (bytes >= kGiB)
    std::snprintf(buffer, sizeof buffer, "%5.2fG", static_cast<double>(value * (1.0f / kGiB)));
  else if (bytes >= kMiB)
    std::snprintf(buffer, sizeof buffer, "%5.2fM", static_cast<double>(value * (1.0f / kMiB)));
  else
    std::snprintf(buffer, sizeof buffer, "%5.2fKB", static_cast<double>(value * (1.0f / 1024)));
  return Ascii(buffer);
}

std::u16string AmountText(uint64_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB"};
  // For example, 1048000 bytes gives 1023.4375, which prints as "1023.44 KB". 1048575 bytes gives
  // about 1023.999, which moves to MB and prints as "1.00 MB". Above that, GB is the last unit, so
  // larger sizes stay in GB.
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The next unit once the figure would print as 1024.00 or more, so a size
  // just under 1 MiB reads "1.00 MB", not "1024.00 KB".
  while (unit + 1 < std::size(kUnits) && value >= 1023.995) {
    value /= 1024;
    ++unit;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f %s", value, kUnits[unit]);
  return Ascii(buffer);
}

std::u16string UnpaddedSizeText(uint64_t bytes) {
  std::u16string text = SizeText(bytes);
  // Only the blanks that pad the field are removed: " 1.50M" becomes "1.50M".
  text.erase(0, text.find_first_not_of(u' '));
  return text;
}

std::u16string WithArgument(const std::u16string& text, const std::u16string& argument) {
  // Only the first "%ls" is replaced: "Need %ls free" with "4.00G" gives "Need 4.00G free", and
  // any later "%ls" stays as written.
  const size_t at = text.find(u"%ls");
  if (at == std::u16string::npos) return text;
  return text.substr(0, at) + argument + text.substr(at + 3);
}

std::u16string ClockText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // For example, 3725 seconds is 1 hour, 2 minutes and 5 seconds, "01:02:05"; 360000 seconds
  // prints as "100:00:00".
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds % 3600) / 60;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
  return Ascii(buffer);
}

uint64_t SpeedBytes(double bytesPerSecond) {
  // The negated test is true for NaN as well as for zero and for negative values.
  if (!(bytesPerSecond > 0)) return 0;  // negative and not-a-number
  // This is 2^64, the first value that no uint64_t can hold.
  if (bytesPerSecond >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(bytesPerSecond);
}

uint64_t SpeedBytes(int64_t bytesPerSecond) {
  return bytesPerSecond > 0 ? static_cast<uint64_t>(bytesPerSecond) : 0;
}

std::u16string PercentText(int64_t done, int64_t total, int32_t languageType) {
  int percent = 0;
  if (total > 0) {
    // Truncates: 999 of 1000 gives 99, so 100 shows only once |done| reaches |total|.
    percent = static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * 100.0f);
  }
  char buffer[32];
  // "%%" prints a literal percent sign before the number.
  if (languageType == kTurkish)
    std::snprintf(buffer, sizeof buffer, "%%%d", percent);
  else
    std::snprintf(buffer, sizeof buffer, "%d%%", percent);
  return Ascii(buffer);
}

}  // namespace panel_texts
