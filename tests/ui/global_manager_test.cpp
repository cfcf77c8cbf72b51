/*
 * Tests GlobalManager, the static store for the render factory, the resource path and language,
 * fonts, text colours, classes and cached images, and its reads from the skin archive or from
 * disk. The fixture installs an in-memory window backend that reports 96 DPI and resets the DPI
 * manager. Because all this state is static, TearDown shuts the manager down and empties the
 * image, colour, class and probed-face tables so that nothing carries into the next test. Startup
 * takes a root path, a theme and a language and derives the scale from the backend's DPI. Archives
 * are built in memory and installed through SkinArchive.
 */
#include "ui/global_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fonts/font_probe.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "tests/ui/pixel_fixture.h"
#include "tests/ui/zip_fixture.h"
#include "ui/dpi_manager.h"
#include "ui/language_table.h"
#include "ui/skin_archive.h"
#include "ui/wide_text.h"
#include "ui/zip_reader.h"

namespace ui {
namespace {

class GlobalManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_.SetDpi(96);
    platform::InstallWindowBackend(&backend_);
    DpiManager::GetInstance()->SetAdaptDPI(false);
    DpiManager::GetInstance()->SetScaleFromDpi(96);
  }
  void TearDown() override {
    GlobalManager::Shutdown();
    GlobalManager::RemoveAllImages();
    GlobalManager::RemoveAllTextColors();
    GlobalManager::RemoveAllClasss();
    SetProbedFontFaces(FontFaceSet::kSystem, {});
    SetProbedFontFaces(FontFaceSet::kButton, {});
    platform::InstallWindowBackend(nullptr);
    DpiManager::GetInstance()->SetAdaptDPI(false);
    DpiManager::GetInstance()->SetScaleFromDpi(96);
  }

  // The root must end in a separator, because the theme is appended to it to form the resource
  // path.
  void Start(const std::u16string& root = u"resources\\") {
    GlobalManager::Startup(root, nullptr, u"themes\\default", u"en");
  }

  // The archive reads its bytes in place, so the fixture keeps them.
  void SetArchive(const std::vector<testing::ZipMemberSpec>& members) {
    zip_bytes_ = testing::BuildZip(members);
    SkinArchive::Set(OpenZipArchive(zip_bytes_.data(), zip_bytes_.size(), kZipFromMemory, nullptr));
    ASSERT_NE(SkinArchive::Get(), nullptr);
  }

  platform::MemoryBackend backend_;
  testing::TempDir dir_;
  std::string zip_bytes_;
};

// Startup turns on DPI adaptation and reads the scale from the monitor: 144 / 96 gives 150, so a
// 12-point font is stored as 18. A second Startup reads the DPI again; at 120, 12 scales to 15. In
// the rectangle, halves round up: 10 * 1.25 = 12.5 gives 13, and 30 gives 38.
TEST_F(GlobalManagerTest, MonitorDpiSetsTheScaleAndFontSizes) {
  backend_.SetDpi(144);
  Start();
  EXPECT_TRUE(DpiManager::GetInstance()->IsAdaptDpi());
  EXPECT_EQ(DpiManager::GetInstance()->GetScale(), 150);
  GlobalManager::AddFont(u"f12", u"DejaVu Sans", 12, false, false, false, false);
  ASSERT_NE(GlobalManager::GetFont(u"f12"), nullptr);
  EXPECT_EQ(GlobalManager::GetFont(u"f12")->iSize, 18);
  backend_.SetDpi(120);
  Start();
  EXPECT_EQ(DpiManager::GetInstance()->GetScale(), 125);
  EXPECT_EQ(DpiManager::GetInstance()->ScaleInt(12), 15);
  UiRect rect{10, 10, 30, 14};
  DpiManager::GetInstance()->ScaleRect(&rect);
  EXPECT_EQ(rect, (UiRect{13, 13, 38, 18}));
}

// The resource path is the root plus the theme plus a trailing backslash.
TEST_F(GlobalManagerTest, StartupKeepsTheFactoryAndResourcePath) {
  Start();
  ASSERT_NE(GlobalManager::GetRenderFactory(), nullptr);
  EXPECT_NE(GlobalManager::GetRenderFactory()->CreateRenderContext(), nullptr);
  EXPECT_EQ(GlobalManager::GetResourcePath(), u"resources\\themes\\default\\");
  EXPECT_EQ(GlobalManager::GetLanguage(), u"en");
  EXPECT_EQ(GlobalManager::GetRunningLanguage(), u"en");
  // Choosing a language is not running it: the skin reload loads it.
  GlobalManager::SetLanguage(u"ko");
  EXPECT_EQ(GlobalManager::GetRunningLanguage(), u"en");
  GlobalManager::ReloadSkin(std::u16string(), nullptr);
  EXPECT_EQ(GlobalManager::GetRunningLanguage(), u"ko");
  GlobalManager::SetLanguage(u"en");
  // SetResourcePath adds a backslash only when the path does not already end in a separator; an
  // empty path stays empty.
  const struct {
    const char16_t* in;
    const char16_t* stored;
  } paths[] = {{u"skin", u"skin\\"}, {u"skin/", u"skin/"}, {u"", u""}};
  for (const auto& p : paths) {
    GlobalManager::SetResourcePath(p.in);
    EXPECT_EQ(GlobalManager::GetResourcePath(), p.stored);
  }
  GlobalManager::Shutdown();
  EXPECT_EQ(GlobalManager::GetRenderFactory(), nullptr);
}

// The font added last with the default flag becomes the default, and an empty id looks that font
// up. A duplicate id is rejected with nullptr and the first entry stays. An unnamed font gets the
// number of fonts already present as its id: two, so "2".
TEST_F(GlobalManagerTest, FontTableKeepsTheFirstAndTheLaterDefault) {
  Start();
  GlobalManager::AddFont(u"system_12", u"DejaVu Sans", 12, false, false, false, true);
  GlobalManager::AddFont(u"system_button_12", u"DejaVu Sans", 12, true, false, false, true);
  EXPECT_EQ(GlobalManager::GetDefaultFontId(), u"system_button_12");
  EXPECT_EQ(GlobalManager::GetFont(u""), GlobalManager::GetFont(u"system_button_12"));
  EXPECT_EQ(GlobalManager::AddFont(u"system_12", u"Other", 20, false, false, false, false), nullptr);
  EXPECT_EQ(GlobalManager::GetFont(u"system_12")->iSize, 12) << "the first one stays";
  EXPECT_NE(GlobalManager::AddFont(u"", u"DejaVu Sans", 9, false, false, false, false), nullptr);
  EXPECT_NE(GlobalManager::GetFont(u"2"), nullptr) << "an empty id becomes the count";
  EXPECT_EQ(GlobalManager::GetFont(u"missing"), nullptr);
  GlobalManager::RemoveAllFonts();
  EXPECT_EQ(GlobalManager::GetFont(u"system_12"), nullptr);
}

// The probe list is checked index by index: only the present face counts, while a missing name or
// an empty one does not. The face name "system" resolves the regular font to the probed face at
// index 0. The bold font, whose probed face at index 1 is absent, falls back to a fixed face name.
TEST_F(GlobalManagerTest, SystemFaceFallsBackWhenTheProbeFindsNothing) {
  SetProbedFontFaces(FontFaceSet::kSystem, {u"DejaVu Sans", u"No Such Face Bold", u""});
  Start();
  EXPECT_TRUE(GlobalManager::IsProbedFaceAvailable(FontFaceSet::kSystem, 0));
  EXPECT_FALSE(GlobalManager::IsProbedFaceAvailable(FontFaceSet::kSystem, 1));
  EXPECT_FALSE(GlobalManager::IsProbedFaceAvailable(FontFaceSet::kSystem, 2));
  GlobalManager::AddFont(u"regular", u"system", 12, false, false, false, false);
  GlobalManager::AddFont(u"bold", u"system", 12, true, false, false, false);
  EXPECT_EQ(GlobalManager::GetFont(u"regular")->sFontName, u"DejaVu Sans");
  EXPECT_EQ(GlobalManager::GetFont(u"bold")->sFontName, u"\u5FAE\u8F6F\u96C5\u9ED1");
  EXPECT_TRUE(GlobalManager::GetFont(u"bold")->bBold);
}

// The probe matches the family name without regard to case, and an empty name is never present.
TEST_F(GlobalManagerTest, FaceProbeNeedsTheFamilyItself) {
  EXPECT_TRUE(platform::IsFontFacePresent("DejaVu Sans"));
  EXPECT_TRUE(platform::IsFontFacePresent("dejavu sans"));
  EXPECT_FALSE(platform::IsFontFacePresent("No Such Face"));
  EXPECT_FALSE(platform::IsFontFacePresent(""));
}

// An unknown colour reads as 0, and adding a name again overwrites the earlier value. An unknown
// class reads as an empty string.
TEST_F(GlobalManagerTest, ColoursAndClasses) {
  EXPECT_EQ(GlobalManager::GetTextColor(u"white"), 0u);
  GlobalManager::AddTextColor(u"white", 0xFFFFFFFF);
  GlobalManager::AddTextColor(u"white", 0xFFFEFEFE);
  EXPECT_EQ(GlobalManager::GetTextColor(u"white"), 0xFFFEFEFEu);
  GlobalManager::AddClass(u"btn", u"width=\"10\"");
  EXPECT_EQ(GlobalManager::GetClassAttributes(u"btn"), u"width=\"10\"");
  EXPECT_EQ(GlobalManager::GetClassAttributes(u"none"), u"");
  GlobalManager::RemoveAllTextColors();
  EXPECT_EQ(GlobalManager::GetTextColor(u"white"), 0u);
}

// The cache is keyed by path and holds an entry only while some shared_ptr to it lives. Releasing
// both copies removes the entry, so the next GetImage decodes again, and nX is the decoded width
// of 2. A file that does not exist yields nullptr.
TEST_F(GlobalManagerTest, ImageCacheDecodesOnceWhileHeld) {
  const std::string png = testing::GridPng(2, 1, 1, {0xFF00FF00});
  const std::string file = (dir_.path() / "bk.png").string();
  dir_.Write("bk.png", png);
  const std::u16string path = Utf8ToUtf16(file);
  std::shared_ptr<ImageInfo> first = GlobalManager::GetImage(path);
  ASSERT_NE(first, nullptr);
  std::shared_ptr<ImageInfo> second = GlobalManager::GetImage(path);
  EXPECT_EQ(first.get(), second.get()) << "one decode while held";
  EXPECT_EQ(GlobalManager::GetCachedImage(path).get(), first.get());
  first.reset();
  second.reset();
  EXPECT_EQ(GlobalManager::GetCachedImage(path), nullptr) << "the last release drops the entry";
  std::shared_ptr<ImageInfo> again = GlobalManager::GetImage(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nX, 2);
  EXPECT_EQ(GlobalManager::GetImage(path + u".missing"), nullptr);
}

// The lookup path is normalised to archive form: backslashes become slashes and "main\\.."
// collapses. Both spellings therefore share one cache entry and one full path.
TEST_F(GlobalManagerTest, ArchiveImagesAreKeyedInArchiveForm) {
  const std::string png = testing::GridPng(3, 1, 1, {0xFF0000FF});
  SetArchive({{"resources/themes/default/public/a.png", png}});
  std::shared_ptr<ImageInfo> image =
      GlobalManager::GetImage(u"resources\\themes\\default\\main\\..\\public\\a.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->sImageFullPath, u"resources/themes/default/public/a.png");
  EXPECT_EQ(image->nX, 3);
  EXPECT_EQ(GlobalManager::GetImage(u"resources/themes/default/public/a.png").get(), image.get());
}

// Reads are bounded at 4 MiB by default: 3 MiB passes, and 4 MiB plus one byte fails through both
// ReadZipEntry and ReadResourceFile. Passing a larger bound lifts the limit.
TEST_F(GlobalManagerTest, LayoutReadsStopAtFourMiB) {
  const std::string small(3u << 20, 'a');
  const std::string large((4u << 20) + 1, 'b');
  SetArchive({{"small.xml", small}, {"large.xml", large}});
  std::string bytes;
  EXPECT_TRUE(GlobalManager::ReadZipEntry(u"small.xml", &bytes));
  EXPECT_EQ(bytes.size(), small.size());
  EXPECT_FALSE(GlobalManager::ReadZipEntry(u"large.xml", &bytes));
  EXPECT_FALSE(GlobalManager::ReadResourceFile(u"/large.xml", &bytes));
  EXPECT_TRUE(GlobalManager::ReadZipEntry(u"large.xml", &bytes, 8u << 20)) << "a larger bound when asked";
  EXPECT_EQ(bytes.size(), large.size());
}

// A file missing from the archive is read from disk under the resource path, and a file in neither
// place fails.
TEST_F(GlobalManagerTest, ReadResourceFileFallsBackToDisk) {
  dir_.Write("layout.xml", "<Window/>");
  SetArchive({{"other.xml", "x"}});
  GlobalManager::SetResourcePath(Utf8ToUtf16(dir_.path().string()));
  std::string bytes;
  ASSERT_TRUE(GlobalManager::ReadResourceFile(u"layout.xml", &bytes));
  EXPECT_EQ(bytes, "<Window/>");
  EXPECT_FALSE(GlobalManager::ReadResourceFile(u"missing.xml", &bytes));
}

// Startup loads the language table from the archive at the root's lang folder, under the
// language's name with an .ini extension.
TEST_F(GlobalManagerTest, StartupLoadsTheLanguageTableFromTheArchive) {
  SetArchive({{"resources/lang/en.ini", "STRING_OK=Fine\n"}});
  Start();
  EXPECT_EQ(LanguageTable::GetInstance().GetText(u"STRING_OK"), u"Fine");
}

}  // namespace
}  // namespace ui
