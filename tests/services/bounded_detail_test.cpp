/*
 * Checks that BoundedDetail turns any text into one printable line. The table pins each rule:
 * controls and bytes that are not valid UTF-8 become '?', line breaks and tabs become spaces,
 * valid UTF-8 is kept whole, and text past 200 characters is cut and ends in "...". The
 * random-bytes test checks that arbitrary input still ends bounded and free of control bytes.
 */
#include "project/Launcher/services/download/bounded_detail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BoundedDetailTest, KeepsPrintableTextAndCutsLongText) {
  const std::string a200(200, 'a');
  const std::string thai = "\xE0\xB8\x81";  // one character, three bytes
  std::string thai200;
  // This is 200 characters but 600 bytes, so the bound counts characters: the cut case keeps all
  // 600 bytes and never splits a three-byte character.
  for (int i = 0; i < 200; ++i) thai200 += thai;
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"plain", "404 Not Found", "404 Not Found"},
      {"exactly the bound", a200, a200},
      {"one past the bound", a200 + "b", a200 + "..."},
      {"a whole answer", std::string(65536, 'x'), std::string(200, 'x') + "..."},
      {"line breaks and tabs", "a\r\nb\tc", "a  b c"},
      {"controls and DEL", std::string("a\0b\x1b[0m\x7f", 8), "a?b?[0m?"},
      {"bytes outside UTF-8", "\xff\xfe ok \xC3", "?? ok ?"},
      {"overlong and surrogate forms", "\xC0\xAF \xED\xA0\x80", "?? ???"},
      {"C1 control", "a\xC2\x85z", "a?z"},
      {"UTF-8 kept whole", "Gr\xC3\xBC\xC3\x9F" "e \xE4\xBD\xA0", "Gr\xC3\xBC\xC3\x9F" "e \xE4\xBD\xA0"},
      {"cut between characters", thai200 + thai, thai200 + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoundedDetail(c.text), c.expected);
  }
}

TEST(BoundedDetailTest, RandomBytesBecomeABoundedPrintableLine) {
  std::string noise;
  // A fixed seed makes the noise the same on every run, so a failure reproduces.
  uint32_t x = 12345;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  const std::string detail = BoundedDetail(noise);
  ASSERT_GE(detail.size(), 3u);
  EXPECT_EQ(detail.substr(detail.size() - 3), "...");
  // At most 200 characters of up to four bytes each, plus the three-byte suffix: 803 bytes.
  EXPECT_LE(detail.size(), 200u * 4 + 3);
  for (unsigned char c : detail) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << static_cast<int>(c);
}

}  // namespace
