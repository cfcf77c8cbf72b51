// The process's fontconfig set-up: registering a font starts it, and a
// process that still holds fonts when it ends (the text engine's font map
// keeps the faces it loaded, and the thread that starts it may still be
// reading them) ends as it asked, not in an assertion of fontconfig's.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fonts/user_fonts.h"

namespace {

TEST(UserFontsTest, AProcessThatStillHoldsFontsAtItsEndExitsAsItAsked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Not a font: fontconfig starts for the registration all the same.
        if (platform::RegisterFontFile("/nonexistent/font.ttf")) std::_Exit(1);
        FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
        if (fonts == nullptr || fonts->nfont == 0) std::_Exit(2);
        // Held past the end, as a font map's loaded faces are: the pattern
        // keeps the cache it came from.
        FcPatternReference(fonts->fonts[0]);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
