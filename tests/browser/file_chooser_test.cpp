// The desktop's file chooser for a page's file input: what it is asked and
// which of its answers count.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/file_chooser.h"
#include "tests/support/temp_folder.h"

namespace {

using jov_comp::FileChooser;
using jov_comp::FileDialogMode;
using jov_comp::FileDialogParams;

TEST(FileChooserTest, ArgumentsFollowTheInput) {
  struct Case {
    FileDialogParams params;
    uint64_t owner;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, 0, {"zenity", "--file-selection", "--modal"}},
      {{FileDialogMode::kOpenMultiple, "", "", {".txt", "image/png", " .bad", ".png"}, 0},
       7,
       {"zenity", "--file-selection", "--modal", "--attach=7", "--multiple", "--separator=\n",
        "--file-filter=*.txt *.png"}},
      // A folder has no file filter; a title and a start file are passed on.
      {{FileDialogMode::kOpenFolder, "Pick", "/tmp/x", {".txt"}, 0},
       0,
       {"zenity", "--file-selection", "--modal", "--directory", "--title=Pick", "--filename=/tmp/x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileChooser::PickerArguments(c.params, c.owner), c.expected);
}

TEST(FileChooserTest, OnlyExistingAbsolutePathsOfTheRightKindCount) {
  TempFolder temp;
  const std::string a = temp.File("a.txt"), b = temp.File("b.txt"), dir = temp.File("d");
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  std::filesystem::create_directories(dir);
  const std::string answer = a + "\n" + "relative.txt\n" + temp.File("missing") + "\n" + dir + "\n" + b + "\n";
  EXPECT_EQ(FileChooser::ChosenPaths(FileDialogMode::kOpenMultiple, 0, answer),
            (std::vector<std::string>{a, b}));
  EXPECT_EQ(FileChooser::ChosenPaths(FileDialogMode::kOpen, 0, answer), (std::vector<std::string>{a}));
  EXPECT_EQ(FileChooser::ChosenPaths(FileDialogMode::kOpenFolder, 0, answer),
            (std::vector<std::string>{dir}));
  // Escape or a failed chooser: nothing, whatever it printed.
  EXPECT_TRUE(FileChooser::ChosenPaths(FileDialogMode::kOpen, 1, answer).empty());
}

}  // namespace
