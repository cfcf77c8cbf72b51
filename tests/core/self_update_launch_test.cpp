/*
 * Each test runs with a temporary folder as the working folder, and InstallLauncher puts a
 * launcher.exe there that is a shell script exiting at once. The tests expect StartStoreSelfUpdate
 * to start only when a flag is set and the copy can start; it then clears all three flags and
 * leaves launcher_temp.exe. They expect StartRestartingSelfUpdate to keep its flags when it fails.
 */
#include "project/Launcher/core/self_update_launch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "project/Launcher/core/launcher_store.h"
#include "tests/support/temp_folder.h"

namespace {

class SelfUpdateLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The launch looks for launcher.exe from the working folder, so SetUp saves the old folder and
    // enters the temporary one, and TearDown goes back.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    previous_ = cwd;
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

  // A launcher that ends at once, whatever its arguments.
  void InstallLauncher() {
    folder_.Write("launcher.exe", "#!/bin/sh\nexit 0\n");
    // owner_all includes the execute bit, without which the script could not start.
    std::filesystem::permissions(folder_.File("launcher.exe"), std::filesystem::perms::owner_all);
  }

  TempFolder folder_;
  std::string previous_;
  LauncherStore store_;
};

TEST_F(SelfUpdateLaunchTest, OneStartedCopyClearsAllThreeFlags) {
  InstallLauncher();
  store_.flags.launcherReplaced = true;
  store_.flags.browserFilesChanged = true;
  store_.flags.fontsChanged = true;
  EXPECT_TRUE(StartStoreSelfUpdate(store_, u""));
  EXPECT_FALSE(store_.flags.launcherReplaced);
  EXPECT_FALSE(store_.flags.browserFilesChanged);
  EXPECT_FALSE(store_.flags.fontsChanged);
  EXPECT_TRUE(folder_.Exists("launcher_temp.exe"));
  // A second caller (the clean-up after a restart) finds nothing to do.
  EXPECT_FALSE(StartStoreSelfUpdate(store_, u""));
}

TEST_F(SelfUpdateLaunchTest, NothingReplacedStartsNothing) {
  InstallLauncher();
  EXPECT_FALSE(StartStoreSelfUpdate(store_, u"./launcher.exe"));
  EXPECT_FALSE(folder_.Exists("launcher_temp.exe"));
}

TEST_F(SelfUpdateLaunchTest, ACopyThatCannotStartKeepsTheFlags) {
  store_.flags.fontsChanged = true;  // no launcher.exe to copy
  EXPECT_FALSE(StartStoreSelfUpdate(store_, u""));
  EXPECT_TRUE(store_.flags.fontsChanged);
}

}  // namespace

namespace {

TEST_F(SelfUpdateLaunchTest, TheRestartClearsTheOtherFlagsOrKeepsTheLauncherFlagOnFailure) {
  store_.flags.fontsChanged = true;
  // With no launcher.exe the restart fails: launcherReplaced is expected set afterwards and
  // fontsChanged kept.
  EXPECT_FALSE(StartRestartingSelfUpdate(store_, true));  // no launcher.exe yet
  EXPECT_TRUE(store_.flags.launcherReplaced);
  EXPECT_TRUE(store_.flags.fontsChanged);

  InstallLauncher();
  store_.flags.launcherReplaced = false;  // the restart question clears it first
  EXPECT_TRUE(StartRestartingSelfUpdate(store_, true));
  EXPECT_FALSE(store_.flags.launcherReplaced);
  EXPECT_FALSE(store_.flags.fontsChanged);
  // The successful restart left no flag set, so the store's own self-update finds nothing to
  // start.
  EXPECT_FALSE(StartStoreSelfUpdate(store_, u""));
}

}  // namespace
