// The choice of the skin package: a "resources.zip" beside the program is
// used only when it holds what the program needs (every layout and language
// table of the carried package, readable within their bound and well-formed);
// any other is set aside with a line in the trace and the carried package
// serves, so one bad file never keeps the windows from opening.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project/Launcher/skin_package.h"
#include "skin/embedded_resources.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/skin_checker.h"
#include "tests/ui/zip_fixture.h"
#include "ui/skin_archive.h"

namespace ui::testing {
namespace {

using Members = SkinChecker::Members;

const Members& BuiltPackageMembers() {
  static const Members members = SkinChecker::ReadArchive(LAUNCHER_SKIN_ZIP);
  return members;
}

std::string Zipped(const Members& members) {
  std::vector<ZipMemberSpec> specs;
  for (const auto& [name, bytes] : members) specs.push_back(ZipMemberSpec{name, bytes});
  return BuildZip(specs);
}

std::string BuiltWithout(const std::string& name) {
  Members members = BuiltPackageMembers();
  EXPECT_EQ(members.erase(name), 1u) << name;
  return Zipped(members);
}

std::string BuiltWith(const std::string& name, const std::string& bytes) {
  Members members = BuiltPackageMembers();
  members[name] = bytes;
  return Zipped(members);
}

const std::string kGlobal = std::string(SkinChecker::kTheme) + "global.xml";

class SkinPackageChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    const auto carried = skin::EmbeddedSkinPackage();
    SetEmbeddedSkinPackage(carried.data(), carried.size());
    SetSkinPackageTrace([this](const std::string& line) { trace_.push_back(line); });
  }
  void TearDown() override {
    SkinArchive::Close();
    SetSkinPackageTrace(nullptr);
    SetEmbeddedSkinPackage(nullptr, 0);
    std::filesystem::current_path(previous_);
  }

  // "global.xml" of the package the framework reads now.
  static std::string OpenGlobal() {
    std::string bytes;
    if (!SkinArchive::ReadEntry(u"resources/themes/default/global.xml", &bytes)) return "none";
    return bytes;
  }

  TempFolder folder_;
  std::filesystem::path previous_;
  std::vector<std::string> trace_;
};

TEST_F(SkinPackageChoiceTest, TheBuiltPackageBesideTheProgramIsUsed) {
  std::string reason = "unset";
  EXPECT_TRUE(SkinPackageIsUsable(LAUNCHER_SKIN_ZIP, &reason));
  EXPECT_EQ(reason, "");
  folder_.Write("resources.zip", BuiltWith(kGlobal, "<Global><TextColor name=\"beside\"/></Global>"));
  EXPECT_TRUE(PrepareSkinPackage());
  EXPECT_NE(OpenGlobal().find("beside"), std::string::npos);
  EXPECT_TRUE(trace_.empty());
}

TEST_F(SkinPackageChoiceTest, APackageWithoutWhatTheProgramNeedsIsSetAsideForTheCarriedOne) {
  const std::string theme = SkinChecker::kTheme;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"filler bytes, no zip", std::string(4000, '\x5a')},
      {"an empty file", std::string()},
      {"no global.xml", BuiltWithout(kGlobal)},
      {"no main window layout", BuiltWithout(theme + "main/skin.xml")},
      {"no message box layout", BuiltWithout(theme + "msgbox/skin.xml")},
      {"no layout a window fills in", BuiltWithout(theme + "setting/tab_page1.xml")},
      {"no German table", BuiltWithout(std::string(SkinChecker::kLang) + "de.ini")},
      {"a layout that does not parse", BuiltWith(theme + "main/skin.xml", "<Window><HBox><VBox>")},
      {"a layout that is no markup", BuiltWith(theme + "msgbox/skin.xml", "msgbox")},
      // Inflates to 64 MiB from a few dozen KiB: refused by its size before
      // it is read.
      {"a zip bomb member", BuiltWith(kGlobal, std::string(64u << 20, ' '))},
  };
  const std::string carriedGlobal = BuiltPackageMembers().at(kGlobal);
  for (const auto& c : cases) {
    trace_.clear();
    folder_.Write("resources.zip", c.bytes);
    std::string reason;
    EXPECT_FALSE(SkinPackageIsUsable("resources.zip", &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;

    EXPECT_FALSE(PrepareSkinPackage()) << c.what;
    EXPECT_EQ(OpenGlobal(), carriedGlobal) << c.what;
    EXPECT_FALSE(folder_.Exists("resources.zip")) << c.what;
    EXPECT_TRUE(folder_.Read("resources.zip.refused") == c.bytes) << c.what;
    ASSERT_EQ(trace_.size(), 1u) << c.what;
    EXPECT_NE(trace_[0].find("refused (" + reason + ")"), std::string::npos) << trace_[0];
    // The next start finds no package beside the program: no new line.
    EXPECT_FALSE(PrepareSkinPackage()) << c.what;
    EXPECT_EQ(trace_.size(), 1u) << c.what;
  }
}

// A sound package whose copy cannot be made (the update folder cannot be
// written) is not the package's fault: the carried one serves this time and
// the package stays for the next start.
TEST_F(SkinPackageChoiceTest, ASoundPackageThatCannotBeCopiedStaysBesideTheProgram) {
  const std::string package = BuiltWith(kGlobal, "<Global/>");
  folder_.Write("resources.zip", package);
  folder_.Write("update", "a file where the update folder should be");
  EXPECT_FALSE(PrepareSkinPackage());
  EXPECT_EQ(OpenGlobal(), BuiltPackageMembers().at(kGlobal));
  EXPECT_EQ(folder_.Read("resources.zip"), package);
  EXPECT_FALSE(folder_.Exists("resources.zip.refused"));
  EXPECT_TRUE(trace_.empty());
}

}  // namespace
}  // namespace ui::testing
