/*
 * Checks the folder helpers against a real temporary folder: creating nested folders from paths
 * that mix '/' and '\\', deleting a tree, asking whether a path is a folder, listing files and
 * subfolders, and pruning empty folders. Each test builds its tree through TempFolder, calls one
 * helper, then checks the disk with std::filesystem. Links are planted with symlink to show that
 * deletion, listing and pruning act on the link itself and never walk into its target, even a link
 * that loops back to the root. Tests that change the working folder restore it before checking
 * with absolute paths.
 */
#include "platform/files/folder_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// CreateFolders reports whether the folder exists afterwards, not whether it made anything: an
// empty path gives false, and a second call on an existing folder gives true. The mixed separators
// in 'a/b\\c/' must end as three nested folders a, b and c.
TEST(FolderOperationsTest, CreateFoldersReportsWhetherTheFolderExists) {
  TempFolder tmp;
  EXPECT_FALSE(platform::CreateFolders(""));
  EXPECT_TRUE(platform::CreateFolders(tmp.Join("a/b\\c/")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.Join("a/b/c")));
  EXPECT_TRUE(platform::CreateFolders(tmp.Join("a/b/c")));  // already there

  // A file in the way: the folder cannot exist, and that is reported.
  tmp.Write("file", "x");
  // 'file' is a regular file, so nothing can exist beneath it and the call must give false.
  EXPECT_FALSE(platform::CreateFolders(tmp.Join("file/sub")));
  // The u16 overload takes the same rule; creating a folder under /proc is refused by the kernel,
  // so this is a failure from the system rather than from a file in the way.
  EXPECT_FALSE(platform::CreateFolders(u"/proc/no_such_folder_can_be_made"));

  // Relative to the working folder, "./" itself is skipped.
  const auto cwd = std::filesystem::current_path();
  // The relative path is resolved against the working folder, so that is moved into the temporary
  // one and put back before the check below, which uses an absolute path.
  std::filesystem::current_path(tmp.path());
  EXPECT_TRUE(platform::CreateFolders(u".\\update\\predownload"));
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::is_directory(tmp.Join("update/predownload")));
}

// The link 'tree/sub/link' must go as a link while 'keep/me.txt' in the other folder, which it
// points at, survives; following the link would empty that folder.
TEST(FolderOperationsTest, DeleteFolderRecursiveRemovesLinksWithoutFollowingThem) {
  TempFolder tmp;
  TempFolder outside;
  outside.Write("keep/me.txt", "precious");
  tmp.Write("tree/a.txt", "a");
  tmp.Write("tree/sub/deeper/b.txt", "b");
  ASSERT_EQ(symlink(outside.Join("keep").c_str(), tmp.Join("tree/sub/link").c_str()), 0);
  chmod(tmp.Join("tree/a.txt").c_str(), 0444);  // read-only files go too

  const std::string tree = tmp.Join("tree");
  // The path is widened char by char into the u16string overload; the call below uses the narrow
  // overload on the folder that is now gone.
  platform::DeleteFolderRecursive(std::u16string(tree.begin(), tree.end()));
  EXPECT_FALSE(std::filesystem::exists(tmp.Join("tree")));
  EXPECT_TRUE(std::filesystem::exists(outside.Join("keep/me.txt")));
  platform::DeleteFolderRecursive(tmp.Join("tree"));  // a missing folder is no error
}

// IsFolder gives false for a file, a missing path and an empty path, and resolves a relative path
// against the working folder, which is changed and restored around that check.
TEST(FolderOperationsTest, IsFolder) {
  TempFolder tmp;
  tmp.Write("file", "x");
  EXPECT_TRUE(platform::IsFolder(tmp.path()));
  EXPECT_FALSE(platform::IsFolder(tmp.Join("file")));
  EXPECT_FALSE(platform::IsFolder(u"/no/such/folder"));
  EXPECT_FALSE(platform::IsFolder(""));
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  std::filesystem::create_directories("rel/dir");
  EXPECT_TRUE(platform::IsFolder(u"rel/dir"));
  std::filesystem::current_path(cwd);
}

// The exclusion list names folders: 'logs' is skipped at any depth (sub/logs, logs_dir/logs),
// while a file called 'logs' is listed. Results are appended after what the vector held, and the
// count is only the new entries, five here beside 'already/there'; the empty folder adds nothing.
TEST(FolderOperationsTest, ListFilesRecursiveExcludesFoldersAtAnyDepthButNotFiles) {
  TempFolder tmp;
  tmp.Write("a.txt", "a");
  tmp.Write("logs", "a file named like an excluded folder");
  tmp.Write("sub/b.txt", "b");
  tmp.Write("sub/logs/skipped.txt", "x");
  tmp.Write("logs_dir/logs/skipped.txt", "x");
  tmp.Write("sub/deep/c.txt", "c");
  std::filesystem::create_directories(tmp.Join("empty"));

  std::vector<std::string> list = {"already/there"};
  const int32_t count = platform::ListFilesRecursive(tmp.path(), list, {"logs"});
  const std::string base = tmp.path() + "/";
  EXPECT_EQ(count, 5);
  EXPECT_THAT(list, UnorderedElementsAre("already/there", base + "a.txt", base + "logs",
                                         base + "sub/b.txt", base + "sub/deep/c.txt"));
}

// Only real folders are walked: 'link' to the other folder and 'real/loop' back to the root are
// neither entered nor listed, so the cycle cannot recurse. 'file_link', a link to a file, is
// listed, giving 2.
TEST(FolderOperationsTest, ListingDoesNotFollowALinkToAFolder) {
  TempFolder tmp;
  TempFolder outside;
  outside.Write("secret.txt", "s");
  tmp.Write("real/file.txt", "f");
  ASSERT_EQ(symlink(outside.path().c_str(), tmp.Join("link").c_str()), 0);
  ASSERT_EQ(symlink(tmp.path().c_str(), tmp.Join("real/loop").c_str()), 0);  // a cycle
  ASSERT_EQ(symlink(tmp.Join("real/file.txt").c_str(), tmp.Join("file_link").c_str()), 0);

  std::vector<std::string> files;
  EXPECT_EQ(platform::ListFilesRecursive(tmp.path(), files, {}), 2);
  EXPECT_THAT(files, UnorderedElementsAre(tmp.Join("real/file.txt"), tmp.Join("file_link")));

  // ListSubfolders replaces the vector's content instead of appending, as 'stale' is gone, and
  // gives bare names; 'link' is not counted.
  std::vector<std::string> folders = {"stale"};
  EXPECT_EQ(platform::ListSubfolders(tmp.path(), folders), 1);
  EXPECT_THAT(folders, ElementsAre("real"));
}

// A missing folder makes both listings return -1, which tells a failure apart from an empty
// folder's 0.
TEST(FolderOperationsTest, ListingAMissingFolderFails) {
  TempFolder tmp;
  std::vector<std::string> list;
  EXPECT_EQ(platform::ListFilesRecursive(tmp.Join("missing"), list, {}), -1);
  EXPECT_EQ(platform::ListSubfolders(tmp.Join("missing"), list), -1);
}

// Empty folders go from the deepest up; a folder with a file, an excluded
// one and the folder itself stay, and a link to a folder is not followed.
TEST(FolderOperationsTest, RemovesEmptySubfoldersOnly) {
  TempFolder tmp;
  TempFolder outside;
  std::filesystem::create_directories(tmp.Join("a/b/c"));
  std::filesystem::create_directories(tmp.Join("kept/empty"));
  std::filesystem::create_directories(tmp.Join("predownload/empty"));
  std::filesystem::create_directories(outside.Join("empty"));
  tmp.Write("kept/file.txt", "f");
  ASSERT_EQ(symlink(outside.path().c_str(), tmp.Join("link").c_str()), 0);

  // Trace of 'a/b/c': c goes first, which empties b, which then goes and empties a; 'a' is gone
  // after one call only because removal works upward from the deepest level.
  platform::RemoveEmptySubfolders(tmp.path(), {"predownload"});
  EXPECT_FALSE(std::filesystem::exists(tmp.Join("a")));
  EXPECT_FALSE(std::filesystem::exists(tmp.Join("kept/empty")));
  EXPECT_TRUE(std::filesystem::exists(tmp.Join("kept/file.txt")));
  EXPECT_TRUE(std::filesystem::exists(tmp.Join("predownload/empty")));
  EXPECT_TRUE(std::filesystem::exists(outside.Join("empty")));
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path()));
}

}  // namespace
