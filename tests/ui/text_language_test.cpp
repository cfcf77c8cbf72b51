// Text drawn for the running language, in the fonts of the machine (this
// test reads the system's fontconfig setup, which fonts-noto-cjk installs
// with the rules that pick its Chinese, Japanese and Korean faces by
// language): one Han character whose glyph forms differ between simplified
// Chinese, traditional Chinese and Japanese comes out differently in each,
// so a player reads their own script whatever the system's locale is.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/render/render_factory_gdiplus.h"
#include "ui/render/text_layout.h"

namespace ui {
namespace {

class TextLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DpiManager::GetInstance()->SetAdaptDPI(false);
    DpiManager::GetInstance()->SetScaleFromDpi(96);
    // The face the launcher falls back to for its "system" fonts.
    GlobalManager::AddFont(u"text_40", u"Arial", 40, false, false, false, false);
    context_ = factory_.CreateRenderContext();
    ASSERT_TRUE(context_->Resize(60, 60));
  }
  void TearDown() override {
    context_.reset();
    GlobalManager::RemoveAllFonts();
    TextLayout::SetLanguage("");
    TextLayout::ReleaseFontMap();
  }

  std::vector<uint8_t> Drawn(const std::u16string& text) {
    context_->Clear();
    context_->DrawText(UiRect{0, 0, 60, 60}, text, 0xFF000000, u"text_40", DT_SINGLELINE);
    return std::vector<uint8_t>(context_->GetBits(), context_->GetBits() + 60 * 60 * 4);
  }

  RenderFactory_GdiPlus factory_;
  std::unique_ptr<IRenderContext> context_;
};

TEST_F(TextLanguageTest, HanCharactersTakeTheGlyphFormsOfTheRunningLanguage) {
  // U+9AA8: its inner strokes differ between the three regional forms.
  const std::u16string han = u"\u9AA8";
  ASSERT_EQ(TextLayout().CountMissingGlyphs("\xE9\xAA\xA8", GlobalManager::GetFont(u"text_40")->hFont), 0)
      << "no face has the character: fonts-noto-cjk is missing";
  std::map<std::string, std::vector<uint8_t>> drawn;
  for (const char* code : {"zh_CN", "zh_TW", "ja"}) {
    TextLayout::SetLanguage(code);
    drawn[code] = Drawn(han);
  }
  EXPECT_NE(drawn["zh_CN"], drawn["zh_TW"]);
  EXPECT_NE(drawn["zh_CN"], drawn["ja"]);
  EXPECT_NE(drawn["zh_TW"], drawn["ja"]);
  // The same language draws the same glyph again, also on a layout made
  // before the language changed back (the context's own layout is kept).
  TextLayout::SetLanguage("zh_CN");
  EXPECT_EQ(Drawn(han), drawn["zh_CN"]);
}

}  // namespace
}  // namespace ui
