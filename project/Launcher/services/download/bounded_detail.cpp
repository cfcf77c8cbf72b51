#include "project/Launcher/services/download/bounded_detail.h"

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence at |i| (shortest form, no surrogates,
// at most U+10FFFF) with its code point; 0 when the bytes there are not one.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t* codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t value;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *codePoint = value;
  return length;
}

// C0 and C1 controls, DEL, and the line and paragraph separators break or
// hide a line of the box.
bool Prints(uint32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c != 0x2028 && c != 0x2029;
}

}  // namespace

std::string BoundedDetail(std::string_view text, size_t maxCharacters) {
  std::string out;
  size_t characters = 0;
  for (size_t i = 0; i < text.size();) {
    if (characters == maxCharacters) return out + kDetailCutMark;
    uint32_t c = 0;
    const size_t length = DecodeUtf8(text, i, &c);
    if (length == 0) {
      out += '?';
      ++i;
    } else if (Prints(c)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : '?';
      i += length;
    }
    ++characters;
  }
  return out;
}
