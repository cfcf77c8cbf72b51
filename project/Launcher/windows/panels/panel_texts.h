#pragma once
// The texts the launcher's panels and dialogs compose: sizes and speeds
// ("%5.2fKB", "%5.2fM", "%5.2fG"), remaining times ("hh:mm:ss") and language
// texts that carry one "%ls" placeholder. A language text is never used as a
// printf format: its placeholder is replaced literally, so a translation
// with a stray "%" or "%s" shows as written instead of reading arguments
// that were never passed.

#include <cstdint>
#include <string>

namespace panel_texts {

// Bytes as the windows show them: below 1 MiB in KB, below 1 GiB in M, else
// in G, with two decimals in a field of five (" 1.50M", "512.00KB").
std::u16string SizeText(uint64_t bytes);
// The same size without the field's padding ("4.00G"), for a size that sits
// inside a sentence after a blank of its own.
std::u16string UnpaddedSizeText(uint64_t bytes);

// Bytes as the download panels show sizes and speeds: one style for both,
// two decimals and the unit after a blank, in KB below 1 MiB, in MB below
// 1 GiB, else in GB (1 KB = 1024 bytes): "1.82 MB", "300.00 KB". A speed is
// the same text, the language table adding its "/S".
std::u16string AmountText(uint64_t bytes);

// A remaining time not known (paused, or no speed since the download went
// on): the place of "hh:mm:ss".
inline constexpr const char16_t* kUnknownClockText = u"--:--:--";

// |text| with its first "%ls" replaced by |argument|; everything else stays
// as written. A text without the placeholder is returned unchanged.
std::u16string WithArgument(const std::u16string& text, const std::u16string& argument);

// "%02d:%02d:%02d" of hours, minutes and seconds; hours are not limited to
// two digits; a negative count shows as 00:00:00.
std::u16string ClockText(int64_t seconds);

// A reported speed as a byte count: negative or not-a-number reports are 0,
// fractions are dropped, values beyond the 64-bit range saturate.
uint64_t SpeedBytes(double bytesPerSecond);
// A 32-bit report, as the pre-download side receives it: negative is 0.
uint64_t SpeedBytes(int64_t bytesPerSecond);

// A whole percent of |done| of |total| (0 when |total| is not positive),
// as "45%" or, for the Turkish table (language index 10), "%45".
std::u16string PercentText(int64_t done, int64_t total, int32_t languageType);

}  // namespace panel_texts
